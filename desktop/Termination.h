#pragma once

class QWidget;

namespace platform {

// SIGTERM, SIGINT, SIGHUP and SIGQUIT are caught from here on: a signal that comes before the window
// exists waits for it. Call before the record file is made, so no signal can end the program by itself.
void installTerminationHandler();

// Such a signal closes the window as its Close command does (taskbar shown again, record released), so
// the program ends with its ordinary status.
void closeOnTermination(QWidget *window);

// Whether one of those signals came: the close it causes asks nobody anything.
bool terminationRequested();

} // namespace platform
