// The server dialect translator and the transaction splitter, run against real SQLite.
#include "base/error.h"
#include "dialect.h"
#include "querystring.h"
#include "schema.h"
#include "serverdb.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

using namespace vanta::gateway;

// Each server form is paired with the text expected for SQLite and for PostgreSQL. The loop below
// checks every case against both targets.
TEST(Dialect, TranslatesServerFormsForEachTarget)
{
    struct Case {
        const char* server;
        const char* sqlite;
        const char* postgres; // nullptr: the same as for SQLite
    } cases[] = {
        {"Select Top 1000 * From 仓库 Where ID>0 Order By ID", "Select * From 仓库 Where ID>0 Order By ID LIMIT 1000", nullptr},
        {"Select Top 1 * From 进销单据 Order By ID Desc", "Select * From 进销单据 Order By ID Desc LIMIT 1", nullptr},
        {"Select Distinct Top 5 名称 From 仓库", "Select Distinct 名称 From 仓库 LIMIT 5", nullptr},
        {"Select dbo.F_客户价格(2,-1,7,0)", "Select F_客户价格(2,-1,7,0)", nullptr},
        {"Select * From [商品 信息] Where [停用]=False and 总公司=True", "Select * From \"商品 信息\" Where \"停用\"=0 and 总公司=1",
         nullptr},
        // Quoted names in PostgreSQL match the tables' unquoted (lower-case) names.
        {"Select [ID],[ParentID] From [商品分类]", "Select \"ID\",\"ParentID\" From \"商品分类\"",
         "Select \"id\",\"parentid\" From \"商品分类\""},
        {"Select Top 80 * From 进销单据 Where DateDiff(d,单据日期,GetDate())<31 and 分店ID=2 Order By ID",
         "Select * From 进销单据 Where datediff('d',单据日期,GetDate())<31 and 分店ID=2 Order By ID LIMIT 80", nullptr},
        {"Select * From A Where ID In (Select Top 3 ID From B Order By ID) Order By ID",
         "Select * From A Where ID In (Select ID From B Order By ID LIMIT 3) Order By ID", nullptr},
        {"Select IsNull(a,0),Len(b),Left(c,2),Right(c,3),CStr(d) From T",
         "Select ifnull(a,0),length(b),sql_left(c,2),sql_right(c,3),sql_text(d) From T",
         "Select coalesce(a,0),length(b),left(c,2),right(c,3),sql_text(d) From T"},
        {"Select A.角色 From 职员信息 A Left Join 门店信息 B On A.分店ID=B.ID", "Select A.角色 From 职员信息 A Left Join 门店信息 B On A.分店ID=B.ID",
         nullptr},
        // Nothing inside a literal changes.
        {"Insert InTo T (a) Values ('Select Top 5 dbo.x True [y] IsNull(It''s')",
         "Insert InTo T (a) Values ('Select Top 5 dbo.x True [y] IsNull(It''s')", nullptr},
        // Dashes brought together by a dropped piece start no comment hiding the condition.
        {"Delete From T Where a=1 -dbo.-1", "Delete From T Where a=1 - -1", nullptr},
        {"Select '--' -- x", "Select '--' - - x", nullptr},
    };
    // A case with no PostgreSQL text expects the SQLite text, so only the cases that differ spell
    // out both.
    for (const auto& c : cases) {
        EXPECT_EQ(translate(c.server, Target::SQLite), c.sqlite) << c.server;
        EXPECT_EQ(translate(c.server, Target::PostgreSQL), c.postgres ? c.postgres : c.sqlite) << c.server;
    }
}

// A bracket name that is never closed still ends with a closing quote and keeps every character up
// to the end of the text.
TEST(Dialect, UnclosedBracketNameKeepsEveryCharacter)
{
    // The last character of a name without its "]" was once dropped.
    EXPECT_EQ(translate("Select * From [商品信息"), "Select * From \"商品信息\"");
    EXPECT_EQ(translate("Select [a"), "Select \"a\"");
    // A lone "[" becomes an empty quoted name, not an error.
    EXPECT_EQ(translate("Select ["), "Select \"\"");
}

// The closer "If @@Error>0 GoTo IsError" ends a statement only outside a literal, so the copy
// inside the first literal stays part of the first statement. Each piece keeps its spaces on both
// sides.
TEST(Dialect, SplitsBatchOnlyOnClosersOutsideLiterals)
{
    auto s = splitBatch(" Insert InTo T (a) Values ('x If @@Error>0 GoTo IsError') If @@Error>0 GoTo IsError"
                        " Update T Set a='y' If @@Error>0 GoTo IsError");
    ASSERT_TRUE(s);
    ASSERT_EQ(s->size(), 2u);
    EXPECT_EQ((*s)[0], " Insert InTo T (a) Values ('x If @@Error>0 GoTo IsError') ");
    EXPECT_EQ((*s)[1], " Update T Set a='y' ");
    // Empty input gives an empty list, which differs from the refusal (nullopt) below.
    EXPECT_TRUE(splitBatch("")->empty());
    // Text after the last closer, or an empty statement, refuses the batch.
    EXPECT_FALSE(splitBatch(" Insert InTo T Values (1) If @@Error>0 GoTo IsError Delete From T"));
    // A closer with nothing before it counts as an empty statement.
    EXPECT_FALSE(splitBatch(" If @@Error>0 GoTo IsError"));
}

// parameterize swaps each literal for $N and records its value and a kind letter. In these cases
// 12 gets i, 3000000000 (past the 32-bit range) gets l, 3.50 and the 20-digit number get n, and
// quoted text gets t. A leading minus stays in the text, so -4 becomes -$4 with the value 4.
TEST(Dialect, TakesOutOnlyValuesWhosePlaceAdmitsAParameter)
{
    struct Case {
        const char* sql;
        const char* text; // nullptr: the statement stays as it is
        std::vector<std::string> values;
        const char* kinds;
    } cases[] = {
        {"Insert InTo T (a,b,c,d,e) Values ('It''s',12,3.50,-4,1e5)", "Insert InTo T (a,b,c,d,e) Values ($1,$2,$3,-$4,$5)",
         {"It's", "12", "3.50", "4", "1e5"}, "tinin"},
        {"Update T Set a=a-2,b='z' Where c=3000000000 And d Like 'S%' Or e=99999999999999999999",
         "Update T Set a=a-$1,b=$2 Where c=$3 And d Like $4 Or e=$5", {"2", "z", "3000000000", "S%", "99999999999999999999"},
         "itltn"},
        // A type's modifiers, typed and prefixed literals and a number after Select stay in the text.
        {"Update T Set a=Cast(b As numeric(10,2)),c=d::character varying(8),e=Date '2026-01-02',f=E'\\n' Where g=(1)",
         "Update T Set a=Cast(b As numeric(10,2)),c=d::character varying(8),e=Date '2026-01-02',f=E'\\n' Where g=($1)", {"1"}, "i"},
        {"Insert InTo T (a) Select 5 From U Where b=Case When c>0 Then 'x' Else 'y' End",
         "Insert InTo T (a) Select 5 From U Where b=Case When c>$1 Then $2 Else $3 End", {"0", "x", "y"}, "itt"},
        {"Delete From T", "Delete From T", {}, ""},
        // Forms where a parameter would not mean what the literal means.
        {"Insert InTo T (a) Select a From U Order By 1", nullptr, {}, ""},
        {"Update T Set a='a'\n'b'", nullptr, {}, ""},
        {"Update T Set a=$1", nullptr, {}, ""},
        {"Update T Set a=1 /* it's */ Where b=2", nullptr, {}, ""},
        {"Update T Set a=1e-5", nullptr, {}, ""},
        {"Update T Set a='unclosed", nullptr, {}, ""},
        // A value run into what follows would run into its placeholder ($101, $1b).
        {"Insert InTo T (a,b) Values ('x','y'01)", nullptr, {}, ""},
        {"Update T Set a='x'b", nullptr, {}, ""},
    };
    for (const auto& c : cases) {
        auto p = parameterize(c.sql);
        // A null expected text means parameterize must refuse, leaving the caller to send the
        // statement unchanged.
        if (!c.text) {
            EXPECT_FALSE(p) << c.sql;
            continue;
        }
        ASSERT_TRUE(p) << c.sql;
        EXPECT_EQ(p->text, c.text) << c.sql;
        EXPECT_EQ(p->values, c.values) << c.sql;
        EXPECT_EQ(p->kinds, c.kinds) << c.sql;
    }
}

// A '+' is kept as '+', not turned into a space, and escapes decode to raw bytes with no charset
// conversion. A '%' without two hex digits after it makes the whole decode fail.
TEST(QueryString, DecodesBytewiseAndRefusesBrokenEscapes)
{
    EXPECT_EQ(*percentDecode("a%20b+c%2B%26"), "a b+c+&");
    EXPECT_EQ(*percentDecode("%C9%CC"), "\xC9\xCC");
    for (const char* bad : {"%", "%4", "%G1", "ab%2"})
        EXPECT_FALSE(percentDecode(bad)) << bad;
    // Splits only on '&' and drops empty pieces, so "&&" adds nothing and three parts remain.
    // Values stay percent-encoded, and a name is cut at its first '=' only, so "Select%20a=b"
    // keeps its later '='. A piece without '=' ("x") becomes a name alone.
    auto parts = splitQuery("sid=1&tablesql=Select%20a=b&&x");
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[1].second, "Select%20a=b");
    EXPECT_EQ(parts[2].first, "x");
}

TEST(ServerDate, NormalizesClientDates)
{
    // Slashes become dashes, and month, day and hour are padded to two digits. Text that is not a
    // date comes back unchanged.
    EXPECT_EQ(normalizeDate("2026/12/15"), "2026-12-15");
    EXPECT_EQ(normalizeDate("2026/1/5 9:30:00"), "2026-01-05 09:30:00");
    EXPECT_EQ(normalizeDate("2026-12-15 10:30:00"), "2026-12-15 10:30:00");
    EXPECT_EQ(normalizeDate("备注"), "备注");
}

// The translated statements run on the server schema with the registered functions.
class DialectOnDb : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id in the name keeps runs of the test binary in parallel apart. The remove
        // clears a file left by an earlier run that failed.
        path = (std::filesystem::temp_directory_path() / ("vanta_dialect_" + std::to_string(::getpid()) + ".db")).string();
        std::filesystem::remove(path);
        db = std::make_unique<ServerDb>(path, Access::Admin, true);
        createSchema(*db, "A01");
        createTriggers(*db);
        // Three documents: 'a' from 2020, 'b' thirty days back and 'c' today at store 2. The
        // slashed date of 'a' is expected back dashed in RecentWindowAndFunctionsRun.
        db->exec("INSERT INTO 进销单据 (单据编号,单据日期,分店ID) VALUES ('a','2020/01/01',1)");
        db->exec("INSERT INTO 进销单据 (单据编号,单据日期,分店ID) VALUES ('b',datetime('now','localtime','-30 days'),1)");
        db->exec("INSERT INTO 进销单据 (单据编号,单据日期,分店ID) VALUES ('c',datetime('now','localtime'),2)");
        db->exec("INSERT INTO 综合库存 (分店ID,商品ID,最后售价) VALUES (2,7,12.5)");
        // 总公司 is given the text 'True' and is expected to read back as 1.
        db->exec("INSERT INTO 门店信息 (名称,总公司) VALUES ('总店','True')");
    }
    void TearDown() override
    {
        db.reset();
        // Also removes the WAL and shared-memory files that SQLite keeps beside the database.
        for (const char* s : {"", "-wal", "-shm"})
            std::filesystem::remove(path + s);
    }
    // Runs the server form on the SQLite file after translate with its default target.
    std::string scalar(const std::string& serverSql) { return db->scalar(translate(serverSql)); }
    std::string path;
    std::unique_ptr<ServerDb> db;
};

TEST_F(DialectOnDb, RecentWindowAndFunctionsRun)
{
    // 'b' (30 days back) and 'c' (today) fall inside the window of under 31 days. 'a' from 2020
    // does not, so the count is 2.
    EXPECT_EQ(scalar("Select Count(*) From 进销单据 Where DateDiff(d,单据日期,GetDate())<31"), "2");
    EXPECT_EQ(scalar("Select Top 1 单据编号 From 进销单据 Order By ID Desc"), "c");
    EXPECT_EQ(scalar("Select 单据日期 From 进销单据 Where 单据编号='a'"), "2020-01-01");
    EXPECT_EQ(scalar("Select 总公司 From 门店信息 Where 总公司=True"), "1");
    // Store 2 and goods 7 match the 综合库存 row, whose last price is 12.5. Store 3 has no row and
    // gets 0.0.
    EXPECT_EQ(scalar("Select dbo.F_客户价格(2,-1,7,0)"), "12.5");
    EXPECT_EQ(scalar("Select dbo.F_客户价格(3,-1,7,0)"), "0.0");
    // Right is translated to sql_right, which works only because the connection registers it.
    EXPECT_EQ(scalar("Select Right('SO-001',3)"), "001");
}

TEST_F(DialectOnDb, ReadConnectionRefusesWritesAndHidesPasswords)
{
    // The password is written on the Admin connection, since the Write connection below may not
    // touch 职员信息.
    db->exec("INSERT INTO 职员信息 (登陆名,密码) VALUES ('x','secret')");
    ServerDb reader(path, Access::Read);
    EXPECT_THROW(reader.exec("DELETE FROM 进销单据"), vanta::Error);
    // The counter table is refused even for a SELECT on a Read connection.
    EXPECT_THROW(reader.exec("SELECT * FROM 单据号计数"), vanta::Error);
    // The password column reads as Null, which scalar returns as empty.
    EXPECT_EQ(reader.scalar("SELECT 密码 FROM 职员信息 WHERE 登陆名='x'"), "");
    ServerDb writer(path, Access::Write);
    // A Write connection may delete business rows but may not change staff rows or drop a table.
    EXPECT_THROW(writer.exec("UPDATE 职员信息 SET 密码='y'"), vanta::Error);
    EXPECT_THROW(writer.exec("DROP TABLE 仓库"), vanta::Error);
    EXPECT_NO_THROW(writer.exec("DELETE FROM 进销单据 WHERE 单据编号='a'"));
}
