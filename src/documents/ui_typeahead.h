#pragma once
// Type-ahead into a picker: the picker opens once typing pauses for a moment, so that every key
// typed (or an input method's whole word) becomes its search text, instead of the first key
// opening it and the rest landing nowhere.
#include <QTimer>

#include <functional>

namespace vanta {

class TypeAhead {
public:
    TypeAhead(QObject* owner, std::function<void()> open, int pauseMs = 250);
    // A key grew the text: (re)start the wait.
    void typed() { timer_.start(); }
    // The text was settled another way (left, saved, chosen): no picker from this typing.
    void cancel() { timer_.stop(); }

private:
    QTimer timer_;
};

} // namespace vanta
