/*
 * Checks the text of a results record from builders to stored lines, then the single-byte encoding
 * it can be written in. The builder functions turn scores, times and typed text into lines under
 * given regional settings. ResultsRecord takes these through Add, blanks characters that cannot
 * stand in a line, keeps the result and passes it to its sinks. The tests compare whole strings,
 * so column widths, rounding and separators all count. The encoding tests compare toCp1251 with
 * the C library's converter and with bytes written out by hand.
 */
#include "run/RecordLines.h"
#include "run/Cp1251.h"
#include "run/ResultsRecord.h"
#include "run/Scoring.h"
#include "run/SystemConverter.h"
#include "tests/support/CommaSettings.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <vector>

namespace {

// Index 0 is a filler, since tasks are numbered 1 to 5. A task's time is divided by its entry
// here: 24.456 s over 3 gives the 8,15 of the first row.
constexpr std::array<std::uint8_t, 6> gauges { 0, 3, 3, 4, 4, 4 };
// Indexed like gauges. Task 4's key of -20 against the answer -18 is the one mismatch in the
// worked example, hence N+ = 4.
constexpr std::array<std::int32_t, 6> keysSet0 { 0, -5, 34, 8, -20, 12 };

// Tcp is the mean of the five per-gauge times, 43.044 / 5 = 8.609. SD divides the squared
// deviations by five, not four, giving 1.380, and V is SD / Tcp = 16%. The literal ends with a
// line break after the last row, which the comparison has to supply.
const char *const workedExample = R"(Результаты выполнения теста "Devazezavez irar"
Код: 105  Имя: Обследуемый А.Б.  Дата ПФО: 14.05.2004 10:15:02
105
Вариант A
Время изучения инструкции 192 сек
Время окончания теста : 10:20:47
Вариант A  N+ = 4 (из 5)  T = 153 сек  P = 209,5
Tcp =  8,61 сек  SD =  1,38 сек  V =  16% (Относительно N приборов)
   8,609    1,380   4 153  209,50
8,609
1,380
 Ответ      Время  Ключ  N приборов Ср.Время
  -5,0      24,46    -5           3     8,15
  34,0      33,87    34           3    11,29
   8,0      31,29     8           4     7,82
 -18,0      29,61   -20           4     7,40
  12,0      33,50    12           4     8,38
)";

class Collect final : public RecordSink
{
public:
    void lineAppended(const QString &line) override { lines << line; }
    QStringList lines;
};

TEST(RecordLines, WorkedExampleByteForByte)
{
    const RegionalSettings regional = commaSettings();
    // Value-initialised so that the unused element 0 holds zeros.
    std::array<TaskRecord, 6> records {};
    const double times[] = { 24.456, 33.871, 31.290, 29.614, 33.502 };
    const float answers[] = { -5, 34, 8, -18, 12 };
    for (int t = 1; t <= 5; ++t)
        records[t] = TaskRecord { times[t - 1], answers[t - 1] };
    const Scores scores = ScoreTest(records, keysSet0, gauges, 152.743);

    Collect sink;
    ResultsRecord record({ &sink });
    const QString code = QStringLiteral("105");
    const QString variant = QStringLiteral("Вариант A");
    // The 730 ms must not show: the expected line has 10:15:02.
    for (const QString &line :
         recordLinesR1toR4(code, QStringLiteral("Обследуемый А.Б."),
                           QDateTime(QDate(2004, 5, 14), QTime(10, 15, 2, 730)), variant, regional))
        record.Add(line);
    record.Add(recordLineR5(192.25, regional));
    // Clock times are cut, not rounded: 47.999 s has to print as 47.
    record.Add(recordLineR6(QTime(10, 20, 47, 999), regional));
    for (const QString &line : recordLinesR7toR17(variant, scores, records, keysSet0, gauges, regional))
        record.Add(line);

    // 4 + 1 + 1 + 11 lines. A wrong count stops the test here, before the long text comparison.
    ASSERT_EQ(record.Lines().size(), 17);
    EXPECT_EQ((record.Lines().join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8(),
              QByteArray(workedExample));
    // The sink must have been given the same lines in the same order as the record kept.
    EXPECT_EQ(sink.lines, record.Lines());
}

TEST(RecordLines, FullStopSeparatorReachesEveryNumber)
{
    RegionalSettings regional = commaSettings();
    // Only the separator changes, so a number still showing a comma would reveal a builder that
    // ignores the settings.
    regional.DecimalSeparator = QLatin1Char('.');
    EXPECT_EQ(recordLineR8(8.6087667, 1.380198, 16.03, regional),
              QStringLiteral("Tcp =  8.61 сек  SD =  1.38 сек  V =  16% (Относительно N приборов)"));
    EXPECT_EQ(recordLineR9(8.6087667, 1.380198, 4, 152.743, 209.502, regional),
              QStringLiteral("   8.609    1.380   4 153  209.50"));
    EXPECT_EQ(recordLineR10(8.6087667, regional), QStringLiteral("8.609"));
    EXPECT_EQ(recordLineTaskRow(-5, 24.456, -5, 3, regional),
              QStringLiteral("  -5.0      24.46    -5           3     8.15"));
}

TEST(RecordLines, EdgeRows)
{
    const RegionalSettings regional = commaSettings();
    struct Case
    {
        QString actual;
        QString expected;
    };
    // The inputs 12.125, 100.5 and 1000.5 are exact in binary, so they are true halves: rounding
    // to even would give 12,12, 100 and 1000 instead of 12,13, 101 and 1001.
    const Case cases[] = {
        // An answer never stored widens its column by one and pushes the row right.
        { recordLineTaskRow(NoAnswer, 12.0, 8, 4, regional),
          QStringLiteral("-9999,0      12,00     8           4     3,00") },
        // Halves go away from zero.
        { recordLineTaskRow(3, 12.125, 3, 3, regional),
          QStringLiteral("   3,0      12,13     3           3     4,04") },
        { recordLineR7(QStringLiteral("Вариант B"), 3, 100.5, 179.1, regional),
          QStringLiteral("Вариант B  N+ = 3 (из 5)  T = 101 сек  P = 179,1") },
        { recordLineR9(1, 1, 3, 100.5, 179.1, regional),
          QStringLiteral("   1,000    1,000   3 101  179,10") },
        // Four-digit durations grow the fields.
        { recordLineR7(QStringLiteral("Вариант C"), 5, 1234.4, 40.5, regional),
          QStringLiteral("Вариант C  N+ = 5 (из 5)  T = 1234 сек  P =  40,5") },
        { recordLineR9(250.123, 0, 5, 1234.4, 40.5, regional),
          QStringLiteral(" 250,123    0,000   5 1234   40,50") },
        { recordLineR5(1000.5, regional), QStringLiteral("Время изучения инструкции 1001 сек") },
        { recordLineR5(0.0, regional), QStringLiteral("Время изучения инструкции   0 сек") },
        // A negative value that rounds to zero has no sign.
        { recordLineTaskRow(-0.04f, 0.001, 0, 3, regional),
          QStringLiteral("   0,0       0,00     0           3     0,00") },
        // An empty variant name (no item selected) stays empty.
        { recordLineR7(QString(), 0, 60.0, 0.0, regional),
          QStringLiteral("  N+ = 0 (из 5)  T =  60 сек  P =   0,0") },
        { recordLineR12(), QStringLiteral(" Ответ      Время  Ключ  N приборов Ср.Время") },
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.actual, c.expected);
}

TEST(RecordLines, TypedTextGoesInUnchangedExceptLineBreaks)
{
    // The blanks around the code must survive: two before and one after, next to the line's own
    // separators.
    const QString code = QStringLiteral("  17 ");
    EXPECT_EQ(recordLineR2(code, QStringLiteral("Иванов И.И."), QStringLiteral("01.02.2003")),
              QStringLiteral("Код:   17   Имя: Иванов И.И.  Дата ПФО: 01.02.2003"));
    EXPECT_EQ(recordLineR3(code), code);

    Collect sink;
    ResultsRecord record({ &sink });
    // Each character becomes one blank, so CR LF leaves two between 1 and 2, and the trailing
    // vertical tab adds a third before the date label.
    record.Add(recordLineR2(QStringLiteral("1\r\n2"), QStringLiteral("a\nb\u2028c\u0085d\x0b"), QString()));
    const QString expected = QStringLiteral("Код: 1  2  Имя: a b c d   Дата ПФО: ");
    ASSERT_EQ(record.Lines().size(), 1);
    EXPECT_EQ(record.Lines().first(), expected);
    // Sinks get the blanked text, not the text handed to Add.
    EXPECT_EQ(sink.lines, QStringList { expected });
}

// Every character that is no text of a record becomes a blank; the characters next to them in Unicode
// stay as they are.
TEST(RecordLines, ControlsAndBidirectionalOverridesBecomeBlanks)
{
    // Three groups: the controls below the space, DEL with the C1 controls, and the line
    // separators with the bidirectional embeddings, overrides and isolates.
    std::vector<char16_t> blanked;
    for (char16_t u = 0x00; u < 0x20; ++u)
        blanked.push_back(u);
    for (char16_t u = 0x7F; u <= 0x9F; ++u)
        blanked.push_back(u);
    for (char16_t u :
         { 0x2028, 0x2029, 0x202A, 0x202B, 0x202C, 0x202D, 0x202E, 0x2066, 0x2067, 0x2068, 0x2069 })
        blanked.push_back(u);
    // Mostly the values just outside each blanked range, to catch a bound that is off by one. The
    // joiner 0x200D and the mark 0x200E show that not every invisible character is blanked.
    const char16_t kept[]
        = { 0x20, 0x7E, 0xA0, 0x0416, 0x200D, 0x200E, 0x2027, 0x202F, 0x2065, 0x206A, 0xFFFD };

    Collect sink;
    ResultsRecord record({ &sink });
    for (char16_t u : blanked) {
        record.Add(QStringLiteral("a") + QChar(u) + QStringLiteral("b"));
        // The cast makes the failure message print the code as a hexadecimal number.
        EXPECT_EQ(record.Lines().last(), QStringLiteral("a b")) << "U+" << std::hex << int(u);
    }
    for (char16_t u : kept) {
        const QString text = QStringLiteral("a") + QChar(u) + QStringLiteral("b");
        record.Add(text);
        EXPECT_EQ(record.Lines().last(), text) << "U+" << std::hex << int(u);
    }
    EXPECT_EQ(sink.lines, record.Lines());
}

// Empty both when the converter is absent and when the character has no CP1251 byte; the caller
// has to tell these apart.
std::optional<QByteArray> systemCp1251(const QString &text)
{
    return systemConvert(text.toUtf8(), "UTF-8", "CP1251");
}

TEST(Cp1251, AgreesWithTheSystemConverterOnEveryCharacterItHas)
{
    // Every CP1251 converter has "a", so a failure here means there is no converter. Without this
    // probe, each character would count as unmapped.
    if (!systemCp1251(QStringLiteral("a")))
        GTEST_SKIP() << "the C library has no CP1251 converter";
    // Counted so that a converter refusing too much cannot pass unnoticed.
    int mapped = 0;
    // The bound lies above U+2122, the highest character CP1251 has.
    for (char32_t c = 0; c < 0x2200; ++c) {
        if (c >= 0xD800 && c < 0xE000)
            continue;
        const QString s = QString::fromUcs4(&c, 1);
        const std::optional<QByteArray> system = systemCp1251(s);
        if (!system) {
            ASSERT_EQ(toCp1251(s), QByteArray("?")) << std::hex << unsigned(c);
        } else {
            ASSERT_EQ(toCp1251(s), *system) << std::hex << unsigned(c);
            ++mapped;
        }
    }
    EXPECT_EQ(mapped, 255); // 128 ASCII and 127 of the upper half; 0x98 is unassigned
}

TEST(Cp1251, OneBytePerCharacterAndQuestionMarksForTheRest)
{
    // Capitals and small letters from А to я follow Unicode order from 0xC0: В is U+0412, two
    // after А, so 0xC2. The blank before the last A also ends the hex escape.
    EXPECT_EQ(toCp1251(QStringLiteral("Вариант A")), QByteArray("\xC2\xE0\xF0\xE8\xE0\xED\xF2 A"));
    // These three lie outside that run and need their own mapping.
    EXPECT_EQ(toCp1251(QStringLiteral("Ёё№")), QByteArray("\xA8\xB8\xB9"));
    // An emoji is one character, so one "?", and so is a lone surrogate.
    EXPECT_EQ(toCp1251(QStringLiteral("a\U0001F600b")), QByteArray("a?b"));
    // The lone surrogate must not swallow the x after it as if it were its other half.
    EXPECT_EQ(toCp1251(QString(QChar(0xD800)) + QLatin1Char('x')), QByteArray("?x"));
    EXPECT_EQ(toCp1251(QStringLiteral("Ω中")), QByteArray("??"));
}

} // namespace
