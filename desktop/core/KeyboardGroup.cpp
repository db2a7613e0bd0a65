/*
 * Finds the keyboard group for a layout identifier by comparing each group's name and symbols with
 * the spellings accepted for that layout. Case and surrounding blanks don't count, and a match on
 * either text is enough.
 */
#include "desktop/core/KeyboardGroup.h"

#include <algorithm>

namespace platform {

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
    // The lists may differ in length: a missing entry becomes an empty string, which matches
    // neither layout. The lowest matching index wins.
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
