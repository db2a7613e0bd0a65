// zord-oc-records FILE|DIR ...: the sessions table of record files, on standard output, or with
// --xlsx OUT.xlsx as a workbook. A folder gives its *.txt files in name order; a file that is a sessions
// table gives its rows. A file that is not a record, or not a regular file, or larger than any record,
// is told on stderr, by name and line, and left out; the exit status is 1 when any file or row was
// left out, a value was out of range or the workbook was not written, 2 for a bad command line. With
// --protocol DIR it writes each record's PDF protocol into DIR instead (tools/ProtocolFiles.h).
// --pending lists what waits in the local queue for the lab's share, --deliver sends it now.

#include "run/ResultsRecord.h"
#include "run/SessionRow.h"
#include "storage/PendingShare.h"
#include "tools/ProtocolFiles.h"
#include "tools/RecordReader.h"
#include "tools/SessionMerge.h"
#include "tools/SessionsTableReader.h"
#include "tools/Workbook.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const char usage[] = "Usage: zord-oc-records [--date-order dmy|mdy|ymd] [--xlsx OUT.xlsx] FILE|DIR ...\n"
                     "       zord-oc-records [--date-order dmy|mdy|ymd] --protocol DIR FILE|DIR ...\n"
                     "       zord-oc-records [--date-order dmy|mdy|ymd] --code CODE FILE|DIR ...\n"
                     "       zord-oc-records --pending | --deliver\n"
                     "       zord-oc-records --help | --version\n"
                     "\n"
                     "Reads record files of zord-oc (UTF-8 or cp1251, any regional settings) and prints\n"
                     "the sessions table for them on standard output: CSV, one row per record, the\n"
                     "columns of the sessions.csv that zord-oc keeps. A folder stands for its *.txt files;\n"
                     "a sessions table (sessions.csv, or this program's output) gives its rows.\n"
                     "A session seen more than once (in several tables, or in a table and its record)\n"
                     "gives one row; stderr names each row left out.\n"
                     "\n"
                     "  --date-order ORDER  how to read a date such as 05/04/04 that fits more than one\n"
                     "                      day: dmy, mdy or ymd (without it such a date is left empty).\n"
                     "  --xlsx OUT.xlsx     write the rows to the workbook OUT.xlsx instead: a sheet of\n"
                     "                      sessions and one of tasks, one row per task, with numbers,\n"
                     "                      dates and text as such for any spreadsheet.\n"
                     "  --protocol DIR      write a one-page PDF protocol of each record into the\n"
                     "                      folder DIR instead, named as the record (oc-...pdf); a\n"
                     "                      sessions table gives those of the records it names. A file\n"
                     "                      already there is left as it is.\n"
                     "  --code CODE         list the sessions of the subject CODE instead, oldest first:\n"
                     "                      date, station, variant, N+, Tcp and whether complete.\n"
                     "  --pending           list what waits in this user's queue for the lab's share\n"
                     "                      (records' copies, sessions' rows), oldest first.\n"
                     "  --deliver           deliver that queue now, in order; what still waits is\n"
                     "                      told on stderr with why (exit status 1).\n"
                     "\n"
                     "Exit status: 0 every file was read, 1 some file or row was left out, could not\n"
                     "be read or held a value out of range (told on stderr), two rows of one session\n"
                     "disagree, or the workbook could not be written, 2 a bad command line.\n";

void put(std::FILE *stream, const QString &text)
{
    const QByteArray bytes = stream == stdout ? text.toUtf8() : text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stream);
}

// A diagnostic: a file's name and what was wrong, shown by the record's rule, so that a name or a
// record's text never sends a terminal an escape.
void tell(const QString &where, const QString &what)
{
    put(stderr, QStringLiteral("zord-oc-records: %1: %2\n").arg(recordText(where), recordText(what)));
}

// Far beyond the largest file of records: a megabyte pasted as a name makes a record of a few
// megabytes.
constexpr qint64 MaxRecordFileBytes = 64 << 20;

// The file's bytes if it is a regular file of a record's size; else null, told. Never waits: a FIFO
// or a device is refused before it is read.
std::optional<QByteArray> readRecordBytes(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        tell(path, QStringLiteral("cannot be read: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
        return std::nullopt;
    }
    struct stat st = {};
    QString refusal;
    QByteArray bytes;
    if (::fstat(fd, &st) != 0) {
        refusal = QStringLiteral("cannot be read: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
    } else if (!S_ISREG(st.st_mode)) {
        refusal = QStringLiteral("is not a regular file (%1), not a record; it is left out")
                      .arg(S_ISFIFO(st.st_mode)       ? QStringLiteral("a FIFO")
                               : S_ISCHR(st.st_mode)  ? QStringLiteral("a character device")
                               : S_ISBLK(st.st_mode)  ? QStringLiteral("a block device")
                               : S_ISSOCK(st.st_mode) ? QStringLiteral("a socket")
                                                      : QStringLiteral("a folder"));
    } else {
        // It may grow while it is read: no more than one byte past the limit is taken.
        bytes.resize(qsizetype(std::min<qint64>(st.st_size, MaxRecordFileBytes) + 1));
        qsizetype got = 0;
        while (got < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + got, std::size_t(bytes.size() - got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                refusal
                    = QStringLiteral("cannot be read: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
                break;
            }
            if (n == 0)
                break;
            got += n;
        }
        bytes.truncate(got);
        if (refusal.isEmpty() && got > MaxRecordFileBytes)
            refusal = QStringLiteral("is larger than any file of records (%1 MiB); it is left out")
                          .arg(MaxRecordFileBytes >> 20);
    }
    ::close(fd);
    if (!refusal.isEmpty()) {
        tell(path, refusal);
        return std::nullopt;
    }
    return bytes;
}

int badUsage(const QString &message)
{
    put(stderr, QStringLiteral("zord-oc-records: %1\n").arg(message) + QString::fromLatin1(usage));
    return 2;
}

// The value of "--name VALUE" or "--name=VALUE"; unset when none follows.
std::optional<QString> optionValue(const QString &arg, int argc, char **argv, int &i)
{
    if (arg.contains(QLatin1Char('=')))
        return arg.mid(arg.indexOf(QLatin1Char('=')) + 1);
    if (i + 1 < argc)
        return QFile::decodeName(argv[++i]);
    return std::nullopt;
}

// The rows as the workbook `path`; the exit status.
int finishWorkbook(const QString &path, const std::vector<SessionRow> &rows, bool refused)
{
    QString error;
    QStringList cuts;
    if (!writeWorkbook(path, rows, &error, &cuts)) {
        put(stderr, QStringLiteral("zord-oc-records: %1\n").arg(error));
        return 1;
    }
    for (const QString &cut : cuts)
        tell(path, cut);
    return refused || !cuts.isEmpty() ? 1 : 0;
}

// A blank-padded column of `width` characters; the last column is not padded.
QString cell(const QString &text, qsizetype width)
{
    return width > 0 ? text.leftJustified(width) + QStringLiteral("  ") : text;
}

// The sessions of `code` among `rows`, oldest first, as a list for the psychologist. Unknown values
// show as "-".
void printHistory(const QString &code, std::vector<SessionRow> rows)
{
    const QString wanted = code.trimmed();
    std::erase_if(rows, [&](const SessionRow &r) { return r.code.trimmed() != wanted; });
    // An unknown registration time last; equal times keep the files' order.
    std::stable_sort(rows.begin(), rows.end(), [](const SessionRow &a, const SessionRow &b) {
        if (a.registrationTime.isEmpty() != b.registrationTime.isEmpty())
            return b.registrationTime.isEmpty();
        return a.registrationTime < b.registrationTime;
    });
    auto shown = [](const QString &v) { return v.isEmpty() ? QStringLiteral("-") : recordText(v); };
    auto tcp = [](const QString &v) {
        bool ok = false;
        const double value = v.toDouble(&ok);
        return ok ? QString::number(value, 'f', 3) : QStringLiteral("-");
    };
    std::vector<QStringList> lines
        = { { QStringLiteral("date"), QStringLiteral("station"), QStringLiteral("variant"),
              QStringLiteral("N+"), QStringLiteral("Tcp"), QStringLiteral("complete") } };
    for (const SessionRow &r : rows)
        lines.push_back({ shown(r.registrationTime), shown(r.station), shown(r.variant), shown(r.nPlus),
                          tcp(r.tcpSec), shown(r.complete) });
    std::vector<qsizetype> widths(lines.front().size(), 0);
    for (const QStringList &l : lines) {
        for (qsizetype c = 0; c + 1 < l.size(); ++c)
            widths[std::size_t(c)] = std::max(widths[std::size_t(c)], l[c].size());
    }
    for (const QStringList &l : lines) {
        QString text;
        for (qsizetype c = 0; c < l.size(); ++c)
            text += cell(l[c], widths[std::size_t(c)]);
        put(stdout, text + QLatin1Char('\n'));
    }
    if (rows.empty())
        tell(code, QStringLiteral("no session of this code in the files given"));
}

// --pending: one line an item, oldest first; status 1 when the queue cannot be read.
int listPending()
{
    QString error;
    const std::optional<platform::PrivateFolder> queue = platform::defaultPendingFolder(&error);
    const std::vector<platform::QueuedItem> items
        = queue ? platform::pendingItems(*queue, &error) : std::vector<platform::QueuedItem>();
    if (!error.isEmpty()) {
        put(stderr, QStringLiteral("zord-oc-records: %1\n").arg(error));
        return 1;
    }
    for (const platform::QueuedItem &item : items)
        put(stdout, platform::pendingItemText(item) + QLatin1Char('\n'));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    for (const char *queueOption : { "--pending", "--deliver" }) {
        if (argc >= 2 && std::strcmp(argv[1], queueOption) == 0) {
            if (argc > 2)
                return badUsage(
                    QStringLiteral("option %1 takes nothing else").arg(QLatin1String(queueOption)));
            return queueOption[2] == 'p' ? listPending() : platform::deliverPendingCommand("zord-oc-records");
        }
    }
    DateOrder order = DateOrder::Unknown;
    std::optional<QString> workbook;
    std::optional<QString> protocolFolder;
    std::optional<QString> code;
    QStringList paths;
    bool optionsEnd = false;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QFile::decodeName(argv[i]);
        if (optionsEnd || !arg.startsWith(QLatin1Char('-')) || arg == QLatin1String("-")) {
            paths << arg;
        } else if (arg == QLatin1String("--")) {
            optionsEnd = true;
        } else if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            put(stdout, QString::fromLatin1(usage));
            return 0;
        } else if (arg == QLatin1String("--version")) {
            put(stdout, QStringLiteral("zord-oc-records " ZORD_OC_VERSION "\n"));
            return 0;
        } else if (arg == QLatin1String("--date-order") || arg.startsWith(QLatin1String("--date-order="))) {
            const std::optional<QString> given = optionValue(arg, argc, argv, i);
            if (!given)
                return badUsage(QStringLiteral("option --date-order needs a value"));
            const QString &value = *given;
            if (value == QLatin1String("dmy"))
                order = DateOrder::DayMonthYear;
            else if (value == QLatin1String("mdy"))
                order = DateOrder::MonthDayYear;
            else if (value == QLatin1String("ymd"))
                order = DateOrder::YearMonthDay;
            else
                return badUsage(QStringLiteral("unknown date order \"%1\" (use dmy, mdy or ymd)").arg(value));
        } else if (arg == QLatin1String("--xlsx") || arg.startsWith(QLatin1String("--xlsx="))) {
            if (workbook)
                return badUsage(QStringLiteral("option --xlsx is given twice"));
            workbook = optionValue(arg, argc, argv, i);
            if (!workbook || workbook->isEmpty())
                return badUsage(QStringLiteral("option --xlsx needs the workbook's file name"));
        } else if (arg == QLatin1String("--protocol") || arg.startsWith(QLatin1String("--protocol="))) {
            if (protocolFolder)
                return badUsage(QStringLiteral("option --protocol is given twice"));
            protocolFolder = optionValue(arg, argc, argv, i);
            if (!protocolFolder || protocolFolder->isEmpty())
                return badUsage(QStringLiteral("option --protocol needs a folder"));
        } else if (arg == QLatin1String("--code") || arg.startsWith(QLatin1String("--code="))) {
            if (code)
                return badUsage(QStringLiteral("option --code is given twice"));
            code = optionValue(arg, argc, argv, i);
            if (!code || code->trimmed().isEmpty())
                return badUsage(QStringLiteral("option --code needs the subject's code"));
        } else {
            return badUsage(QStringLiteral("unknown option %1").arg(arg));
        }
    }
    if (paths.isEmpty())
        return badUsage(QStringLiteral("no record file or folder given"));
    if (workbook && protocolFolder)
        return badUsage(QStringLiteral("give either --xlsx or --protocol"));
    if (code && workbook)
        return badUsage(QStringLiteral("options --code and --xlsx cannot be given together"));
    if (code && protocolFolder)
        return badUsage(QStringLiteral("options --code and --protocol cannot be given together"));

    QStringList files;
    bool refused = false;
    for (const QString &path : paths) {
        const QFileInfo info(path);
        if (info.isDir()) {
            const QDir dir(path);
            // FIFOs, devices and dangling links too: each is named and left out, never read.
            for (const QString &name :
                 dir.entryList({ QStringLiteral("*.txt") }, QDir::Files | QDir::System, QDir::Name))
                files << dir.filePath(name);
        } else {
            files << path;
        }
    }

    if (protocolFolder)
        return writeProtocols(*protocolFolder, files, order, readRecordBytes, tell);

    std::vector<SeenRow> seen;
    for (const QString &path : files) {
        const std::optional<QByteArray> bytes = readRecordBytes(path);
        if (!bytes) {
            refused = true;
            continue;
        }
        const bool table = isSessionTable(*bytes);
        const RecordFileReading reading = table
            ? readSessionTable(*bytes)
            : readRecordFile(*bytes, QFileInfo(path).absoluteFilePath(), order);
        for (const RecordProblem &note : reading.notes) {
            tell(QStringLiteral("%1:%2").arg(path).arg(note.line), note.message);
            // A table's notes are the rows it left out.
            refused = refused || note.damage || table;
        }
        if (reading.refusal) {
            tell(QStringLiteral("%1:%2").arg(path).arg(reading.refusal->line),
                 reading.refusal->message + QStringLiteral("; the file is left out"));
            refused = true;
            continue;
        }
        for (std::size_t r = 0; r < reading.rows.size(); ++r)
            seen.push_back(
                { reading.rows[r], path, QStringLiteral("%1:%2").arg(path).arg(reading.rowLines[r]), table });
    }

    const MergedRows merged = mergeSessions(seen);
    for (const MergeNote &note : merged.notes)
        tell(note.where, note.message);
    refused = refused || merged.conflict;
    std::vector<SessionRow> rows;
    for (const std::size_t i : merged.kept)
        rows.push_back(seen[i].row);
    if (code) {
        printHistory(*code, rows);
        return refused ? 1 : 0;
    }
    if (workbook)
        return finishWorkbook(*workbook, rows, refused);
    put(stdout, sessionTableHeader());
    for (const SessionRow &row : rows)
        put(stdout, sessionTableLine(row));
    return refused ? 1 : 0;
}
