#pragma once
// What the shift window shows as its figures, read from its labels, to compare two windows.
#include <QLabel>
#include <QString>
#include <QWidget>

#include <vector>

namespace vanta::test {

inline std::vector<QString> shownFigures(const QWidget& shiftWindow)
{
    std::vector<QString> v;
    for (const char* n : {"L_Sales", "L_Refunds", "L_Gross", "L_Discount", "L_Extra", "L_RefundAmount", "L_Receipts",
                          "L_Payments", "L_CashIn", "L_CashOut", "L_OnAccount", "L_Expected"})
        v.push_back(shiftWindow.findChild<QLabel*>(QString::fromLatin1(n))->text());
    return v;
}

} // namespace vanta::test
