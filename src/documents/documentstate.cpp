/*
 * Resets or fills a window's document state when a blank or a stored document is shown.
 */
#include "documents/documentstate.h"

namespace vanta::documents {

void DocumentState::startBlank()
{
    stored = false;
    uploaded = false;
    collected = false;
    modified = false;
    deletedLines.clear();
    // The new plan keeps only the follower; every amount returns to 0.
    plan = CashPlan(plan.follower);
}

void DocumentState::showStored(bool isUploaded, bool isCollected)
{
    stored = true;
    uploaded = isUploaded;
    collected = isCollected;
    modified = false;
    deletedLines.clear();
}

void DocumentState::setCustomer(const std::string& key, const std::string& name)
{
    customerKey = key;
    // Key "-1" means no customer, so no name is kept for it.
    customerName = key == "-1" ? std::string() : name;
}

} // namespace vanta::documents
