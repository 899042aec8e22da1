#pragma once
// Lists and open editors follow what happens to the local drafts elsewhere: an upload renumbers
// drafts and marks them uploaded, clearing or a delete in another window removes them, a
// download changes the copies the lists show. The command that changed them tells every open
// follower; each looks at the drafts itself.
#include <map>
#include <string>

namespace vanta {

class TDM;

struct DraftsChange {
    std::map<std::string, std::string> renamed; // draft number -> the number it has now
    const void* source = nullptr;               // the window that made the change (not told)
};

// A window that follows the drafts (a list, an editor).
class DraftFollower {
public:
    virtual ~DraftFollower() = default;
    virtual void followDrafts(TDM& tdm, const DraftsChange& change) = 0;
};

// Tells every open window of the session that follows the drafts.
void notifyDraftsChanged(TDM& tdm, const DraftsChange& change = {});

} // namespace vanta
