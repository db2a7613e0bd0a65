#pragma once

#include <QString>
#include <QStringList>

namespace platform {

// Which XKB group holds the layout: "00000409" US English, "00000419" Russian; -1 if none.
int chooseXkbGroup(const QStringList &groupNames, const QStringList &groupSymbols, const QString &layoutId);

} // namespace platform
