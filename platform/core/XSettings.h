#pragma once
// The XSETTINGS a desktop's settings daemon publishes to X clients (GNOME's on Xorg among them): a
// property of the settings selection's owner, in the XSETTINGS binary form.

#include <QByteArrayView>

#include <optional>

namespace platform {

// The integer setting `name` ("Gdk/WindowScalingFactor", "Xft/DPI") of the property's bytes; nothing
// where it is missing, of another type, or the bytes are not that form.
std::optional<int> xsettingsInteger(QByteArrayView settings, QByteArrayView name);

// The X resources' Xft.dpi (the resource manager's text, "Xft.dpi:\t96\n..."), which Qt scales by.
std::optional<double> resourceDpi(QByteArrayView resources);

// The scale the desktop gives its own windows that Qt does not take (Qt scales by the resources' dpi,
// which GNOME on Xorg leaves unscaled, scaling its windows by the window factor instead): the window
// factor, unless that dpi already carries it; 1 where there is nothing to add.
int scaleQtMisses(std::optional<int> windowScalingFactor, std::optional<double> qtDpi);

} // namespace platform
