// The sessions table as hand edits and other writers leave it, and as upgrades killed or waited for leave
// it: the program's append, zord-oc-records and pandas read the same rows from the same bytes.

#include "E2eSupport.h"

#include "run/CsvReading.h"
#include "run/ResultsRecord.h"
#include "run/SessionRow.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <fstream>
#include <set>

using namespace e2e;

namespace {

using Rows = std::vector<std::vector<std::string>>;

struct PandasTable
{
    std::vector<std::string> columns;
    Rows rows;
};

std::vector<std::string> strings(const QJsonArray &values)
{
    std::vector<std::string> out;
    for (const QJsonValue &v : values)
        out.push_back(v.toString().toStdString());
    return out;
}

// The table as pandas reads it (every value as text); a pandas refusal fails the test.
PandasTable pandas(const fs::path &table)
{
    const std::string out = run("/usr/bin/python3 '" ZORD_OC_SOURCE_DIR "/tests/e2e/tools/table_rows.py' '"
                                + table.string() + "' 2>&1");
    const QJsonObject doc = QJsonDocument::fromJson(QByteArray::fromStdString(out)).object();
    PandasTable t;
    EXPECT_TRUE(doc.contains(QStringLiteral("rows"))) << table << ": " << out;
    t.columns = strings(doc.value(QStringLiteral("columns")).toArray());
    for (const QJsonValue &row : doc.value(QStringLiteral("rows")).toArray())
        t.rows.push_back(strings(row.toArray()));
    return t;
}

// Functions, not globals: the header's line end is a global of another file.
std::string tableHeader()
{
    return sessionTableHeader().toStdString();
}

std::string earlierTableHeader()
{
    const std::string header = tableHeader();
    return header.substr(0, header.find(",focus_losses")) + "\r\n";
}

std::string appender(const fs::path &dir, const std::string &tag, const std::string &env = "")
{
    return run(env + " " + SESSION_APPENDER_BINARY + " '" + dir.string() + "' 1 1 10 " + tag
               + " --session 2>&1; echo rc=$?");
}

// A row of the appender as a version before the focus columns wrote it: without them and those after.
std::string earliestRow(const std::string &row)
{
    const std::size_t focus = row.rfind(",0,0.000,");
    EXPECT_NE(focus, std::string::npos) << row;
    return row.substr(0, focus) + "\r\n";
}

// What an upgrade adds to such a row: the fields after task5_correct, empty.
const std::string addedFields = ",,,,,";
constexpr std::size_t addedColumns = 5;

// The row the appender writes for `tag`, and the header it writes it under.
std::string appendersRow(const std::string &tag)
{
    const fs::path dir = makeTempDir();
    std::ofstream(dir / "go").put('1');
    EXPECT_EQ(appender(dir, tag), "rc=0");
    return readFile(dir / "t0.csv").substr(tableHeader().size());
}

// A row of the program's own, its fields as they go in the file: none needs quoting.
std::vector<std::string> plainRow(int n)
{
    std::vector<std::string> f = { "/records/r" + std::to_string(n) + ".txt",
                                   "1",
                                   "3.3.0",
                                   "1",
                                   std::to_string(100 + n),
                                   "Петров П.П.",
                                   "Вариант A",
                                   "2004-05-14 10:15:02",
                                   "192.250",
                                   "2004-05-14 10:20:47",
                                   "4",
                                   "152.743",
                                   "209.5",
                                   "8.6",
                                   "1.38",
                                   "16.03" };
    for (int t = 0; t < 5; ++t)
        f.insert(f.end(), { "-5", "24.456", "-5", "3", "8.152", "1" });
    f.insert(f.end(), { "0", "0.000", "lab-1", "0f8a3c2e-6b1d-4c47-9a53-2d6e8f0b7a41", "closing" });
    return f;
}

std::string line(const std::vector<std::string> &fields, std::size_t columns)
{
    std::string out;
    for (std::size_t i = 0; i < columns; ++i)
        out += (i ? "," : "") + fields[i];
    return out + "\r\n";
}

// A hand edit's quote inside a field, never at its start: every reader takes it literally.
std::string withStrayQuote(const std::string &value)
{
    const QString text = QString::fromStdString(value);
    return text.isEmpty() ? "a\"b" : (text.left(1) + QLatin1Char('"') + text.mid(1)).toStdString();
}

std::string withLf(std::string text)
{
    for (std::size_t at; (at = text.find("\r\n")) != std::string::npos;)
        text.replace(at, 2, "\n");
    return text;
}

// The rows of `bytes` as the program's append reads them.
Rows programsRows(const std::string &bytes)
{
    const std::string text = bytes.rfind("\xEF\xBB\xBF", 0) == 0 ? bytes.substr(3) : bytes;
    Rows rows;
    const CsvReading reading = readCsv(QByteArrayView(text.data(), qsizetype(text.size())));
    for (std::size_t r = 1; r < reading.records.size(); ++r) {
        rows.emplace_back();
        for (const QByteArray &f : reading.records[r].fields)
            rows.back().push_back(f.toStdString());
    }
    return rows;
}

std::string shownAsTheRecordShowsText(const std::string &value)
{
    return recordText(QString::fromStdString(value)).toStdString();
}

// Hand-edited tables: a quote inside a field of every column, quoted fields of another writer (line
// breaks, doubled quotes, an empty one), a spreadsheet's byte-order mark and LF line ends, a blank last
// line, and the columns of an earlier version. Each is read alike by the program's reading, by pandas,
// and by zord-oc-records; the program's append keeps every row as pandas reads it and adds its own.
TEST(SessionsTableSyntaxE2e, TheProgramTheReaderAndPandasReadAHandEditedTableAlike)
{
    const std::string header = tableHeader(), earlierHeader = earlierTableHeader();
    const std::size_t columns = std::size_t(sessionTableColumns().size());
    Rows stray;
    for (std::size_t c = 0; c < columns; ++c) {
        stray.push_back(plainRow(int(c)));
        stray.back()[c] = withStrayQuote(stray.back()[c]);
    }
    Rows quoted;
    const char *names[] = { "\"Петров\r\nП.П.\"", "\"Сидоров\nС.С.\"", "\"\"", "\"Иванов \"\"И.И.\"\"\"" };
    for (int n = 0; n < 4; ++n) {
        quoted.push_back(plainRow(200 + n));
        quoted.back()[4] = withStrayQuote(quoted.back()[4]);
        quoted.back()[5] = names[n];
        quoted.back()[6] = n == 2 ? "\"Вариант, B\"" : "\"\"";
    }
    // The rows `from` to `to` of `rows`, in their first `n` columns.
    auto lines = [](const Rows &rows, std::size_t n, std::size_t from = 0, std::size_t to = SIZE_MAX) {
        std::string out;
        for (std::size_t r = from; r < std::min(to, rows.size()); ++r)
            out += line(rows[r], n);
        return out;
    };
    const struct
    {
        const char *what;
        std::string table;
    } cases[] = {
        { "quotes inside fields of every column", header + lines(stray, columns) },
        { "quoted fields of another writer", header + lines(stray, columns, 0, 3) + lines(quoted, columns) },
        { "a byte-order mark, LF line ends and a blank last line",
          "\xEF\xBB\xBF" + withLf(header + lines(stray, columns)) + "\n" },
        { "the earlier columns",
          earlierHeader + lines(stray, columns - addedColumns, 0, columns - addedColumns)
              + lines(quoted, columns - addedColumns) },
    };
    const std::string appended = appendersRow("n");
    const std::vector<std::string> appendedFields = [&] {
        const fs::path dir = makeTempDir();
        writeFile(dir / "t.csv", header + appended);
        return pandas(dir / "t.csv").rows.at(0);
    }();
    const std::set<std::string> textColumns = { "record_file", "code", "name", "variant", "station" };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path dir = makeTempDir();
        std::ofstream(dir / "go").put('1');
        writeFile(dir / "original.csv", c.table);
        const PandasTable read = pandas(dir / "original.csv");
        const bool upgrade = c.table.rfind(earlierHeader, 0) == 0;
        ASSERT_EQ(read.columns.size(), upgrade ? columns - addedColumns : columns);
        ASSERT_GE(read.rows.size(), 4u);

        // The program's reading.
        EXPECT_EQ(programsRows(c.table), read.rows);

        // The program's append: every row as pandas read it (with the new fields empty), then its own.
        writeFile(dir / "t0.csv", c.table);
        EXPECT_EQ(appender(dir, "n"),
                  upgrade ? "the sessions table " + (dir / "t0.csv").string()
                          + " had the columns of an earlier version; it now has the columns focus_losses, "
                            "focus_lost_sec, station, session_id, ended_at at its end, empty in its earlier "
                            "rows\nrc=0"
                          : "rc=0");
        Rows expected = read.rows;
        for (std::vector<std::string> &r : expected) {
            if (upgrade)
                r.insert(r.end(), addedColumns, "");
        }
        expected.push_back(appendedFields);
        const PandasTable after = pandas(dir / "t0.csv");
        EXPECT_EQ(after.rows, expected);
        if (!upgrade) {
            EXPECT_EQ(readFile(dir / "t0.csv"), c.table + appended);
        }

        // zord-oc-records: the same rows, their text as the record shows text; a value that is no
        // number where one belongs may be left empty.
        const std::string out = (dir / "read.csv").string();
        run(std::string("LC_ALL=C.UTF-8 ") + RECORDS_TOOL_BINARY + " '" + (dir / "original.csv").string()
            + "' >'" + out + "' 2>/dev/null");
        const PandasTable reader = pandas(out);
        ASSERT_EQ(reader.columns.size(), columns);
        ASSERT_EQ(reader.rows.size(), read.rows.size());
        for (std::size_t r = 0; r < reader.rows.size(); ++r) {
            for (std::size_t i = 0; i < columns; ++i) {
                const std::string given = i < read.rows[r].size() ? read.rows[r][i] : "";
                const std::string &got = reader.rows[r][i];
                if (textColumns.count(reader.columns[i])) {
                    EXPECT_EQ(got, shownAsTheRecordShowsText(given))
                        << "row " << r << " " << reader.columns[i];
                } else {
                    EXPECT_TRUE(got == given || (got.empty() && given.find('"') != std::string::npos))
                        << "row " << r << " " << reader.columns[i] << ": " << got << " for " << given;
                }
            }
        }
    }
}

// The new table an upgrade writes holds the upgrader's row before it takes the table's name: a reader
// that looks at once, or an appender that opens the new table at once, finds it there, and the next row
// comes after it. The upgrader is held for a while right after its rename.
TEST(SessionsTableSyntaxE2e, AnUpgradedTableHoldsItsRowFromTheMomentItHasTheName)
{
    if (run("command -v strace").empty())
        GTEST_SKIP() << "strace is not installed";
    const std::string header = tableHeader(), earlierHeader = earlierTableHeader();
    const std::string u = appendersRow("u");
    const std::string w = appendersRow("w");
    const std::string earlierRow = earliestRow(u);
    const std::string earlierRows = earlierRow.substr(0, earlierRow.find("/records/u-0.txt"))
        + "/records/e.txt" + earlierRow.substr(earlierRow.find("/records/u-0.txt") + 16);

    const fs::path dir = makeTempDir();
    std::ofstream(dir / "go").put('1');
    const fs::path table = dir / "t0.csv";
    writeFile(table, earlierHeader + earlierRows);
    // LeakSanitizer cannot work in a traced process.
    Program upgrader({ .binary = "strace",
                       .args = { "-f", "-qq", "-o", "/dev/null", "-e", "trace=rename,renameat,renameat2",
                                 "-e", "inject=rename,renameat,renameat2:delay_exit=3000000",
                                 SESSION_APPENDER_BINARY, dir.string(), "1", "1", "10", "u", "--session" },
                       .env = { { "LSAN_OPTIONS", "detect_leaks=0" } } });
    std::string named;
    ASSERT_TRUE(waitUntil(
        [&] {
            named = readFile(table);
            return named.rfind(header, 0) == 0;
        },
        30000))
        << upgrader.err();
    Program waiter(
        { .binary = SESSION_APPENDER_BINARY, .args = { dir.string(), "1", "1", "10", "w", "--session" } });
    for (Program *p : { &upgrader, &waiter }) {
        const auto e = p->waitExit(30000);
        EXPECT_TRUE(e && e->exited && e->status == 0) << p->err();
    }
    const std::string brought = header + earlierRows.substr(0, earlierRows.size() - 2) + addedFields + "\r\n";
    EXPECT_EQ(named, brought + u);
    EXPECT_EQ(readFile(table), brought + u + w);
}

// An upgrade killed before its rename (here by the file-size limit, in the write of its new table)
// leaves a copy of the table beside it, every subject's name in it. The next append removes it, and
// brings the table to today's columns itself; one that another upgrade still holds locked stays.
TEST(SessionsTableSyntaxE2e, WhatAKilledUpgradeLeftIsRemovedByTheNextAppend)
{
    const std::string header = tableHeader(), earlierHeader = earlierTableHeader();
    const std::string row = appendersRow("a");
    std::string earlierRows;
    for (int n = 0; n < 50; ++n)
        earlierRows += earliestRow(row);
    const fs::path dir = makeTempDir();
    std::ofstream(dir / "go").put('1');
    const fs::path table = dir / "t0.csv";
    const std::string before = earlierHeader + earlierRows;
    writeFile(table, before);
    const std::string killed = appender(
        dir, "b", "APPENDER_DIE_AT_LIMIT=1 APPENDER_FILE_LIMIT=" + std::to_string(before.size() / 2));
    ASSERT_NE(killed.find("rc=153"), std::string::npos) << killed;
    ASSERT_EQ(readFile(table), before);
    std::set<std::string> left;
    for (const auto &entry : fs::directory_iterator(dir))
        left.insert(entry.path().filename().string());
    ASSERT_EQ(left.size(), 3u);
    const std::string leftover = *std::find_if(
        left.begin(), left.end(), [](const std::string &n) { return n.rfind(".t0.csv.new-", 0) == 0; });
    EXPECT_EQ(modeOf(dir / leftover), mode_t(0600));

    // An upgrade under way elsewhere: its new table is locked.
    writeFile(dir / ".t0.csv.new-held", before);
    const int held = ::open((dir / ".t0.csv.new-held").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    ASSERT_EQ(::fcntl(held, F_SETLK, &lock), 0);

    EXPECT_EQ(
        appender(dir, "c"),
        "the sessions table " + table.string()
            + " had the columns of an earlier version; it now has the columns focus_losses, "
              "focus_lost_sec, station, session_id, ended_at at its end, empty in its earlier rows\nrc=0");
    ::close(held);
    left.clear();
    for (const auto &entry : fs::directory_iterator(dir))
        left.insert(entry.path().filename().string());
    EXPECT_EQ(left, std::set<std::string>({ "go", "t0.csv", ".t0.csv.new-held" }));
    std::string brought = header;
    for (int n = 0; n < 50; ++n)
        brought += earliestRow(row).substr(0, earliestRow(row).size() - 2) + addedFields + "\r\n";
    const std::string mine = appendersRow("c");
    EXPECT_EQ(readFile(table), brought + mine);
}

// The bytes the appender read of its table, by strace; -1 when strace is not there.
long long tableBytesRead(const fs::path &dir, const std::string &tag, std::string *said)
{
    const fs::path log = dir / "strace.log";
    *said = run("LSAN_OPTIONS=detect_leaks=0 strace -f -qq -y -s 0 -e trace=pread64,read -o '" + log.string()
                + "' " + SESSION_APPENDER_BINARY + " '" + dir.string() + "' 1 1 10 " + tag
                + " --session 2>&1; echo rc=$?");
    long long bytes = 0;
    const std::string table = (dir / "t0.csv").string() + ">";
    for (const std::string &call : splitLines(readFile(log))) {
        const std::size_t result = call.rfind(") = ");
        if (call.find(table) != std::string::npos && result != std::string::npos)
            bytes += std::atoll(call.c_str() + result + 4);
    }
    fs::remove(log);
    return bytes;
}

// An append to a table as the program leaves it reads its header and its last rows, less than 64 KiB
// however long the table; one whose end does not tell enough is read whole, and gets what a small one
// gets: after a last row longer than the end it reads, the row; after a row cut short, the cut kept.
TEST(SessionsTableSyntaxE2e, AnAppendReadsTheTablesEndsUnlessTheyDoNotTellEnough)
{
    if (run("command -v strace").empty())
        GTEST_SKIP() << "strace is not installed";
    const std::string header = tableHeader();
    std::string rows;
    for (int n = 0; n < 4000; ++n)
        rows += line(plainRow(n), plainRow(n).size());
    std::vector<std::string> long_ = plainRow(4000);
    long_[5] = std::string(100 << 10, 'x');
    const std::string torn = line(plainRow(4001), plainRow(4001).size()).substr(0, 60);
    const struct
    {
        const char *what;
        std::string end;
        bool whole; // the table is read whole
        std::string kept; // what is cut and kept beside it
    } cases[] = {
        { "rows as the program leaves them", "", false, "" },
        { "a last row longer than what the end reads", line(long_, long_.size()), true, "" },
        { "a row cut short at the end", torn, true, torn },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path dir = makeTempDir();
        std::ofstream(dir / "go").put('1');
        const std::string before = header + rows + c.end;
        writeFile(dir / "t0.csv", before);
        std::string said;
        const long long read = tableBytesRead(dir, "z", &said);
        EXPECT_EQ(said.substr(said.size() - 4), "rc=0") << said;
        if (c.whole)
            EXPECT_GE(read, static_cast<long long>(before.size()));
        else
            EXPECT_LT(read, 64 << 10);
        const std::string row = appendersRow("z");
        EXPECT_EQ(readFile(dir / "t0.csv"), before.substr(0, before.size() - c.kept.size()) + row);
        std::string cut;
        for (const auto &entry : fs::directory_iterator(dir)) {
            if (entry.path().filename().string().rfind("t0.csv.cut-", 0) == 0)
                cut = readFile(entry.path());
        }
        EXPECT_EQ(cut, c.kept);
    }
}

} // namespace
