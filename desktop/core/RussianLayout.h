#pragma once
// The standard Russian layout (ЙЦУКЕН) by key position, for a name box that types Russian letters
// whatever layout the desktop has on: a key is known by its XKB name, which stays with the key when
// the groups change.

#include <QByteArrayView>
#include <QChar>
#include <optional>

namespace platform {

// What the Russian layout types on the key of this XKB name ("AD01"; NUL padding allowed) with Shift
// and Caps Lock as given: its letters, "ё", and "." or "," on AB10. None for every other key: digits,
// space and the rest type what the desktop's layout gives them.
std::optional<QChar> russianLayoutCharacter(QByteArrayView keyName, bool shift, bool capsLock);

} // namespace platform
