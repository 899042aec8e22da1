/*
 * Goods picker over Q_KCSP, with a warehouse chooser filled from Q_CK for the session's store and
 * a zero-stock checkbox. applyFilter combines warehouse, search field, search text and stock
 * condition into one GoodsFilter. Choosing runs addLine, which calls AddGoodsLine into the line
 * dataset of the caller's kind, using ctx_ refreshed from the session each time. setCaller must
 * come before each showing: it sets the kind and customer and clears both chosen flags. showEvent
 * waits for loading and refills the warehouses before the base class filters, and the picker
 * closes only after a line was added.
 */
#include "documents/pickers/tf_selectgoods.h"

#include "shell/tdm.h"
#include "base/error.h"
#include "documents/saving/documentsave.h"
#include "documents/editordata.h"
#include "documents/ui_customerwait.h"
#include "grid/gridops.h"
#include "documents/goodsstock.h"
#include "sync/tabletransfer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>

namespace vanta {

namespace {

// The serial flag as a tick rather than a word.
class TickDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QString displayText(const QVariant& value, const QLocale&) const override
    {
        // The text "True" or "1" shows a tick; any other value, including an empty one, shows
        // nothing.
        const QString t = value.toString();
        return (t == QLatin1String("True") || t == QLatin1String("1")) ? QStringLiteral("√") : QString();
    }
};

// Q_CK row of an id, or 0.
int warehouseRow(const db::Dataset& ck, std::int64_t id)
{
    // Rows are numbered from 1, so 0 can only mean that no row has this ID; with duplicate IDs the
    // first row is returned.
    for (int n = 1; n <= ck.recordCount(); ++n)
        if (ck.row(n).asInt("ID") == id)
            return n;
    return 0;
}

} // namespace

TF_SelectGoods::TF_SelectGoods(TDM& tdm, documents::EditorData& data, QWidget* parent)
    : PickerDialog(tdm, data.Q_KCSP, QStringLiteral("选择库存商品"),
                   {QStringLiteral("按拼音过滤"), QStringLiteral("按名称过滤"), QStringLiteral("按条形码过滤"),
                    QStringLiteral("按型号过滤"), QStringLiteral("按产地过滤"), QStringLiteral("按助记码过滤")},
                   QStringLiteral("查找范围(F2)                 内容(F3)                                仓库(F4)"), parent),
      data_(data)
{
    setObjectName("TF_SelectGoods");
    resize(820, 480);
    DBLCB_Storage = new QComboBox(this);
    DBLCB_Storage->setObjectName("DBLCB_Storage");
    DBLCB_Storage->setMinimumWidth(120);
    topRow_->insertWidget(2, DBLCB_Storage);
    C_IsZero = new QCheckBox(QStringLiteral("显示零库存商品"), this);
    C_IsZero->setObjectName("C_IsZero");
    topRow_->addWidget(C_IsZero);
    B_Select->setText(QStringLiteral("选中(F8)"));

    setColumns({column("Num", QStringLiteral("行号(F1)")),
                column("序列号管理", QStringLiteral("SN")),
                column("仓库", QStringLiteral("仓库")),
                column("名称", QStringLiteral("商品名称")),
                column("库存数量", QStringLiteral("库存余量")),
                column("条形码", QStringLiteral("条形码")),
                column("规格型号", QStringLiteral("规格型号")),
                column("产地", QStringLiteral("产地"))});
    SDBG->setItemDelegateForColumn(1, new TickDelegate(SDBG));
    SDBG->setColumnWidth(1, 32);
    SDBG->setColumnWidth(2, 80);
    SDBG->setColumnWidth(3, 170);
    SDBG->setColumnWidth(4, 70);
    SDBG->setColumnWidth(5, 120);
    SDBG->setColumnWidth(6, 90);

    // The configured goods warehouse is preselected; its name is the default warehouse name
    // (empty when it is not one of the store's warehouses).
    fillWarehouses();
    const std::int64_t configured = tdm_.settings().goodsWarehouse;
    // findData gives -1 when the configured warehouse is not listed, and std::max turns that into
    // the first item.
    DBLCB_Storage->setCurrentIndex(std::max(0, DBLCB_Storage->findData(QVariant::fromValue<qlonglong>(configured))));
    ctx_.defaultWarehouseId = configured;
    // The name is set only when Q_CK has that ID, so defaultWarehouseId can hold an ID whose name
    // stays unset.
    if (int row = warehouseRow(tdm_.Q_CK, configured); row > 0)
        ctx_.defaultWarehouseName = tdm_.Q_CK.row(row).asString("名称");

    connect(DBLCB_Storage, &QComboBox::activated, this, [this] { applyFilter(); });
    connect(C_IsZero, &QCheckBox::clicked, this, [this] { applyFilter(); });
    connect(B_Requery, &QPushButton::clicked, this, [this] { B_RequeryClick(); });
    previewKeysOf(this);
    applyFilter();
    data_.afterLoading.push_back([self = QPointer<TF_SelectGoods>(this)] {
        if (self)
            self->applyFilter();
    });
}

void TF_SelectGoods::fillWarehouses()
{
    // The selection is kept across refills by its ID; if that warehouse is no longer listed, -1
    // again falls back to the first item.
    const QVariant keep = DBLCB_Storage->currentData();
    DBLCB_Storage->clear();
    const std::string store = tdm_.session.branchStoreId;
    const db::Dataset& ck = tdm_.Q_CK;
    for (int n = 1; n <= ck.recordCount(); ++n) {
        const db::RowView r = ck.row(n);
        // The row with ID 0 is always listed. Any other warehouse is listed only when its 分店ID, as
        // text, equals the store ID; 分店ID 3 matches "3".
        if (r.asInt("ID") != 0 && std::to_string(r.asInt("分店ID")) != store)
            continue;
        DBLCB_Storage->addItem(QString::fromStdString(r.asString("名称")), QVariant::fromValue<qlonglong>(r.asInt("ID")));
    }
    if (keep.isValid())
        DBLCB_Storage->setCurrentIndex(std::max(0, DBLCB_Storage->findData(keep)));
}

void TF_SelectGoods::setCaller(const std::string& kindCode, const std::string& customerKey)
{
    ctx_.kindCode = kindCode;
    ctx_.customerKey = customerKey;
    chosen = false;
    ctx_.chosen = false;
}

std::int64_t TF_SelectGoods::chosenWarehouseId() const
{
    const QVariant v = DBLCB_Storage->currentData();
    // No items means no current data, which gives 0, the same as the all-warehouses entry.
    return v.isValid() ? v.toLongLong() : 0;
}

void TF_SelectGoods::refreshContext()
{
    ctx_.currentDocumentKind = tdm_.session.currentDocumentKind;
    // atoll gives 0 for a store ID that does not start with a number.
    ctx_.storeId = std::atoll(tdm_.session.branchStoreId.c_str());
    ctx_.online = tdm_.session.online();
    // One value: the ordinary request limit (under the customer's wait), not a table download's.
    ctx_.tableQuery = [this](const std::string& sql) { return tdm_.IHTTP().lookup(tdm_.link().gatewayTarget(), sql); };
    ctx_.goOffline = [this] {
        tdm_.session.goOffline();
        // Both the session and the context are marked offline before the warning is shown.
        ctx_.online = false;
        tdm_.SM().warning(QString::fromUtf8(documents::kOfflineNotice));
    };
    ctx_.confirmOtherPrice = [this](const std::string& question) {
        return tdm_.SM().question(QString::fromStdString(question));
    };
}

lists::GoodsLineContext& TF_SelectGoods::lineContext()
{
    refreshContext();
    return ctx_;
}

void TF_SelectGoods::applyFilter()
{
    lists::GoodsFilter f;
    f.warehouseId = chosenWarehouseId();
    f.searchField = CB_Find->currentIndex();
    f.searchText = E_Find->text().toStdString();
    f.stockOnly = !C_IsZero->isChecked();
    // Before the goods are loaded only the button state is refreshed.
    if (ds_.active()) // before the goods are in there is nothing to narrow
        lists::applyGoodsFilter(ds_, f);
    refreshSelectState();
}

bool TF_SelectGoods::addLine(int goodsRow)
{
    const std::string& code = ctx_.kindCode;
    // Only these six goods kinds have a line to fill. Any other kind returns false before the
    // context is touched.
    if (code != "IO" && code != "IB" && code != "SO" && code != "SB" && code != "YW" && code != "PG")
        return false;
    refreshContext();
    db::Dataset& target = data_.lines.lines(code);
    try {
        CustomerWait wait(tdm_); // the customer price
        lists::AddGoodsLine(target, ds_.row(goodsRow), ctx_);
    } catch (...) {
        if (target.state() != db::Dataset::State::Browse)
            target.cancel();
        throw;
    }
    // AddGoodsLine reports through ctx_.chosen whether a line was written, and that becomes the
    // picker's result.
    chosen = ctx_.chosen;
    return true;
}

void TF_SelectGoods::B_SelectClick()
{
    if (ds_.isEmpty())
        return;
    try {
        // recNo is the current row of the filtered goods list, the one shown selected in the grid.
        addLine(ds_.recNo());
    } catch (const lists::PriceDeclined&) {
        return; // the cashier said no: nothing added, the picker stays open
    } catch (const Error& e) {
        // A failed customer price: nothing added, the picker stays open.
        tdm_.SM().error(QString::fromStdString(e.what()));
        return;
    }
    // The dialog is accepted only after addLine returned without throwing.
    accept();
}

void TF_SelectGoods::choose()
{
    B_SelectClick();
}

bool TF_SelectGoods::extraKey(int key)
{
    if (key == Qt::Key_F8) {
        B_SelectClick();
        return true;
    }
    if (key == Qt::Key_F4) {
        // F4 focuses the warehouse chooser, matching the 仓库(F4) label.
        DBLCB_Storage->setFocus();
        return true;
    }
    return false;
}

void TF_SelectGoods::B_RequeryClick()
{
    if (!tdm_.session.online())
        return;
    data_.finishLoading();
    try {
        db::Connection conn = tdm_.openLocal();
        server::TableTransfer transfer(tdm_.IHTTP(), tdm_.link(), conn, tdm_.programFolder());
        transfer.batch("仓库", "*");
        transfer.batch("商品信息", "ID,商品分类ID,拼音首码,名称,单位,助记码,条形码,品牌,配置,零售价,包换期,保修期,"
                                  "分店ID,系列,型号,产地,序列号管理,系统编号,价格方案ID");
        lists::RequeryKeepRow(ds_, conn);
        // Q_CK is reloaded too, after the 仓库 table is downloaded, so the chooser refill below
        // lists the new warehouses.
        lists::RequeryKeepRow(tdm_.Q_CK, conn);
    } catch (const Error& e) {
        tdm_.SM().error(QString::fromStdString(e.what()));
    }
    // The refill and refilter also run after a failed download, reflecting whatever the datasets
    // now hold.
    fillWarehouses();
    applyFilter();
}

void TF_SelectGoods::showEvent(QShowEvent* event)
{
    // The refill runs before the base showEvent, because the base calls applyFilter, which reads
    // the chooser.
    data_.finishLoading(); // the goods may still be coming in: they are waited for
    fillWarehouses();
    PickerDialog::showEvent(event);
}

} // namespace vanta
