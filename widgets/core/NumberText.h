#pragma once
// The answer field's text rules, as plain functions of the text; `separator` is the decimal separator.

#include <QChar>
#include <QString>

namespace platform {

// Whether a field may hold `text`: empty, or a number being written — an optional sign, digits, at most
// one separator followed by at most `decimals` digits, and an exponent ("e" or "E", optional sign,
// digits) after at least one digit. Unfinished numbers ("-", ",", "1e", "1e-") are acceptable; a
// complete one must be finite.
bool isAcceptableNumberText(const QString &text, QChar separator, int decimals);

// The number a text denotes; 0 for the empty text, a lone sign and any text that is not a number.
double readNumberText(const QString &text, QChar separator);

// A value in a float format of digit placeholders: '0' forces a digit, '#' shows a digit only when it is
// significant, '.' marks where the separator goes; the value is rounded half away from zero to the
// number of placeholders after the '.'. Other characters in the format are not supported.
// A value with no digit left to show (0 in "###.#", or 0.04) shows as "0" rather than as nothing; an
// empty zero is the field's ZeroEmpty.
QString formatNumber(double value, const QString &format, QChar separator);

} // namespace platform
