// The same statements, batches and numbers on both storages: an SQLite file always, PostgreSQL
// when VANTA_TEST_POSTGRES names a server (postgresql://user@host:port/db); skipped otherwise.
#include "base/error.h"
#include "storage.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <set>
#include <sstream>
#include <thread>
#include <unistd.h>

using namespace vanta::gateway;

namespace {

// Local time exactly `days` × 86400 seconds before now, written with slashes as in the server's
// dialect. The seed rows use it: 30 gives a date that still passes DateDiff(d,…)<31, and 0 gives
// today.
std::string daysAgoSlashed(int days)
{
    std::time_t t = std::time(nullptr) - static_cast<std::time_t>(days) * 86400;
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y/%m/%d %H:%M:%S", &tm);
    return buf;
}

// Each test gets a database of its own on the parameter's storage. It is initialised and seeded
// with three documents (a on 2020/01/01, b 30 days back, c now), one stock row, one store, one
// warehouse and one staff row. The helpers send table queries and batches with a five-second
// deadline.
class OnStorage : public ::testing::TestWithParam<Target> {
protected:
    void SetUp() override
    {
        // The process id plus a per-process counter, so concurrent test processes and successive
        // tests in one process get different database names and files.
        const std::string tag = std::to_string(::getpid()) + "_" + std::to_string(++counter_);
        if (GetParam() == Target::PostgreSQL) {
            const char* server = std::getenv("VANTA_TEST_POSTGRES");
            // Unset or empty, the PostgreSQL run is skipped, not failed. TearDown still runs, but
            // with empty names it drops and removes nothing.
            if (!server || !*server)
                GTEST_SKIP() << "VANTA_TEST_POSTGRES is not set (scripts/pg-throwaway.sh start gives one)";
            server_ = server;
            const std::size_t host = server_.find("://") + 3;
            const std::size_t path = server_.find('/', host);
            const std::size_t query = server_.find('?', host); // e.g. ?passfile=…, kept
            dbName_ = "vanta_unit_" + tag;
            target_ = server_.substr(0, std::min(path, query)) + "/" + dbName_ +
                      (query == std::string::npos ? "" : server_.substr(query));
        } else {
            target_ = (std::filesystem::temp_directory_path() / ("vanta_storage_" + tag + ".db")).string();
        }
        // Storage::initialize prints to std::cout, so its buffer is pointed at a string stream for
        // the call and then restored, keeping the test output quiet.
        std::ostringstream quiet;
        auto* old = std::cout.rdbuf(quiet.rdbuf());
        Storage::initialize(target_, "A01", true, false, 1);
        std::cout.rdbuf(old);
        storage_ = Storage::open(target_);
        auto db = storage_->connect(Access::Admin);
        // Row a goes in as plain text and b and c through one prepared statement rebound twice,
        // giving IDs 1, 2 and 3. The Top 2 … Desc answer (c, b) and Max(ID)=3 below rest on this
        // order.
        db->exec("INSERT INTO 进销单据 (单据编号,单据日期,分店ID) VALUES ('a','2020/01/01',1)");
        auto st = db->prepare("INSERT INTO 进销单据 (单据编号,单据日期,分店ID) VALUES (?1,?2,?3)");
        st->bind(1, std::string("b")).bind(2, daysAgoSlashed(30)).bind(3, 1LL).run();
        st->bind(1, std::string("c")).bind(2, daysAgoSlashed(0)).bind(3, 2LL).run();
        // Store 2 sells item 7 at 12.5. dbo.F_客户价格 gives 12.5 for store 2 and 0 for store 3, which
        // has no row.
        db->exec("INSERT INTO 综合库存 (分店ID,商品ID,最后售价) VALUES (2,7,12.5)");
        db->exec("INSERT INTO 门店信息 (名称,总公司) VALUES ('总店',1)");
        db->exec("INSERT INTO 仓库 (编号,名称,分店ID) VALUES ('01','总店主仓库',1)");
        // The password is stored in plain text here, yet every answer below must show that column
        // as empty.
        db->exec("INSERT INTO 职员信息 (登陆名,密码,姓名) VALUES ('x','secret','某人')");
    }
    void TearDown() override
    {
        // The storage is closed before its database is dropped or its files removed.
        storage_.reset();
        if (!dbName_.empty()) {
            // dropdb's --force ends any sessions still on the test database. Its output and exit
            // status are ignored, so teardown itself cannot fail a test.
            std::string cmd = "dropdb --if-exists --force --maintenance-db='" + server_ + "' " + dbName_ + " >/dev/null 2>&1";
            (void)std::system(cmd.c_str());
        } else if (!target_.empty()) {
            // SQLite's write-ahead log and shared-memory files lie beside the database and go with
            // it.
            for (const char* s : {"", "-wal", "-shm"})
                std::filesystem::remove(target_ + s);
        }
    }
    // Answers come back as CSV text: a header row, text values in double quotes, numbers and dates
    // bare, and CRLF line ends.
    std::string query(const std::string& serverSql)
    {
        RequestLimits limits;
        limits.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        return storage_->tableQuery(serverSql, limits);
    }
    void batch(const std::vector<std::string>& statements)
    {
        RequestLimits limits;
        limits.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        storage_->runBatch(statements, limits);
    }

    // One counter shared by every fixture instance in the process; inline lets it be defined in
    // the class.
    static inline int counter_ = 0;
    std::string server_, dbName_, target_;
    std::unique_ptr<Storage> storage_;
};

} // namespace

TEST_P(OnStorage, AnswersTheSameTableOfStatements)
{
    // DateDiff counts boundaries crossed, not time elapsed. 2026/01/31 to 2026/03/01 is 2 months,
    // 12-31 to 01-01 is 1 year, 10:59 to 11:00 is 1 hour, and Saturday 2026/12/12 to Sunday 12/13
    // is 1 week. Unnamed columns are called Column1, Column2, and so on.
    struct Case {
        const char* server;
        const char* answer;
    } cases[] = {
        {"Select Top 2 单据编号 From 进销单据 Order By ID Desc", "单据编号\r\n\"c\"\r\n\"b\"\r\n"},
        {"Select Count(*) From 进销单据 Where DateDiff(d,单据日期,GetDate())<31", "Column1\r\n2\r\n"},
        {"Select 单据日期 From 进销单据 Where 单据编号='a'", "单据日期\r\n2020-01-01\r\n"},
        {"Select 总公司 From 门店信息 Where 总公司=True", "总公司\r\nTrue\r\n"},
        {"Select dbo.F_客户价格(2,-1,7,0)", "Column1\r\n12.5\r\n"},
        {"Select dbo.F_客户价格(3,-1,7,0)", "Column1\r\n0\r\n"},
        {"Select Right('SO-001',3),Left('SO-001',2),Len('SO-001')", "Column1,Column2,Column3\r\n\"001\",\"SO\",6\r\n"},
        {"Select IsNull(备注,'无') As 说明 From 仓库 Where ID=1", "说明\r\n\"无\"\r\n"},
        {"Select [名称] From [仓库] Where [ID]=1", "名称\r\n\"总店主仓库\"\r\n"},
        {"Select CStr(分店ID) From 仓库", "Column1\r\n\"1\"\r\n"},
        {"Select Max(ID) As MaxID From 进销单据", "MaxID\r\n3\r\n"},
        {"Select DateDiff(m,'2026/01/31','2026/03/01'),DateDiff(yy,'2025-12-31','2026-01-01'),"
         "DateDiff(hh,'2026-01-01 10:59:00','2026-01-01 11:00:00'),DateDiff(wk,'2026/12/12','2026/12/13')",
         "Column1,Column2,Column3,Column4\r\n2,1,1,1\r\n"},
        // Login names ignore ASCII case; password hashes never leave the server.
        {"Select 登陆名,密码,姓名 From 职员信息 Where 登陆名='X'", "登陆名,密码,姓名\r\n\"x\",,\"某人\"\r\n"},
        {"Select Top 0 * From 门店信息", "ID,编号,名称,负责人,电话,传真,地址,备注,总公司,管理密码,授权号,是否停用,管理性质\r\n"},
    };
    // Each case is tried on its own: a statement that throws is reported with its text, and the
    // loop goes on to the rest.
    for (const auto& c : cases) {
        try {
            EXPECT_EQ(query(c.server), c.answer) << c.server;
        } catch (const std::exception& e) {
            ADD_FAILURE() << c.server << ": " << e.what();
        }
    }
}

TEST_P(OnStorage, TableQueriesOnlyRead)
{
    // A delete, the two gateway tables, and two statements in one text must all be refused. The
    // count of 3 afterwards shows the refused delete removed nothing.
    for (const char* sql : {"Delete From 进销单据", "Select * From 单据号计数", "Select * From 帐套信息",
                            "Select 1; Delete From 进销单据", "Select * From 进销单据; Select 1"})
        EXPECT_THROW(query(sql), std::exception) << sql;
    EXPECT_EQ(query("Select Count(*) From 进销单据"), "Column1\r\n3\r\n");
}

TEST_P(OnStorage, ConnectionsRefuseWhatTheirAccessDoesNotAllowWhateverTheText)
{
    // Past every check of the statement text: the connection itself refuses.
    auto reader = storage_->connect(Access::Read);
    // These go straight to a read connection, so only the connection itself can refuse them:
    // writes, the gateway tables and the vanta_staff_check function.
    for (const char* sql : {"DELETE FROM 进销单据", "UPDATE 仓库 SET 名称='x'", "INSERT INTO 仓库 (名称) VALUES ('x')",
                            "SELECT * FROM 单据号计数", "SELECT * FROM 帐套信息", "SELECT vanta_staff_check(1,'x')"})
        EXPECT_THROW(reader->exec(sql), std::exception) << sql;
    // The password column is not refused to a reader; it reads as empty.
    EXPECT_EQ(reader->scalar("SELECT 密码 FROM 职员信息 WHERE 登陆名='x'"), "");
    auto writer = storage_->connect(Access::Write);
    // A write connection still may not touch staff rows or gateway tables, nor drop or create
    // tables.
    for (const char* sql : {"UPDATE 职员信息 SET 停用=1", "DELETE FROM 单据号计数", "INSERT INTO 帐套信息 VALUES ('x','y')",
                            "DROP TABLE 仓库", "CREATE TABLE t (a INTEGER)"})
        EXPECT_THROW(writer->exec(sql), std::exception) << sql;
    // The one allowed write removes document a, so the count drops from 3 to 2.
    EXPECT_NO_THROW(writer->exec("DELETE FROM 进销单据 WHERE 单据编号='a'"));
    EXPECT_EQ(query("Select Count(*) From 进销单据"), "Column1\r\n2\r\n");
}

TEST_P(OnStorage, BatchIsAllOrNothingAndStaysOffGatewayTables)
{
    // The second insert repeats document number a, so the whole batch fails, and d from the first
    // insert must not remain.
    EXPECT_THROW(batch({"Insert InTo 进销单据 (单据编号,单据日期) Values ('d','2026/12/5')",
                        "Insert InTo 进销单据 (单据编号) Values ('a')"}),
                 vanta::Error);
    EXPECT_EQ(query("Select Count(*) From 进销单据 Where 单据编号='d'"), "Column1\r\n0\r\n");
    for (const char* sql : {"Update 职员信息 Set 停用=1", "Delete From 单据号计数", "Insert InTo 帐套信息 Values ('x','y')"})
        EXPECT_THROW(batch({sql}), vanta::Error) << sql;
    // '2026/12/5 9:3' is stored as padded ISO text with seconds, and -1 for 总公司 reads back as
    // True.
    batch({"Insert InTo 进销单据 (单据编号,单据日期,分店ID) Values ('d','2026/12/5 9:3',2)",
           "Update 门店信息 Set 总公司=-1 Where 名称='总店'"});
    EXPECT_EQ(query("Select 单据日期 From 进销单据 Where 单据编号='d'"), "单据日期\r\n2026-12-05 09:03:00\r\n");
    EXPECT_EQ(query("Select 总公司 From 门店信息"), "总公司\r\nTrue\r\n");
}

TEST_P(OnStorage, BatchValuesMeanTheSameWhateverFormTheStatementTakes)
{
    // Statements of one form again with other values (and other kinds of number), and values in
    // places where they are part of the statement rather than data.
    batch({"Insert InTo 仓库 (编号,名称,分店ID,排序号) Values ('02','It''s',-2,7/2)",
           "Insert InTo 仓库 (编号,名称,分店ID,排序号) Values ('03','b',3,1)",
           "Update 仓库 Set 备注='a'||'b'||5 Where 编号='02'",
           "Update 综合库存 Set 库存数量=2.5 Where 商品ID=7"});
    // The same text with only the number changed. The first two, 5 and 4, are whole; the final
    // 6.25 must still be stored exactly, not cut to a whole number.
    for (const char* price : {"5", "4", "6.25"}) // a form met again: prepared for whole numbers
        batch({std::string("Update 综合库存 Set 最后售价=") + price + " Where 商品ID=7"});
    batch({"Update 仓库 Set 备注='x' Where 编号='03'",
           "Insert InTo 仓库 (编号,名称,分店ID,排序号) Values ('04',Left('abc',2),4,3000000000)",
           "Update 仓库 Set 分店ID=(Select Count(*) From 仓库 Where 编号>'01') Where 编号='04'"});
    // 7/2 is whole-number division and gives 3. 'a'||'b'||5 gives ab5, and 3000000000 (beyond 32
    // bits) stays exact. The subquery counts 编号 above '01' after 04 was inserted (02, 03 and 04),
    // so 分店ID is 3. 04's 备注 is empty.
    EXPECT_EQ(query("Select 编号,名称,分店ID,排序号,备注 From 仓库 Where ID>1 Order By 编号"),
              "编号,名称,分店ID,排序号,备注\r\n\"02\",\"It's\",-2,3,\"ab5\"\r\n\"03\",\"b\",3,1,\"x\"\r\n"
              "\"04\",\"ab\",3,3000000000,\r\n");
    EXPECT_EQ(query("Select 最后售价,库存数量 From 综合库存"), "最后售价,库存数量\r\n6.25,2.5\r\n");
    // A refused batch answers the statement's own error and leaves nothing behind.
    try {
        // It renames 02, then repeats document number a. The batch must fail and the rename be
        // undone, which the check after the catch confirms.
        batch({"Update 仓库 Set 名称='y' Where 编号='02'", "Insert InTo 进销单据 (单据编号,分店ID) Values ('a',1)"});
        ADD_FAILURE() << "a second document a was stored";
    } catch (const vanta::Error& e) {
        if (GetParam() == Target::PostgreSQL) {
            // On PostgreSQL the error must carry the name of the unique constraint 进销单据_编号 that
            // the duplicate broke.
            EXPECT_NE(std::string(e.what()).find("进销单据_编号"), std::string::npos) << e.what();
        }
    }
    EXPECT_EQ(query("Select 名称 From 仓库 Where 编号='02'"), "名称\r\n\"It's\"\r\n");
    // The statistics must report exactly one batch run again as written after a refusal: the
    // refused one above.
    if (GetParam() == Target::PostgreSQL) { // only the refused batch ran again as written
        EXPECT_NE(storage_->statistics().find("run again as written after a refusal: 1"), std::string::npos)
            << storage_->statistics();
    }
}

TEST_P(OnStorage, BatchThatChangesItsSessionLeavesTheNextBatchesAsTheyWere)
{
    if (GetParam() != Target::PostgreSQL)
        GTEST_SKIP() << "session settings are PostgreSQL's";
    // A committed batch may set its session's search path, time limit or time zone for good; the
    // pooled connection must not pass them on to the next batches, prepared before or not.
    batch({"Update 仓库 Set 备注='a' Where ID=1"});
    // With false as set_config's third argument (1=0), each setting lasts for the session past the
    // commit. The search path becomes pg_catalog, the statement timeout 1 ms, and the time zone
    // one that differs from the current zone.
    batch({"Update 仓库 Set 备注=set_config('search_path','pg_catalog',1=0)||set_config('statement_timeout','1',1=0)||"
           "set_config('TimeZone',Case When extract(timezone From now())=0 Then 'Asia/Tokyo' Else 'UTC' End,1=0) Where ID=1"});
    for (int i = 0; i < 3; ++i) {
        // Each round reuses a form already run, sleeps 20 ms (which a leaked 1 ms timeout would
        // cancel), and stores a GetDate time (which a leaked time zone would shift).
        batch({"Update 仓库 Set 备注='a' Where ID=1", "Insert InTo 仓库 (编号,名称,分店ID) Values ('9" + std::to_string(i) + "','x',1)"});
        batch({"Update 仓库 Set 备注=(Select 'z' From pg_sleep(0.02)) Where ID=1"});
        batch({"Insert InTo 进销单据 (单据编号,单据日期,分店ID) Values ('T" + std::to_string(i) + "',GetDate(),1)"});
    }
    // Warehouse 1 plus 90, 91 and 92.
    EXPECT_EQ(query("Select Count(*) From 仓库"), "Column1\r\n4\r\n");
    // The server's own clock: what a table query (whose settings never outlive it) calls now.
    EXPECT_EQ(query("Select Count(*) From 进销单据 Where 单据编号 Like 'T%' And DateDiff(mi,单据日期,GetDate()) Between 0 And 5"),
              "Column1\r\n3\r\n");
}

TEST_P(OnStorage, AConnectionGivenBackServesTheNextRequestAsANewOne)
{
    // A request's time limit stays with it: the next one on the same connection runs in full.
    RequestLimits shortLimits;
    // A 200 ms deadline that has passed after the 300 ms sleep. If it stayed on the connection,
    // the recursive count below would be cut off instead of reaching 200000.
    shortLimits.deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    EXPECT_EQ(storage_->newNumber("SO", "20261215", shortLimits), "SO-20261215-0001");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const char* longRun = "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c WHERE x<200000) SELECT count(*) FROM c";
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(storage_->connect(Access::Admin)->scalar(longRun), "200000");
    // A connection given back inside a transaction is not passed on: the write stays undone and
    // the next batches start their own.
    {
        // The writer goes out of scope with its transaction still open. Row 77 must never appear,
        // and the later batches must commit 78 and its note on their own.
        auto writer = storage_->connect(Access::Write);
        writer->exec("BEGIN");
        writer->exec("INSERT INTO 仓库 (编号,名称,分店ID) VALUES ('77','半途',1)");
    }
    batch({"Insert InTo 仓库 (编号,名称,分店ID) Values ('78','整批',1)"});
    batch({"Update 仓库 Set 备注='y' Where 编号='78'"});
    EXPECT_EQ(query("Select 编号,备注 From 仓库 Where 编号>'01' Order By 编号"), "编号,备注\r\n\"78\",\"y\"\r\n");
}

TEST_P(OnStorage, RequestsAtOnceEachGetTheirOwnConnection)
{
    // One writer inserts 30 rows while 4 readers each count 40 times.
    constexpr int kReaders = 4, kEach = 40, kInserts = 30;
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    threads.emplace_back([&] {
        for (int i = 0; i < kInserts; ++i)
            batch({"Insert InTo 进销单据 (单据编号,单据日期,分店ID) Values ('P" + std::to_string(i) + "','2026/12/5',1)"});
    });
    for (int t = 0; t < kReaders; ++t)
        threads.emplace_back([&] {
            long long last = 0;
            for (int i = 0; i < kEach; ++i) {
                // Each answer whole and never older than the one before.
                const std::string got = query("Select Count(*) From 进销单据");
                // The count sits after the 9-byte header "Column1\r\n"; any other start gives -1,
                // which is counted as wrong.
                const long long n = got.rfind("Column1\r\n", 0) == 0 ? std::atoll(got.c_str() + 9) : -1;
                // Wrong when below the 3 seed rows or an earlier reading of this thread, above
                // 3+30, or not exactly the header and number. For example, 12 followed by 11 is
                // wrong.
                if (n < std::max(3LL, last) || n > 3 + kInserts || got != "Column1\r\n" + std::to_string(n) + "\r\n")
                    ++wrong;
                last = std::max(last, n);
            }
        });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(wrong.load(), 0);
    // 3 seeded plus 30 inserted gives 33.
    EXPECT_EQ(query("Select Count(*) From 进销单据"), "Column1\r\n" + std::to_string(3 + kInserts) + "\r\n");
}

TEST_P(OnStorage, DatesAreStoredAsIsoTextWhateverFormTheyCameIn)
{
    struct Case {
        const char* given;
        const char* stored;
    } cases[] = {
        {"2026/12/5", "2026-12-05"},
        {"2026-1-5 9:3", "2026-01-05 09:03:00"},
        {"2026/01/05 09:03:07", "2026-01-05 09:03:07"},
        {"2026-12-05 09:03:07", "2026-12-05 09:03:07"},
        {"2026-12-05", "2026-12-05"},
        // Not a date: kept as it came.
        {"2026/13/01", "2026/13/01"},
        {"2026/12-05", "2026/12-05"},
        {"昨天", "昨天"},
    };
    // All eight inserts go in one batch, so the batch must succeed even with values that are not
    // dates.
    std::vector<std::string> statements;
    for (std::size_t i = 0; i < std::size(cases); ++i)
        statements.push_back("Insert InTo 进销单据 (单据编号,单据日期,分店ID) Values ('D" + std::to_string(i) + "','" + cases[i].given +
                             "',1)");
    batch(statements);
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(query("Select 单据日期 From 进销单据 Where 单据编号='D" + std::to_string(i) + "'"),
                  std::string("单据日期\r\n") + cases[i].stored + "\r\n")
            << cases[i].given;
}

TEST_P(OnStorage, NumbersStayUniqueUnderConcurrentRequests)
{
    constexpr int kThreads = 6, kEach = 20;
    std::vector<std::vector<std::string>> got(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                RequestLimits limits;
                limits.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                got[static_cast<std::size_t>(t)].push_back(storage_->newNumber("SO", "20261215", limits));
            }
        });
    for (auto& th : threads)
        th.join();
    std::set<std::string> all;
    for (const auto& g : got)
        all.insert(g.begin(), g.end());
    // 6 threads × 20 numbers must give 120 distinct ones, and SO-20261215-0001 must be among them.
    EXPECT_EQ(all.size(), static_cast<std::size_t>(kThreads * kEach));
    EXPECT_TRUE(all.count("SO-20261215-0001"));
}

TEST_P(OnStorage, NumbersSkipStoredOnesAndGoOnAfterAStopWithoutGaps)
{
    {
        auto db = storage_->connect(Access::Admin);
        // 0003 and 0005 are already taken, in two different document tables, and both must be
        // skipped.
        db->exec("INSERT INTO 进销单据 (单据编号,分店ID) VALUES ('SO-20261215-0003',1)");
        db->exec("INSERT INTO 收付款单 (单据编号,分店ID) VALUES ('SO-20261215-0005',1)");
    }
    // Two gateways on one database, several requests at once on each.
    std::unique_ptr<Storage> second = Storage::open(target_);
    constexpr int kThreads = 4, kEach = 25;
    std::vector<std::vector<std::string>> got(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            // Odd-numbered threads use the second storage, even ones the first.
            Storage& on = t % 2 ? *second : *storage_;
            for (int i = 0; i < kEach; ++i) {
                RequestLimits limits;
                limits.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                got[static_cast<std::size_t>(t)].push_back(on.newNumber("SO", "20261215", limits));
            }
        });
    for (auto& th : threads)
        th.join();
    std::set<std::string> all;
    for (const auto& g : got) {
        // The four-digit zero-padded suffix makes string order match number order here.
        EXPECT_TRUE(std::is_sorted(g.begin(), g.end())); // each gateway hands them out in order
        all.insert(g.begin(), g.end());
    }
    EXPECT_EQ(all.size(), static_cast<std::size_t>(kThreads * kEach));
    EXPECT_FALSE(all.count("SO-20261215-0003") || all.count("SO-20261215-0005"));
    // Stopped cleanly, the gateways leave no gap: the next number follows the highest given.
    const std::string highest = *all.rbegin();
    storage_.reset();
    second.reset();
    storage_ = Storage::open(target_);
    RequestLimits limits;
    limits.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    char expected[32];
    // substr(12) skips the 12 characters of "SO-20261215-". If the highest given was
    // SO-20261215-0102, the next must be SO-20261215-0103.
    std::snprintf(expected, sizeof expected, "SO-20261215-%04d", std::stoi(highest.substr(12)) + 1);
    EXPECT_EQ(storage_->newNumber("SO", "20261215", limits), expected);
}

// Names the instances SQLite and PostgreSQL so a failure shows which storage ran.
INSTANTIATE_TEST_SUITE_P(Storages, OnStorage, ::testing::Values(Target::SQLite, Target::PostgreSQL),
                         [](const auto& info) { return info.param == Target::SQLite ? "SQLite" : "PostgreSQL"; });

// A download pass of a store's stock ("分店ID=? and ID>? Order By ID", 1000 rows) reads from the
// pass's first ID on, never the store's every row sorted again each pass: on a new database and on
// one made before the planner's statistics were gathered at init.
TEST(SqliteStorage, ADownloadPassOfAStoresRowsReadsOnFromItsFirstId)
{
    const std::string path =
        (std::filesystem::temp_directory_path() / ("vanta_plan_" + std::to_string(::getpid()) + ".db")).string();
    std::ostringstream quiet;
    auto* old = std::cout.rdbuf(quiet.rdbuf());
    Storage::initialize(path, "A01", true, true, 1);
    std::cout.rdbuf(old);
    // Opens a fresh storage each time and collects column 3 of each EXPLAIN QUERY PLAN row, the
    // plan's detail text.
    auto plan = [&] {
        auto storage = Storage::open(path);
        auto db = storage->connect(Access::Admin);
        auto st = db->prepare("EXPLAIN QUERY PLAN SELECT * FROM 综合库存 WHERE ID>50 and 库存数量<>0 and 分店ID=2 "
                              "ORDER BY ID LIMIT 1000");
        std::string text;
        while (st->step())
            text += st->text(3) + "\n";
        return text;
    };
    // The plan must walk the integer primary key from ID>50 on, rather than search by 分店ID and
    // then sort.
    EXPECT_EQ(plan(), "SEARCH 综合库存 USING INTEGER PRIMARY KEY (rowid>?)\n");
    // Dropping sqlite_stat1 removes the gathered statistics; a storage opened afterwards must
    // still choose the same plan.
    Storage::open(path)->connect(Access::Admin)->exec("DROP TABLE sqlite_stat1");
    EXPECT_EQ(plan(), "SEARCH 综合库存 USING INTEGER PRIMARY KEY (rowid>?)\n");
    for (const char* s : {"", "-wal", "-shm"})
        std::filesystem::remove(path + s);
}
