#include "desktop/Desktop.h"

#include "desktop/WindowMenu.h"

#include <QWidget>

namespace platform {

Desktop::~Desktop() = default;

HMENU Desktop::GetSystemMenu(QWidget *window, bool /*revert*/)
{
    return window ? WindowMenu::of(window) : nullptr;
}

bool Desktop::InsertMenuA(HMENU menu, std::uint32_t /*position*/, std::uint32_t flags, std::uintptr_t id,
                          const char *text)
{
    // Only appending is used (position 0xFFFF, past the last item).
    if (!menu)
        return false;
    if (flags & MF_SEPARATOR)
        menu->appendSeparator();
    else
        menu->appendItem(id, QString::fromUtf8(text));
    return true;
}

void Desktop::showMainWindow(QWidget *window)
{
    window->showMaximized();
}

} // namespace platform
