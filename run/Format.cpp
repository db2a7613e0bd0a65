/*
 * Builds text from a format string and a list of typed values. Format walks the string once: plain
 * characters are copied, and a % starts a directive that takes the next value in order and passes
 * it to formatText, formatInteger or formatFixed. Those three finish in padLeft, the one place
 * that applies the width. formatFixed rounds on a string of decimal digits, not in binary
 * arithmetic. Unknown directives and mismatched values end in std::invalid_argument, so no partial
 * line comes back.
 */
#include "run/Format.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>

namespace {

// Counts a surrogate pair as one character, so that such text lines up with the rest; a lone
// surrogate also counts as one.
qsizetype characterCount(const QString &text)
{
    qsizetype n = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        ++n;
    }
    return n;
}

QString padLeft(const QString &text, int width)
{
    const qsizetype n = characterCount(text);
    // Text that fills the field is returned whole, which also keeps the fill count below positive.
    if (n >= width)
        return text;
    return QString(width - n, QLatin1Char(' ')) + text;
}

// Adds one to a string of decimal digits.
void incrementDigits(std::string &digits)
{
    // The carry runs from the last digit while it meets nines: 199 becomes 200. If the nines reach
    // the front, or the string is empty, a leading 1 is added: 99 becomes 100.
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        if (*it != '9') {
            ++*it;
            return;
        }
        *it = '0';
    }
    digits.insert(digits.begin(), '1');
}

} // namespace

QString formatText(const QString &text, int width)
{
    return padLeft(text, width);
}

QString formatInteger(std::int32_t value, int width)
{
    return padLeft(QString::number(value), width);
}

QString formatFixed(double value, int width, int decimals, QChar decimalSeparator)
{
    if (std::isnan(value))
        return padLeft(QStringLiteral("NAN"), width);
    if (std::isinf(value))
        return padLeft(value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF"), width);
    decimals = std::max(decimals, 0);

    // value × 10^decimals as a string of decimal digits, from the 18-digit expansion.
    std::string scaled;
    const double magnitude = std::fabs(value);
    if (magnitude != 0.0) {
        char buf[40];
        std::snprintf(buf, sizeof buf, "%.17e", magnitude);
        const std::string text(buf);
        const std::size_t e = text.find('e');
        // Skipping index 1 drops the separator that printf wrote, which depends on the C locale.
        const std::string digits = text.substr(0, 1) + text.substr(2, e - 2); // 18 digits
        const int exponent = std::stoi(text.substr(e + 1));
        // 9.96 with one decimal has digits 996..., exponent 0 and keep 2: 99 is cut, the 6 rounds
        // it to 100, and the result is 10.0.
        const long keep = long(exponent) + 1 + decimals; // digits left of the cut
        if (keep >= long(digits.size())) {
            scaled = digits + std::string(std::size_t(keep) - digits.size(), '0');
        } else if (keep >= 0) {
            // keep can be 0: 0.05 with one decimal cuts to an empty string, its first digit 5
            // rounds that to 1, and the result is 0.1. A negative keep means less than a tenth of
            // the last place, which stays zero.
            scaled = digits.substr(0, std::size_t(keep));
            if (digits[std::size_t(keep)] >= '5')
                incrementDigits(scaled);
        }
    }
    const std::size_t firstNonZero = scaled.find_first_not_of('0');
    scaled = firstNonZero == std::string::npos ? std::string() : scaled.substr(firstNonZero);
    // The sign waits for the rounded digits, so -0.04 with one decimal shows 0.0.
    const bool negative = std::signbit(value) && !scaled.empty();
    // Zeros in front guarantee a digit before the separator: scaled digits 7 with two decimals
    // become 007, shown as 0.07.
    if (scaled.size() < std::size_t(decimals) + 1)
        scaled.insert(0, std::size_t(decimals) + 1 - scaled.size(), '0');

    const std::size_t intDigits = scaled.size() - std::size_t(decimals);
    QString out;
    if (negative)
        out += QLatin1Char('-');
    out += QString::fromLatin1(scaled.data(), qsizetype(intDigits));
    if (decimals > 0) {
        out += decimalSeparator;
        out += QString::fromLatin1(scaled.data() + intDigits, decimals);
    }
    return padLeft(out, width);
}

QString Format(const QString &format, std::initializer_list<FormatArg> args, QChar decimalSeparator)
{
    auto next = args.begin();
    auto take = [&](const QString &directive) -> const FormatArg & {
        if (next == args.end())
            throw std::invalid_argument("Format: no value for " + directive.toStdString());
        return *next++;
    };

    QString out;
    const qsizetype n = format.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = format.at(i);
        if (c != QLatin1Char('%')) {
            out += c;
            continue;
        }
        const qsizetype start = i++;
        auto readNumber = [&]() {
            int value = 0;
            while (i < n && format.at(i).isDigit())
                value = value * 10 + format.at(i++).digitValue();
            return value;
        };
        const int width = readNumber();
        // -1 marks a directive without a point, so %f alone is refused, while %.f counts as zero
        // decimals.
        int decimals = -1;
        if (i < n && format.at(i) == QLatin1Char('.')) {
            ++i;
            decimals = readNumber();
        }
        if (i >= n)
            throw std::invalid_argument("Format: unfinished directive in " + format.toStdString());
        const QChar kind = format.at(i);
        const QString directive = format.mid(start, i - start + 1);
        // A width before the second %, as in %5%, falls through to the unsupported case.
        if (kind == QLatin1Char('%') && i == start + 1) {
            out += kind;
        } else if (kind == QLatin1Char('s') && decimals < 0) {
            const FormatArg &arg = take(directive);
            if (!std::holds_alternative<QString>(arg))
                throw std::invalid_argument("Format: " + directive.toStdString() + " needs text");
            out += formatText(std::get<QString>(arg), width);
        } else if (kind == QLatin1Char('d') && decimals < 0) {
            const FormatArg &arg = take(directive);
            if (!std::holds_alternative<std::int32_t>(arg))
                throw std::invalid_argument("Format: " + directive.toStdString() + " needs an integer");
            out += formatInteger(std::get<std::int32_t>(arg), width);
        } else if (kind == QLatin1Char('f') && decimals >= 0) {
            const FormatArg &arg = take(directive);
            if (!std::holds_alternative<double>(arg))
                throw std::invalid_argument("Format: " + directive.toStdString() + " needs a number");
            out += formatFixed(std::get<double>(arg), width, decimals, decimalSeparator);
        } else {
            throw std::invalid_argument("Format: unsupported directive " + directive.toStdString());
        }
    }
    if (next != args.end())
        throw std::invalid_argument("Format: more values than directives in " + format.toStdString());
    return out;
}
