#pragma once
// TF_BillIndex "经营历程": the server documents held locally, newest first, with view, print and
// the refresh of one document's local copy from the server (SyncBill).
#include "lists/ui_documentlist.h"

namespace vanta {

class TF_BillIndex : public DocumentListWindow {
    Q_OBJECT
public:
    explicit TF_BillIndex(TDM& tdm, QWidget* parent = nullptr);

    QPushButton* B_Sync;

    void B_SyncClick();
    // Downloads the document again (header and lines) in place of the local copy; the local copy
    // stays as it was when anything fails.
    void SyncBill(const std::string& number, const std::string& family);

protected:
    lists::BoundQuery query(const lists::DocumentFilter& filter) const override;
    std::pair<std::string, std::string> suffixes() const override { return {"单据", "款单"}; }
    void refreshButtons() override;
};

} // namespace vanta
