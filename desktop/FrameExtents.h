#pragma once
// The frame a window manager has put around a top-level window, as it announces it. Qt learns of a
// frame only with the window's next configure event, which a window manager need not send after
// framing, so a window placed by its frame reads the frame here.

#include <QMargins>

#include <optional>

class QWidget;

namespace platform {

// Left, top, right and bottom of the announced frame; nothing while no frame is announced (no window
// manager yet, or not on X11).
std::optional<QMargins> announcedFrameExtents(const QWidget *window);

} // namespace platform
