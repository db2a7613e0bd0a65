/*
 * Provides a window's menu, the maximised main window, scaled pointer positions and the choice of
 * a keyboard group. The menu calls form a pair: GetSystemMenu returns the handle to which
 * InsertMenuA appends. The other functions stand alone and keep no state here.
 */
#include "platform/Desktop.h"

#include "platform/WindowMenu.h"

#include <QWidget>
#include <cmath>

namespace platform {

Desktop::~Desktop() = default;

HMENU Desktop::GetSystemMenu(QWidget *window, bool /*revert*/)
{
    // A null window gives a null menu, which InsertMenuA answers with false.
    return window ? WindowMenu::of(window) : nullptr;
}

bool Desktop::InsertMenuA(HMENU menu, std::uint32_t /*position*/, std::uint32_t flags, std::uintptr_t id,
                          const char *text)
{
    // Only appending is used (position 0xFFFF, past the last item).
    if (!menu)
        return false;
    // For a separator, id and text are not used.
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

NormalisedPoint normalisedPointerPosition(std::uint16_t x, std::uint16_t y, QSize screen)
{
    // The screen's width and height must not be zero. On a screen 1920 wide, x = 960 gives
    // 32767.5, which the default rounding to even makes 32768.
    const double nx = (65535.0 / screen.width()) * x;
    const double ny = (65535.0 / screen.height()) * y;
    return {static_cast<std::uint32_t>(std::nearbyint(nx)), static_cast<std::uint32_t>(std::nearbyint(ny))};
}

static bool groupMatches(const QString &name, const QString &symbols, const QString &layoutId)
{
    const QString n = name.trimmed().toLower();
    const QString s = symbols.trimmed().toLower();
    if (layoutId == QLatin1String("00000409"))
        return n == QLatin1String("english (us)") || n == QLatin1String("english (usa)")
               || n == QLatin1String("us") || s == QLatin1String("us");
    if (layoutId == QLatin1String("00000419"))
        return n == QLatin1String("russian") || n == QLatin1String("ru") || s == QLatin1String("ru");
    return false;
}

int chooseXkbGroup(const QStringList &groupNames, const QStringList &groupSymbols, const QString &layoutId)
{
    // The lists may differ in length, so a missing entry counts as empty. The first matching group
    // wins, and -1 means none matched.
    const qsizetype n = std::max(groupNames.size(), groupSymbols.size());
    for (qsizetype i = 0; i < n; ++i) {
        const QString name = i < groupNames.size() ? groupNames[i] : QString();
        const QString sym = i < groupSymbols.size() ? groupSymbols[i] : QString();
        if (groupMatches(name, sym, layoutId))
            return static_cast<int>(i);
    }
    return -1;
}

} // namespace platform
