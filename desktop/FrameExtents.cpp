/*
 * Reads the frame sizes a window manager has stored in a property of the window.
 */
#include "desktop/FrameExtents.h"

#include <QWidget>

// Xlib's macros after every Qt header.
#include "desktop/X11Display.h"

#include <X11/Xatom.h>

namespace platform {

std::optional<QMargins> announcedFrameExtents(const QWidget *window)
{
    Display *dpy = x11Display();
    // winId() would create a native window for a widget without one, so only an already created
    // top-level window is asked.
    if (!dpy || !window || !window->isWindow() || !window->testAttribute(Qt::WA_WState_Created))
        return std::nullopt;
    // True looks the atom up without creating it; None means nobody has used the name on this
    // server.
    const Atom extents = XInternAtom(dpy, "_NET_FRAME_EXTENTS", True);
    if (extents == None)
        return std::nullopt;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    const int status = XGetWindowProperty(dpy, static_cast<::Window>(window->winId()), extents, 0, 4, False,
                                          XA_CARDINAL, &type, &format, &count, &after, &data);
    std::optional<QMargins> margins;
    if (status == Success && type == XA_CARDINAL && format == 32 && count == 4) {
        // Format 32 properties come as longs: left, right, top, bottom.
        const auto *v = reinterpret_cast<const long *>(data);
        // QMargins takes left, top, right, bottom: longs 1, 2, 30, 4 become (1, 30, 2, 4).
        margins = QMargins(int(v[0]), int(v[2]), int(v[1]), int(v[3]));
    }
    if (data)
        XFree(data);
    return margins;
}

} // namespace platform
