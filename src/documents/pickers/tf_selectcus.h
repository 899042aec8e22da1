#pragma once
// TF_SelectCus "选择客户": the customer picker over Q_KH (quick search or one of three fields),
// and the default customer of new documents, written to Set.ini by "设为默认(&D)".
#include "documents/pickers/ui_pickerdialog.h"

namespace vanta {

namespace documents {
struct EditorData;
}

class TF_SelectCus : public PickerDialog {
    Q_OBJECT
public:
    TF_SelectCus(TDM& tdm, documents::EditorData& data, QWidget* parent = nullptr);

    QLabel* L_Custom;
    QPushButton* B_Default;

    // Shows the picker modally with a search text (empty: the one left from last time) and the
    // caret after it; true when the user chose a customer (Q_KH's current row).
    bool pick(const QString* searchText = nullptr);
    // ID and 名称 of the chosen (current) customer.
    std::string currentId() const;
    std::string currentName() const;

    void B_SelectClick();
    void B_DefaultClick();
    void B_RequeryClick();

protected:
    void applyFilter() override;
    void choose() override;
    bool extraKey(int key) override;

private:
    documents::EditorData& data_;
};

} // namespace vanta
