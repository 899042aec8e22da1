// One writer per program folder, initialisation that never strands the shop, and bad local files,
// through the built `ledo` against a real vanta-gateway with the demo shop.
#include "program/startup.h"
#include "base/error.h"
#include "base/gbk.h"
#include "documents/saving/documentsave.h"
#include "localdb/localdatabase.h"
#include "session/login.h"
#include "support/gatewayprocess.h"
#include "support/serverdb.h"
#include "support/ledorun.h"
#include "support/tempfolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

using namespace vanta;

namespace {

class LocalSafetyE2E : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        gw = new test::GatewayProcess;
        gw->init(true, 1);
        gw->start();
    }
    static void TearDownTestSuite()
    {
        delete gw;
        gw = nullptr;
    }
    // A program folder with the blank Ledo.db and a Set.ini pointing at the gateway, filled by a
    // first-time login of boss.
    void SetUp() override
    {
        std::filesystem::copy_file(std::string(VANTA_BINARY_DIR) + "/Ledo.db", folder.file("Ledo.db"));
        folder.writeFile("Set.ini", gbk::fromUtf8("[系统配置]\r\nVanta登陆页面地址=" + gw->loginPageUrl() + "\r\n"));
        folder.writeFile("pw.txt", "boss123\n");
        const auto r = test::runLedo(folder.path(), "sync-customers");
        ASSERT_EQ(r.status, 0) << r.output;
    }
    db::Connection local() { return db::openLocalDatabase(folder.path(), VANTA_LOCAL_DB_PASSWORD); }
    static std::int64_t count(db::Connection& c, const std::string& sql)
    {
        return std::get<std::int64_t>(c.scalar(sql));
    }
    static std::int64_t serverCount(const std::string& sql)
    {
        return std::get<std::int64_t>(test::ServerDb(*gw).scalar(sql));
    }
    // n money drafts saved offline, each with one line and its own summary.
    void moneyDrafts(int n, const std::string& mark)
    {
        auto c = local();
        db::Transaction t(c);
        for (int i = 1; i <= n; ++i) {
            const std::string no = "SK-本地-" + mark + std::to_string(i);
            c.execute("Insert InTo 收付草稿 (单据编号,单据日期,单据类型,摘要,客户ID,客户名称,收款金额,分店ID) Values "
                      "(?1,'2026-12-15','收款单',?2,1,'客户',10,1)",
                      {no, mark + std::to_string(i)});
            c.execute("Insert InTo 收付草稿明细 (单据编号,现金银行ID,现金银行名称,金额,分店ID) Values (?1,1,'现金',10,1)",
                      {no});
        }
        t.commit();
    }
    // How many of the n drafts are on the server other than exactly once.
    static int notExactlyOnce(int n, const std::string& mark)
    {
        test::ServerDb c(*gw);
        int wrong = 0;
        for (int i = 1; i <= n; ++i)
            if (c.scalar("Select Count(*) From 收付款单 Where 摘要=?1", {mark + std::to_string(i)}) !=
                db::Value(std::int64_t(1)))
                ++wrong;
        return wrong;
    }

    static test::GatewayProcess* gw;
    test::TempFolder folder;
};

test::GatewayProcess* LocalSafetyE2E::gw = nullptr;

} // namespace

// Two uploads started together on one folder: one runs, the other is refused naming it, and
// every draft reaches the server once.
TEST_F(LocalSafetyE2E, TwoUploadsAtOnceOneRunsTheOtherIsRefused)
{
    moneyDrafts(100, "并发");
    const pid_t a = test::startLedo(folder.path(), "upload", folder.file("a.out"));
    const pid_t b = test::startLedo(folder.path(), "upload", folder.file("b.out"));
    const int sa = test::waitLedo(a), sb = test::waitLedo(b);
    const std::string oa = folder.readFile("a.out"), ob = folder.readFile("b.out");
    ASSERT_EQ((sa == 0) + (sb == 0), 1) << oa << "\n----\n" << ob;
    const pid_t winner = sa == 0 ? a : b;
    const std::string& refused = sa == 0 ? ob : oa;
    EXPECT_NE(refused.find("程序文件夹正在被 ledo upload（进程号 " + std::to_string(winner)), std::string::npos)
        << refused;
    EXPECT_NE((sa == 0 ? oa : ob).find("成功上传 100 条收付款单到服务器。"), std::string::npos);
    EXPECT_EQ(notExactlyOnce(100, "并发"), 0);

    // The lock went with the winner: the next upload runs and finds nothing left to send.
    const auto again = test::runLedo(folder.path(), "upload");
    EXPECT_EQ(again.status, 0) << again.output;
    EXPECT_NE(again.output.find("成功上传 0 条收付款单到服务器。"), std::string::npos) << again.output;
    EXPECT_EQ(notExactlyOnce(100, "并发"), 0);
}

// The running client holds the folder for its whole run: ledo is refused with the client named,
// and works again once the client has ended; a client started while ledo runs is refused too.
TEST_F(LocalSafetyE2E, LedoIsRefusedWhileTheClientRuns)
{
    moneyDrafts(3, "客户端");
    {
        db::ProgramFolderLock client = startup::lockProgramFolder(folder.path(), "VantaLedo");
        const auto r = test::runLedo(folder.path(), "upload");
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.output.find("程序文件夹正在被 VantaLedo（进程号 " + std::to_string(::getpid())), std::string::npos)
            << r.output;
        EXPECT_EQ(serverCount("Select Count(*) From 收付款单 Where 摘要 Like '客户端%'"), 0);
        // And the other way round: a second client start is refused as well.
        EXPECT_THROW(startup::lockProgramFolder(folder.path(), "VantaLedo"), Error);
    }
    const auto r = test::runLedo(folder.path(), "upload");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(notExactlyOnce(3, "客户端"), 0);

    // A client started while ledo works on the folder is refused with ledo named.
    const pid_t init = test::startLedo(folder.path(), "init", folder.file("init.out"));
    // Wait until ledo holds the folder (its name is in the lock file), then start the client.
    const std::string holder = "pid=" + std::to_string(init) + "\n";
    for (int i = 0; i < 1000 && folder.readFile(db::kLockFileName).find(holder) == std::string::npos; ++i)
        ::usleep(2000);
    std::string refusal;
    try {
        db::ProgramFolderLock client = startup::lockProgramFolder(folder.path(), "VantaLedo");
    } catch (const Error& e) {
        refusal = e.what();
    }
    EXPECT_EQ(test::waitLedo(init), 0) << folder.readFile("init.out");
    EXPECT_NE(refusal.find("程序文件夹正在被 ledo init（进程号 " + std::to_string(init)), std::string::npos) << refusal;
}

// A text in an integer column of one server table: the initialisation fails naming the table,
// the row and the column, and the till keeps everything it had: staff with their password check
// values, goods, customers; it still logs in and sells offline.
TEST_F(LocalSafetyE2E, ABadServerValueFailsTheInitialisationAndTheTillKeepsWorking)
{
    struct Case {
        const char* table;
        const char* column;
        const char* text;
        const char* row; // selects the ID of the row to spoil
    };
    const Case cases[] = {
        // The first download after the clearing: nothing of the old data may be lost.
        {"仓库", "排序号", "第一", "Select Min(ID) From 仓库"},
        // A line of the newest document: inside the recent window, downloaded after the staff and
        // the user's password check value.
        {"进销单据明细", "商品ID", "可乐",
         "Select D.ID From 进销单据明细 D Join 进销单据 M On M.单据编号=D.单据编号 Order By M.单据日期 Desc, D.ID Limit 1"},
    };
    for (const Case& k : cases) {
        std::int64_t badId = 0;
        db::Value old;
        {
            test::ServerDb s(*gw);
            badId = std::get<std::int64_t>(s.scalar(k.row));
            old = s.putText(k.table, k.column, badId, k.text);
        }
        std::int64_t staff = 0, goods = 0, customers = 0, warehouses = 0;
        std::string bossCheck;
        {
            auto c = local();
            staff = count(c, "Select Count(*) From 职员信息");
            goods = count(c, "Select Count(*) From 商品信息");
            customers = count(c, "Select Count(*) From 客户信息");
            warehouses = count(c, "Select Count(*) From 仓库");
            bossCheck = std::get<std::string>(c.scalar("Select 密码 From 职员信息 Where 登陆名='boss'"));
        }
        ASSERT_GT(goods, 0);
        ASSERT_GT(staff, 0);

        const auto r = test::runLedo(folder.path(), "init");
        EXPECT_EQ(r.status, 1) << r.output;
        EXPECT_NE(r.output.find(std::string(k.table) + "：ID 为 " + std::to_string(badId) + " 的行"), std::string::npos)
            << r.output;
        EXPECT_NE(r.output.find(std::string("列 ") + k.column + " 的值“" + k.text + "”不是整数"), std::string::npos)
            << r.output;
        {
            auto c = local();
            EXPECT_EQ(count(c, "Select Count(*) From 职员信息"), staff) << k.table;
            EXPECT_EQ(count(c, "Select Count(*) From 商品信息"), goods) << k.table;
            EXPECT_EQ(count(c, "Select Count(*) From 客户信息"), customers) << k.table;
            EXPECT_EQ(count(c, "Select Count(*) From 仓库"), warehouses) << k.table;
            EXPECT_EQ(std::get<std::string>(c.scalar("Select 密码 From 职员信息 Where 登陆名='boss'")), bossCheck);
            EXPECT_EQ(std::get<std::string>(c.scalar("PRAGMA integrity_check")), "ok");
            // The local login of the dialog accepts boss.
            auto row = login::findStaff(c, "boss");
            ASSERT_TRUE(row);
            EXPECT_FALSE(login::localRefusal(row, "boss123")) << k.table;
        }
        // The next command runs as usual.
        const auto next = test::runLedo(folder.path(), "download");
        EXPECT_EQ(next.status, 0) << next.output;
        test::ServerDb(*gw).restoreValue(k.table, k.column, badId, old);
    }
    // An offline sale of a goods item the till kept.
    documents::ServerLink offline;
    offline.online = [] { return false; };
    offline.goOffline = [] {};
    documents::DocumentSave save([this] { return local(); }, offline, [](const std::string&) {});
    documents::GoodsDocument doc;
    doc.kind = "SO";
    doc.branchId = 1;
    doc.header.date = "2026-12-15";
    doc.header.typeName = "销售单";
    doc.header.brief = "断网销售";
    {
        auto c = local();
        db::Statement g(c, "Select ID,名称 From 商品信息 Order By ID Limit 1");
        ASSERT_TRUE(g.step());
        documents::GoodsLine line;
        line.goodsId = g.integer(0);
        line.goodsName = g.text(1);
        line.warehouseId = 1;
        line.warehouseName = "主仓库";
        line.quantity = 1;
        line.price = 5;
        line.amount = 5;
        doc.lines.push_back(line);
        doc.header.totalQuantity = 1;
        doc.header.totalAmount = 5;
    }
    const auto saved = save.saveGoods(doc);
    EXPECT_TRUE(saved.savedLocally);
    auto c = local();
    EXPECT_EQ(count(c, "Select Count(*) From 进销草稿 Where 摘要='断网销售' And 服务器 Is Null"), 1);
    EXPECT_EQ(count(c, "Select Count(*) From 进销草稿明细 Where 单据编号='" + saved.number + "'"), 1);
}

// The first login on a fresh Ledo.db downloads everything in one transaction as well: a bad value
// leaves the blank file blank (the next login takes the first-time path again instead of finding
// half the tables), and once the value is put right the same command goes through.
TEST_F(LocalSafetyE2E, ABadServerValueLeavesAFreshDatabaseBlank)
{
    test::TempFolder fresh;
    std::filesystem::copy_file(std::string(VANTA_BINARY_DIR) + "/Ledo.db", fresh.file("Ledo.db"));
    fresh.writeFile("Set.ini", folder.readFile("Set.ini"));
    fresh.writeFile("pw.txt", "boss123\n");
    const std::string blank = fresh.readFile("Ledo.db");
    std::int64_t badId = 0;
    db::Value old;
    {
        // A stock row: downloaded after the staff and the user's password check value.
        test::ServerDb s(*gw);
        badId = std::get<std::int64_t>(s.scalar("Select Min(ID) From 商品库存 Where 库存数量<>0"));
        old = s.putText("商品库存", "仓库ID", badId, "后仓");
    }
    const auto r = test::runLedo(fresh.path(), "sync-customers");
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("商品库存：ID 为 " + std::to_string(badId) + " 的行"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("列 仓库ID 的值“后仓”不是整数"), std::string::npos) << r.output;
    {
        auto c = db::openLocalDatabase(fresh.path(), VANTA_LOCAL_DB_PASSWORD);
        for (const char* table : {"职员信息", "商品信息", "权限", "系统信息", "进销单据"})
            EXPECT_EQ(count(c, std::string("Select Count(*) From ") + table), 0) << table;
    }
    {
        test::ServerDb(*gw).restoreValue("商品库存", "仓库ID", badId, old);
    }
    const auto again = test::runLedo(fresh.path(), "sync-customers");
    EXPECT_EQ(again.status, 0) << again.output;
    auto c = db::openLocalDatabase(fresh.path(), VANTA_LOCAL_DB_PASSWORD);
    EXPECT_GT(count(c, "Select Count(*) From 商品信息"), 0);
    EXPECT_EQ(count(c, "Select Count(*) From 职员信息 Where 登陆名='boss' And 密码 Like '$argon2id$%'"), 1);
}

// Bad local files stop ledo with what is wrong, before anything is sent or written; the files stay
// exactly as they were.
TEST_F(LocalSafetyE2E, LedoSaysWhatIsWrongWithABadLocalFileAndLeavesIt)
{
    const std::string good = folder.readFile("Ledo.db");
    const std::string setIni = folder.readFile("Set.ini");
    struct Case {
        const char* name;
        const char* file;
        std::string bytes;
        const char* says;
    };
    const Case cases[] = {
        {"zero-byte Ledo.db", "Ledo.db", "", "本地数据库文件 Ledo.db 是空的（0 字节）"},
        {"truncated Ledo.db", "Ledo.db", good.substr(0, good.size() / 3), "本地数据库文件 Ledo.db "},
        {"Set.ini with bytes that are not GBK", "Set.ini", setIni + gbk::fromUtf8("桌面端名称=") + "\xff\xfe\r\n",
         "“桌面端名称”的值不是有效的 GBK 文字"},
        {"Set.ini with an absurd interval", "Set.ini", setIni + gbk::fromUtf8("数据同步间隔分=99999999\r\n"),
         "“数据同步间隔分”的值 99999999 太大"},
    };
    for (const Case& k : cases) {
        folder.writeFile("Ledo.db", good);
        folder.writeFile("Set.ini", setIni);
        folder.writeFile(k.file, k.bytes);
        for (const char* command : {"upload", "compact", "init"}) {
            const auto r = test::runLedo(folder.path(), command);
            EXPECT_EQ(r.status, 1) << k.name << " " << command << ": " << r.output;
            EXPECT_NE(r.output.find(k.says), std::string::npos) << k.name << " " << command << ": " << r.output;
            EXPECT_EQ(folder.readFile(k.file), k.bytes) << k.name << " " << command;
            EXPECT_FALSE(std::filesystem::exists(folder.file(db::kCompactCopyName))) << k.name;
        }
    }
}
