/*
 * Works on open descriptors where it can, so that what was checked is the same object that is then
 * used. openPrivateFolder walks down from a base one part at a time and gives a folder descriptor,
 * which createFileAt can take with a bare name; openAppendFile starts from a whole path instead.
 * proveWritable, writeAll and syncData need only the file's descriptor, and syncFolderOf goes back
 * to the path to make the name last. Nothing is kept between calls, and a descriptor that is
 * returned belongs to the caller.
 */
#include "storage/SafeFiles.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace platform {

namespace {

// Room for a whole ordinary record, several times over.
constexpr off_t StartReserve = 4096;

// Whether `path` names the root however it is spelt ("/", "//", "/.", "/x/..").
bool isRoot(const QByteArray &path)
{
    // Counts on the text alone, without resolving symlinks. "/x/.." goes to 1 and back to 0, the
    // root; in "/../a" the ".." stays at 0, as the root is its own parent, and "a" makes 1.
    int depth = 0;
    for (const QByteArray &part : path.split('/')) {
        if (part.isEmpty() || part == ".")
            continue;
        depth = part == ".." ? std::max(0, depth - 1) : depth + 1;
    }
    return depth == 0;
}

bool usableBase(const QByteArray &path)
{
    // An unset or empty variable arrives as an empty array and fails here like a relative path.
    return path.startsWith('/') && !isRoot(path);
}

QByteArray joined(const QByteArray &folder, const QByteArray &name)
{
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

// Makes the missing folders of `path` with mode 0700, following what exists.
bool makeBase(const QByteArray &path, const QByteArray &shownAs, QString *error)
{
    // Cuts at each slash and once more at the end: "/a/b" makes "/a" at i = 2 and "/a/b" at i = 4.
    // Starting at 1 skips the leading slash; a doubled or trailing one only repeats a mkdir that
    // answers EEXIST.
    for (qsizetype i = 1; i <= path.size(); ++i) {
        if (i < path.size() && path.at(i) != '/')
            continue;
        const QByteArray part = path.left(i);
        // EEXIST also stands for a plain file of that name; the caller's open with O_DIRECTORY
        // finds that out.
        if (::mkdir(part.constData(), 0700) != 0 && errno != EEXIST) {
            *error = QStringLiteral("cannot make the record folder %1: %2")
                         .arg(displayPath(shownAs), systemError(errno));
            return false;
        }
    }
    return true;
}

// Why the folder open at `fd` cannot hold a subject's data, or empty: another user could rename what
// it holds away and put their own in its place.
QString refusalOf(int fd, const QByteArray &path)
{
    struct stat st = {};
    if (::fstat(fd, &st) != 0)
        return QStringLiteral("cannot examine the record folder %1: %2")
            .arg(displayPath(path), systemError(errno));
    if (st.st_uid != ::geteuid())
        return QStringLiteral("the record folder %1 belongs to another user").arg(displayPath(path));
    // Only writing counts: 0755 passes, 0775 is refused for its group bit.
    if (st.st_mode & (S_IWGRP | S_IWOTH))
        return QStringLiteral("others can write in the record folder %1 (mode %2); it must be private "
                              "(chmod 700)")
            .arg(displayPath(path))
            .arg(st.st_mode & 07777, 4, 8, QLatin1Char('0'));
    return QString();
}

int openRetrying(const char *path, int flags, mode_t mode = 0)
{
    // errno is left as the last attempt set it, for the callers to read.
    int fd;
    do
        fd = ::open(path, flags, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

} // namespace

QByteArray PrivateFolder::path() const
{
    // Joins text only. Opening the result in one go would follow symlinks among the own parts,
    // which openPrivateFolder refuses.
    QByteArray p = base;
    for (const QByteArray &part : ownParts)
        p = joined(p, part);
    return p;
}

QString displayPath(const QByteArray &path)
{
    return QFile::decodeName(path);
}

QString systemError(int err)
{
    // strerror may reuse its buffer, so the text is copied at once.
    return QString::fromLocal8Bit(std::strerror(err));
}

std::optional<QByteArray> userDataFolder(QString *error)
{
    const QByteArray xdg = qgetenv("XDG_DATA_HOME");
    if (usableBase(xdg))
        return xdg;
    QByteArray home = qgetenv("HOME");
    // A HOME that is set but empty or relative is an error, not a reason to ask the password
    // entry.
    const bool fromEnvironment = qEnvironmentVariableIsSet("HOME");
    if (!fromEnvironment) {
        if (const passwd *pw = ::getpwuid(::getuid()))
            home = pw->pw_dir;
    }
    if (usableBase(home))
        return joined(home, ".local/share");
    *error = fromEnvironment
        ? QStringLiteral("no usable home folder for the records (HOME is \"%1\"); give the record file "
                         "with --record PATH")
              .arg(displayPath(home))
        : QStringLiteral("no home folder for the records (HOME is not set); give the record file with "
                         "--record PATH");
    return std::nullopt;
}

int openPrivateFolder(const PrivateFolder &folder, QString *error)
{
    const QByteArray first
        = folder.ownParts.isEmpty() ? folder.base : joined(folder.base, folder.ownParts.at(0));
    // No O_NOFOLLOW here: the base may itself be a symlink.
    int fd = openRetrying(folder.base.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT && makeBase(folder.base, first, error))
        fd = openRetrying(folder.base.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        // makeBase may have told the reason already. `error` must therefore come in empty, or its
        // old text would stay.
        if (error->isEmpty())
            *error = QStringLiteral("cannot make the record folder %1: %2")
                         .arg(displayPath(first), systemError(errno));
        return -1;
    }
    // Looks at whatever `fd` holds at the time of the call and closes it on a refusal, so the
    // callers below just return.
    auto refused = [&](const QByteArray &at) {
        const QString refusal = refusalOf(fd, at);
        if (refusal.isEmpty())
            return false;
        *error = refusal;
        ::close(fd);
        return true;
    };
    QByteArray path = folder.base;
    for (const QByteArray &part : folder.ownParts) {
        path = joined(path, part);
        // Made relative to the open parent, so renaming a folder higher up cannot lead the walk
        // elsewhere.
        if (::mkdirat(fd, part.constData(), 0700) != 0 && errno != EEXIST) {
            *error = QStringLiteral("cannot make the record folder %1: %2")
                         .arg(displayPath(path), systemError(errno));
            ::close(fd);
            return -1;
        }
        const int next = ::openat(fd, part.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // Saved before fstatat and close can overwrite it.
        const int err = errno;
        struct stat st = {};
        // Serves the message alone, since the open has already failed. It needs the parent's
        // descriptor, hence its place before the close.
        const bool link = next < 0 && ::fstatat(fd, part.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0
            && S_ISLNK(st.st_mode);
        ::close(fd);
        if (next < 0) {
            *error = link
                ? QStringLiteral("the record folder %1 is a symbolic link; it must be a folder of its own")
                      .arg(displayPath(path))
                : err == ENOTDIR
                ? QStringLiteral("the record folder %1 is not a folder").arg(displayPath(path))
                : QStringLiteral("cannot open the record folder %1: %2")
                      .arg(displayPath(path), systemError(err));
            return -1;
        }
        fd = next;
        // Every folder of our own on the way, not only the last.
        if (refused(path))
            return -1;
    }
    // A base without own parts holds the files itself and must pass the check; otherwise it is
    // taken as it is.
    if (folder.ownParts.isEmpty() && refused(path))
        return -1;
    return fd;
}

int openAppendFile(const QByteArray &path, bool *created, QString *error)
{
    // Non-blocking for the open alone: a FIFO without a reader would hold it for ever.
    const int flags = O_WRONLY | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK;
    int fd = -1;
    *created = false;
    // The file can appear or vanish between the two opens: ENOENT, then EEXIST, means another
    // round. The bound ends a race that never settles.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        // Tried without O_CREAT first, so that `created` is true only for a file made here.
        fd = openRetrying(path.constData(), flags);
        if (fd >= 0 || errno != ENOENT)
            break;
        // O_EXCL: a symlink put there meanwhile is never followed to make its target.
        fd = openRetrying(path.constData(), flags | O_CREAT | O_EXCL, 0600);
        if (fd >= 0)
            *created = true;
        else if (errno != EEXIST)
            break;
    }
    const QString shown = displayPath(path);
    if (fd < 0) {
        const int err = errno;
        struct stat st = {};
        // Only picks the wording. A FIFO without a reader has failed with ENXIO, which would tell
        // the user little; a folder keeps the system's own text.
        const bool examined = ::lstat(path.constData(), &st) == 0;
        if (examined && S_ISLNK(st.st_mode))
            *error = QStringLiteral("cannot open the record file %1: it is a symbolic link (give the path of "
                                    "the file itself)")
                         .arg(shown);
        else if (examined && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
            *error = QStringLiteral("cannot open the record file %1: it is not a regular file").arg(shown);
        else
            *error = QStringLiteral("cannot open the record file %1: %2").arg(shown, systemError(err));
        return -1;
    }
    // A FIFO with a reader, or a device, can open without error, so the type is checked on the
    // descriptor too.
    struct stat st = {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        *error = QStringLiteral("cannot open the record file %1: it is not a regular file").arg(shown);
        return -1;
    }
    ::fcntl(fd, F_SETFL, O_APPEND);
    // F_SETFL replaces the status flags as a whole: O_NONBLOCK is dropped, and O_APPEND had to be
    // named again to keep writes at the file's end.
    return fd;
}

int createFileAt(int dirFd, const QByteArray &name)
{
    // `name` must be relative, as openat ignores `dirFd` for an absolute path. A name already
    // taken, even by a dangling symlink, gives EEXIST.
    int fd;
    do
        fd = ::openat(dirFd, name.constData(),
                      O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
    while (fd < 0 && errno == EINTR);
    return fd;
}

int proveWritable(int fd)
{
    struct stat st = {};
    if (::fstat(fd, &st) != 0)
        return errno;
    // Asked before any write, because one beyond the limit raises SIGXFSZ, which ends the process
    // by default. With a limit of 5000, a file of 1000 bytes needs 5096 and gets EFBIG.
    struct rlimit limit = {};
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
        && std::uintmax_t(st.st_size) + StartReserve > std::uintmax_t(limit.rlim_cur))
        return EFBIG;
    // KEEP_SIZE leaves the file's length alone; without it the table or record would gain 4096
    // zero bytes.
    int r;
    do
        r = ::fallocate(fd, FALLOC_FL_KEEP_SIZE, st.st_size, StartReserve);
    while (r != 0 && errno == EINTR);
    if (r == 0)
        return 0;
    if (errno != EOPNOTSUPP && errno != ENOSYS)
        return errno;
    // A file system that cannot reserve: at least some room must be free.
    struct statvfs fs = {};
    // One free block of 2048 bytes is too little, one of 4096 is enough. If fstatvfs itself fails,
    // the file counts as writable.
    if (::fstatvfs(fd, &fs) == 0 && std::uintmax_t(fs.f_bavail) * fs.f_frsize < std::uintmax_t(StartReserve))
        return ENOSPC;
    return 0;
}

bool writeAll(int fd, const char *data, std::size_t size)
{
    // On false, a first part of `data` may already be in the file.
    return writeAll(fd, data, size, [] {});
}

bool syncData(int fd)
{
    int r;
    do
        r = ::fdatasync(fd);
    while (r != 0 && errno == EINTR);
    // These errors mean that syncing does not apply to the descriptor; others, such as EIO, are
    // failures.
    return r == 0 || errno == EINVAL || errno == EROFS || errno == ENOTSUP;
}

int openFolderOf(const QByteArray &filePath)
{
    const qsizetype slash = filePath.lastIndexOf('/');
    // "/a/b" gives "/a", "/a" gives "/", and a bare "a" gives ".".
    const QByteArray folder
        = slash > 0 ? filePath.left(slash) : (slash == 0 ? QByteArray("/") : QByteArray("."));
    return ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

void syncFolderOf(const QByteArray &filePath)
{
    // Best effort, with no failure reported. It covers the folder's entry, not the file's
    // contents, which need syncData.
    const int fd = openFolderOf(filePath);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace platform
