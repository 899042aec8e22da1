// The editor fixture leaves no window behind. A window closed during a test is deleted later
// (deleteLater), and Qt does not do that in processEvents(); one left pending was deleted in a
// later test's event loop, after the datasets it showed had gone with its fixture (a crash that
// came and went with the order of the tests).
#include "documents/editor/tf_finance.h"
#include "support/ui/editorfixture.h"

#include <QApplication>
#include <QPointer>
#include <gtest/gtest.h>

using namespace vanta;

TEST(EditorFixtureTest, AWindowClosedInATestIsGoneWithTheFixture)
{
    QPointer<TF_Finance> window;
    {
        test::EditorFixture f;
        f.exec("Insert InTo 收付草稿 (单据编号,单据日期,单据类型,摘要,收款人ID,收款人姓名,客户ID,客户名称,收款金额,"
               "制单人ID,制单人姓名,分店ID) Values ('SK-261215-本地-001','2026-12-15','收款单','',2,'李库管',13,"
               "'李四',10,1,'王经理',1)");
        f.exec("Insert InTo 收付草稿明细 (单据编号,现金银行ID,现金银行名称,金额,备注,分店ID) Values "
               "('SK-261215-本地-001',1,'现金',10,'',1)");
        f.start();
        window = TF_Finance::openDraft(*f.tdm, *f.ew, QStringLiteral("SK-261215-本地-001"), QStringLiteral("收款单"));
        ASSERT_FALSE(window.isNull());
        EXPECT_TRUE(window->close());
        QApplication::processEvents();
    }
    EXPECT_TRUE(window.isNull()) << "the window must not outlive the datasets it shows";
}
