#include "platform/desktop/LockedAppend.h"

#include "platform/desktop/SafeFiles.h"
#include "run/SessionTable.h"

#include <QFile>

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
    explicit Descriptor(int fd) : m_fd(fd) { }
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

bool lockWhole(int fd)
{
    const auto giveUp = std::chrono::steady_clock::now() + lockPatience;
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

} // namespace

bool appendLocked(int dirFd, const QByteArray &name, const QByteArray &shownAs, const QByteArray &header,
                  const QByteArray &row, QString *error, QString *notice)
{
    auto fail = [&](const QString &why) {
        *error = QStringLiteral("cannot write the sessions table %1: %2").arg(displayPath(shownAs), why);
        return false;
    };
    auto systemError = [] { return platform::systemError(errno); };

    int opened;
    do
        opened = ::openat(dirFd, name.constData(),
                          O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW, 0600);
    while (opened < 0 && errno == EINTR);
    if (opened < 0)
        return fail(errno == ELOOP ? QStringLiteral("it is a symbolic link") : systemError());
    const Descriptor fd(opened);
    struct stat st = {};
    if (::fstat(fd.get(), &st) != 0)
        return fail(systemError());
    if (!S_ISREG(st.st_mode))
        return fail(QStringLiteral("it is not a regular file"));
    if (!lockWhole(fd.get())) {
        return fail(errno == EAGAIN || errno == EACCES
                        ? QStringLiteral("another program kept it locked")
                        : QStringLiteral("it cannot be locked (%1)").arg(systemError()));
    }

    // The size only counts once the lock is ours.
    if (::fstat(fd.get(), &st) != 0)
        return fail(systemError());
    QByteArray table(qsizetype(st.st_size), '\0');
    if (!readAt(fd.get(), table.data(), std::size_t(table.size()), 0))
        return fail(systemError());
    const TableAppend plan = sessionTableAppend(table, header);
    if (plan.foreign)
        return fail(QStringLiteral("its first line is not the header of this program's columns"));
    if (plan.torn) {
        *notice = plan.keep == 0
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
    // One write for the row: a reader or a kill finds it whole or not at all, wherever it can be.
    const QByteArray bytes = (plan.keep == 0 ? header : plan.lineEnd) + row;
    bool ok = (plan.keep == table.size() || ::ftruncate(fd.get(), off_t(plan.keep)) == 0)
        && writeAll(fd.get(), bytes.constData(), std::size_t(bytes.size())) && syncData(fd.get());
    if (!ok) {
        const QString why = systemError();
        // Leave no part of a row behind.
        if (::ftruncate(fd.get(), off_t(plan.keep)) == 0)
            ::fdatasync(fd.get());
        return fail(why);
    }
    if (st.st_size == 0) {
        if (dirFd == AT_FDCWD)
            syncFolderOf(name);
        else
            ::fsync(dirFd);
    }
    return true;
}

} // namespace platform
