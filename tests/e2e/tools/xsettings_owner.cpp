// Stands in for a desktop's settings daemon on the test's display: owns the XSETTINGS selection and
// publishes Gdk/WindowScalingFactor and Xft/DPI as GNOME's does on Xorg, until it is ended.
//   xsettings_owner FACTOR DPI

#include "tests/support/XSettingsBlob.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include <X11/Xlib.h>

int main(int argc, char *argv[])
{
    if (argc != 3)
        return 2;
    Display *dpy = XOpenDisplay(nullptr);
    if (!dpy)
        return 1;
    const int screen = DefaultScreen(dpy);
    const Window w = XCreateSimpleWindow(dpy, RootWindow(dpy, screen), 0, 0, 1, 1, 0, 0, 0);
    const QByteArray blob = xsettingsBlob(
        { { "Gdk/WindowScalingFactor", std::atoi(argv[1]) }, { "Xft/DPI", std::atoi(argv[2]) * 1024 } });
    const Atom settings = XInternAtom(dpy, "_XSETTINGS_SETTINGS", False);
    XChangeProperty(dpy, w, settings, settings, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(blob.constData()), int(blob.size()));
    const std::string selection = "_XSETTINGS_S" + std::to_string(screen);
    XSetSelectionOwner(dpy, XInternAtom(dpy, selection.c_str(), False), w, CurrentTime);
    XSync(dpy, False);
    std::printf("ready\n");
    std::fflush(stdout);
    // The selection is ours for as long as the connection lives.
    for (;;)
        pause();
}
