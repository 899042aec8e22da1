#include "shell/ui_draftwatch.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

#include <vector>

namespace vanta {

void notifyDraftsChanged(TDM& tdm, const DraftsChange& change)
{
    // Collected first: a follower may open or close windows while it follows.
    std::vector<QPointer<QWidget>> followers;
    for (QWidget* w : QApplication::allWidgets())
        if (dynamic_cast<DraftFollower*>(w) && w != change.source)
            followers.emplace_back(w);
    for (const QPointer<QWidget>& w : followers)
        if (w)
            if (auto* f = dynamic_cast<DraftFollower*>(w.data()))
                f->followDrafts(tdm, change);
}

} // namespace vanta
