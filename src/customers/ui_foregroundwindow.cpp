/*
 * Reads the desktop's foreground window over xcb for the pop-up poll. The source interns two atoms
 * once. Each current() call then reads the active-window property on the root window, falls back
 * to walking up from the input focus, and reads the window's WM_CLASS and title; every request
 * waits for its reply. Replies are held by Reply and freed when it goes out of scope. The factory
 * functions return null unless the application runs on the xcb platform with a connection that has
 * no error.
 */
#include "customers/ui_foregroundwindow.h"

#include <QGuiApplication>
#include <QString>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace vanta {

namespace {

// One xcb reply, freed with free() as xcb asks.
template <class T>
struct Reply {
    T* p = nullptr;
    explicit Reply(T* r) : p(r) {}
    ~Reply() { std::free(p); }
    Reply(const Reply&) = delete;
    Reply& operator=(const Reply&) = delete;
    T* operator->() const { return p; }
    explicit operator bool() const { return p != nullptr; }
};

class XcbForegroundWindow : public customers::ForegroundWindowSource {
public:
    explicit XcbForegroundWindow(xcb_connection_t* c) : c_(c)
    {
        const xcb_setup_t* setup = xcb_get_setup(c_);
        // The first screen listed in the setup supplies the root window, which is where the
        // active-window property is read.
        root_ = xcb_setup_roots_iterator(setup).data->root;
        // Either atom may come back as NONE; activeWindow and property then return nothing for it.
        activeWindow_ = atom("_NET_ACTIVE_WINDOW");
        netWmName_ = atom("_NET_WM_NAME");
    }

    std::optional<customers::ForegroundWindow> current() override
    {
        // An xcb connection error does not clear, so once it is set every call returns nullopt.
        if (xcb_connection_has_error(c_))
            return std::nullopt;
        xcb_window_t w = activeWindow();
        if (w == XCB_WINDOW_NONE)
            w = focusedTopLevel();
        if (w == XCB_WINDOW_NONE)
            return std::nullopt;
        customers::ForegroundWindow out;
        out.id = w;
        // The class is requested as STRING; a reply of any other format reads as empty, which
        // leaves both names empty.
        const std::string cls = property(w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING);
        // WM_CLASS: the instance name and the class name, each ended by a zero byte.
        const auto zero = cls.find('\0');
        out.instanceName = cls.substr(0, zero);
        // For "abc\0Abc\0" the instance is "abc" and the class "Abc"; with no zero byte the whole
        // value becomes the instance name and the class stays empty.
        if (zero != std::string::npos) {
            std::string rest = cls.substr(zero + 1);
            out.className = rest.substr(0, rest.find('\0'));
        }
        out.title = title(w);
        return out;
    }

private:
    // Interned even when no client has used the name yet: a window manager or the chat program
    // may set it later in the session.
    xcb_atom_t atom(const char* name)
    {
        // only_if_exists is 0, so the server creates the atom when needed; a failed request gives
        // NONE.
        Reply<xcb_intern_atom_reply_t> r(
            xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
        return r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    }

    // A property's bytes (at most 4 KiB); type receives the property's type.
    std::string property(xcb_window_t w, xcb_atom_t prop, xcb_atom_t wanted, xcb_atom_t* type = nullptr)
    {
        if (prop == XCB_ATOM_NONE)
            return {};
        Reply<xcb_get_property_reply_t> r(
            xcb_get_property_reply(c_, xcb_get_property(c_, 0, w, prop, wanted, 0, 1024), nullptr));
        // Only 8-bit values are read as text; a missing property fails here too, since its reply
        // has format 0.
        if (!r || r->format != 8)
            return {};
        if (type)
            *type = r->type;
        const int len = xcb_get_property_value_length(r.p);
        return std::string(static_cast<const char*>(xcb_get_property_value(r.p)), static_cast<std::size_t>(len));
    }

    xcb_window_t activeWindow()
    {
        if (activeWindow_ == XCB_ATOM_NONE)
            return XCB_WINDOW_NONE;
        Reply<xcb_get_property_reply_t> r(
            xcb_get_property_reply(c_, xcb_get_property(c_, 0, root_, activeWindow_, XCB_ATOM_WINDOW, 0, 1), nullptr));
        // Needs a 32-bit property holding at least one window id; the first one is taken.
        if (!r || r->format != 32 || xcb_get_property_value_length(r.p) < 4)
            return XCB_WINDOW_NONE;
        return *static_cast<const xcb_window_t*>(xcb_get_property_value(r.p));
    }

    // The window with the input focus, walked up to the child of the root window that holds it.
    xcb_window_t focusedTopLevel()
    {
        Reply<xcb_get_input_focus_reply_t> f(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
        if (!f)
            return XCB_WINDOW_NONE;
        xcb_window_t w = f->focus;
        // PointerRoot and the root itself mean that no top-level window has the focus.
        if (w == XCB_WINDOW_NONE || w == XCB_INPUT_FOCUS_POINTER_ROOT || w == root_)
            return XCB_WINDOW_NONE;
        // Climbs until the parent is the root, giving the root's direct child; after 64 steps
        // without reaching it, no window is returned.
        for (int depth = 0; depth < 64; ++depth) {
            Reply<xcb_query_tree_reply_t> t(xcb_query_tree_reply(c_, xcb_query_tree(c_, w), nullptr));
            if (!t)
                return XCB_WINDOW_NONE;
            if (t->parent == t->root || t->parent == XCB_WINDOW_NONE)
                return w;
            w = t->parent;
        }
        return XCB_WINDOW_NONE;
    }

    std::string title(xcb_window_t w)
    {
        // _NET_WM_NAME is read as UTF-8 whatever its type; when it is empty or missing, WM_NAME is
        // used.
        std::string t = property(w, netWmName_, XCB_GET_PROPERTY_TYPE_ANY);
        if (!t.empty())
            return QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size())).toStdString();
        xcb_atom_t type = XCB_ATOM_NONE;
        t = property(w, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, &type);
        // WM_NAME of type STRING is Latin-1 by the rules, but many programs put UTF-8 there.
        const QByteArray bytes(t.data(), static_cast<qsizetype>(t.size()));
        // The bytes C3 A9 pass the UTF-8 test and give é; a lone E9 fails it and is read as
        // Latin-1, which also gives é.
        if (type == XCB_ATOM_STRING && !isUtf8(bytes))
            return QString::fromLatin1(bytes).toStdString();
        return QString::fromUtf8(bytes).toStdString();
    }

    static bool isUtf8(const QByteArray& bytes)
    {
        const QString s = QString::fromUtf8(bytes);
        // Both tests must pass: decoding leaves no replacement character, and re-encoding gives
        // back the same bytes. An empty title passes and is read as UTF-8.
        return !s.contains(QChar::ReplacementCharacter) && s.toUtf8() == bytes;
    }

    xcb_connection_t* c_;
    xcb_window_t root_ = XCB_WINDOW_NONE;
    xcb_atom_t activeWindow_ = XCB_ATOM_NONE;
    xcb_atom_t netWmName_ = XCB_ATOM_NONE;
};

} // namespace

std::unique_ptr<customers::ForegroundWindowSource> createForegroundWindowSource()
{
    if (QGuiApplication::platformName() != QStringLiteral("xcb"))
        return nullptr;
    // qGuiApp is null when no QGuiApplication exists.
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return nullptr;
    return createXcbForegroundWindowSource(x11->connection());
}

std::unique_ptr<customers::ForegroundWindowSource> createXcbForegroundWindowSource(xcb_connection_t* connection)
{
    // A connection already in error gives no source, rather than one whose every call returns
    // nullopt.
    if (!connection || xcb_connection_has_error(connection))
        return nullptr;
    return std::make_unique<XcbForegroundWindow>(connection);
}

} // namespace vanta
