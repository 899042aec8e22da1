// The login's decisions on a small local database holding the tables the login reads.
#include "base/error.h"
#include "session/firsttimelogin.h"
#include "session/login.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

using namespace vanta;
using namespace vanta::login;
namespace fs = std::filesystem;

namespace {

// Each test gets its own database file, named from the pid and the test name, so no two tests
// share one. The file is created with the key "k", and open() reopens it with the same key.
class LoginDb : public ::testing::Test {
protected:
    void SetUp() override
    {
        path_ = fs::temp_directory_path() /
                ("login_test_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".db");
        // Removes a file left by an aborted run, so create starts from an empty database.
        fs::remove(path_);
        auto c = db::Connection::create(path_.string(), "k");
        // Seed data: store 2 is the head office. zhao is disabled, boss belongs to the head
        // office, and sun's role '5' has no enclosing bars, unlike the others' '|2|'. 系统信息 and 权限
        // start empty.
        c.exec("Create Table 门店信息 (ID Integer, 名称 Text, 总公司 Bit);"
               "Create Table 职员信息 (ID Integer, 编号 Text, 登陆名 Text, 密码 Text, 姓名 Text, 分店ID Integer,"
               " 停用 Bit, 角色 Text);"
               "Create Table 系统信息 (ID Integer, 店间业务互查 Bit, 店间库存互查 Bit, 供应商店间共享 Bit);"
               "Create Table 权限 (ID Integer, 名称 Text, 打开 Bit, 角色ID Integer, 显示 Bit);"
               "Insert Into 门店信息 Values (1,'城东店',0),(2,'总部',1);"
               "Insert Into 职员信息 Values (1,'Z01','wang','pumvaz','王芳',1,0,'|2|'),"
               "(2,'Z02','li','secret','李强',1,0,'|2|'),(3,'Z03','zhao','x','赵敏',1,1,'|2|'),"
               "(4,'Z04','boss','y','陈总',2,0,'|1|'),(5,'Z05','sun','pumvaz','孙丽',1,0,'5');");
    }
    void TearDown() override { fs::remove(path_); }
    // Returns a fresh connection on the same file, so a test can reopen the database and read what
    // earlier calls committed.
    db::Connection open() { return db::Connection(path_.string(), "k"); }
    fs::path path_;
};

} // namespace

TEST(PasswordCheckValue, IsASaltedArgon2idHashAcceptingOnlyThePassword)
{
    auto a = passwordCheckValue("s3cret'");
    auto b = passwordCheckValue("s3cret'");
    EXPECT_EQ(a.rfind("$argon2id$", 0), 0u) << a;
    // Two hashes of the same password differ, which shows each value carries its own random salt.
    EXPECT_NE(a, b); // salted
    EXPECT_TRUE(passwordMatches(a, "s3cret'"));
    EXPECT_FALSE(passwordMatches(a, "s3cret"));
    // The stored hash given as the password does not match, so the hash text itself is not
    // accepted as a password.
    EXPECT_FALSE(passwordMatches(a, a));
    // An older plain value is compared as it stands; the placeholder never matches.
    EXPECT_TRUE(passwordMatches("old", "old"));
    // A plain stored value is compared case-sensitively.
    EXPECT_FALSE(passwordMatches("old", "Old"));
    EXPECT_FALSE(passwordMatches(PasswordPlaceholder, PasswordPlaceholder));
}

TEST(FirstTimeRefusal, ChecksAddressThenUserThenAdmin)
{
    // The address is checked before the user: with both empty, the message is about the address.
    EXPECT_EQ(firstTimeRefusal("", "")->message, "请设置软件接口地址！");
    // With an address set, an empty user is refused with the focus on the user field.
    EXPECT_EQ(firstTimeRefusal("http://h/Login.aspx?db=A&", "")->focus, Focus::User);
    EXPECT_EQ(firstTimeRefusal("http://h/Login.aspx?db=A&", "admin")->message, "桌面端目前暂不支持系统管理员登录！");
    // Only the exact spelling "admin" is refused, so this check is case-sensitive.
    EXPECT_FALSE(firstTimeRefusal("http://h/Login.aspx?db=A&", "Admin"));
}

TEST_F(LoginDb, LocalPathFindsByCodeLoginOrNameAndRefusesInOrder)
{
    auto c = open();
    // An empty message means the login is accepted, and focus is then unused.
    struct Case {
        const char* user;
        const char* password;
        const char* message; // empty: accepted
        Focus focus;
    } cases[] = {
        {"nobody", "", "此用户不存在。", Focus::User},
        {"zhao", "x", "此用户已停用。", Focus::User},
        {"王芳", "", "此用户未初始化。可解压桌面端压缩文件到其他文件夹后登录、初始化。", Focus::User},
        {"Z02", "wrong", "您输入的密码不正确。请重新输入。", Focus::Password},
        {"李强", "secret", "", Focus::None},
        {"li' or '1'='1", "secret", "此用户不存在。", Focus::User},
    };
    // The rows are found by 编号 (Z02), 登陆名 (zhao) or 姓名 (王芳, 李强). The disabled check comes before
    // the password check, since zhao's correct password is still refused. wang's stored value
    // makes the row count as not initialised, whatever password is given. The quoted injection
    // text is looked up as a literal name and finds nothing.
    for (const auto& k : cases) {
        auto row = findStaff(c, k.user);
        // localRefusal takes the possibly empty lookup result, so "此用户不存在。" comes from an empty
        // row.
        auto refusal = localRefusal(row, k.password);
        if (*k.message == 0) {
            EXPECT_FALSE(refusal) << k.user << ": " << refusal->message;
        } else {
            ASSERT_TRUE(refusal) << k.user;
            EXPECT_EQ(refusal->message, k.message) << k.user;
            EXPECT_EQ(refusal->focus, k.focus) << k.user;
        }
    }
    // The staff row brings its store's name from 门店信息 through 分店ID, the store id as text "1", and
    // the head-office flag from 总公司.
    auto li = findStaff(c, "li");
    EXPECT_EQ(li->storeName, "城东店");
    EXPECT_EQ(li->storeId, "1");
    EXPECT_FALSE(li->headOffice);
    EXPECT_TRUE(findStaff(c, "boss")->headOffice);
}

TEST_F(LoginDb, OnlineLoginStoresTheHashAndWrapsABareRole)
{
    auto c = open();
    // The bare role "5" is stored as "|5|".
    storeOnlineLogin(c, "sun", "pw0", "5");
    EXPECT_EQ(findStaff(c, "sun")->role, "|5|");
    storeOnlineLogin(c, "wang", "pw1", "2"); // a row already enclosed is not wrapped again
    auto row = findStaff(c, "wang");
    // The plain value is replaced by a hash, and the new password is accepted afterwards.
    EXPECT_TRUE(isPasswordHash(row->password));
    EXPECT_EQ(row->role, "|2|");
    EXPECT_FALSE(localRefusal(findStaff(c, "wang"), "pw1"));
    // findLoggedInUser gives the id and name pair only when the password matches, and nothing for
    // pw2.
    EXPECT_EQ(findLoggedInUser(c, "wang", "pw1")->second, "王芳");
    EXPECT_FALSE(findLoggedInUser(c, "wang", "pw2"));

    // Rehashes the legacy plain value of staff id 2 in place; the same password is still accepted.
    replaceLegacyPassword(c, 2, "secret");
    EXPECT_TRUE(isPasswordHash(findStaff(c, "li")->password));
    EXPECT_FALSE(localRefusal(findStaff(c, "li"), "secret"));
}

TEST_F(LoginDb, LoginNamesMatchWithoutRegardToAsciiCase)
{
    auto c = open();
    struct Case {
        const char* user;
        std::int64_t id;
    };
    // Login names are matched without regard to ASCII case, for example LI and Li both find row 2.
    for (auto k : {Case{"LI", 2}, Case{"Li", 2}, Case{"BOSS", 4}, Case{"Wang", 1}})
        EXPECT_EQ(findStaff(c, k.user)->id, k.id) << k.user;

    // The first-time path stores the hash under the name as typed; the row must still get it,
    // or the user is locked out at the next start.
    storeOnlineLogin(c, "SUN", "pw0", "5");
    // Typed as "SUN", the update still reached the row spelt 'sun'.
    auto sun = findStaff(c, "sun");
    EXPECT_TRUE(isPasswordHash(sun->password));
    EXPECT_EQ(sun->role, "|5|");
    EXPECT_EQ(findLoggedInUser(c, "Sun", "pw0")->first, 5);
    EXPECT_FALSE(localRefusal(findStaff(c, "SUN"), "pw0"));

    // A row spelt exactly as typed comes first; only that one row gets the new value.
    c.exec("Insert Into 职员信息 Values (6,'Z06','LI','old','大李',1,0,'|2|')");
    // With rows 'LI' and 'li' both present, the exact spelling wins: LI gives row 6 and li gives
    // row 2.
    EXPECT_EQ(findStaff(c, "LI")->id, 6);
    EXPECT_EQ(findStaff(c, "li")->id, 2);
    storeOnlineLogin(c, "LI", "pw6", "|2|");
    EXPECT_TRUE(isPasswordHash(findStaff(c, "LI")->password));
    // Only row 6 received the hash; li's plain 'secret' is untouched.
    EXPECT_EQ(findStaff(c, "li")->password, "secret");
    // A spelling that matches neither row exactly still finds row 6 when the password is pw6.
    EXPECT_EQ(findLoggedInUser(c, "lI", "pw6")->first, 6);
}

TEST_F(LoginDb, BranchFiltersFollowTheSwitchesExceptForHeadOffice)
{
    auto c = open();
    EXPECT_TRUE(readSharingSwitches(c).business); // no row shares everything
    // The inserted row leaves business unshared, stock shared and suppliers unshared.
    c.exec("Insert Into 系统信息 Values (Null,0,1,0)");
    auto sw = readSharingSwitches(c);
    // The arguments are the switches, the store id, the head-office flag and the first-time flag.
    // Each unshared area gets " and 分店ID=7", and the shared stock area gets nothing.
    auto local = branchFilters(sw, "7", false, false);
    EXPECT_EQ(local.business, " and 分店ID=7");
    EXPECT_EQ(local.stock, "");
    EXPECT_EQ(local.supplier, " and 分店ID=7");
    // On the first-time path, the supplier filter keeps non-supplier customers from every store
    // and suppliers only from store 7.
    EXPECT_EQ(branchFilters(sw, "7", false, true).supplier, " and (类别<>'供应商' or 分店ID=7)");
    auto head = branchFilters(sw, "7", true, false);
    // A head-office user gets no filter whatever the switches say.
    EXPECT_EQ(head.business + head.stock + head.supplier, "");
}

TEST_F(LoginDb, EmptySwitchTableSharesEveryStoresDataOnBothPaths)
{
    struct Case {
        const char* row; // Values of the one 系统信息 row; empty: the table is empty
        bool headOffice;
        const char* business;
        const char* stock;
        const char* supplierLocal;
        const char* supplierFirstTime;
    };
    const char* byStore = " and 分店ID=7";
    const char* firstTime = " and (类别<>'供应商' or 分店ID=7)";
    // An empty table behaves like all switches on, and a head-office user is never filtered. Only
    // unshared areas get the store filter.
    const Case cases[] = {
        {"", false, "", "", "", ""},
        {"(Null,1,1,1)", false, "", "", "", ""},
        {"(Null,0,0,0)", false, byStore, byStore, byStore, firstTime},
        {"(Null,0,1,0)", false, byStore, "", byStore, firstTime},
        {"(Null,1,0,1)", false, "", byStore, "", ""},
        {"(Null,0,0,0)", true, "", "", "", ""},
        {"", true, "", "", "", ""},
    };
    for (const auto& c : cases) {
        auto conn = open();
        // The fixture's file persists across loop iterations, so each case empties the table
        // before inserting its own row.
        conn.exec("Delete From 系统信息");
        if (*c.row)
            conn.exec(std::string("Insert Into 系统信息 Values ") + c.row);
        const auto sw = readSharingSwitches(conn);
        const auto local = branchFilters(sw, "7", c.headOffice, false);
        const std::string what = std::string(c.row) + (c.headOffice ? " head office" : "");
        EXPECT_EQ(local.business, c.business) << what;
        EXPECT_EQ(local.stock, c.stock) << what;
        EXPECT_EQ(local.supplier, c.supplierLocal) << what;
        EXPECT_EQ(branchFilters(sw, "7", c.headOffice, true).supplier, c.supplierFirstTime) << what;
    }
}

TEST_F(LoginDb, SupplierRowOfTheUsersRolesDecidesHiding)
{
    auto c = open();
    // With no 权限 rows, suppliers are hidden.
    EXPECT_TRUE(hidesSuppliers(c, "|2|")); // nothing granted
    // Row 1 is for another feature, row 2 grants suppliers to role 12 and shows them, and row 3
    // grants them to role 2 but with 显示=0.
    c.exec("Insert Into 权限 Values (1,'销售单',1,2,1),(2,'供应商',1,12,1),(3,'供应商',1,2,0)");
    EXPECT_TRUE(hidesSuppliers(c, "|2|"));  // granted but not shown; role 12 is not role 2
    EXPECT_FALSE(hidesSuppliers(c, "|12|"));
    c.exec("Update 权限 Set 打开=0 Where ID=2");
    // Closing 打开 hides suppliers again, so both 打开 and 显示 must be set.
    EXPECT_TRUE(hidesSuppliers(c, "|12|"));
}

TEST(RoleReply, ReadsTheFirstDataRow)
{
    // The header line is skipped. A quoted field may contain a comma and loses its quotes, and
    // CRLF ends each row.
    auto r = parseRoleReply("角色,ID,名称,总公司\r\n\"|2|5|\",3,\"城东店, 二楼\",False\r\n");
    EXPECT_EQ(r.role, "|2|5|");
    EXPECT_EQ(r.storeId, "3");
    EXPECT_EQ(r.storeName, "城东店, 二楼");
    EXPECT_EQ(r.headOfficeText, "False");
    // Without a data row, whether only the header is present or the text is empty, the parse
    // throws.
    EXPECT_THROW(parseRoleReply("角色,ID,名称,总公司\r\n"), vanta::Error);
    EXPECT_THROW(parseRoleReply(""), vanta::Error);
}

namespace {

// Records the first-time download's calls in order.
class RecordingLink : public FirstTimeLink {
public:
    // switchesRow: the 系统信息 row the download brings (empty: none).
    explicit RecordingLink(fs::path db, std::string switchesRow = "(Null,0,0,1)")
        : conn_(db.string(), "k"), switchesRow_(std::move(switchesRow))
    {
    }
    void clearServerCopies() override { calls.push_back("clear"); }
    // Returns a fixed role reply with the bare role "2" and store 1, whatever query is asked.
    std::string tableQuery(const std::string&) override
    {
        calls.push_back("role");
        return "角色,ID,名称,总公司\r\n\"2\",1,\"城东店\",False\r\n";
    }
    void downloadBatch(const std::string& table, const std::string&, const std::string& cond) override
    {
        // When 系统信息 is downloaded, the configured switches row is inserted, so the filters chosen
        // later in the download follow it.
        calls.push_back("batch " + table + cond);
        if (table == "系统信息" && !switchesRow_.empty())
            conn_.exec("Insert Into 系统信息 Values " + switchesRow_);
    }
    void downloadStatement(const std::string& table, const std::string& select) override
    {
        // Records only whether the select carries store 1's filter, not its full text.
        calls.push_back("stmt " + table + (select.find(" and 分店ID=1") != std::string::npos ? " filtered" : ""));
    }
    void keepAlive() override { calls.push_back("keepalive"); }
    // Only the last gauge value is kept.
    void setGauge(int v) override { gauge = v; }
    void setText(const std::string& t) override { calls.push_back("text " + t); }
    void processEvents() override {}
    // The connection is opened on the fixture's file in the constructor and shared by every call
    // the download makes.
    db::Connection& local() override { return conn_; }

    std::vector<std::string> calls;
    int gauge = 0;

private:
    db::Connection conn_;
    // The default row "(Null,0,0,1)" leaves business and stock unshared and suppliers shared.
    std::string switchesRow_;
};

} // namespace

TEST_F(LoginDb, FirstTimeDownloadRunsInOrderWithKeepAlivesAndFilters)
{
    RecordingLink link(path_);
    // 系统信息 and 权限 arrive before any filtered table. With the default switches, the document heads
    // and stock tables get 分店ID=1, while the customer batch has no store filter because suppliers
    // are shared. Keep-alives and text updates are interleaved between groups.
    auto r = runFirstTimeDownload(link, "wang", "pw");
    EXPECT_THAT(link.calls,
                ::testing::ElementsAre(
                    "clear", "role", "batch 系统信息", std::string("batch 权限") + columns::PermissionCondition,
                    "keepalive", "text 正在下载单据表...", "stmt 进销单据 filtered", "stmt 进销单据明细",
                    "stmt 收付款单 filtered", "stmt 收付款单明细", "keepalive", "batch 职员信息", "batch 仓库",
                    "batch 常用分类明细", "batch 价格方案", "batch 客户分类", "keepalive", "text 正在下载客户表...",
                    "batch 客户信息 and 停用=0 and 类别<>'供应商'", "batch 门店信息", "batch 商品分类", "keepalive",
                    "text 正在下载商品表...", "batch 商品信息", "keepalive", "text 正在下载库存表...",
                    "batch 库存锁定", "batch 商品库存 and 库存数量<>0 and 分店ID=1",
                    "batch 综合库存 and 库存数量<>0 and 分店ID=1", "batch 业务序列号 and 进出标记=0", "batch 现金银行"));
    EXPECT_EQ(link.gauge, 20);
    // Suppliers are hidden because this link brings no 权限 rows.
    EXPECT_TRUE(r.hideSuppliers);
    EXPECT_EQ(r.filters.supplier, "");
    // The role is returned as the reply gave it ("2"), while the stored staff row below holds
    // "|2|".
    EXPECT_EQ(r.role.role, "2");
    EXPECT_EQ(r.userName, "王芳");
    EXPECT_EQ(findStaff(*std::make_unique<db::Connection>(open()), "wang")->role, "|2|");
}

TEST_F(LoginDb, FirstTimeDownloadWithAnEmptySwitchTableFiltersNothing)
{
    // An empty switches row means the download inserts none, so 系统信息 stays empty.
    RecordingLink link(path_, "");
    auto r = runFirstTimeDownload(link, "wang", "pw");
    EXPECT_EQ(r.filters.business + r.filters.stock + r.filters.supplier, "");
    // No call mentions 分店ID, matching the empty-table case of the local path.
    for (const auto& call : link.calls)
        EXPECT_EQ(call.find("分店ID"), std::string::npos) << call;
    EXPECT_THAT(link.calls, ::testing::Contains("stmt 进销单据"));
    EXPECT_THAT(link.calls, ::testing::Contains("batch 商品库存 and 库存数量<>0"));
}

// A first-time download that fails half-way (after the staff and the user's check value) leaves
// the old staff rows: the local data is never left emptied or half filled.
TEST_F(LoginDb, FailedFirstTimeDownloadKeepsTheOldStaff)
{
    struct ClearingLink : RecordingLink {
        using RecordingLink::RecordingLink;
        // The overrides empty staff and permissions through the download's own connection, insert
        // a new wang row once 职员信息 arrives, and then throw at 商品信息.
        void clearServerCopies() override
        {
            RecordingLink::clearServerCopies();
            local().exec("Delete From 职员信息; Delete From 权限;");
        }
        void downloadBatch(const std::string& table, const std::string& cols, const std::string& cond) override
        {
            RecordingLink::downloadBatch(table, cols, cond);
            if (table == "职员信息")
                local().exec("Insert Into 职员信息 Values (9,'Z09','wang','pumvaz','王芳',1,0,'2')");
            if (table == "商品信息")
                throw vanta::Error("商品信息：ID 为 3 的行（下载数据第 4 行），列 零售价 的值“abc”不是数字，无法存入本地数据库。");
        }
    };
    {
        ClearingLink link(path_);
        // The scope closes the link's connection before the checks read through a fresh one.
        EXPECT_THROW(runFirstTimeDownload(link, "wang", "pw"), vanta::Error);
    }
    auto c = open();
    // The five seeded rows remain and wang keeps the seeded value. The switches row inserted
    // during the download is gone too, so nothing the failed download wrote is kept.
    EXPECT_EQ(c.scalar("Select Count(*) From 职员信息"), db::Value(std::int64_t(5)));
    EXPECT_EQ(c.scalar("Select 密码 From 职员信息 Where 登陆名='wang'"), db::Value(std::string("pumvaz")));
    EXPECT_EQ(c.scalar("Select Count(*) From 系统信息"), db::Value(std::int64_t(0)));
}
