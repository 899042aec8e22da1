// What staff handle in the document viewer and the date fields: the viewer's columns are resized
// and moved with the mouse on its title row, and every date field's drop-down names the weekdays
// 日 一 二 三 四 五 六 (Sunday first) also on a system set to another language.
#include "documents/editor/tf_business.h"
#include "documents/pos/tf_collect.h"
#include "documents/pos/tf_pos.h"
#include "lists/tf_bill.h"
#include "lists/tf_billlocal.h"
#include "support/ui/editorfixture.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QDateEdit>
#include <QHeaderView>
#include <QMouseEvent>
#include <QTableView>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

using namespace vanta;

namespace {

// A mouse drag on a widget, with the button held between the points (QTest's own mouseMove does
// not carry the held button).
void drag(QWidget* w, QPoint from, QPoint to)
{
    QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, from);
    for (int i = 1; i <= 8; ++i) {
        const QPoint at = from + (to - from) * i / 8;
        QMouseEvent move(QEvent::MouseMove, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(w, &move);
    }
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, to);
}

TEST(DocumentViewer, ColumnsAreResizedAndMovedOnTheTitleRow)
{
    test::EditorFixture f;
    f.start();
    f.exec("Insert Into 进销草稿明细 (单据编号,仓库名称,商品ID,商品名称,数量,单位,单价,应收金额) Values "
           "('SO-261216-本地-001','主仓',2,'耳机',2,'副',50,100)");
    auto* bill = new TF_Bill(*f.tdm);
    lists::BillHeader h;
    h.number = "SO-261216-本地-001";
    h.family = "YW";
    h.typeName = "销售单";
    bill->load(h, "草稿");
    f.area.addSubWindow(bill)->show();
    bill->parentWidget()->resize(1200, 500);
    QTest::qWait(20);

    QHeaderView* titles = bill->SSG->horizontalHeader();
    ASSERT_TRUE(titles->isVisible());
    EXPECT_EQ(titles->model()->headerData(3, Qt::Horizontal).toString(), QStringLiteral("商品名称"));
    EXPECT_EQ(titles->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("行号"));
    // Row 0 keeps the headings and stays out of sight; the first line shows first.
    EXPECT_EQ(bill->SSG->item(0, 3)->text(), QStringLiteral("商品名称"));
    EXPECT_TRUE(bill->SSG->isRowHidden(0));
    EXPECT_EQ(bill->SSG->rowAt(1), 1);

    // Dragging the right edge of 商品名称 (column 3) 60 pixels to the right widens it.
    const int width = titles->sectionSize(3);
    const int edge = titles->sectionViewportPosition(3) + width - 1;
    const int y = titles->height() / 2;
    drag(titles->viewport(), QPoint(edge, y), QPoint(edge + 60, y));
    EXPECT_NEAR(titles->sectionSize(3), width + 60, 2);

    // Dragging the title of 单位 (column 6) onto 条形码 (column 4) moves it there.
    const QPoint unit(titles->sectionViewportPosition(6) + titles->sectionSize(6) / 2, y);
    const QPoint barcode(titles->sectionViewportPosition(4) + 5, y);
    drag(titles->viewport(), unit, barcode);
    EXPECT_EQ(titles->visualIndex(6), 4);
    EXPECT_EQ(bill->SSG->item(1, 6)->text(), QStringLiteral("副")); // the cells move with it
}

// The weekday names a date field's drop-down shows, Sunday first as laid out.
QStringList weekdays(QDateEdit* e)
{
    QCalendarWidget* c = e->calendarWidget();
    auto* view = c->findChild<QTableView*>();
    QStringList names;
    if (!view)
        return names;
    for (int col = 0; col < view->model()->columnCount(); ++col) {
        const QString s = view->model()->data(view->model()->index(0, col)).toString();
        if (!s.isEmpty())
            names << s;
    }
    return names;
}

TEST(DateFields, TheDropDownNamesTheWeekdaysInChineseUnderAnyLocale)
{
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    {
        test::EditorFixture f;
        f.start();
        PosWindows pw;
        pw.editors = f.ew;
        pw.collect = new TF_Collect(*f.tdm, &f.area);
        auto* pos = new TF_POS(*f.tdm, pw);
        f.area.addSubWindow(pos)->show();
        TF_Business* editor = TF_Business::open(*f.tdm, *f.ew, f.area, "IO", "进货单");
        auto* list = new TF_BillLocal(*f.tdm, f.ew.get());
        f.area.addSubWindow(list)->show();

        const QStringList chinese{"日", "一", "二", "三", "四", "五", "六"};
        for (QWidget* window : {static_cast<QWidget*>(pos), static_cast<QWidget*>(editor), static_cast<QWidget*>(list)}) {
            const auto fields = window->findChildren<QDateEdit*>();
            ASSERT_FALSE(fields.isEmpty()) << window->metaObject()->className();
            for (QDateEdit* e : fields) {
                EXPECT_EQ(weekdays(e), chinese) << e->objectName().toStdString();
                EXPECT_EQ(e->calendarWidget()->firstDayOfWeek(), Qt::Sunday);
                // The field itself keeps its own date format.
                EXPECT_EQ(e->displayFormat(), QStringLiteral("yyyy/MM/dd")) << e->objectName().toStdString();
            }
        }
    }
    QLocale::setDefault(before);
}

} // namespace
