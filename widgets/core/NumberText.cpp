/*
 * Checks, reads and writes decimal numbers as text. Checking and reading share one path:
 * scanNumber() walks the grammar and tells a finished number from one still being typed, and only
 * a finished one goes on to convertNumber(), which relies on that scan. formatNumber() goes the
 * other way: it takes the value's decimal digits as a string, then rounds, trims and pads that
 * string by the limits parseFormat() finds in the format. No state is kept between calls.
 */
#include "widgets/core/NumberText.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

namespace platform {

namespace {

// ASCII digits only, as convertNumber() narrows each character to a char and other scripts' digits
// would not survive that.
bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool isSign(QChar c)
{
    return c == QLatin1Char('+') || c == QLatin1Char('-');
}

// Walks the number grammar over `text`. Returns false when the text is not even the beginning of a
// number; `complete` tells whether it is a whole one. Digits after the separator beyond `decimals`
// (when it is not negative) make the text unacceptable.
bool scanNumber(const QString &text, QChar separator, int decimals, bool &complete)
{
    const qsizetype n = text.size();
    qsizetype i = 0;
    if (i < n && isSign(text[i]))
        ++i;
    int mantissaDigits = 0;
    while (i < n && isAsciiDigit(text[i])) {
        ++i;
        ++mantissaDigits;
    }
    if (i < n && text[i] == separator) {
        // With no decimals allowed the separator itself is refused, even with nothing after it.
        if (decimals == 0)
            return false;
        ++i;
        int fraction = 0;
        while (i < n && isAsciiDigit(text[i])) {
            ++i;
            ++fraction;
        }
        if (decimals > 0 && fraction > decimals)
            return false;
        mantissaDigits += fraction;
    }
    // A digit on either side of the separator is enough: "5," and ",5" are whole numbers, "-" and
    // "," are not yet.
    complete = mantissaDigits > 0;
    if (i < n && (text[i] == QLatin1Char('e') || text[i] == QLatin1Char('E'))) {
        if (mantissaDigits == 0)
            return false;
        ++i;
        if (i < n && isSign(text[i]))
            ++i;
        int exponentDigits = 0;
        while (i < n && isAsciiDigit(text[i])) {
            ++i;
            ++exponentDigits;
        }
        // Once an "e" is there the exponent decides: "1e-" is unfinished again until a digit
        // follows.
        complete = exponentDigits > 0;
    }
    // Whatever the grammar did not consume, such as a second separator or a space, rejects the
    // text.
    return i == n;
}

// The number of a complete text; false when it lies outside the single range the answer is kept in.
bool convertNumber(const QString &text, QChar separator, double &value)
{
    // std::from_chars expects '.' whatever the locale and takes no leading '+', so "+1,5e+3" is
    // handed over as "1.5e3".
    std::string ascii;
    ascii.reserve(static_cast<std::size_t>(text.size()));
    for (QChar c : text) {
        if (c == separator)
            ascii.push_back('.');
        else if (c != QLatin1Char('+'))
            ascii.push_back(static_cast<char>(c.unicode()));
    }
    double v = 0;
    const auto [end, ec] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), v);
    // "1e39" fits a double but exceeds the largest float, about 3.4e38, and is refused. On failure
    // `value` is left as it was.
    if (ec != std::errc() || end != ascii.data() + ascii.size() || !std::isfinite(v)
        || std::fabs(v) > static_cast<double>(std::numeric_limits<float>::max()))
        return false;
    value = v;
    return true;
}

struct FloatFormat
{
    int minIntegerDigits = 0;
    int minDecimals = 0;
    int maxDecimals = 0;
};

// Counts the placeholders on both sides of the point. From the first '0' of the integer part on, a
// '#' counts as a forced digit too. "#0.0#" gives at least 1 integer digit and 1 to 2 decimals.
FloatFormat parseFormat(const QString &format)
{
    FloatFormat f;
    const qsizetype point = format.indexOf(QLatin1Char('.'));
    const QString integerPart = point < 0 ? format : format.left(point);
    const qsizetype firstZero = integerPart.indexOf(QLatin1Char('0'));
    if (firstZero >= 0) {
        for (qsizetype i = firstZero; i < integerPart.size(); ++i)
            if (integerPart[i] == QLatin1Char('0') || integerPart[i] == QLatin1Char('#'))
                ++f.minIntegerDigits;
    }
    if (point >= 0) {
        int placeholders = 0;
        for (qsizetype i = point + 1; i < format.size(); ++i) {
            if (format[i] == QLatin1Char('#') || format[i] == QLatin1Char('0')) {
                ++placeholders;
                if (format[i] == QLatin1Char('0'))
                    f.minDecimals = placeholders;
            }
        }
        f.maxDecimals = placeholders;
    }
    return f;
}

} // namespace

bool isAcceptableNumberText(const QString &text, QChar separator, int decimals)
{
    bool complete = false;
    if (!scanNumber(text, separator, decimals, complete))
        return false;
    double v = 0;
    // An unfinished text has no value to range-check yet, so it passes on its grammar alone.
    return !complete || convertNumber(text, separator, v);
}

double readNumberText(const QString &text, QChar separator)
{
    bool complete = false;
    double v = 0;
    // The -1 lifts the limit on decimals. The order of the tests matters: convertNumber() is
    // reached only with a complete number.
    if (!scanNumber(text, separator, -1, complete) || !complete || !convertNumber(text, separator, v))
        return 0;
    return v;
}

QString formatNumber(double value, const QString &format, QChar separator)
{
    // NaN and the infinities have no digits to lay out and are shown as zero.
    if (!std::isfinite(value))
        value = 0;
    const FloatFormat f = parseFormat(format);

    // Fifteen significant decimal digits, as the value was meant, before rounding to the format.
    char buf[32];
    // 1234.5 prints as "1.23450000000000e+03": the loop below keeps its 15 digits and skips the
    // decimal character, and exponent 3 puts the point after 4 digits. The sign is left out here
    // and put back at the end.
    std::snprintf(buf, sizeof buf, "%.14e", std::fabs(value));
    std::string digits;
    const char *p = buf;
    for (; *p && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9')
            digits.push_back(*p);
    const int exponent = *p == 'e' ? std::atoi(p + 1) : 0;
    const int pointPos = exponent + 1;

    std::string integer;
    std::string fraction;
    if (value == 0) {
        integer.assign(1, '0');
    } else if (pointPos <= 0) {
        integer.assign(1, '0');
        // 0.05 has pointPos -1, so one zero goes before its digits in the fraction.
        fraction = std::string(static_cast<std::size_t>(-pointPos), '0') + digits;
    } else if (pointPos >= static_cast<int>(digits.size())) {
        // 1e20 needs 21 integer digits; the 6 beyond the 15 known are filled with zeros.
        integer = digits + std::string(static_cast<std::size_t>(pointPos) - digits.size(), '0');
    } else {
        integer = digits.substr(0, static_cast<std::size_t>(pointPos));
        fraction = digits.substr(static_cast<std::size_t>(pointPos));
    }

    const auto maxDecimals = static_cast<std::size_t>(f.maxDecimals);
    if (fraction.size() > maxDecimals) {
        // The first dropped digit decides, on the decimal text: 1.005 to two decimals gives 1.01,
        // though the nearest double lies slightly below 1.005.
        const bool roundUp = fraction[maxDecimals] >= '5';
        fraction.resize(maxDecimals);
        if (roundUp) {
            // The carry must be able to cross the point, so both parts are joined. 9.96 to one
            // decimal: "99" turns to "00", a 1 goes in front, and "100" splits into "10" and "0".
            std::string all = integer + fraction;
            int i = static_cast<int>(all.size()) - 1;
            for (; i >= 0; --i) {
                if (all[static_cast<std::size_t>(i)] == '9') {
                    all[static_cast<std::size_t>(i)] = '0';
                } else {
                    ++all[static_cast<std::size_t>(i)];
                    break;
                }
            }
            if (i < 0)
                all = '1' + all;
            // Split from the end, as the fraction keeps its length while the integer part may have
            // grown.
            integer = all.substr(0, all.size() - fraction.size());
            fraction = all.substr(all.size() - fraction.size());
        }
    }

    while (fraction.size() > static_cast<std::size_t>(f.minDecimals) && fraction.back() == '0')
        fraction.pop_back();
    std::size_t lead = 0;
    while (lead < integer.size() && integer[lead] == '0')
        ++lead;
    // Drops the placeholder zero of values below 1 as well; only the format brings it back: with a
    // comma, 0.5 is ",5" in "#.#" and "0,5" in "0.#".
    integer.erase(0, lead);
    // Judged after rounding, so that -0.04 in "0.0" shows as zero without a minus sign.
    const bool nonZero = !integer.empty() || fraction.find_first_not_of('0') != std::string::npos;
    if (integer.size() < static_cast<std::size_t>(f.minIntegerDigits))
        integer = std::string(static_cast<std::size_t>(f.minIntegerDigits) - integer.size(), '0') + integer;
    if (integer.empty() && fraction.empty())
        integer.assign(1, '0');

    QString out;
    if (value < 0 && nonZero)
        out += QLatin1Char('-');
    out += QString::fromStdString(integer);
    if (!fraction.empty()) {
        out += separator;
        out += QString::fromStdString(fraction);
    }
    return out;
}

} // namespace platform
