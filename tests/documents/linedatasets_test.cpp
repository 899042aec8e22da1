// Line datasets: amount = quantity x price, running totals by differences, discard and reset.
#include "base/error.h"
#include "base/number.h"
#include "documents/linedatasets.h"
#include "localdb/connection.h"
#include "support/templedodb.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vanta;
using namespace vanta::documents;

namespace {

// The database and the line datasets are members, so gtest builds them anew for each test, and
// SetUp opens the datasets on that test's own database; no rows or totals carry over between
// tests.
class LineDatasetsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto conn = db_.open();
        lines_.open(conn);
    }
    // Writes one line and posts it; the amount and the totals change at the post. For example
    // quantity 2 at price 3.5 gives JE 7 and raises the kind's totals by 2 and 7.
    void setLine(std::string_view kind, int row, double quantity, double price)
    {
        auto& ds = lines_.lines(kind);
        ds.moveTo(row);
        ds.field("SPID").setInt(7);
        ds.field("SL").setDouble(quantity);
        ds.field("DJ").setDouble(price);
        ds.post();
    }

    test::TempLedoDb db_;
    LineDatasets lines_;
};

} // namespace

TEST_F(LineDatasetsTest, QuantityAndPriceMakeTheAmountAndRaiseTheTotals)
{
    setLine("SO", 1, 2, 3.5);
    EXPECT_DOUBLE_EQ(lines_.lines("SO").field("JE").asDouble(), 7);
    EXPECT_EQ(lines_.totals("SO").quantity, 2);
    EXPECT_EQ(lines_.totals("SO").amount, 7);
    // Totals are kept per kind, so the SO line leaves the IO totals at zero.
    EXPECT_EQ(lines_.totals("IO").quantity, 0);

    // Quantity 1, price 12.5, then quantity 3: amount 37.5, totals +3 and +37.5.
    auto& ds = lines_.lines("IO");
    ds.moveTo(2);
    ds.field("SL").setDouble(1);
    ds.field("DJ").setDouble(12.5);
    ds.post();
    EXPECT_EQ(lines_.totals("IO").amount, 12.5);
    // Posting the same row again moves the totals by the difference (quantity 3 - 1, amount 37.5 -
    // 12.5), so they end at 3 and 37.5, not 4 and 50.
    ds.field("SL").setDouble(3);
    ds.post();
    EXPECT_EQ(ds.field("JE").asDouble(), 37.5);
    EXPECT_EQ(lines_.totals("IO").quantity, 3);
    EXPECT_EQ(lines_.totals("IO").amount, 37.5);
}

TEST_F(LineDatasetsTest, PriceBeforeQuantityGivesNoAmountUntilTheQuantityComes)
{
    auto& ds = lines_.lines("SB");
    // Setting a price with no quantity and no post leaves JE at 0 and the totals unchanged; the
    // post after the quantity gives 3 x 5 = 15.
    ds.field("DJ").setDouble(5);
    EXPECT_EQ(ds.field("JE").asDouble(), 0);
    EXPECT_EQ(lines_.totals("SB").amount, 0);
    EXPECT_EQ(lines_.totals("SB").quantity, 0);
    ds.field("SL").setDouble(3);
    ds.post();
    EXPECT_EQ(ds.field("JE").asDouble(), 15);
    EXPECT_EQ(lines_.totals("SB").quantity, 3);
    EXPECT_EQ(lines_.totals("SB").amount, 15);
}

TEST_F(LineDatasetsTest, DeleteTakesTheLineOutOfItsOwnKindOnly)
{
    setLine("SO", 1, 2, 3.5);
    setLine("SO", 2, 1, 10);
    setLine("IO", 1, 5, 1);
    auto& so = lines_.lines("SO");
    so.moveTo(1);
    // Row 1 (2 x 3.5 = 7) leaves SO with row 2 alone (1 and 10); the IO line (5 x 1 = 5) is
    // untouched.
    so.remove();
    EXPECT_EQ(lines_.totals("SO").quantity, 1);
    EXPECT_EQ(lines_.totals("SO").amount, 10);
    EXPECT_EQ(lines_.totals("IO").quantity, 5);
    EXPECT_EQ(lines_.totals("IO").amount, 5);
}

TEST_F(LineDatasetsTest, DiscardAllKeepsTheTotalsUntilTheReset)
{
    auto& ds = lines_.lines("PG");
    // The slot count before any edit; discardAll must bring the dataset back to it, on row 1 with
    // an empty SPID.
    const int slots = ds.recordCount();
    setLine("PG", 1, 2, 3.5);
    ds.append();
    ds.field("SPID").setInt(8);
    ds.post();
    lines_.discardAll("PG");
    EXPECT_EQ(ds.recordCount(), slots);
    EXPECT_EQ(ds.recNo(), 1);
    EXPECT_TRUE(ds.field("SPID").isNull());
    // The totals still hold row 1's 2 x 3.5 = 7; the appended row had only SPID, so it added
    // nothing. Only resetTotals clears them.
    EXPECT_EQ(lines_.totals("PG").amount, 7);
    lines_.resetTotals("PG");
    EXPECT_EQ(lines_.totals("PG").quantity, 0);
    EXPECT_EQ(lines_.totals("PG").amount, 0);
}

// Amounts are whole cents, half away from zero, as the decimals were written (not as the nearest
// binary fraction happens to fall).
TEST(RoundCents, RoundsHalfAwayFromZeroAsWritten)
{
    // Cases on both sides of each half cent. 1.005 and 2.675 are stored as doubles slightly below
    // the written value yet must round up, and 3 * 0.1 is 0.30000000000000004 but must give 0.3.
    // 1e20 must come back unchanged.
    const struct {
        double in, out;
    } cases[] = {
        {1.005, 1.01},   {-1.005, -1.01}, {2.675, 2.68},   {0.125, 0.13},  {-0.125, -0.13},
        {0.994999, 0.99}, {0.999, 1.00},   {0.005, 0.01},   {0.0049, 0},    {3 * 0.1, 0.3},
        {9999999.99 * 0.333, 3330000.00}, {3329956.70667, 3329956.71}, {12.5, 12.5},
        {1e20, 1e20},    {0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(roundCents(c.in), c.out) << number::general(c.in);
    // -0.004 rounds to zero, and that zero must be +0 rather than -0.
    EXPECT_FALSE(std::signbit(roundCents(-0.004))) << "no -0";
}

TEST_F(LineDatasetsTest, AmountsAreWholeCentsAtTheLineAndTotalsAreTheirSum)
{
    // 3 x 0.1 in doubles is 0.30000000000000004; the line keeps 0.3.
    setLine("SO", 1, 3, 0.1);
    EXPECT_EQ(lines_.lines("SO").field("JE").asDouble(), 0.3);
    setLine("SO", 2, 0.333, 3);     // 0.999
    setLine("SO", 3, 0.333, 3);     // 0.999
    EXPECT_EQ(lines_.lines("SO").field("JE").asDouble(), 1.0);
    // Each line is rounded before it enters the total, so the sum is 2.3 rather than 2.298.
    EXPECT_EQ(lines_.totals("SO").amount, 2.3) << "0.30 + 1.00 + 1.00, not 0.3 + 0.999 + 0.999";
    // A typed amount (money documents) is kept to the cent as well.
    auto& cw = lines_.lines("SK");
    cw.moveTo(1);
    // A typed amount on a money line is rounded at the post: 10.126 becomes 10.13, in the line and
    // in the total.
    cw.field("JE").setDouble(10.126);
    cw.post();
    EXPECT_EQ(cw.field("JE").asDouble(), 10.13);
    EXPECT_EQ(lines_.totals("SK").amount, 10.13);
}

TEST_F(LineDatasetsTest, LoadedLineKeepsItsStoredAmount)
{
    auto& ds = lines_.lines("YW");
    // The row is edited with JE set directly, so the post keeps 9 instead of 4 x 2.5 = 10; the
    // quantity still reaches the totals.
    ds.edit();
    // This value needs more than 32 bits and must read back unchanged.
    ds.field("ID").setInt(5'000'000'000LL); // stored line ids are 64-bit
    ds.field("SL").setDouble(4);
    ds.field("DJ").setDouble(2.5);
    ds.field("JE").setDouble(9);
    ds.post();
    EXPECT_EQ(ds.field("JE").asDouble(), 9);
    EXPECT_EQ(ds.field("ID").asInt(), 5'000'000'000LL);
    EXPECT_EQ(lines_.totals("YW").quantity, 4);
    EXPECT_EQ(lines_.totals("YW").amount, 9);
}

TEST_F(LineDatasetsTest, AppendedRowsCarryIdZero)
{
    auto& ds = lines_.lines("SK");
    // After append the dataset is back in Browse, and ID holds 0, not null.
    ds.append();
    EXPECT_EQ(ds.state(), db::Dataset::State::Browse);
    EXPECT_FALSE(ds.field("ID").isNull());
    EXPECT_EQ(ds.field("ID").asInt(), 0);
    // Money lines keep the amount total alone.
    ds.field("JE").setDouble(100);
    ds.post();
    ds.moveTo(1);
    ds.field("JE").setDouble(20.5);
    ds.post();
    EXPECT_EQ(lines_.totals("SK").amount, 120.5);
    ds.last();
    ds.remove();
    EXPECT_EQ(lines_.totals("SK").amount, 20.5);
    EXPECT_EQ(lines_.totals("FK").amount, 0);
}

TEST_F(LineDatasetsTest, SerialsOfADocumentAreLoadedOnDemand)
{
    // A second connection writes one serial for the document; the SO serials stay empty until
    // reopenSerials loads that document number.
    auto conn = db_.open();
    conn.execute("Insert Into 序列号草稿 (单据编号,序列号,商品ID) Values (?,?,?)",
                 {std::string("SO-141214-本地-001"), std::string("SN1"), std::int64_t(7)});
    EXPECT_EQ(lines_.serials("SO").recordCount(), 0);
    lines_.reopenSerials(conn, "SO", "SO-141214-本地-001");
    ASSERT_EQ(lines_.serials("SO").recordCount(), 1);
    EXPECT_EQ(lines_.serials("SO").field("序列号").asString(), "SN1");
    EXPECT_EQ(lines_.serials("SO").fieldCount(), 10);
    // byName with this name returns the same object as serials("SO"), and the SK kind has no
    // serials dataset, so asking for it throws Error.
    EXPECT_EQ(&lines_.byName("Q_XSXL"), &lines_.serials("SO"));
    EXPECT_THROW(lines_.serials("SK"), Error);
}
