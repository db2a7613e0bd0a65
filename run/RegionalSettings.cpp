#include "run/RegionalSettings.h"

#include "run/SystemConverter.h"

#include <QByteArray>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <langinfo.h>

namespace {

// The Qt pattern of one strftime conversion; `padded` is false for glibc's "-" and "_" flags.
QString conversion(QChar c, bool padded, QStringView ampmPattern, int depth)
{
    switch (c.unicode()) {
    case 'd':
        return padded ? QStringLiteral("dd") : QStringLiteral("d");
    case 'e':
        return QStringLiteral("d");
    case 'm':
        return padded ? QStringLiteral("MM") : QStringLiteral("M");
    case 'y':
    case 'g':
        return QStringLiteral("yy");
    case 'Y':
    case 'G':
        return QStringLiteral("yyyy");
    case 'b':
    case 'h':
        return QStringLiteral("MMM");
    case 'B':
        return QStringLiteral("MMMM");
    case 'a':
        return QStringLiteral("ddd");
    case 'A':
        return QStringLiteral("dddd");
    case 'H':
        return padded ? QStringLiteral("HH") : QStringLiteral("H");
    case 'k':
        return QStringLiteral("H");
    // Qt counts h and hh on the 12-hour clock only when the pattern also shows AM/PM; H and HH are
    // 24-hour regardless.
    case 'I':
        return padded ? QStringLiteral("hh") : QStringLiteral("h");
    case 'l':
        return QStringLiteral("h");
    case 'M':
        return padded ? QStringLiteral("mm") : QStringLiteral("m");
    case 'S':
        return padded ? QStringLiteral("ss") : QStringLiteral("s");
    case 'p':
        return QStringLiteral("AP");
    case 'P':
        return QStringLiteral("ap");
    case 'T':
        return QStringLiteral("HH:mm:ss");
    case 'R':
        return QStringLiteral("HH:mm");
    case 'D':
        return QStringLiteral("MM/dd/yy");
    case 'F':
        return QStringLiteral("yyyy-MM-dd");
    // The nested call takes the default ampmPattern, which holds no %r, so a T_FMT_AMPM that is
    // itself %r ends after one more expansion.
    case 'r':
        // T_FMT_AMPM naming %r again would never end.
        return depth == 0 ? qtPatternFromStrftime(ampmPattern.isEmpty() ? u"%I:%M:%S %p" : ampmPattern)
                          : QStringLiteral("hh:mm:ss AP");
    // A conversion without a Qt counterpart gives nothing, but the text around it stays: "%H:%M
    // %Z" becomes "HH:mm " before convert trims it.
    default:
        return QString();
    }
}

QString convert(QStringView pattern, QStringView ampmPattern, int depth)
{
    QString out;
    QString literal;
    // Plain text is gathered and quoted as one run: "%d de %B" gives "dd' de 'MMMM", while the
    // dots of "%d.%m" need no quotes.
    auto flushLiteral = [&] {
        if (literal.isEmpty())
            return;
        // Qt reads ASCII letters as pattern characters unless quoted; a quote is written twice.
        bool letters = false;
        for (QChar c : literal)
            letters = letters || (c.unicode() < 128 && c.isLetter());
        QString text = literal;
        text.replace(QLatin1Char('\''), QLatin1String("''"));
        out += letters ? QLatin1Char('\'') + text + QLatin1Char('\'') : text;
        literal.clear();
    };

    const qsizetype n = pattern.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = pattern.at(i);
        if (c != QLatin1Char('%') || i + 1 >= n) {
            literal += c;
            continue;
        }
        ++i;
        // The last of several padding flags wins, and ^ and # are skipped without effect: "%-d"
        // gives "d", "%-0d" gives "dd".
        bool padded = true;
        // glibc flags and field width, then the E and O modifiers.
        while (i < n && QStringView(u"_-0^#").contains(pattern.at(i))) {
            if (pattern.at(i) == QLatin1Char('-') || pattern.at(i) == QLatin1Char('_'))
                padded = false;
            else if (pattern.at(i) == QLatin1Char('0'))
                padded = true;
            ++i;
        }
        while (i < n && pattern.at(i).isDigit())
            ++i;
        if (i < n && (pattern.at(i) == QLatin1Char('E') || pattern.at(i) == QLatin1Char('O')))
            ++i;
        // A pattern that ends within its flags, width or modifier loses that unfinished
        // conversion; the text gathered before it is still written below.
        if (i >= n)
            break;
        const QChar kind = pattern.at(i);
        if (kind == QLatin1Char('%')) {
            literal += kind;
        } else if (kind == QLatin1Char('n') || kind == QLatin1Char('t')) {
            literal += QLatin1Char(' ');
        } else {
            flushLiteral();
            out += conversion(kind, padded, ampmPattern, depth);
        }
    }
    flushLiteral();
    // Conversions left out must not leave blanks at the ends.
    return out.trimmed();
}

// The locale's text in the locale's own code set, as UTF-16.
QString decode(const char *text, const char *codeset)
{
    if (!text)
        return QString();
    if (!codeset || std::strcmp(codeset, "UTF-8") == 0)
        return QString::fromUtf8(text);
    const std::optional<QByteArray> utf8 = systemConvert(text, codeset, "UTF-8");
    return utf8 ? QString::fromUtf8(*utf8) : QString::fromLatin1(text);
}

// A locale object for one category as the environment names it, or the C locale.
locale_t categoryLocale(int mask)
{
    // The empty name takes the locale from the environment, and newlocale fails if one of the
    // masked categories is not installed. Should "C" fail too, the null result makes fromLocale
    // keep that group's default members.
    locale_t loc = newlocale(mask, "", locale_t(nullptr));
    if (!loc)
        loc = newlocale(mask, "C", locale_t(nullptr));
    return loc;
}

} // namespace

QString qtPatternFromStrftime(QStringView pattern, QStringView ampmPattern)
{
    return convert(pattern, ampmPattern, 0);
}

RegionalSettings RegionalSettings::fromLocale()
{
    RegionalSettings settings;
    // CODESET belongs to LC_CTYPE, so that category is loaded too; without it decode would be told
    // the wrong code set.
    if (locale_t numeric = categoryLocale(LC_NUMERIC_MASK | LC_CTYPE_MASK)) {
        const QString radix = decode(nl_langinfo_l(RADIXCHAR, numeric), nl_langinfo_l(CODESET, numeric));
        settings.DecimalSeparator = radix.isEmpty() ? QLatin1Char('.') : radix.at(0);
        freelocale(numeric);
    }
    if (locale_t time = categoryLocale(LC_TIME_MASK | LC_CTYPE_MASK)) {
        const char *codeset = nl_langinfo_l(CODESET, time);
        const QString ampm = decode(nl_langinfo_l(T_FMT_AMPM, time), codeset);
        settings.ShortDateFormat = qtPatternFromStrftime(decode(nl_langinfo_l(D_FMT, time), codeset), ampm);
        settings.LongTimeFormat = qtPatternFromStrftime(decode(nl_langinfo_l(T_FMT, time), codeset), ampm);
        // The strings from nl_langinfo_l belong to the locale object, so it is freed only after
        // they are decoded.
        freelocale(time);
    }
    return settings;
}
