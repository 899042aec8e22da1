#pragma once
// What a document window shows of its document, kept here and not in the state of its controls:
// whether it is stored as a local draft, on the server or collected (a POS sale that was paid),
// whether it changed since it was shown, its customer, the stored lines taken out of it and its
// cash plan. The window writes its controls from this state; saving and the commands read it.
#include "documents/cashplan.h"

#include <string>

namespace vanta::documents {

struct DocumentState {
    explicit DocumentState(CashPlan::Follower follower = CashPlan::Follower::Increase) : plan(follower) {}

    bool stored = false;            // a local draft of the shown number exists
    bool uploaded = false;          // the draft is on the server: shown, never saved again
    bool collected = false;         // a POS sale that was paid: viewed and reprinted only
    bool modified = false;          // changed since it was shown
    std::string customerKey = "-1"; // "-1": no customer
    std::string customerName;       // the name of customerKey, empty without one
    std::string deletedLines;       // ",12,15": ids of stored lines taken out since it was shown
    CashPlan plan;

    // A blank document: nothing stored, uploaded, collected, changed or taken out, the plan at 0
    // (the customer is the caller's to set).
    void startBlank();
    // A stored draft as it was read: not changed, nothing taken out.
    void showStored(bool uploaded, bool collected);
    void setCustomer(const std::string& key, const std::string& name);
    bool hasCustomer() const { return customerKey != "-1"; }
    // A save may write it: it is neither on the server nor collected.
    bool savable() const { return !uploaded && !collected; }
    // Its local draft may be deleted: a collected sale only once the server has it.
    bool deletable() const { return stored && (!collected || uploaded); }
};

} // namespace vanta::documents
