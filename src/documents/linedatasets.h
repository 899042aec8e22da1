#pragma once
// The line datasets of the documents being edited (one per kind, opened from the templates YWD
// and CWD and detached), the serial datasets of the goods kinds, and the arithmetic that keeps
// each line's amount at quantity times price and the running totals of each kind by differences.
#include "localdb/connection.h"
#include "localdb/dataset.h"

#include <array>
#include <memory>
#include <string>
#include <string_view>

namespace vanta::documents {

// An amount of money in whole cents, rounded half away from zero as written in decimals (1.005 ->
// 1.01, -0.125 -> -0.13, never "-0"). Every amount a document stores, collects or gives back goes
// through it: a line's amount is rounded at the line and totals are sums of rounded lines.
// Amounts too large to carry cents in a double come back unchanged.
double roundCents(double amount);
// A quantity to three decimals at most, the same way.
double roundQuantity(double quantity);

struct RunningTotals {
    double quantity = 0; // goods kinds only
    double amount = 0;
};

class LineDatasets {
public:
    LineDatasets();
    ~LineDatasets();
    LineDatasets(const LineDatasets&) = delete;
    LineDatasets& operator=(const LineDatasets&) = delete;

    // Session opening: every line dataset from its template and every serial dataset (empty),
    // each detached right after. Throws vanta::Error when a template cannot be read.
    void open(db::Connection& conn);
    void close();

    // The line dataset of a kind code ("IO" .. "FK", "YW", "CW"); throws for an unknown code.
    db::Dataset& lines(std::string_view kindCode);
    // The line dataset by its name ("Q_JHD"); throws for an unknown name.
    db::Dataset& byName(std::string_view datasetName);
    // The serial dataset of a goods kind; throws for money kinds.
    db::Dataset& serials(std::string_view kindCode);

    const RunningTotals& totals(std::string_view kindCode) const;
    void resetTotals(std::string_view kindCode);
    // Back to the template's blank slots, cursor on the first; no handler runs, so the totals
    // stay as they are until resetTotals.
    void discardAll(std::string_view kindCode);
    // Loads the serial numbers stored for a document into the kind's serial dataset (an unknown
    // number gives an empty dataset).
    void reopenSerials(db::Connection& conn, std::string_view kindCode, const std::string& number);

    // The statement the serial datasets are read with.
    static std::string serialStatement();

private:
    struct Slot;
    Slot& slot(std::string_view kindCode);
    const Slot& slot(std::string_view kindCode) const;
    void attachHandlers(Slot& s);

    std::array<std::unique_ptr<Slot>, 9> slots_;
};

// Puts a draft's stored lines into a line dataset: the first `columns` columns of each row of st
// go into the fields of the same position, filling the template's blank slots first and
// appending when they run out; the cursor ends on the first line.
void fillLineSlots(db::Statement& st, db::Dataset& lines, int columns);

} // namespace vanta::documents
