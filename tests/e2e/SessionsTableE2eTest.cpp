// The sessions table between programs: two appending to one table at once, and zord-oc-records run as
// its users run it, on a folder of records.

#include "E2eSupport.h"

#include "content/Content.h"
#include "run/Cp1251.h"
#include "run/RecordLines.h"
#include "run/SessionTable.h"

#include <QTimeZone>

#include <fstream>
#include <map>
#include <memory>
#include <regex>

using namespace e2e;

namespace {

// Splits at CRLF; a text that does not end in one gives its tail as a last piece.
std::vector<std::string> crlfLines(const std::string &text)
{
    std::vector<std::string> lines;
    std::size_t at = 0;
    for (std::size_t end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
        lines.push_back(text.substr(at, end - at));
    if (at < text.size())
        lines.push_back(text.substr(at));
    return lines;
}

TEST(SessionsTableE2e, TwoProgramsAppendingAtOnceLeaveEveryRowWhole)
{
    const fs::path dir = makeTempDir();
    const int tables = 40, rows = 5, rowBytes = 32768;
    std::vector<std::unique_ptr<Program>> programs;
    for (const char *tag : { "A", "B" }) {
        programs.push_back(std::make_unique<Program>(
            Launch { .binary = SESSION_APPENDER_BINARY,
                     .args = { dir.string(), std::to_string(tables), std::to_string(rows),
                               std::to_string(rowBytes), tag } }));
    }
    // Both wait for this file, so that they race for every new table and every row.
    std::ofstream(dir / "go").put('1');
    for (const auto &p : programs) {
        const auto e = p->waitExit(120000);
        ASSERT_TRUE(e) << "an appender did not end";
        EXPECT_TRUE(e->exited && e->status == 0) << e->status << ": " << p->err();
    }

    const std::regex row("(A|B),(\\d+),x{" + std::to_string(rowBytes) + "}");
    for (int t = 0; t < tables; ++t) {
        SCOPED_TRACE("table " + std::to_string(t));
        const std::vector<std::string> lines = crlfLines(readFile(dir / ("t" + std::to_string(t) + ".csv")));
        ASSERT_EQ(lines.size(), std::size_t(1 + 2 * rows));
        EXPECT_EQ(lines[0], "tag,n,payload");
        std::map<std::string, int> seen;
        for (std::size_t i = 1; i < lines.size(); ++i) {
            std::smatch m;
            ASSERT_TRUE(std::regex_match(lines[i], m, row))
                << "line " << i + 1 << " torn: " << lines[i].substr(0, 40);
            ++seen[m[1].str() + m[2].str()];
        }
        EXPECT_EQ(seen.size(), std::size_t(2 * rows));
    }
}

// A disk that fills up in the middle of a row, and a row someone left without its line end.
TEST(SessionsTableE2e, AFailedAppendLeavesTheTableAsItWasAndNoRowIsGlued)
{
    const fs::path dir = makeTempDir();
    std::ofstream(dir / "go").put('1');
    const std::string before = "tag,n,payload\r\nA,0,xx\r\n";
    std::ofstream(dir / "t0.csv", std::ios::binary) << before;
    const std::string limit = std::to_string(before.size() + 100);
    const std::string err = run("APPENDER_FILE_LIMIT=" + limit + " " + SESSION_APPENDER_BINARY + " '"
                                + dir.string() + "' 1 1 1000 B 2>&1; echo rc=$?");
    EXPECT_NE(err.find("cannot write the sessions table"), std::string::npos) << err;
    EXPECT_NE(err.find("rc=1"), std::string::npos) << err;
    EXPECT_EQ(readFile(dir / "t0.csv"), before);

    std::ofstream(dir / "t0.csv", std::ios::binary | std::ios::trunc) << "tag,n,payload\r\nA,0,x";
    EXPECT_EQ(run(std::string(SESSION_APPENDER_BINARY) + " '" + dir.string() + "' 1 1 2 B; echo rc=$?"),
              "rc=0");
    EXPECT_EQ(readFile(dir / "t0.csv"), "tag,n,payload\r\nA,0,x\r\nB,0,xx\r\n");
}

// A table a spreadsheet saved (a byte-order mark, LF line ends) is appended to; one under other
// columns is not.
TEST(SessionsTableE2e, OnlyATableWithTheProgramsColumnsIsAppendedTo)
{
    const fs::path dir = makeTempDir();
    std::ofstream(dir / "go").put('1');
    const struct
    {
        std::string before;
        bool appended;
    } cases[] = {
        { "\xEF\xBB\xBFtag,n,payload\nA,0,x\n", true },
        { "tag,n,payload\n", true },
        { "tag,n,payload,more\r\nA,0,x,1\r\n", false },
        { "tag,n\r\n", false },
        { "tag,n,payload", false },
        { "Результаты выполнения теста\n", false },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.before);
        std::ofstream(dir / "t0.csv", std::ios::binary | std::ios::trunc) << c.before;
        const std::string out
            = run(std::string(SESSION_APPENDER_BINARY) + " '" + dir.string() + "' 1 1 2 B 2>&1; echo rc=$?");
        EXPECT_EQ(readFile(dir / "t0.csv"), c.appended ? c.before + "B,0,xx\r\n" : c.before);
        EXPECT_EQ(out,
                  c.appended ? "rc=0"
                             : "cannot write the sessions table " + (dir / "t0.csv").string()
                          + ": its first line is not the header of this program's columns\nrc=1");
    }
}

struct ToolResult
{
    int status = -1;
    std::string out;
    std::string err;
};

ToolResult recordsTool(const std::string &args)
{
    const fs::path dir = makeTempDir();
    ToolResult r;
    const std::string rc = run("LC_ALL=C.UTF-8 " + std::string(RECORDS_TOOL_BINARY) + " " + args + " >'"
                               + (dir / "out").string() + "' 2>'" + (dir / "err").string() + "'; echo $?");
    r.status = std::stoi(rc);
    r.out = readFile(dir / "out");
    r.err = readFile(dir / "err");
    return r;
}

// A record of the worked example's session under the given regional settings.
QStringList record(QChar separator, const char *date, const char *time)
{
    RegionalSettings r;
    r.DecimalSeparator = separator;
    r.ShortDateFormat = QString::fromLatin1(date);
    r.LongTimeFormat = QString::fromLatin1(time);
    std::array<TaskRecord, 6> tasks {};
    const double times[] = { 0, 24.456, 33.871, 31.29, 29.614, 33.502 };
    const float answers[] = { 0, -5, 34, 8, -18, 12 };
    for (std::size_t t = 1; t <= 5; ++t)
        tasks[t] = { times[t], answers[t] };
    const Scores scores = ScoreTest(tasks, TaskKeys[0], GaugesPerTask, 152.743);
    QStringList lines
        = recordLinesR1toR4(QStringLiteral("105"), QStringLiteral("Обследуемый А.Б."),
                            QDateTime(QDate(2004, 5, 14), QTime(10, 15, 2)), QStringLiteral("Вариант A"), r);
    lines << recordLineR5(192.25, r) << recordLineR6(QTime(10, 20, 47), r);
    lines << recordLinesR7toR17(QStringLiteral("Вариант A"), scores, tasks, TaskKeys[0], GaugesPerTask, r);
    return lines;
}

void write(const fs::path &path, const QByteArray &bytes)
{
    std::ofstream(path, std::ios::binary).write(bytes.constData(), bytes.size());
}

QByteArray utf8(const QStringList &lines)
{
    return (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
}

TEST(RecordsToolE2e, AFolderOfRecordsBecomesTheTable)
{
    const fs::path dir = makeTempDir();
    const fs::path records = dir / "records";
    fs::create_directory(records);
    write(records / "a-c.txt", utf8(record('.', "MM/dd/yy", "HH:mm:ss")));
    write(records / "b-ru-cp1251.txt",
          toCp1251(record(',', "dd.MM.yyyy", "HH:mm:ss").join(QLatin1Char('\n')) + QLatin1Char('\n')));
    write(records / "c-cut.txt", utf8(record(',', "dd.MM.yyyy", "H:mm:ss").mid(0, 5)));
    write(records / "d-garbage.txt", "name,score\n1,2\n");
    // Not a .txt: the folder's own sessions table is not taken for a record.
    write(records / "sessions.csv", "record_file\r\n");

    const ToolResult all = recordsTool("'" + records.string() + "'");
    EXPECT_EQ(all.status, 1);
    const std::vector<std::string> lines = crlfLines(all.out);
    ASSERT_EQ(lines.size(), 4u) << all.out;
    EXPECT_EQ(lines[0] + "\r\n", sessionTableHeader().toStdString());
    // The same session under C and Russian settings, in UTF-8 and cp1251: the same values.
    const std::string values
        = ",1,,0,105,Обследуемый А.Б.,Вариант A,2004-05-14 10:15:02,192,2004-05-14 10:20:47,4,153,"
          "209.50,8.609,1.380,16,-5.0,24.46,-5,3,8.15,1,34.0,33.87,34,3,11.29,1,8.0,31.29,8,4,"
          "7.82,1,-18.0,29.61,-20,4,7.40,0,12.0,33.50,12,4,8.38,1";
    EXPECT_EQ(lines[1], (records / "a-c.txt").string() + values);
    EXPECT_EQ(lines[2], (records / "b-ru-cp1251.txt").string() + values);
    EXPECT_EQ(lines[3].substr(0, lines[3].find(",,")), (records / "c-cut.txt").string() + ",0");
    EXPECT_EQ(all.err,
              "zord-oc-records: " + (records / "d-garbage.txt").string()
                  + ":1: not a record: line R1 is not \"Результаты выполнения теста \"Devazezavez irar\"\"; "
                    "the file is left out\n");

    const ToolResult good
        = recordsTool("'" + (records / "a-c.txt").string() + "' '" + (records / "c-cut.txt").string() + "'");
    EXPECT_EQ(good.status, 0) << good.err;
    EXPECT_EQ(crlfLines(good.out).size(), 3u);
    EXPECT_EQ(good.err, "");

    const ToolResult missing = recordsTool("'" + (dir / "nowhere.txt").string() + "'");
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("nowhere.txt: cannot be read"), std::string::npos) << missing.err;

    for (const char *bad : { "", "--what", "--date-order", "--date-order xyz x.txt" }) {
        const ToolResult usage = recordsTool(bad);
        EXPECT_EQ(usage.status, 2) << bad;
        EXPECT_NE(usage.err.find("Usage: zord-oc-records"), std::string::npos) << bad;
        EXPECT_EQ(usage.out, "") << bad;
    }
    EXPECT_EQ(recordsTool("--help").status, 0);
}

} // namespace
