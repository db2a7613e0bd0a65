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
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <string_view>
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
                     "gives one row; stderr names each row left out. The tables' rows come first.\n"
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
// megabytes. A sessions table has no such limit: it is read a piece at a time.
constexpr qint64 MaxRecordFileBytes = 64 << 20;
constexpr qsizetype TablePieceBytes = 64 << 10;

QString tooLarge()
{
    return QStringLiteral("is larger than any file of records (%1 MiB); it is left out")
        .arg(MaxRecordFileBytes >> 20);
}

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// A file to read, if it is a regular file; else told, and -1. Never waits: a FIFO or a device is
// refused before it is read. `size` is its size when opened.
int openInput(const QString &path, qint64 *size)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        tell(path, QStringLiteral("cannot be read: %1").arg(systemError()));
        return -1;
    }
    struct stat st = {};
    QString refusal;
    if (::fstat(fd, &st) != 0) {
        refusal = QStringLiteral("cannot be read: %1").arg(systemError());
    } else if (!S_ISREG(st.st_mode)) {
        refusal = QStringLiteral("is not a regular file (%1), not a record; it is left out")
                      .arg(S_ISFIFO(st.st_mode)       ? QStringLiteral("a FIFO")
                               : S_ISCHR(st.st_mode)  ? QStringLiteral("a character device")
                               : S_ISBLK(st.st_mode)  ? QStringLiteral("a block device")
                               : S_ISSOCK(st.st_mode) ? QStringLiteral("a socket")
                                                      : QStringLiteral("a folder"));
    }
    if (!refusal.isEmpty()) {
        ::close(fd);
        tell(path, refusal);
        return -1;
    }
    *size = st.st_size;
    return fd;
}

// Up to `count` more bytes of `fd` at the end of `bytes` (fewer at the file's end); false with
// `error` set when a read fails.
bool readMore(int fd, QByteArray &bytes, qsizetype count, QString *error)
{
    const qsizetype had = bytes.size();
    bytes.resize(had + count);
    qsizetype got = had;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, std::size_t(bytes.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            *error = QStringLiteral("cannot be read: %1").arg(systemError());
            bytes.truncate(got);
            return false;
        }
        if (n == 0)
            break;
        got += n;
    }
    bytes.truncate(got);
    return true;
}

// The file's bytes if it is a regular file of a record's size (a table too); else null, told.
std::optional<QByteArray> readRecordBytes(const QString &path)
{
    qint64 size = 0;
    const int fd = openInput(path, &size);
    if (fd < 0)
        return std::nullopt;
    QByteArray bytes;
    QString error;
    // It may grow while it is read: no more than one byte past the limit is taken.
    if (readMore(fd, bytes, qsizetype(std::min<qint64>(size, MaxRecordFileBytes) + 1), &error)
        && bytes.size() > MaxRecordFileBytes)
        error = tooLarge();
    ::close(fd);
    if (!error.isEmpty()) {
        tell(path, error);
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

// A folder's *.txt entries (any case) that QDir lists as files or as system entries (FIFOs, devices,
// sockets, dangling links: each is named and left out, never read), hidden ones not, in QDir::Name's
// order.
// Read as one text of the names' bytes and their places in it (about 30 bytes a file), sorted, and
// then held front-coded: each name as the length it shares with the one before and the bytes after,
// every 16th whole, so that a folder of a million records costs about 10 bytes a file while it is read.
class FolderNames
{
public:
    explicit FolderNames(const QString &folder)
    {
        const QByteArray encoded = QFile::encodeName(folder);
        DIR *dir = ::opendir(encoded.constData());
        if (!dir)
            return;
        const int fd = ::dirfd(dir);
        // The names' bytes and places in pieces of a fixed size: no growth holds them twice.
        std::vector<QByteArray> text;
        std::deque<Place> places;
        while (const dirent *entry = ::readdir(dir)) {
            const QByteArrayView bytes(entry->d_name);
            // Nearly every name is ASCII, in which the bytes say what the text would, without it.
            const bool ascii = isAscii(bytes);
            if (!ascii) {
                // As QDir, a name that is not in the file names' encoding is passed over.
                if (QFile::encodeName(QFile::decodeName(entry->d_name)) != entry->d_name)
                    continue;
            }
            if (bytes.startsWith('.') || bytes.size() < 4
                || QByteArrayView(bytes.last(4)).compare(".txt", Qt::CaseInsensitive) != 0)
                continue;
            if (entry->d_type == DT_DIR)
                continue;
            if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
                struct stat st = {};
                if (::fstatat(fd, entry->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode))
                    continue;
            }
            if (text.empty() || text.back().size() + bytes.size() > Piece) {
                text.emplace_back();
                text.back().reserve(Piece);
            }
            places.push_back({ std::uint64_t(text.size() - 1) * Piece + std::uint64_t(text.back().size()),
                               ascii ? 1u : 0u, std::uint64_t(bytes.size()) });
            text.back() += bytes;
        }
        ::closedir(dir);
        const auto bytesOf = [&text](const Place &p) {
            return QByteArrayView(text[std::size_t(p.from / Piece)])
                .sliced(qsizetype(p.from % Piece), qsizetype(p.size));
        };
        // QDir::Name's order is the texts' (their UTF-16 units): the bytes' for two ASCII names.
        std::sort(places.begin(), places.end(), [&](const Place &a, const Place &b) {
            if (a.ascii && b.ascii)
                return std::string_view(bytesOf(a).data(), std::size_t(a.size))
                    < std::string_view(bytesOf(b).data(), std::size_t(b.size));
            return textOf(bytesOf(a)) < textOf(bytesOf(b));
        });
        // What each name shares with the one before, and so the whole's length: it is made once.
        std::vector<std::uint8_t> shared(places.size(), 0);
        qsizetype length = 0;
        for (std::size_t i = 0; i < places.size(); ++i) {
            const QByteArrayView name = bytesOf(places[i]);
            if (qsizetype(i) % Block != 0) {
                const QByteArrayView before = bytesOf(places[i - 1]);
                while (shared[i] < name.size() && shared[i] < before.size()
                       && name[shared[i]] == before[shared[i]])
                    ++shared[i];
            }
            length += 2 + name.size() - shared[i];
        }
        m_packed.reserve(length);
        for (std::size_t i = 0; i < places.size(); ++i) {
            const QByteArrayView name = bytesOf(places[i]);
            if (qsizetype(i) % Block == 0)
                m_blocks.push_back(std::uint64_t(m_packed.size()));
            m_packed += char(shared[i]);
            m_packed += char(name.size() - shared[i]);
            m_packed += name.sliced(shared[i]);
        }
        m_count = qsizetype(places.size());
    }

    qsizetype size() const { return m_count; }
    QString at(qsizetype i) const
    {
        QByteArray name;
        qsizetype from = qsizetype(m_blocks[std::size_t(i / Block)]);
        for (qsizetype k = i - i % Block; k <= i; ++k) {
            const auto shared = qsizetype(static_cast<unsigned char>(m_packed[from]));
            const auto rest = qsizetype(static_cast<unsigned char>(m_packed[from + 1]));
            name.truncate(shared);
            name += QByteArrayView(m_packed).sliced(from + 2, rest);
            from += 2 + rest;
        }
        return textOf(name);
    }

private:
    static constexpr qsizetype Block = 16;
    static constexpr qsizetype Piece = 64 << 10;
    struct Place
    {
        std::uint64_t from : 47;
        std::uint64_t ascii : 1;
        std::uint64_t size : 16; // a name is at most 255 bytes
    };
    static bool isAscii(QByteArrayView bytes)
    {
        return std::all_of(bytes.begin(), bytes.end(),
                           [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    }
    static QString textOf(QByteArrayView bytes)
    {
        return isAscii(bytes) ? QString::fromLatin1(bytes) : QFile::decodeName(bytes.toByteArray());
    }

    QByteArray m_packed;
    std::vector<std::uint64_t> m_blocks; // where every 16th name begins in m_packed
    qsizetype m_count = 0;
};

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

// The inputs in the command line's order, each folder standing for its *.txt files.
class Inputs
{
public:
    explicit Inputs(const QStringList &paths)
    {
        for (const QString &path : paths) {
            Source source { path, QDir(path), nullptr, m_size };
            if (QFileInfo(path).isDir()) {
                source.names = std::make_unique<FolderNames>(path);
                m_size += std::uint32_t(source.names->size());
            } else {
                ++m_size;
            }
            m_sources.push_back(std::move(source));
        }
    }

    std::uint32_t size() const { return m_size; }

    QString path(std::uint32_t i) const
    {
        const auto after = std::upper_bound(m_sources.begin(), m_sources.end(), i,
                                            [](std::uint32_t n, const Source &s) { return n < s.first; });
        const Source &s = *(after - 1);
        return s.names ? s.dir.filePath(s.names->at(i - s.first)) : s.path;
    }

private:
    struct Source
    {
        QString path;
        QDir dir;
        std::unique_ptr<FolderNames> names; // null: a file
        std::uint32_t first; // its first input
    };
    std::vector<Source> m_sources;
    std::uint32_t m_size = 0;
};

// Where the kept rows go: standard output as CSV, the workbook, or the list of one code's sessions.
class Rows
{
public:
    Rows(WorkbookWriter *book, const std::optional<QString> &code) : m_book(book), m_code(code) { }
    void add(const SessionRow &row)
    {
        if (m_code) {
            if (row.code.trimmed() == m_code->trimmed())
                m_history.push_back(row);
        } else if (m_book) {
            m_book->add(row, &m_cuts);
        } else {
            put(stdout, sessionTableLine(row));
        }
    }
    // A table's row as its line, when the rows go out as CSV.
    void addLine(const QByteArray &line)
    {
        std::fwrite(line.constData(), 1, std::size_t(line.size()), stdout);
    }
    bool csv() const { return !m_book && !m_code; }
    const QStringList &cuts() const { return m_cuts; }
    std::vector<SessionRow> &history() { return m_history; }

private:
    WorkbookWriter *m_book;
    std::optional<QString> m_code;
    QStringList m_cuts;
    std::vector<SessionRow> m_history;
};

// Reads every input, the tables first, and hands each session's row on once.
class Reader
{
public:
    Reader(const Inputs &inputs, DateOrder order, Rows &rows)
        : m_inputs(inputs),
          m_order(order),
          m_rows(rows),
          m_done(inputs.size(), false),
          m_index([this](std::uint32_t a, std::uint32_t b) {
              return a == b || m_inputs.path(a) == m_inputs.path(b);
          })
    {
    }
    ~Reader()
    {
        if (m_again.fd >= 0)
            ::close(m_again.fd);
    }
    Reader(const Reader &) = delete;
    Reader &operator=(const Reader &) = delete;

    // Whether every file and row was read and no two rows of one session disagree.
    bool run()
    {
        // Every table before any record: a session's row from a table is the one seen first, and
        // kept over its record's.
        for (std::uint32_t i = 0; i < m_inputs.size() && !m_index.failed(); ++i)
            readIfTable(i);
        for (std::uint32_t i = 0; i < m_inputs.size() && !m_index.failed(); ++i) {
            if (!m_done[i])
                readRecords(i);
            std::fflush(stdout);
        }
        return m_whole;
    }

    // Set when the index could no longer be kept: the rows handed on so far are not to be trusted to
    // hold each session once, and nothing after it was read.
    QString indexFailure() const { return m_index.error(); }

private:
    QString where(const RowPlace &place) const
    {
        return QStringLiteral("%1:%2").arg(m_inputs.path(place.input)).arg(place.line);
    }

    void tellNotes(std::uint32_t input, const std::vector<RecordProblem> &notes, bool table)
    {
        for (const RecordProblem &note : notes) {
            tell(QStringLiteral("%1:%2").arg(m_inputs.path(input)).arg(note.line), note.message);
            // A table's notes are the rows it left out.
            m_whole = m_whole && !note.damage && !table;
        }
    }

    // A table is told by its first line, and then read a piece at a time.
    void readIfTable(std::uint32_t input)
    {
        const QString path = m_inputs.path(input);
        qint64 size = 0;
        const int fd = openInput(path, &size);
        if (fd < 0) {
            m_done[input] = true;
            m_whole = false;
            return;
        }
        QString error;
        QByteArray bytes;
        if (readMore(fd, bytes, TablePieceBytes, &error) && isSessionTable(bytes)) {
            m_done[input] = true;
            SessionTableStream table(m_rows.csv());
            TableReading reading;
            while (!bytes.isEmpty() && !m_index.failed()) {
                table.feed(bytes, reading);
                handOn(input, reading);
                bytes.clear();
                if (!readMore(fd, bytes, TablePieceBytes, &error))
                    break;
            }
            if (error.isEmpty() && !m_index.failed()) {
                table.finish(reading);
                handOn(input, reading);
            }
        }
        ::close(fd);
        if (!error.isEmpty()) {
            m_done[input] = true;
            tell(path, error);
            m_whole = false;
        }
    }

    void handOn(std::uint32_t input, TableReading &reading)
    {
        tellNotes(input, reading.notes, true);
        reading.notes.clear();
        for (const TableRowRead &row : reading.rows) {
            const Offered self
                = m_rows.csv() ? Offered { nullptr, &row.record } : Offered { &row.row, nullptr };
            if (!kept(row.prints, { input, row.line, row.at, true }, self))
                continue;
            if (m_rows.csv())
                m_rows.addLine(row.csvLine);
            else
                m_rows.add(row.row);
        }
        reading.rows.clear();
    }

    void readRecords(std::uint32_t input)
    {
        const QString path = m_inputs.path(input);
        const std::optional<QByteArray> bytes = readRecordBytes(path);
        if (!bytes) {
            m_whole = false;
            return;
        }
        const RecordFileReading reading = readRecordFile(*bytes, QFileInfo(path).absoluteFilePath(), m_order);
        tellNotes(input, reading.notes, false);
        if (reading.refusal) {
            tell(QStringLiteral("%1:%2").arg(path).arg(reading.refusal->line),
                 reading.refusal->message + QStringLiteral("; the file is left out"));
            m_whole = false;
            return;
        }
        for (std::size_t r = 0; r < reading.rows.size(); ++r) {
            const SessionRow &row = reading.rows[r];
            if (kept(sessionPrintsOf(sessionKeysOf(row)), { input, reading.rowLines[r], 0, false },
                     { &row, nullptr }))
                m_rows.add(row);
        }
    }

    // The offered row: the row itself when it was made, else a table's record of its fields.
    struct Offered
    {
        const SessionRow *row;
        const CsvRecord *record;
        SessionKeys keys() const { return row ? sessionKeysOf(*row) : sessionKeysOfTableRecord(*record); }
        SessionRow made() const { return row ? *row : sessionRowOfTableRecord(*record); }
    };

    // A kept row read again: its record when it is a table's (its keys are most often all that is
    // asked), its row when asked for; unreadable when it can no longer be read.
    struct Again
    {
        RowPlace place;
        bool loaded = false;
        bool readable = false;
        std::optional<CsvRecord> record;
        std::optional<SessionRow> row;
        std::optional<SessionKeys> keys;
    };

    // The first record of a table from byte `at` on, as the whole table's reading gives it: a piece
    // that ends no row is followed by the next, so a row of any length is read whole.
    std::optional<CsvRecord> tableRecordAt(std::uint32_t input, qint64 at)
    {
        if (m_again.input != input || m_again.fd < 0) {
            if (m_again.fd >= 0)
                ::close(m_again.fd);
            qint64 size = 0;
            m_again = { input, openInput(m_inputs.path(input), &size) };
            if (m_again.fd < 0)
                return std::nullopt;
        }
        CsvStream csv(CsvFields::Flat);
        QByteArray bytes;
        for (qsizetype piece = 1024;; piece = std::min(piece * 2, TablePieceBytes)) {
            bytes.resize(piece);
            ssize_t n = 0;
            do
                n = ::pread(m_again.fd, bytes.data(), std::size_t(piece), at);
            while (n < 0 && errno == EINTR);
            if (n < 0)
                return std::nullopt;
            if (n == 0) {
                csv.finish();
                std::vector<CsvRecord> records = csv.takeRecords();
                if (records.empty())
                    return std::nullopt;
                return std::move(records.front());
            }
            // A line at a time, so that only the row asked for is parsed, not those after it.
            const QByteArrayView got = QByteArrayView(bytes).first(n);
            for (qsizetype from = 0; from < got.size();) {
                const qsizetype lf = got.indexOf('\n', from);
                const qsizetype to = lf < 0 ? got.size() : lf + 1;
                csv.feed(got.sliced(from, to - from));
                std::vector<CsvRecord> records = csv.takeRecords();
                if (!records.empty())
                    return std::move(records.front());
                from = to;
            }
            at += n;
        }
    }

    // The row read at `place` again, to check a candidate and name what two rows of a session differ
    // in; the last one read is kept, as the check and the verdict ask for the same.
    Again &readAgain(const RowPlace &place)
    {
        Again &a = m_kept;
        if (a.place.input == place.input && a.place.line == place.line && a.place.at == place.at
            && a.place.fromTable == place.fromTable && a.loaded)
            return a;
        a = Again();
        a.place = place;
        a.loaded = true;
        const QString path = m_inputs.path(place.input);
        if (place.fromTable) {
            a.record = tableRecordAt(place.input, place.at);
            a.readable = a.record.has_value();
            return a;
        }
        if (const std::optional<QByteArray> bytes = readRecordBytes(path)) {
            const RecordFileReading reading
                = readRecordFile(*bytes, QFileInfo(path).absoluteFilePath(), m_order);
            for (std::size_t r = 0; r < reading.rows.size(); ++r) {
                if (reading.rowLines[r] == place.line) {
                    a.row = reading.rows[r];
                    a.readable = true;
                }
            }
        }
        return a;
    }

    const SessionKeys &keysOf(Again &a)
    {
        if (!a.keys)
            a.keys = a.row ? sessionKeysOf(*a.row) : sessionKeysOfTableRecord(*a.record);
        return *a.keys;
    }

    const SessionRow &rowOf(Again &a)
    {
        if (!a.row)
            a.row = sessionRowOfTableRecord(*a.record);
        return *a.row;
    }

    // Whether the row at `place` is kept: a session not seen before, or one whose kept row disagrees
    // with it. A row left out and a conflict are told. Every candidate the index finds is read again and
    // checked, so that neither a row left out nor a conflict rests on a fingerprint alone.
    bool kept(const SessionPrints &prints, const RowPlace &place, const Offered &self)
    {
        std::optional<SessionKeys> selfKeys;
        const auto own = [&]() -> const SessionKeys & {
            if (!selfKeys)
                selfKeys = self.keys();
            return *selfKeys;
        };
        const SessionVerdict verdict
            = m_index.offer(prints, place, [&](const RowPlace &other, SessionIndex::By by) {
                  Again &a = readAgain(other);
                  if (!a.readable)
                      return SessionIndex::Match::Unreadable;
                  const bool same = by == SessionIndex::By::Id ? sameId(keysOf(a), own())
                                                               : sameRecordKey(keysOf(a), own());
                  return same ? SessionIndex::Match::Same : SessionIndex::Match::Other;
              });
        if (m_index.failed())
            return false;
        if (verdict.kind == SessionVerdict::Kept)
            return true;
        const auto conflict = [&](const QString &columns) {
            m_whole = false;
            tell(where(place),
                 QStringLiteral("%1 is also at %2 with other values (%3); both rows are kept")
                     .arg(sessionName(own()), where(verdict.other), columns));
            return true;
        };
        if (verdict.kind == SessionVerdict::Unknown)
            return conflict(QStringLiteral("unknown: it can no longer be read"));
        Again &other = readAgain(verdict.other);
        if (!verdict.overRecord) {
            const QStringList differ = differingColumns(rowOf(other), self.made());
            if (!differ.isEmpty())
                return conflict(differ.join(QStringLiteral(", ")));
        }
        const SessionKeys &keptKeys = keysOf(other);
        tell(where(place),
             QStringLiteral("%1 is also at %2%3; this row is left out")
                 .arg(sessionName(keptKeys.sessionId.isEmpty() ? own() : keptKeys), where(verdict.other),
                      verdict.overRecord ? QStringLiteral(", from a table") : QString()));
        return false;
    }

    struct OpenTable
    {
        std::uint32_t input = 0;
        int fd = -1;
    };

    const Inputs &m_inputs;
    DateOrder m_order;
    Rows &m_rows;
    std::vector<bool> m_done; // a table read, or a file that cannot be read: told once
    SessionIndex m_index;
    OpenTable m_again; // the table last read again, kept open for the next
    Again m_kept;
    bool m_whole = true;
};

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

    if (protocolFolder) {
        QStringList files;
        for (const QString &path : paths) {
            if (!QFileInfo(path).isDir()) {
                files << path;
                continue;
            }
            const QDir dir(path);
            const FolderNames names(path);
            for (qsizetype i = 0; i < names.size(); ++i)
                files << dir.filePath(names.at(i));
        }
        return writeProtocols(*protocolFolder, files, order, readRecordBytes, tell);
    }

    std::optional<WorkbookWriter> book;
    if (workbook) {
        book.emplace(*workbook);
        QString error;
        if (!book->open(&error)) {
            put(stderr, QStringLiteral("zord-oc-records: %1\n").arg(error));
            return 1;
        }
    } else if (!code) {
        put(stdout, sessionTableHeader());
    }
    std::fflush(stdout);
    Rows rows(book ? &*book : nullptr, code);
    const Inputs inputs(paths);
    Reader reader(inputs, order, rows);
    const bool refused = !reader.run();
    if (!reader.indexFailure().isEmpty()) {
        // Without its index the tool cannot tell a session given twice: it stops, and writes no workbook.
        put(stderr, QStringLiteral("zord-oc-records: %1; stopped\n").arg(reader.indexFailure()));
        return 1;
    }
    if (code) {
        printHistory(*code, std::move(rows.history()));
        return refused ? 1 : 0;
    }
    if (!book)
        return refused ? 1 : 0;
    QString error;
    if (!book->finish(&error)) {
        put(stderr, QStringLiteral("zord-oc-records: %1\n").arg(error));
        return 1;
    }
    for (const QString &cut : rows.cuts())
        tell(*workbook, cut);
    return refused || !rows.cuts().isEmpty() ? 1 : 0;
}
