// The POS collection through the fault proxy: the gateway commits the sale and the reply is
// lost. The till says so, keeps the sale as collected and opens the drawer for the cash it took;
// the sale is never collected again; once reconnected, the upload finds it on the server and
// marks it uploaded, and the server holds it once.
#include "documents/saving/documentupload.h"
#include "documents/saving/pendingsend.h"
#include "documents/pos/posrules.h"
#include "documents/saving/savesources.h"
#include "documents/pos/tf_collect.h"
#include "documents/pos/tf_pos.h"
#include "support/ui/editorfixture.h"
#include "support/faultproxy.h"
#include "support/gatewayprocess.h"
#include "support/serverdb.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace vanta;
using vanta::test::Fault;
using vanta::test::RequestForm;

namespace {

class PosFaults : public ::testing::Test {
protected:
    void SetUp() override
    {
        f_ = std::make_unique<test::EditorFixture>(test::defaultSetIni() +
                                                   "POS收款账号=1\r\n钱箱指令=0\r\n收款自动打印=否\r\n");
        gw_.init(true);
        gw_.start();
        proxy_ = std::make_unique<test::FaultProxy>(gw_.baseUrl(), 1500);
        sid_ = gw_.login("demo", "demo123");
        ASSERT_NE(sid_.rfind("error", 0), 0u) << sid_;
        f_->tdm->setGatewayOptions(server::GatewayOptions{2000, 1000, 1000});
        f_->tdm->session.setGatewayAddress(proxy_->gatewayUrl());
        f_->tdm->session.setSessionParameters(sid_);
        f_->tdm->session.settings.drawerPort = f_->folder.file("COM1");
        f_->start();
        pw_.editors = f_->ew;
        pw_.collect = new TF_Collect(*f_->tdm, &f_->area);
        w_ = new TF_POS(*f_->tdm, pw_);
        w_->setUp();
        f_->area.addSubWindow(w_)->show();
        w_->activateWindow();
    }
    std::string code() const { return w_->E_Code->text().toStdString(); }
    bool drawerOpened() const { return std::filesystem::exists(f_->folder.file("COM1")); }
    void ringUp()
    {
        for (int i = 0; i < 2; ++i) {
            w_->E_Serial->setFocus();
            w_->E_Serial->setText(QStringLiteral("6900000000012"));
            QTest::keyClick(w_->E_Serial, Qt::Key_Return);
        }
        db::Dataset& so = f_->ew->data.lines.lines("SO");
        so.edit();
        so.field("DJ").setDouble(50);
        so.post();
        ASSERT_EQ(w_->NEMoney->text(), QStringLiteral("100"));
    }
    void collect()
    {
        QTimer::singleShot(0, [this] {
            QTest::keyClick(pw_.collect->NE_Cash, Qt::Key_F10);
            QTest::keyClick(pw_.collect->NE_Cash, Qt::Key_F8);
            if (pw_.collect->isVisible())
                pw_.collect->reject();
        });
        QTest::keyClick(w_->SDBG, Qt::Key_F9);
        proxy_->quiesce();
    }
    std::int64_t onServer(const std::string& number) const
    {
        return std::get<std::int64_t>(test::ServerDb(gw_).scalar("Select Count(*) From 进销单据 Where 单据编号=?", {number}));
    }

    test::GatewayProcess gw_;
    std::unique_ptr<test::FaultProxy> proxy_;
    std::string sid_;
    std::unique_ptr<test::EditorFixture> f_;
    PosWindows pw_;
    TF_POS* w_ = nullptr;
};

} // namespace

TEST_F(PosFaults, CollectionWithTheReplyDroppedIsCollectedOnceAndOnTheServerOnce)
{
    ringUp();
    proxy_->arm(RequestForm::Transaction, Fault::CommitDrop);
    collect();
    const std::string number = code();
    // The request failed: said as an error, offline work; the sale is stored as collected under
    // its server number (committed on the server, not yet marked here) and the cash goes into
    // the drawer.
    ASSERT_EQ(f_->messages->messages().size(), 1u);
    EXPECT_EQ(f_->messages->messages()[0].kind, test::ScriptedMessages::Kind::Error);
    EXPECT_TRUE(f_->messages->last().startsWith(QStringLiteral("连接服务器失败"))) << f_->messages->last().toStdString();
    EXPECT_FALSE(f_->tdm->session.online());
    EXPECT_TRUE(drawerOpened());
    EXPECT_EQ(number.find("本地"), std::string::npos) << number;
    EXPECT_EQ(onServer(number), 1);
    EXPECT_EQ(w_->L_SumMoney->text(), QStringLiteral("100"));
    EXPECT_TRUE(w_->L_Server->isHidden());
    EXPECT_FALSE(w_->B_Audit->isEnabled());
    EXPECT_EQ(db::valueAsInt(f_->scalar("Select POS状态 From 进销草稿 Where 单据编号=?", {db::Value(number)})), 2);

    // Collecting it again is refused, offline and online alike: no dialog, no drawer, nothing sent.
    std::filesystem::remove(f_->folder.file("COM1"));
    const int sent = proxy_->seen(RequestForm::Transaction);
    for (bool online : {false, true}) {
        if (online)
            f_->tdm->session.setSessionParameters(sid_);
        f_->messages->clear();
        QTest::keyClick(w_->SDBG, Qt::Key_F9); // refused before any dialog: nothing to answer
        EXPECT_EQ(f_->messages->texts(), std::vector<QString>{QString::fromUtf8(documents::kSaleCollectedView)});
        EXPECT_FALSE(drawerOpened());
        EXPECT_EQ(code(), number);
    }
    EXPECT_EQ(proxy_->seen(RequestForm::Transaction), sent);

    // The upload asks the server first, finds the sale and marks it without sending it again.
    documents::DocumentUpload upload([this] { return f_->tdm->openLocal(); },
                                     documents::gatewayLink(f_->tdm->IHTTP(), f_->tdm->link()));
    const auto r = upload.run();
    EXPECT_EQ(r.goods, 1);
    EXPECT_EQ(proxy_->seen(RequestForm::Transaction), sent);
    EXPECT_EQ(onServer(number), 1);
    EXPECT_EQ(db::valueAsInt(f_->scalar("Select 服务器 From 进销草稿 Where 单据编号=?", {db::Value(number)})), 0);
    EXPECT_EQ(db::valueAsInt(f_->scalar("Select Count(*) From 进销草稿")), 1);
}
