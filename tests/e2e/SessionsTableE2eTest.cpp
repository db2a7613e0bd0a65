// The sessions table between programs: two appending to one table at once, and zord-oc-records run as
// its users run it, on a folder of records.

#include "E2eSupport.h"

#include "content/Content.h"
#include "run/Cp1251.h"
#include "run/RecordLines.h"
#include "run/SessionRow.h"

#include <QTimeZone>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <set>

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

// "A,12" of the appender's row "A,12,xx...x" with `payload` x's; nothing for a row torn or glued to
// another. Read by hand: a regex recurses once per x, past the end of the stack on rows this long.
std::optional<std::string> appenderRowKey(const std::string &line, std::size_t payload)
{
    const std::size_t comma = line.find(',', 2);
    const auto isDigit = [](unsigned char c) { return std::isdigit(c) != 0; };
    if (line.size() < 3 || (line[0] != 'A' && line[0] != 'B') || line[1] != ',' || comma == std::string::npos
        || comma == 2 || !std::all_of(line.begin() + 2, line.begin() + comma, isDigit)
        || line.size() - comma - 1 != payload || line.find_first_not_of('x', comma + 1) != std::string::npos)
        return std::nullopt;
    return line.substr(0, comma);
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

    for (int t = 0; t < tables; ++t) {
        SCOPED_TRACE("table " + std::to_string(t));
        const std::vector<std::string> lines = crlfLines(readFile(dir / ("t" + std::to_string(t) + ".csv")));
        ASSERT_EQ(lines.size(), std::size_t(1 + 2 * rows));
        EXPECT_EQ(lines[0], "tag,n,payload");
        std::map<std::string, int> seen;
        for (std::size_t i = 1; i < lines.size(); ++i) {
            const std::optional<std::string> key = appenderRowKey(lines[i], rowBytes);
            ASSERT_TRUE(key) << "line " << i + 1 << " torn: " << lines[i].substr(0, 40);
            ++seen[*key];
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
        { "\xEF\xBB\xBFtag,n,payload\nA,0,x\n", true }, { "tag,n,payload\n", true },
        { "tag,n,payload,more\r\nA,0,x,1\r\n", false }, { "tag,n\r\n", false },
        { "tag,n,paylaod\r\nA,0,x\r\n", false },        { "Результаты выполнения теста\n", false },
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

std::string appender(const fs::path &dir, const std::string &env, const std::string &tag, int nameBytes)
{
    return run(env + " " + SESSION_APPENDER_BINARY + " '" + dir.string() + "' 1 1 "
               + std::to_string(nameBytes) + " " + tag + " --session 2>&1; echo rc=$?");
}

// A program killed at any byte of its row (here by the file-size limit, which ends it in the very write
// that meets it) costs no other row: the next append cuts the torn part away, says whose row it was, and
// every row it leaves is whole. Every byte of short rows, and bytes all through a 33 KiB one.
TEST(SessionsTableE2e, AKillAtAnyByteOfARowCostsNoOtherRow)
{
    const fs::path dir = makeTempDir();
    std::ofstream(dir / "go").put('1');
    const fs::path table = dir / "t0.csv";
    // The rows as whole appends make them.
    std::map<std::pair<std::string, int>, std::string> rows;
    for (const auto &[tag, nameBytes] : std::vector<std::pair<std::string, int>> {
             { "a", 10 }, { "c", 10 }, { "b", 10 }, { "b", 300 }, { "b", 33 * 1024 } }) {
        fs::remove(table);
        ASSERT_EQ(appender(dir, "", "a", 10), "rc=0");
        const std::string before = readFile(table);
        ASSERT_EQ(appender(dir, "", tag, nameBytes), "rc=0");
        rows[{ tag, nameBytes }] = readFile(table).substr(before.size());
    }
    fs::remove(table);
    ASSERT_EQ(appender(dir, "", "a", 10), "rc=0");
    const std::string before = readFile(table);
    const std::string last = rows[{ "c", 10 }];
    for (const int nameBytes : { 10, 300, 33 * 1024 }) {
        const std::string &cut = rows[{ "b", nameBytes }];
        SCOPED_TRACE(cut.size());
        std::vector<std::size_t> at;
        for (std::size_t k = 0; k<cut.size(); k += cut.size()> 1000 ? 251 : 1)
            at.push_back(k);
        for (std::size_t k : { 4095, 4096, 4097, 8192 })
            if (k < cut.size())
                at.push_back(k);
        for (std::size_t k = cut.size() - 3; k < cut.size(); ++k)
            at.push_back(k);
        for (const std::size_t k : at) {
            writeFile(table, before);
            const std::string killed = appender(
                dir, "APPENDER_DIE_AT_LIMIT=1 APPENDER_FILE_LIMIT=" + std::to_string(before.size() + k), "b",
                nameBytes);
            ASSERT_NE(killed.find("rc=153"), std::string::npos) << "byte " << k << ": " << killed;
            ASSERT_EQ(readFile(table), before + cut.substr(0, k)) << "byte " << k;
            const std::string next = appender(dir, "", "c", 10);
            const bool kept = k + 2 >= cut.size();
            ASSERT_EQ(readFile(table), before + (kept ? cut : "") + last) << "byte " << k;
            if (k == 0 || kept) {
                EXPECT_EQ(next, "rc=0") << "byte " << k;
                continue;
            }
            // The cut part is kept whole beside the table, in the file the message names.
            std::smatch m;
            ASSERT_TRUE(
                std::regex_match(next, m,
                                 std::regex("([^]*; that part is cut away and kept in )(" + table.string()
                                            + "\\.cut-\\d{8}-\\d{6}(-\\d+)?)(, [^]*)")))
                << "byte " << k << ": " << next;
            EXPECT_EQ(
                m[1].str() + m[4].str(),
                "the sessions table " + table.string()
                    + " ended in a row cut short (a program stopped as it wrote it), of the record "
                    + std::string("/records/b-0.txt").substr(0, k) + (k > 16 ? "" : "...")
                    + "; that part is cut away and kept in , and zord-oc-records makes the row from the "
                      "record\nrc=0")
                << "byte " << k;
            EXPECT_EQ(readFile(m[2].str()), cut.substr(0, k)) << "byte " << k;
            EXPECT_EQ(modeOf(m[2].str()), mode_t(0600)) << "byte " << k;
            fs::remove(m[2].str());
        }
    }
}

// A row is one write, whether it follows a whole row, completes one that lacks its line end or follows a
// torn one cut away: a reader sees all of it or none.
TEST(SessionsTableE2e, ARowIsOneWrite)
{
    if (run("command -v strace").empty())
        GTEST_SKIP() << "strace is not installed";
    const fs::path dir = makeTempDir();
    std::ofstream(dir / "go").put('1');
    const fs::path table = dir / "t0.csv";
    ASSERT_EQ(appender(dir, "", "a", 10), "rc=0");
    const std::string whole = readFile(table);
    for (const std::string &before : { whole, whole.substr(0, whole.size() - 2), whole + "/records/x" }) {
        writeFile(table, before);
        const fs::path trace = dir / "trace.txt";
        // -y names each descriptor's file: the table is found by its name, whatever number it got.
        // LeakSanitizer cannot work in a traced process: a sanitizer build's appender goes without it.
        EXPECT_EQ(run("LSAN_OPTIONS=detect_leaks=0 strace -qq -y -o '" + trace.string() + "' -e trace=write "
                      + SESSION_APPENDER_BINARY + " '" + dir.string()
                      + "' 1 1 40000 b --session >/dev/null 2>&1; echo rc=$?"),
                  "rc=0");
        const std::string calls = readFile(trace);
        const std::regex write("\\bwrite\\(\\d+<" + fs::canonical(table).string() + ">,");
        EXPECT_EQ(
            std::distance(std::sregex_iterator(calls.begin(), calls.end(), write), std::sregex_iterator()), 1)
            << calls;
    }
}

// Another station that holds the table locked for a while (a slow share) is waited for: its row and
// this one are both there.
TEST(SessionsTableE2e, ALockHeldElsewhereIsWaitedFor)
{
    const fs::path dir = makeTempDir();
    std::ofstream(dir / "go").put('1');
    const fs::path table = dir / "t0.csv";
    ASSERT_EQ(appender(dir, "", "a", 10), "rc=0");
    const int fd = ::open(table.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    ASSERT_EQ(::fcntl(fd, F_SETLK, &lock), 0);
    Program p(
        { .binary = SESSION_APPENDER_BINARY, .args = { dir.string(), "1", "1", "10", "b", "--session" } });
    const bool waited = !p.waitExit(3000);
    ::close(fd);
    const auto e = p.waitExit();
    EXPECT_TRUE(waited) << "the append gave up while the lock was held: " << p.err();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->status, 0) << p.err();
    EXPECT_EQ(crlfLines(readFile(table)).size(), 3u);
}

// Whether the appender `pid` has the file `path` open itself: not a descriptor of the test's that a
// child holds between its fork and its exec.
bool appenderHoldsOpen(pid_t pid, const fs::path &path)
{
    std::error_code e;
    const fs::path proc = "/proc/" + std::to_string(pid);
    if (fs::read_symlink(proc / "exe", e) != fs::canonical(SESSION_APPENDER_BINARY, e))
        return false;
    for (const auto &fd : fs::directory_iterator(proc / "fd", e)) {
        if (fs::read_symlink(fd.path(), e) == path)
            return true;
    }
    return false;
}

// Every append checks, once the lock is its own, that the name still names the file it locked. Two
// programs wait for the lock on a table of the earlier columns: the first to get it writes the table
// anew under today's header and renames it over the old one, so the second holds a file no longer
// named; it must open the new one and append there. Then the same with a table replaced outright.
TEST(SessionsTableE2e, AnAppendWhoseTableWasReplacedWhileItWaitedAppendsToTheNewOne)
{
    const fs::path dir = makeTempDir();
    std::ofstream(dir / "go").put('1');
    const fs::path table = dir / "t0.csv";
    ASSERT_EQ(appender(dir, "", "a", 10), "rc=0");
    const std::string today = readFile(table);
    const std::string header = sessionTableHeader().toStdString();
    const std::string row = today.substr(header.size());
    // The columns before the focus ones: without those and the ones after them.
    const std::size_t focus = row.rfind(",0,0.000,");
    ASSERT_NE(focus, std::string::npos) << row;
    const std::string earlierHeader = header.substr(0, header.find(",focus_losses")) + "\r\n";
    const std::string earlierRow = row.substr(0, focus) + "\r\n";

    auto whileLocked = [&](const std::vector<std::string> &tags, const std::function<void()> &meanwhile) {
        // Not handed down to the appenders: their own open of the table is what is waited for.
        const int fd = ::open(table.c_str(), O_RDWR | O_CLOEXEC);
        EXPECT_GE(fd, 0);
        struct flock lock = {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        EXPECT_EQ(::fcntl(fd, F_SETLK, &lock), 0);
        std::vector<std::unique_ptr<Program>> programs;
        for (const std::string &tag : tags)
            programs.push_back(std::make_unique<Program>(
                Launch { .binary = SESSION_APPENDER_BINARY,
                         .args = { dir.string(), "1", "1", "10", tag, "--session" } }));
        EXPECT_TRUE(waitUntil([&] {
            return std::all_of(programs.begin(), programs.end(),
                               [&](const auto &p) { return appenderHoldsOpen(p->pid(), table); });
        })) << "the appenders did not open the table";
        meanwhile();
        ::close(fd);
        std::vector<std::string> errors;
        for (const auto &p : programs) {
            const auto e = p->waitExit();
            EXPECT_TRUE(e && e->exited && e->status == 0) << p->err();
            errors.push_back(p->err());
        }
        return errors;
    };
    // The appender's row of a tag, as a first append in a folder of its own writes it.
    auto rowOf = [&](const std::string &tag) {
        const fs::path other = makeTempDir();
        std::ofstream(other / "go").put('1');
        EXPECT_EQ(appender(other, "", tag, 10), "rc=0");
        return readFile(other / "t0.csv").substr(header.size());
    };

    writeFile(table, earlierHeader + earlierRow);
    const std::vector<std::string> told = whileLocked({ "b", "c" }, [] {});
    const std::vector<std::string> lines = crlfLines(readFile(table));
    ASSERT_EQ(lines.size(), 4u) << readFile(table);
    EXPECT_EQ(lines[0] + "\r\n", header);
    EXPECT_EQ(lines[1] + "\r\n", row.substr(0, focus) + ",,,,,\r\n");
    EXPECT_EQ(std::set<std::string>({ lines[2] + "\r\n", lines[3] + "\r\n" }),
              std::set<std::string>({ rowOf("b"), rowOf("c") }));
    EXPECT_EQ(count(told[0] + told[1], "had the columns of an earlier version"), 1u) << told[0] << told[1];
    EXPECT_EQ(modeOf(table), mode_t(0600));
    std::set<std::string> names;
    for (const auto &entry : fs::directory_iterator(dir))
        names.insert(entry.path().filename().string());
    EXPECT_EQ(names, std::set<std::string>({ "go", "t0.csv" }));

    // Replaced outright (a restore from a backup, another station's upgrade): the old file, kept under
    // another name, gets nothing.
    writeFile(table, today);
    whileLocked({ "d" }, [&] {
        fs::create_hard_link(table, dir / "old.csv");
        writeFile(dir / "new.csv", header + rowOf("x"));
        fs::rename(dir / "new.csv", table);
    });
    EXPECT_EQ(readFile(dir / "old.csv"), today);
    EXPECT_EQ(readFile(table), header + rowOf("x") + rowOf("d"));
}

// The worked example's tasks: times, answers and their scores.
std::array<TaskRecord, 6> workedTasks()
{
    std::array<TaskRecord, 6> tasks {};
    const double times[] = { 0, 24.456, 33.871, 31.29, 29.614, 33.502 };
    const float answers[] = { 0, -5, 34, 8, -18, 12 };
    for (std::size_t t = 1; t <= 5; ++t)
        tasks[t] = { times[t], answers[t] };
    return tasks;
}

// A record of the worked example's session (or of its registration with other tasks) under the given
// regional settings.
QStringList record(QChar separator, const char *date, const char *time, QDate day = QDate(2004, 5, 14),
                   const std::array<TaskRecord, 6> &tasks = workedTasks())
{
    RegionalSettings r;
    r.DecimalSeparator = separator;
    r.ShortDateFormat = QString::fromLatin1(date);
    r.LongTimeFormat = QString::fromLatin1(time);
    const Scores scores = ScoreTest(tasks, TaskKeys[0], GaugesPerTask, 152.743);
    QStringList lines = recordLinesR1toR4(QStringLiteral("105"), QStringLiteral("Обследуемый А.Б."),
                                          QDateTime(day, QTime(10, 15, 2)), QStringLiteral("Вариант A"), r);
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

// The program's own table as its test end leaves it: the header and the row of a worked-example session.
QByteArray programTable(const QString &code, const QString &name, const QDateTime &registered)
{
    const std::array<TaskRecord, 6> tasks = workedTasks();
    SessionFacts facts;
    facts.recordFile = QStringLiteral("/records/oc-1.txt");
    facts.programVersion = QStringLiteral(ZORD_OC_VERSION);
    facts.code = code;
    facts.name = name;
    facts.variant = QStringLiteral("Вариант B");
    facts.registrationTime = registered;
    facts.studySeconds = 192.25;
    facts.testEndTime = registered.addMSecs(344993);
    const Scores scores = ScoreTest(tasks, TaskKeys[0], GaugesPerTask, 152.743);
    return (sessionTableHeader()
            + sessionTableLine(sessionRowOfRun(facts, scores, tasks, TaskKeys[0], GaugesPerTask)))
        .toUtf8();
}

// A workbook's cells as openpyxl reads them: "sheet row column" to "type value".
std::map<std::string, std::string> workbookCells(const fs::path &workbook)
{
    std::map<std::string, std::string> cells;
    const std::string out
        = run("/usr/bin/python3 '" ZORD_OC_SOURCE_DIR "/tests/e2e/tools/workbook_cells.py' '"
              + workbook.string() + "' 2>&1");
    for (const std::string &line : splitLines(out)) {
        std::vector<std::string> f;
        std::size_t at = 0;
        for (std::size_t tab; (tab = line.find('\t', at)) != std::string::npos; at = tab + 1)
            f.push_back(line.substr(at, tab - at));
        f.push_back(line.substr(at));
        if (f.size() == 3)
            cells[f[0] + " freeze"] = f[2];
        else if (f.size() == 5)
            cells[f[0] + " " + f[1] + " " + f[2]] = f[3] + " " + f[4];
        else
            ADD_FAILURE() << "workbook_cells.py: " << line;
    }
    return cells;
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
          "7.82,1,-18.0,29.61,-20,4,7.40,0,12.0,33.50,12,4,8.38,1,,,,,closing";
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

// A folder's records are its *.txt files of any case, not hidden, in the order of their names as text
// (capitals first; UTF-16's order, in which a letter beyond U+FFFF comes before U+FF21, where UTF-8's
// bytes put it after); a folder or a link to one named so is not a record.
TEST(RecordsToolE2e, AFoldersRecordsAreItsTextFilesInNameOrder)
{
    const fs::path records = makeTempDir() / "records";
    fs::create_directory(records);
    for (const char *name : { "b.txt", "ä.txt", "\uFF21.txt", "\U0001D400.txt", "A.TXT", "c.Txt",
                              ".hidden.txt", "x.csv", "txt" })
        write(records / name, utf8(record(',', "dd.MM.yyyy", "H:mm:ss")));
    fs::create_directory(records / "sub.txt");
    fs::create_directory_symlink("sub.txt", records / "link.txt");
    const ToolResult read = recordsTool("'" + records.string() + "'");
    EXPECT_EQ(read.status, 0) << read.err;
    std::vector<std::string> files;
    for (const std::string &row : crlfLines(read.out))
        files.push_back(row.substr(0, row.find(',')));
    const std::vector<std::string> expected = { "record_file",
                                                (records / "A.TXT").string(),
                                                (records / "b.txt").string(),
                                                (records / "c.Txt").string(),
                                                (records / "ä.txt").string(),
                                                (records / "\U0001D400.txt").string(),
                                                (records / "\uFF21.txt").string() };
    EXPECT_EQ(files, expected);
}

// A table longer than the pieces it is read in comes out whole, row for row, to CSV and to a workbook.
TEST(RecordsToolE2e, ALongTableComesOutWhole)
{
    const fs::path dir = makeTempDir();
    const QByteArray one = programTable(QStringLiteral("0105"), QStringLiteral("Иванов, \"И.И.\""),
                                        QDateTime(QDate(2004, 5, 15), QTime(9, 0, 0), QTimeZone(3 * 3600)));
    const QByteArray header = sessionTableHeader().toUtf8();
    QByteArray table = header;
    for (int n = 0; n < 1500; ++n)
        table += QByteArray(one.sliced(header.size()))
                     .replace("/records/oc-1.txt", "/records/oc-" + QByteArray::number(n) + ".txt");
    ASSERT_GT(table.size(), 4 * (64 << 10));
    write(dir / "sessions.csv", table);
    const ToolResult csv = recordsTool("'" + (dir / "sessions.csv").string() + "'");
    EXPECT_EQ(csv.status, 0) << csv.err;
    EXPECT_EQ(csv.out, table.toStdString());

    const ToolResult made = recordsTool("--xlsx '" + (dir / "all.xlsx").string() + "' '"
                                        + (dir / "sessions.csv").string() + "'");
    EXPECT_EQ(made.status, 0) << made.err;
    const std::map<std::string, std::string> cells = workbookCells(dir / "all.xlsx");
    EXPECT_EQ(cells.count("sessions 1501 session") ? cells.at("sessions 1501 session") : "", "n 1500");
    EXPECT_EQ(cells.count("sessions 1501 record_file") ? cells.at("sessions 1501 record_file") : "",
              "s /records/oc-1499.txt");
    EXPECT_EQ(cells.count("sessions 1502 session"), 0u);
    EXPECT_EQ(cells.count("tasks 7501 task") ? cells.at("tasks 7501 task") : "", "n 5");
}

// What is not a regular file of a record's size is named and left out, never read: a FIFO named
// outright would block for ever, a link to /dev/zero would fill the memory. An empty oc-*.txt (a start
// killed before registration) is no record and no error; a value out of range is told and left empty.
// No name and no text of a record reaches the terminal as a control.
TEST(RecordsToolE2e, WhatIsNoRecordIsNamedAndNeverRead)
{
    const fs::path dir = makeTempDir();
    const fs::path records = dir / "records";
    fs::create_directory(records);
    write(records / "a.txt", utf8(record('.', "MM/dd/yy", "HH:mm:ss")));
    write(records / "oc-20040514-101502.txt", "");
    ASSERT_EQ(::mkfifo((dir / "fifo.txt").c_str(), 0600), 0);
    const ToolResult fine = recordsTool("'" + records.string() + "'");
    EXPECT_EQ(fine.status, 0) << fine.err;
    EXPECT_EQ(fine.err, "");
    EXPECT_EQ(crlfLines(fine.out).size(), 2u);

    const ToolResult fifo
        = recordsTool("'" + (dir / "fifo.txt").string() + "' '" + (records / "a.txt").string() + "'");
    EXPECT_EQ(fifo.status, 1);
    EXPECT_EQ(fifo.err,
              "zord-oc-records: " + (dir / "fifo.txt").string()
                  + ": is not a regular file (a FIFO), not a record; it is left out\n");
    EXPECT_EQ(crlfLines(fifo.out).size(), 2u);

    fs::create_symlink("/dev/zero", records / "zero.txt");
    fs::rename(dir / "fifo.txt", records / "fifo.txt");
    const ToolResult folder = recordsTool("'" + records.string() + "'");
    EXPECT_EQ(folder.status, 1);
    EXPECT_EQ(folder.err,
              "zord-oc-records: " + (records / "fifo.txt").string()
                  + ": is not a regular file (a FIFO), not a record; it is left out\n"
                    "zord-oc-records: "
                  + (records / "zero.txt").string()
                  + ": is not a regular file (a character device), not a record; it is left out\n");
    EXPECT_EQ(crlfLines(folder.out).size(), 2u);

    // Larger than any file of records: refused without reading it all.
    const fs::path big = dir / "big.txt";
    write(big, "");
    ASSERT_EQ(::truncate(big.c_str(), off_t(1) << 30), 0);
    const ToolResult large = recordsTool("'" + big.string() + "'");
    EXPECT_EQ(large.status, 1);
    EXPECT_NE(large.err.find("big.txt: is larger than any file of records (64 MiB)"), std::string::npos)
        << large.err;

    QStringList damaged = record('.', "MM/dd/yy", "HH:mm:ss");
    damaged[5] = QStringLiteral("Время окончания теста : 99999999999:20:47");
    damaged[1].replace(QStringLiteral("А.Б."), QStringLiteral("А.\x1b]0;x\x07Б."));
    const fs::path odd = dir / "odd\x1b[2J.txt";
    write(odd, utf8(damaged));
    const ToolResult range = recordsTool("'" + odd.string() + "'");
    EXPECT_EQ(range.status, 1);
    EXPECT_EQ(range.err,
              "zord-oc-records: " + (dir / "odd [2J.txt").string()
                  + ":6: the time \"99999999999:20:47\" is no time of day; test_end_time is left "
                    "empty\n");
    const std::vector<std::string> rows = crlfLines(range.out);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_NE(rows[1].find(",Обследуемый А. ]0;x Б.,Вариант A,2004-05-14 10:15:02,192,,4,"),
              std::string::npos)
        << rows[1];
    EXPECT_EQ(rows[1].find('\x1b'), std::string::npos);
}

// The workbook a psychologist opens: records and the program's own table become typed cells (numbers,
// dates and times, text as typed) that no regional setting can misread, the header frozen, and the tasks
// in long form. A torn row of the table is left out and told; the rest is still read.
TEST(RecordsToolE2e, RecordsAndATableBecomeAWorkbookOfTypedCells)
{
    const fs::path dir = makeTempDir();
    const fs::path records = dir / "records";
    fs::create_directory(records);
    write(records / "a-ru.txt",
          toCp1251(record(',', "dd.MM.yyyy", "H:mm:ss").join(QLatin1Char('\n')) + QLatin1Char('\n')));
    write(records / "b-cut.txt", utf8(record('.', "MM/dd/yy", "HH:mm:ss").mid(0, 5)));
    const QByteArray table
        = programTable(QStringLiteral("0105"), QStringLiteral("=1+1 Иванов"),
                       QDateTime(QDate(2004, 5, 15), QTime(9, 0, 0, 500), QTimeZone(3 * 3600)));
    // A row of an earlier version, its registration time with milliseconds and the offset, and a torn one.
    QByteArray old = table;
    old.replace("2004-05-15 09:00:00", "2004-05-15T09:00:00.500+03:00");
    ASSERT_NE(old, table);
    write(dir / "sessions.csv", old + "/records/oc-2.txt,1,3.1.0\r\n");

    // Without --xlsx the table's good row comes out as it went in, its date and time in today's form.
    const ToolResult csv = recordsTool("'" + (dir / "sessions.csv").string() + "'");
    EXPECT_EQ(csv.status, 1);
    EXPECT_EQ(csv.out, table.toStdString());
    EXPECT_EQ(csv.err,
              "zord-oc-records: " + (dir / "sessions.csv").string()
                  + ":3: a row of 3 fields, not the table's 51; the row is left out\n");

    // A table of the columns before the focus ones: its row comes out with them empty.
    QByteArray earlier = table;
    const QByteArray laterFields = ",0,0.000,,,closing\r\n";
    ASSERT_TRUE(earlier.endsWith(laterFields));
    earlier.replace(",focus_losses,focus_lost_sec,station,session_id,ended_at\r\n", "\r\n")
        .chop(laterFields.size());
    write(dir / "earlier.csv", earlier + "\r\n");
    const ToolResult fromEarlier = recordsTool("'" + (dir / "earlier.csv").string() + "'");
    EXPECT_EQ(fromEarlier.status, 0) << fromEarlier.err;
    EXPECT_EQ(fromEarlier.out, table.chopped(laterFields.size()).toStdString() + ",,,,,\r\n");

    const fs::path workbook = dir / "all.xlsx";
    const ToolResult made = recordsTool("--xlsx '" + workbook.string() + "' '" + records.string() + "' '"
                                        + (dir / "sessions.csv").string() + "'");
    EXPECT_EQ(made.status, 1) << made.err;
    EXPECT_EQ(made.out, "");
    EXPECT_EQ(modeOf(workbook), mode_t(0600));
    const std::map<std::string, std::string> cells = workbookCells(workbook);
    // Every table's rows come before the records', whatever the command line's order.
    const std::pair<const char *, const char *> expected[] = {
        { "sessions freeze", "A2" },
        { "sessions 3 session", "n 2" },
        { "sessions 3 code", "s 105" },
        { "sessions 3 name", "s Обследуемый А.Б." },
        { "sessions 3 variant", "s Вариант A" },
        { "sessions 3 registration_time", "d 2004-05-14 10:15:02" },
        { "sessions 3 test_end_time", "d 2004-05-14 10:20:47" },
        { "sessions 3 t_sec", "n 153" },
        { "sessions 3 p", "n 209.5" },
        { "sessions 3 tcp_sec", "n 8.609" },
        { "sessions 3 task4_answer", "n -18" },
        { "sessions 4 complete", "n 0" },
        { "sessions 2 code", "s 0105" },
        { "sessions 2 name", "s =1+1 Иванов" },
        { "sessions 2 program_version", "s " ZORD_OC_VERSION },
        { "sessions 2 registration_time", "d 2004-05-15 09:00:00" },
        { "sessions 2 t_sec", "n 152.743" },
        { "sessions 2 p", "n 209.50223578167248" },
        { "sessions 2 focus_losses", "n 0" },
        { "sessions 2 focus_lost_sec", "n 0" },
        { "tasks freeze", "A2" },
        { "tasks 10 session", "n 2" },
        { "tasks 10 task", "n 4" },
        { "tasks 10 answer", "n -18" },
        { "tasks 10 key", "n -20" },
        { "tasks 10 correct", "n 0" },
        { "tasks 10 time_sec", "n 29.61" },
        { "tasks 10 gauges", "n 4" },
        { "tasks 10 time_per_gauge_sec", "n 7.4" },
        // The table's session's tasks first; the cut record reached no task.
        { "tasks 2 session", "n 1" },
        { "tasks 6 task", "n 5" },
        { "tasks 6 time_per_gauge_sec", "n 8.3755" },
    };
    // libxlsxwriter writes a number to 16 significant digits.
    auto same = [](const std::string &seen, const std::string &wanted) {
        if (seen.rfind("n ", 0) != 0 || wanted.rfind("n ", 0) != 0)
            return seen == wanted;
        const double a = std::stod(seen.substr(2)), b = std::stod(wanted.substr(2));
        return std::fabs(a - b) <= 1e-15 * std::fabs(b);
    };
    for (const auto &[cell, value] : expected) {
        const auto found = cells.find(cell);
        EXPECT_TRUE(found != cells.end() && same(found->second, value))
            << cell << ": " << (found == cells.end() ? "no cell" : found->second) << ", not " << value;
    }
    EXPECT_EQ(cells.count("sessions 3 program_version"), 0u);
    // A record does not say how often its window lost the focus.
    EXPECT_EQ(cells.count("sessions 3 focus_losses"), 0u);
    EXPECT_EQ(cells.count("sessions 3 focus_lost_sec"), 0u);
    EXPECT_EQ(cells.count("sessions 5 session"), 0u);
    EXPECT_EQ(cells.count("tasks 12 session"), 0u);
    for (const auto &[cell, value] : cells)
        EXPECT_NE(value.rfind("f ", 0), 0u) << cell << " is a formula: " << value;

    // A workbook that cannot be written is told, and leaves nothing.
    const ToolResult nowhere
        = recordsTool("--xlsx '" + (dir / "no/such/folder/x.xlsx").string() + "' '" + records.string() + "'");
    EXPECT_EQ(nowhere.status, 1);
    EXPECT_NE(nowhere.err.find("x.xlsx: cannot be written"), std::string::npos) << nowhere.err;
    for (const char *bad : { "--xlsx", "--xlsx=", "--xlsx a.xlsx --xlsx b.xlsx x.txt" }) {
        const ToolResult usage = recordsTool(bad);
        EXPECT_EQ(usage.status, 2) << bad;
        EXPECT_NE(usage.err.find("Usage: zord-oc-records"), std::string::npos) << bad;
    }
}

// The README's pandas line reads the program's table and the reader's output alike: put together, they
// sort by the time of registration.
TEST(RecordsToolE2e, PandasSortsTheProgramsTableAndTheReadersRowsTogether)
{
    const fs::path dir = makeTempDir();
    const fs::path records = dir / "records";
    fs::create_directory(records);
    write(records / "a.txt", utf8(record(',', "dd.MM.yyyy", "H:mm:ss", QDate(2004, 5, 16))));
    write(records / "b.txt", utf8(record('.', "MM/dd/yy", "HH:mm:ss", QDate(2004, 5, 13))));
    write(dir / "sessions.csv",
          programTable(QStringLiteral("0105"), QStringLiteral("Обследуемый А.Б."),
                       QDateTime(QDate(2004, 5, 14), QTime(10, 15, 2, 500), QTimeZone(4 * 3600))));
    const ToolResult read = recordsTool("'" + records.string() + "'");
    ASSERT_EQ(read.status, 0) << read.err;
    write(dir / "read.csv", QByteArray::fromStdString(read.out));

    const std::string out
        = run("/usr/bin/python3 '" ZORD_OC_SOURCE_DIR "/tests/e2e/tools/concat_tables.py' '"
              + (dir / "sessions.csv").string() + "' '" + (dir / "read.csv").string() + "' 2>&1");
    EXPECT_EQ(out,
              "datetime64[ns] datetime64[ns]\n"
              "105 2004-05-13 10:15:02\n"
              "0105 2004-05-14 10:15:02\n"
              "105 2004-05-16 10:15:02");
}

// The workbook's texts as a spreadsheet shows them (tools/workbook_strings.py), each a JSON string.
std::vector<std::string> workbookStrings(const fs::path &workbook)
{
    return splitLines(run("/usr/bin/python3 '" ZORD_OC_SOURCE_DIR "/tests/e2e/tools/workbook_strings.py' '"
                          + workbook.string() + "' 2>&1"));
}

// A hand edit of the program's table: a formula or other text in columns of numbers, dates and the
// version, numbers as a spreadsheet may save them, raw controls in the name.
struct HandEdit
{
    const char *column;
    const char *value;
    bool kept; // a value of its column's kind
};
const HandEdit handEdits[] = {
    { "program_version", "=HYPERLINK(\"http://example.org\",\"x\")", false },
    { "content_set", "=1+1", false },
    { "registration_time", "=NOW()", false },
    { "n_plus", "@SUM(1)", false },
    { "p", "+2*3", false },
    { "task1_answer", "-1+2", false },
    { "focus_lost_sec", "0x10", false },
    { "task2_time_sec", "1e5", true },
    { "task3_answer", "-8", true },
    { "name", "Ива\x1b]0;x\x07нов", true },
};

// The program's table of one session with `handEdits` made, and a code that a spreadsheet would
// decode as an escape, in `dir`.
fs::path handEditedTable(const fs::path &dir)
{
    const QStringList columns = sessionTableColumns();
    QStringList lines
        = QString::fromUtf8(programTable(QStringLiteral("_x001B_05"), QStringLiteral("Иванов"),
                                         QDateTime(QDate(2004, 5, 15), QTime(9, 0, 0), QTimeZone(3 * 3600))))
              .split(QStringLiteral("\r\n"));
    QStringList fields = lines[1].split(QLatin1Char(','));
    EXPECT_EQ(fields.size(), columns.size());
    for (const HandEdit &e : handEdits)
        fields[columns.indexOf(QString::fromLatin1(e.column))] = csvField(QString::fromUtf8(e.value), false);
    lines[1] = fields.join(QLatin1Char(','));
    write(dir / "sessions.csv", lines.join(QStringLiteral("\r\n")).toUtf8());
    return dir / "sessions.csv";
}

// No field leaves the reader as a formula or a control: a value not of its column's kind is left empty
// and told with its line; text follows the record's rule.
TEST(RecordsToolE2e, AValueNotOfItsColumnsKindIsLeftEmptyAndTold)
{
    const fs::path table = handEditedTable(makeTempDir());
    const QStringList columns = sessionTableColumns();
    const ToolResult csv = recordsTool("'" + table.string() + "'");
    EXPECT_EQ(csv.status, 1);
    const std::vector<std::string> out = crlfLines(csv.out);
    ASSERT_EQ(out.size(), 2u) << csv.out;
    const QStringList read = QString::fromStdString(out[1]).split(QLatin1Char(','));
    ASSERT_EQ(read.size(), columns.size()) << out[1];
    const std::pair<const char *, const char *> expected[] = {
        { "task2_time_sec", "1e5" }, { "task3_answer", "-8" }, { "name", "Ива ]0;x нов" },
        { "code", "_x001B_05" },     { "t_sec", "152.743" },   { "test_end_time", "2004-05-15 09:05:44" },
    };
    for (const auto &[column, value] : expected)
        EXPECT_EQ(read[columns.indexOf(QString::fromLatin1(column))].toStdString(), value) << column;
    // Each value left empty is named, with the table's line.
    std::size_t left = 0;
    for (const HandEdit &e : handEdits) {
        const QString value = read[columns.indexOf(QString::fromLatin1(e.column))];
        EXPECT_EQ(value.isEmpty(), !e.kept) << e.column << ": " << value.toStdString();
        left += !e.kept;
        const std::string where = ":2: " + std::string(e.column) + " \"";
        EXPECT_EQ(csv.err.find(where) != std::string::npos, !e.kept) << e.column << ": " << csv.err;
    }
    EXPECT_EQ(splitLines(csv.err).size(), left) << csv.err;
}

// The workbook of the same table: no formula, and no text reaches the spreadsheet with a control, raw
// or as an escape it decodes (ESC is written _x001B_; a code typed so keeps its underscore).
TEST(RecordsToolE2e, TheWorkbooksTextsFollowTheRecordsRule)
{
    const fs::path dir = makeTempDir();
    const fs::path table = handEditedTable(dir);
    const fs::path workbook = dir / "hand.xlsx";
    const ToolResult made = recordsTool("--xlsx '" + workbook.string() + "' '" + table.string() + "'");
    EXPECT_EQ(made.status, 1) << made.err;
    const std::map<std::string, std::string> cells = workbookCells(workbook);
    ASSERT_FALSE(cells.empty());
    for (const HandEdit &e : handEdits)
        EXPECT_EQ(cells.count("sessions 2 " + std::string(e.column)), e.kept ? 1u : 0u) << e.column;
    const std::pair<const char *, const char *> typed[] = {
        { "sessions 2 name", "s Ива ]0;x нов" },
        { "sessions 2 task2_time_sec", "n 100000" },
        { "sessions 2 task3_answer", "n -8" },
        { "sessions 2 test_end_time", "d 2004-05-15 09:05:44" },
    };
    for (const auto &[cell, value] : typed) {
        const auto found = cells.find(cell);
        EXPECT_TRUE(found != cells.end() && found->second == value)
            << cell << ": " << (found == cells.end() ? "no cell" : found->second) << ", not " << value;
    }
    for (const auto &[cell, value] : cells)
        EXPECT_NE(value.rfind("f ", 0), 0u) << cell << " is a formula: " << value;
    const std::vector<std::string> texts = workbookStrings(workbook);
    EXPECT_NE(std::find(texts.begin(), texts.end(), "\"_x001B_05\""), texts.end());
    for (const std::string &text : texts)
        EXPECT_FALSE(std::regex_search(text, std::regex(R"(\\(u00[0-9a-f]{2}|[bfnrt]))"))) << text;
}

// A name pasted past the 32,767 characters a cell holds: the workbook is written all the same, the cell
// cut to the limit with a mark that shows it, and stderr names it. Every other cell is whole.
TEST(RecordsToolE2e, AFieldPastACellsLimitIsCutAndTheWorkbookIsWritten)
{
    const fs::path dir = makeTempDir();
    QStringList long_ = record(',', "dd.MM.yyyy", "H:mm:ss");
    const QString name = QStringLiteral("Ж").repeated(40000);
    long_[1].replace(QStringLiteral("Обследуемый А.Б."), name);
    write(dir / "a.txt", utf8(long_));
    write(dir / "b.txt", utf8(record(',', "dd.MM.yyyy", "H:mm:ss")));
    const fs::path workbook = dir / "all.xlsx";
    const ToolResult made = recordsTool("--xlsx '" + workbook.string() + "' '" + (dir / "a.txt").string()
                                        + "' '" + (dir / "b.txt").string() + "'");
    EXPECT_EQ(made.status, 1);
    EXPECT_EQ(
        made.err,
        "zord-oc-records: " + workbook.string()
            + ": sheet sessions, row 2: name has 40000 characters, more than a cell holds (32767); it is "
              "cut there, ending in \"...[cut]\"\n");
    const std::map<std::string, std::string> cells = workbookCells(workbook);
    const auto cut = cells.find("sessions 2 name");
    ASSERT_NE(cut, cells.end());
    const QString shown = QString::fromStdString(cut->second);
    EXPECT_EQ(shown.size(), 2 + 32767);
    EXPECT_TRUE(shown.startsWith(QStringLiteral("s ЖЖЖ")));
    EXPECT_TRUE(shown.endsWith(QStringLiteral("Ж...[cut]")));
    EXPECT_EQ(cells.count("sessions 2 code") ? cells.at("sessions 2 code") : "", "s 105");
    EXPECT_EQ(cells.count("sessions 3 name") ? cells.at("sessions 3 name") : "", "s Обследуемый А.Б.");
    EXPECT_EQ(cells.count("tasks 11 task") ? cells.at("tasks 11 task") : "", "n 5");
}

// A task left without an answer is a task of the session all the same: its row in the tasks sheet has
// no answer, its key and time, and is not correct.
TEST(RecordsToolE2e, ATaskWithoutAnAnswerKeepsItsRowInTheTasksSheet)
{
    const fs::path dir = makeTempDir();
    std::array<TaskRecord, 6> tasks = workedTasks();
    tasks[2].Answer = NoAnswer;
    write(dir / "a.txt", utf8(record(',', "dd.MM.yyyy", "H:mm:ss", QDate(2004, 5, 14), tasks)));
    const fs::path workbook = dir / "a.xlsx";
    const ToolResult made
        = recordsTool("--xlsx '" + workbook.string() + "' '" + (dir / "a.txt").string() + "'");
    EXPECT_EQ(made.status, 0) << made.err;
    const std::map<std::string, std::string> cells = workbookCells(workbook);
    for (int t = 1; t <= 5; ++t) {
        const std::string row = "tasks " + std::to_string(t + 1) + " ";
        EXPECT_EQ(cells.count(row + "task") ? cells.at(row + "task") : "", "n " + std::to_string(t)) << t;
        EXPECT_EQ(cells.count(row + "answer"), t == 2 ? 0u : 1u) << t;
    }
    EXPECT_EQ(cells.count("tasks 3 key") ? cells.at("tasks 3 key") : "", "n 34");
    EXPECT_EQ(cells.count("tasks 3 time_sec") ? cells.at("tasks 3 time_sec") : "", "n 33.87");
    EXPECT_EQ(cells.count("tasks 3 correct") ? cells.at("tasks 3 correct") : "", "n 0");
    EXPECT_EQ(cells.count("sessions 2 n_plus") ? cells.at("sessions 2 n_plus") : "", "n 3");
    EXPECT_EQ(cells.count("tasks 7 session"), 0u);
}

// A kill cut a record's line inside a letter; the next session was appended to the same file through
// the program's own sinks. The reader gives both sessions: the first incomplete, with the cut told.
TEST(RecordsToolE2e, ALineCutByAKillCostsOnlyThatLine)
{
    const fs::path dir = makeTempDir();
    const fs::path file = dir / "r.txt";
    const QStringList whole = record(',', "dd.MM.yyyy", "H:mm:ss");
    const QByteArray r8 = whole[7].toUtf8();
    const QByteArray cut = utf8(whole.mid(0, 7)) + r8.first(r8.indexOf("сек") + 1);
    write(file, cut);
    std::string args = RECORD_WRITER_BINARY " --append '" + file.string() + "'";
    for (const QString &line : whole)
        args += " '" + line.toStdString() + "'";
    EXPECT_EQ(run(args + " >/dev/null 2>&1; echo $?"), "0");
    EXPECT_EQ(readFile(file), (cut + '\n' + utf8(whole)).toStdString());

    const ToolResult read = recordsTool("'" + file.string() + "'");
    EXPECT_EQ(read.status, 0) << read.err;
    const std::vector<std::string> rows = crlfLines(read.out);
    ASSERT_EQ(rows.size(), 3u) << read.out << read.err;
    EXPECT_EQ(rows[1].rfind(file.string()
                                + ",0,,,105,Обследуемый А.Б.,Вариант A,2004-05-14 10:15:02,192,2004-05-14 "
                                  "10:20:47,4,153,209.5,,,,,",
                            0),
              0u)
        << rows[1];
    EXPECT_EQ(rows[2].rfind(file.string() + ",1,,0,105,Обследуемый А.Б.,", 0), 0u) << rows[2];
    EXPECT_EQ(read.err.rfind("zord-oc-records: " + file.string() + ":8: line R8 is cut short", 0), 0u)
        << read.err;
    EXPECT_EQ(splitLines(read.err).size(), 1u) << read.err;
}

} // namespace
