#pragma once
// What the window system's key events mean to the program's controls.

class QEvent;

namespace platform {

// Whether the event is a press of Tab or Shift+Tab, the keys that walk the focus chain.
bool isFocusChainKey(const QEvent *event);

} // namespace platform
