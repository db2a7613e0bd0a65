// The answer field's text rules as tables.

#include "widgets/core/NumberText.h"

#include <gtest/gtest.h>

namespace {

// The decimal separator is handed to the functions as an argument and not taken from the locale,
// so the results do not depend on the computer.
const QChar comma = QLatin1Char(',');

struct FilterCase
{
    const char *text;
    bool acceptable;
};

// The filter judges text that is still being typed, so beginnings such as "-" or "1e-" pass
// although they are no numbers yet. An exponent needs a digit before it, and one out of a double's
// range, as in 1e400 or 1e-400, is refused.
TEST(NumberText, AcceptsOnlyNumbersBeingWrittenWithTwoDecimalsAtMost)
{
    const FilterCase cases[] = {
        { "", true },        { "-", true },       { "+", true },    { ",", true },      { "-,", true },
        { "12", true },      { "12,", true },     { "12,3", true }, { "-12,34", true }, { ",05", true },
        { "1e", true },      { "1e-", true },     { "1e+5", true }, { "1,25E3", true }, { "12,3e", true },
        { "12,345", false }, { "1,2,3", false },  { "e5", false },  { "-e", false },    { ",e", false },
        { "1e5e", false },   { "1e+-5", false },  { "--1", false }, { "1-", false },    { "1+2", false },
        { "a", false },      { "1 2", false },    { " 1", false },  { "1.5", false },   { "1e400", false },
        { "1e-400", false }, { "\u0661", false },
    };
    for (const FilterCase &c : cases)
        EXPECT_EQ(platform::isAcceptableNumberText(QString::fromUtf8(c.text), comma, 2), c.acceptable)
            << c.text;

    // With no decimals allowed, even the separator alone is refused.
    EXPECT_FALSE(platform::isAcceptableNumberText(QStringLiteral("1,"), comma, 0));
    EXPECT_TRUE(platform::isAcceptableNumberText(QStringLiteral("1.5"), QLatin1Char('.'), 2));
    EXPECT_FALSE(platform::isAcceptableNumberText(QStringLiteral("1,5"), QLatin1Char('.'), 2));
}

struct ReadCase
{
    const char *text;
    double value;
};

// Text that is no whole number reads as 0, so the result cannot tell "abc" from "0". The limit on
// decimals is the filter's alone: "12,345" reads in full.
TEST(NumberText, ReadsTheNumberOrZero)
{
    const ReadCase cases[] = {
        { "", 0 },      { "-", 0 },         { "+", 0 },         { ",", 0 },           { "-,", 0 },
        { "1e", 0 },    { "1e-", 0 },       { "abc", 0 },       { "1.5", 0 },         { "12a", 0 },
        { "-15", -15 }, { "12,25", 12.25 }, { ",5", 0.5 },      { "-,5", -0.5 },      { "1,", 1 },
        { "+7", 7 },    { "1e2", 100 },     { "1,5e-1", 0.15 }, { "12,345", 12.345 }, { "007", 7 },
        { "1e400", 0 },
    };
    for (const ReadCase &c : cases)
        EXPECT_DOUBLE_EQ(platform::readNumberText(QString::fromUtf8(c.text), comma), c.value) << c.text;
}

struct FormatCase
{
    double value;
    const char *format;
    const char *shown;
};

// A # leaves out a digit that is not needed and a 0 keeps it: 0.5 gives ",5" with "###.#" but
// "0,5" with "0.##". Extra whole digits are still shown. 0.15 gives ",2" although its binary value
// lies just below the half, and a value rounded to zero loses its minus sign.
TEST(NumberText, FormatsWithDigitPlaceholdersRoundingHalfAwayFromZero)
{
    const FormatCase cases[] = {
        { -4, "###.#", "-4" },     { 12.25, "###.#", "12,3" },     { -12.25, "###.#", "-12,3" },
        { 0.5, "###.#", ",5" },    { -15, "###.#", "-15" },        { 0.15, "###.#", ",2" },
        { 99.95, "###.#", "100" }, { 1234.56, "###.#", "1234,6" }, { 1e6, "###.#", "1000000" },
        { 0.04, "###.#", "0" },    { -0.04, "###.#", "0" },        { 0, "###.#", "0" },
        { 0.5, "0.##", "0,5" },    { 12.345, "0.##", "12,35" },    { -0.001, "0.##", "0" },
        { 3, "0.00", "3,00" },     { 2.5, "00.#", "02,5" },        { -9.999, "0.##", "-10" },
    };
    for (const FormatCase &c : cases)
        EXPECT_EQ(platform::formatNumber(c.value, QString::fromLatin1(c.format), comma),
                  QString::fromUtf8(c.shown))
            << c.value << " in " << c.format;
}

} // namespace
