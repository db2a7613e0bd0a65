#pragma once
// The string formatting the record's lines are built with, for the directives they use:
// %s and %Ws (text), %d and %Wd (32-bit integer), %W.Df (fixed-point number), and %%.
// A width right-aligns in a field of at least W characters and never cuts.

#include <QChar>
#include <QString>

#include <cstdint>
#include <initializer_list>
#include <variant>

// One value for a directive: text for %s, an integer for %d, a double for %f. A float widens exactly;
// small unsigned integers become integers.
using FormatArg = std::variant<QString, std::int32_t, double>;

// Throws std::invalid_argument on an unknown directive, a missing value or a value of the wrong kind:
// those are faults of the calling code, never of the data.
QString Format(const QString &format, std::initializer_list<FormatArg> args, QChar decimalSeparator);

// %W.Df alone: the magnitude rounded to 18 significant digits, then to D decimals with halves away
// from zero; no minus sign when the result is zero.
QString formatFixed(double value, int width, int decimals, QChar decimalSeparator);
// %Wd alone.
QString formatInteger(std::int32_t value, int width);
// %Ws alone; the width counts characters, not UTF-16 units.
QString formatText(const QString &text, int width);
