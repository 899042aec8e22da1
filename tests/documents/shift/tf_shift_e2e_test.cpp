// The shift window against a real vanta-gateway: online, the uploaded documents' figures come
// from the server and the drafts still local are added once; offline the same figures come
// from the drafts and the window says so; a shift closed offline keeps its stored figures and
// documents when the upload renumbers them afterwards.
#include "documents/saving/documentupload.h"
#include "documents/saving/savesources.h"
#include "documents/shift/shownfigures.h"
#include "documents/shift/tf_shift.h"
#include "support/ui/editorfixture.h"
#include "support/gatewayprocess.h"
#include "support/ledorun.h"
#include "support/tempfolder.h"
#include "base/gbk.h"
#include "support/serverdb.h"

#include <QDate>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

using namespace vanta;

namespace {

class ShiftOnline : public ::testing::Test {
protected:
    void SetUp() override
    {
        gw_.init(true);
        gw_.start();
        sid_ = gw_.login("demo", "demo123");
        ASSERT_NE(sid_.rfind("error", 0), 0u) << sid_;
        f_.tdm->session.setGatewayAddress(gw_.gatewayUrl());
        hooks_.print = [this](const printing::ReportData& data, const std::string&) { printed_.push_back(data); };
        today_ = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")).toStdString();
    }
    void online(bool on)
    {
        if (on)
            f_.tdm->session.setSessionParameters(sid_);
        else
            f_.tdm->session.goOffline();
    }
    void sale(const std::string& no, double gross, double discount, double cash, double onAccount)
    {
        f_.tdm->openLocal().execute(
            "Insert Into 进销草稿 (单据编号,单据日期,单据类型,客户ID,客户名称,制单人ID,制单人姓名,合计金额,优惠金额,附加费用,实收金额,"
            "现金,应收,应付,分店ID,POS状态) Values (?,?,?,12,'散客',1,'王经理',?,?,0,?,?,?,0,1,2)",
            {no, today_, std::string(no.rfind("SB", 0) == 0 ? "销售退货单" : "销售单"), gross, discount, gross - discount,
             cash, onAccount});
    }
    void upload()
    {
        online(true);
        documents::DocumentUpload up([this] { return f_.tdm->openLocal(); },
                                     documents::gatewayLink(f_.tdm->IHTTP(), f_.tdm->link()));
        up.run();
    }
    QString label(const char* name) { return w_->findChild<QLabel*>(QString::fromLatin1(name))->text(); }
    std::vector<QString> figures() { return test::shownFigures(*w_); }
    // A sum over the server's copies of the drafts now uploaded.
    double serverSum(const std::string& expr, const std::string& table, const std::string& where)
    {
        double total = 0;
        auto conn = f_.tdm->openLocal();
        db::Statement st(conn, "Select 单据编号 From " + std::string(table == "收付款单" ? "收付草稿" : "进销草稿") +
                                   " Where 服务器=0");
        while (st.step())
            total += db::valueAsDouble(test::ServerDb(gw_).scalar(
                "Select Coalesce(Sum(" + expr + "),0) From " + table + " Where 单据编号=? " + where, {st.value(0)}));
        return total;
    }

    test::GatewayProcess gw_;
    std::string sid_;
    test::EditorFixture f_;
    ShiftHooks hooks_;
    std::vector<printing::ReportData> printed_;
    std::unique_ptr<TF_Shift> w_;
    std::string today_;
};

} // namespace

TEST_F(ShiftOnline, ServerAndLocalFiguresAgreeAndAClosedShiftSurvivesTheUpload)
{
    // Saved offline, then uploaded: a sale with a discount and an amount on account, a refund, a
    // receipt. Then one more sale stays local.
    sale("SO-000000-本地-001", 120.30, 0.30, 100.00, 20.00);
    sale("SB-000000-本地-001", 45.50, 0, 45.50, 0);
    f_.tdm->openLocal().execute("Insert Into 收付草稿 (单据编号,单据日期,单据类型,客户ID,客户名称,收款金额,制单人ID,制单人姓名,分店ID) "
                                "Values ('SK-000000-本地-001',?,'收款单',12,'散客',88.88,1,'王经理',1)",
                                {today_});
    f_.tdm->openLocal().exec("Insert Into 收付草稿明细 (单据编号,现金银行ID,现金银行名称,金额,分店ID) "
                             "Values ('SK-000000-本地-001',1,'现金',88.88,1)");
    upload();
    ASSERT_EQ(db::valueAsInt(f_.scalar("Select Count(*) From 进销草稿 Where 服务器=0")), 2);
    ASSERT_EQ(db::valueAsInt(f_.scalar("Select Count(*) From 收付草稿 Where 服务器=0")), 1);
    online(false);
    sale("SO-000000-本地-002", 9.99, 0, 9.99, 0);

    // Online: the server answers for the three uploaded, the local sale is added once.
    online(true);
    w_ = std::make_unique<TF_Shift>(*f_.tdm, hooks_);
    EXPECT_EQ(label("L_Source"), QStringLiteral("数据来源：联机：服务器单据 3 张，本地草稿 1 张"));
    const double gross = serverSum("合计金额", "进销单据", "And 单据类型='销售单'") + 9.99;
    const double cashIn = serverSum("现金", "进销单据", "And 单据类型='销售单'") + 9.99 + serverSum("收款金额", "收付款单", "");
    const double cashOut = serverSum("现金", "进销单据", "And 单据类型='销售退货单'");
    EXPECT_EQ(label("L_Gross"), QString::number(gross, 'f', 2));
    EXPECT_EQ(label("L_Gross"), QStringLiteral("130.29"));
    EXPECT_EQ(label("L_CashIn"), QString::number(cashIn, 'f', 2));
    EXPECT_EQ(label("L_CashIn"), QStringLiteral("198.87"));
    EXPECT_EQ(label("L_CashOut"), QString::number(cashOut, 'f', 2));
    EXPECT_EQ(label("L_OnAccount"), QStringLiteral("20.00"));
    EXPECT_EQ(label("L_Sales"), QStringLiteral("2"));
    EXPECT_EQ(label("L_Refunds"), QStringLiteral("1"));
    const std::vector<QString> shownOnline = figures();
    w_.reset();

    // Offline: the same figures from the drafts, and it says so.
    online(false);
    w_ = std::make_unique<TF_Shift>(*f_.tdm, hooks_);
    EXPECT_EQ(label("L_Source"), QStringLiteral("数据来源：脱机：本地草稿 4 张"));
    EXPECT_EQ(figures(), shownOnline);

    // Closed offline, 10 short.
    w_->E_Total->setFocus();
    QTest::keyClicks(w_->E_Total, QStringLiteral("143.37")); // 198.87 - 45.50 - 10
    EXPECT_EQ(label("L_Diff"), QStringLiteral("-10.00"));
    f_.messages->setDefaultAnswer(true);
    w_->B_Close->click();
    ASSERT_EQ(printed_.size(), 1u);
    EXPECT_EQ(printed_[0].master.at("差额"), "-10.00");
    EXPECT_EQ(printed_[0].master.at("销售总额"), "130.29");
    w_.reset();

    // The upload renumbers the sale the shift counted: the closed shift keeps its figures and the
    // next shift does not count the sale again, online or offline.
    upload();
    EXPECT_EQ(db::valueAsInt(f_.scalar("Select Count(*) From 进销草稿 Where 服务器 Is Null")), 0);
    for (bool on : {true, false}) {
        online(on);
        w_ = std::make_unique<TF_Shift>(*f_.tdm, hooks_);
        EXPECT_EQ(label("L_Sales"), QStringLiteral("0")) << on;
        EXPECT_EQ(label("L_CashIn"), QStringLiteral("0.00")) << on;
        w_->B_Reprint->click();
        ASSERT_EQ(printed_.size(), on ? 2u : 3u);
        for (const char* k : {"销售笔数", "销售总额", "收入现金", "支出现金", "应有现金", "实点现金", "差额"})
            EXPECT_EQ(printed_.back().master.at(k), printed_[0].master.at(k)) << k;
        w_.reset();
    }
}

// `ledo shifts`: the shifts closed in the last 90 days as CSV, also while the gateway is away.
TEST(LedoShifts, PrintsTheLast90DaysAsCsv)
{
    test::GatewayProcess gw;
    gw.init(true);
    gw.start();
    test::TempFolder folder;
    std::filesystem::copy_file(std::string(VANTA_BINARY_DIR) + "/Ledo.db", folder.file("Ledo.db"));
    folder.writeFile("Set.ini", gbk::fromUtf8("[系统配置]\r\nVanta登陆页面地址=" + gw.loginPageUrl() + "\r\n"));
    folder.writeFile("pw.txt", "boss123\n");
    const test::LedoRun first = test::runLedo(folder.path(), "shifts"); // the first login downloads the shop
    ASSERT_EQ(first.status, 0) << first.output;
    EXPECT_NE(first.output.find("ID,收银台,职员ID,职员姓名"), std::string::npos) << first.output;
    {
        db::Connection conn(folder.file("Ledo.db"), VANTA_LOCAL_DB_PASSWORD);
        const std::string now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
        const std::string old = QDateTime::currentDateTime().addDays(-100).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
        conn.execute("Insert Into 交班记录 (收银台,职员ID,职员姓名,开始时间,结束时间,销售总额,差额,点钞明细) Values "
                     "('前台1',3,'张三',?,?,1234.5,-10,'100×3 0.5×1'),('前台1',3,'张三',?,?,99,0,'')",
                     {now, now, old, old});
    }
    gw.stop();
    const test::LedoRun run = test::runLedo(folder.path(), "shifts");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find(",前台1,3,张三,"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(",1234.50,"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(",-10.00,100×3 0.5×1,"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find(",99.00,"), std::string::npos) << run.output; // 100 days old
}
