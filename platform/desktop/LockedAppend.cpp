#include "platform/desktop/LockedAppend.h"

#include "platform/desktop/SafeFiles.h"
#include "run/SessionTable.h"

#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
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
};

// The table opened and locked, once the name still names the file locked: a program that upgraded the
// table while this one waited renamed a new file over it, and a row in the old one would be lost.
// -1 with `why` set on failure.
int openLocked(const Place &table, struct stat *st, QString *why)
{
    const Deadline giveUp = std::chrono::steady_clock::now() + lockPatience;
    for (;;) {
        int opened;
        do
            opened = ::openat(table.dirFd, table.name.constData(),
                              O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW, 0600);
        while (opened < 0 && errno == EINTR);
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
                // The size only counts once the lock is ours.
                if (::fstat(fd.get(), st) != 0) {
                    *why = systemError(errno);
                    return -1;
                }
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

// `bytes` as the table, in a new file beside it that is renamed over it: a crash leaves the old table
// or the new one, whole. The new file is returned locked, so that a program that waited for the old
// one and opens the new one waits on until this one's row is in. -1 with `why` set on failure.
int replaceWith(const Place &table, const QByteArray &bytes, QString *why)
{
    const qsizetype slash = table.name.lastIndexOf('/');
    const QByteArray temporary = table.name.left(slash + 1) + '.' + table.name.mid(slash + 1) + ".new-"
        + QByteArray::number(QRandomGenerator::system()->generate64(), 36);
    Descriptor fd(createFileAt(table.dirFd, temporary));
    if (fd.get() < 0) {
        *why = systemError(errno);
        return -1;
    }
    // Nobody else has it yet: the lock is ours at once.
    const bool ok = lockWhole(fd.get(), std::chrono::steady_clock::now())
        && writeAll(fd.get(), bytes.constData(), std::size_t(bytes.size())) && ::fsync(fd.get()) == 0
        && ::renameat(table.dirFd, temporary.constData(), table.dirFd, table.name.constData()) == 0;
    if (!ok) {
        *why = systemError(errno);
        ::unlinkat(table.dirFd, temporary.constData(), 0);
        return -1;
    }
    syncFolder(table);
    return fd.release();
}

} // namespace

bool appendLocked(int dirFd, const QByteArray &name, const QByteArray &shownAs, const TableShape &shape,
                  const QByteArray &row, QString *error, AppendNotices *notices)
{
    auto fail = [&](const QString &why) {
        *error = QStringLiteral("cannot write the sessions table %1: %2").arg(displayPath(shownAs), why);
        return false;
    };
    auto systemError = [] { return platform::systemError(errno); };

    const Place place { dirFd, name };
    struct stat st = {};
    QString why;
    const Descriptor locked(openLocked(place, &st, &why));
    if (locked.get() < 0)
        return fail(why);
    QByteArray table(qsizetype(st.st_size), '\0');
    if (!readAt(locked.get(), table.data(), std::size_t(table.size()), 0))
        return fail(systemError());
    const TableAppend plan = sessionTableAppend(table, shape);
    if (plan.foreign)
        return fail(QStringLiteral("its first line is not the header of this program's columns"));
    if (plan.torn) {
        notices->torn = plan.keep == 0
            ? QStringLiteral("the sessions table %1 was cut short in its header (a program stopped as it "
                             "made it); it is made anew")
                  .arg(displayPath(shownAs))
            : QStringLiteral("the sessions table %1 ended in a row cut short (a program stopped as it "
                             "wrote it), %2; that part is cut away, and zord-oc-records makes the row "
                             "from the record")
                  .arg(displayPath(shownAs),
                       plan.tornRecordFile.isEmpty()
                           ? QStringLiteral("too short to name its record")
                           : QStringLiteral("of the record %1%2")
                                 .arg(plan.tornRecordFile,
                                      plan.tornRecordFileWhole ? QString() : QStringLiteral("...")));
    }

    // The row goes into the upgraded table, held locked from before its rename to after the row.
    Descriptor upgraded;
    if (plan.upgraded) {
        upgraded.reset(replaceWith(place, *plan.upgraded, &why));
        if (upgraded.get() < 0)
            return fail(QStringLiteral("it could not be brought to this version's columns (%1)").arg(why));
        notices->upgraded = QStringLiteral("the sessions table %1 had the columns of an earlier version; it "
                                           "now has the columns focus_losses and focus_lost_sec at its "
                                           "end, empty in its earlier rows")
                                .arg(displayPath(shownAs));
    }
    const int fd = plan.upgraded ? upgraded.get() : locked.get();
    const off_t keep = plan.upgraded ? off_t(plan.upgraded->size()) : off_t(plan.keep);
    // One write for the row: a reader or a kill finds it whole or not at all, wherever it can be.
    const QByteArray bytes = plan.upgraded ? row : (plan.keep == 0 ? shape.header : plan.lineEnd) + row;
    const bool cut = !plan.upgraded && plan.keep != table.size();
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

} // namespace platform
