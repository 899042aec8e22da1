#pragma once
// The foreground window of the desktop for the QQ pop-up. On X11 it is read through xcb: the root
// window's _NET_ACTIVE_WINDOW, or, when no window manager sets it, the window with the input
// focus and its top-level parent; the class from either string of WM_CLASS; the title from
// _NET_WM_NAME, else WM_NAME. Without X11 (Wayland, offscreen) there is no source and only the
// clipboard is polled.
#include "customers/qqpoll.h"

#include <memory>

struct xcb_connection_t;

namespace vanta {

// The source for the platform the application runs on; null when it has no foreground window
// that can be read.
std::unique_ptr<customers::ForegroundWindowSource> createForegroundWindowSource();
// The X11 source on a given connection to an X server (which must outlive it).
std::unique_ptr<customers::ForegroundWindowSource> createXcbForegroundWindowSource(xcb_connection_t* connection);

} // namespace vanta
