/*
 * Builds a text picture of a window for comparison with a recorded file. Every line goes through
 * line(), which replaces today's date. widgets walks the child tree recursively with describe and
 * ownText. focusChain follows nextInFocusChain. walk presses keys while a timer closes any popup
 * or modal dialog. After each key, newMessages adds the scripted messages recorded since its last
 * call. compareWithRecorded either writes the dump or reports the first differing lines.
 */
#include "support/ui/windowdump.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSplitter>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <cstdlib>

namespace vanta::test {

namespace {

// Today in every form the windows show or number with.
QString withoutToday(QString s)
{
    const QDate today = QDate::currentDate();
    // The yyMMdd form catches the six date digits inside document numbers as well as full dates.
    for (const char* form : {"yyyy/MM/dd", "yyyy-MM-dd", "yyMMdd"})
        s.replace(today.toString(QString::fromLatin1(form)), QStringLiteral("<today>"));
    return s;
}

// Only the off state is written, e.g. flag(false, "hidden") gives " hidden" and flag(true, …)
// gives nothing.
QString flag(bool on, const char* name) { return on ? QString() : QStringLiteral(" ") + QString::fromLatin1(name); }

QString quoted(const QString& s)
{
    QString t = s;
    // Newlines are escaped so that each widget stays on a single dump line.
    t.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    return QLatin1Char('"') + t + QLatin1Char('"');
}

QString tableText(const QTableView* t)
{
    const QAbstractItemModel* m = t->model();
    if (!m)
        return {};
    QStringList heads;
    for (int c = 0; c < m->columnCount(); ++c)
        heads << m->headerData(c, Qt::Horizontal).toString() + QLatin1Char(':') + QString::number(t->columnWidth(c)) +
                     (t->isColumnHidden(c) ? QStringLiteral("(hidden)") : QString());
    // A view with no current index reports current=-1,-1.
    QString s = QStringLiteral(" rows=") + QString::number(m->rowCount()) + QStringLiteral(" current=") +
                QString::number(t->currentIndex().row()) + QLatin1Char(',') +
                QString::number(t->currentIndex().column()) + QStringLiteral(" columns=[") +
                heads.join(QStringLiteral(", ")) + QLatin1Char(']');
    for (int r = 0; r < m->rowCount(); ++r) {
        QStringList cells;
        bool any = false;
        for (int c = 0; c < m->columnCount(); ++c) {
            const QString v = m->data(m->index(r, c)).toString();
            cells << v;
            // Column 0 does not count, so a row whose only text is in the first column, or which
            // is empty, is left out.
            any = any || (c > 0 && !v.isEmpty());
        }
        if (any)
            s += QStringLiteral("\n      row ") + QString::number(r) + QStringLiteral(": ") +
                 cells.join(QLatin1Char('|'));
    }
    return s;
}

QString ownText(const QWidget* w)
{
    // The casts are tried in order; QToolButton must come before QAbstractButton because it is a
    // subclass and would otherwise get the plainer form.
    if (auto* t = qobject_cast<const QTableView*>(w))
        return tableText(t);
    if (auto* l = qobject_cast<const QLabel*>(w))
        return QLatin1Char(' ') + quoted(l->text());
    if (auto* e = qobject_cast<const QLineEdit*>(w))
        return QLatin1Char(' ') + quoted(e->text()) + (e->isReadOnly() ? QStringLiteral(" readonly") : QString());
    if (auto* c = qobject_cast<const QComboBox*>(w))
        return QLatin1Char(' ') + quoted(c->currentText()) + QStringLiteral(" items=") + QString::number(c->count());
    if (auto* sp = qobject_cast<const QAbstractSpinBox*>(w))
        return QLatin1Char(' ') + quoted(sp->text());
    if (auto* g = qobject_cast<const QGroupBox*>(w))
        return QLatin1Char(' ') + quoted(g->title());
    if (auto* tb = qobject_cast<const QToolButton*>(w))
        return QLatin1Char(' ') + quoted(tb->text()) + QStringLiteral(" arrow=") + QString::number(tb->arrowType());
    if (auto* b = qobject_cast<const QAbstractButton*>(w))
        return QLatin1Char(' ') + quoted(b->text()) +
               (b->isCheckable() ? (b->isChecked() ? " checked" : " unchecked") : "");
    if (auto* sp = qobject_cast<const QSplitter*>(w)) {
        QStringList sizes;
        for (int v : sp->sizes())
            sizes << QString::number(v);
        return QStringLiteral(" sizes=") + sizes.join(QLatin1Char(','));
    }
    if (auto* menu = qobject_cast<const QMenu*>(w)) {
        QStringList acts;
        for (const QAction* a : menu->actions())
            acts << a->objectName() + QLatin1Char('=') + quoted(a->text()) + flag(a->isEnabled(), "disabled");
        return QStringLiteral(" actions=[") + acts.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    return {};
}

QString focusPolicyName(Qt::FocusPolicy p)
{
    switch (p) {
    case Qt::TabFocus:
        return QStringLiteral("tab");
    case Qt::ClickFocus:
        return QStringLiteral("click");
    case Qt::StrongFocus:
        return QStringLiteral("strong");
    case Qt::WheelFocus:
        return QStringLiteral("wheel");
    default:
        // NoFocus and any other policy value both print as none.
        return QStringLiteral("none");
    }
}

} // namespace

std::vector<DumpKey> repeatedKey(const char* name, int key, int count)
{
    // count copies of the same key, e.g. ("Tab", Qt::Key_Tab, 3) gives three Tab presses.
    return std::vector<DumpKey>(static_cast<std::size_t>(count), DumpKey{name, key});
}

std::vector<DumpKey> functionKeys()
{
    return {{"F1", Qt::Key_F1},     {"F2", Qt::Key_F2},   {"F3", Qt::Key_F3},   {"F4", Qt::Key_F4},
            {"F5", Qt::Key_F5},     {"F6", Qt::Key_F6},   {"F7", Qt::Key_F7},   {"F8", Qt::Key_F8},
            {"F9", Qt::Key_F9},     {"F10", Qt::Key_F10}, {"F11", Qt::Key_F11}, {"F12", Qt::Key_F12},
            {"Esc", Qt::Key_Escape}};
}

QString widgetPath(const QWidget* window, const QWidget* w)
{
    if (!w)
        return QStringLiteral("(none)");
    QStringList parts;
    // A widget that is neither the window nor inside it is described from its own top-level
    // window.
    const QWidget* top = window->isAncestorOf(w) || w == window ? window : w->window();
    // The walk stops before top, so the window's own name is never part of the path. For example,
    // an edit "qty" in an unnamed QFrame gives "QFrame/qty".
    for (const QWidget* p = w; p && p != top; p = p->parentWidget())
        parts.prepend(p->objectName().isEmpty() ? QString::fromLatin1(p->metaObject()->className()) : p->objectName());
    // An empty path means w is the top itself.
    const QString path = parts.isEmpty() ? QStringLiteral("(window)") : parts.join(QLatin1Char('/'));
    return top == window ? path : QStringLiteral("outside:") + top->objectName() + QLatin1Char('/') + path;
}

WindowDump::WindowDump(QWidget* window, ScriptedMessages& messages)
    : window_(window), messages_(messages), seen_(messages.messages().size())
{
}

void WindowDump::line(const QString& s) { text_ += withoutToday(s) + QLatin1Char('\n'); }

QString WindowDump::describe(QWidget* w) const
{
    // The position is given in the window's coordinates, so it does not depend on where the window
    // sits on screen.
    const QPoint at = w->mapTo(window_, QPoint(0, 0));
    return QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(' ') +
           (w->objectName().isEmpty() ? QStringLiteral("-") : w->objectName()) +
           flag(w->isVisibleTo(window_), "hidden") + flag(w->isEnabled(), "disabled") + QStringLiteral(" @") +
           QString::number(at.x()) + QLatin1Char(',') + QString::number(at.y()) + QLatin1Char(' ') +
           QString::number(w->width()) + QLatin1Char('x') + QString::number(w->height()) + ownText(w);
}

void WindowDump::widgets(const QString& heading)
{
    line(QStringLiteral("== widgets: ") + heading);
    line(QStringLiteral("window ") + describe(window_) + QStringLiteral(" title=") + quoted(window_->windowTitle()));
    struct Walker {
        WindowDump& dump;
        void visit(QWidget* parent, int depth)
        {
            for (QObject* o : parent->children()) {
                auto* w = qobject_cast<QWidget*>(o);
                // Child windows such as dialogs and menus are skipped here; menus are listed
                // separately below.
                if (!w || w->isWindow())
                    continue;
                // Indentation is two spaces per level of nesting, starting at two for the window's
                // direct children.
                dump.line(QString(depth * 2, QLatin1Char(' ')) + dump.describe(w));
                visit(w, depth + 1);
            }
        }
    };
    Walker{*this}.visit(window_, 1);
    // Menus are windows of their own: their entries are written with the button they belong to.
    for (QMenu* m : window_->findChildren<QMenu*>())
        line(QStringLiteral("  menu ") + (m->objectName().isEmpty() ? QStringLiteral("-") : m->objectName()) +
             ownText(m));
}

void WindowDump::focusChain()
{
    line(QStringLiteral("== focus chain"));
    QWidget* w = window_;
    // The guard caps the walk at 1000 steps in case the chain never leads back to the window.
    for (int guard = 0; guard < 1000; ++guard) {
        w = w->nextInFocusChain();
        if (!w || w == window_)
            break;
        // Only widgets inside the window that can take focus are listed; hidden or disabled ones
        // are still listed, with flags.
        if (window_->isAncestorOf(w) && w->focusPolicy() != Qt::NoFocus)
            line(QStringLiteral("  ") + widgetPath(window_, w) + QLatin1Char(' ') + focusPolicyName(w->focusPolicy()) +
                 flag(w->isVisibleTo(window_), "hidden") + flag(w->isEnabled(), "disabled"));
    }
}

QString WindowDump::newMessages()
{
    QStringList out;
    const auto& all = messages_.messages();
    for (; seen_ < all.size(); ++seen_) {
        // kinds is indexed by the Kind value, so its order must match the enum: Warning, Question,
        // Error, Information.
        static const char* kinds[] = {"warning", "question", "error", "information"};
        out << QString::fromLatin1(kinds[static_cast<int>(all[seen_].kind)]) + QLatin1Char(' ') +
                   quoted(all[seen_].text);
    }
    return out.join(QStringLiteral("; "));
}

void WindowDump::walk(const QString& heading, QWidget* start, const std::vector<DumpKey>& keys)
{
    line(QStringLiteral("== walk: ") + heading + QStringLiteral(" from ") + widgetPath(window_, start));
    // The result is dropped so that messages from before the walk do not show up on the first
    // key's line.
    newMessages();
    if (start)
        start->setFocus();
    // The short wait lets the focus change be processed before the first key.
    QTest::qWait(20);
    // Dialogs that come up modal (pickers, the collection) are noted and closed.
    QStringList dialogs;
    QTimer closer;
    // The timer fires inside the event loops of the waits and of any modal dialog's own loop, so a
    // blocking dialog is closed from within.
    closer.setInterval(5);
    QObject::connect(&closer, &QTimer::timeout, [&dialogs, this] {
        if (QWidget* popup = QApplication::activePopupWidget()) {
            dialogs << QStringLiteral("popup ") + widgetPath(window_, popup);
            popup->close();
        }
        QWidget* modal = QApplication::activeModalWidget();
        // The window itself is left alone if it is the modal one.
        if (!modal || modal == window_)
            return;
        dialogs << QStringLiteral("dialog ") + (modal->objectName().isEmpty()
                                                    ? QString::fromLatin1(modal->metaObject()->className())
                                                    : modal->objectName());
        // A QDialog is rejected, as if cancelled; other modal widgets are just closed.
        if (auto* d = qobject_cast<QDialog*>(modal))
            d->reject();
        else
            modal->close();
    });
    closer.start();
    for (const DumpKey& k : keys) {
        QWidget* target = QApplication::focusWidget();
        // Keys go to the focused widget only when it is inside the window; otherwise they go to
        // the window itself.
        if (!target || !(target == window_ || window_->isAncestorOf(target)))
            target = window_;
        QTest::keyClick(target, static_cast<Qt::Key>(k.key), k.modifiers);
        QTest::qWait(15);
        QWidget* now = QApplication::focusWidget();
        if (!now || !(now == window_ || window_->isAncestorOf(now))) {
            // A dialog closed: the window is active again, as when staff click back into it
            // (the offscreen platform gives the focus back at its own pace).
            QApplication::setActiveWindow(window_->window());
            window_->window()->activateWindow();
            QTest::qWait(15);
            now = QApplication::focusWidget();
        }
        QString s =
            QStringLiteral("  ") + QString::fromLatin1(k.name) + QStringLiteral(" -> ") + widgetPath(window_, now);
        // The nearest enclosing table view gives the current cell, e.g. when the focus is on a
        // cell editor.
        for (QWidget* p = now; p; p = p->parentWidget())
            if (auto* t = qobject_cast<QTableView*>(p)) {
                s += QStringLiteral(" cell ") + QString::number(t->currentIndex().row()) + QLatin1Char(',') +
                     QString::number(t->currentIndex().column());
                break;
            }
        const QString said = newMessages();
        if (!said.isEmpty())
            s += QStringLiteral(" | ") + said;
        if (!dialogs.isEmpty())
            s += QStringLiteral(" | ") + dialogs.join(QStringLiteral(", "));
        // Cleared after each key so that a line lists only the dialogs that key brought up.
        dialogs.clear();
        line(s);
    }
    closer.stop();
}

std::string compareWithRecorded(const QString& dump, const std::string& testsPath)
{
    const QString path =
        QString::fromUtf8(VANTA_SOURCE_DIR) + QStringLiteral("/tests/") + QString::fromStdString(testsPath);
    const char* record = std::getenv("VANTA_RECORD_DUMPS");
    // Recording happens only when the variable is exactly "1"; any other value compares instead.
    if (record && std::string(record) == "1") {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile out(path);
        // Truncate replaces any earlier recording completely.
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return "cannot write " + path.toStdString();
        out.write(dump.toUtf8());
        return {};
    }
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        return "no recorded dump at " + path.toStdString() + " (VANTA_RECORD_DUMPS=1 records it)";
    const QStringList want = QString::fromUtf8(in.readAll()).split(QLatin1Char('\n'));
    const QStringList got = dump.split(QLatin1Char('\n'));
    std::string diff;
    int shown = 0;
    // Lines are compared by position, numbered from 1, and at most 12 differences are reported. A
    // side that is shorter shows (end).
    for (int i = 0; i < std::max(want.size(), got.size()) && shown < 12; ++i) {
        const QString a = i < want.size() ? want[i] : QStringLiteral("(end)");
        const QString b = i < got.size() ? got[i] : QStringLiteral("(end)");
        if (a == b)
            continue;
        diff += "line " + std::to_string(i + 1) + "\n  recorded: " + a.toStdString() +
                "\n  now:      " + b.toStdString() + "\n";
        ++shown;
    }
    // Empty only when every line matched.
    return diff;
}

} // namespace vanta::test
