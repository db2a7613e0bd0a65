#pragma once
// XKB key names ("AD01", "KPDL") as the server gives them: four bytes, padded with NULs.

#include <QByteArrayView>

namespace platform {

// The name without its padding.
inline QByteArrayView bareXkbKeyName(QByteArrayView name)
{
    const qsizetype end = name.indexOf('\0');
    return end < 0 ? name : name.first(end);
}

} // namespace platform
