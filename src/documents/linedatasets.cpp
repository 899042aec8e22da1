/*
 * Keeps one line dataset per document kind, plus a serial dataset for goods kinds. Dataset
 * handlers keep each kind's running quantity and amount totals in step with edits, inserts and
 * deletes. Amounts are rounded to cents and quantities to thousandths. Rounding works from the
 * amount's printed decimal digits rather than its binary value. fillLineSlots copies statement
 * rows into a line dataset, reusing the records it already has.
 */
#include "documents/linedatasets.h"

#include "base/error.h"
#include "documents/documentkind.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vanta::documents {

namespace {

// The amount rounded half away from zero to `places` decimals, as its decimal digits read.
double roundDecimals(double amount, int places)
{
    // Zero, NaN and infinities come back as they are, except that -0 becomes 0.
    if (!std::isfinite(amount) || amount == 0)
        return amount == 0 ? 0 : amount;
    // The decimal digits the amount stands for (15 significant ones, as it is written and shown),
    // so that 1.005, held in binary as 1.00499999…, rounds as the 1.005 it was typed as.
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.14e", std::fabs(amount)); // d.dddddddddddddde±XX
    char digits[16];
    int n = 0;
    for (const char* p = buf; *p && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9')
            digits[n++] = *p;
    const int exponent = std::atoi(std::strchr(buf, 'e') + 1);
    // Example with 1.005 and 2 places: digits 100500000000000, exponent 0, whole 3, units 100.
    // digits[3] is '5', so units becomes 101, giving 1.01.
    const int whole = exponent + 1 + places; // digits before the rounding position
    // Values whose 15 digits all lie above the rounding place, such as large amounts, are returned
    // unchanged.
    if (whole >= n)
        return amount; // no digit below the last place
    long long units = 0;
    for (int i = 0; i < whole; ++i)
        units = units * 10 + (digits[i] - '0');
    // When whole is negative the value lies wholly below half a unit of the last place, so units
    // stays 0. For example 0.0004 at 2 places gives whole -1 and returns 0. 0.006 gives whole 0;
    // digit '6' makes units 1, returning 0.01.
    if (whole >= 0 && digits[whole] >= '5')
        ++units;
    if (units == 0)
        return 0;
    double scale = 1;
    for (int i = 0; i < places; ++i)
        scale *= 10;
    const double rounded = static_cast<double>(units) / scale;
    // The sign is put back afterwards, so halves round away from zero for negative amounts too.
    return amount < 0 ? -rounded : rounded;
}

} // namespace

double roundCents(double amount) { return roundDecimals(amount, 2); }

double roundQuantity(double quantity) { return roundDecimals(quantity, 3); }

struct LineDatasets::Slot {
    const DocumentKind* kind = nullptr;
    db::Dataset lines;
    std::unique_ptr<db::Dataset> serials; // goods kinds only
    RunningTotals totals;
    // The quantity and amount the row being edited had when its edit began.
    double previousQuantity = 0;
    double previousAmount = 0;
};

LineDatasets::LineDatasets()
{
    // Slot i takes the i-th kind from allKinds.
    const auto kinds = allKinds();
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        auto s = std::make_unique<Slot>();
        s->kind = &kinds[i];
        if (s->kind->family == Family::Goods)
            s->serials = std::make_unique<db::Dataset>();
        slots_[i] = std::move(s);
        // The handlers capture the Slot by reference. This holds because the Slot lives on the
        // heap, behind its unique_ptr.
        attachHandlers(*slots_[i]);
    }
}

LineDatasets::~LineDatasets() = default;

std::string LineDatasets::serialStatement()
{
    return "Select 序列号,分店ID,仓库ID,仓库名称,商品ID,商品名称,成本,目的仓库ID,单价,单据编号 From 序列号草稿 "
           "Where 单据编号=?";
}

void LineDatasets::attachHandlers(Slot& s)
{
    db::Dataset& ds = s.lines;
    const bool goods = s.kind->family == Family::Goods;

    // The row's values are saved before an edit so the field-change handlers can add only the
    // difference to the totals.
    ds.setBeforeEdit([&s, goods](db::Dataset& d) {
        if (goods)
            s.previousQuantity = d.field("SL").asDouble();
        s.previousAmount = d.field("JE").asDouble();
    });
    ds.setBeforeDelete([&s, goods](db::Dataset& d) {
        if (goods)
            s.totals.quantity -= d.field("SL").asDouble();
        // A deleted row's quantity and amount are taken off the totals.
        s.totals.amount = roundCents(s.totals.amount - d.field("JE").asDouble());
    });
    ds.setAfterInsert([](db::Dataset& d) {
        d.field("ID").setInt(0);
        // Each inserted row gets ID 0 and is posted at once.
        d.post();
    });
    ds.setFieldChange("JE", [&s](db::Dataset& d) {
        // A line's amount is whole cents however it came (typed, or quantity times price).
        const double amount = roundCents(d.field("JE").asDouble());
        if (!d.field("JE").isNull() && amount != d.field("JE").asDouble())
            d.field("JE").setDouble(amount);
        // Example: total 10.00, row previously 3.00, new JE 5.00 gives total 12.00. previousAmount
        // becomes 5.00, so the next change to the same row counts from there.
        s.totals.amount = roundCents(amount + (s.totals.amount - s.previousAmount));
        s.previousAmount = amount;
    });
    if (!goods)
        return;
    ds.setFieldChange("SL", [&s](db::Dataset& d) {
        const double quantity = roundQuantity(d.field("SL").asDouble());
        if (!d.field("SL").isNull() && quantity != d.field("SL").asDouble())
            d.field("SL").setDouble(quantity);
        // The quantity total is not rounded, unlike the amount total.
        s.totals.quantity = quantity + (s.totals.quantity - s.previousQuantity);
        s.previousQuantity = quantity;
        // A quantity change recomputes JE as price times the rounded quantity. JE's own handler
        // then updates the amount total.
        d.field("JE").setDouble(roundCents(d.field("DJ").asDouble() * quantity));
    });
    ds.setFieldChange("DJ", [](db::Dataset& d) {
        d.field("JE").setDouble(roundCents(d.field("SL").asDouble() * d.field("DJ").asDouble()));
    });
}

void LineDatasets::open(db::Connection& conn)
{
    for (auto& s : slots_) {
        const bool goods = s->kind->family == Family::Goods;
        // Goods kinds read YWD; the other kinds read CWD.
        s->lines.open(conn, goods ? "Select * From YWD" : "Select * From CWD");
        if (s->serials)
            s->serials->open(conn, serialStatement(), {std::string()});
    }
}

void LineDatasets::close()
{
    for (auto& s : slots_) {
        s->lines.close();
        if (s->serials)
            s->serials->close();
    }
}

LineDatasets::Slot& LineDatasets::slot(std::string_view kindCode)
{
    for (auto& s : slots_)
        if (s->kind->code == kindCode)
            return *s;
    // An unknown kind code throws instead of returning a slot.
    throw Error("未知的单据类型：" + std::string(kindCode));
}

const LineDatasets::Slot& LineDatasets::slot(std::string_view kindCode) const
{
    return const_cast<LineDatasets*>(this)->slot(kindCode);
}

db::Dataset& LineDatasets::lines(std::string_view kindCode)
{
    return slot(kindCode).lines;
}

db::Dataset& LineDatasets::byName(std::string_view datasetName)
{
    for (auto& s : slots_) {
        // Line and serial dataset names are searched across the slots in order, and the first
        // match wins.
        if (s->kind->lineDataset == datasetName)
            return s->lines;
        if (s->serials && s->kind->serialDataset == datasetName)
            return *s->serials;
    }
    throw Error("未知的数据集：" + std::string(datasetName));
}

db::Dataset& LineDatasets::serials(std::string_view kindCode)
{
    auto& s = slot(kindCode);
    // Kinds that are not goods have no serial dataset, so asking for one throws.
    if (!s.serials)
        throw Error("收付款单没有序列号：" + std::string(kindCode));
    return *s.serials;
}

const RunningTotals& LineDatasets::totals(std::string_view kindCode) const
{
    return slot(kindCode).totals;
}

void LineDatasets::resetTotals(std::string_view kindCode)
{
    slot(kindCode).totals = RunningTotals{};
}

void LineDatasets::discardAll(std::string_view kindCode)
{
    slot(kindCode).lines.discardAll();
}

void LineDatasets::reopenSerials(db::Connection& conn, std::string_view kindCode, const std::string& number)
{
    db::Dataset& ds = serials(kindCode);
    ds.setStatement(serialStatement(), {number});
    ds.reopen(conn);
}

void fillLineSlots(db::Statement& st, db::Dataset& lines, int columns)
{
    lines.first();
    bool firstRow = true;
    while (st.step()) {
        // The first statement row overwrites the first record. Each later row moves to the next
        // record, or appends one past the last. Records beyond the statement's row count stay as
        // they were.
        if (!firstRow) {
            if (lines.recNo() >= lines.recordCount())
                lines.append();
            else
                lines.next();
        }
        firstRow = false;
        lines.edit();
        for (int i = 0; i < columns && i < lines.fieldCount(); ++i)
            lines.field(i).setValue(st.value(i));
        lines.post();
    }
    lines.first();
}

} // namespace vanta::documents
