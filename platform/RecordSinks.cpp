/*
 * Writes record lines to standard output or to a file, and works out where records are kept. A
 * sink gives up for good after its first failed line: StdoutSink silently, FileSink with a message
 * on standard error. openAppend and createNew open the descriptor, sync its folder and hand it to
 * a FileSink, which owns it from then on. A file opened while one of descriptors 0 to 2 is closed
 * could take that number, so ensureStandardDescriptors belongs before the first open.
 */
#include "platform/RecordSinks.h"

#include "run/core/Cp1251.h"

#include <QByteArray>
#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

QString systemError(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

} // namespace

// Writes all of `data`; false with errno set when the descriptor refuses.
bool writeAll(int fd, const char *data, std::size_t size)
{
    while (size > 0) {
        // write may take fewer bytes than asked, so the loop continues from the first byte not yet
        // written. An interrupted call is repeated with the same bytes.
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= std::size_t(n);
    }
    return true;
}

// Makes `folder` and its missing parents with mode 0700.
bool makeFolder(const QString &folder, QString *error)
{
    const QByteArray path = QFile::encodeName(folder);
    // Makes each prefix that ends at a slash or at the end of the path: "/a/b" makes "/a", then
    // "/a/b". Starting at 1 passes over the root's slash.
    for (qsizetype i = 1; i <= path.size(); ++i) {
        if (i < path.size() && path.at(i) != '/')
            continue;
        const QByteArray part = path.left(i);
        if (::mkdir(part.constData(), 0700) != 0 && errno != EEXIST) {
            *error = QStringLiteral("cannot make the record folder %1: %2")
                         .arg(QFile::decodeName(part), systemError(errno));
            return false;
        }
    }
    // EEXIST is also reported when a plain file has the name, so the result must be checked to be
    // a folder.
    struct stat st = {};
    if (::stat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        *error = QStringLiteral("the record folder %1 is not a folder").arg(folder);
        return false;
    }
    return true;
}

// Makes the new file's name lasting, so a power loss cannot leave the written lines nameless.
void syncFolderOf(const QByteArray &filePath)
{
    // A slash at the very start means the root folder, and no slash means the current one.
    const qsizetype slash = filePath.lastIndexOf('/');
    const QByteArray folder
        = slash > 0 ? filePath.left(slash) : (slash == 0 ? QByteArray("/") : QByteArray("."));
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

StdoutSink::StdoutSink()
{
    // Writing to a closed pipe would otherwise end the process; now write fails and m_broken is
    // set.
    std::signal(SIGPIPE, SIG_IGN);
}

void StdoutSink::lineAppended(const QString &line)
{
    if (m_broken)
        return;
    const QByteArray bytes = line.toUtf8() + '\n';
    if (!writeAll(STDOUT_FILENO, bytes.constData(), std::size_t(bytes.size())))
        m_broken = true;
}

FileSink::FileSink(int fd, QString path, RecordEncoding encoding)
    : m_fd(fd), m_path(std::move(path)), m_encoding(encoding)
{
}

FileSink::~FileSink()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

std::unique_ptr<FileSink> FileSink::openAppend(const QString &path, RecordEncoding encoding, QString *error)
{
    const QByteArray name = QFile::encodeName(path);
    int fd;
    // An existing file is kept and added to; a new one is readable and writable by its owner only.
    // An interrupted open is tried again.
    do
        fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0600);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        *error = QStringLiteral("cannot open the record file %1: %2").arg(path, systemError(errno));
        return nullptr;
    }
    syncFolderOf(name);
    return std::unique_ptr<FileSink>(new FileSink(fd, path, encoding));
}

std::unique_ptr<FileSink> FileSink::createNew(const QString &folder, const QDateTime &startTime,
                                              RecordEncoding encoding, QString *error)
{
    if (!makeFolder(folder, error))
        return nullptr;
    const QString stem
        = folder + QStringLiteral("/oc-") + startTime.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    // O_EXCL makes the test for an existing file and its creation one step, so two starts in the
    // same second get different names. The first name has no number, the next ends in -2.
    for (int n = 1; n <= 9999; ++n) {
        const QString path
            = stem + (n == 1 ? QString() : QStringLiteral("-%1").arg(n)) + QStringLiteral(".txt");
        const QByteArray name = QFile::encodeName(path);
        const int fd
            = ::open(name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600);
        if (fd >= 0) {
            syncFolderOf(name);
            return std::unique_ptr<FileSink>(new FileSink(fd, path, encoding));
        }
        if (errno != EEXIST && errno != EINTR) {
            *error = QStringLiteral("cannot create the record file %1: %2").arg(path, systemError(errno));
            return nullptr;
        }
        // An interrupted open did not use the name up, so the same number is tried again.
        if (errno == EINTR)
            --n;
    }
    *error = QStringLiteral("cannot create a record file in %1: every name for this second is taken")
                 .arg(folder);
    return nullptr;
}

void FileSink::lineAppended(const QString &line)
{
    if (m_failed)
        return;
    const QByteArray bytes = (m_encoding == RecordEncoding::Cp1251 ? toCp1251(line) : line.toUtf8()) + '\n';
    struct stat before = {};
    // The size before the write is the point to which a failed line is cut back.
    const bool sized = ::fstat(m_fd, &before) == 0;
    bool ok = writeAll(m_fd, bytes.constData(), std::size_t(bytes.size()));
    // Descriptors that cannot be synced (a pipe, /dev/null) have nothing to lose.
    if (ok && ::fdatasync(m_fd) != 0 && errno != EINVAL && errno != EROFS && errno != ENOTSUP)
        ok = false;
    if (ok) {
        struct stat after = {};
        // A removed file still accepts writes through its open descriptor without an error, so its
        // link count is checked. errno is set by hand to choose the message below.
        if (::fstat(m_fd, &after) == 0 && S_ISREG(after.st_mode) && after.st_nlink == 0) {
            errno = ENOENT;
            ok = false;
        }
    }
    if (ok)
        return;
    // Saved first, because the calls that cut the file back may overwrite errno.
    const int err = errno;
    m_failed = true;
    // Leave no part of a line behind.
    if (sized && S_ISREG(before.st_mode) && ::ftruncate(m_fd, before.st_size) == 0)
        ::fdatasync(m_fd);
    const QByteArray message
        = QStringLiteral("zord-oc: the record file %1 cannot be written (%2); this line "
                         "and those after it are only on standard output now.\n")
              .arg(m_path, err == ENOENT ? QStringLiteral("it was removed") : systemError(err))
              .toLocal8Bit();
    [[maybe_unused]] const bool told
        = writeAll(STDERR_FILENO, message.constData(), std::size_t(message.size()));
}

QString defaultRecordFolder()
{
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is ignored like an unset one. HOME comes next, then the user's
    // password entry.
    if (!base.startsWith(QLatin1Char('/'))) {
        QString home = qEnvironmentVariable("HOME");
        if (home.isEmpty()) {
            if (const passwd *pw = ::getpwuid(::getuid()))
                home = QFile::decodeName(pw->pw_dir);
        }
        base = home + QStringLiteral("/.local/share");
    }
    return base + QStringLiteral("/zord-oc/records");
}

QString defaultSessionsTable()
{
    return defaultRecordFolder() + QStringLiteral("/sessions.csv");
}

void ensureStandardDescriptors()
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            // open returns the lowest free number, and the loop goes upwards, so /dev/null
            // normally lands on the gap just found; a descriptor with another number is closed
            // again.
            const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
            if (opened >= 0 && opened != fd)
                ::close(opened);
        }
    }
}

} // namespace platform
