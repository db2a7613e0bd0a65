#pragma once
// Windows code page 1251, the record file's optional encoding: one byte per character.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// A character with no form in the code page becomes "?".
QByteArray toCp1251(QStringView text);
// The one byte the code page leaves undefined (0x98) becomes U+FFFD.
QString fromCp1251(QByteArrayView bytes);
