/*
 * Builds the business-history list on top of DocumentListWindow and adds a per-document sync. The
 * constructor passes the type captions and the posted-document red-row mode, adds the sync button,
 * then lets finish() place print and exit and run the first query. query() supplies the SQL the
 * base's B_QueryClick opens. SyncBill downloads the current row's document again over a
 * TableTransfer on a local connection and re-reads the list, keeping the row.
 */
#include "lists/tf_billindex.h"

#include "shell/tdm.h"
#include "base/error.h"
#include "lists/documentsync.h"
#include "grid/ui_gridbinding.h"
#include "sync/tabletransfer.h"

#include <QPushButton>
#include <QTableView>

namespace vanta {

TF_BillIndex::TF_BillIndex(TDM& tdm, QWidget* parent)
    : DocumentListWindow(tdm, QStringLiteral("经营历程"),
                         {QStringLiteral("全部单据类型"), QStringLiteral("采购订单"), QStringLiteral("进货单"),
                          QStringLiteral("进货退货单"), QStringLiteral("现款进货单"), QStringLiteral("现款退货单"),
                          QStringLiteral("销售单"), QStringLiteral("销售退货单"), QStringLiteral("零售单"),
                          QStringLiteral("零售退货单"), QStringLiteral("期初入库单"), QStringLiteral("报溢单"),
                          QStringLiteral("获赠单"), QStringLiteral("报损单"), QStringLiteral("借出单"),
                          QStringLiteral("赠送单"), QStringLiteral("收款单"), QStringLiteral("付款单"),
                          QStringLiteral("摆货单")},
                         QStringLiteral("重设(&R)"), lists::RedRows::PostedDocument, parent)
{
    setObjectName("TF_BillIndex");
    // Added before finish(), which appends print and exit, so sync sits ahead of them in the
    // button row.
    B_Sync = listButton(this, "B_Sync", QStringLiteral("同步单据(&S)"));
    addButton(B_Sync);
    connect(B_Sync, &QPushButton::clicked, this, [this] { B_SyncClick(); });
    // The date with its time of day.
    std::vector<DatasetColumn> columns = model_->columns();
    // Column 1 is 单据日期 in the base's column list; only this list shows its time of day.
    columns[1].format = QStringLiteral("yyyy-mm-dd hh:mm:ss");
    model_->setColumns(std::move(columns));
    SDBG->setColumnWidth(1, 140);
    // Must come last: it sets the date range, resets the filters and runs the first query.
    finish();
}

lists::BoundQuery TF_BillIndex::query(const lists::DocumentFilter& filter) const
{
    return lists::businessHistoryQuery(filter);
}

void TF_BillIndex::refreshButtons()
{
    B_Sync->setEnabled(ds_.active() && !ds_.isEmpty());
    DocumentListWindow::refreshButtons();
}

void TF_BillIndex::B_SyncClick()
{
    if (!ds_.active() || ds_.isEmpty())
        return;
    const auto row = ds_.current();
    // BillType of the row is passed as the family that names the server tables.
    SyncBill(row.asString("单据编号"), row.asString("BillType"));
    showTotals();
}

void TF_BillIndex::SyncBill(const std::string& number, const std::string& family)
{
    // Checked before the question, so an offline user is never asked to confirm.
    if (!tdm_.session.online()) {
        tdm_.SM().warning(QStringLiteral("连接服务器失败！"));
        return;
    }
    if (!tdm_.SM().question(QStringLiteral("是否要同步此单据？")))
        return;
    try {
        db::Connection conn = tdm_.openLocal();
        server::TableTransfer transfer(tdm_.IHTTP(), tdm_.link(), conn, tdm_.programFolder());
        // The list is read again only after a complete download; on any exception the catch skips
        // it.
        lists::syncServerDocument(conn, transfer, family, number);
        lists::RequeryKeepRow(ds_, conn);
    } catch (const std::exception& e) {
        // Rolled back: the local copy is as it was.
        tdm_.SM().error(QStringLiteral("单据同步失败！\n") + QString::fromStdString(e.what()));
        return;
    }
    // Runs only on success, so the message follows a list already showing the new copy.
    refreshButtons();
    grid_->syncFromDataset();
    tdm_.SM().warning(QStringLiteral("单据同步成功。"));
}

} // namespace vanta
