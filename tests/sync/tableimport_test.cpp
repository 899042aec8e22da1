// Importing downloaded table text into the local tables: names, literal columns, conversions and
// every kind of bad input.
#include "base/error.h"
#include "base/gbk.h"
#include "base/number.h"
#include "server/localfolder.h"
#include "sync/importvalue.h"
#include "sync/tableimport.h"

#include <gtest/gtest.h>

using namespace vanta;
using namespace vanta::server;

namespace {

// The column list uses the server's Select syntax. The quoted literal given As 密码 replaces
// whatever password the body sends.
const char* const kStaffColumns =
    "ID,编号,登陆名,'pumvaz' As 密码,姓名,性别,职称,级别,学历,部门ID,部门,电话,移动电话,证件号码,地址,"
    "出生日期,入职日期,分店ID,类别,角色,仓库ID,停用,USBKEY,价格类型ID,维修价格类型ID,工作台,按商品提成公式,维修提成公式";

// Encoded to GBK with CRLF line ends. Row 1 has a quoted comma, slash dates and False. Row 2 has
// doubled quotes, empty quoted text, an empty date, a dash date and True.
std::string staffBody()
{
    std::string header = "ID,编号,登陆名,密码,姓名,性别,职称,级别,学历,部门ID,部门,电话,移动电话,证件号码,地址,出生日期,入职日期,"
                         "分店ID,类别,角色,仓库ID,停用,USBKEY,价格类型ID,维修价格类型ID,工作台,按商品提成公式,维修提成公式\r\n";
    return gbk::fromUtf8(header +
                         "1,\"001\",\"zhang\",\"s3cret\",\"张三\",\"男\",,,,3,\"销售部\",\"010-1234\",,,\"北京, 海淀\","
                         "1990/5/3,2020/1/2 9:05:00,2,\"职员\",\"|2|\",1,False,,,,,,\r\n"
                         "2,\"002\",\"li\",\"x\",\"李\"\"四\"\"\",\"女\",,,,3,\"\",,,,,,2021-03-04 10:11:12,2,\"职员\",\"|3|\",1,True,,,,,,\r\n");
}

class TableImport : public ::testing::Test {
protected:
    test::LocalFolder local;
};

TEST_F(TableImport, ColumnsByNameLiteralsAndLocalTypes)
{
    // Returns the number of rows imported.
    EXPECT_EQ(importTableText(local.conn, "职员信息", kStaffColumns, staffBody()), 2u);
    db::Statement st(local.conn, "SELECT 密码, 姓名, 部门ID, 出生日期, 入职日期, 停用, 职称, 地址, 部门, typeof(部门ID) "
                                 "FROM 职员信息 ORDER BY ID");
    ASSERT_TRUE(st.step());
    // The literal from the column list is stored, not the body's "s3cret".
    EXPECT_EQ(st.text(0), "pumvaz"); // whatever the server sent
    EXPECT_EQ(st.text(1), "张三");
    EXPECT_EQ(st.integer(2), 3);
    // Slash dates are rewritten with padded fields: 1990/5/3 becomes 1990-05-03, and 9:05:00
    // becomes 09:05:00.
    EXPECT_EQ(st.text(3), "1990-05-03");
    EXPECT_EQ(st.text(4), "2020-01-02 09:05:00");
    EXPECT_EQ(st.integer(5), 0);
    // An unquoted empty value is stored as Null.
    EXPECT_TRUE(st.isNull(6));
    EXPECT_EQ(st.text(7), "北京, 海淀");
    // 部门ID is stored as an integer, not as the text "3".
    EXPECT_EQ(st.text(9), "integer");
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.text(0), "pumvaz");
    // A doubled quote inside quotes becomes one quote.
    EXPECT_EQ(st.text(1), "李\"四\"");
    EXPECT_TRUE(st.isNull(3));
    EXPECT_EQ(st.text(4), "2021-03-04 10:11:12");
    EXPECT_EQ(st.integer(5), 1);
    EXPECT_TRUE(st.isNull(8)); // empty quoted text is Null too
}

TEST_F(TableImport, NullColumnsStayNullAndStarTakesTheHeader)
{
    // The body carries a password and a licence, but the list gives Null As for both, so both are
    // stored as Null. The text True becomes 1.
    std::string stores = gbk::fromUtf8(
        "ID,编号,名称,负责人,电话,传真,地址,备注,总公司,管理密码,授权号,是否停用,管理性质\r\n"
        "1,\"01\",\"总店\",,,,,,True,\"pw\",\"LIC-9\",False,\"直营\"\r\n");
    EXPECT_EQ(importTableText(local.conn, "门店信息",
                              "ID,编号,名称,负责人,电话,传真,地址,备注,总公司,Null As 管理密码,Null As 授权号,是否停用,管理性质",
                              stores),
              1u);
    EXPECT_EQ(local.count("门店信息 WHERE 管理密码 IS NULL AND 授权号 IS NULL AND 总公司=1 AND 管理性质='直营'"), 1);

    // Header names may be quoted. The blank line between rows is skipped, and the last row needs
    // no CRLF. "*" takes the columns from the header.
    std::string kinds = gbk::fromUtf8("\"ID\",\"编号\",\"名称\",\"ParentID\"\r\n7,\"A1\",\"手机\",0\r\n\r\n8,\"A2\",\"配件\",7");
    EXPECT_EQ(importTableText(local.conn, "商品分类", "*", kinds), 2u);
    EXPECT_EQ(local.count("商品分类 WHERE ParentID=7 AND 名称='配件'"), 1);
}

TEST_F(TableImport, FileIsReadAsWritten)
{
    // importTableFile reads the GBK bytes exactly as written to the file.
    local.folder.writeFile("SQL.txt", gbk::fromUtf8("ID,名称\r\n1,\"现金\"\r\n"));
    EXPECT_EQ(importTableFile(local.conn, "现金银行", "*", local.folder.file("SQL.txt")), 1u);
    EXPECT_EQ(local.count("现金银行 WHERE 名称='现金'"), 1);
}

struct BadCase {
    const char* what;
    std::string body;
    const char* columns;
    // Each error text must contain this and also the table name.
    const char* message; // part of the error text
};

TEST_F(TableImport, BadInputFailsNamingTheTableAndLeavesEarlierPasses)
{
    // One good row first. Every bad case must leave exactly this row and no open transaction.
    ASSERT_EQ(importTableText(local.conn, "商品分类", "*", gbk::fromUtf8("ID,编号,名称,ParentID\r\n1,\"A\",\"甲\",0\r\n")), 1u);
    const std::string head = "ID,编号,名称,ParentID\r\n";
    const BadCase cases[] = {
        {"error text", "error:会话已过期\r\n", "*", "服务器返回错误"},
        {"empty body", "", "*", "空"},
        {"header lacks a listed column", "ID,名称\r\n2,\"乙\"\r\n", "ID,编号,名称", "编号"},
        {"header names an unknown column", "ID,名称,颜色\r\n2,\"乙\",\"红\"\r\n", "*", "颜色"},
        {"too many values", head + "2,\"B\",\"乙\",0\r\n3,\"C\",\"丙\",0,9\r\n", "*", "第 3 行"},
        {"too few values", head + "2,\"B\",\"乙\",0\r\n3,\"C\"\r\n", "*", "第 3 行"},
        {"unterminated quote", head + "2,\"B\",\"乙\",0\r\n3,\"C,\"丙,0\r\n", "*", "引号"},
        {"not GBK", head + "2,\"B\",\"\xFF\xFF\",0\r\n", "*", "GBK"},
        {"no number", head + "2,\"B\",\"乙\",x1\r\n", "*", "ParentID"},
        {"unknown expression", head + "2,\"B\",\"乙\",0\r\n", "ID,编号,名称,ParentID+1 As ParentID", "ParentID+1"},
    };
    for (const auto& c : cases) {
        // The not-GBK body stays as raw bytes so its 0xFF bytes reach the importer. The others are
        // converted from UTF-8.
        std::string body = std::string(c.what) == "not GBK" ? c.body : gbk::fromUtf8(c.body);
        try {
            importTableText(local.conn, "商品分类", c.columns, body);
            ADD_FAILURE() << c.what << ": no error";
        } catch (const Error& e) {
            std::string text = e.what();
            EXPECT_NE(text.find("商品分类"), std::string::npos) << c.what << ": " << text;
            EXPECT_NE(text.find(c.message), std::string::npos) << c.what << ": " << text;
        }
        EXPECT_EQ(local.count("商品分类"), 1) << c.what;
        EXPECT_FALSE(local.conn.inTransaction()) << c.what;
    }
}

TEST_F(TableImport, OversizedTextIsRefused)
{
    std::string body = "ID,编号,名称,ParentID\r\n";
    // Builds at least 3 << 20 = 3145728 bytes of ASCII rows, while the limit below is 2 << 20 =
    // 2097152, so the whole text is refused and no row lands.
    while (body.size() < (3u << 20))
        body += "1,\"A\",\"B\",0\r\n";
    ImportOptions small;
    small.maxBytes = 2u << 20;
    EXPECT_THROW(importTableText(local.conn, "商品分类", "*", body, small), Error);
    EXPECT_EQ(local.count("商品分类"), 0);
}

struct ValueCase {
    const char* declared;
    const char* text;
    bool quoted;
    const char* expected; // "" = Null, "!" = refused
};

// Examples: "12.0" as INTEGER is 12. BOOLEAN takes "-1" as 1. Fractional seconds and the T are
// dropped from dates. Month 13 is refused. TEXT keeps the leading zeros of "001". With no declared
// type, "5" stays as it is and a slash date is still rewritten.
TEST(ImportValue, ConversionsToLocalTypes)
{
    const ValueCase cases[] = {
        {"INTEGER", "12", false, "12"},     {"INTEGER", "12.0", false, "12"},   {"INTEGER", "True", false, "1"},
        {"INTEGER", "x", false, "!"},       {"REAL", "-3.50", false, "-3.5"},    {"REAL", "False", false, "0"},
        {"BOOLEAN", "True", false, "1"},    {"BOOLEAN", "false", false, "0"},   {"BOOLEAN", "-1", false, "1"},
        {"BOOLEAN", "maybe", false, "!"},   {"DATETIME", "2024/5/3", false, "2024-05-03"},
        {"DATETIME", "2024/05/03 7:08:09", false, "2024-05-03 07:08:09"},
        {"DATETIME", "2024-05-03T07:08:09.123", false, "2024-05-03 07:08:09"},
        {"DATETIME", "2024/13/03", false, "!"}, {"TEXT", "001", false, "001"}, {"TEXT", "True", true, "True"},
        {"INTEGER", "", false, ""},         {"TEXT", "", true, ""},             {"", "5", false, "5"},
        {"", "5", true, "5"},               {"", "2024/5/3", false, "2024-05-03"},
    };
    for (const auto& c : cases) {
        BoundValue b;
        std::string scratch;
        bool ok = convertValue(c.text, c.quoted, columnTypeOf(c.declared), b, scratch);
        // Turns each outcome into one string: "!" when refused, empty for Null, and otherwise the
        // value. Real values print through number::general, so -3.50 reads -3.5.
        std::string got = !ok ? "!" : b.kind == BoundValue::Kind::Null ? ""
                        : b.kind == BoundValue::Kind::Integer           ? std::to_string(b.integer)
                        : b.kind == BoundValue::Kind::Real              ? number::general(b.real)
                                                                        : std::string(b.text);
        EXPECT_EQ(got, c.expected) << c.declared << " " << c.text;
    }
}

// Any sign followed by another sign is refused for numeric and boolean columns. A single + is
// accepted, and a column with no type keeps "+-5" as text.
TEST(ImportValue, ASignFollowedByAnotherIsNoNumber)
{
    // "+-5" once passed as -5: the plus sign was dropped and the rest read as a number.
    const ValueCase cases[] = {
        {"INTEGER", "+-5", false, "!"}, {"REAL", "+-5", false, "!"},  {"BOOLEAN", "+-1", false, "!"},
        {"INTEGER", "+5", false, "5"},  {"REAL", "+1e3", false, "1000"}, {"", "+-5", false, "+-5"},
        {"INTEGER", "-5", false, "-5"}, {"REAL", "++5", false, "!"},
    };
    for (const auto& c : cases) {
        BoundValue b;
        std::string scratch;
        bool ok = convertValue(c.text, c.quoted, columnTypeOf(c.declared), b, scratch);
        std::string got = !ok ? "!" : b.kind == BoundValue::Kind::Null ? ""
                        : b.kind == BoundValue::Kind::Integer           ? std::to_string(b.integer)
                        : b.kind == BoundValue::Kind::Real              ? number::general(b.real)
                                                                        : std::string(b.text);
        EXPECT_EQ(got, c.expected) << c.declared << " " << c.text;
    }
    double v = 0;
    // parseNumber refuses the same text on its own.
    EXPECT_FALSE(parseNumber("+-5", v));
}

} // namespace
