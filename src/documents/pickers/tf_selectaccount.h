#pragma once
// TF_SelectAccount "选择账户": picks cash and bank accounts (Q_ZH) straight into the current line
// of the calling money document's account line dataset.
#include "documents/pickers/ui_pickerdialog.h"

namespace vanta {

namespace documents {
struct EditorData;
}

class TF_SelectAccount : public PickerDialog {
    Q_OBJECT
public:
    TF_SelectAccount(TDM& tdm, documents::EditorData& data, QWidget* parent = nullptr);

    // Set by the caller before showing: "SK", "FK" or "CW" selects the target line dataset.
    QString kind;
    // The row (1-based) of the target dataset the last account went into; 0 when none.
    int lastFilledRow = 0;

    // Pick and continue (B_Select, F8): the account into the current line, then the next line
    // (a new one after the last); the picker stays open.
    void B_SelectClick();
    void B_RequeryClick();

protected:
    void applyFilter() override;
    // Pick and close (Enter, double click).
    void choose() override;
    bool extraKey(int key) override;

private:
    db::Dataset* target();
    void writeAccount(db::Dataset& target);

    documents::EditorData& data_;
};

} // namespace vanta
