// A refresh of the lookups (下载增量数据, 初始化本地数据 and the server timer all end in
// refreshSessionLookups) reaches the open windows: the POS window's and the editors' staff and
// account lists show the staff and accounts just downloaded, and keep what was chosen in them.
#include "app/commands/ui_maintenance.h"
#include "documents/editor/tf_business.h"
#include "documents/editor/tf_finance.h"
#include "documents/pos/tf_collect.h"
#include "documents/pos/tf_pos.h"
#include "support/ui/editorfixture.h"

#include <QComboBox>
#include <QTest>

#include <gtest/gtest.h>

using namespace vanta;

namespace {

QStringList entries(const QComboBox* box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

// Chooses an entry with the arrow keys, as a person would.
void choose(QComboBox* box, const QString& text)
{
    box->setFocus();
    const int target = box->findText(text);
    ASSERT_GE(target, 0) << text.toStdString();
    while (box->currentIndex() < target)
        QTest::keyClick(box, Qt::Key_Down);
    while (box->currentIndex() > target)
        QTest::keyClick(box, Qt::Key_Up);
}

TEST(LookupRefresh, OpenWindowsListTheNewStaffAndAccountsAndKeepTheirChoices)
{
    test::EditorFixture f;
    f.start();
    PosWindows pw;
    pw.editors = f.ew;
    pw.collect = new TF_Collect(*f.tdm, &f.area);
    auto* pos = new TF_POS(*f.tdm, pw);
    pos->setUp();
    f.area.addSubWindow(pos)->show();
    TF_Business* purchase = TF_Business::open(*f.tdm, *f.ew, f.area, "IO", "进货单");
    TF_Finance* receipt = TF_Finance::open(*f.tdm, *f.ew, f.area, "SK", "收款单");

    choose(purchase->DBLCB_Manage, QStringLiteral("李库管"));
    choose(receipt->DBLCB_Maker, QStringLiteral("李库管"));
    choose(pos->DBLCB_Manage, QStringLiteral("李库管"));
    choose(pos->DBLCB_Account, QStringLiteral("工商银行")); // last: leaving it runs the sale's cash rules
    const bool posModified = pos->modified();

    // New staff and a new account arrive; 李库管 leaves the active staff.
    f.exec("Insert Into 职员信息 (ID,编号,姓名,停用) Values (3,'003','赵导购',0);"
           "Insert Into 现金银行 (ID,帐号,名称) Values (3,'alipay','支付宝');"
           "Update 职员信息 Set 停用=1 Where ID=2");
    {
        db::Connection conn = f.tdm->openLocal();
        refreshSessionLookups(*f.tdm, conn, maintenance::Lookups::All);
    }

    for (QComboBox* staff : {pos->DBLCB_Manage, pos->DBLCB_Store, pos->DBLCB_Maker, purchase->DBLCB_Manage,
                             purchase->DBLCB_Maker, receipt->DBLCB_Manage, receipt->DBLCB_Maker})
        EXPECT_TRUE(entries(staff).contains(QStringLiteral("赵导购"))) << staff->objectName().toStdString();
    for (QComboBox* accounts : {pos->DBLCB_Account, purchase->DBLCB_Account})
        EXPECT_TRUE(entries(accounts).contains(QStringLiteral("支付宝"))) << accounts->objectName().toStdString();
    // The choices stay, also that of a member no longer listed (under the name it had).
    EXPECT_EQ(pos->DBLCB_Manage->currentText(), QStringLiteral("李库管"));
    EXPECT_EQ(pos->DBLCB_Manage->currentData().toLongLong(), 2);
    EXPECT_EQ(pos->DBLCB_Account->currentText(), QStringLiteral("工商银行"));
    EXPECT_EQ(purchase->DBLCB_Manage->currentText(), QStringLiteral("李库管"));
    EXPECT_EQ(receipt->DBLCB_Maker->currentText(), QStringLiteral("李库管"));
    EXPECT_EQ(pos->modified(), posModified); // refilling is not an edit of the sale

    // The new member can be chosen at once.
    choose(pos->DBLCB_Store, QStringLiteral("赵导购"));
    EXPECT_EQ(pos->DBLCB_Store->currentData().toLongLong(), 3);
}

} // namespace
