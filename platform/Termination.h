#pragma once

class QWidget;

namespace platform {

// SIGTERM and SIGINT close the window as its Close command does (taskbar shown again, record
// released), so the program ends with status 0.
void closeOnTermination(QWidget *window);

} // namespace platform
