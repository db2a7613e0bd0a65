#include "tools/RecordReader.h"

#include "LocaleEnvironment.h"
#include "content/Content.h"
#include "run/Cp1251.h"
#include "run/DateTimeText.h"
#include "run/RecordLines.h"
#include "run/ResultsRecord.h"
#include "tests/support/RowComparison.h"

#include <QTimeZone>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

// One session, as the program would have run it.
struct Session
{
    QString code = QStringLiteral("105");
    QString name = QStringLiteral("Обследуемый А.Б.");
    QString variant = QStringLiteral("Вариант A");
    // The half second matters: the record shows 10:15:02, while ended() counts on from
    // 10:15:02.500.
    QDateTime registered { QDate(2004, 5, 14), QTime(10, 15, 2, 500), QTimeZone(4 * 3600) };
    double studySeconds = 192.25;
    // Tasks count from 1, here and in answers, so element 0 is only filler. The rows read back
    // count from 0: times[2] belongs to tasks[1].
    std::array<double, 6> times { 0, 24.456, 33.871, 31.29, 29.614, 33.502 };
    std::array<float, 6> answers { 0, -5, 34, 8, -18, 12 };
    // Kept apart from times, not summed from them: the five times give 152.733. A test that
    // changes the times must set T as well.
    double T = 152.743;

    std::array<TaskRecord, 6> records() const
    {
        // Element 0 stays value-initialized, as the loop fills 1 to 5 only.
        std::array<TaskRecord, 6> r {};
        for (std::size_t t = 1; t <= 5; ++t)
            r[t] = { times[t], answers[t] };
        return r;
    }
    // Scores are worked out afresh from the current fields, so a test that changes an answer or a
    // time gets matching scores in both the record and the row. The keys are TaskKeys[0] whatever
    // variant says.
    Scores scores() const { return ScoreTest(records(), TaskKeys[0], GaugesPerTask, T); }
    // 192.25 + 152.743 s is 344993 ms, which takes 10:15:02.500 to 10:20:47.493. The date moves on
    // by itself when the sum passes midnight.
    QDateTime ended() const { return registered.addMSecs(std::llround((studySeconds + T) * 1000)); }

    // The record's lines, made by the program's own line builders.
    QStringList record(const RegionalSettings &r) const
    {
        // The order fixes the indexes used below: Rn is lines[n - 1]. R6 is given a time without a
        // date, so a reader has to work out the day of the test end from the registration.
        QStringList lines = recordLinesR1toR4(code, name, registered, variant, r);
        lines << recordLineR5(studySeconds, r) << recordLineR6(ended().time(), r);
        lines << recordLinesR7toR17(variant, scores(), records(), TaskKeys[0], GaugesPerTask, r);
        return lines;
    }
    // The row the program writes at the test end.
    QString fullRow(const QString &recordFile) const
    {
        // Holds the exact values, such as 192.25 s where the record has 192, so a row read back
        // can match this one only within the record's rounding.
        SessionFacts f;
        f.recordFile = recordFile;
        f.programVersion = QStringLiteral("1.0");
        f.code = code;
        f.name = name;
        f.variant = variant;
        f.registrationTime = registered;
        f.studySeconds = studySeconds;
        f.testEndTime = ended();
        return sessionTableLine(sessionRowOfRun(f, scores(), records(), TaskKeys[0], GaugesPerTask));
    }
};

enum class Encoding { Utf8, Cp1251 };

QByteArray fileOf(const QStringList &lines, Encoding e)
{
    // The last line gets a line end too, as join() puts them only between lines.
    const QString text = lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
    return e == Encoding::Cp1251 ? toCp1251(text) : text.toUtf8();
}

// A name with no date in it, so it can't settle an ambiguous day. Tests that need the name's help
// pass another one.
const QString file = QStringLiteral("/lab/record.txt");

// A record read back says what the program's own row says, within its rounding.
// A two-digit year can leave the day open ("14.05.04" is also 2014-05-04): the program's own file
// names tell it.
void expectReadBack(const Session &s, const RegionalSettings &r, Encoding e,
                    const QString &file = QStringLiteral("/lab/oc-20040514-101500.txt"))
{
    // The parameter hides the constant of the same name, so the name with the date is used unless
    // a caller gives its own.
    const RecordFileReading reading = readRecordFile(fileOf(s.record(r), e), file);
    // The text after << is evaluated only when the check fails, so refusal is not dereferenced
    // while it is empty. The same holds for notes.front() below.
    ASSERT_FALSE(reading.refusal) << reading.refusal->line << ": " << reading.refusal->message.toStdString();
    // Has to stop the helper here, since rows[0] is used next. An ASSERT leaves only this
    // function, and the calling test goes on with its next case.
    ASSERT_EQ(reading.rows.size(), 1u);
    EXPECT_TRUE(reading.notes.empty()) << reading.notes.front().message.toStdString();
    EXPECT_EQ(reading.rows[0].complete, QStringLiteral("1"));
    EXPECT_TRUE(rowAgreesWithRecord(sessionTableLine(reading.rows[0]), s.fullRow(file)));
}

RegionalSettings settings(QChar separator, const char *date, const char *time)
{
    // Only these three are set; whatever else RegionalSettings has keeps its default.
    RegionalSettings r;
    r.DecimalSeparator = separator;
    r.ShortDateFormat = QString::fromUtf8(date);
    r.LongTimeFormat = QString::fromUtf8(time);
    return r;
}

TEST(RecordReader, WorkedExampleReadsBackToItsOwnPrecision)
{
    const Session s;
    const RecordFileReading reading
        = readRecordFile(fileOf(s.record(settings(',', "dd.MM.yyyy", "H:mm:ss")), Encoding::Utf8), file);
    ASSERT_EQ(reading.rows.size(), 1u);
    EXPECT_EQ(
        sessionTableLine(reading.rows[0]),
        QStringLiteral("/lab/record.txt,1,,0,105,Обследуемый А.Б.,Вариант A,2004-05-14 10:15:02,192,"
                       "2004-05-14 10:20:47,4,153,209.50,8.609,1.380,16,-5.0,24.46,-5,3,8.15,1,34.0,33.87,34,"
                       "3,11.29,1,8.0,31.29,8,4,7.82,1,-18.0,29.61,-20,4,7.40,0,12.0,33.50,12,4,8.38,1,,,,,"
                       "closing\r\n"));
}

// Both date-time fields take the one form of the program's table whatever formats the record has: a time
// without seconds gets :00, a 12-hour time the 24-hour one, a test ended past midnight the next day.
TEST(RecordReader, DateTimesTakeTheTablesOneForm)
{
    // Registered five minutes before midnight, so the 344.993 s of study and test end at
    // 00:00:46.993 on the 15th.
    Session evening;
    evening.registered = QDateTime(QDate(2004, 5, 14), QTime(23, 55, 2), QTimeZone(4 * 3600));
    const struct
    {
        // The expected texts belong to this session and these settings together. With "HH:mm" the
        // end is 10:20:00 and not 10:20:47: the seconds are not won back from the study time and
        // T.
        Session session;
        RegionalSettings settings;
        const char *registered;
        const char *ended;
    } cases[] = {
        { Session {}, settings(',', "dd.MM.yyyy", "H:mm:ss"), "2004-05-14 10:15:02", "2004-05-14 10:20:47" },
        { Session {}, settings('.', "MM/dd/yyyy", "hh:mm:ss AP"), "2004-05-14 10:15:02",
          "2004-05-14 10:20:47" },
        { Session {}, settings('.', "yyyy-MM-dd", "HH:mm"), "2004-05-14 10:15:00", "2004-05-14 10:20:00" },
        { evening, settings('.', "MM/dd/yyyy", "hh:mm:ss AP"), "2004-05-14 23:55:02", "2004-05-15 00:00:46" },
    };
    for (const auto &c : cases) {
        const RecordFileReading reading
            = readRecordFile(fileOf(c.session.record(c.settings), Encoding::Utf8), file);
        // The size is checked before rows[0] is touched.
        ASSERT_EQ(reading.rows.size(), 1u) << c.registered;
        EXPECT_EQ(reading.rows[0].registrationTime, QString::fromLatin1(c.registered));
        EXPECT_EQ(reading.rows[0].testEndTime, QString::fromLatin1(c.ended));
    }
}

// The day of the test end where the wall clock jumps between registration and end: the next day only
// when the end reads earlier and no clock put back on that day explains it.
TEST(RecordReader, TheTestEndsDayAcrossMidnightAndDaylightSavingChanges)
{
    const QTimeZone berlin("Europe/Berlin");
    ASSERT_TRUE(berlin.isValid()) << "tzdata is not installed";
    const QTimeZone utc = QTimeZone::utc();
    const struct
    {
        const char *what;
        QTimeZone zone;
        QDate day;
        QTime registered, ended;
        QDate endDay;
    } cases[] = {
        { "same day", berlin, QDate(2027, 6, 1), QTime(10, 0, 0), QTime(10, 6, 0), QDate(2027, 6, 1) },
        { "past midnight", utc, QDate(2027, 12, 31), QTime(23, 59, 55), QTime(0, 0, 3), QDate(2028, 1, 1) },
        { "past midnight, Berlin", berlin, QDate(2028, 2, 28), QTime(23, 58, 0), QTime(0, 4, 0),
          QDate(2028, 2, 29) },
        { "clock put forward", berlin, QDate(2027, 3, 28), QTime(1, 59, 55), QTime(3, 0, 3),
          QDate(2027, 3, 28) },
        { "clock put back", berlin, QDate(2027, 10, 31), QTime(2, 59, 55), QTime(2, 0, 3),
          QDate(2027, 10, 31) },
        { "put back, ended after the repeated hour", berlin, QDate(2027, 10, 31), QTime(2, 40, 0),
          QTime(2, 10, 0), QDate(2027, 10, 31) },
        { "put back, but no zone says so", utc, QDate(2027, 10, 31), QTime(2, 59, 55), QTime(2, 0, 3),
          QDate(2027, 11, 1) },
        { "put back by less than the difference", berlin, QDate(2027, 10, 31), QTime(2, 59, 55),
          QTime(1, 30, 0), QDate(2027, 11, 1) },
        { "earlier on a day the clock is not put back", berlin, QDate(2027, 10, 30), QTime(2, 59, 55),
          QTime(2, 0, 3), QDate(2027, 10, 31) },
        { "past midnight, the night before the change", berlin, QDate(2027, 10, 30), QTime(23, 59, 0),
          QTime(0, 1, 0), QDate(2027, 10, 31) },
    };
    for (const auto &c : cases)
        EXPECT_EQ(testEndDay(c.day, c.registered, c.ended, c.zone), c.endDay) << c.what;
}

// Regional settings the program can write under, each in both encodings.
TEST(RecordReader, EverySettingAndEncodingReadsBack)
{
    // Two-digit years rely on the date in expectReadBack's default file name. U+066B has no place
    // in cp1251, so that file can't hold the separator as it is, yet its numbers must still read
    // back.
    const RegionalSettings cases[] = {
        settings(',', "dd.MM.yyyy", "H:mm:ss"), // the worked example's
        settings('.', "MM/dd/yy", "HH:mm:ss"), // C
        settings('.', "MM/dd/yyyy", "hh:mm:ss AP"), // en_US
        settings(',', "yyyy-MM-dd", "HH:mm:ss"), // sv_SE
        settings(',', "dd.MM.yy", "'kl'. HH.mm"), // no seconds
        settings(QChar(0x066B), "dd-MM-yyyy", "hh:mm:ss AP"), // an Arabic decimal separator
    };
    for (const RegionalSettings &r : cases) {
        for (Encoding e : { Encoding::Utf8, Encoding::Cp1251 }) {
            // Names the formats and the encoding in any failure below, as expectReadBack reports
            // its own lines and not the case.
            SCOPED_TRACE((r.ShortDateFormat + QLatin1Char(' ') + r.LongTimeFormat).toStdString()
                         + (e == Encoding::Cp1251 ? " cp1251" : " utf-8"));
            expectReadBack(Session {}, r, e);
        }
    }
}

// Records written under the system's own C.UTF-8 and ru_RU.UTF-8, in UTF-8 and cp1251.
class RecordsUnderLocales : public LocaleEnvironment
{
};

TEST_F(RecordsUnderLocales, CAndRussian)
{
    ::setenv("LC_ALL", "C.UTF-8", 1);
    // Read after setenv, as the settings come from the environment at the time of the call.
    const RegionalSettings c = RegionalSettings::fromLocale();
    EXPECT_EQ(c.DecimalSeparator, QLatin1Char('.'));
    for (Encoding e : { Encoding::Utf8, Encoding::Cp1251 })
        expectReadBack(Session {}, c, e);

    // The skip leaves the test here, but the C.UTF-8 half has already run and its failures still
    // count.
    if (!installed("ru_RU.UTF-8"))
        GTEST_SKIP() << "ru_RU.UTF-8 is not generated (scripts/deps --test generates it)";
    ::setenv("LC_ALL", "ru_RU.UTF-8", 1);
    const RegionalSettings ru = RegionalSettings::fromLocale();
    EXPECT_EQ(ru.DecimalSeparator, QLatin1Char(','));
    for (Encoding e : { Encoding::Utf8, Encoding::Cp1251 })
        expectReadBack(Session {}, ru, e);
}

// Sessions the worked example does not show: no answer, a long test, a test past midnight, a text
// that holds the record's own separators.
TEST(RecordReader, UnusualSessions)
{
    const RegionalSettings r = settings(',', "dd.MM.yyyy", "H:mm:ss");
    Session noAnswer;
    // The second task, which is tasks[1] in the row read back.
    noAnswer.answers[2] = NoAnswer;
    Session longTest;
    longTest.T = 1234.5;
    // The five times add up to T, 1234.5 s. Times of 200 s and more also need three digits before
    // the decimal sign, where the default session needs two.
    longTest.times = { 0, 300.1, 200.25, 250, 284.15, 200 };
    Session pastMidnight;
    pastMidnight.registered = QDateTime(QDate(2004, 12, 31), QTime(23, 58, 0), QTimeZone(0));
    Session separators;
    // Two blanks and a label inside the code, and another label inside the name below: a reader
    // that cut the line at the first label it met would split these texts in the wrong place.
    separators.code = QStringLiteral("7  Имя: 8");
    separators.name = QStringLiteral("А  Дата ПФО: Б");
    Session allZero;
    // With no time spent the mean time per gauge is 0 too, so anything divided by it is a special
    // case. What the record shows then must still agree with the row.
    allZero.times = { 0, 0, 0, 0, 0, 0 };
    allZero.T = 0;
    for (const Session &s : { noAnswer, longTest, pastMidnight, separators, allZero }) {
        SCOPED_TRACE(s.record(r).join(QLatin1Char('\n')).toStdString());
        expectReadBack(s, r, Encoding::Utf8);
    }
    const RecordFileReading reading = readRecordFile(fileOf(noAnswer.record(r), Encoding::Utf8), file);
    ASSERT_EQ(reading.rows.size(), 1u);
    // No answer is an empty field, not 0, which would be a number the person might have given. It
    // still counts as wrong, so correct is "0" and not empty.
    EXPECT_EQ(reading.rows[0].tasks[1].answer, QString());
    EXPECT_EQ(reading.rows[0].tasks[1].correct, QStringLiteral("0"));
    const RecordFileReading late = readRecordFile(fileOf(pastMidnight.record(r), Encoding::Utf8), file);
    ASSERT_EQ(late.rows.size(), 1u);
    // 23:58:00 plus 344.993 s is 00:03:44.993. The fraction is cut, not rounded up to 45, and the
    // day carries over into a new month and year.
    EXPECT_EQ(late.rows[0].testEndTime, QStringLiteral("2005-01-01 00:03:44"));
}

// An answer of 8.04 shows as 8,0, its key, but did not count: N+ tells, and the task is left open.
TEST(RecordReader, AnAnswerThatOnlyLooksRightIsLeftOpen)
{
    Session s;
    // Shown with one decimal this is 8,0, so four rows of the record match their keys (-5, 34, 8
    // and 12) while N+ counts three.
    s.answers[3] = 8.04f;
    const RecordFileReading reading
        = readRecordFile(fileOf(s.record(settings(',', "dd.MM.yyyy", "H:mm:ss")), Encoding::Utf8), file);
    ASSERT_EQ(reading.rows.size(), 1u);
    const SessionRow &row = reading.rows[0];
    EXPECT_EQ(row.nPlus, QStringLiteral("3"));
    EXPECT_EQ(row.tasks[2].answer, QStringLiteral("8.0"));
    // Empty means not known, as opposed to "0" for wrong.
    EXPECT_EQ(row.tasks[2].correct, QString());
    // -18 against -20 differs even after rounding, so this task is surely wrong and needs no help
    // from N+.
    EXPECT_EQ(row.tasks[3].correct, QStringLiteral("0"));
    ASSERT_EQ(reading.notes.size(), 1u);
    // The note points at R7, the line that holds N+, and not at the task's own row.
    EXPECT_EQ(reading.notes[0].line, 7);
}

struct FileCase
{
    // Shown in the trace when a case fails.
    const char *what;
    QByteArray bytes;
    int rows; // -1: refused
    // Counted from 1 over the whole file, not within one record. Not looked at when rows is 0 or
    // more.
    int refusedLine;
    // One entry for each expected row, in file order: 1 for a whole record, 0 for a cut one. Empty
    // for a refused file.
    std::vector<int> complete;
};

TEST(RecordReader, CutRecordsSeveralRecordsAndGarbage)
{
    const RegionalSettings r = settings(',', "dd.MM.yyyy", "H:mm:ss");
    const QStringList whole = Session {}.record(r);
    // first(n) keeps R1 to Rn, as if the program had stopped after writing that line.
    auto first = [&](int n) { return whole.mid(0, n); };
    QStringList damagedR9 = whole;
    // Index 8 is R9. Unlike a number out of range, which costs one field, a line that has lost its
    // form gets the whole file refused.
    damagedR9[8] = QStringLiteral("   8,609    1,380   4 153");
    QStringList otherVariant = whole;
    // Only R7 changes, so it now contradicts the variant in R4.
    otherVariant[6].replace(QStringLiteral("Вариант A"), QStringLiteral("Вариант B"));
    QStringList r3NotCode = whole;
    r3NotCode[2] = QStringLiteral("106");
    const FileCase cases[] = {
        { "whole", fileOf(whole, Encoding::Utf8), 1, 0, { 1 } },
        { "CRLF line ends",
          (whole.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8(),
          1,
          0,
          { 1 } },
        { "R1 only", fileOf(first(1), Encoding::Utf8), 1, 0, { 0 } },
        { "stopped during the test", fileOf(first(5), Encoding::Utf8), 1, 0, { 0 } },
        { "cut in R7-R17", fileOf(first(12), Encoding::Cp1251), 1, 0, { 0 } },
        { "two records appended", fileOf(whole + whole, Encoding::Utf8), 2, 0, { 1, 1 } },
        { "a cut record, then a whole one", fileOf(first(5) + whole, Encoding::Utf8), 2, 0, { 0, 1 } },
        { "empty", QByteArray(), -1, 1, {} },
        { "garbage", QByteArray("name,score\n1,2\n"), -1, 1, {} },
        { "binary", QByteArray("\x00\xff\xfe\x01", 4), -1, 1, {} },
        { "an 18th line",
          fileOf(whole + QStringList { QStringLiteral("extra") }, Encoding::Utf8),
          -1,
          18,
          {} },
        { "a damaged R9", fileOf(damagedR9, Encoding::Utf8), -1, 9, {} },
        { "R7's variant is not R4's", fileOf(otherVariant, Encoding::Utf8), -1, 7, {} },
        { "R3 is not R2's code", fileOf(r3NotCode, Encoding::Utf8), -1, 3, {} },
        { "a good record, then a damaged one", fileOf(whole + damagedR9, Encoding::Utf8), -1, 26, {} },
    };
    for (const FileCase &c : cases) {
        SCOPED_TRACE(c.what);
        const RecordFileReading reading = readRecordFile(c.bytes, file);
        if (c.rows < 0) {
            ASSERT_TRUE(reading.refusal);
            EXPECT_EQ(reading.refusal->line, c.refusedLine) << reading.refusal->message.toStdString();
            EXPECT_FALSE(reading.refusal->message.isEmpty());
            // A refusal gives no rows at all, even when a good record stands before the damaged
            // one.
            EXPECT_TRUE(reading.rows.empty());
            continue;
        }
        ASSERT_FALSE(reading.refusal)
            << reading.refusal->line << ": " << reading.refusal->message.toStdString();
        // Must hold before the loop, which uses the same index for c.complete.
        ASSERT_EQ(reading.rows.size(), std::size_t(c.rows));
        for (std::size_t i = 0; i < reading.rows.size(); ++i) {
            EXPECT_EQ(reading.rows[i].complete, QString::number(c.complete[i]));
            EXPECT_EQ(reading.rows[i].recordFile, file);
        }
    }

    // What a cut record has, it gives; the rest is empty.
    const SessionRow cut = readRecordFile(fileOf(first(12), Encoding::Utf8), file).rows.at(0);
    // Twelve lines reach past the study time, N+ and the deviation but stop short of the task
    // rows, which run from R13 to R17. So the scores are there and the first answer is not.
    EXPECT_EQ(cut.studyTimeSec, QStringLiteral("192"));
    EXPECT_EQ(cut.nPlus, QStringLiteral("4"));
    EXPECT_EQ(cut.sdSec, QStringLiteral("1.380"));
    EXPECT_EQ(cut.tasks[0].answer, QString());
    EXPECT_EQ(cut.contentSet, QString());
    const SessionRow registered = readRecordFile(fileOf(first(4), Encoding::Utf8), file).rows.at(0);
    EXPECT_EQ(registered.variant, QStringLiteral("Вариант A"));
    EXPECT_EQ(registered.registrationTime, QStringLiteral("2004-05-14 10:15:02"));
    // R1 to R4 hold the registration and the variant. The end time stands in R6, so it stays empty
    // and is not guessed.
    EXPECT_EQ(registered.testEndTime, QString());
}

// Short date and long time formats of real locales (their strftime patterns, as the program turns them
// into its own), each pair read back at a few moments.
TEST(RecordReader, DatesAndTimesOfEveryFormat)
{
    const char *dateFormats[] = {
        "%d.%m.%Y",         "%m/%d/%y",
        "%d/%m/%Y",         "%d/%m/%y",
        "%-d/%-m/%y",       "%Y-%m-%d",
        "%d-%m-%y",         "%d %b, %Y",
        "%A %d %b %Y",      "%d. %m. %y",
        "%-m/%-d/%y",       "%Y.%m.%d",
        "%Oy/%Om/%Od",      "%Y年%m月%d日 %A",
        "%OC%Oy %b %Od %A", "%Y년 %m월 %d일",
        "%d.%m.%Y.",        "%a, %Y.eko %bren %da",
        "%a %e.%b %Y",      "%F",
        "%e %B %Y",         "%y/%-m/%-d",
        "%b %d %Y",         "%A, %B %d, %Y",
        "%Od-%Om-%Oy",      "%d/%m-%Y",
        "%a، %d-%m-%Y",
    };
    const char *timeFormats[] = {
        "%T",       "%I:%M:%S %p %Z", "%Z %I:%M:%S %p", "%l:%M:%S %p",
        "%r",       "%H:%M:%S",       "%H시 %M분 %S초", "kl. %H.%M %z",
        "%R",       "%I.%M.%S %p",    "%p%I.%M.%S %Z",  "%p %I時%M分%S秒 %Z",
        "%H.%M.%S", "%k:%M:%S",       "%l:%M:%S፡%p",    "%P %I:%M:%S",
    };
    // Chosen for the 12-hour clock and for midnight: 22 is 10 PM, hour 0 is 12 AM and noon is 12
    // PM. At exactly 0:00:00 DateTimeToStr writes the date alone. 2 January 2011 has small day and
    // month numbers that can be swapped.
    const QDateTime moments[] = {
        QDateTime(QDate(2004, 5, 14), QTime(22, 5, 9)),
        QDateTime(QDate(2011, 1, 2), QTime(0, 4, 5)),
        QDateTime(QDate(2026, 12, 22), QTime(12, 0, 1)),
        QDateTime(QDate(2004, 5, 14), QTime(0, 0, 0)),
    };
    for (const char *d : dateFormats) {
        for (const char *t : timeFormats) {
            RegionalSettings r;
            r.ShortDateFormat = qtPatternFromStrftime(QString::fromUtf8(d));
            r.LongTimeFormat = qtPatternFromStrftime(QString::fromUtf8(t));
            // %T and %r include seconds without naming %S. The search minds case, so %R, hours and
            // minutes only, does not count.
            const bool seconds = QByteArray(t).contains("%S") || QByteArray(t).contains("%T")
                || QByteArray(t).contains("%r");
            for (const QDateTime &m : moments) {
                // From here on only the text is passed on: the reader is not told the pattern that
                // made it.
                const QString text = DateTimeToStr(m, r);
                SCOPED_TRACE(std::string(d) + " | " + t + " | " + text.toStdString());
                // The file's name gives the day where the digits leave it open.
                const std::optional<RecordDateTime> read
                    = readDateTimeText(text, true, DateOrder::Unknown, m.date());
                // Everything below dereferences the result.
                ASSERT_TRUE(read);
                EXPECT_EQ(read->date, m.date());
                EXPECT_EQ(read->hour, m.time().hour());
                EXPECT_EQ(read->minute, m.time().minute());
                // A date alone stands for midnight to the second, so second is 0 there even under
                // a pattern without seconds. Otherwise a pattern without seconds must leave second
                // unset, not 0.
                if (seconds || m.time() == QTime(0, 0))
                    EXPECT_EQ(read->second, m.time().second());
                else
                    EXPECT_FALSE(read->second);

                const std::optional<RecordDateTime> time
                    = readDateTimeText(TimeToStr(m.time(), r), false, DateOrder::Unknown, std::nullopt);
                // TimeToStr writes midnight out in full, so this also covers 0:00 for each time
                // format, which the combined text above leaves out.
                ASSERT_TRUE(time);
                EXPECT_EQ(time->hour, m.time().hour());
                EXPECT_EQ(time->minute, m.time().minute());
            }
        }
    }
}

// "05/04/04" is three days; the digits, a weekday, the file's name or the order asked for decide.
TEST(RecordReader, AmbiguousDates)
{
    // The two defaults stand for knowing nothing beyond the text itself.
    const auto read = [](const char *text, DateOrder order = DateOrder::Unknown,
                         std::optional<QDate> fileDate = std::nullopt) {
        return readDateTimeText(QString::fromUtf8(text), true, order, fileDate);
    };
    const std::optional<RecordDateTime> open = read("05/04/04 10:15:02");
    ASSERT_TRUE(open);
    EXPECT_FALSE(open->date);
    // 5 April 2004, 4 May 2004 and 4 April 2005.
    EXPECT_EQ(open->candidates.size(), 3);
    EXPECT_EQ(read("05/04/04 10:15:02", DateOrder::DayMonthYear)->date, QDate(2004, 4, 5));
    EXPECT_EQ(read("05/04/04 10:15:02", DateOrder::MonthDayYear)->date, QDate(2004, 5, 4));
    EXPECT_EQ(read("05/04/04 10:15:02", DateOrder::YearMonthDay)->date, QDate(2005, 4, 4));
    // The file's date need not match exactly: it is 3 May, and the reading one day later is taken
    // over 5 April and the one in 2005.
    EXPECT_EQ(read("05/04/04 10:15:02", DateOrder::Unknown, QDate(2004, 5, 3))->date, QDate(2004, 5, 4));
    // 4 May 2004 was a Tuesday; the other two readings fall on Mondays. The text has no time,
    // which is allowed.
    EXPECT_EQ(read("Tuesday 05/04/04")->date, QDate(2004, 5, 4));
    // 14 can't be a month, which leaves one reading.
    EXPECT_EQ(read("05/14/04")->date, QDate(2004, 5, 14));
    // No order gives a valid month here. The next two fail on the time alone: hour 25, and 13 on a
    // 12-hour clock.
    EXPECT_FALSE(read("31/31/04"));
    EXPECT_FALSE(read("05/04/04 25:00:00"));
    EXPECT_FALSE(read("05/04/04 13:00:00 PM"));
    EXPECT_FALSE(read("no date at all"));

    // In a whole record the file's own name decides; without it the field stays empty, with a note.
    QStringList lines = Session {}.record(settings('.', "dd/MM/yy", "HH:mm:ss"));
    // R2 holds the registration. Its time stays 10:15:02, so only the day is in doubt.
    lines[1].replace(QStringLiteral("14/05/04"), QStringLiteral("05/04/04"));
    RecordFileReading reading = readRecordFile(fileOf(lines, Encoding::Utf8), file);
    ASSERT_EQ(reading.rows.size(), 1u);
    EXPECT_EQ(reading.rows[0].registrationTime, QString());
    // R6 still gives the time of day, but without a day the end can't be written in the table's
    // form, so one open date empties both fields.
    EXPECT_EQ(reading.rows[0].testEndTime, QString());
    ASSERT_EQ(reading.notes.size(), 1u);
    EXPECT_EQ(reading.notes[0].line, 2);
    EXPECT_TRUE(reading.notes[0].message.contains(QStringLiteral("2004-04-05")))
        << reading.notes[0].message.toStdString();
    reading = readRecordFile(fileOf(lines, Encoding::Utf8), QStringLiteral("/lab/oc-20040405-101000.txt"));
    // The date in the name picks 5 April, and the end time follows from it. The name's own time,
    // 10:10:00, does not replace the one in the record.
    EXPECT_EQ(reading.rows.at(0).registrationTime, QStringLiteral("2004-04-05 10:15:02"));
    EXPECT_EQ(reading.rows.at(0).testEndTime, QStringLiteral("2004-04-05 10:20:47"));
    EXPECT_TRUE(reading.notes.empty());
}

} // namespace

namespace {

// A number no run can give (one that would overflow an int among them) is left empty and told as
// damage; the rest of the record is read.
TEST(RecordReader, ANumberOutOfRangeIsLeftEmptyAndTold)
{
    const RegionalSettings r = settings(',', "dd.MM.yyyy", "H:mm:ss");
    const QStringList whole = Session {}.record(r);
    const struct
    {
        const char *what;
        int line; // from 1
        const char *from;
        const char *to;
        // A case sets one of these two pointers and leaves the other null, which decides where the
        // check below looks.
        QString SessionRow::*field; // or, for a task row's field:
        QString SessionTaskRow::*taskField;
    } cases[] = {
        { "an hour that overflows", 2, "10:15:02", "4294967306:15:02", &SessionRow::registrationTime,
          nullptr },
        { "a minute of 60", 2, "10:15:02", "10:60:02", &SessionRow::registrationTime, nullptr },
        { "R6's hours past a day", 6, "10:20:47", "99999999999:20:47", &SessionRow::testEndTime, nullptr },
        { "a study time of centuries", 5, " 192 ", " 99999999999 ", &SessionRow::studyTimeSec, nullptr },
        { "N+ beyond 5", 7, "N+ = 4", "N+ = 99999999999", &SessionRow::nPlus, nullptr },
        { "N+ of 6", 7, "N+ = 4", "N+ = 6", &SessionRow::nPlus, nullptr },
        { "a T of centuries", 7, "T = 153", "T = 99999999999", &SessionRow::tSec, nullptr },
        { "a V past 200 %", 8, "V =  16%", "V = 999%", &SessionRow::vPercent, nullptr },
        { "a negative Tcp", 10, "8,609", "-8,609", &SessionRow::tcpSec, nullptr },
        { "a key past int", 17, "    12  ", "    99999999999  ", nullptr, &SessionTaskRow::key },
        { "no gauges", 17, "    4 ", "    0 ", nullptr, &SessionTaskRow::gauges },
        { "a negative time", 17, "33,50", "-33,50", nullptr, &SessionTaskRow::timeSec },
        { "an answer past a float", 17, "12,0", "999999999999999999999999999999999999999,0", nullptr,
          &SessionTaskRow::answer },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QStringList lines = whole;
        // A reference into this case's own copy, so whole stays as it was for the next case.
        QString &l = lines[c.line - 1];
        // Without this a change in the record's layout would make replace() do nothing, and the
        // failure further down would not say why.
        ASSERT_TRUE(l.contains(QString::fromUtf8(c.from))) << l.toStdString();
        l.replace(QString::fromUtf8(c.from), QString::fromUtf8(c.to));
        const RecordFileReading reading = readRecordFile(fileOf(lines, Encoding::Utf8), file);
        ASSERT_FALSE(reading.refusal) << reading.refusal->message.toStdString();
        ASSERT_EQ(reading.rows.size(), 1u);
        const SessionRow &row = reading.rows[0];
        EXPECT_EQ(c.field ? row.*c.field : row.tasks[4].*c.taskField, QString());
        // Other notes may stand beside it, so the one marked as damage is searched for and not
        // taken by position.
        const auto damage = std::find_if(reading.notes.begin(), reading.notes.end(),
                                         [](const RecordProblem &n) { return n.damage; });
        ASSERT_NE(damage, reading.notes.end());
        EXPECT_EQ(damage->line, c.line) << damage->message.toStdString();
        // What is not out of range is read all the same.
        EXPECT_EQ(row.code, QStringLiteral("105"));
        EXPECT_EQ(row.tasks[0].key, QStringLiteral("-5"));
    }
}

// A start killed before registration leaves an empty file of the program's own name: no record and
// no error. Any other empty file is no record.
TEST(RecordReader, AnEmptyFileOfTheProgramsOwnNameIsNoRecordAndNoError)
{
    const RecordFileReading own
        = readRecordFile(QByteArray(), QStringLiteral("/lab/oc-20040514-101502-2.txt"));
    // The "-2" after the date and time is still part of a name the program gives. Of the two names
    // refused below, one lacks the pattern and the other only the .txt ending.
    EXPECT_FALSE(own.refusal);
    EXPECT_TRUE(own.rows.empty());
    EXPECT_TRUE(own.notes.empty());
    for (const char *name : { "/lab/record.txt", "/lab/oc-20040514-101502.csv" })
        EXPECT_TRUE(readRecordFile(QByteArray(), QString::fromLatin1(name)).refusal) << name;
}

// A cut record whose rows show exactly N+ answers equal to their key: those tasks are right, and stay so.
TEST(RecordReader, ACutRecordWithExactlyNPlusKeysShownKeepsThemCorrect)
{
    Session s;
    // Four answers equal their keys and 13 misses 12, so N+ is 4. Dropping R17 removes the wrong
    // one and leaves four matching rows.
    s.answers = { 0, -5, 34, 8, -20, 13 };
    const QStringList lines = s.record(settings(',', "dd.MM.yyyy", "H:mm:ss")).mid(0, 16);
    const RecordFileReading reading = readRecordFile(fileOf(lines, Encoding::Utf8), file);
    ASSERT_EQ(reading.rows.size(), 1u);
    const SessionRow &row = reading.rows[0];
    EXPECT_EQ(row.complete, QStringLiteral("0"));
    EXPECT_EQ(row.nPlus, QStringLiteral("4"));
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(row.tasks[std::size_t(t)].correct, QStringLiteral("1")) << t + 1;
    // The fifth task's row was cut off. Its result stays empty, although N+ is already used up by
    // the other four.
    EXPECT_EQ(row.tasks[4].correct, QString());
    EXPECT_TRUE(reading.notes.empty());
}

// Control characters, line breaks and overrides typed at registration: the record holds blanks, and the
// row read from the record is the row the program writes. A record that holds them raw (not the
// program's) is shown by the same rule.
TEST(RecordReader, TheTableAndTheReaderShowTextAlike)
{
    // Has a zero after "Ива", a bell, an escape, a tab, a next-line, a line separator and a
    // right-to-left override.
    static constexpr char16_t text[] = u"Ива\0нов\x07 \x1b[2J\tИ.\u0085И.\u2028\u202E";
    Session s;
    // The length is given because the text holds a zero, which would end it early. The 1 taken off
    // is the literal's own terminator.
    s.name = QStringView(text, std::size(text) - 1).toString();
    s.code = QStringLiteral("10\r\n5");
    // These lines still hold the raw characters, and the CR LF in the code would break R3 in two
    // once they are joined into a file.
    QStringList raw = s.record(settings(',', "dd.MM.yyyy", "H:mm:ss"));
    // R3 would be two lines; the record's own rule puts the code on one.
    ResultsRecord blanked;
    for (const QString &l : raw)
        blanked.Add(l);
    const RecordFileReading reading = readRecordFile(fileOf(blanked.Lines(), Encoding::Utf8), file);
    ASSERT_FALSE(reading.refusal) << reading.refusal->message.toStdString();
    ASSERT_EQ(reading.rows.size(), 1u);
    // The row side starts from the raw name and code, the record side from the blanked ones. They
    // agree only if both follow the same rule for each character.
    EXPECT_TRUE(rowAgreesWithRecord(sessionTableLine(reading.rows[0]), s.fullRow(file)))
        << sessionTableLine(reading.rows[0]).toStdString() << "\n"
        << s.fullRow(file).toStdString();

    // R2 and R3 are taken from the blanked lines, so the raw characters put in next are the only
    // ones in them and R3 is one line again.
    raw[1] = blanked.Lines().at(1);
    raw[1].replace(QStringLiteral("Ива нов"), QStringLiteral("Ива\x1b]0;x\x07нов"));
    raw[2] = blanked.Lines().at(2);
    const RecordFileReading rawReading = readRecordFile(fileOf(raw, Encoding::Utf8), file);
    ASSERT_EQ(rawReading.rows.size(), 1u);
    const QString line = sessionTableLine(rawReading.rows[0]);
    EXPECT_FALSE(line.contains(QChar(0x1b)) || line.contains(QChar(0x07))) << line.toStdString();
    // Each control character becomes one blank and the printable rest of the sequence, "]0;x",
    // stays.
    EXPECT_TRUE(line.contains(QStringLiteral("Ива ]0;x нов"))) << line.toStdString();
}

} // namespace

namespace {

// A kill can stop a line's write anywhere, inside a letter too; the next session appended to the file
// begins on a line of its own. The cut line costs that line only: the encoding is the whole lines', and
// the record keeps what came before the cut, incomplete, with a note naming the cut.
TEST(RecordReader, ALineCutByAKillCostsOnlyThatLine)
{
    const RegionalSettings r = settings(',', "dd.MM.yyyy", "H:mm:ss");
    const QStringList whole = Session {}.record(r);
    const auto bytesOf = [](const QStringList &lines, Encoding e) {
        return lines.isEmpty() ? QByteArray() : fileOf(lines, e);
    };
    // Lines 1 to `n` whole, then line n + 1 as far as `cut` bytes of it (its encoded form) got.
    const auto cutAfter = [&](int n, qsizetype cut, Encoding e) {
        const QByteArray next = e == Encoding::Cp1251 ? toCp1251(whole[n]) : whole[n].toUtf8();
        return bytesOf(whole.mid(0, n), e) + next.first(cut);
    };
    // Inside the "с" of R8's first "сек".
    const qsizetype inLetter = whole[7].left(whole[7].indexOf(QStringLiteral("сек"))).toUtf8().size() + 1;
    QStringList r6Cut = whole.mid(0, 5);
    r6Cut << whole[5].chopped(1);
    const struct
    {
        const char *what;
        QByteArray bytes;
        std::vector<int> complete; // of each row
        std::vector<int> cutLines; // the notes' lines
    } cases[] = {
        { "inside a letter of R8", cutAfter(7, inLetter, Encoding::Utf8), { 0 }, { 8 } },
        { "inside a letter of R8, another session after it",
          cutAfter(7, inLetter, Encoding::Utf8) + "\n" + fileOf(whole, Encoding::Utf8),
          { 0, 1 },
          { 8 } },
        { "between letters of R7, another session after it",
          cutAfter(6, 30, Encoding::Utf8) + "\n" + fileOf(whole, Encoding::Utf8),
          { 0, 1 },
          { 7 } },
        { "cp1251, in R13", cutAfter(12, 20, Encoding::Cp1251), { 0 }, { 13 } },
        { "cp1251, in R13, another session after it",
          cutAfter(12, 20, Encoding::Cp1251) + "\n" + fileOf(whole, Encoding::Cp1251),
          { 0, 1 },
          { 13 } },
        // A time cut short reads as another time: a last line without its line end is never taken for
        // whole, but as R17, whose check no cut line passes.
        { "R6 without its last digit", fileOf(r6Cut, Encoding::Utf8).chopped(1), { 0 }, { 6 } },
        { "R17 whole but for its line end", fileOf(whole, Encoding::Utf8).chopped(1), { 1 }, {} },
        { "R17 cut", fileOf(whole, Encoding::Utf8).chopped(3), { 0 }, { 17 } },
        { "R1 of the next session cut",
          fileOf(whole, Encoding::Utf8) + whole[0].toUtf8().first(9),
          { 1 },
          { 18 } },
        { "R1 of the next session cut, then that session",
          fileOf(whole, Encoding::Cp1251) + toCp1251(whole[0]).first(5) + "\n"
              + fileOf(whole, Encoding::Cp1251),
          { 1, 1 },
          { 18 } },
        { "nothing but R1, cut", whole[0].toUtf8().first(7), {}, { 1 } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const RecordFileReading reading = readRecordFile(c.bytes, file);
        ASSERT_FALSE(reading.refusal)
            << reading.refusal->line << ": " << reading.refusal->message.toStdString();
        ASSERT_EQ(reading.rows.size(), c.complete.size());
        for (std::size_t i = 0; i < reading.rows.size(); ++i) {
            EXPECT_EQ(reading.rows[i].complete, QString::number(c.complete[i])) << i;
            // Read in the encoding the record was written in.
            EXPECT_EQ(reading.rows[i].name, QStringLiteral("Обследуемый А.Б.")) << i;
        }
        std::vector<int> noted;
        for (const RecordProblem &n : reading.notes) {
            noted.push_back(n.line);
            EXPECT_TRUE(n.message.contains(QStringLiteral("cut short"))) << n.message.toStdString();
        }
        EXPECT_EQ(noted, c.cutLines);
    }

    // What came before the cut is read; the cut line's values are not.
    const RecordFileReading inR8 = readRecordFile(cutAfter(7, inLetter, Encoding::Utf8), file);
    ASSERT_EQ(inR8.rows.size(), 1u);
    EXPECT_EQ(inR8.rows[0].nPlus, QStringLiteral("4"));
    EXPECT_EQ(inR8.rows[0].tcpSec, QString());
    EXPECT_TRUE(inR8.notes.at(0).message.contains(QStringLiteral("\"Tcp =  8,61 ")))
        << inR8.notes[0].message.toStdString();
    const RecordFileReading inR6 = readRecordFile(fileOf(r6Cut, Encoding::Utf8).chopped(1), file);
    ASSERT_EQ(inR6.rows.size(), 1u);
    EXPECT_EQ(inR6.rows[0].testEndTime, QString());
    EXPECT_EQ(inR6.rows[0].studyTimeSec, QStringLiteral("192"));

    // A line that is not its place's and is no cut still makes the file no record.
    QStringList damaged = whole;
    damaged[7] = whole[7].first(20);
    const FileCase refused[] = {
        { "R8 cut, and R9 after it", fileOf(damaged, Encoding::Utf8), -1, 8, {} },
        { "not a record, no line end", QByteArray("name,score"), -1, 1, {} },
        { "a whole record, then garbage without a line end",
          fileOf(whole, Encoding::Utf8) + "xyz",
          -1,
          18,
          {} },
    };
    for (const FileCase &c : refused) {
        SCOPED_TRACE(c.what);
        const RecordFileReading reading = readRecordFile(c.bytes, file);
        ASSERT_TRUE(reading.refusal);
        EXPECT_EQ(reading.refusal->line, c.refusedLine) << reading.refusal->message.toStdString();
        EXPECT_TRUE(reading.rows.empty());
    }
}

// V can pass 100 %: the five per-gauge times' deviation may reach twice their mean. Such a record
// reads back with its V, as the program's own row has it.
TEST(RecordReader, AVariationPastAHundredPercentIsReadBack)
{
    Session uneven;
    uneven.times = { 0, 60.3, 60.3, 0.4, 0.4, 0.4 };
    const RegionalSettings r = settings(',', "dd.MM.yyyy", "H:mm:ss");
    ASSERT_GT(uneven.scores().V, 100.0);
    expectReadBack(uneven, r, Encoding::Utf8);
    const RecordFileReading reading = readRecordFile(fileOf(uneven.record(r), Encoding::Utf8), file);
    ASSERT_EQ(reading.rows.size(), 1u);
    EXPECT_EQ(reading.rows[0].vPercent, QString::number(std::lround(uneven.scores().V)));
}

} // namespace
