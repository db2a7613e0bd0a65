#pragma once

#include <functional>

class QWidget;

namespace platform {

// SIGTERM, SIGINT, SIGHUP and SIGQUIT are caught from here on: a signal that comes before the window
// exists waits for it. Call before the record file is made, so no signal can end the program by itself.
void installTerminationHandler();

// Such a signal closes the window as its Close command does (taskbar shown again, record released), so
// the program ends with its ordinary status.
void closeOnTermination(QWidget *window);

// Qt ends the process with status 1 the moment it finds its X connection broken (a logout that stops
// the X server, XWayland gone), before any close. From here on that closes the window as its Close
// command does; `end` then finishes what the close left (standard output) and gives the status.
void closeOnDisplayLoss(QWidget *window, std::function<int()> end);

// The program's own end came with `status`: a broken display found while the toolkit is torn down
// ends the process with it. Returns it.
int endedWith(int status);

// Whether one of those signals came, or the display went: the close it causes asks nobody anything.
bool terminationRequested();

} // namespace platform
