/*
 * Converts stored yuan amounts to whole cents and back to text, merges a shift's local drafts with
 * the server's copies, and sums them into the shift figures. mergeDocuments runs first and
 * decides, for each document number, whose amounts computeFigures adds. Every amount goes through
 * centsOf before it is summed, so the totals are exact integers. CashCount turns the counted
 * drawer into cents and into the "face×pieces" text that the shift report parses back.
 */
#include "documents/shift/shiftfigures.h"

#include "documents/linedatasets.h"

#include <cmath>
#include <cstdlib>
#include <set>
#include <unordered_map>

namespace vanta::shift {

Cents centsOf(double yuan)
{
    // Rounded as every amount of a document is (1.005 is 1.01 as written, not 1.00 as the double
    // 100.4999… would give), then taken as a whole number of cents.
    return static_cast<Cents>(std::llround(documents::roundCents(yuan) * 100.0));
}

std::string formatCents(Cents cents)
{
    const bool negative = cents < 0;
    // The magnitude is computed as -(cents+1)+1 in unsigned arithmetic, so the most negative value
    // does not overflow when negated. Example: -5 gives a = 5, whole part "0" and fraction "05",
    // so the result is "-0.05".
    const unsigned long long a = negative ? static_cast<unsigned long long>(-(cents + 1)) + 1 : static_cast<unsigned long long>(cents);
    std::string frac = std::to_string(a % 100);
    if (frac.size() < 2)
        frac.insert(0, "0");
    return (negative ? "-" : "") + std::to_string(a / 100) + "." + frac;
}

std::optional<Cents> parseCents(const std::string& text)
{
    // Blanks are skipped at both ends, and a sign is optional. Example: " -12.3 " reads 12 whole
    // and 3 in one fractional digit, which is scaled to 30, giving -1230.
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    Cents whole = 0;
    int digits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        // The check runs before each digit is appended, so whole stays at most about 10^12 and
        // whole * 100 still fits in 64 bits.
        if (whole > 100000000000LL)
            return std::nullopt;
        whole = whole * 10 + (text[i++] - '0');
        ++digits;
    }
    Cents frac = 0;
    int fracDigits = 0;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            if (++fracDigits > 2)
                return std::nullopt;
            frac = frac * 10 + (text[i++] - '0');
        }
    }
    while (i < text.size() && text[i] == ' ')
        ++i;
    if (i != text.size() || (digits == 0 && fracDigits == 0))
        return std::nullopt;
    if (fracDigits == 1)
        frac *= 10;
    const Cents v = whole * 100 + frac;
    return negative ? -v : v;
}

std::vector<ShiftDocument> mergeDocuments(const std::vector<ShiftDocument>& local,
                                          const std::vector<ShiftDocument>& server)
{
    std::unordered_map<std::string, const ShiftDocument*> onServer;
    for (const auto& d : server)
        onServer.emplace(d.number, &d);
    std::vector<ShiftDocument> out;
    std::set<std::string> seen;
    // A number already taken skips any later draft with that number. A draft with no server row
    // keeps its own amounts. Server rows whose number no draft has are dropped, so the server
    // cannot add a document. If the server lists a number twice, emplace keeps the first row.
    for (const auto& d : local) {
        if (!seen.insert(d.number).second)
            continue;
        auto it = onServer.find(d.number);
        if (it == onServer.end()) {
            out.push_back(d);
            out.back().fromServer = false;
        } else {
            out.push_back(*it->second);
            out.back().kind = d.kind; // the kind is the draft's: a server row cannot turn a sale into a refund
            out.back().fromServer = true;
        }
    }
    return out;
}

ShiftFigures computeFigures(const std::vector<ShiftDocument>& documents, Cents openingFloat)
{
    ShiftFigures f;
    f.openingFloat = openingFloat;
    for (const auto& d : documents) {
        (d.fromServer ? f.serverDocuments : f.localDocuments)++;
        switch (d.kind) {
        case DocKind::Sale:
            ++f.sales;
            f.grossSales += centsOf(d.gross);
            f.discounts += centsOf(d.discount);
            f.extraIncome += centsOf(d.extra);
            f.cashIn += centsOf(d.cash);
            f.onAccount += centsOf(d.onAccount);
            f.fromDeposit += centsOf(d.fromDeposit);
            break;
        case DocKind::Refund:
            ++f.refunds;
            f.refundAmount += centsOf(d.amount);
            f.cashOut += centsOf(d.cash);
            break;
        case DocKind::Receipt:
            ++f.receipts;
            f.receiptAmount += centsOf(d.amount);
            f.cashIn += centsOf(d.amount);
            break;
        case DocKind::Payment:
            ++f.payments;
            f.paymentAmount += centsOf(d.amount);
            f.cashOut += centsOf(d.amount);
            break;
        }
    }
    // Sales and refunds move only their cash part, while receipts and payments count as cash in
    // full. Example: a float of 500.00, one sale with 80.00 cash and one payment of 30.00 give
    // 50000 + 8000 - 3000 = 55000 cents.
    f.expectedCash = f.openingFloat + f.cashIn - f.cashOut;
    return f;
}

const std::array<const char*, 8>& denominationCaptions()
{
    static const std::array<const char*, 8> captions = {"100", "50", "20", "10", "5", "1", "0.5", "0.1"};
    return captions;
}

Cents CashCount::cents() const
{
    // A typed sum wins even when pieces are filled in too. Otherwise, for example, 3 pieces of 100
    // and 4 of 0.1 give 3×10000 + 4×10 = 30040 cents.
    if (total)
        return *total;
    Cents sum = 0;
    for (std::size_t i = 0; i < pieces.size(); ++i)
        sum += kDenominations[i] * pieces[i];
    return sum;
}

std::string CashCount::describe() const
{
    if (total)
        return {};
    std::string out;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (pieces[i] == 0)
            continue;
        if (!out.empty())
            out += ' ';
        out += std::string(denominationCaptions()[i]) + "×" + std::to_string(pieces[i]);
    }
    return out;
}

} // namespace vanta::shift
