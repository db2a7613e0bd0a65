/*
 * Shows the main window maximized unless a subclass overrides it.
 */
#include "desktop/Desktop.h"

#include <QWidget>

namespace platform {

Desktop::~Desktop() = default;

void Desktop::showMainWindow(QWidget *window)
{
    window->showMaximized();
}

} // namespace platform
