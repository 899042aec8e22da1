// The shift's figures from a table of documents, to the cent; the count; the merging of local
// drafts with the server's copies (each number once, the server's amounts where it has them).
#include "documents/shift/shiftfigures.h"

#include <gtest/gtest.h>

using namespace vanta::shift;

namespace {

ShiftDocument sale(const std::string& no, double gross, double discount, double extra, double cash, double onAccount = 0,
                   double deposit = 0)
{
    ShiftDocument d;
    d.number = no;
    d.kind = DocKind::Sale;
    d.gross = gross;
    d.discount = discount;
    d.extra = extra;
    d.amount = gross - discount + extra;
    d.cash = cash;
    d.onAccount = onAccount;
    d.fromDeposit = deposit;
    return d;
}

ShiftDocument money(const std::string& no, DocKind kind, double amount, double cash = 0)
{
    ShiftDocument d;
    d.number = no;
    d.kind = kind;
    d.amount = amount;
    d.cash = cash;
    return d;
}

} // namespace

TEST(ShiftFigures, SumsEveryKindToTheCent)
{
    // Amounts whose double sums drift (0.1 + 0.2, 19.99 × n) still add up to the cent.
    const std::vector<ShiftDocument> docs = {
        sale("SO-1", 100.10, 5.00, 2.00, 97.10),
        sale("SO-2", 0.20, 0, 0, 0.20),
        sale("SO-3", 59.97, 0.97, 0, 40.00, 19.00),
        sale("SO-4", 19.99, 0, 0.01, 0, 0, 20.00),
        money("SB-1", DocKind::Refund, 19.99, 19.99),
        money("SK-1", DocKind::Receipt, 300.05),
        money("FK-1", DocKind::Payment, 12.34),
    };
    const ShiftFigures f = computeFigures(docs, 50000); // 500.00 float
    EXPECT_EQ(f.sales, 4);
    EXPECT_EQ(f.refunds, 1);
    EXPECT_EQ(f.receipts, 1);
    EXPECT_EQ(f.payments, 1);
    EXPECT_EQ(f.grossSales, 18026);  // 100.10 + 0.20 + 59.97 + 19.99
    EXPECT_EQ(f.discounts, 597);
    EXPECT_EQ(f.extraIncome, 201);
    EXPECT_EQ(f.refundAmount, 1999);
    EXPECT_EQ(f.receiptAmount, 30005);
    EXPECT_EQ(f.paymentAmount, 1234);
    EXPECT_EQ(f.cashIn, 9710 + 20 + 4000 + 30005);
    EXPECT_EQ(f.cashOut, 1999 + 1234);
    EXPECT_EQ(f.onAccount, 1900);
    EXPECT_EQ(f.fromDeposit, 2000);
    EXPECT_EQ(f.expectedCash, 50000 + f.cashIn - f.cashOut);
    EXPECT_EQ(formatCents(f.expectedCash), "905.02");
}

TEST(ShiftFigures, EmptyShiftExpectsTheFloat)
{
    const ShiftFigures f = computeFigures({}, 20000);
    EXPECT_EQ(f.sales + f.refunds + f.receipts + f.payments, 0);
    EXPECT_EQ(f.expectedCash, 20000);
}

TEST(ShiftFigures, CentsRoundHalfAwayFromZeroAndFormat)
{
    struct Case {
        double yuan;
        Cents cents;
        const char* shown;
    } cases[] = {{0, 0, "0.00"},           {0.1 + 0.2, 30, "0.30"}, {-10, -1000, "-10.00"},
                 {3329956.70667, 332995671, "3329956.71"}, {0.125, 13, "0.13"}, {-0.125, -13, "-0.13"},
                 {-0.05, -5, "-0.05"},     {1e9, 100000000000, "1000000000.00"},
                 // As written, not as the double holds it (1.005 is 1.00499999… in binary).
                 {1.005, 101, "1.01"},     {-1.005, -101, "-1.01"}, {2.675, 268, "2.68"}};
    for (const auto& c : cases) {
        EXPECT_EQ(centsOf(c.yuan), c.cents) << c.yuan;
        EXPECT_EQ(formatCents(c.cents), c.shown) << c.yuan;
    }
}

TEST(ShiftFigures, ParsesTypedAmounts)
{
    struct Case {
        const char* text;
        std::optional<Cents> cents;
    } cases[] = {{"12.3", 1230}, {"-10", -1000}, {"0.05", 5}, {".5", 50}, {"7.", 700}, {" 1 ", 100},
                 {"", std::nullopt}, {"1.234", std::nullopt}, {"1,000", std::nullopt}, {"abc", std::nullopt},
                 {"-", std::nullopt}, {"1e3", std::nullopt}};
    for (const auto& c : cases)
        EXPECT_EQ(parseCents(c.text), c.cents) << c.text;
}

TEST(ShiftFigures, CountsByDenominationOrAsOneSum)
{
    CashCount count;
    count.pieces = {3, 1, 0, 2, 0, 4, 1, 3}; // 300 + 50 + 20 + 4 + 0.5 + 0.3
    EXPECT_EQ(count.cents(), 37480);
    EXPECT_EQ(count.describe(), "100×3 50×1 10×2 1×4 0.5×1 0.1×3");
    count.total = 99999;
    EXPECT_EQ(count.cents(), 99999); // a typed sum wins over the pieces
    EXPECT_EQ(count.describe(), "");
    EXPECT_EQ(CashCount{}.cents(), 0);
}

TEST(ShiftFigures, MergeCountsEachNumberOnceWithTheServersAmounts)
{
    // SO-2 was uploaded: its server copy replaces the draft. SO-1 is listed twice (a sale
    // collected twice under one number) and counts once. SO-9 is on the server only (another
    // till's sale): not this till's, not counted.
    const std::vector<ShiftDocument> local = {sale("SO-1", 10, 0, 0, 10), sale("SO-1", 10, 0, 0, 10),
                                              sale("SO-2", 20, 0, 0, 20), money("SK-1", DocKind::Receipt, 5)};
    ShiftDocument serverSo2 = sale("SO-2", 20, 0, 0, 20);
    serverSo2.cash = 15; // what the server holds is what counts
    serverSo2.onAccount = 5;
    const std::vector<ShiftDocument> server = {serverSo2, sale("SO-9", 99, 0, 0, 99), money("SK-1", DocKind::Receipt, 5)};
    const auto merged = mergeDocuments(local, server);
    ASSERT_EQ(merged.size(), 3u);
    EXPECT_EQ(merged[0].number, "SO-1");
    EXPECT_FALSE(merged[0].fromServer);
    EXPECT_TRUE(merged[1].fromServer);
    EXPECT_EQ(merged[1].cash, 15);
    EXPECT_EQ(merged[2].kind, DocKind::Receipt);
    const ShiftFigures f = computeFigures(merged, 0);
    EXPECT_EQ(f.sales, 2);
    EXPECT_EQ(f.grossSales, 3000);
    EXPECT_EQ(f.cashIn, 1000 + 1500 + 500);
    EXPECT_EQ(f.onAccount, 500);
    EXPECT_EQ(f.serverDocuments, 2);
    EXPECT_EQ(f.localDocuments, 1);
}
