#include "lists/tf_billlocal.h"

#include "shell/tdm.h"
#include "base/error.h"
#include "documents/editor/tf_business.h"
#include "documents/saving/pendingsend.h"
#include "grid/ui_gridbinding.h"

#include <QEventLoop>
#include <QPointer>
#include <QPushButton>

namespace vanta {

namespace {
QString qs(const std::string& s) { return QString::fromStdString(s); }
} // namespace

TF_BillLocal::TF_BillLocal(TDM& tdm, EditorWindows* editors, QWidget* parent)
    : DocumentListWindow(tdm, QStringLiteral("本地单据"),
                         {QStringLiteral("全部单据类型"), QStringLiteral("进货单"), QStringLiteral("进货退货单"),
                          QStringLiteral("销售单"), QStringLiteral("销售退货单"), QStringLiteral("收款单"),
                          QStringLiteral("付款单"), QStringLiteral("摆货单")},
                         QStringLiteral("重设(&S)"), lists::RedRows::UploadedDraft, parent),
      editors_(editors)
{
    setObjectName("TF_BillLocal");
    B_Edit = listButton(this, "B_Edit", QStringLiteral("修改(&E)"));
    B_Del = listButton(this, "B_Del", QStringLiteral("删除(&D)"));
    B_Requery = listButton(this, "B_Requery", QStringLiteral("刷新(&R)"));
    addButton(B_Edit);
    addButton(B_Del);
    addButton(B_Requery);
    connect(B_Edit, &QPushButton::clicked, this, [this] { B_EditClick(); });
    connect(B_Del, &QPushButton::clicked, this, [this] { B_DelClick(); });
    connect(B_Requery, &QPushButton::clicked, this, [this] { B_RequeryClick(); });
    finish();
}

lists::BoundQuery TF_BillLocal::query(const lists::DocumentFilter& filter) const
{
    return lists::localDocumentsQuery(filter);
}

bool TF_BillLocal::uploadedRow() const
{
    return ds_.active() && !ds_.isEmpty() && lists::isRedRow(lists::RedRows::UploadedDraft, ds_.current());
}

bool TF_BillLocal::collectedRow() const
{
    return ds_.active() && !ds_.isEmpty() && ds_.current().asString("收款状态") == "已收款";
}

void TF_BillLocal::refreshButtons()
{
    const bool rows = ds_.active() && !ds_.isEmpty();
    B_Del->setEnabled(rows);
    if (!rows)
        B_Edit->setEnabled(false);
    DocumentListWindow::refreshButtons();
}

void TF_BillLocal::dataChanged()
{
    DocumentListWindow::dataChanged();
    // Drafts already on the server, and POS sales collected, cannot be edited.
    B_Edit->setEnabled(ds_.active() && !ds_.isEmpty() && !uploadedRow() && !collectedRow());
}

void TF_BillLocal::B_EditClick()
{
    if (!ds_.active() || ds_.isEmpty() || uploadedRow() || collectedRow())
        return;
    const auto row = ds_.current();
    const std::string number = row.asString("单据编号");
    const QString typeName = qs(row.asString("单据类型"));
    // A row the list still shows although its draft went meanwhile (another program's upload or
    // clearing): the list is read again instead of opening an empty document under a dead number.
    try {
        db::Connection conn = tdm_.openLocal();
        const auto& family = row.asString("BillType") == "CW" ? documents::kMoneyFamily : documents::kGoodsFamily;
        const documents::DraftState state = documents::readDraftState(conn, family, number);
        if (!state.exists || state.uploaded) {
            tdm_.SM().warning(QStringLiteral("此单据已不在本地草稿中或已上传，列表已刷新。"));
            B_RequeryClick();
            return;
        }
    } catch (const Error& e) {
        tdm_.SM().error(qs(e.what()));
        return;
    }
    tdm_.session.currentDocumentKind = number.substr(0, 2);
    if (row.asString("BillType") == "CW") {
        // A saved draft shows its new values even if the money editor did not refresh the list.
        if (tdm_.openers.moneyDraft && tdm_.openers.moneyDraft(tdm_, qs(number), typeName))
            B_RequeryClick();
    } else if (editors_) {
        TF_Business* editor = nullptr;
        try {
            editor = TF_Business::openDraft(tdm_, *editors_, qs(number), typeName, this);
        } catch (const Error& e) {
            tdm_.SM().error(qs(e.what()));
            return;
        }
        // Modal: the list waits until the editor is closed and freed.
        editor->setAttribute(Qt::WA_DeleteOnClose);
        QPointer<TF_Business> alive(editor);
        QEventLoop loop;
        connect(editor, &QObject::destroyed, &loop, &QEventLoop::quit);
        editor->show();
        if (alive)
            loop.exec();
    }
    showTotals();
}

void TF_BillLocal::B_DelClick()
{
    if (!ds_.active() || ds_.isEmpty())
        return;
    if (!tdm_.SM().question(QStringLiteral("是否要删除此单据？")))
        return;
    const auto row = ds_.current();
    try {
        db::Connection conn = tdm_.openLocal();
        lists::deleteLocalDraft(conn, row.asString("BillType"), row.asString("单据编号"));
    } catch (const Error& e) {
        tdm_.SM().error(qs(e.what())); // "单据删除失败！", or why a collected sale stays
        return;
    }
    // The row goes from the list in memory; the list is not queried again.
    ds_.remove();
    ds_.acceptChanges(); // the draft is gone from the file too
    refreshButtons();
    grid_->syncFromDataset();
    // An editor showing the draft follows.
    DraftsChange change;
    change.source = this;
    notifyDraftsChanged(tdm_, change);
}

void TF_BillLocal::B_RequeryClick()
{
    if (!ds_.active())
        return;
    try {
        db::Connection conn = tdm_.openLocal();
        lists::RequeryKeepRow(ds_, conn);
    } catch (const Error& e) {
        tdm_.SM().error(qs(e.what()));
    }
    refreshButtons();
    grid_->syncFromDataset();
}

} // namespace vanta
