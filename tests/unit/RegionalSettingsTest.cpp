/*
 * Checks how strftime patterns turn into Qt ones, how dates and times are written with them, and
 * what RegionalSettings picks up from the environment. The pattern tests run from a table and need
 * no locale. The locale tests first set the environment variables and then call fromLocale(),
 * which has to see them; those that need Russian and American locales are skipped where these are
 * not installed.
 */
#include "run/RegionalSettings.h"
#include "run/DateTimeText.h"

#include "LocaleEnvironment.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <locale.h>
#include <optional>

namespace {

// Each case goes through two checks: the pattern it becomes, and the text Qt makes of that
// pattern.
struct PatternCase
{
    const char *strftime;
    const char *qt;
    // The moment has one-digit day, month, minute and second, so padded and unpadded forms differ
    // ("04.01" and "4.1"), and hour 21 tells a 24-hour clock from a 12-hour one.
    const char *shown; // 2004-01-04 21:05:09
};

// D_FMT, T_FMT and T_FMT_AMPM of several glibc locales, and the composite conversions.
const PatternCase patternCases[] = {
    { "%d.%m.%Y", "dd.MM.yyyy", "04.01.2004" }, // ru_RU, de_DE
    { "%T", "HH:mm:ss", "21:05:09" }, // ru_RU, de_DE, en_GB
    { "%m/%d/%Y", "MM/dd/yyyy", "01/04/2004" }, // en_US
    { "%r", "hh:mm:ss AP", "09:05:09 PM" }, // en_US (T_FMT)
    { "%m/%d/%y", "MM/dd/yy", "01/04/04" }, // C
    { "%H:%M:%S", "HH:mm:ss", "21:05:09" }, // C
    { "%d/%m/%y", "dd/MM/yy", "04/01/04" }, // en_GB
    { "%d.%m.%y", "dd.MM.yy", "04.01.04" }, // uk_UA
    { "%e.%m.%Y", "d.MM.yyyy", "4.01.2004" }, // bg_BG
    { "%k:%M:%S", "H:mm:ss", "21:05:09" }, // bg_BG, ar_SA
    { "%A %e %B %Y", "dddd d MMMM yyyy", "Sunday 4 January 2004" }, // ar_SA
    { "%Y年%m月%d日", "yyyy年MM月dd日", "2004年01月04日" }, // ja_JP
    { "%H時%M分%S秒", "HH時mm分ss秒", "21時05分09秒" }, // ja_JP
    { "%Y년 %m월 %d일", "yyyy년 MM월 dd일", "2004년 01월 04일" }, // ko_KR
    { "%Oy/%Om/%Od", "yy/MM/dd", "04/01/04" }, // fa_IR, alternative digits
    { "%OH:%OM:%OS", "HH:mm:ss", "21:05:09" }, // fa_IR
    { "%l:%M:%S %P %Z", "h:mm:ss ap", "9:05:09 pm" }, // en_GB T_FMT_AMPM; no zone
    { "%D", "MM/dd/yy", "01/04/04" },
    { "%F", "yyyy-MM-dd", "2004-01-04" },
    { "%R", "HH:mm", "21:05" },
    { "%-d.%-m.%Y", "d.M.yyyy", "4.1.2004" }, // glibc flags
    { "%_H:%M", "H:mm", "21:05" },
    { "%a %b %d", "ddd MMM dd", "Sun Jan 04" },
    { "%d de %B de %Y", "dd' de 'MMMM' de 'yyyy", "04 de January de 2004" }, // letters are quoted
    { "%Hh%M", "HH'h'mm", "21h05" },
    { "%H'%M", "HH''mm", "21'05" },
    { "100%% %H", "100% HH", "100% 21" },
    { "%j %U %H", "HH", "21" }, // no Qt form: left out
};

TEST(RegionalSettings, StrftimePatternsBecomeQtPatterns)
{
    const QDateTime when(QDate(2004, 1, 4), QTime(21, 5, 9));
    for (const PatternCase &c : patternCases) {
        // The table shows the finer rules. Plain letters are quoted so that Qt doesn't take them
        // for fields, and a lone apostrophe is doubled. A conversion that is left out takes its
        // blank along: "%j %U %H" becomes "HH" with nothing before it.
        const QString qt = qtPatternFromStrftime(QString::fromUtf8(c.strftime));
        EXPECT_EQ(qt.toStdString(), c.qt) << c.strftime;
        EXPECT_EQ(when.toString(qt).toStdString(), c.shown) << c.strftime;
    }
}

TEST(RegionalSettings, PercentRFollowsTheLocalesAmPmPattern)
{
    // The second argument is the locale's own 12-hour pattern, which %r stands for. If it is empty
    // or leads back to %r, hh:mm:ss AP is used.
    EXPECT_EQ(qtPatternFromStrftime(u"%r", u"%p%I時%M分%S秒"), QStringLiteral("APhh時mm分ss秒"));
    // A pattern that names %r again is not followed round.
    EXPECT_EQ(qtPatternFromStrftime(u"%r", u"%r"), QStringLiteral("hh:mm:ss AP"));
    EXPECT_EQ(qtPatternFromStrftime(u"%r", u""), QStringLiteral("hh:mm:ss AP"));
}

TEST(DateTimeText, ShortDateBlankLongTime)
{
    RegionalSettings r; // dd.MM.yyyy and H:mm:ss
    // The 730 ms are cut, not rounded up to 10:15:03.
    EXPECT_EQ(DateTimeToStr(QDateTime(QDate(2004, 5, 14), QTime(10, 15, 2, 730)), r),
              QStringLiteral("14.05.2004 10:15:02"));
    // A single H gives the hour no leading zero.
    EXPECT_EQ(DateTimeToStr(QDateTime(QDate(2004, 5, 14), QTime(9, 5, 2)), r),
              QStringLiteral("14.05.2004 9:05:02"));
    // Midnight to the second: the date alone.
    EXPECT_EQ(DateTimeToStr(QDateTime(QDate(2004, 5, 14), QTime(0, 0, 0)), r), QStringLiteral("14.05.2004"));
    // Midnight is judged by whole seconds, so 0:00:00.999 still counts; one second past, below,
    // brings the time back.
    EXPECT_EQ(DateTimeToStr(QDateTime(QDate(2004, 5, 14), QTime(0, 0, 0, 999)), r),
              QStringLiteral("14.05.2004"));
    EXPECT_EQ(DateTimeToStr(QDateTime(QDate(2004, 5, 14), QTime(0, 0, 1)), r),
              QStringLiteral("14.05.2004 0:00:01"));
    EXPECT_EQ(TimeToStr(QTime(10, 20, 47, 999), r), QStringLiteral("10:20:47"));
    // A time alone is never left out, as nothing would remain.
    EXPECT_EQ(TimeToStr(QTime(0, 0), r), QStringLiteral("0:00:00"));

    r.ShortDateFormat = QStringLiteral("MM/dd/yyyy");
    r.LongTimeFormat = QStringLiteral("hh:mm:ss AP");
    EXPECT_EQ(DateTimeToStr(QDateTime(QDate(2004, 5, 14), QTime(22, 15, 2)), r),
              QStringLiteral("05/14/2004 10:15:02 PM"));
    // Half past midnight is 12:30 AM on a 12-hour clock, not 0:30.
    EXPECT_EQ(TimeToStr(QTime(0, 30, 0), r), QStringLiteral("12:30:00 AM"));
}

TEST_F(LocaleEnvironment, TheCLocale)
{
    ::setenv("LC_ALL", "C", 1);
    const RegionalSettings r = RegionalSettings::fromLocale();
    EXPECT_EQ(r.DecimalSeparator, QLatin1Char('.'));
    EXPECT_EQ(r.ShortDateFormat, QStringLiteral("MM/dd/yy"));
    EXPECT_EQ(r.LongTimeFormat, QStringLiteral("HH:mm:ss"));
}

TEST_F(LocaleEnvironment, AMissingLocaleFallsBackToC)
{
    ::setenv("LANG", "xx_NOWHERE.UTF-8", 1);
    // LANG has a say only where LC_ALL and the variable of the category are not set, so the test
    // needs those to be clear.
    const RegionalSettings r = RegionalSettings::fromLocale();
    EXPECT_EQ(r.DecimalSeparator, QLatin1Char('.'));
    EXPECT_EQ(r.ShortDateFormat, QStringLiteral("MM/dd/yy"));
}

TEST_F(LocaleEnvironment, RussianAndAmericanLocales)
{
    // Checked before anything else: a missing locale falls back to C, as the test above shows, and
    // the expectations here would then fail for the wrong reason.
    if (!installed("ru_RU.UTF-8") || !installed("en_US.UTF-8"))
        GTEST_SKIP() << "ru_RU.UTF-8 and en_US.UTF-8 are not generated (scripts/deps --test generates them)";

    ::setenv("LC_ALL", "ru_RU.UTF-8", 1);
    RegionalSettings r = RegionalSettings::fromLocale();
    EXPECT_EQ(r.DecimalSeparator, QLatin1Char(','));
    EXPECT_EQ(r.ShortDateFormat, QStringLiteral("dd.MM.yyyy"));
    EXPECT_EQ(r.LongTimeFormat, QStringLiteral("HH:mm:ss"));

    ::setenv("LC_ALL", "en_US.UTF-8", 1);
    // A second call must follow the changed environment and not repeat the first result.
    r = RegionalSettings::fromLocale();
    EXPECT_EQ(r.DecimalSeparator, QLatin1Char('.'));
    EXPECT_EQ(r.ShortDateFormat, QStringLiteral("MM/dd/yyyy"));
    // The American long time is %r, so the 12-hour form comes through here.
    EXPECT_EQ(r.LongTimeFormat, QStringLiteral("hh:mm:ss AP"));

    // The categories are read separately: numbers Russian, dates American.
    ::unsetenv("LC_ALL");
    ::setenv("LC_NUMERIC", "ru_RU.UTF-8", 1);
    ::setenv("LC_TIME", "en_US.UTF-8", 1);
    ::setenv("LC_CTYPE", "C.UTF-8", 1);
    // LC_ALL has to be removed first, as it overrides the variables of the single categories.
    r = RegionalSettings::fromLocale();
    EXPECT_EQ(r.DecimalSeparator, QLatin1Char(','));
    EXPECT_EQ(r.ShortDateFormat, QStringLiteral("MM/dd/yyyy"));
}

} // namespace
