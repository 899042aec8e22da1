#pragma once
// TF_SelectGoods "选择库存商品": the goods picker. Lists Q_KCSP narrowed by warehouse, one of six
// search fields and the stock condition; choosing a row writes a priced line into the caller's
// line dataset through AddGoodsLine.
#include "documents/addgoodsline.h"
#include "documents/pickers/ui_pickerdialog.h"

class QCheckBox;

namespace vanta {

namespace documents {
struct EditorData;
}

class TF_SelectGoods : public PickerDialog {
    Q_OBJECT
public:
    TF_SelectGoods(TDM& tdm, documents::EditorData& data, QWidget* parent = nullptr);

    QComboBox* DBLCB_Storage;
    QCheckBox* C_IsZero;

    // Set by the caller before each showing.
    void setCaller(const std::string& kindCode, const std::string& customerKey);
    // The warehouse chooser's key; 0 = all warehouses of the store.
    std::int64_t chosenWarehouseId() const;
    // The line context the picker holds (kind, customer, prices), also used by scans.
    lists::GoodsLineContext& lineContext();
    // Runs AddGoodsLine for a row of Q_KCSP into the line dataset of the caller's kind; false
    // (nothing changed) when the kind has none. Throws vanta::Error when the price cannot be had.
    bool addLine(int goodsRow);

    void B_SelectClick();
    void B_RequeryClick();

protected:
    void applyFilter() override;
    void choose() override;
    bool extraKey(int key) override;
    void showEvent(QShowEvent* event) override;

private:
    void fillWarehouses();
    void refreshContext();

    documents::EditorData& data_;
    lists::GoodsLineContext ctx_;
};

} // namespace vanta
