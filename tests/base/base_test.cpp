// GBK conversion, SQL literals, general number format and the in-place INI writer.
#include "base/error.h"
#include "base/gbk.h"
#include "base/ini.h"
#include "base/number.h"
#include "base/sql.h"

#include <gtest/gtest.h>

#include <iconv.h>
#include <optional>

using namespace vanta;

// byteLength counts bytes in GBK, not in UTF-8: five ASCII letters and one Chinese character of
// two bytes give 5 + 2 = 7.
TEST(Gbk, RoundTripsChineseAndCountsGbkBytes)
{
    std::string utf8 = "系统配置 ABC";
    std::string g = gbk::fromUtf8(utf8);
    EXPECT_EQ(g.size(), 12u); // four characters of two bytes, a blank and three letters
    EXPECT_EQ(gbk::toUtf8(g), utf8);
    EXPECT_EQ(gbk::byteLength("Login页"), 7u);
}

TEST(Gbk, RejectsBytesThatAreNotGbk)
{
    // isValid refuses a pair whose second byte is a blank, while toUtf8 and fromUtf8 throw Error
    // for bytes they cannot convert.
    EXPECT_FALSE(gbk::isValid(std::string("\x81\x20", 2)));
    EXPECT_THROW(gbk::toUtf8(std::string("ab\xff", 3)), Error);
    EXPECT_THROW(gbk::fromUtf8("\xF0\x9F\x98\x80"), Error); // an emoji has no GBK form
}

// Decoding goes by a table: every byte above 0x7F and every two-byte sequence, alone and between
// ASCII letters, decodes as iconv itself decodes it, or is refused where iconv refuses it.
TEST(Gbk, DecodesEveryCodeAsIconvDoes)
{
    // iconv is the reference decoder; the ASSERT stops the test where the system's iconv has no
    // GBK, since -1 is iconv_open's failure value.
    iconv_t cd = iconv_open("UTF-8", "GBK");
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
    auto byIconv = [cd](const std::string& in) -> std::optional<std::string> {
        // A call with null input resets the descriptor's state, so that what was left from the
        // previous input cannot affect the next one.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        // The longest input is four bytes, so 64 bytes of output leave ample room for its UTF-8
        // form.
        char out[64];
        char* inPtr = const_cast<char*>(in.data());
        char* outPtr = out;
        std::size_t inLeft = in.size(), outLeft = sizeof out;
        // iconv returns (size_t)-1 for an invalid or an incomplete sequence; both count as a
        // refusal, to be matched by isValid returning false.
        if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1))
            return std::nullopt;
        return std::string(out, static_cast<std::size_t>(outPtr - out));
    };
    // isValid is asked first, so toUtf8 only sees input it accepts and never throws inside the
    // comparison.
    auto byUs = [](const std::string& in) -> std::optional<std::string> {
        if (!gbk::isValid(in))
            return std::nullopt;
        return gbk::toUtf8(in);
    };
    int valid = 0;
    // Each byte above ASCII is tried alone, between two letters so that a lone lead byte sits in
    // mid-text, and as the first of a pair with every second byte t.
    for (int b = 0x80; b <= 0xFF; ++b) {
        const std::string one(1, static_cast<char>(b));
        ASSERT_EQ(byUs(one), byIconv(one)) << std::hex << b;
        ASSERT_EQ(byUs("a" + one + "b"), byIconv("a" + one + "b")) << std::hex << b;
        for (int t = 0; t <= 0xFF; ++t) {
            const std::string two = one + static_cast<char>(t);
            const auto expected = byIconv("a" + two + "b");
            ASSERT_EQ(byUs("a" + two + "b"), expected) << std::hex << b << " " << t;
            ASSERT_EQ(byUs(two), byIconv(two)) << std::hex << b << " " << t;
            // Counts the wrapped pairs that iconv accepted.
            valid += expected.has_value();
        }
    }
    iconv_close(cd);
    EXPECT_GT(valid, 20000); // GBK's two-byte codes were met, not only refusals
}

// quote wraps the text in single quotes and doubles each quote inside, so two quotes become four
// plus the wrapping ones, six in all; Chinese text passes unchanged.
TEST(SqlLiteral, DoublesEmbeddedQuotes)
{
    EXPECT_EQ(sql::quote(""), "''");
    EXPECT_EQ(sql::quote("O'Neil"), "'O''Neil'");
    EXPECT_EQ(sql::quote("''"), "''''''");
    EXPECT_EQ(sql::quote("张三"), "'张三'");
}

// general writes at most 15 significant digits, so 0.1 + 0.2 (0.30000000000000004) gives 0.3;
// negative zero prints as 0 and large values take an upper-case E.
TEST(NumberFormat, GeneralFormIsShortestOfFifteenDigits)
{
    struct Case { double v; const char* text; };
    const Case cases[] = {
        {3, "3"}, {12.5, "12.5"}, {0.1 + 0.2, "0.3"}, {-7.25, "-7.25"}, {0, "0"}, {-0.0, "0"},
        {3 * 0.1, "0.3"}, {1234567.891, "1234567.891"}, {100, "100"}, {1e20, "1E20"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(number::general(c.v), c.text) << c.v;
    // fixed rounds to the given decimals, and -0.001 rounded to two places is written without a
    // minus sign.
    EXPECT_EQ(number::fixed(3 * 0.1, 2), "0.30");
    EXPECT_EQ(number::fixed(-0.001, 2), "0.00");
}

// Blanks around the number are trimmed, but trailing letters, empty text and nan are refused; v is
// only checked after a true return.
TEST(NumberFormat, ParseAcceptsOnlyWholeNumbers)
{
    double v = 0;
    EXPECT_TRUE(number::parse(" 12.5 ", v));
    EXPECT_EQ(v, 12.5);
    EXPECT_FALSE(number::parse("12a", v));
    EXPECT_FALSE(number::parse("", v));
    EXPECT_FALSE(number::parse("nan", v));
}

// setValue rewrites only the line of an existing key; a new key goes after the last line of its
// section, before the blank line, and a new section is appended after a blank line, all with CRLF,
// while the comment, the unknown key and the other section stay byte for byte.
TEST(Ini, ReplacesOneKeyInPlaceAndKeepsEveryOtherLine)
{
    std::string text = gbk::fromUtf8("; 注释\r\n[系统配置]\r\nVanta登陆页面地址=http://h/Login.aspx?db=A01&x=1\r\n"
                                     "默认客户=17\r\n未知键=保留\r\n\r\n[其他]\r\nk=v\r\n");
    IniFile ini = IniFile::fromBytes(text);
    // value returns an empty optional for a key that is missing or that lives in another section.
    EXPECT_EQ(ini.value("系统配置", "默认客户").value(), "17");
    EXPECT_FALSE(ini.value("系统配置", "没有").has_value());
    EXPECT_FALSE(ini.value("其他", "默认客户").has_value());

    ini.setValue("系统配置", "默认客户", "5");
    ini.setValue("系统配置", "新键", "是");
    ini.setValue("新节", "a", "b");
    std::string expected = gbk::fromUtf8("; 注释\r\n[系统配置]\r\nVanta登陆页面地址=http://h/Login.aspx?db=A01&x=1\r\n"
                                         "默认客户=5\r\n未知键=保留\r\n新键=是\r\n\r\n[其他]\r\nk=v\r\n\r\n[新节]\r\na=b\r\n");
    EXPECT_EQ(ini.toBytes(), expected);
}

TEST(Ini, ByteOrderMarksStayAndTheFileReadsTheSameAfterWriting)
{
    // A file starting with two byte order marks once lost one on writing, and the section
    // behind the second one appeared only after the write.
    const std::string bom = "\xEF\xBB\xBF";
    // offline is nullopt for the two-mark file: there the header is not read as a section, yet its
    // bytes must still come back unchanged.
    struct Case { std::string text; std::optional<std::string> offline; };
    const Case cases[] = {
        {bom + gbk::fromUtf8("[系统配置]\r\n脱机工作=是\r\n"), "是"},
        {bom + bom + gbk::fromUtf8("[系统配置]\r\n脱机工作=是\r\n"), std::nullopt},
        {gbk::fromUtf8("[系统配置]\r\n脱机工作=否\r\n"), "否"},
    };
    for (const auto& c : cases) {
        IniFile ini = IniFile::fromBytes(c.text);
        EXPECT_EQ(ini.value("系统配置", "脱机工作"), c.offline);
        // toBytes must reproduce the input exactly, marks included, and reading that output again
        // must give the same value.
        EXPECT_EQ(ini.toBytes(), c.text);
        EXPECT_EQ(IniFile::fromBytes(ini.toBytes()).value("系统配置", "脱机工作"), c.offline);
    }
}
