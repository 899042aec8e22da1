#pragma once
// Puts the list windows' openers (local documents, business history, stock query) and the refresh
// of the open local documents list into the main window's openers.
#include <memory>

namespace vanta {

class TDM;
struct EditorWindows;

// editors: the goods editors' share of the session (the local list edits goods drafts with it and
// its customer picker serves the lists' customer field).
void registerListWindows(TDM& tdm, std::shared_ptr<EditorWindows> editors);

} // namespace vanta
