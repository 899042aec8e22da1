// `ledo upload` through the fault proxy: replies lost after the gateway committed, a stalled
// gateway past the client's time-out; the next runs upload every draft exactly once.
#include "base/gbk.h"
#include "localdb/connection.h"
#include "localdb/localdatabase.h"
#include "support/faultproxy.h"
#include "support/gatewayprocess.h"
#include "support/serverdb.h"
#include "support/tempfolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <sys/wait.h>

using namespace vanta;
using vanta::test::Fault;
using vanta::test::RequestForm;

namespace {

class LedoUploadFaults : public ::testing::Test {
protected:
    void SetUp() override
    {
        gw.init(true);
        gw.start();
        proxy = std::make_unique<test::FaultProxy>(gw.baseUrl(), 1500);
        std::filesystem::copy_file(std::string(VANTA_BINARY_DIR) + "/Ledo.db", folder.file("Ledo.db"));
        folder.writeFile("Set.ini",
                         gbk::fromUtf8("[系统配置]\r\nVanta登陆页面地址=" + proxy->loginPageUrl() + "\r\n"));
        folder.writeFile("pw.txt", "boss123\n");
    }
    // Runs the built ledo with a 1 s request time-out; returns its exit status, output in out.
    int ledo(const std::string& command, std::string& out)
    {
        const std::string cmd = "VANTA_REQUEST_TIMEOUT_MS=1000 " + std::string(VANTA_BINARY_DIR) + "/src/ledo --dir " +
                                folder.path() + " --user boss --password-file " + folder.file("pw.txt") + " " +
                                command + " 2>&1";
        FILE* p = ::popen(cmd.c_str(), "r");
        out.clear();
        char buf[4096];
        while (std::size_t n = std::fread(buf, 1, sizeof buf, p))
            out.append(buf, n);
        const int status = ::pclose(p);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    db::Connection local() { return db::openLocalDatabase(folder.path(), VANTA_LOCAL_DB_PASSWORD); }
    std::int64_t onServer(const std::string& marker)
    {
        return std::get<std::int64_t>(test::ServerDb(gw).scalar("Select Count(*) From 收付款单 Where 摘要=?", {marker}));
    }

    test::GatewayProcess gw;
    std::unique_ptr<test::FaultProxy> proxy;
    test::TempFolder folder;
};

} // namespace

TEST_F(LedoUploadFaults, LostRepliesAndAStallNeverUploadADraftTwice)
{
    std::string out;
    ASSERT_EQ(ledo("download", out), 0) << out; // first-time login fills Ledo.db
    {
        auto c = local();
        for (int i = 1; i <= 5; ++i) {
            const std::string n = "SK-261215-本地-00" + std::to_string(i);
            c.execute("Insert InTo 收付草稿 (单据编号,单据日期,单据类型,摘要,客户ID,客户名称,收款金额,分店ID) Values "
                      "(?,'2026-12-15','收款单',?,1,'客户',10,1)",
                      {n, "ledo-" + std::to_string(i)});
            c.execute("Insert InTo 收付草稿明细 (单据编号,现金银行ID,现金银行名称,金额,分店ID) Values (?,1,'现金',10,1)", {n});
        }
    }

    struct Step {
        Fault fault;
        int times;
        int status;
        const char* says;
    };
    // Two committed batches lose their replies (each run stops at the first), then a stalled
    // one commits after ledo gave up; every later run first finds the pending one on the server.
    for (const Step& s : {Step{Fault::CommitDrop, 1, 1, "连接服务器失败"}, Step{Fault::CommitDrop, 1, 1, "连接服务器失败"},
                          Step{Fault::Stall, 1, 1, "连接服务器超时"}, Step{Fault::None, 0, 0, "成功上传 3 条收付款单到服务器。"}}) {
        SCOPED_TRACE(test::faultName(s.fault));
        if (s.times)
            proxy->arm(RequestForm::Transaction, s.fault, s.times);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(ledo("upload", out), s.status) << out;
        EXPECT_NE(out.find(s.says), std::string::npos) << out;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
        proxy->quiesce();
        proxy->clear();
        for (int i = 1; i <= 5; ++i)
            EXPECT_LE(onServer("ledo-" + std::to_string(i)), 1) << i;
    }
    for (int i = 1; i <= 5; ++i)
        EXPECT_EQ(onServer("ledo-" + std::to_string(i)), 1) << i;
    auto c = local();
    EXPECT_EQ(std::get<std::int64_t>(c.scalar("Select Count(*) From 收付草稿 Where 服务器=0")), 5);
    EXPECT_EQ(ledo("upload", out), 0) << out;
    EXPECT_NE(out.find("成功上传 0 条收付款单到服务器。"), std::string::npos) << out;
}
