#include "storage/LockedAppend.h"

#include "run/SessionRow.h"
#include "storage/SafeFiles.h"

#include <QDateTime>
#include <QRandomGenerator>

#include <algorithm>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace platform {

namespace {

// Another program holds the lock for the time of one write and sync; this is ample.
constexpr auto lockPatience = std::chrono::seconds(10);

class Descriptor
{
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) { }
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return m_fd; }
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    void reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd;
};

using Deadline = std::chrono::steady_clock::time_point;

bool lockWhole(int fd, Deadline giveUp)
{
    for (;;) {
        struct flock lock = {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        if (::fcntl(fd, F_SETLK, &lock) == 0)
            return true;
        if (errno != EINTR && errno != EAGAIN && errno != EACCES)
            return false;
        if (std::chrono::steady_clock::now() >= giveUp) {
            errno = EAGAIN;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

bool readAt(int fd, char *data, std::size_t size, off_t offset)
{
    while (size > 0) {
        const ssize_t n = ::pread(fd, data, size, offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= std::size_t(n);
        offset += n;
    }
    return true;
}

// Where a name in the folder is, for the *at calls.
struct Place
{
    int dirFd;
    QByteArray name;
    mode_t mode; // of the files made here
};

// A new file at `name` beside the table, of the place's mode whatever the umask; -1 with errno set.
int createBeside(const Place &place, const QByteArray &name)
{
    const int fd = createFileAt(place.dirFd, name);
    if (fd >= 0 && place.mode != 0600)
        ::fchmod(fd, place.mode);
    return fd;
}

// The name of a file beside `table`: its folder part, then `name`.
QByteArray besideIt(const QByteArray &table, const QByteArray &name)
{
    return table.left(table.lastIndexOf('/') + 1) + name;
}

QByteArray baseName(const QByteArray &table)
{
    return table.mid(table.lastIndexOf('/') + 1);
}

// The prefix of the new tables that upgrades write beside `table`.
QByteArray newTablePrefix(const QByteArray &table)
{
    return '.' + baseName(table) + ".new-";
}

// A random name beside `table` for a new table, removed with the leftovers when a kill keeps it.
QByteArray newTableName(const QByteArray &table)
{
    return besideIt(table,
                    newTablePrefix(table) + QByteArray::number(QRandomGenerator::system()->generate64(), 36));
}

// The missing table made, with the place's mode from the moment it has its name: made beside it and
// linked in, since a table of 0600 for an instant refuses the group's other users. Where the file system
// has no links, made in place. False with errno set: EEXIST, another program made it first; EAGAIN, another
// took the new file for a leftover before it was locked.
bool makeTable(const Place &table)
{
    if (table.mode != 0600) {
        const QByteArray temporary = newTableName(table.name);
        const Descriptor made(createBeside(table, temporary));
        if (made.get() < 0)
            return false;
        lockWhole(made.get(), std::chrono::steady_clock::now());
        const int linked
            = ::linkat(table.dirFd, temporary.constData(), table.dirFd, table.name.constData(), 0);
        const int linkError = errno;
        ::unlinkat(table.dirFd, temporary.constData(), 0);
        if (linked == 0)
            return true;
        if (linkError != EPERM && linkError != EOPNOTSUPP && linkError != ENOSYS) {
            errno = linkError == ENOENT ? EAGAIN : linkError;
            return false;
        }
    }
    const Descriptor made(createBeside(table, table.name));
    return made.get() >= 0;
}

// The table opened and locked, once the name still names the file locked: a program that upgraded the
// table while this one waited renamed a new file over it, and a row in the old one would be lost.
// -1 with `why` set on failure.
int openLocked(const Place &table, struct stat *st, QString *why)
{
    const Deadline giveUp = std::chrono::steady_clock::now() + lockPatience;
    for (;;) {
        const int flags = O_RDWR | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW;
        int opened;
        do
            opened = ::openat(table.dirFd, table.name.constData(), flags);
        while (opened < 0 && errno == EINTR);
        // Made here only when it is missing, so that only a table made here is given the place's mode.
        if (opened < 0 && errno == ENOENT) {
            if (makeTable(table) || errno == EEXIST
                || (errno == EAGAIN && std::chrono::steady_clock::now() < giveUp))
                continue;
        }
        if (opened < 0) {
            *why = errno == ELOOP ? QStringLiteral("it is a symbolic link") : systemError(errno);
            return -1;
        }
        Descriptor fd(opened);
        if (::fstat(fd.get(), st) != 0) {
            *why = systemError(errno);
            return -1;
        }
        if (!S_ISREG(st->st_mode)) {
            *why = QStringLiteral("it is not a regular file");
            return -1;
        }
        if (!lockWhole(fd.get(), giveUp)) {
            *why = errno == EAGAIN || errno == EACCES
                ? QStringLiteral("another program kept it locked")
                : QStringLiteral("it cannot be locked (%1)").arg(systemError(errno));
            return -1;
        }
        struct stat named = {};
        if (::fstatat(table.dirFd, table.name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0) {
            if (named.st_dev == st->st_dev && named.st_ino == st->st_ino) {
                // The size only counts once the lock is ours, and is the server's: the attributes a
                // network file system keeps (CIFS for a second) can predate another station's row,
                // and a seek to the end asks for them anew.
                const off_t end = ::lseek(fd.get(), 0, SEEK_END);
                if (end < 0 || ::fstat(fd.get(), st) != 0) {
                    *why = systemError(errno);
                    return -1;
                }
                st->st_size = end;
                return fd.release();
            }
        } else if (errno != ENOENT) {
            *why = systemError(errno);
            return -1;
        }
        if (std::chrono::steady_clock::now() >= giveUp) {
            *why = QStringLiteral("another program kept replacing it");
            return -1;
        }
    }
}

void syncFolder(const Place &table)
{
    if (table.dirFd == AT_FDCWD)
        syncFolderOf(table.name);
    else
        ::fsync(table.dirFd);
}

// The new tables that upgrades killed before their rename left beside `table`: a copy of its rows that
// nothing else would remove. One still locked is an upgrade under way elsewhere, and stays.
void removeLeftovers(const Place &table)
{
    const qsizetype slash = table.name.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray(".") : table.name.left(slash + 1);
    const int folderFd
        = ::openat(table.dirFd, folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
    if (folderFd < 0)
        return;
    DIR *entries = ::fdopendir(folderFd);
    if (!entries) {
        ::close(folderFd);
        return;
    }
    const QByteArray prefix = newTablePrefix(table.name);
    while (const dirent *entry = ::readdir(entries)) {
        if (!QByteArrayView(entry->d_name).startsWith(prefix))
            continue;
        const Descriptor fd(
            ::openat(folderFd, entry->d_name, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
        struct stat st = {};
        if (fd.get() >= 0 && ::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode)
            && lockWhole(fd.get(), std::chrono::steady_clock::now()))
            ::unlinkat(folderFd, entry->d_name, 0);
    }
    ::closedir(entries);
}

// `bytes` as the table, in a new file beside it that is renamed over it: a crash leaves the old table
// or the new one, whole, and the new one has the row from the moment it has the name. Locked until it
// is in place, so that no removal of leftovers takes it. False with `why` set on failure.
bool replaceWith(const Place &table, const QByteArray &bytes, QString *why)
{
    const QByteArray temporary = newTableName(table.name);
    const Descriptor fd(createBeside(table, temporary));
    if (fd.get() < 0) {
        *why = systemError(errno);
        return false;
    }
    // Nobody else has it yet: the lock is ours at once.
    const bool ok = lockWhole(fd.get(), std::chrono::steady_clock::now())
        && writeAll(fd.get(), bytes.constData(), std::size_t(bytes.size())) && ::fsync(fd.get()) == 0
        && ::renameat(table.dirFd, temporary.constData(), table.dirFd, table.name.constData()) == 0;
    if (!ok) {
        *why = systemError(errno);
        ::unlinkat(table.dirFd, temporary.constData(), 0);
        return false;
    }
    syncFolder(table);
    return true;
}

// `bytes`, cut from the table's end, kept whole in a new file beside it named by the time of the cut.
// The name as messages give it, or null with `why` set.
std::optional<QByteArray> keepCut(const Place &table, const QByteArray &shownAs, QByteArrayView bytes,
                                  QString *why)
{
    const QByteArray stamp
        = ".cut-" + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")).toLatin1();
    // Another cut in the same second takes the next number.
    for (int n = 1;; ++n) {
        const QByteArray suffix = n == 1 ? stamp : stamp + '-' + QByteArray::number(n);
        const Descriptor fd(createBeside(table, table.name + suffix));
        if (fd.get() < 0 && errno == EEXIST)
            continue;
        if (fd.get() < 0 || !writeAll(fd.get(), bytes.data(), std::size_t(bytes.size()))
            || ::fsync(fd.get()) != 0) {
            *why = systemError(errno);
            if (fd.get() >= 0)
                ::unlinkat(table.dirFd, (table.name + suffix).constData(), 0);
            return std::nullopt;
        }
        syncFolder(table);
        return shownAs + suffix;
    }
}

// The table's rows went to this one instead: `name` less ".csv", with "-aside.csv".
QByteArray asideName(const QByteArray &table)
{
    return (table.endsWith(".csv") ? table.chopped(4) : table) + "-aside.csv";
}

// What an append reads of a table before it reads it whole: its header, and its last bytes in two
// steps, together less than 64 KiB. The first step holds a few of the program's rows.
constexpr qsizetype tailSteps[] = { 2 << 10, 63 << 10 };

// The append's plan from the table's header and its end alone (sessionTableAppendAtEnd), reading no
// more than those; null when the whole table must be read, or with `why` set when a read fails.
std::optional<TableAppend> planFromEnds(int fd, qsizetype size, const TableShape &shape, QString *why)
{
    // The header's names and its line end, after a byte-order mark.
    QByteArray head(std::min(size, shape.header.size() + 3), '\0');
    QByteArray tail;
    for (const qsizetype step : tailSteps) {
        if (size <= head.size() + step)
            return std::nullopt;
        // Only the bytes before those read already.
        QByteArray before(step - tail.size(), '\0');
        if ((tail.isEmpty() && !readAt(fd, head.data(), std::size_t(head.size()), 0))
            || !readAt(fd, before.data(), std::size_t(before.size()), off_t(size - step))) {
            *why = systemError(errno);
            return std::nullopt;
        }
        tail.prepend(before);
        if (std::optional<TableAppend> plan = sessionTableAppendAtEnd(head, tail, size, shape))
            return plan;
    }
    return std::nullopt;
}

bool appendTo(const Place &place, const QByteArray &shownAs, const TableShape &shape, const QByteArray &row,
              bool mayGoAside, bool unlessThere, QString *error, AppendNotices *notices)
{
    auto fail = [&](const QString &why) {
        *error = QStringLiteral("cannot write the sessions table %1: %2").arg(displayPath(shownAs), why);
        return false;
    };
    auto systemError = [] { return platform::systemError(errno); };

    struct stat st = {};
    QString why;
    const Descriptor locked(openLocked(place, &st, &why));
    if (locked.get() < 0)
        return fail(why);
    const qsizetype size = qsizetype(st.st_size);
    // A row whose append was begun may lie anywhere in a shared table, below other stations' rows.
    std::optional<TableAppend> planned
        = unlessThere ? std::nullopt : planFromEnds(locked.get(), size, shape, &why);
    if (!why.isEmpty())
        return fail(why);
    // The whole table, when its ends do not tell enough: an earlier header, a row cut short, a hand
    // edit at its end.
    QByteArray table;
    if (!planned) {
        removeLeftovers(place);
        table.resize(size);
        if (!readAt(locked.get(), table.data(), std::size_t(table.size()), 0))
            return fail(systemError());
        if (unlessThere && (table.startsWith(row) || table.contains('\n' + row))) {
            notices->wasThere = true;
            return true;
        }
        planned = sessionTableAppend(table, shape);
    }
    const TableAppend &plan = *planned;
    if (plan.foreign)
        return fail(QStringLiteral("its first line is not the header of this program's columns"));
    if (!plan.aside.isEmpty()) {
        if (!mayGoAside)
            return fail(plan.aside);
        const Place aside { place.dirFd, asideName(place.name), place.mode };
        const QByteArray asideShown = asideName(shownAs);
        const QString leftAsItIs = QStringLiteral("the sessions table %1 is left as it is: %2")
                                       .arg(displayPath(shownAs), plan.aside);
        if (!appendTo(aside, asideShown, shape, row, false, unlessThere, error, notices)) {
            *error = leftAsItIs + QStringLiteral("; and ") + *error;
            return false;
        }
        notices->aside = leftAsItIs
            + QStringLiteral("; this session's row is in the table %1 beside it")
                  .arg(displayPath(asideShown));
        notices->asideTable = displayPath(asideShown);
        return true;
    }
    if (plan.partingLine > 0)
        notices->parting = QStringLiteral("in the sessions table %1, line %2 has a quoted field that goes on "
                                          "after its closing quote, which programs read differently; the row "
                                          "is appended at its end and nothing before it is changed")
                               .arg(displayPath(shownAs))
                               .arg(plan.partingLine);
    if (plan.torn && plan.keep > 0) {
        const std::optional<QByteArray> kept
            = keepCut(place, shownAs, QByteArrayView(table).sliced(plan.keep), &why);
        if (!kept)
            return fail(QStringLiteral("it ends in a row cut short, which could not be kept aside (%1), so "
                                       "nothing is cut")
                            .arg(why));
        notices->cutKeptIn = displayPath(*kept);
        notices->torn
            = QStringLiteral("the sessions table %1 ended in a row cut short (a program stopped as it "
                             "wrote it), %2; that part is cut away and kept in %3, and "
                             "zord-oc-records makes the row from the record")
                  .arg(displayPath(shownAs),
                       plan.tornRecordFile.isEmpty()
                           ? QStringLiteral("too short to name its record")
                           : QStringLiteral("of the record %1%2")
                                 .arg(plan.tornRecordFile,
                                      plan.tornRecordFileWhole ? QString() : QStringLiteral("...")),
                       notices->cutKeptIn);
    } else if (plan.torn) {
        notices->torn
            = QStringLiteral("the sessions table %1 was cut short in its header (a program stopped as "
                             "it made it); it is made anew")
                  .arg(displayPath(shownAs));
    }

    if (plan.upgraded) {
        // One write for the new table and the row, in place only with both.
        if (!replaceWith(place, *plan.upgraded + row, &why))
            return fail(QStringLiteral("it could not be brought to this version's columns (%1)").arg(why));
        notices->upgraded = QStringLiteral("the sessions table %1 had the columns of an earlier version; it "
                                           "now has the columns %2 at its end, empty in its earlier rows")
                                .arg(displayPath(shownAs), plan.addedColumns.join(QStringLiteral(", ")));
        notices->upgradedColumns = plan.addedColumns;
        return true;
    }
    const int fd = locked.get();
    const off_t keep = off_t(plan.keep);
    // One write for the row: a reader or a kill finds it whole or not at all, wherever it can be.
    const QByteArray bytes = (plan.keep == 0 ? shape.header : plan.lineEnd) + row;
    const bool cut = plan.keep != size;
    const bool ok = (!cut || ::ftruncate(fd, keep) == 0)
        && writeAll(fd, bytes.constData(), std::size_t(bytes.size())) && syncData(fd);
    if (!ok) {
        const QString failure = systemError();
        // Leave no part of a row behind.
        if (::ftruncate(fd, keep) == 0)
            ::fdatasync(fd);
        return fail(failure);
    }
    if (st.st_size == 0)
        syncFolder(place);
    return true;
}

} // namespace

bool appendLocked(int dirFd, const QByteArray &name, const QByteArray &shownAs, const TableShape &shape,
                  const QByteArray &row, QString *error, AppendNotices *notices, mode_t fileMode,
                  bool unlessThere)
{
    return appendTo(Place { dirFd, name, fileMode }, shownAs, shape, row, true, unlessThere, error, notices);
}

} // namespace platform
