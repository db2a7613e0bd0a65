#pragma once
// The X display the application's windows are on; nothing on any other platform (the offscreen one
// may still answer for a display of its own).

#include <QGuiApplication>

#include <X11/Xlib.h>
#include <xcb/xcb.h>

namespace platform {

inline Display *x11Display()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto *x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    // A broken connection is none: Xlib's answer to a call on it is to end the process.
    if (!x11 || !x11->connection() || xcb_connection_has_error(x11->connection()))
        return nullptr;
    return x11->display();
}

} // namespace platform
