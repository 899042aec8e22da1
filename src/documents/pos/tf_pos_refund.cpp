// TF_POS's refund command: the refund dialog against a receipt, guarded by the permission to
// make sales returns.
#include "documents/pos/tf_pos.h"

#include "shell/tdm.h"
#include "documents/pos/tf_refund.h"

#include <QSpinBox>

namespace vanta {

void TF_POS::B_ReturnClick()
{
    if (!tdm_.permitted("销售退货单")) {
        tdm_.SM().warning(QStringLiteral("您没有权限执行此功能。"));
        return;
    }
    // The sale on screen stays as it is: the refund is a document of its own.
    TF_Refund dialog(tdm_, pw_.printReceipt, NE_pgH->value(), this);
    dialog.exec();
}

} // namespace vanta
