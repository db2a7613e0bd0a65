#pragma once
// The XSETTINGS a desktop's settings daemon publishes to X clients (GNOME's on Xorg among them): a
// property of the settings selection's owner, in the XSETTINGS binary form.

#include <QByteArrayView>

#include <optional>

namespace platform {

// The integer setting `name` ("Gdk/WindowScalingFactor", "Xft/DPI") of the property's bytes; nothing
// where it is missing, of another type, or the bytes are not that form.
std::optional<int> xsettingsInteger(QByteArrayView settings, QByteArrayView name);

// The scale the desktop gives its own windows that Qt does not take (Qt scales by the X resources' dpi,
// which GNOME on Xorg leaves at 96 times the text scale, scaling its windows by the window factor): the
// window factor, unless the dpi already carries it; 1 where there is nothing to add.
int scaleQtMisses(std::optional<int> windowScalingFactor, std::optional<int> xftDpi1024);

} // namespace platform
