#include "run/SessionTable.h"

#include "content/Content.h"

#include <QRegularExpression>
#include <QTimeZone>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(SessionTable, ColumnsAreDistinctSnakeCaseNamesOnOneHeaderLine)
{
    const QStringList columns = sessionTableColumns();
    EXPECT_EQ(columns.size(), 16 + 5 * 6);
    EXPECT_EQ(QSet<QString>(columns.begin(), columns.end()).size(), columns.size());
    for (const QString &c : columns)
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^[a-z][a-z0-9_]*$")).match(c).hasMatch())
            << c.toStdString();
    EXPECT_EQ(sessionTableHeader(), columns.join(QLatin1Char(',')) + QStringLiteral("\r\n"));
    EXPECT_EQ(columns.front(), QStringLiteral("record_file"));
    EXPECT_TRUE(columns.contains(QStringLiteral("complete")));
    EXPECT_EQ(columns.back(), QStringLiteral("task5_correct"));
}

struct FieldCase
{
    const char *value;
    bool outsideText;
    const char *field;
};

// Quoting after RFC 4180, and text from outside made inert for spreadsheets; the program's own numbers
// are left as numbers.
const FieldCase fieldCases[] = {
    { "105", true, "105" },
    { "", true, "" },
    { "Иванов И.И.", true, "Иванов И.И." },
    { "Иванов, И.И.", true, "\"Иванов, И.И.\"" },
    { "Иванов \"Ваня\"", true, "\"Иванов \"\"Ваня\"\"\"" },
    { "a\nb", true, "\"a\nb\"" },
    { "a\rb", true, "\"a\rb\"" },
    { "=HYPERLINK(\"http://x\")", true, "\"'=HYPERLINK(\"\"http://x\"\")\"" },
    { "=1+1", true, "'=1+1" },
    { "+79001234567", true, "'+79001234567" },
    { "-Петров", true, "'-Петров" },
    { "@SUM(A1)", true, "'@SUM(A1)" },
    { "\tx", true, "'\tx" },
    { "\rx", true, "\"'\rx\"" },
    { " =1", true, " =1" },
    { "'=1", true, "'=1" },
    { "a=1", true, "a=1" },
    { "-5", false, "-5" },
    { "-9999.5", false, "-9999.5" },
};

TEST(SessionTable, FieldsAreQuotedAndNeutralised)
{
    for (const FieldCase &c : fieldCases) {
        EXPECT_EQ(csvField(QString::fromUtf8(c.value), c.outsideText), QString::fromUtf8(c.field)) << c.value;
    }
}

TEST(SessionTable, MachineNumbers)
{
    const struct
    {
        double value;
        const char *text;
    } doubles[] = {
        { 0.0, "0" },
        { -0.0, "0" },
        { 0.1, "0.1" },
        { 8.152, "8.152" },
        { 209.50223578167248, "209.50223578167248" },
        { 1e-7, "0.0000001" },
        { 1e21, "1000000000000000000000" },
        { -18.0, "-18" },
        { std::numeric_limits<double>::quiet_NaN(), "" },
        { std::numeric_limits<double>::infinity(), "" },
    };
    for (const auto &c : doubles)
        EXPECT_EQ(machineNumber(c.value), QString::fromLatin1(c.text)) << c.text;
    // A float as its own shortest text, not its double widening (8.5f, 8.1f is 8.100000381...).
    EXPECT_EQ(machineNumber(8.1f), QStringLiteral("8.1"));
    EXPECT_EQ(machineNumber(-5.0f), QStringLiteral("-5"));
    // No exponent even for a huge answer; it reads back as the same float.
    EXPECT_FALSE(machineNumber(1e30f).contains(QLatin1Char('e')));
    EXPECT_EQ(machineNumber(1e30f).toFloat(), 1e30f);

    const struct
    {
        double seconds;
        const char *text;
    } times[] = {
        { 192.25, "192.250" }, { 0.0, "0.000" },       { 24.456000000000003, "24.456" },
        { 0.0005, "0.001" },   { 1000.0, "1000.000" }, { -1.5, "-1.500" },
    };
    for (const auto &c : times)
        EXPECT_EQ(machineMilliseconds(c.seconds), QString::fromLatin1(c.text)) << c.text;
}

// One form for the program's table and the reader's: the local time to the second, as line R2 shows it,
// whatever the offset, and the midnight that R2 leaves out.
TEST(SessionTable, DateTimesHaveTheOneFormOfBothTables)
{
    const QDate d(2004, 5, 14);
    const struct
    {
        QDateTime dateTime;
        const char *text;
    } cases[] = {
        { QDateTime(d, QTime(10, 15, 2, 5), QTimeZone(4 * 3600)), "2004-05-14 10:15:02" },
        { QDateTime(d, QTime(10, 15, 2, 999), QTimeZone(-(3 * 3600 + 30 * 60))), "2004-05-14 10:15:02" },
        { QDateTime(d, QTime(23, 59, 59, 500), QTimeZone::utc()), "2004-05-14 23:59:59" },
        { QDateTime(d, QTime(0, 0), QTimeZone(3 * 3600)), "2004-05-14 00:00:00" },
        { QDateTime(QDate(1999, 12, 31), QTime(9, 5, 7)), "1999-12-31 09:05:07" },
        { QDateTime(), "" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(machineDateTime(c.dateTime), QString::fromLatin1(c.text)) << c.text;
    EXPECT_EQ(machineDateTime(QDate(), QTime(10, 0)), QString());
    EXPECT_EQ(machineDateTime(d, QTime()), QString());
}

// Everything a run knows, with an unanswered task and a fractional answer.
TEST(SessionTable, RowOfARun)
{
    std::array<TaskRecord, 6> records {};
    const double times[] = { 0, 24.456, 33.871, 31.29, 29.614, 33.502 };
    const float answers[] = { 0, -5, NoAnswer, 8.5f, -20, 12 };
    for (int t = 1; t <= 5; ++t)
        records[std::size_t(t)] = { times[t], answers[t] };
    const Scores scores = ScoreTest(records, TaskKeys[0], GaugesPerTask, 152.743);
    SessionFacts facts;
    facts.recordFile = QStringLiteral("/r/oc, 1.txt");
    facts.programVersion = QStringLiteral("9.9");
    facts.code = QStringLiteral("-1");
    facts.name = QStringLiteral("=cmd");
    facts.variant = QStringLiteral("Вариант C");
    facts.registrationTime = QDateTime(QDate(2004, 5, 14), QTime(23, 59, 0), QTimeZone(3 * 3600));
    facts.studySeconds = 61.001;
    facts.testEndTime = QDateTime(QDate(2004, 5, 15), QTime(0, 3, 1, 999), QTimeZone(3 * 3600));
    const SessionRow row = sessionRowOfRun(facts, scores, records, TaskKeys[0], GaugesPerTask);

    EXPECT_EQ(row.nPlus, QStringLiteral("3"));
    EXPECT_EQ(row.tasks[1].answer, QString());
    EXPECT_EQ(row.tasks[1].correct, QStringLiteral("0"));
    EXPECT_EQ(row.tasks[2].answer, QStringLiteral("8.5"));
    EXPECT_EQ(row.tasks[2].correct, QStringLiteral("0"));
    EXPECT_EQ(row.tasks[3].correct, QStringLiteral("1"));
    EXPECT_EQ(row.tasks[2].timePerGaugeSec, QStringLiteral("7.8225"));
    EXPECT_EQ(row.p, machineNumber(18000.0 / 152.743));
    const QString line = sessionTableLine(row);
    EXPECT_TRUE(line.startsWith(QStringLiteral("\"/r/oc, 1.txt\",1,9.9,0,'-1,'=cmd,Вариант C,"
                                               "2004-05-14 23:59:00,61.001,2004-05-15 00:03:01,"
                                               "3,152.743,")))
        << line.toStdString();
    EXPECT_TRUE(line.endsWith(QStringLiteral(",-5,24.456,-5,3,8.152,1,,33.871,34,3,11.290333333333335,0,"
                                             "8.5,31.290,8,4,7.8225,0,-20,29.614,-20,4,7.4035,1,"
                                             "12,33.502,12,4,8.3755,1\r\n")))
        << line.toStdString();
}

} // namespace
