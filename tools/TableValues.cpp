/*
 * Tells which kind of value a table column holds and whether a text has that kind's form.
 * valueKindOf goes from the column's name to a kind, and isOfKind sends the value to that kind's
 * check. The checks are templates over a view, with unit() levelling bytes and UTF-16, so a field
 * can be checked straight from a file's bytes or as a QString by the same rules. tableNumber and
 * tableDateTime use the same parsers but hand back the value read.
 */
#include "tools/TableValues.h"

#include "run/SessionRow.h"

#include <QDate>
#include <QStringList>
#include <QTime>

#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

ValueKind valueKindOf(const QString &column)
{
    static const QStringList text
        = { QStringLiteral("record_file"), QStringLiteral("code"), QStringLiteral("name"),
            QStringLiteral("variant"), QStringLiteral("station") };
    if (text.contains(column))
        return ValueKind::Text;
    if (column == QLatin1String("program_version"))
        return ValueKind::Version;
    if (column == QLatin1String("session_id"))
        return ValueKind::SessionId;
    if (column == QLatin1String("ended_at"))
        return ValueKind::Stage;
    // A name not listed above and without the "_time" ending counts as a number, so a new text
    // column must be added to the list or its values will be refused.
    return column.endsWith(QLatin1String("_time")) ? ValueKind::DateTime : ValueKind::Number;
}

namespace {

// Read by hand, not by a regular expression: the reader checks every value of every row. Only ASCII
// is of any kind but text, so the text's units are read as bytes or as UTF-16 alike.
char16_t unit(QChar c)
{
    return c.unicode();
}

char16_t unit(char c)
{
    // Through unsigned char, since a plain char may be signed: byte 0xC3 must become 0x00C3, not
    // 0xFFC3.
    return char16_t(static_cast<unsigned char>(c));
}

template<typename View> bool isDigitAt(View text, qsizetype at)
{
    // Past the end is simply no digit, which lets the scanners below look ahead without checking
    // the length themselves.
    return at < text.size() && unit(text[at]) >= '0' && unit(text[at]) <= '9';
}

template<typename View> bool isAt(View text, qsizetype at, char c)
{
    return at < text.size() && unit(text[at]) == char16_t(c);
}

// The digits from `at` on; how many.
template<typename View> qsizetype digitsAt(View text, qsizetype at)
{
    qsizetype n = 0;
    while (isDigitAt(text, at + n))
        ++n;
    return n;
}

// -?(\d+(\.\d*)?|\.\d+)([eE][-+]?\d+)?
template<typename View> bool hasNumberForm(View text)
{
    qsizetype at = isAt(text, 0, '-') ? 1 : 0;
    const qsizetype whole = digitsAt(text, at);
    at += whole;
    if (isAt(text, at, '.')) {
        // Digits on one side of the point are enough: "5." and ".5" pass, "." alone does not.
        const qsizetype fraction = digitsAt(text, at + 1);
        if (whole == 0 && fraction == 0)
            return false;
        at += 1 + fraction;
    } else if (whole == 0) {
        return false;
    }
    if (isAt(text, at, 'e') || isAt(text, at, 'E')) {
        ++at;
        if (isAt(text, at, '-') || isAt(text, at, '+'))
            ++at;
        const qsizetype exponent = digitsAt(text, at);
        if (exponent == 0)
            return false;
        at += exponent;
    }
    // Anything left over refuses the whole text. "-12.5e3" moves `at` through 1, 3, 5, 6 and 7,
    // its length; "12 " stops at 2 of 3.
    return at == text.size();
}

template<typename View> bool hasExponent(View text)
{
    for (const auto c : text) {
        if (unit(c) == 'e' || unit(c) == 'E')
            return true;
    }
    return false;
}

template<typename View> std::optional<double> numberOf(View text)
{
    // Fixed point as the program writes it, or with an exponent as a spreadsheet may save it; never a
    // sign a spreadsheet could take for the start of a formula but the minus of a negative number.
    if (!hasNumberForm(text))
        return std::nullopt;
    std::string ascii(std::size_t(text.size()), '\0');
    for (qsizetype i = 0; i < text.size(); ++i)
        ascii[std::size_t(i)] = char(unit(text[i]));
    // One past the range either way is no number.
    double value = 0;
    // from_chars ignores the locale, so the point is the decimal sign everywhere. It would also
    // take "inf" and "nan", which hasNumberForm has already kept out.
    const std::from_chars_result r = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
    return r.ec == std::errc() && std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

// The caller must have checked that these places hold digits; neither that nor the length is
// looked at here. "2004" builds up as 2, 20, 200, 2004.
template<typename View> int numberAt(View text, qsizetype at, qsizetype digits)
{
    int n = 0;
    for (qsizetype i = at; i < at + digits; ++i)
        n = n * 10 + (unit(text[i]) - '0');
    return n;
}

template<typename View> std::optional<DateTimeParts> dateTimeOf(View text)
{
    // yyyy-MM-dd HH:mm:ss
    static constexpr char form[] = "dddd-dd-dd dd:dd:dd";
    // sizeof counts the closing zero too: 20 - 1 = 19 characters. With the length fixed here, the
    // offsets below are in range.
    if (text.size() != qsizetype(sizeof form - 1))
        return std::nullopt;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (form[i] == 'd' ? !isDigitAt(text, i) : !isAt(text, i, form[i]))
            return std::nullopt;
    }
    const DateTimeParts p { numberAt(text, 0, 4),  numberAt(text, 5, 2),  numberAt(text, 8, 2),
                            numberAt(text, 11, 2), numberAt(text, 14, 2), numberAt(text, 17, 2) };
    // The form alone would let through "2004-02-30 10:00:00" or an hour of 24; the calendar and
    // the clock refuse them.
    if (p.year < 1900 || !QDate(p.year, p.month, p.day).isValid()
        || !QTime::isValid(p.hour, p.minute, p.second))
        return std::nullopt;
    return p;
}

// \d+(\.\d+)*
template<typename View> bool isVersion(View text)
{
    // Each round needs digits and then either the end or a point: "1.2" passes, while "1.2.",
    // "1..2" and an empty text fail where no digits follow.
    qsizetype at = 0;
    for (;;) {
        const qsizetype n = digitsAt(text, at);
        if (n == 0)
            return false;
        at += n;
        if (at == text.size())
            return true;
        if (!isAt(text, at, '.'))
            return false;
        ++at;
    }
}

// [0-9a-f]{8}(-[0-9a-f]{4}){3}-[0-9a-f]{12}
template<typename View> bool isSessionId(View text)
{
    if (text.size() != 36)
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = unit(text[i]);
        // The dashes' places in groups of 8, 4, 4, 4 and 12 digits. Capital A to F are refused.
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

template<typename View> bool isStage(View text)
{
    for (const char *word : EndedAt::words) {
        const qsizetype n = qsizetype(std::strlen(word));
        qsizetype i = 0;
        while (i < n && i < text.size() && unit(text[i]) == char16_t(word[i]))
            ++i;
        // Both ends must be reached together, otherwise a word's beginning, or a word with more
        // after it, would pass.
        if (i == n && n == text.size())
            return true;
    }
    return false;
}

// An empty value is no number, version, date or session id here; the table reader lets empty
// fields through before it asks.
template<typename View> bool isOfKindIn(View value, ValueKind kind)
{
    switch (kind) {
    case ValueKind::Text:
        return true;
    case ValueKind::Version:
        return isVersion(value);
    case ValueKind::Number:
        // Without an exponent, fewer digits than a double's largest has are always in its range.
        if (value.size() < 300 && hasNumberForm(value) && !hasExponent(value))
            return true;
        // Long digit strings and exponents need the real conversion: "1e5" passes, "1e999" has the
        // form but is out of range.
        return numberOf(value).has_value();
    case ValueKind::DateTime:
        return dateTimeOf(value).has_value();
    case ValueKind::SessionId:
        return isSessionId(value);
    case ValueKind::Stage:
        return isStage(value);
    }
    return false;
}

} // namespace

std::optional<double> tableNumber(const QString &text)
{
    return numberOf(QStringView(text));
}

std::optional<DateTimeParts> tableDateTime(const QString &text)
{
    return dateTimeOf(QStringView(text));
}

bool isOfKind(const QString &value, ValueKind kind)
{
    return isOfKindIn(QStringView(value), kind);
}

// Agrees with the QString overload on the field's UTF-8 bytes: a character outside ASCII becomes
// bytes of 0x80 and up, which the digit and letter tests refuse just as they refuse its UTF-16
// unit.
bool isOfKind(QByteArrayView value, ValueKind kind)
{
    return isOfKindIn(value, kind);
}
