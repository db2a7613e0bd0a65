#include "run/SessionRow.h"

#include "content/Content.h"
#include "run/ResultsRecord.h"

#include <QRegularExpression>
#include <QTimeZone>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace {

TEST(SessionTable, ColumnsAreDistinctSnakeCaseNamesOnOneHeaderLine)
{
    const QStringList columns = sessionTableColumns();
    EXPECT_EQ(columns.size(), 16 + 5 * 6 + 2 + 3);
    EXPECT_EQ(QSet<QString>(columns.begin(), columns.end()).size(), columns.size());
    for (const QString &c : columns)
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^[a-z][a-z0-9_]*$")).match(c).hasMatch())
            << c.toStdString();
    EXPECT_EQ(sessionTableHeader(), columns.join(QLatin1Char(',')) + QStringLiteral("\r\n"));
    EXPECT_EQ(columns.front(), QStringLiteral("record_file"));
    EXPECT_TRUE(columns.contains(QStringLiteral("complete")));
    // Later columns after the earlier ones, so that the tables of earlier versions have today's first.
    EXPECT_EQ(columns.mid(columns.size() - 6),
              QStringList({ QStringLiteral("task5_correct"), QStringLiteral("focus_losses"),
                            QStringLiteral("focus_lost_sec"), QStringLiteral("station"),
                            QStringLiteral("session_id"), QStringLiteral("ended_at") }));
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
    facts.focusLosses = 3;
    facts.focusLostMs = 41'007;
    facts.station = QStringLiteral("=lab, 3");
    facts.sessionId = QStringLiteral("0f8a3c2e-6b1d-4c47-9a53-2d6e8f0b7a41");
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
                                             "12,33.502,12,4,8.3755,1,3,41.007,\"'=lab, 3\","
                                             "0f8a3c2e-6b1d-4c47-9a53-2d6e8f0b7a41,closing\r\n")))
        << line.toStdString();
}

// task*_correct is the comparison that counts N+, of the answer as stored: never a rounded one.
TEST(SessionTable, CorrectIsTheExactComparisonThatCountsNPlus)
{
    for (const float answer : { 8.0f, 8.4f, 7.6f, 8.5f, 8.000001f }) {
        std::array<TaskRecord, 6> records {};
        for (int t = 1; t <= 5; ++t)
            records[std::size_t(t)] = { 30.0, float(TaskKeys[0][t]) };
        records[3].Answer = answer;
        const Scores scores = ScoreTest(records, TaskKeys[0], GaugesPerTask, 150.0);
        const SessionRow row = sessionRowOfRun(SessionFacts {}, scores, records, TaskKeys[0], GaugesPerTask);
        const bool right = answer == 8.0f;
        EXPECT_EQ(row.tasks[2].correct, right ? QStringLiteral("1") : QStringLiteral("0")) << answer;
        EXPECT_EQ(row.nPlus, right ? QStringLiteral("5") : QStringLiteral("4")) << answer;
    }
}

} // namespace

namespace {

// A strict RFC 4180 reader, as Python's csv module and pandas read: a quote opens a field only at its
// start and must close it, and a file that ends inside one is refused. Rows end in CRLF or LF.
std::optional<std::vector<QByteArrayList>> readCsv(QByteArrayView text)
{
    std::vector<QByteArrayList> rows;
    QByteArrayList row;
    QByteArray field;
    bool quoted = false, wasQuoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text.at(i);
        if (quoted) {
            if (c != '"')
                field += c;
            else if (i + 1 < text.size() && text.at(i + 1) == '"')
                field += text.at(++i);
            else
                quoted = false;
        } else if (c == '"' && field.isEmpty() && !wasQuoted) {
            quoted = wasQuoted = true;
        } else if (c == ',' || c == '\n' || (c == '\r' && i + 1 < text.size() && text.at(i + 1) == '\n')) {
            if (c == '\r')
                ++i;
            row << field;
            field.clear();
            wasQuoted = false;
            if (c != ',') {
                rows.push_back(row);
                row.clear();
            }
        } else if (wasQuoted) {
            return std::nullopt;
        } else {
            field += c;
        }
    }
    if (quoted)
        return std::nullopt;
    if (!field.isEmpty() || wasQuoted || !row.isEmpty())
        rows.push_back(row << field);
    return rows;
}

SessionRow rowOf(const QString &recordFile, const QString &name)
{
    SessionRow row;
    row.recordFile = recordFile;
    row.complete = QStringLiteral("1");
    row.code = QStringLiteral("105");
    row.name = name;
    row.variant = QStringLiteral("Вариант A");
    for (SessionTaskRow &t : row.tasks)
        t.correct = QStringLiteral("1");
    row.focusLosses = QStringLiteral("2");
    row.focusLostSec = QStringLiteral("12.345");
    row.station = QStringLiteral("lab-3");
    row.sessionId = QStringLiteral("0f8a3c2e-6b1d-4c47-9a53-2d6e8f0b7a41");
    // A last value of several characters: a row cut inside it must not pass for whole.
    row.endedAt = QStringLiteral("test");
    return row;
}

// The table after an append of `row` to `table`, as appendLocked makes it.
QByteArray appended(const QByteArray &table, const TableShape &shape, const QByteArray &row,
                    TableAppend *plan)
{
    *plan = sessionTableAppend(table, shape);
    if (plan->upgraded)
        return *plan->upgraded + row;
    return table.left(plan->keep) + (plan->keep == 0 ? shape.header : plan->lineEnd) + row;
}

// A program killed at any byte of its row (or of the new table's header) costs no other row: the next
// append cuts the torn part away rather than continue it, and says whose it was; a row that lacks only
// its line end is kept. Every whole row then reads back.
TEST(SessionTable, ARowCutAtAnyByteCostsNoOtherRow)
{
    const TableShape shape = sessionTableShape();
    const QByteArray header = shape.header;
    const QByteArray first
        = sessionTableLine(rowOf(QStringLiteral("/r/a.txt"), QStringLiteral("А"))).toUtf8();
    const QByteArray last = sessionTableLine(rowOf(QStringLiteral("/r/c.txt"), QStringLiteral("В"))).toUtf8();
    const std::vector<QByteArrayList> expectedRowsBefore = *readCsv(header + first);
    const QString names[] = {
        QStringLiteral("Б.Б."), QStringLiteral("Петров, \"Ваня\" И.И."),
        QString(33 * 1024, QLatin1Char(',')), // a pasted megabyte would be the same, only longer
    };
    for (const QString &name : names) {
        const QByteArray cut = sessionTableLine(rowOf(QStringLiteral("/r/b, \"x\".txt"), name)).toUtf8();
        SCOPED_TRACE(cut.size());
        const qsizetype fileEnd = cut.indexOf(".txt\"") + 5;
        for (qsizetype k = 0; k <= cut.size(); ++k) {
            const QByteArray before = header + first + cut.left(k);
            TableAppend plan;
            const QByteArray after = appended(before, shape, last, &plan);
            const std::optional<std::vector<QByteArrayList>> rows = readCsv(after);
            ASSERT_TRUE(rows) << "byte " << k;
            const bool kept = k >= cut.size() - 2;
            std::vector<QByteArrayList> expected = expectedRowsBefore;
            if (kept)
                expected.push_back(readCsv(cut)->front());
            expected.push_back(readCsv(last)->front());
            ASSERT_EQ(*rows, expected) << "byte " << k;
            EXPECT_EQ(plan.torn, k > 0 && !kept) << "byte " << k;
            if (plan.torn) {
                EXPECT_EQ(plan.keep, header.size() + first.size());
                EXPECT_TRUE(QStringLiteral("/r/b, \"x\".txt").startsWith(plan.tornRecordFile)) << k;
                EXPECT_EQ(plan.tornRecordFileWhole, k > fileEnd) << k;
            }
        }
    }
    // The first row of a new table, cut inside its header.
    for (qsizetype k = 0; k <= header.size() + first.size(); ++k) {
        TableAppend plan;
        const std::optional<std::vector<QByteArrayList>> rows
            = readCsv(appended((header + first).left(k), shape, last, &plan));
        ASSERT_TRUE(rows) << "byte " << k;
        EXPECT_EQ(rows->size(), k >= header.size() + first.size() - 2 ? 3u : 2u) << "byte " << k;
        EXPECT_EQ(rows->back(), readCsv(last)->front()) << "byte " << k;
    }
}

// Only a table under this program's header is appended to: compared by content, not by length.
TEST(SessionTable, OnlyATableUnderThisHeaderIsAppendedTo)
{
    const QByteArray header = sessionTableHeader().toUtf8();
    QByteArray sameLength = header;
    sameLength.replace("task5_correct", "task5_corrupt");
    ASSERT_EQ(sameLength.size(), header.size());
    QByteArray lf = header;
    lf.replace("\r\n", "\n");
    QByteArray earlierRenamed = sessionTableShape().earlierHeaders.front();
    earlierRenamed.replace("task4_key", "task4_kez");
    const struct
    {
        const char *what;
        QByteArray table;
        bool foreign;
    } cases[] = {
        { "its own", header, false },
        { "a byte-order mark and LF", "\xEF\xBB\xBF" + lf, false },
        { "a header of the same length", sameLength, true },
        { "one more column", header.chopped(2) + ",more\r\n", true },
        { "one column less", header.left(header.lastIndexOf(',')) + "\r\n", true },
        { "not a table", "Результаты выполнения теста\n", true },
        { "the columns before the focus ones", sessionTableShape().earlierHeaders.front(), false },
        { "those with one renamed", earlierRenamed, true },
    };
    for (const auto &c : cases)
        EXPECT_EQ(sessionTableAppend(c.table, sessionTableShape()).foreign, c.foreign) << c.what;
}

// A table of an earlier version, its header's columns the first of today's: written anew under today's
// header with every row as it was and the new fields empty, after the torn part is cut as it always is.
// Read back strictly: quoted commas, quotes and line breaks of another writer's rows are whole.
TEST(SessionTable, ATableOfTheEarlierColumnsIsBroughtToTodays)
{
    const TableShape shape = sessionTableShape();
    ASSERT_EQ(shape.earlierHeaders.size(), 2);
    for (const QByteArray &earlierHeader : shape.earlierHeaders) {
        const qsizetype earlierColumns = earlierHeader.count(',') + 1;
        SCOPED_TRACE(earlierColumns);
        ASSERT_TRUE(shape.header.startsWith(earlierHeader.chopped(2) + ','));
        const QByteArray added = shape.header.chopped(2).sliced(earlierHeader.size() - 2);
        const QByteArray emptyFields(added.count(','), ',');
        // Earlier rows, as the fields went in: one the program wrote, and one of a hand or another writer.
        std::vector<QStringList> rows;
        rows.push_back(
            sessionTableFields(rowOf(QStringLiteral("/r/a.txt"), QStringLiteral("А"))).first(earlierColumns));
        QStringList other = rows.front();
        other[0] = QStringLiteral("/r/b, \"x\".txt");
        other[5] = QStringLiteral("Петров\r\nП.П.\nи \"он\"");
        rows.push_back(other);
        auto line = [](const QStringList &fields, const char *end) {
            QStringList quoted;
            for (const QString &f : fields)
                quoted << csvField(f, false);
            return quoted.join(QLatin1Char(',')).toUtf8() + end;
        };
        const QByteArray crlf = earlierHeader + line(rows[0], "\r\n") + line(rows[1], "\r\n");
        const QByteArray lf = earlierHeader.chopped(2) + "\n" + line(rows[0], "\n") + line(rows[1], "\n");
        const QByteArray torn = line(rows[0], "\r\n").left(60);
        const struct
        {
            const char *what;
            QByteArray table;
            bool torn;
        } cases[] = {
            { "as the program left it", crlf, false },
            { "a spreadsheet's byte-order mark and LFs", "\xEF\xBB\xBF" + lf, false },
            { "a torn last row", crlf + torn, true },
            { "a last row without its line end", crlf.chopped(2), false },
            { "a last row without its LF", crlf.chopped(1), false },
            { "a blank line between rows", earlierHeader + line(rows[0], "\r\n\r\n") + line(rows[1], "\r\n"),
              false },
        };
        SessionRow mine = rowOf(QStringLiteral("/r/c.txt"), QStringLiteral("В"));
        const QByteArray newRow = sessionTableLine(mine).toUtf8();
        for (const auto &c : cases) {
            SCOPED_TRACE(c.what);
            TableAppend plan;
            QByteArray after = appended(c.table, shape, newRow, &plan);
            ASSERT_TRUE(plan.upgraded);
            EXPECT_FALSE(plan.foreign);
            EXPECT_EQ(plan.torn, c.torn);
            EXPECT_EQ(plan.addedColumns.join(QLatin1Char(',')).toUtf8(), added.sliced(1));
            const bool bom = after.startsWith("\xEF\xBB\xBF");
            EXPECT_EQ(bom, c.table.startsWith("\xEF\xBB\xBF"));
            const std::optional<std::vector<QByteArrayList>> read = readCsv(after.mid(bom ? 3 : 0));
            ASSERT_TRUE(read);
            std::vector<QByteArrayList> expected;
            expected.push_back(shape.header.chopped(2).split(','));
            for (const QStringList &r : rows) {
                QByteArrayList fields;
                for (const QString &f : r)
                    fields << f.toUtf8();
                while (fields.size() < shape.header.count(',') + 1)
                    fields << QByteArray();
                expected.push_back(fields);
            }
            expected.push_back(readCsv(newRow)->front());
            // Python's csv and pandas pass over a blank line.
            std::vector<QByteArrayList> seen;
            for (const QByteArrayList &r : *read) {
                if (r != QByteArrayList { QByteArray() })
                    seen.push_back(r);
            }
            auto shown = [](const std::vector<QByteArrayList> &table) {
                QByteArrayList lines;
                for (const QByteArrayList &r : table)
                    lines << r.join('|');
                return lines.join('\n').toStdString();
            };
            EXPECT_EQ(shown(seen), shown(expected));
            // What was there stays byte for byte, up to the fields added.
            QByteArray without = *plan.upgraded;
            without.replace(added, "")
                .replace(emptyFields + "\r\n", "\r\n")
                .replace(emptyFields + "\n", "\n");
            EXPECT_EQ(without, c.table.left(plan.keep) + plan.lineEnd);
            // Once brought, the table is today's: the next append only appends.
            const TableAppend next = sessionTableAppend(after, shape);
            EXPECT_FALSE(next.upgraded || next.foreign || next.torn);
            EXPECT_EQ(next.keep, after.size());
        }
        // Torn inside its first line there is no header to keep: the table is made anew under today's.
        const TableAppend cutHeader = sessionTableAppend(earlierHeader.left(100), shape);
        EXPECT_TRUE(cutHeader.torn);
        EXPECT_FALSE(cutHeader.upgraded);
        EXPECT_EQ(cutHeader.keep, 0);
        // A lone CR ends a line for every reader: the header is whole, and only what follows it is cut.
        const TableAppend crHeader = sessionTableAppend(earlierHeader.chopped(2) + "\r,x", shape);
        EXPECT_TRUE(crHeader.torn);
        EXPECT_EQ(crHeader.keep, earlierHeader.size() - 1);
        ASSERT_TRUE(crHeader.upgraded);
        EXPECT_EQ(*crHeader.upgraded, shape.header.chopped(2) + "\r");
    }
}

// Hand edits and other writers' rows: a quote inside a field, a quoted field that goes on after its
// closing quote, a quote never closed, a last line of another hand. Only bytes after the last line end
// that start a row as the program writes it are ever cut; a table that readers part on is never written
// anew, and one that a row would be lost in takes none (the row goes beside it).
TEST(SessionTable, OnlyTheProgramsOwnTornRowIsEverCut)
{
    const TableShape shape = sessionTableShape();
    const QByteArray header = shape.header;
    const QByteArray earlierHeader = shape.earlierHeaders.front();
    auto row = [](int n, const QByteArray &name = "Петров") {
        QByteArray line
            = sessionTableLine(rowOf(QStringLiteral("/r/%1.txt").arg(n), QStringLiteral("NAME"))).toUtf8();
        return line.replace(",NAME,", "," + name + ",");
    };
    auto rows = [&](int from, int to) {
        QByteArray out;
        for (int n = from; n < to; ++n)
            out += row(n);
        return out;
    };
    // A row of the earliest columns: today's without the focus fields and those after them.
    const QByteArray added = header.chopped(2).sliced(earlierHeader.size() - 2);
    const QByteArray addedValues = QByteArray(",2,12.345,lab-3,0f8a3c2e-6b1d-4c47-9a53-2d6e8f0b7a41,test");
    auto earlier = [&](QByteArray table) {
        table.replace(added + "\r\n", "\r\n").replace(addedValues + "\r\n", "\r\n");
        return table;
    };
    const QByteArray torn = row(900).left(60);
    const QByteArray stray = row(50, "Иванов \"И.И.");
    const QByteArray pair = row(50, "Иванов \"И.И.\"");
    const QByteArray parting = row(50, "\"И.И.\" Иванов\"");
    const QByteArray neverClosed = row(50, "\"И.И. Иванов");
    const QByteArray quotedBreak = row(50, "\"Петров\r\nП.П.\"");
    const struct
    {
        const char *what;
        QByteArray table;
        qsizetype cut; // bytes cut from the end
        QByteArray lineEnd;
        bool aside;
        int partingLine;
    } cases[] = {
        { "a stray quote in a name among 101 rows", header + rows(0, 50) + stray + rows(51, 101), 0, "",
          false, 0 },
        { "a stray pair of quotes", header + rows(0, 50) + pair + rows(51, 101), 0, "", false, 0 },
        { "a stray quote, then a row cut short", header + rows(0, 3) + stray + rows(51, 53) + torn, 60, "",
          false, 0 },
        { "the same with LF line ends",
          QByteArray(header + rows(0, 3) + stray + rows(51, 53)).replace("\r\n", "\n") + torn, 60, "", false,
          0 },
        { "a quoted field that goes on after its quote", header + rows(0, 3) + parting + rows(51, 53), 0, "",
          false, 5 },
        { "the same, then a row cut short, kept", header + rows(0, 3) + parting + rows(51, 53) + torn, 0,
          "\r\n", false, 5 },
        { "a quote never closed", header + rows(0, 3) + neverClosed + rows(51, 53), 0, "", true, 0 },
        { "only the header", header, 0, "", false, 0 },
        { "only the header, LF", header.chopped(2) + "\n", 0, "", false, 0 },
        { "only the header, a byte-order mark", "\xEF\xBB\xBF" + header, 0, "", false, 0 },
        { "a blank last line", header + rows(0, 2) + "\r\n", 0, "", false, 0 },
        { "a last line of another hand", header + rows(0, 2) + "заметка \"для себя\"", 0, "\r\n", false, 0 },
        { "a last row with a quoted line break, without its line end",
          header + rows(0, 2) + quotedBreak.chopped(2), 0, "\r\n", false, 0 },
        { "earlier columns, a stray quote among 101 rows",
          earlier(header + rows(0, 50) + stray + rows(51, 101)), 0, "", false, 0 },
        { "earlier columns, a stray quote, then a row cut short",
          earlier(header + rows(0, 3) + stray + rows(51, 53)) + torn, 60, "", false, 0 },
        { "earlier columns, a quoted field that goes on after its quote",
          earlier(header + rows(0, 3) + parting + rows(51, 53)), 0, "", true, 5 },
        { "earlier columns, a last line of another hand",
          earlier(header + rows(0, 2)) + "заметка \"для себя\"", 0, "", true, 0 },
    };
    const QByteArray newRow = row(1000);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const bool upgrade = c.table.startsWith(earlierHeader);
        ASSERT_NE(upgrade, c.table.contains(",focus_losses,"));
        TableAppend plan;
        const QByteArray after = appended(c.table, shape, newRow, &plan);
        EXPECT_FALSE(plan.foreign);
        EXPECT_EQ(!plan.aside.isEmpty(), c.aside) << plan.aside.toStdString();
        EXPECT_EQ(plan.partingLine, c.partingLine);
        EXPECT_EQ(plan.torn, c.cut > 0);
        EXPECT_EQ(plan.keep, c.table.size() - c.cut);
        EXPECT_EQ(plan.lineEnd, c.lineEnd);
        EXPECT_EQ(bool(plan.upgraded), upgrade && !c.aside);
        if (c.aside)
            continue;
        // Nothing before the last line end is lost, and the new row reads whole at the end.
        const qsizetype lastLineEnd = c.table.lastIndexOf('\n') + 1;
        QByteArray before = after;
        if (upgrade)
            before.replace(added, "").replace(QByteArray(added.count(','), ',') + "\r\n", "\r\n");
        EXPECT_TRUE(before.startsWith(c.table.left(lastLineEnd)));
        EXPECT_TRUE(after.endsWith(newRow));
        const std::optional<std::vector<QByteArrayList>> read
            = readCsv(after.mid(after.startsWith("\xEF") ? 3 : 0));
        if (c.partingLine == 0) {
            ASSERT_TRUE(read);
            EXPECT_EQ(read->back(), readCsv(newRow)->front());
            EXPECT_EQ(read->front(), header.chopped(2).split(','));
        }
    }
}

bool samePlan(const TableAppend &a, const TableAppend &b)
{
    return a.foreign == b.foreign && a.keep == b.keep && a.lineEnd == b.lineEnd && a.torn == b.torn
        && a.tornRecordFile == b.tornRecordFile && a.tornRecordFileWhole == b.tornRecordFileWhole
        && a.upgraded == b.upgraded && a.aside == b.aside && a.partingLine == b.partingLine;
}

// An append reads the table's header and its end. Wherever that end begins, the plan it gives is the
// whole table's, or none (and the whole table is read); for a table as the program leaves it, the tail
// of its last two rows gives it. A row cut short, a parting quote or one never closed at the end, a last
// line of another hand, the earlier columns: no tail gives one.
TEST(SessionTable, TheTablesEndsAloneGiveTheWholeTablesPlanOrNone)
{
    const TableShape shape = sessionTableShape();
    const QByteArray header = shape.header;
    auto row = [](int n, const QByteArray &name = "Петров") {
        QByteArray line
            = sessionTableLine(rowOf(QStringLiteral("/r/%1.txt").arg(n), QStringLiteral("NAME"))).toUtf8();
        return line.replace(",NAME,", "," + name + ",");
    };
    QByteArray rows;
    for (int n = 0; n < 12; ++n)
        rows += row(n);
    const QByteArray two = row(98) + row(99);
    const QByteArray earlier
        = QByteArray(shape.earlierHeaders.front() + rows).replace(",2,12.345\r\n", "\r\n");
    const QByteArray lf = QByteArray(rows).replace("\r\n", "\n");
    const struct
    {
        const char *what;
        QByteArray start; // the header and the rows before the last two
        QByteArray end; // the last two rows, as the case has them
        bool fromTwoRows; // the tail of the last two rows gives the plan; else none does
    } cases[] = {
        { "rows as the program writes them", header + rows, two, true },
        { "a last row without its line end", header + rows, two.chopped(2), true },
        { "cut between the CR and the LF of its last line end", header + rows, two.chopped(1), true },
        { "LF line ends", header.chopped(2) + "\n" + lf, QByteArray(two).replace("\r\n", "\n"), true },
        { "a byte-order mark", "\xEF\xBB\xBF" + header + rows, two, true },
        { "a quoted line break before the last rows", header + rows + row(50, "\"Петров\r\nП.П.\""), two,
          true },
        { "a quoted line break in the last row", header + rows, row(98) + row(99, "\"Петров\nП.П.\""), true },
        { "a stray quote in the last row", header + rows, row(98) + row(99, "Иванов \"И.И."), true },
        { "a quoted field that goes on after its quote", header + rows,
          row(98) + row(99, "\"И.И.\" Иванов\""), false },
        { "a quote never closed", header + rows, row(98) + row(99, "\"И.И. Иванов"), false },
        { "a quote never closed, then lines of another hand", header + rows,
          row(98) + row(99, "\"И.И. Иванов") + "заметка\r\nещё одна\r\n", false },
        { "a last row of 70 KiB", header + rows, row(98) + row(99, QByteArray(70 << 10, 'x')), true },
        { "a last line of another hand", header + rows, two + "заметка", false },
        { "a row cut short", header + rows, two + row(100).left(60), false },
        { "the earlier columns", earlier, QByteArray(two).replace(",2,12.345\r\n", "\r\n"), false },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray table = c.start + c.end;
        const TableAppend whole = sessionTableAppend(table, shape);
        bool given = false;
        for (qsizetype from = header.size() + 3; from < table.size(); ++from) {
            const std::optional<TableAppend> ends = sessionTableAppendAtEnd(
                table.first(header.size() + 3), table.sliced(from), table.size(), shape);
            if (ends) {
                EXPECT_TRUE(samePlan(*ends, whole)) << "tail from byte " << from;
            }
            if (from == c.start.size() - 1) {
                EXPECT_EQ(bool(ends), c.fromTwoRows) << "the tail of the last two rows";
            }
            given = given || ends;
        }
        EXPECT_EQ(given, c.fromTwoRows);
    }
}

// Text typed or pasted at registration reaches the table as it reaches the record: a pandas or a cat
// of the table meets no NUL, no escape, no line break and no override.
TEST(SessionTable, OutsideTextFollowsTheRecordsRule)
{
    static constexpr char16_t text[] = u"a\0b\x07"
                                       u"c\x1b[31md\te\r\nf\u0085g\u2028h\u202Ei";
    const QString hostile = QStringView(text, std::size(text) - 1).toString();
    SessionRow row = rowOf(hostile, hostile);
    row.code = hostile;
    const QString line = sessionTableLine(row);
    for (const QChar c : line.chopped(2))
        EXPECT_TRUE(c >= QLatin1Char(' ') && c != QChar(0x7F) && c != QChar(0x85) && c != QChar(0x2028)
                    && c != QChar(0x202E))
            << "U+" << std::hex << int(c.unicode());
    const std::optional<std::vector<QByteArrayList>> rows = readCsv(line.toUtf8());
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 1u);
    const QString shown = recordText(hostile);
    EXPECT_EQ(shown, QStringLiteral("a b c [31md e  f g h i"));
    for (int column : { 0, 4, 5 })
        EXPECT_EQ(QString::fromUtf8(rows->front().at(column)), shown) << column;
}

} // namespace
