// TF_POS's totals and cash plan: the plan's fields read into the sale's plan and written back,
// the rules run when a field is left (refusing an amount to collect or a cash part below 0), the
// account after the cash part.
#include "documents/pos/tf_pos.h"

#include "shell/tdm.h"
#include "base/number.h"
#include "documents/editor/ui_editorwindows.h"
#include "documents/linedatasets.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

namespace vanta {

void TF_POS::showTotals()
{
    const auto& t = ew_.data.lines.totals(documents::kPosKind);
    L_SumNumber->setText(QString::fromStdString(number::general(t.quantity)));
    L_SumMoney->setText(QString::fromStdString(number::general(t.amount)));
    readPlan();
    doc_.plan.recompute(t.amount);
    showPlan();
}

bool TF_POS::readPlan()
{
    struct Field {
        QLineEdit* edit;
        const char* caption;
        double& value;
    };
    const Field fields[] = {{NE_Del, "优惠亏损", doc_.plan.discount}, {NE_Add, "附加收入", doc_.plan.extra},
                            {NE_Money, "收款金额", doc_.plan.net},    {NEMoney, "现金款", doc_.plan.cash},
                            {NEAdd, "增往来", doc_.plan.increase},    {NEDel, "减定金", doc_.plan.decrease}};
    bool ok = true;
    for (const Field& f : fields) {
        const QString text = f.edit->text().trimmed();
        double v = 0;
        if (text.isEmpty() || number::parse(text.toStdString(), v)) {
            f.value = documents::roundCents(v);
            continue;
        }
        // The last value comes back; the plan stays as it was.
        f.edit->setText(QString::fromStdString(number::general(f.value)));
        warnLater(QString::fromUtf8(f.caption) + QStringLiteral("必须输入数字：“") + text +
                  QStringLiteral("”不是数字。"));
        ok = false;
    }
    return ok;
}

void TF_POS::warnLater(const QString& text)
{
    QMetaObject::invokeMethod(
        this, [this, text] { tdm_.SM().warning(text); }, Qt::QueuedConnection);
}

void TF_POS::showPlan()
{
    auto put = [](QLineEdit* e, double x) { e->setText(QString::fromStdString(number::general(x))); };
    put(NE_Del, doc_.plan.discount);
    put(NE_Add, doc_.plan.extra);
    put(NE_Money, doc_.plan.net);
    put(NEMoney, doc_.plan.cash);
    put(NEAdd, doc_.plan.increase);
    put(NEDel, doc_.plan.decrease);
}

void TF_POS::NE_DelExit()
{
    // A discount (or an extra income below 0) that would take the amount to collect below 0 is
    // refused: the fields get their last values back.
    const documents::CashPlan before = doc_.plan;
    const double total = ew_.data.lines.totals(documents::kPosKind).amount;
    readPlan();
    doc_.plan.recompute(total);
    if (doc_.plan.net < 0) {
        doc_.plan = before;
        warnLater(QString::fromUtf8(documents::kDueBelowZero));
    }
    showPlan();
}

void TF_POS::NEAddExit()
{
    readPlan();
    doc_.plan.increaseLeft();
    showPlan();
}

void TF_POS::NEDelExit()
{
    readPlan();
    doc_.plan.decreaseLeft();
    showPlan();
}

void TF_POS::NEMoneyExit()
{
    const documents::CashPlan before = doc_.plan;
    readPlan();
    if (doc_.plan.cash < 0) {
        doc_.plan = before;
        showPlan();
        warnLater(QString::fromUtf8(documents::kCashBelowZero));
        return;
    }
    doc_.plan.cashLeft();
    showPlan();
    const std::int64_t current = DBLCB_Account->currentData().toLongLong();
    std::int64_t listAccount = 0;
    if (tdm_.Q_ZH.active() && !tdm_.Q_ZH.isEmpty())
        listAccount = tdm_.Q_ZH.current().asInt("ID");
    const std::int64_t chosen =
        documents::accountAfterCash(doc_.plan.cash, current, tdm_.settings().posCollectionAccount, listAccount);
    const int i = DBLCB_Account->findData(QVariant::fromValue<qlonglong>(chosen));
    DBLCB_Account->setCurrentIndex(std::max(i, 0));
}

} // namespace vanta
