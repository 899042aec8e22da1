// The POS window when the gateway misbehaves while a customer waits. A gateway that accepts the
// connection and never answers costs the setting's few seconds per action, shows the wait
// cursor meanwhile, and the sale goes on offline: a line that cannot have the customer's price
// is asked for and says which price it took, the collection stores the sale locally and opens
// the drawer. A gateway restarted under the till (its sessions gone) is logged into again by
// itself: the next scan and collection work as before; when the new login is refused, the
// cashier reads the gateway's whole message.
#include "documents/saving/documentsave.h"
#include "documents/pos/tf_collect.h"
#include "documents/pos/tf_pos.h"
#include "documents/addgoodsline.h"
#include "support/ui/editorfixture.h"
#include "support/gatewayprocess.h"
#include "support/serverdb.h"
#include "support/stalledlistener.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>

using namespace vanta;
using Kind = vanta::test::ScriptedMessages::Kind;

namespace {

// Stops the gateway and serves the same server database on the same port again: its sessions
// are gone, as after a restart of the real gateway (a later --port wins over the first).
void restart(test::GatewayProcess& gw)
{
    const std::string base = gw.baseUrl(); // http://127.0.0.1:PORT/
    const std::size_t colon = base.rfind(':');
    gw.start({}, {"--port", base.substr(colon + 1, base.find('/', colon) - colon - 1)});
    ASSERT_EQ(gw.baseUrl(), base);
}

class PosGateway : public ::testing::Test {
protected:
    // The POS window, online at the gateway address with the session parameters given.
    void open(const std::string& gatewayUrl, const std::string& sid)
    {
        f_ = std::make_unique<test::EditorFixture>(test::defaultSetIni() +
                                                   "POS收款账号=1\r\n钱箱指令=0\r\n收款自动打印=否\r\n收银等待秒=1\r\n");
        // Every form keeps its long limit: only the customer's wait may end a stalled request.
        server::GatewayOptions o;
        o.requestTimeoutMs = 120000;
        o.downloadTimeoutMs = 300000;
        f_->tdm->setGatewayOptions(o);
        f_->tdm->session.setGatewayAddress(gatewayUrl);
        f_->tdm->session.setSessionParameters(sid);
        f_->tdm->session.accountSetName = "A01";
        f_->tdm->session.loginName = "demo";
        f_->tdm->session.setPassword("demo123");
        f_->tdm->session.settings.drawerPort = f_->folder.file("COM1");
        f_->start();
        pw_.editors = f_->ew;
        pw_.collect = new TF_Collect(*f_->tdm, &f_->area);
        w_ = new TF_POS(*f_->tdm, pw_);
        w_->setUp();
        f_->area.addSubWindow(w_)->show();
        w_->activateWindow();
    }
    db::Dataset& so() { return f_->ew->data.lines.lines("SO"); }
    int goodsLines()
    {
        int n = 0;
        for (int r = 1; r <= so().recordCount(); ++r)
            n += so().row(r).isNull("SPID") ? 0 : 1;
        return n;
    }
    // Scans a code as the scanner does (text and Enter); returns how long the till was busy.
    std::chrono::steady_clock::duration scan(const QString& code)
    {
        const auto start = std::chrono::steady_clock::now();
        w_->E_Serial->setFocus();
        w_->E_Serial->setText(code);
        QTest::keyClick(w_->E_Serial, Qt::Key_Return);
        return std::chrono::steady_clock::now() - start;
    }
    // F9 and more than enough cash typed in; returns how long the till was busy.
    std::chrono::steady_clock::duration collect()
    {
        QTimer::singleShot(0, [this] {
            pw_.collect->NE_Cash->selectAll();
            QTest::keyClicks(pw_.collect->NE_Cash, QStringLiteral("10000"));
            QTest::keyClick(pw_.collect->NE_Cash, Qt::Key_F8);
            if (pw_.collect->isVisible())
                pw_.collect->reject();
        });
        const auto start = std::chrono::steady_clock::now();
        QTest::keyClick(w_->SDBG, Qt::Key_F9);
        return std::chrono::steady_clock::now() - start;
    }
    bool drawerOpened() const { return std::filesystem::exists(f_->folder.file("COM1")); }
    std::string code() const { return w_->E_Code->text().toStdString(); }

    std::unique_ptr<test::EditorFixture> f_;
    PosWindows pw_;
    TF_POS* w_ = nullptr;
};

TEST_F(PosGateway, AGatewayThatNeverAnswersCostsSecondsAndTheSaleGoesOnOffline)
{
    test::StalledListener stalled;
    // The cursor the cashier sees while the till waits (read when the request arrives; the
    // window's thread is then inside the request).
    std::atomic<int> cursorWhileWaiting{-1};
    stalled.onRequest([&] {
        const QCursor* c = QApplication::overrideCursor();
        cursorWhileWaiting = c ? static_cast<int>(c->shape()) : -2;
    });
    open(stalled.gatewayUrl(), "sid=stalled");
    const auto longLimit = std::chrono::seconds(30); // far below the forms' own limits

    // A scan for customer 张三 (12): the price lookup gives up, the till goes offline, and the
    // cashier is asked before the line takes the last sale price instead of the customer's.
    f_->messages->answer(true);
    EXPECT_LT(scan(QStringLiteral("6900000000012")), longLimit);
    EXPECT_EQ(stalled.requests(), 1);
    EXPECT_EQ(cursorWhileWaiting.load(), static_cast<int>(Qt::WaitCursor));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(f_->tdm->session.online());
    const auto& m = f_->messages->messages();
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].kind, Kind::Warning);
    EXPECT_EQ(m[0].text, QString::fromUtf8(documents::kOfflineNotice));
    EXPECT_EQ(m[1].kind, Kind::Question);
    EXPECT_TRUE(m[1].text.contains(QStringLiteral("“耳机”将按最后售价 45.00 计价"))) << m[1].text.toStdString();
    ASSERT_EQ(goodsLines(), 1);
    EXPECT_EQ(so().row(1).asDouble("DJ"), 45);
    EXPECT_EQ(so().row(1).asString("BZ"), "脱机按最后售价计价");
    EXPECT_EQ(w_->NEMoney->text(), QStringLiteral("45"));

    // The next line after the switch is asked for too; declined, nothing is added and the code
    // stays for the next scan.
    f_->messages->clear();
    f_->messages->answer(false);
    scan(QStringLiteral("6900000000029"));
    ASSERT_EQ(f_->messages->messages().size(), 1u);
    EXPECT_TRUE(f_->messages->last().contains(QStringLiteral("“充电器”将按零售价 30.00 计价")));
    EXPECT_EQ(goodsLines(), 1);
    EXPECT_EQ(w_->E_Serial->text(), QStringLiteral("6900000000029"));
    EXPECT_EQ(stalled.requests(), 1); // offline: the gateway is not asked again

    // Reconnected to a gateway that stalls again: the collection's number request gives up, the
    // sale is stored locally under its local number and the drawer opens.
    f_->tdm->session.setSessionParameters("sid=stalled");
    f_->messages->clear();
    cursorWhileWaiting = -1;
    EXPECT_LT(collect(), longLimit);
    EXPECT_EQ(stalled.requests(), 2);
    EXPECT_EQ(cursorWhileWaiting.load(), static_cast<int>(Qt::WaitCursor));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(f_->tdm->session.online());
    EXPECT_EQ(f_->messages->texts(), std::vector<QString>{QString::fromUtf8(documents::kOfflineNotice)});
    EXPECT_NE(code().find("本地"), std::string::npos) << code();
    EXPECT_TRUE(drawerOpened());
    EXPECT_TRUE(db::isNull(f_->scalar("Select 服务器 From 进销草稿 Where 单据编号=?", {code()})));
    EXPECT_EQ(db::valueAsString(f_->scalar("Select 备注 From 进销草稿明细 Where 单据编号=?", {code()}), db::FieldType::Text),
              "脱机按最后售价计价");
}

TEST_F(PosGateway, AfterAGatewayRestartTheNextScanAndCollectionWorkWithoutTheCashier)
{
    test::GatewayProcess gw;
    gw.init(true);
    gw.start();
    const std::string sid = gw.login("demo", "demo123");
    ASSERT_NE(sid.rfind("error", 0), 0u) << sid;
    open(gw.gatewayUrl(), sid);
    // What the gateway asks of customer 12 for 耳机 (goods 2), 0 meaning the retail price.
    double expected = lists::readScalarAnswer(
        f_->tdm->IHTTP().lookup(f_->tdm->link().gatewayTarget(), lists::customerPriceStatement(1, "12", 2)));
    if (expected == 0)
        expected = 50;

    restart(gw);
    scan(QStringLiteral("6900000000012"));
    EXPECT_TRUE(f_->messages->texts().empty()) << f_->messages->last().toStdString();
    EXPECT_TRUE(f_->tdm->session.online());
    EXPECT_NE(f_->tdm->session.sessionParameters(), sid); // a new session
    ASSERT_EQ(goodsLines(), 1);
    EXPECT_EQ(so().row(1).asDouble("DJ"), expected);
    EXPECT_EQ(so().row(1).asString("BZ"), "");

    restart(gw);
    collect();
    EXPECT_TRUE(f_->messages->texts().empty()) << f_->messages->last().toStdString();
    const std::string number = code();
    EXPECT_EQ(number.find("本地"), std::string::npos) << number;
    EXPECT_TRUE(w_->L_Server->isVisible());
    EXPECT_TRUE(drawerOpened());
    EXPECT_EQ(db::valueAsInt(test::ServerDb(gw).scalar("Select Count(*) From 进销单据 Where 单据编号=?", {number})), 1);

    // The user was disabled meanwhile: the new login is refused and the cashier reads the
    // gateway's whole message; nothing is added.
    QTest::mouseClick(w_->B_Create, Qt::LeftButton);
    ASSERT_EQ(goodsLines(), 0);
    test::ServerDb(gw).exec("Update 职员信息 Set 停用=1 Where 登陆名='demo'");
    restart(gw);
    f_->messages->clear();
    scan(QStringLiteral("6900000000012"));
    EXPECT_EQ(f_->messages->texts(), std::vector<QString>{QStringLiteral("读取客户价格失败：此用户已停用。")});
    EXPECT_EQ(goodsLines(), 0);
}

} // namespace
