// The maintenance commands over a stand-in for the table downloads: list order, conditions,
// result texts, the user's row, pruning of old documents, clearing drafts and the Sync program.
#include "base/error.h"
#include "documents/saving/numbering.h"
#include "sync/maintenance.h"
#include "sync/syncprogram.h"
#include "session/login.h"
#include "support/tempfolder.h"
#include "support/templedodb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

using namespace vanta;
using namespace vanta::maintenance;

namespace {

// Records every download and reports a fixed count of 2 rows.
class RecordingDownloads : public Downloads {
public:
    // Keeps a reference to the caller's log, so the log must outlive this object; the fixture's
    // log does.
    explicit RecordingDownloads(std::vector<std::string>& log) : log_(log) {}
    void clearServerCopies() override { log_.push_back("clear"); }
    std::string batch(const std::string& table, const std::string& columns, const std::string& condition) override
    {
        // Each entry is "batch", the table, " *" only when every column is asked for, then the
        // condition exactly as given. For example, table 仓库 with columns "*" and an empty
        // condition gives "batch 仓库 *". Conditions begin with their own leading space.
        log_.push_back("batch " + table + (columns == "*" ? " *" : "") + condition);
        // Each download returns its report line. The commands put these lines together into their
        // result text, so each line here reads "<table> 2 条记录".
        return table + " 2 条记录";
    }
    std::string statement(const std::string& table, const std::string& select) override
    {
        log_.push_back("statement " + table + " " + select);
        return table + " 2 条记录";
    }

private:
    std::vector<std::string>& log_;
};

// Each test gets its own temporary database, and the environment is wired to it. Downloads and
// lookup refreshes are recorded rather than performed.
struct Fixture {
    test::TempLedoDb db;
    std::vector<std::string> log;
    std::vector<Lookups> refreshed;
    Environment env;
    Fixture()
    {
        // The folder keeps its trailing slash, so the test can build the compaction file's path as
        // programFolder + "temp.db".
        env.programFolder = std::filesystem::path(db.path()).parent_path().string() + "/";
        env.key = db.key();
        // Opens a new connection on every call, so a command can open and close the database as
        // often as it needs.
        env.openLocal = [this] { return db.open(); };
        // Each call makes a new recorder, but all of them share this fixture's single log.
        env.downloads = [this](db::Connection&) { return std::make_unique<RecordingDownloads>(log); };
        // Stores the online login "clerk" with role "5". The first test then checks that the
        // stored role reads "|5|".
        env.storeLogin = [](db::Connection& conn) { login::storeOnlineLogin(conn, "clerk", "clerk123", "5"); };
        // By the assertions below, the first filter ends up on the 进销单据 downloads, the second on
        // 商品库存, and the fourth on 客户信息. The third is empty.
        env.filters = [] { return Filters{" and 分店ID=2", " and 分店ID=3", "", " and 类别<>'供应商'"}; };
        // Records which lookup sets a command reloads. An empty list afterwards means no reload
        // happened.
        env.refreshLookups = [this](db::Connection&, Lookups which) { refreshed.push_back(which); };
    }
};

// Count(*) comes back as an int64 alternative of the variant, and std::get throws if the scalar
// holds any other type.
std::int64_t count(db::Connection& c, const std::string& table)
{
    return std::get<std::int64_t>(c.scalar("Select Count(*) From " + table));
}

} // namespace

TEST(Maintenance, InitialisationRunsTheListUpdatesTheUserAndCompacts)
{
    // Seeds a staff row with the same login the environment will store, and a draft that
    // initialisation must keep.
    Fixture f;
    {
        auto c = f.db.open();
        c.execute("Insert InTo 职员信息 (ID,登陆名,密码,角色,停用) Values (7,'clerk','pumvaz','5',0)");
        c.execute("Insert InTo 进销草稿 (单据编号) Values ('SO-1')");
    }
    const std::string text = initialiseLocalData(f.env);

    // 21 entries: one "clear", then 20 downloads, each of which adds one report line to the text.
    ASSERT_EQ(f.log.size(), 21u);
    EXPECT_EQ(f.log[0], "clear");
    EXPECT_EQ(f.log[1], "batch 仓库 *");
    // The customer condition is the fixed " and 停用=0" followed by the fourth filter.
    EXPECT_EQ(f.log[5], "batch 客户信息 and 停用=0 and 类别<>'供应商'");
    // Stock rows are limited to non-zero quantities, followed by the second filter.
    EXPECT_EQ(f.log[10], "batch 商品库存 and 库存数量<>0 and 分店ID=3");
    // Documents go through a statement, not a batch: at most 800 rows from the last 31 days,
    // narrowed by the first filter.
    EXPECT_EQ(f.log[17], "statement 进销单据 Select Top 800 * From 进销单据 Where DateDiff(d,单据日期,GetDate())<31"
                         " and 分店ID=2 Order By ID");
    // The lookups are reloaded once, as a whole, after every download has succeeded.
    EXPECT_EQ(f.refreshed, std::vector<Lookups>{Lookups::All});
    // Headline, an empty line, then one line per download.
    EXPECT_EQ(text.rfind("本地数据初始化成功。\n\n仓库 2 条记录\n常用分类明细 2 条记录\n", 0), 0u);
    // The text ends on the last report line, with no trailing newline.
    const std::string last = "\n收付款单明细 2 条记录";
    EXPECT_EQ(text.substr(text.size() - last.size()), last);

    // Opening with the fixture's key after compaction shows the compacted file keeps that key. The
    // temporary copy must be gone.
    auto c = f.db.open(); // still opens with the same key after the compaction
    EXPECT_FALSE(std::filesystem::exists(f.env.programFolder + "temp.db"));
    EXPECT_EQ(count(c, "进销草稿"), 1);
    db::Statement st(c, "Select 密码,角色 From 职员信息 Where ID=7");
    ASSERT_TRUE(st.step());
    // The stored staff row now holds a check value that matches the online password, and the bare
    // role "5" has been wrapped in bars.
    EXPECT_TRUE(login::passwordMatches(st.text(0), "clerk123"));
    EXPECT_EQ(st.text(1), "|5|");
}

TEST(Maintenance, FailedDownloadStopsTheInitialisationBeforeTheCompaction)
{
    Fixture f;
    // This is the path the compaction step uses. It must not exist when a download fails before
    // compaction.
    std::filesystem::path tempDb = f.env.programFolder + "temp.db";
    // Reuses the recorder's clear and statement calls, but fails the batch for 商品信息 and reports 1
    // row for every other batch.
    struct Failing : RecordingDownloads {
        using RecordingDownloads::RecordingDownloads;
        std::string batch(const std::string& t, const std::string&, const std::string&) override
        {
            if (t == "商品信息")
                throw Error("网络错误");
            return t + " 1 条记录";
        }
    };
    f.env.downloads = [&](db::Connection&) { return std::make_unique<Failing>(f.log); };
    EXPECT_THROW(initialiseLocalData(f.env), Error);
    // Nothing is reloaded after a failure.
    EXPECT_TRUE(f.refreshed.empty());
    EXPECT_FALSE(std::filesystem::exists(tempDb));
}

namespace {

// Writes a row into each table it downloads, and fails at one table.
class WritingDownloads : public Downloads {
public:
    // Writes through the connection the command hands to the factory, so its rows are part of the
    // command's own work on the local data.
    WritingDownloads(db::Connection& c, std::string failAt) : c_(c), failAt_(std::move(failAt)) {}
    void clearServerCopies() override
    {
        // Empties the tables a real clear would touch. The failure test then shows that these
        // deletions are undone as well.
        for (const char* t : {"职员信息", "商品信息", "客户信息", "商品库存", "权限"})
            c_.execute(std::string("Delete From ") + t);
    }
    std::string batch(const std::string& table, const std::string&, const std::string&) override
    {
        return write(table);
    }
    std::string statement(const std::string& table, const std::string&) override { return write(table); }

private:
    std::string write(const std::string& table)
    {
        // Staff get a new row with ID 8 and the same login. Every other table gets a marker row
        // with ID 424242.
        if (table == "职员信息")
            c_.execute("Insert InTo 职员信息 (ID,登陆名,密码,角色,停用) Values (8,'clerk','pumvaz','5',0)");
        else
            c_.execute("Insert InTo " + table + " (ID) Values (424242)");
        // Throws only after writing, so the failing table already holds a new row that must not
        // survive.
        if (table == failAt_)
            throw Error(table + "：ID 为 424242 的行（下载数据第 2 行），列 零售价 的值“abc”不是数字，无法存入本地数据库。");
        return table + " 1 条记录";
    }
    db::Connection& c_;
    std::string failAt_;
};

// Every row of every table, in storage order.
std::string snapshot(db::Connection& c)
{
    std::string out;
    // Tables come in tableNames() order and rows in rowid order, so two snapshots match only when
    // content and storage order both match. Null prints as "<null>" so it differs from empty text.
    for (const std::string& table : c.tableNames()) {
        db::Statement st(c, "Select * From \"" + table + "\" Order By rowid");
        out += "[" + table + "]\n";
        while (st.step()) {
            for (int i = 0; i < st.columnCount(); ++i)
                out += (st.isNull(i) ? std::string("<null>") : st.text(i)) + "|";
            out += "\n";
        }
    }
    return out;
}

} // namespace

// A download command that fails half-way (a bad value, a lost connection) leaves every local table
// exactly as it was before the command: the staff keep their password check values and the till
// keeps its goods, so it can still log in and sell offline.
TEST(Maintenance, AFailedCommandLeavesTheLocalDataAsItWas)
{
    // run is one of the four commands, and failAt is the table whose download throws after
    // writing.
    struct Case {
        const char* name;
        std::function<std::string(const Environment&)> run;
        const char* failAt;
    };
    // Failing at 权限 happens after 职员信息 has been rewritten, so the staff rows must also come back.
    // Failing at 收付款单明细 hits the last download of the list.
    const Case cases[] = {
        {"initialisation after the staff", initialiseLocalData, "权限"},
        {"initialisation at the last table", initialiseLocalData, "收付款单明细"},
        {"incremental download", downloadIncrementalData, "商品信息"},
        {"stock synchronisation", synchroniseStock, "业务序列号"},
        {"customer synchronisation", synchroniseCustomers, "客户信息"},
    };
    for (const Case& k : cases) {
        // A fresh fixture per case keeps each case's log, refresh list and database apart.
        Fixture f;
        {
            auto c = f.db.open();
            // The password check value is bound as a parameter, and the role is stored already
            // wrapped in bars.
            c.execute("Insert InTo 职员信息 (ID,登陆名,密码,角色,停用) Values (7,'clerk',?1,'|5|',0)",
                      {login::passwordCheckValue("clerk123")});
            c.execute("Insert InTo 商品信息 (ID,名称,零售价) Values (1,'可乐',3.5)");
            c.execute("Insert InTo 客户信息 (ID,名称) Values (1,'散客')");
            c.execute("Insert InTo 商品库存 (ID,商品ID,库存数量) Values (1,1,10)");
            // date('now') keeps the document inside any recent-days window a command might use.
            c.execute("Insert InTo 进销单据 (ID,单据编号,单据日期) Values (1,'SO-1',date('now'))");
            c.execute("Insert InTo 进销草稿 (单据编号) Values ('SO-本地-1')");
        }
        std::string before;
        {
            auto c = f.db.open();
            // Taken on a connection that is closed before the command starts.
            before = snapshot(c);
        }
        f.env.downloads = [&](db::Connection& c) { return std::make_unique<WritingDownloads>(c, k.failAt); };
        try {
            k.run(f.env);
            // ADD_FAILURE rather than FAIL, so the remaining cases still run.
            ADD_FAILURE() << k.name << ": must fail";
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find(std::string(k.failAt) + "：ID 为 424242"), std::string::npos)
                << k.name << ": " << e.what();
        }
        auto c = f.db.open();
        // Every table, every row and the order of rows must be exactly as before the command.
        EXPECT_EQ(snapshot(c), before) << k.name;
        EXPECT_TRUE(login::passwordMatches(std::get<std::string>(c.scalar("Select 密码 From 职员信息 Where ID=7")),
                                           "clerk123"))
            << k.name;
        // A failed command reloads no lookups.
        EXPECT_TRUE(f.refreshed.empty()) << k.name;
    }
}

TEST(Maintenance, SynchronisationTextsBreakOnlyBetweenReportLines)
{
    Fixture f;
    // Synchronisation texts put the headline and each report line on their own lines, with no
    // empty line and no trailing newline. Initialisation, by contrast, leaves an empty line after
    // its headline.
    EXPECT_EQ(synchroniseStock(f.env), "本地商品库存同步成功。\n库存锁定 2 条记录\n商品库存 2 条记录\n综合库存 2 条记录\n"
                                       "业务序列号 2 条记录");
    EXPECT_EQ(synchroniseCustomers(f.env), "本地客户信息同步成功。\n客户信息 2 条记录");
    // The stock command reloads only Stock, and the customer command only Customers, in the order
    // they ran.
    EXPECT_EQ(f.refreshed, (std::vector<Lookups>{Lookups::Stock, Lookups::Customers}));
    // Customer synchronisation uses the same condition as initialisation.
    EXPECT_EQ(f.log.back(), "batch 客户信息 and 停用=0 and 类别<>'供应商'");
    // Cleared so that the count below covers only the incremental download.
    f.log.clear();
    const std::string text = downloadIncrementalData(f.env);
    EXPECT_EQ(text.rfind("服务器最新增量数据已经下载到本地。\n\n仓库 2 条记录", 0), 0u);
    // 17 downloads; the stock tables are left to synchroniseStock.
    ASSERT_EQ(f.log.size(), 17u);
    // Unlike initialisation, the incremental download fetches 进销单据 as a batch of all columns
    // narrowed by the first filter.
    EXPECT_EQ(f.log[13], "batch 进销单据 * and 分店ID=2");
    for (const auto& line : f.log)
        for (const char* stock : {"batch 商品库存", "batch 综合库存", "batch 业务序列号"})
            EXPECT_NE(line.rfind(stock, 0), 0u) << line; // the stock command replaces them
}

TEST(Maintenance, PruningKeepsThirtyDaysAndOnlyWhenYoungerDocumentsExist)
{
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> goods; // number, date
        std::vector<std::string> kept;
    };
    // Measured from the cutoff day, A is 1 day old, B 30 days and C 31 days with a time of day.
    // Only C goes, so 30 days still counts as kept. In the second case nothing is younger than 30
    // days, so even C stays.
    const std::vector<Case> cases{
        {"younger exists", {{"A", "2026-12-14"}, {"B", "2026-11-15"}, {"C", "2026-11-14 08:00:00"}}, {"A", "B"}},
        {"none younger", {{"B", "2026-11-15"}, {"C", "2026-11-14"}}, {"B", "C"}},
    };
    for (const Case& k : cases) {
        test::TempLedoDb db;
        auto c = db.open();
        for (const auto& [no, date] : k.goods) {
            // Each number goes into both header tables and both detail tables. Detail rows have
            // only the number, so they must follow their header.
            c.execute("Insert InTo 进销单据 (单据编号,单据日期) Values (?1,?2)", {no, date});
            c.execute("Insert InTo 进销单据明细 (单据编号) Values (?1)", {no});
            c.execute("Insert InTo 收付款单 (单据编号,单据日期) Values (?1,?2)", {no, date});
            c.execute("Insert InTo 收付款单明细 (单据编号) Values (?1)", {no});
        }
        pruneOldDocuments(c, "2026-12-15");
        // All four tables must keep the same set of numbers.
        for (const char* table : {"进销单据", "进销单据明细", "收付款单", "收付款单明细"}) {
            std::vector<std::string> kept;
            db::Statement st(c, std::string("Select 单据编号 From ") + table + " Order By 单据编号");
            while (st.step())
                kept.push_back(st.text(0));
            EXPECT_EQ(kept, k.kept) << k.name << " " << table;
        }
    }
}

TEST(Maintenance, ClearingDraftsLeavesServerCopiesTemplatesShiftsAndNeverRepeatsALocalNumber)
{
    test::TempLedoDb db;
    auto c = db.open();
    // Counted before clearing; the templates must be left untouched.
    const auto templates = count(c, "YWD");
    // Every draft table gets a row, plus one server copy in 进销单据 that must stay.
    for (const char* t : {"进销草稿", "进销草稿明细", "收付草稿", "收付草稿明细", "序列号草稿", "进销单据"})
        c.execute(std::string("Insert InTo ") + t + " (单据编号) Values ('X')");
    // Today's drafts whose receipts carry local numbers, and a closed shift.
    c.execute("Insert InTo 进销草稿 (单据编号,单据日期,单据类型) Values ('SO-261216-本地-004','2026-12-16','销售单')");
    c.execute("Insert InTo 收付草稿 (单据编号,单据日期,单据类型) Values ('SK-261216-本地-002','2026-12-16','收款单')");
    c.execute("Insert InTo 本地编号 (前缀,计数) Values ('SO-261216-本地-',3)");
    c.execute("Insert InTo 交班记录 (收银台,职员ID,结束时间) Values ('till',1,'2026-12-16 18:00:00')");
    // Each cleared draft's number is passed to rememberLocalNumber, so the counters move past
    // numbers that were handed out.
    clearLocalDrafts(c, documents::rememberLocalNumber);
    for (const char* t : {"进销草稿", "进销草稿明细", "收付草稿", "收付草稿明细", "序列号草稿"})
        EXPECT_EQ(count(c, t), 0) << t;
    EXPECT_EQ(count(c, "进销单据"), 1);
    EXPECT_EQ(count(c, "YWD"), templates);
    EXPECT_EQ(count(c, "交班记录"), 1);
    // The numbers of the cleared drafts are not made again today.
    EXPECT_EQ(documents::newLocalNumber(c, "SO", "销售单", "进销草稿", "2026-12-16", "2026-12-16"), "SO-261216-本地-005");
    EXPECT_EQ(documents::newLocalNumber(c, "SK", "收款单", "收付草稿", "2026-12-16", "2026-12-16"), "SK-261216-本地-003");
}

TEST(SyncProgram, ParameterTextHasFiveParts)
{
    // The address and the session part are joined with no space between them. The branch comes
    // next, and the three flags are written as 0 or 1.
    SyncParameters p{"http://h/webservice/api.aspx?", "&sid=abc", "3", false, true, false};
    const std::string text = syncParameterText(p);
    EXPECT_EQ(text, "http://h/webservice/api.aspx?&sid=abc 3 0 1 0");
    std::istringstream in(text);
    std::vector<std::string> parts;
    // Splitting on whitespace gives five parts only because neither string contains a space.
    for (std::string w; in >> w;)
        parts.push_back(w);
    EXPECT_EQ(parts.size(), 5u);
}

TEST(SyncProgram, StartsDetachedWithTheTextAsOneArgumentAndIsSilentWhenMissing)
{
    test::TempFolder dir;
    // With no Sync program in the folder, the call returns false and does not throw.
    EXPECT_FALSE(startSyncProgram(dir.path(), "x 1 0 0 0"));

    // The program writes its argument count and first argument; nothing in the text is run.
    dir.writeFile("Sync", "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > args.tmp\nmv args.tmp args.txt\n");
    // Only the owner's rights are set, which is enough for the test process to run the script.
    std::filesystem::permissions(dir.file("Sync"), std::filesystem::perms::owner_all);
    // The text holds ;, $() and spaces. If it went through a shell, these would create the two
    // files checked below.
    const std::string text = "u?a=1;touch hacked $(touch hacked2) 3 1 0 0";
    ASSERT_TRUE(startSyncProgram(dir.path(), text));
    // The program runs detached and the call does not wait for it, so the test polls for up to 200
    // × 10 ms = 2 s.
    for (int i = 0; i < 200 && !std::filesystem::exists(dir.file("args.txt")); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // "1|" shows the program got exactly one argument, and that argument is the whole text, spaces
    // included.
    EXPECT_EQ(dir.readFile("args.txt"), "1|" + text);
    EXPECT_FALSE(std::filesystem::exists(dir.file("hacked")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("hacked2")));
}
