// The customer window's data: the card text, the calendar month in local time, this month's
// documents of both families from the local copies, and the customers with a QQ number.
#include "customers/customerrecords.h"
#include "support/templedodb.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

using namespace vanta;
using namespace vanta::customers;

namespace {

// Sets TZ for the test's duration (POSIX form, so no zone files are needed).
class TimeZone {
public:
    // Saves the current TZ before replacing it, so the destructor can put it back; the previous
    // value is copied into a string at once, because the pointer getenv returns may not stay valid
    // after setenv.
    explicit TimeZone(const char* tz)
    {
        if (const char* old = std::getenv("TZ"))
            old_ = old, had_ = true;
        setenv("TZ", tz, 1);
        // tzset makes the C library read TZ again; without it, localtime-based conversions could
        // keep using the zone they saw first.
        tzset();
    }
    // Restores the earlier TZ, or removes it if there was none, so later tests run in the
    // process's own zone.
    ~TimeZone()
    {
        if (had_)
            setenv("TZ", old_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::string old_;
    // Tells an unset TZ apart from one that was set, so the destructor knows whether to unset or
    // restore.
    bool had_ = false;
};

// Builds a time_t from UTC calendar fields with timegm, which ignores TZ, so each case names the
// same instant whatever zone is active; for example utc(2026, 11, 30, 12) sets tm_year 126 and
// tm_mon 10.
std::time_t utc(int y, int mo, int d, int h)
{
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    return timegm(&tm);
}

} // namespace

// In POSIX TZ strings the sign is inverted: "UTC-14" is 14 hours ahead, so 30 November 12:00 UTC
// plus 14 hours is 1 December 02:00 and falls in December.
TEST(CustomerRecords, MonthIsTheLocalCalendarMonth)
{
    struct Case {
        const char* tz;
        std::time_t when;
        CalendarMonth month;
    } cases[] = {
        {"UTC0", utc(2026, 11, 30, 12), {2026, 11}},
        {"UTC-14", utc(2026, 11, 30, 12), {2026, 12}}, // 02:00 on 1 December in the shop
        {"UTC+12", utc(2026, 12, 1, 6), {2026, 11}},   // still 30 November 18:00 there
        {"UTC-8", utc(2026, 12, 31, 17), {2027, 1}},   // New Year in Beijing time
    };
    for (const auto& c : cases) {
        // The zone is scoped to one iteration, so each case converts in its own zone and the old
        // one is back before the next.
        TimeZone zone(c.tz);
        EXPECT_EQ(localMonthOf(c.when), c.month) << c.tz;
    }
    // The month bounds are ISO date strings; December's next month rolls the year over, and
    // February's ends on 1 March with no day count needed.
    EXPECT_EQ(firstDay({2026, 12}), "2026-12-01");
    EXPECT_EQ(firstDayOfNext({2026, 12}), "2027-01-01");
    EXPECT_EQ(firstDayOfNext({2026, 2}), "2026-03-01");
}

// Null fields print as nothing after their labels, the "<b>" in the name stays as literal text,
// and the 微信 column appears under the 手机 label.
TEST(CustomerRecords, CardTextLaidOutAsTheCardReadsNullsEmpty)
{
    db::Dataset qq;
    // Columns are given as name and type pairs; rows are addressed from 1.
    qq.openRows({{"ID", db::FieldType::Integer}, {"分类名称", db::FieldType::Text}, {"名称", db::FieldType::Text},
                 {"负责人", db::FieldType::Text}, {"邮编", db::FieldType::Text}, {"电话", db::FieldType::Text},
                 {"QQ", db::FieldType::Text}, {"微信", db::FieldType::Text}, {"传真", db::FieldType::Text},
                 {"地址", db::FieldType::Text}, {"邮箱", db::FieldType::Text}, {"网址", db::FieldType::Text},
                 {"经营范围", db::FieldType::Text}},
                {{std::int64_t(1), std::string("批发"), std::string("<b>华联</b>"), std::string("王总"),
                  std::string("310000"), std::string("0571-1"), std::string("12345"), std::string("139"),
                  std::string("0571-2"), std::string("杭州"), std::string("a@b.c"), std::string("hl.com"),
                  std::string("日用品")},
                 {std::int64_t(2), db::Value(), std::string("散客"), db::Value(), db::Value(), db::Value(),
                  std::string("23456"), db::Value(), db::Value(), db::Value(), db::Value(), db::Value(), db::Value()}});
    EXPECT_EQ(customerCardText(qq.row(1)),
              "\r\n 公司名称：<b>华联</b>        分类名称：批发\r\n 公司地址：杭州\r\n\r\n"
              " 邮政编码：310000        公司电话：0571-1        公司传真：0571-2\r\n"
              " 公司邮箱：a@b.c        公司主页：hl.com\r\n\r\n 经营范围：日用品\r\n\r\n"
              " 负责人：王总        手机：139");
    EXPECT_EQ(customerCardText(qq.row(2)),
              "\r\n 公司名称：散客        分类名称：\r\n 公司地址：\r\n\r\n"
              " 邮政编码：        公司电话：        公司传真：\r\n"
              " 公司邮箱：        公司主页：\r\n\r\n 经营范围：\r\n\r\n"
              " 负责人：        手机：");
}

TEST(CustomerRecords, ThisMonthsDocumentsOfBothFamiliesAndTheCustomersWithQq)
{
    // Customer 2 points at a category that does not exist, customer 3 has an empty QQ, customer 4
    // a Null one, and customer 5 shares 12345 with customer 1.
    test::TempLedoDb ledo;
    auto conn = ledo.open();
    conn.exec("Insert Into 客户分类 (ID,名称) Values (1,'批发');"
              "Insert Into 客户信息 (ID,客户分类ID,名称,QQ,微信) Values (1,1,'甲','12345','w1'),(2,9,'乙','23456',NULL),"
              "(3,1,'丙','',NULL),(4,1,'丁',NULL,NULL),(5,1,'戊','12345',NULL);"
              "Insert Into 进销单据 (单据编号,单据日期,单据类型,摘要,客户ID,合计数量,合计金额,业务员姓名,制单人姓名) Values "
              "('SO-1','2026-12-01 00:00:00','销售单','first minute',1,2,20,'张','李'),"
              "('SO-2','2026-11-30 23:59:59','销售单','last month',1,1,10,'张','李'),"
              "('SO-3','2026/12/31','销售单','slashes, last day',2,1,10,'张','李'),"
              "('SO-4','2027-01-01','销售单','next month',1,1,10,'张','李');"
              "Insert Into 收付款单 (单据编号,单据日期,单据类型,摘要,客户ID,收款金额,收款人姓名,制单人姓名) Values "
              "('SK-1','2026-12-15 10:00:00','收款单','receipt',1,250.5,'王收','赵制'),"
              "('SK-2','2026-11-15','收款单','old receipt',1,99,'王收','赵制');");
    db::Dataset records;
    // For December 2026, SO-1 at midnight on the 1st and SO-3 stored with slashes on the 31st are
    // in; SO-2 one second earlier, SO-4 and the November receipt are out.
    openCustomerRecords(records, conn, {2026, 12});
    std::vector<std::string> numbers;
    for (int r = 1; r <= records.recordCount(); ++r)
        numbers.push_back(records.row(r).asString("单据编号"));
    // The expected order matches the documents' dates, with the receipt from the second table
    // placed between the two sales.
    EXPECT_EQ(numbers, (std::vector<std::string>{"SO-1", "SK-1", "SO-3"}));
    const int sk = records.findRow({{"单据编号", std::string("SK-1")}});
    ASSERT_GT(sk, 0);
    // BillType marks the family of each row: "CW" for rows from 收付款单 and "YW" for rows from 进销单据.
    EXPECT_EQ(records.row(sk).asString("BillType"), "CW");
    // A receipt's 收款金额 fills 合计金额, its quantity reads as 0, and 收款人姓名 fills 业务员姓名.
    EXPECT_DOUBLE_EQ(records.row(sk).asDouble("合计金额"), 250.5);
    EXPECT_DOUBLE_EQ(records.row(sk).asDouble("合计数量"), 0);
    EXPECT_EQ(records.row(sk).asString("业务员姓名"), "王收");
    EXPECT_EQ(records.row(sk).asString("制单人姓名"), "赵制");
    EXPECT_EQ(records.row(records.findRow({{"单据编号", std::string("SO-1")}})).asString("BillType"), "YW");

    // Tab 0 selects the goods family and tab 1 the money family; customer 1 has one document in
    // each, and customer 3 has none.
    records.setFilter(customerRecordsFilter(1, familyOfTab(0)));
    EXPECT_EQ(records.recordCount(), 1);
    records.setFilter(customerRecordsFilter(1, familyOfTab(1)));
    ASSERT_EQ(records.recordCount(), 1);
    EXPECT_EQ(records.current().asString("单据编号"), "SK-1");
    records.setFilter(customerRecordsFilter(3, familyOfTab(0)));
    EXPECT_TRUE(records.isEmpty());

    db::Dataset qq;
    openQqCustomers(qq, conn);
    // Customers 1, 2 and 5 remain.
    EXPECT_EQ(qq.recordCount(), 3) << "empty and Null QQ numbers are left out";
    // With two customers sharing 12345, locateQq stops at ID 1.
    ASSERT_TRUE(locateQq(qq, "12345"));
    EXPECT_EQ(qq.current().asInt("ID"), 1) << "the first customer with the number";
    EXPECT_EQ(qq.current().asString("分类名称"), "批发");
    ASSERT_TRUE(locateQq(qq, "23456"));
    EXPECT_TRUE(qq.current().isNull("分类名称")) << "a category that is gone joins as Null";
    // Matching is on the whole number, so the prefix "1234" is not found.
    EXPECT_FALSE(locateQq(qq, "1234"));
    EXPECT_FALSE(locateQq(qq, ""));
}
