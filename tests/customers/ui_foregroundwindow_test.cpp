// The X11 foreground window read through xcb, against a private Xvfb server with windows the test
// makes itself: the focus walked up to its top-level window when no window manager names the
// active window, _NET_ACTIVE_WINDOW when one does, both strings of WM_CLASS, and the title from
// _NET_WM_NAME or else WM_NAME. Skipped where Xvfb is not installed (failed in CI).
#include "customers/ui_foregroundwindow.h"
#include "support/setupneeds.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <chrono>
#include <cstring>
#include <string>
#include <unistd.h>

using namespace vanta;

namespace {

class XServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty())
            VANTA_MISSING_FROM_SETUP("Xvfb");
        // A display number of our own; a few tries in case another server holds one.
        for (int attempt = 0; attempt < 5 && !c_; ++attempt) {
            const int display = 180 + static_cast<int>((::getpid() + attempt * 37) % 600);
            if (QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(display)))
                continue; // another server's display
            server_.start(xvfb, {QStringLiteral(":%1").arg(display), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                                 QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("640x480x24")});
            if (!server_.waitForStarted(5000))
                continue;
            const std::string name = ":" + std::to_string(display);
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (std::chrono::steady_clock::now() < until && server_.state() == QProcess::Running) {
                xcb_connection_t* c = xcb_connect(name.c_str(), nullptr);
                if (!xcb_connection_has_error(c)) {
                    c_ = c;
                    break;
                }
                xcb_disconnect(c);
                QThread::msleep(50);
            }
            if (!c_) {
                server_.kill();
                server_.waitForFinished(3000);
            }
        }
        ASSERT_NE(c_, nullptr) << "Xvfb did not start";
        root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
        source_ = createXcbForegroundWindowSource(c_);
        ASSERT_NE(source_, nullptr);
    }

    void TearDown() override
    {
        source_.reset();
        if (c_)
            xcb_disconnect(c_);
        if (server_.state() != QProcess::NotRunning) {
            server_.terminate();
            if (!server_.waitForFinished(3000)) {
                server_.kill();
                server_.waitForFinished(3000);
            }
        }
    }

    xcb_atom_t atom(const char* name)
    {
        auto* r = xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
        std::free(r);
        return a;
    }

    xcb_window_t window(xcb_window_t parent)
    {
        const xcb_window_t w = xcb_generate_id(c_);
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, w, parent, 0, 0, 50, 50, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_map_window(c_, w);
        return w;
    }

    void set(xcb_window_t w, xcb_atom_t prop, xcb_atom_t type, const std::string& bytes)
    {
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, prop, type, 8, static_cast<uint32_t>(bytes.size()),
                            bytes.data());
    }

    void focus(xcb_window_t w)
    {
        xcb_set_input_focus(c_, XCB_INPUT_FOCUS_POINTER_ROOT, w, XCB_CURRENT_TIME);
        xcb_aux_sync();
    }

    void xcb_aux_sync()
    {
        std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
    }

    QProcess server_;
    xcb_connection_t* c_ = nullptr;
    xcb_window_t root_ = 0;
    std::unique_ptr<customers::ForegroundWindowSource> source_;
};

} // namespace

TEST_F(XServer, FocusActiveWindowClassAndTitle)
{
    const xcb_atom_t utf8 = atom("UTF8_STRING");
    const xcb_atom_t netName = atom("_NET_WM_NAME");

    // No window manager: the focused child window counts as its top-level window.
    const xcb_window_t chat = window(root_);
    const xcb_window_t inner = window(chat);
    set(chat, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, std::string("TXGuiFoundation\0Qq\0", 19));
    set(chat, netName, utf8, "聊天/12345等3人");
    set(chat, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, "ignored");
    focus(inner);
    auto w = source_->current();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->id, chat);
    EXPECT_EQ(w->instanceName, "TXGuiFoundation");
    EXPECT_EQ(w->className, "Qq");
    EXPECT_EQ(w->title, "聊天/12345等3人") << "_NET_WM_NAME comes before WM_NAME";

    // WM_NAME alone: Latin-1 by the rules, UTF-8 where a program put UTF-8 there.
    const xcb_window_t old = window(root_);
    set(old, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, "caf\xe9/1");
    focus(old);
    w = source_->current();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->title, "café/1");
    EXPECT_EQ(w->className, "");
    set(old, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, "聊天/23456");
    xcb_aux_sync();
    EXPECT_EQ(source_->current()->title, "聊天/23456");

    // A window manager's _NET_ACTIVE_WINDOW wins over the focus.
    const std::uint32_t active = chat;
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, root_, atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 32, 1, &active);
    xcb_aux_sync();
    w = source_->current();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->id, chat);

    // No active window named and no focus: nothing.
    const std::uint32_t none = 0;
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, root_, atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 32, 1, &none);
    xcb_set_input_focus(c_, XCB_INPUT_FOCUS_NONE, XCB_NONE, XCB_CURRENT_TIME);
    xcb_aux_sync();
    EXPECT_FALSE(source_->current());
}
