// Numbers that leave or enter the program (statements, downloaded table text, Set.ini, printed
// amounts) are written and read the same way under a locale with a decimal comma as under C.
#include "config/settings.h"
#include "base/gbk.h"
#include "base/number.h"
#include "documents/saving/documentstatements.h"
#include "documents/saving/savefixture.h"
#include "localdb/dataset.h"
#include "printing/moneywords.h"
#include "sync/importvalue.h"
#include "server/localfolder.h"
#include "sync/tableimport.h"
#include "support/decimalcommalocale.h"
#include "support/tempfolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

using namespace vanta;

namespace {

// What f gives under C and under the decimal-comma locale.
template <class F>
auto underBothLocales(F f)
{
    // f runs first under C and then with the decimal-comma locale active; where that locale cannot
    // be set up, the second result is nullopt.
    auto inC = f();
    test::DecimalCommaLocale comma;
    return std::make_pair(inC, comma.active() ? std::optional(f()) : std::nullopt);
}

// Quantities, prices and costs have fractions, so any number written by the locale would show a
// comma; a third, empty GoodsLine is included as well.
documents::GoodsDocument sale()
{
    documents::GoodsDocument d;
    d.kind = "SO";
    d.number = "SO-261215-本地-001";
    d.branchId = 1;
    auto& h = d.header;
    h.date = "2026-12-15";
    h.settleDate = "2026-12-15";
    h.typeName = "销售单";
    h.customerId = 3;
    h.customerName = "张三";
    d.lines = {vanta::testing::goodsLine(1, "键盘", 12.5, 3.25, 2.75), vanta::testing::goodsLine(2, "鼠标", 0.5, 19.9, 7.1),
               documents::GoodsLine{}};
    h.totalQuantity = 13;
    // 12.5 × 3.25 + 0.5 × 19.9 = 40.625 + 9.95 = 50.575.
    h.totalAmount = 12.5 * 3.25 + 0.5 * 19.9;
    h.discount = 0.75;
    h.extraCharge = 1.5;
    h.cash = 50.5;
    h.received = 50.5;
    documents::SerialRow s;
    s.serial = "SN-1";
    s.cost = 2.75;
    s.price = 3.25;
    d.serials = {s};
    return d;
}

// The amount 1234.56 has two decimals; an empty MoneyLine follows the real one.
documents::MoneyDocument receipt()
{
    documents::MoneyDocument d;
    d.kind = "SK";
    d.number = "SK-261215-本地-001";
    d.date = "2026-12-15";
    d.typeName = "收款单";
    d.totalAmount = 1234.56;
    documents::MoneyLine l;
    l.accountId = 1;
    l.accountName = "现金";
    l.amount = 1234.56;
    d.lines = {l, documents::MoneyLine{}};
    return d;
}

// Each statement ends in ";\n", so whole statement lists compare as one text.
std::string joined(const std::vector<std::string>& statements)
{
    std::string out;
    for (const auto& s : statements)
        out += s + ";\n";
    return out;
}

} // namespace

TEST(DecimalCommaLocale, NumbersAreWrittenAndReadWithAPoint)
{
    // The locale stays active for the rest of the test, so every call below runs under it.
    test::DecimalCommaLocale comma;
    VANTA_REQUIRE_DECIMAL_COMMA(comma);
    struct Case {
        double value;
        const char* general;
        const char* fixed2;
    };
    // general uses an E form for 1e20 and 1.5e-7, while fixed writes every integer digit, so 1e20
    // gives 21 digits and ".00"; -0.001 keeps its sign in general but not in fixed.
    const Case cases[] = {
        {12.5, "12.5", "12.50"},         {-0.75, "-0.75", "-0.75"},      {0.1 + 0.2, "0.3", "0.30"},
        {1234567.891, "1234567.891", "1234567.89"}, {1e20, "1E20", "100000000000000000000.00"},
        {1.5e-7, "1.5E-7", "0.00"},      {100, "100", "100.00"},          {-0.001, "-0.001", "0.00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(number::general(c.value), c.general);
        EXPECT_EQ(number::fixed(c.value, 2), c.fixed2);
        double back = 0;
        // Every text that general writes must parse back to the same double.
        ASSERT_TRUE(number::parse(number::general(c.value), back)) << c.general;
        EXPECT_DOUBLE_EQ(back, c.value) << c.general;
    }
    struct Parse {
        const char* text;
        bool ok;
        double value;
    };
    // Only a point separates decimals: "12,5" and "1.234,5" fail even under the comma locale, as
    // do "inf", a doubled sign and "1e999", which is out of range.
    const Parse parses[] = {
        {" 12.5 ", true, 12.5}, {"+3.25", true, 3.25}, {"-0.5", true, -0.5}, {"1E3", true, 1000},
        {".5", true, 0.5},      {"12,5", false, 0},    {"1.234,5", false, 0}, {"+-1", false, 0},
        {"inf", false, 0},      {"", false, 0},        {"1e999", false, 0},
    };
    for (const auto& p : parses) {
        // v is only compared when parse reports success.
        double v = -42;
        EXPECT_EQ(number::parse(p.text, v), p.ok) << p.text;
        if (p.ok) {
            EXPECT_DOUBLE_EQ(v, p.value) << p.text;
        }
    }
    // A stored text read as a number by the datasets.
    EXPECT_DOUBLE_EQ(db::valueAsDouble(db::Value(std::string("12.5"))), 12.5);
}

TEST(DecimalCommaLocale, DocumentStatementsAreTheSameAsUnderC)
{
    // The local and server statements for the sale and the receipt and a server literal for 12.5
    // are built once per locale, and the two texts must be equal.
    const auto [c, comma] = underBothLocales([] {
        const auto d = sale();
        return joined(documents::localGoodsStatements(d)) + documents::serverGoodsStatements(d, "SO-1") +
               joined(documents::localMoneyStatements(receipt())) +
               documents::serverLiteral(db::Value(12.5), "REAL", false);
    });
    if (!comma)
        VANTA_MISSING_FROM_SETUP("the decimal-comma locale de_DE.UTF-8");
    // ",12.5," finds the quantity 12.5 written with a point between other values of the C text.
    EXPECT_NE(c.find(",12.5,"), std::string::npos) << c;
    EXPECT_NE(c.find("1234.56"), std::string::npos) << c;
    EXPECT_EQ(*comma, c);
}

TEST(DecimalCommaLocale, DownloadedTableTextKeepsItsAmounts)
{
    test::DecimalCommaLocale comma;
    VANTA_REQUIRE_DECIMAL_COMMA(comma);
    server::BoundValue v;
    std::string scratch;
    // Downloaded text "12.5" must become a Real bound value, not fail on the point.
    ASSERT_TRUE(server::convertValue("12.5", false, server::ColumnType::Real, v, scratch));
    EXPECT_EQ(v.kind, server::BoundValue::Kind::Real);
    EXPECT_DOUBLE_EQ(v.real, 12.5);

    test::LocalFolder local;
    // GBK table text with a header row, quoted names and CRLF lines; importTableText returns the
    // number of rows imported, 3.
    const std::string body = gbk::fromUtf8("ID,名称,零售价\r\n1,\"键盘\",12.5\r\n2,\"鼠标\",-0.75\r\n3,\"线\",1E3\r\n");
    ASSERT_EQ(server::importTableText(local.conn, "商品信息", "ID,名称,零售价", body), 3u);
    // typeof shows each amount was stored as a real, not as text, so "1E3" reads back as 1000.
    db::Statement st(local.conn, "Select 零售价, typeof(零售价) From 商品信息 Order By ID");
    for (double expected : {12.5, -0.75, 1000.0}) {
        ASSERT_TRUE(st.step());
        EXPECT_DOUBLE_EQ(st.real(0), expected);
        EXPECT_EQ(st.text(1), "real");
    }
}

TEST(DecimalCommaLocale, SetIniAndMoneyWordsAreTheSameAsUnderC)
{
    // Set.ini is loaded, collectionAccount is set to -3, the file is saved and loaded again; the
    // saved bytes, both integers and two amounts in capital figures are joined with "|".
    const auto [c, comma] = underBothLocales([] {
        test::TempFolder dir;
        const std::string path = dir.file("Set.ini");
        std::ofstream(path, std::ios::binary) << gbk::fromUtf8("[系统配置]\r\n数据同步间隔分=15\r\n");
        Settings s = Settings::load(path);
        s.collectionAccount = -3;
        s.save(path);
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        const Settings back = Settings::load(path);
        return text.str() + "|" + std::to_string(back.syncIntervalMinutes) + "|" + std::to_string(back.collectionAccount) +
               "|" + MoneyToUpper(1234.56) + "|" + MoneyToUpper(0.1 + 0.2);
    });
    if (!comma)
        VANTA_MISSING_FROM_SETUP("the decimal-comma locale de_DE.UTF-8");
    // 0.1 + 0.2 yields 叁角 alone, so the binary excess below a fen does not show in the words.
    EXPECT_NE(c.find("|15|-3|壹仟贰佰叁拾肆元伍角陆分|叁角"), std::string::npos) << c;
    EXPECT_EQ(*comma, c);
}
