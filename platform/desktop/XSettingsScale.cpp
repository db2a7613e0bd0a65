#include "platform/desktop/XSettingsScale.h"

#include "platform/core/XSettings.h"

#include <QByteArray>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace platform {

int desktopScaleQtMisses(Display *display)
{
    if (!display)
        return 1;
    const QByteArray selection = "_XSETTINGS_S" + QByteArray::number(DefaultScreen(display));
    const Window owner = XGetSelectionOwner(display, XInternAtom(display, selection.constData(), False));
    if (owner == None)
        return 1;
    const Atom property = XInternAtom(display, "_XSETTINGS_SETTINGS", False);
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char *data = nullptr;
    // An owner gone since the question leaves BadWindow, which Xlib's default handler would end us on.
    XErrorHandler previous = XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
    const int got = XGetWindowProperty(display, owner, property, 0, 1 << 16, False, property, &type, &format,
                                       &items, &after, &data);
    XSync(display, False);
    XSetErrorHandler(previous);
    if (got != Success || !data)
        return 1;
    const QByteArray settings(reinterpret_cast<const char *>(data), format == 8 ? qsizetype(items) : 0);
    XFree(data);
    // The settings' own Xft/DPI is GTK's, with the window factor in it; Qt reads the resources'.
    const char *resources = XResourceManagerString(display);
    return scaleQtMisses(xsettingsInteger(settings, "Gdk/WindowScalingFactor"),
                         resources ? resourceDpi(resources) : std::nullopt);
}

} // namespace platform
