// Columns fit what they hold: a 19-digit bank account in the account picker, the money grid and
// the viewer; the 行号 caption; a 录单日期 with its time in the local documents list; a barcode in
// the viewer. Each shown column is at least as wide as its caption and its cells need.
#include "documents/editor/tf_finance.h"
#include "lists/tf_bill.h"
#include "lists/tf_billlocal.h"
#include "lists/ui_listwindows.h"
#include "documents/pickers/tf_selectaccount.h"
#include "support/ui/editorfixture.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace vanta;

namespace {

// Every shown column but a stretched last one holds its caption and its cells whole.
void expectFits(QTableView* grid, const char* where)
{
    ASSERT_NE(grid, nullptr) << where;
    const auto* view = static_cast<const QAbstractItemView*>(grid);
    const int columns = grid->model()->columnCount();
    for (int c = 0; c < columns; ++c) {
        if (grid->isColumnHidden(c) || (c == columns - 1 && grid->horizontalHeader()->stretchLastSection()))
            continue;
        const QString caption = grid->model()->headerData(c, Qt::Horizontal).toString();
        EXPECT_GE(grid->columnWidth(c), grid->horizontalHeader()->sectionSizeHint(c)) << where << ": caption of " << caption.toStdString();
        EXPECT_GE(grid->columnWidth(c), view->sizeHintForColumn(c)) << where << ": cells of " << caption.toStdString();
    }
}

constexpr const char* kAccount = "6222021234567890123";

} // namespace

TEST(GridFit, LongAccountsDatesAndCaptionsAreShownWhole)
{
    test::EditorFixture f;
    f.exec(std::string("Insert Into 现金银行 (ID,帐号,名称) Values (3,'") + kAccount + "','中国建设银行股份有限公司杭州分行')");
    f.start();
    registerListWindows(*f.tdm, f.ew);

    // The account picker and the money grid after it.
    TF_Finance* w = TF_Finance::open(*f.tdm, *f.ew, f.area, "SK", QStringLiteral("收款单"));
    expectFits(w->SDBG, "money grid, empty");
    QTimer::singleShot(0, [] {
        auto* p = qobject_cast<TF_SelectAccount*>(QApplication::activeModalWidget());
        ASSERT_NE(p, nullptr);
        expectFits(p->SDBG, "account picker");
        p->E_Find->setText(QString::fromLatin1(kAccount).left(10));
        QTest::keyClick(p->E_Find, Qt::Key_Return);
    });
    w->SDBG->setFocus();
    QTest::keyClick(w->SDBG, Qt::Key_F11);
    ASSERT_EQ(f.ew->data.lines.lines("SK").row(1).asString("ZHBH"), kAccount);
    expectFits(w->SDBG, "money grid");

    // A draft stored with a time: the local list and the viewer.
    f.exec("Insert Into 进销草稿 (单据编号,单据日期,单据类型,客户名称,合计数量,合计金额) Values "
           "('SO-20261205-本地-001','" + QDate::currentDate().toString("yyyy-MM-dd").toStdString() +
           " 23:59:59','销售单','张三',1,50);"
           "Insert Into 进销草稿明细 (单据编号,仓库ID,仓库名称,商品ID,商品名称,数量,单位,单价,应收金额) Values "
           "('SO-20261205-本地-001',1,'主仓',1,'手机',1,'台',50,50)");
    QWidget* lw = f.tdm->openers.billLocal(*f.tdm);
    f.area.addSubWindow(lw)->showMaximized();
    auto* list = static_cast<TF_BillLocal*>(lw);
    ASSERT_EQ(list->dataset().recordCount(), 1);
    expectFits(list->SDBG, "local documents");
    QTest::mouseClick(list->B_Look, Qt::LeftButton);
    auto* bill = qobject_cast<TF_Bill*>(f.area.activeSubWindow()->widget());
    ASSERT_NE(bill, nullptr);
    expectFits(bill->SSG, "viewer");
}
