/*
 * Pins down the text that numbers, strings and whole format templates turn into, independent of
 * the C library's printf. formatFixed, formatInteger and formatText each fill one right-aligned
 * field, and Format reads a template and takes one value per directive. The decimal separator is
 * passed in on each call that may need it, so the expected texts do not depend on the system's
 * locale.
 */
#include "run/Format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

struct FixedCase
{
    double value;
    // A minimum: shorter text is padded with blanks on the left, longer text is kept whole.
    int width;
    int decimals;
    const char *expected; // with a comma as the separator
};

// Rounding goes in two steps, first to 18 significant digits and then to the decimals asked for.
// 2.675 is stored just below the half, its 18 digits are 2.67499999999999982, and the result is
// 2,67. 0.125 is stored exactly, so it is a true half and goes up to 0,13.
const FixedCase fixedCases[] = {
    // Halves go away from zero where printf would round to even or fall short.
    { 100.5, 3, 0, "101" },
    { 12.125, 10, 2, "     12,13" },
    { 0.5, 3, 0, "  1" },
    { 2.5, 3, 0, "  3" },
    { -2.5, 3, 0, " -3" },
    { 0.125, 4, 2, "0,13" },
    { -0.125, 4, 2, "-0,13" },
    // Next to a half, the binary value decides.
    { 2.675, 4, 2, "2,67" }, // 2.67499999999999982...
    { -0.005, 5, 2, "-0,01" }, // 0.00500000000000000010...
    { 100.49999999999999, 3, 0, "100" },
    { 1.0049999999999999, 4, 2, "1,00" },
    // The 18-digit expansion comes first: 2^60 = 1152921504606846976.
    { 1152921504606846976.0, 1, 0, "1152921504606846980" },
    { 0.1, 20, 18, "0,100000000000000006" },
    { 0.1, 21, 19, "0,1000000000000000060" }, // printf: ...0055
    // Zero and values that round to it carry no minus sign.
    { 0.0, 5, 2, " 0,00" },
    { -0.0, 5, 2, " 0,00" },
    { -0.004, 5, 2, " 0,00" },
    { -0.4, 3, 0, "  0" },
    { -1e-300, 6, 1, "   0,0" },
    { 0.04, 3, 1, "0,0" },
    { 0.05, 3, 1, "0,1" },
    // Fields grow and are never cut.
    { -9999.0, 6, 1, "-9999,0" },
    { 1000.4, 3, 0, "1000" },
    { 1523.6, 3, 0, "1524" },
    { 123456.789, 3, 1, "123456,8" },
    { 99.96, 5, 1, "100,0" },
    { 9.995, 5, 2, " 9,99" }, // 9.99499999999999922...
    { 9.9951, 5, 2, "10,00" },
    { 0.9, 1, 0, "1" },
    { 5.0, 8, 3, "   5,000" },
};

TEST(Format, FixedNotationRoundsTheEighteenDigitExpansionHalfAwayFromZero)
{
    for (const FixedCase &c : fixedCases) {
        EXPECT_EQ(formatFixed(c.value, c.width, c.decimals, QLatin1Char(',')), QString::fromUtf8(c.expected))
            << c.value << " %" << c.width << '.' << c.decimals << 'f';
    }
}

TEST(Format, FixedNotationUsesTheGivenSeparator)
{
    EXPECT_EQ(formatFixed(12.125, 10, 2, QLatin1Char('.')), QStringLiteral("     12.13"));
    // The separator is a full QChar and may lie outside Latin-1. Width 0 asks for no padding, and
    // -0.75 is an exact half, so it goes away from zero to -0.8.
    EXPECT_EQ(formatFixed(-0.75, 0, 1, QChar(0x066B)),
              QStringLiteral("-0") + QChar(0x066B) + QStringLiteral("8"));
    // No separator without decimals.
    EXPECT_EQ(formatFixed(192.25, 3, 0, QLatin1Char('.')), QStringLiteral("192"));
}

TEST(Format, NonFiniteValuesAreNamed)
{
    // The names follow the same field rules as numbers: NAN gets two blanks to fill 5, and -INF
    // outgrows a width of 3.
    EXPECT_EQ(formatFixed(std::numeric_limits<double>::quiet_NaN(), 5, 1, QLatin1Char(',')),
              QStringLiteral("  NAN"));
    EXPECT_EQ(formatFixed(-std::numeric_limits<double>::infinity(), 3, 0, QLatin1Char(',')),
              QStringLiteral("-INF"));
}

TEST(Format, IntegersAndTextAlignRightByCharacters)
{
    EXPECT_EQ(formatInteger(-5, 5), QStringLiteral("   -5"));
    EXPECT_EQ(formatInteger(4, 3), QStringLiteral("  4"));
    // The smallest 32-bit value has no positive counterpart in its type, so getting the digits by
    // plain negation would overflow.
    EXPECT_EQ(formatInteger(std::numeric_limits<std::int32_t>::min(), 3), QStringLiteral("-2147483648"));
    EXPECT_EQ(formatInteger(123456, 0), QStringLiteral("123456"));

    // Width counts characters, not bytes: these five letters take ten bytes in UTF-8 and still
    // fill a field of 5 exactly.
    EXPECT_EQ(formatText(QStringLiteral("Ответ"), 5), QStringLiteral("Ответ"));
    EXPECT_EQ(formatText(QStringLiteral("N приборов"), 11), QStringLiteral(" N приборов"));
    EXPECT_EQ(formatText(QStringLiteral("Ключ"), 5), QStringLiteral(" Ключ"));
    // One character outside the BMP is one character, though two UTF-16 units.
    EXPECT_EQ(formatText(QStringLiteral("a\U0001F600"), 4), QStringLiteral("  a\U0001F600"));
    EXPECT_EQ(formatText(QStringLiteral("longer than the field"), 3),
              QStringLiteral("longer than the field"));
}

TEST(Format, DirectivesTakeTheValuesInOrder)
{
    EXPECT_EQ(Format(QStringLiteral("%s  N+ = %d (из 5)  T = %3.0f сек"),
                     { QStringLiteral("Вариант A"), 4, 152.743 }, QLatin1Char(',')),
              QStringLiteral("Вариант A  N+ = 4 (из 5)  T = 153 сек"));
    // The percent sign arrives as a value and is copied as it is; inserted text is not read again
    // for directives.
    EXPECT_EQ(Format(QStringLiteral("V = %3.0f%s"), { 16.03, QStringLiteral("%") }, QLatin1Char(',')),
              QStringLiteral("V =  16%"));
    // A doubled percent sign takes no value, so the single argument goes to the number. A float is
    // accepted where a double is.
    EXPECT_EQ(Format(QStringLiteral("100%% %6.1f"), { -9999.0f }, QLatin1Char(',')),
              QStringLiteral("100% -9999,0"));
    EXPECT_EQ(Format(QStringLiteral("no directives"), {}, QLatin1Char(',')), QStringLiteral("no directives"));
}

TEST(Format, CallingFaultsThrow)
{
    const QChar comma(QLatin1Char(','));
    // Types must match the directive in both directions: neither a double for %d nor an integer
    // for %5.1f is converted silently.
    EXPECT_THROW(Format(QStringLiteral("%d"), { 1.5 }, comma), std::invalid_argument);
    EXPECT_THROW(Format(QStringLiteral("%5.1f"), { 5 }, comma), std::invalid_argument);
    EXPECT_THROW(Format(QStringLiteral("%s"), { 5 }, comma), std::invalid_argument);
    // The number of values must match too; one too few and one too many both throw.
    EXPECT_THROW(Format(QStringLiteral("%d %d"), { 5 }, comma), std::invalid_argument);
    EXPECT_THROW(Format(QStringLiteral("%d"), { 5, 6 }, comma), std::invalid_argument);
    EXPECT_THROW(Format(QStringLiteral("%x"), { 5 }, comma), std::invalid_argument);
    // A directive that ends before its letter is refused, as is %f without a width and decimals,
    // even with a fitting value.
    EXPECT_THROW(Format(QStringLiteral("%5"), { 5 }, comma), std::invalid_argument);
    EXPECT_THROW(Format(QStringLiteral("%f"), { 5.0 }, comma), std::invalid_argument);
}

} // namespace
