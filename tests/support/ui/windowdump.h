#pragma once
// A text picture of a window, to compare what staff see and where their keys go before and after
// a change of the code behind it: every widget (class, name, shown, enabled, text, geometry and a
// grid's cells), the focus chain, and walks of keys from the starting focus (where the focus is
// after each key, which messages the scripted message service recorded and which dialog came
// up). Today's date is written as <today>, so a picture holds from one day to the next.
#include "support/ui/scriptedmessages.h"

#include <QString>

#include <string>
#include <vector>

class QWidget;

namespace vanta::test {

struct DumpKey {
    const char* name;
    int key;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};

// Tab and Enter pressed `count` times; F1 to F12 and then Esc.
std::vector<DumpKey> repeatedKey(const char* name, int key, int count);
std::vector<DumpKey> functionKeys();

class WindowDump {
public:
    WindowDump(QWidget* window, ScriptedMessages& messages);

    // Every widget of the window under a heading.
    void widgets(const QString& heading);
    // The widgets the focus visits inside the window, from the window's focus on.
    void focusChain();
    // Puts the focus on `start` and presses each key at whatever has the focus then. A dialog
    // that comes up modal is written down and closed (rejected) so the walk goes on; questions
    // take the scripted service's answers.
    void walk(const QString& heading, QWidget* start, const std::vector<DumpKey>& keys);

    const QString& text() const { return text_; }

private:
    void line(const QString& s);
    QString describe(QWidget* w) const;
    QString newMessages();

    QWidget* window_;
    ScriptedMessages& messages_;
    std::size_t seen_ = 0;
    QString text_;
};

// The path of a widget inside a window: object names (class names for unnamed widgets) from the
// window down; "outside:" and the path from its top window for a widget elsewhere.
QString widgetPath(const QWidget* window, const QWidget* w);

// Compares a dump with its recorded file (a path under the source tree's tests/). With
// VANTA_RECORD_DUMPS=1 in the environment the file is written instead. Returns an empty text when
// they are the same, else the first lines that differ.
std::string compareWithRecorded(const QString& dump, const std::string& testsPath);

} // namespace vanta::test
