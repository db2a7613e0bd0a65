// zord-oc-records over several tables and folders gives each session once, and --code lists a
// subject's sessions from tables and records alike.

#include "E2eSupport.h"

#include "content/Content.h"
#include "run/RecordLines.h"
#include "run/SessionRow.h"

#include <QDateTime>

#include <gtest/gtest.h>

using namespace e2e;

namespace {

constexpr const char *IdA = "0f8a3c2e-6b1d-4c47-9a53-2d6e8f0b7a41";
constexpr const char *IdB = "1d2e3f40-5a6b-4c7d-8e9f-a0b1c2d3e4f5";

struct ToolRun
{
    int status;
    std::string out;
    std::string err;
};

ToolRun records(const fs::path &dir, const std::string &args)
{
    const std::string rc
        = run("cd '" + dir.string() + "' && LC_ALL=C.UTF-8 timeout 30 " RECORDS_TOOL_BINARY " " + args
              + " >out 2>err; echo $?");
    return { std::stoi(rc), readFile(dir / "out"), readFile(dir / "err") };
}

// A session's row as the program writes it at the test end: code 105 on content set 1.
SessionRow row(const char *id, const char *registered, const char *station = "lab-1", const char *nPlus = "4")
{
    SessionRow r;
    r.recordFile = QStringLiteral("/home/lab/.local/share/zord-oc/records/oc-%1.txt")
                       .arg(QString::fromLatin1(registered)
                                .remove(QLatin1Char('-'))
                                .replace(QLatin1Char(' '), QLatin1Char('-'))
                                .remove(QLatin1Char(':')));
    r.complete = QStringLiteral("1");
    r.programVersion = QStringLiteral("3.4.0");
    r.contentSet = QStringLiteral("1");
    r.code = QStringLiteral("105");
    r.name = QStringLiteral("Обследуемый А.Б.");
    r.variant = QStringLiteral("Вариант A");
    r.registrationTime = QString::fromLatin1(registered);
    r.nPlus = QString::fromLatin1(nPlus);
    r.tcpSec = QStringLiteral("8.608766666666668");
    r.focusLosses = QStringLiteral("0");
    r.focusLostSec = QStringLiteral("0.000");
    r.station = QString::fromLatin1(station);
    r.sessionId = QString::fromLatin1(id);
    r.endedAt = QStringLiteral("closing");
    return r;
}

std::string table(const std::vector<SessionRow> &rows)
{
    QString text = sessionTableHeader();
    for (const SessionRow &r : rows)
        text += sessionTableLine(r);
    return text.toStdString();
}

// The 17 lines of a session of code 105 registered at `registered`, as the program writes them.
std::string record(const QDateTime &registered, const QString &variant = QStringLiteral("Вариант A"))
{
    std::array<TaskRecord, 6> tasks {};
    for (std::size_t t = 1; t <= 5; ++t)
        tasks[t] = { 30.0, float(TaskKeys[1][t]) };
    const RegionalSettings regional;
    const Scores scores = ScoreTest(tasks, TaskKeys[1], GaugesPerTask, 150.0);
    QStringList lines = recordLinesR1toR4(QStringLiteral("105"), QStringLiteral("Обследуемый А.Б."),
                                          registered, variant, regional);
    lines << recordLineR5(100.0, regional) << recordLineR6(registered.time().addSecs(300), regional);
    lines << recordLinesR7toR17(variant, scores, tasks, TaskKeys[1], GaugesPerTask, regional);
    return (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toStdString();
}

// The output's rows, header left out, as "station id n_plus" (the id's first four digits), or "no id".
std::vector<std::string> rowsOf(const std::string &out)
{
    std::vector<std::string> rows;
    const QStringList columns = sessionTableColumns();
    const QStringList lines = QString::fromStdString(out).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QStringList f = lines[i].split(QLatin1Char(','));
        if (f.size() != columns.size()) {
            rows.push_back("torn: " + lines[i].toStdString());
            continue;
        }
        const QString id = f[columns.indexOf(QStringLiteral("session_id"))];
        rows.push_back(id.isEmpty()
                           ? "no id"
                           : (f[columns.indexOf(QStringLiteral("station"))] + QLatin1Char(' ') + id.left(4)
                              + QLatin1Char(' ') + f[columns.indexOf(QStringLiteral("n_plus"))])
                                 .toStdString());
    }
    return rows;
}

// Several computers' copies of a table and the records it came from: each session once, whatever the
// order of the files; a row of one id that disagrees is kept beside the other and makes the status 1.
TEST(SessionHistoryE2e, EachSessionComesOnceAndAConflictKeepsBoth)
{
    const SessionRow a = row(IdA, "2004-05-14 10:15:02");
    const SessionRow b = row(IdB, "2004-05-15 09:00:00", "lab-2");
    SessionRow withoutId = row("", "2004-05-16 11:00:00");
    withoutId.station.clear();
    withoutId.endedAt.clear();
    SessionRow sameKeyOtherId = a;
    sameKeyOtherId.sessionId = QStringLiteral("2a2a2a2a-5a6b-4c7d-8e9f-a0b1c2d3e4f5");
    // A kept row is read again from its place to be checked, a quoted line break (a hand edit's: the
    // program writes none) and all.
    std::string overTwoLines = table({ a, b });
    const std::string name = "Обследуемый А.Б.";
    overTwoLines.replace(overTwoLines.find(name), name.size(), "\"Обследуемый\nА.Б.\"");
    SessionRow copiedElsewhere = a;
    copiedElsewhere.recordFile = QStringLiteral("/mnt/share/records/oc-20040514-101502.txt");

    // Beside the tables, the record of session A's registration: its row gives way to a table's.
    const struct
    {
        const char *what;
        std::string local, share;
        std::vector<std::string> rows; // "station id n_plus", or "no id"
        int status;
        std::size_t leftOut; // rows named on stderr as left out
    } cases[] = {
        { "two copies of one table",
          table({ a, b }),
          table({ a, b }),
          { "lab-1 0f8a 4", "lab-2 1d2e 4" },
          0,
          3 },
        { "a copy with a row more", table({ a }), table({ a, b }), { "lab-1 0f8a 4", "lab-2 1d2e 4" }, 0, 2 },
        { "a row over two lines", overTwoLines, overTwoLines, { "lab-1 0f8a 4", "lab-2 1d2e 4" }, 0, 3 },
        { "a copy whose record lies elsewhere",
          table({ a }),
          table({ copiedElsewhere }),
          { "lab-1 0f8a 4" },
          0,
          2 },
        { "one id, another N+",
          table({ a }),
          table({ row(IdA, "2004-05-14 10:15:02", "lab-1", "5") }),
          { "lab-1 0f8a 4", "lab-1 0f8a 5" },
          1,
          1 },
        { "rows of earlier versions, by record, code and time",
          table({ withoutId }),
          table({ withoutId }),
          { "no id", "no id" },
          0,
          1 },
        { "two ids are two sessions",
          table({ a }),
          table({ sameKeyOtherId }),
          { "lab-1 0f8a 4", "lab-1 2a2a 4" },
          0,
          1 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path dir = makeTempDir();
        fs::create_directories(dir / "records");
        ASSERT_TRUE(writeFile(dir / "records" / "oc-20040514-101502.txt",
                              record(QDateTime(QDate(2004, 5, 14), QTime(10, 15, 2)))));
        ASSERT_TRUE(writeFile(dir / "records" / "sessions.csv", c.local));
        ASSERT_TRUE(writeFile(dir / "share.csv", c.share));
        for (const char *order :
             { "records records/sessions.csv share.csv", "share.csv records records/sessions.csv" }) {
            SCOPED_TRACE(order);
            const ToolRun merged = records(dir, order);
            std::vector<std::string> expected = c.rows;
            std::vector<std::string> seen = rowsOf(merged.out);
            std::sort(expected.begin(), expected.end());
            std::sort(seen.begin(), seen.end());
            EXPECT_EQ(seen, expected) << merged.out;
            EXPECT_EQ(merged.status, c.status) << merged.err;
            std::size_t leftOut = 0;
            for (std::string::size_type at = 0;
                 (at = merged.err.find("this row is left out", at)) != std::string::npos; ++at)
                ++leftOut;
            EXPECT_EQ(leftOut, c.leftOut) << merged.err;
            EXPECT_EQ(merged.err.find("other values") != std::string::npos, c.status == 1) << merged.err;
        }
    }
}

// Every table is read before any record, whatever the command line's order, and the first row seen of
// a session is kept: its place in its file is enough to name, later, the columns a conflict differs in,
// from a table with a byte-order mark and a quoted field before it, to a CSV and to a workbook alike.
TEST(SessionHistoryE2e, TablesComeFirstAndAConflictNamesItsColumnsFromTheKeptRowsPlace)
{
    const fs::path dir = makeTempDir();
    fs::create_directories(dir / "records");
    ASSERT_TRUE(writeFile(dir / "records" / "oc-20040514-101502.txt",
                          record(QDateTime(QDate(2004, 5, 14), QTime(10, 15, 2)))));
    SessionRow a = row(IdA, "2004-05-14 10:15:02");
    a.name = QStringLiteral("Иванов \"Б\"");
    const SessionRow b = row(IdB, "2004-05-15 09:00:00", "lab-2");
    SessionRow otherB = b;
    otherB.nPlus = QStringLiteral("5");
    otherB.tcpSec = QStringLiteral("8.6");
    ASSERT_TRUE(writeFile(dir / "local.csv", "\xEF\xBB\xBF" + table({ a, b })));
    ASSERT_TRUE(writeFile(dir / "share.csv", table({ otherB })));

    const std::string conflict = "zord-oc-records: local.csv:3: session " + std::string(IdB)
        + " is also at share.csv:2 with other values (n_plus, tcp_sec); both rows are kept\n";
    const std::string leftOut = "zord-oc-records: records/oc-20040514-101502.txt:1: session "
        + std::string(IdA) + " is also at local.csv:2, from a table; this row is left out\n";
    for (const char *args :
         { "records share.csv local.csv", "--xlsx all.xlsx records share.csv local.csv" }) {
        SCOPED_TRACE(args);
        const ToolRun merged = records(dir, args);
        EXPECT_EQ(merged.status, 1);
        EXPECT_NE(merged.err.find(conflict), std::string::npos) << merged.err;
        EXPECT_NE(merged.err.find(leftOut), std::string::npos) << merged.err;
    }
    const ToolRun csv = records(dir, "records share.csv local.csv");
    EXPECT_EQ(rowsOf(csv.out), (std::vector<std::string> { "lab-2 1d2e 5", "lab-1 0f8a 4", "lab-2 1d2e 4" }))
        << csv.out;
}

// A subject's sessions, oldest first, from a table and a folder of records at once: a record whose
// session is in the table gives it once; the table's row keeps its station and full Tcp.
TEST(SessionHistoryE2e, TheCodesSessionsOldestFirstFromTablesAndRecords)
{
    const fs::path dir = makeTempDir();
    fs::create_directories(dir / "records");
    SessionRow later = row(IdB, "2005-02-01 12:00:00", "lab-2");
    later.variant = QStringLiteral("Вариант B");
    SessionRow abandoned = row("3c3c3c3c-5a6b-4c7d-8e9f-a0b1c2d3e4f5", "2005-03-01 08:30:00");
    abandoned.complete = QStringLiteral("0");
    abandoned.nPlus.clear();
    abandoned.tcpSec.clear();
    abandoned.endedAt = QStringLiteral("example");
    SessionRow other = row("4d4d4d4d-5a6b-4c7d-8e9f-a0b1c2d3e4f5", "2004-01-01 08:00:00");
    other.code = QStringLiteral("0105");
    ASSERT_TRUE(writeFile(dir / "records" / "sessions.csv",
                          table({ later, row(IdA, "2004-05-14 10:15:02"), abandoned, other })));
    ASSERT_TRUE(writeFile(dir / "records" / "oc-20040514-101502.txt",
                          record(QDateTime(QDate(2004, 5, 14), QTime(10, 15, 2)))));
    ASSERT_TRUE(
        writeFile(dir / "records" / "oc-20030910-140000.txt",
                  record(QDateTime(QDate(2003, 9, 10), QTime(14, 0, 0)), QStringLiteral("Вариант C"))));

    const ToolRun listed = records(dir, "--code 105 records/sessions.csv records");
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(listed.out,
              "date                 station  variant    N+  Tcp    complete\n"
              "2003-09-10 14:00:00  -        Вариант C  5   8.500  1\n"
              "2004-05-14 10:15:02  lab-1    Вариант A  4   8.609  1\n"
              "2005-02-01 12:00:00  lab-2    Вариант B  4   8.609  1\n"
              "2005-03-01 08:30:00  lab-1    Вариант A  -   -      0\n");

    const ToolRun unknown = records(dir, "--code 777 records");
    EXPECT_EQ(unknown.status, 0);
    EXPECT_EQ(unknown.out, "date  station  variant  N+  Tcp  complete\n");
    EXPECT_EQ(unknown.err, "zord-oc-records: 777: no session of this code in the files given\n");

    for (const char *bad :
         { "--code", "--code ' ' records", "--code 1 --code 2 records", "--code 1 --xlsx x.xlsx records" }) {
        const ToolRun usage = records(dir, bad);
        EXPECT_EQ(usage.status, 2) << bad;
        EXPECT_EQ(usage.out, "") << bad;
    }
}

// README's pandas line keeps a code of digits as it was typed; without its dtype pandas makes it a
// number, whatever the cell.
TEST(SessionHistoryE2e, PandasReadsTheWorkbooksCodeAsTextWithTheReadmesDtype)
{
    const fs::path dir = makeTempDir();
    SessionRow leadingZero = row(IdA, "2004-05-14 10:15:02");
    leadingZero.code = QStringLiteral("0105");
    ASSERT_TRUE(writeFile(dir / "sessions.csv", table({ leadingZero, row(IdB, "2004-05-15 09:00:00") })));
    const ToolRun made = records(dir, "--xlsx all.xlsx sessions.csv");
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(run("/usr/bin/python3 '" ZORD_OC_SOURCE_DIR "/tests/e2e/tools/workbook_codes.py' '"
                  + (dir / "all.xlsx").string() + "' 2>&1"),
              "0105 105\n105 105");
}

} // namespace
