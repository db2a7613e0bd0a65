#pragma once
// Windows code page 1251, the record file's optional encoding: one byte per character.

#include <QByteArray>
#include <QStringView>

// A character with no form in the code page becomes "?".
QByteArray toCp1251(QStringView text);
