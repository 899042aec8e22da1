// Right after a successful save the document is not being edited: 新建(F7) and closing the window
// ask nothing, in the editor opened from the menu and in the one opened on a stored draft.
#include "documents/editor/tf_business.h"
#include "support/ui/editorfixture.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

using namespace vanta;

namespace {

void scan(TF_Business* w, const char* code)
{
    w->E_Serial->setFocus();
    w->E_Serial->setText(QString::fromLatin1(code));
    QTest::keyClick(w->E_Serial, Qt::Key_Return);
}

void clickCell(QTableView* grid, int row, int column)
{
    const QRect r = grid->visualRect(grid->model()->index(row, column));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, r.center(), QApplication::doubleClickInterval() + 50);
}

} // namespace

TEST(BusinessSavedState, ASavedDocumentAsksNothingOnNewOrClose)
{
    test::EditorFixture f;
    f.start();
    TF_Business* w = TF_Business::open(*f.tdm, *f.ew, f.area, "SO", "销售单");
    ASSERT_NE(w, nullptr);
    scan(w, "6900000000012");
    clickCell(w->SDBG, 0, 5); // the user looked at the quantity, changed nothing
    QTest::keyClick(w, Qt::Key_F8);
    ASSERT_EQ(f.messages->last(), "当前单据已保存在本地。");
    const std::string saved = w->E_Code->text().toStdString();
    // The message box took the focus from the cell; the user clicks the summary, changes nothing.
    QTest::mouseClick(w->E_Brief, Qt::LeftButton);
    f.messages->clear();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F7);
    EXPECT_TRUE(f.messages->messages().empty()) << f.messages->last().toStdString();
    EXPECT_NE(w->E_Code->text().toStdString(), saved) << "a new document";

    // A line added and saved again, a cell looked at: closing asks nothing.
    scan(w, "6900000000029");
    QTest::keyClick(w, Qt::Key_F8);
    clickCell(w->SDBG, 0, 6);
    QTest::mouseClick(w->E_Brief, Qt::LeftButton);
    f.messages->clear();
    QApplication::processEvents();
    EXPECT_TRUE(w->parentWidget()->close());
    EXPECT_TRUE(f.messages->messages().empty()) << f.messages->last().toStdString();
}

TEST(BusinessSavedState, ADraftSavedFromTheListClosesWithoutAsking)
{
    test::EditorFixture f;
    f.start();
    {
        TF_Business* w = TF_Business::open(*f.tdm, *f.ew, f.area, "SO", "销售单");
        scan(w, "6900000000012");
        QTest::keyClick(w, Qt::Key_F8);
        w->parentWidget()->close();
    }
    const QString number = QString::fromStdString(db::valueAsString(f.scalar("Select 单据编号 From 进销草稿"), db::FieldType::Text));
    TF_Business* d = TF_Business::openDraft(*f.tdm, *f.ew, number, QStringLiteral("销售单"), nullptr);
    d->show();
    QApplication::processEvents();
    clickCell(d->SDBG, 0, 5);
    QTest::keyClick(d, Qt::Key_F8);
    ASSERT_EQ(f.messages->last(), "当前单据已保存在本地。");
    QTest::mouseClick(d->E_Brief, Qt::LeftButton);
    f.messages->clear();
    EXPECT_TRUE(d->close());
    EXPECT_TRUE(f.messages->messages().empty()) << f.messages->last().toStdString();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // gone before the data
}

TEST(BusinessLooks, SerialButtonFollowsTheLineAndADraftOpensWithRoomForItsLines)
{
    test::EditorFixture f;
    f.start();
    TF_Business* w = TF_Business::open(*f.tdm, *f.ew, f.area, "SO", "销售单");
    EXPECT_FALSE(w->B_Serial->isEnabled()) << "an empty editor has no line to give serials";
    scan(w, "6900000000012");
    EXPECT_FALSE(w->B_Serial->isEnabled()) << "goods without serials";
    QTest::keyClick(w, Qt::Key_F8);
    w->parentWidget()->close();

    const QString number = QString::fromStdString(db::valueAsString(f.scalar("Select 单据编号 From 进销草稿"), db::FieldType::Text));
    TF_Business* d = TF_Business::openDraft(*f.tdm, *f.ew, number, QStringLiteral("销售单"), nullptr);
    d->show();
    QApplication::processEvents();
    EXPECT_GE(d->width(), 1000);
    EXPECT_GE(d->height(), 600);
    const int rowsShown = d->SDBG->viewport()->height() / d->SDBG->rowHeight(0);
    EXPECT_GE(rowsShown, 15) << "a page of lines";
    d->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // gone before the data
}
