/*
 * Runs open once when the single-shot timer set to pauseMs times out.
 */
#include "documents/ui_typeahead.h"

namespace vanta {

TypeAhead::TypeAhead(QObject* owner, std::function<void()> open, int pauseMs) : timer_(owner)
{
    timer_.setSingleShot(true);
    timer_.setInterval(pauseMs);
    QObject::connect(&timer_, &QTimer::timeout, owner, std::move(open));
}

} // namespace vanta
