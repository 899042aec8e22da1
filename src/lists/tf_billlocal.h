#pragma once
// TF_BillLocal "本地单据": the goods and money drafts of this computer, with view, edit, delete,
// refresh and print. Uploaded drafts have a red row number and cannot be edited.
#include "lists/ui_documentlist.h"

namespace vanta {

struct EditorWindows;

class TF_BillLocal : public DocumentListWindow {
    Q_OBJECT
public:
    // editors: the goods editors' share of the session (null: editing a goods draft does nothing).
    TF_BillLocal(TDM& tdm, EditorWindows* editors, QWidget* parent = nullptr);

    QPushButton* B_Edit;
    QPushButton* B_Del;
    QPushButton* B_Requery;

    void B_EditClick();
    void B_DelClick();
    // RequeryKeepRow on Q_CG (also run by the editors after they saved or deleted a draft).
    void B_RequeryClick();

protected:
    lists::BoundQuery query(const lists::DocumentFilter& filter) const override;
    std::pair<std::string, std::string> suffixes() const override { return {"草稿", "草稿"}; }
    void refreshButtons() override;
    void dataChanged() override;

private:
    bool uploadedRow() const;
    bool collectedRow() const; // a POS sale collected: viewed in the POS window, never edited

    EditorWindows* editors_;
};

} // namespace vanta
