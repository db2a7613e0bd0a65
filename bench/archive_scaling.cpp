// How the archive's costs grow with it: zord-oc-records over N record files and over a sessions table
// of N rows (CSV and --xlsx), `cat` of the same files in the same run, and one append to a table of N
// rows lying among the N records (against one to a table of no rows), for each N.
//
//   archive_scaling [--sizes 1000,10000,100000] [--runs 3] [--appends 15] [--dir DIR]
//                   [--other-tool PATH --other-appender PATH [--other-same-table]] [--keep]
//                   [--appends-only]
//
// Each point runs --runs times, the kinds of work in turn; the median is printed, with the spread. Wall
// time from fork to wait4 and peak resident memory from wait4's rusage, as peak_of measures its child,
// the program measured; an append's own time and the bytes it read as table_append measures them in
// the appending process, each run the median of --appends appends to the same table, made in turn with
// as many to a table of no rows. --other-tool and --other-appender measure another build (an older
// tree) on the same files, in turn with this one's: with the table of earlier columns, or with this
// tree's under --other-same-table (a build from before a change that kept the columns). DIR (default a
// new folder in TMPDIR or /var/tmp) is removed afterwards unless --keep is given. --appends-only
// measures the appends alone.

#include "content/Content.h"
#include "run/RecordLines.h"
#include "run/Scoring.h"
#include "run/SessionRow.h"

#include <QByteArray>
#include <QDateTime>
#include <QUuid>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

[[noreturn]] void die(const std::string &what)
{
    std::fprintf(stderr, "archive_scaling: %s\n", what.c_str());
    std::exit(1);
}

void writeFile(const fs::path &path, const QByteArray &bytes)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || ::write(fd, bytes.constData(), std::size_t(bytes.size())) != bytes.size()
        || ::close(fd) != 0)
        die(path.string() + ": " + std::strerror(errno));
}

void syncFile(const fs::path &path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0 || ::close(fd) != 0)
        die(path.string() + ": " + std::strerror(errno));
    const int dir = ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0 || ::fsync(dir) != 0 || ::close(dir) != 0)
        die(path.parent_path().string() + ": " + std::strerror(errno));
}

// Session `i`: the worked example's tasks with times that vary, registered `i` times seven minutes
// after the first.
struct Session
{
    QDateTime registered;
    QString code;
    QString name;
    std::array<TaskRecord, 6> tasks {};
    Scores scores;
};

Session session(int i)
{
    Session s;
    s.registered = QDateTime(QDate(2020, 1, 1), QTime(9, 0, 0)).addSecs(qint64(i) * 420);
    s.code = QString::number(1000 + i);
    s.name = QStringLiteral("Обследуемый %1 А.Б.").arg(i % 997);
    const float answers[] = { 0, -5, 34, 8, -18, 12 };
    for (std::size_t t = 1; t <= 5; ++t)
        s.tasks[t] = { 20.0 + double((i * 7 + int(t) * 13) % 1500) / 100.0, answers[t] };
    double T = 0;
    for (std::size_t t = 1; t <= 5; ++t)
        T += s.tasks[t].TimeSec;
    s.scores = ScoreTest(s.tasks, TaskKeys[0], GaugesPerTask, T);
    return s;
}

QByteArray recordOf(const Session &s)
{
    const RegionalSettings regional;
    QStringList lines
        = recordLinesR1toR4(s.code, s.name, s.registered, QStringLiteral("Вариант A"), regional);
    lines << recordLineR5(192.25, regional) << recordLineR6(s.registered.addSecs(345).time(), regional);
    lines << recordLinesR7toR17(QStringLiteral("Вариант A"), s.scores, s.tasks, TaskKeys[0], GaugesPerTask,
                                regional);
    return (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
}

QByteArray rowOf(const Session &s, int i, const QString &recordFile)
{
    SessionFacts facts;
    facts.station = QStringLiteral("lab-1");
    // One id a session, the same in every run.
    facts.sessionId = QUuid::createUuidV5(QUuid(), QString::number(i)).toString(QUuid::WithoutBraces);
    facts.recordFile = recordFile;
    facts.programVersion = QStringLiteral(ZORD_OC_VERSION);
    facts.code = s.code;
    facts.name = s.name;
    facts.variant = QStringLiteral("Вариант A");
    facts.registrationTime = s.registered;
    facts.studySeconds = 192.25;
    facts.testEndTime = s.registered.addSecs(345);
    return sessionTableLine(sessionRowOfRun(facts, s.scores, s.tasks, TaskKeys[0], GaugesPerTask)).toUtf8();
}

// N record files in `records`, named as the program names them, and the table of their N rows; and
// the same table in the earlier columns, before station, session_id and ended_at, which an older tree
// reads and appends to as its own.
void makeArchive(const fs::path &records, const fs::path &table, const fs::path &earlierTable, int n)
{
    fs::create_directories(records);
    QByteArray rows = sessionTableHeader().toUtf8();
    const QByteArray earlierHeader = sessionTableShape().earlierHeaders.back();
    const qsizetype later = sessionTableHeader().count(QLatin1Char(',')) - earlierHeader.count(',');
    QByteArray earlierRows = earlierHeader;
    for (int i = 0; i < n; ++i) {
        const Session s = session(i);
        const QString name
            = QStringLiteral("oc-%1.txt").arg(s.registered.toString(QStringLiteral("yyyyMMdd-HHmmss")));
        const fs::path file = records / name.toStdString();
        writeFile(file, recordOf(s));
        const QByteArray row = rowOf(s, i, QString::fromStdString(file.string()));
        rows += row;
        // The later fields hold no comma.
        qsizetype cut = row.size() - 2;
        for (qsizetype k = 0; k < later; ++k)
            cut = row.lastIndexOf(',', cut - 1);
        earlierRows += row.first(cut) + "\r\n";
    }
    writeFile(table, rows);
    writeFile(earlierTable, earlierRows);
}

struct Measured
{
    double seconds = 0;
    double cpuSeconds = 0; // user and system
    double peakMB = 0;
    std::string out; // the child's standard output, when it was asked for
};

// Where peak_of writes what it measured; in the bench's folder.
fs::path reportFile;

// Runs `args` with standard output to `outTo` (or captured, when empty) and standard error to
// `errTo`, under peak_of, which forks it from a process of its own size: a child of this bench would
// count, in its peak, what the bench held when it forked. Its wall time, processor time and peak
// resident memory as peak_of saw them. A failure of the child ends the bench.
Measured measure(const std::vector<std::string> &args, const std::string &outTo, const fs::path &errTo,
                 bool mayFail = false)
{
    const fs::path &report = reportFile;
    int pipeFds[2] = { -1, -1 };
    if (outTo.empty() && ::pipe2(pipeFds, O_CLOEXEC) != 0)
        die("pipe");
    const pid_t pid = ::fork();
    if (pid < 0)
        die("fork");
    if (pid == 0) {
        const int out
            = outTo.empty() ? pipeFds[1] : ::open(outTo.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(errTo.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0)
            ::_exit(127);
        std::vector<char *> argv = { const_cast<char *>(PEAK_OF_BINARY), const_cast<char *>(report.c_str()) };
        for (const std::string &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    Measured m;
    if (outTo.empty()) {
        ::close(pipeFds[1]);
        char buf[4096];
        for (ssize_t got; (got = ::read(pipeFds[0], buf, sizeof buf)) != 0;) {
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                break;
            m.out.append(buf, std::size_t(got));
        }
        ::close(pipeFds[0]);
    }
    int wrapper = 0;
    while (::waitpid(pid, &wrapper, 0) < 0) {
        if (errno != EINTR)
            die("waitpid");
    }
    long long wallNs = 0, userUs = 0, systemUs = 0;
    long maxRssKb = 0;
    int status = -1;
    std::FILE *in = std::fopen(report.c_str(), "r");
    const bool read = in
        && std::fscanf(in, "%lld %lld %lld %ld %d", &wallNs, &userUs, &systemUs, &maxRssKb, &status) == 5;
    if (in)
        std::fclose(in);
    fs::remove(report);
    if (!WIFEXITED(wrapper) || WEXITSTATUS(wrapper) != 0 || !read)
        die("peak_of failed for " + args[0]);
    m.seconds = double(wallNs) / 1e9;
    m.peakMB = double(maxRssKb) / 1024.0;
    m.cpuSeconds = double(userUs + systemUs) / 1e6;
    if (!mayFail && (!WIFEXITED(status) || WEXITSTATUS(status) != 0))
        die(args[0] + " failed (status " + std::to_string(status) + "); see " + errTo.string());
    return m;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

struct Series
{
    std::vector<double> values;
    std::vector<double> cpu;
    std::vector<double> peaks;
};

// The program under measure: a tree's records tool and appender.
struct Tree
{
    std::string name;
    std::string tool;
    std::string appender;
};

std::string figure(const std::vector<double> &v, double scale, const char *unit, int decimals)
{
    char text[128];
    const auto [low, high] = std::minmax_element(v.begin(), v.end());
    std::snprintf(text, sizeof text, "%.*f %s (%.*f–%.*f)", decimals, median(v) * scale, unit, decimals,
                  *low * scale, decimals, *high * scale);
    return text;
}

std::vector<int> sizesOf(const std::string &list)
{
    std::vector<int> sizes;
    std::size_t at = 0;
    while (at <= list.size()) {
        const std::size_t comma = std::min(list.find(',', at), list.size());
        sizes.push_back(std::stoi(list.substr(at, comma - at)));
        at = comma + 1;
    }
    return sizes;
}

} // namespace

int main(int argc, char **argv)
{
    std::vector<int> sizes = { 1000, 10000, 100000 };
    int runs = 3;
    int appends = 15;
    fs::path dir;
    bool keep = false;
    bool appendsOnly = false;
    bool otherSameTable = false;
    std::vector<Tree> trees = { { "this tree", ZORD_OC_RECORDS_BINARY, TABLE_APPEND_BINARY } };
    Tree other { "other tree", "", "" };
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                die("option " + arg + " needs a value");
            return argv[++i];
        };
        if (arg == "--sizes")
            sizes = sizesOf(value());
        else if (arg == "--runs")
            runs = std::stoi(value());
        else if (arg == "--appends")
            appends = std::stoi(value());
        else if (arg == "--dir")
            dir = value();
        else if (arg == "--other-tool")
            other.tool = value();
        else if (arg == "--other-appender")
            other.appender = value();
        else if (arg == "--other-same-table")
            otherSameTable = true;
        else if (arg == "--keep")
            keep = true;
        else if (arg == "--appends-only")
            appendsOnly = true;
        else
            die("unknown option " + arg
                + " (--sizes N,N,... --runs N --appends N --dir DIR --other-tool PATH --other-appender PATH "
                  "--other-same-table --keep --appends-only)");
    }
    if (other.tool.empty() != other.appender.empty())
        die("--other-tool and --other-appender go together");
    if (!other.tool.empty())
        trees.push_back(other);
    if (dir.empty()) {
        const char *tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/var/tmp") + "/archive-scaling-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            die("mkdtemp: " + std::string(std::strerror(errno)));
        dir = pattern;
    }
    const fs::path log = dir / "stderr.log";
    reportFile = dir / "peak.report";
    for (const Tree &t : trees)
        std::printf("%s: %s, %s\n", t.name.c_str(), t.tool.c_str(), t.appender.c_str());
    std::printf("folder %s; %d runs a point, each append the median of %d; medians of the runs (spread)\n",
                dir.c_str(), runs, appends);

    const fs::path empty = dir / "empty";
    fs::create_directories(empty);
    for (const int n : sizes) {
        const fs::path base = dir / std::to_string(n);
        const fs::path records = base / "records";
        const fs::path ownTable = base / "table.csv";
        const fs::path earlierTable = base / "table-earlier.csv";
        makeArchive(records, ownTable, earlierTable, n);
        const fs::path &table = ownTable;
        const std::string catRecords = "cd '" + records.string()
            + "' && find . -maxdepth 1 -name '*.txt' -print0 | xargs -0 cat >/dev/null";
        // By tree and kind of work; cat belongs to no tree.
        std::map<std::string, Series> s;
        auto add = [&](const std::string &what, const Measured &m) {
            s[what].values.push_back(m.seconds);
            s[what].cpu.push_back(m.cpuSeconds);
            s[what].peaks.push_back(m.peakMB);
        };
        const std::string xlsx = (base / "out.xlsx").string();
        // Past 209,715 sessions the tasks sheet needs more than a sheet's 1,048,576 rows: the workbook is
        // not written (status 1) after every row is read, which is still measured.
        const bool pastSheet = std::int64_t(n) * 5 + 1 > 1'048'576;
        for (int r = 0; r < runs; ++r) {
            if (!appendsOnly) {
                add("cat records", measure({ "sh", "-c", catRecords }, "/dev/null", log));
                add("cat table", measure({ "cat", table.string() }, "/dev/null", log));
            }
            for (const Tree &t : trees) {
                // Each tree's table of the columns it writes.
                const bool own = &t == &trees.front() || otherSameTable;
                const fs::path &table = own ? ownTable : earlierTable;
                if (!appendsOnly) {
                    add(t.name + "records csv", measure({ t.tool, records.string() }, "/dev/null", log));
                    add(t.name + "records xlsx",
                        measure({ t.tool, "--xlsx", xlsx, records.string() }, "/dev/null", log, pastSheet));
                    add(t.name + "table csv", measure({ t.tool, table.string() }, "/dev/null", log));
                    add(t.name + "table xlsx",
                        measure({ t.tool, "--xlsx", xlsx, table.string() }, "/dev/null", log, pastSheet));
                    // The records folder and its table: each session once, a record's row left out
                    // (and named on stderr) for the table's.
                    add(t.name + "both csv",
                        measure({ t.tool, records.string(), table.string() }, "/dev/null", "/dev/null"));
                }
                // The table where the program keeps it, among the records, a fresh copy each run, and one
                // of no rows, appended to in turn.
                const fs::path kept = records / "sessions.csv";
                const fs::path none = empty / "sessions.csv";
                fs::copy_file(table, kept, fs::copy_options::overwrite_existing);
                writeFile(none,
                          own ? sessionTableHeader().toUtf8() : sessionTableShape().earlierHeaders.back());
                // On the disk before the appends, as a table is: their syncs then write their rows alone.
                syncFile(kept);
                syncFile(none);
                const Measured m
                    = measure({ t.appender, kept.string(), std::to_string(appends), none.string() }, "", log);
                std::size_t at = 0;
                for (const char *what : { "append", "append empty" }) {
                    long long us = 0, bytes = 0, cpuUs = 0;
                    const std::size_t end = m.out.find('\n', at);
                    if (end == std::string::npos
                        || std::sscanf(m.out.c_str() + at, "%lld %lld %lld", &us, &bytes, &cpuUs) != 3)
                        die("table_append said \"" + m.out + "\"");
                    at = end + 1;
                    Measured append;
                    append.seconds = double(us) / 1e6;
                    append.cpuSeconds = double(cpuUs) / 1e6;
                    append.peakMB = double(bytes) / 1024; // KiB read, in the peak's place
                    add(t.name + what, append);
                }
            }
        }
        std::printf("\nN = %d: %.1f MB of record files, a table of %.1f MB\n", n,
                    double(n)
                        * double(fs::file_size(records / fs::directory_iterator(records)->path().filename()))
                        / 1e6,
                    double(fs::file_size(table)) / 1e6);
        std::printf("| work |");
        for (const Tree &t : trees)
            std::printf(" %s: wall | cpu | peak memory (append: KiB read) |", t.name.c_str());
        std::printf("\n|---|");
        for (std::size_t i = 0; i < trees.size(); ++i)
            std::printf("---|---|---|");
        std::printf("\n");
        for (const char *what : { "cat records", "cat table" }) {
            if (appendsOnly)
                break;
            std::printf("| %s | %s | %s | %s |", what, figure(s[what].values, 1, "s", 3).c_str(),
                        figure(s[what].cpu, 1, "s", 3).c_str(), figure(s[what].peaks, 1, "MB", 1).c_str());
            for (std::size_t i = 1; i < trees.size(); ++i)
                std::printf(" | | |");
            std::printf("\n");
        }
        for (const char *what : { "records csv", "records xlsx", "table csv", "table xlsx", "both csv" }) {
            if (appendsOnly)
                break;
            std::printf("| %s |", what);
            for (const Tree &t : trees) {
                const Series &x = s[t.name + what];
                std::printf(" %s | %s | %s |", figure(x.values, 1, "s", 3).c_str(),
                            figure(x.cpu, 1, "s", 3).c_str(), figure(x.peaks, 1, "MB", 1).c_str());
            }
            std::printf("\n");
        }
        for (const char *what : { "append", "append empty" }) {
            std::printf("| %s |", what);
            for (const Tree &t : trees) {
                const Series &x = s[t.name + what];
                std::printf(" %s | %s | %s |", figure(x.values, 1000, "ms", 2).c_str(),
                            figure(x.cpu, 1000, "ms", 3).c_str(), figure(x.peaks, 1, "KiB", 1).c_str());
            }
            std::printf("\n");
        }
        for (const Tree &t : trees) {
            auto ratio = [&](std::vector<double> Series::*v) {
                return median(s[t.name + "append"].*v) / median(s[t.name + "append empty"].*v);
            };
            std::printf("%s: an append %.2f × one to an empty table (wall), %.2f × (processor)\n",
                        t.name.c_str(), ratio(&Series::values), ratio(&Series::cpu));
            if (appendsOnly)
                continue;
            auto beyond = [&](const char *what, const char *cat) {
                return (median(s[t.name + what].values) - median(s[cat].values)) / double(n) * 1e6;
            };
            std::printf("%s, beyond cat's time: a record file %.1f µs (csv), %.1f µs (xlsx); a table row "
                        "%.2f µs (csv), %.2f µs (xlsx)\n",
                        t.name.c_str(), beyond("records csv", "cat records"),
                        beyond("records xlsx", "cat records"), beyond("table csv", "cat table"),
                        beyond("table xlsx", "cat table"));
            std::printf("%s, the records and their table: %.1f µs a session beyond cat of both\n",
                        t.name.c_str(),
                        (median(s[t.name + "both csv"].values) - median(s["cat records"].values)
                         - median(s["cat table"].values))
                            / double(n) * 1e6);
        }
        std::fflush(stdout);
        if (!keep)
            fs::remove_all(base);
    }
    if (!keep)
        fs::remove_all(dir);
    return 0;
}
