#pragma once
// The X display the application's windows are on; nothing on any other platform (the offscreen one
// may still answer for a display of its own).

#include <QGuiApplication>

#include <X11/Xlib.h>

namespace platform {

inline Display *x11Display()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto *x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->display() : nullptr;
}

} // namespace platform
