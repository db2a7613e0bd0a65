#pragma once
// The desktop's window scale as its XSETTINGS publish it, read before the toolkit connects.

struct _XDisplay;

namespace platform {

// The scale to give Qt on this display (see scaleQtMisses); 1 where nobody publishes settings.
int desktopScaleQtMisses(_XDisplay *display);

} // namespace platform
