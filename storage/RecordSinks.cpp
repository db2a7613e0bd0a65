/*
 * Carries a record's lines to their outputs, and to another file when the record file fails.
 * FileSink is built by one of two factories, which prove the file writable first; each line is
 * then written and synced on the calling thread. The first failure latches, and writeCopy later
 * needs the whole record handed in again. Standard output and stderr go through bounded queues
 * emptied by threads of their own, so the finish calls must come last to pass on what waits. A
 * folder sync may run beside a new FileSink and is joined before the first line and before its
 * descriptors close.
 */
#include "storage/RecordSinks.h"

#include "run/Cp1251.h"

#include <QByteArray>
#include <QDir>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace platform {

namespace {

// A new file in `dirFd` named `stem` + ("" | "-2" | "-3" ...) + `extension`; -1 with `err` when none can
// be.
int createNumbered(int dirFd, const QByteArray &stem, QByteArray *name, int *err,
                   const QByteArray &extension = ".txt")
{
    // Stem "oc-X" is tried as "oc-X.txt", "oc-X-2.txt" and so on to "oc-X-9999.txt". This relies
    // on createFileAt refusing a taken name with EEXIST.
    for (int n = 1; n <= 9999; ++n) {
        *name = stem + (n == 1 ? QByteArray() : "-" + QByteArray::number(n)) + extension;
        const int fd = createFileAt(dirFd, *name);
        if (fd >= 0)
            return fd;
        // Only a taken name is worth another number; a full disk or a missing permission ends the
        // search at once. `*name` keeps the last name tried, which createNew puts in its message.
        if (errno != EEXIST) {
            *err = errno;
            return -1;
        }
    }
    *err = EEXIST;
    return -1;
}

// Resolves to one second, so records begun in the same second share a stem and createNumbered
// tells them apart. writeCopy cuts off the three characters "oc-", so the prefix's length matters
// there.
QByteArray stemFor(const QDateTime &time)
{
    return "oc-" + time.toString(QStringLiteral("yyyyMMdd-HHmmss")).toLatin1();
}

// Whether the file open for appending on `fd` (write-only) is empty or ends in a line end. A line cut
// short by a kill lacks it. Read through a descriptor of its own on the very file; a file that cannot be
// read so is taken as ending in one.
bool endsInLineEnd(int fd)
{
    struct stat st = {};
    if (::fstat(fd, &st) != 0 || st.st_size == 0)
        return true;
    // `fd` is write-only, so reading from it would fail. Opening it through /proc reaches the same
    // file even if its path has since been renamed or replaced.
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    const int readFd = ::open(self.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (readFd < 0)
        return true;
    char last = '\n';
    // Size 0 returned above, so the offset is never negative.
    const bool read = ::pread(readFd, &last, 1, st.st_size - 1) == 1;
    ::close(readFd);
    return !read || last == '\n';
}

// The file-size limit stops a write with SIGXFSZ, which would end the program with its record;
// ignored, the write fails with EFBIG and is reported like a full disk.
void ignoreFileSizeSignal()
{
    // Holds for the whole process, and is set by both factories before proveWritable makes its
    // trial.
    std::signal(SIGXFSZ, SIG_IGN);
}

StreamWriter::Handler writeTo(int fd)
{
    // Runs on the writer's thread. `fd` is borrowed and not closed here; the progress callback is
    // what lets waitIdle tell a slow reader from a stalled one.
    return [fd](QByteArray &bytes, const StreamWriter::Job &job) {
        return writeAll(fd, bytes.constData(), std::size_t(bytes.size()), [&job] { job.progress(); });
    };
}

StreamWriter &stderrWriter()
{
    // Made on first use and shared by all callers, with room for 65536 bytes.
    static StreamWriter writer(BoundedFifo<QByteArray>(1 << 16), writeTo(STDERR_FILENO));
    return writer;
}

} // namespace

void tellStderr(const QString &text)
{
    // The result of post is ignored, so a message that does not fit is lost silently. No line end
    // is added: the text must bring its own.
    stderrWriter().post(text.toLocal8Bit());
}

void finishStderr(std::chrono::milliseconds stall)
{
    stderrWriter().waitIdle(stall);
}

StdoutSink::StdoutSink(std::size_t bufferLimit)
    : m_writer(BoundedFifo<QByteArray>(bufferLimit), writeTo(STDOUT_FILENO))
{
    // Comes after the writer is built but before a line can be posted to it. The setting is
    // process-wide, so a broken stderr pipe gives a failed write too instead of ending the
    // program.
    std::signal(SIGPIPE, SIG_IGN);
}

StdoutSink::~StdoutSink() = default;

void StdoutSink::lineAppended(const QString &line)
{
    if (m_writer.post(line.toUtf8() + '\n') == StreamWriter::Posted::Full && !m_toldDropped) {
        m_toldDropped = true;
        tellStderr(QStringLiteral("zord-oc: standard output is not being read; record lines that do not fit "
                                  "its buffer are dropped there (the record file has every line).\n"));
    }
}

void StdoutSink::finish(std::chrono::milliseconds stall)
{
    if (!m_writer.waitIdle(stall) && !m_toldDropped)
        tellStderr(QStringLiteral("zord-oc: standard output is not being read; the last record lines did not "
                                  "reach it (the record file has every line).\n"));
}

// Takes over both descriptors; the destructor closes them. A `folderFd` of -1 makes the destructor
// and placeBeside work by path instead of relative to the folder.
FileSink::FileSink(int fd, int folderFd, QByteArray name, QByteArray path, bool created,
                   RecordEncoding encoding)
    : m_fd(fd),
      m_folderFd(folderFd),
      m_name(std::move(name)),
      m_path(std::move(path)),
      m_created(created),
      m_encoding(encoding)
{
}

FileSink::~FileSink()
{
    // Must come first: the thread may still be using m_folderFd, and destroying a std::thread that
    // is still joinable ends the program.
    awaitFolderSync();
    // Only the very file made here, and only while it is still empty.
    struct stat mine = {}, named = {};
    // m_lines counts lines handed over, not lines written, so a file whose first write failed
    // stays even if it is empty.
    if (m_created && m_lines == 0 && ::fstat(m_fd, &mine) == 0 && mine.st_size == 0) {
        // The name may by now belong to another file, so device and inode must match. Symbolic
        // links are not followed: a link put in the file's place does not match.
        const bool same
            = (m_folderFd >= 0 ? ::fstatat(m_folderFd, m_name.constData(), &named, AT_SYMLINK_NOFOLLOW)
                               : ::lstat(m_path.constData(), &named))
                == 0
            && named.st_dev == mine.st_dev && named.st_ino == mine.st_ino;
        if (same)
            m_folderFd >= 0 ? ::unlinkat(m_folderFd, m_name.constData(), 0) : ::unlink(m_path.constData());
    }
    if (m_fd >= 0)
        ::close(m_fd);
    if (m_folderFd >= 0)
        ::close(m_folderFd);
}

std::unique_ptr<FileSink> FileSink::openAppend(const QByteArray &path, RecordEncoding encoding,
                                               QString *error)
{
    ignoreFileSizeSignal();
    bool created = false;
    const int fd = openAppendFile(path, &created, error);
    if (fd < 0)
        return nullptr;
    // A file that was there before is only closed; one made by this call is removed as well.
    if (const int err = proveWritable(fd)) {
        if (created)
            ::unlink(path.constData());
        ::close(fd);
        *error
            = QStringLiteral("cannot write the record file %1: %2").arg(displayPath(path), systemError(err));
        return nullptr;
    }
    std::unique_ptr<FileSink> sink(new FileSink(fd, -1, QByteArray(), path, created, encoding));
    // Only a new name needs its folder synced. The descriptor from openFolderOf is handed over,
    // and a negative one is passed over there.
    if (created)
        sink->syncFolderAside(openFolderOf(path));
    return sink;
}

std::unique_ptr<FileSink> FileSink::createNew(const PrivateFolder &folder, const QDateTime &startTime,
                                              RecordEncoding encoding, QString *error)
{
    ignoreFileSizeSignal();
    const int dirFd = openPrivateFolder(folder, error);
    if (dirFd < 0)
        return nullptr;
    QByteArray name;
    int err = 0;
    const int fd = createNumbered(dirFd, stemFor(startTime), &name, &err);
    const QByteArray path = folder.path() + '/' + name;
    // createNumbered gives EEXIST only after all 9999 names were taken, so it can have a message
    // of its own.
    if (fd < 0) {
        *error = err == EEXIST
            ? QStringLiteral("cannot create a record file in %1: every name for this second is taken")
                  .arg(displayPath(folder.path()))
            : QStringLiteral("cannot create the record file %1: %2").arg(displayPath(path), systemError(err));
        ::close(dirFd);
        return nullptr;
    }
    if ((err = proveWritable(fd))) {
        ::unlinkat(dirFd, name.constData(), 0);
        ::close(fd);
        ::close(dirFd);
        *error
            = QStringLiteral("cannot write the record file %1: %2").arg(displayPath(path), systemError(err));
        return nullptr;
    }
    std::unique_ptr<FileSink> sink(new FileSink(fd, dirFd, name, path, true, encoding));
    sink->syncFolderAside(dirFd);
    // A copy is tried in the same folder with the same stem. While the failed "oc-X.txt" still has
    // its name, the copy becomes "oc-X-2.txt".
    sink->setCopyPlace(folder, startTime);
    return sink;
}

void FileSink::syncFolderAside(int folderFd)
{
    if (folderFd < 0)
        return;
    const bool own = folderFd == m_folderFd;
    // Captures values only, so the thread touches no member of the sink.
    const auto sync = [folderFd, own] {
        ::fsync(folderFd);
        if (!own)
            ::close(folderFd);
    };
    // A busy disk takes milliseconds over a folder's sync, which no line needs before the first.
    try {
        m_folderSync = std::thread(sync);
    } catch (const std::system_error &) {
        // No thread could be started, so the caller waits for the sync itself.
        sync();
    }
}

void FileSink::awaitFolderSync()
{
    // Once joined, the thread is no longer joinable, so the call made for each later line costs
    // next to nothing.
    if (m_folderSync.joinable())
        m_folderSync.join();
}

QByteArray FileSink::encoded(const QString &line) const
{
    return (m_encoding == RecordEncoding::Cp1251 ? toCp1251(line) : line.toUtf8()) + '\n';
}

void FileSink::lineAppended(const QString &line)
{
    // A line counts as kept only once the file's name is.
    awaitFolderSync();
    // Counted even after a failure, so that failureText can say "the first 3 of this record's 10
    // lines".
    ++m_lines;
    if (m_failed)
        return;
    // The first line after one a kill cut short begins a line of its own, in the same write.
    const bool afterCut = m_lines == 1 && !m_created && !endsInLineEnd(m_fd);
    // With a file ending in "abc", the first line "def" goes out as "\ndef\n". m_lines is already
    // 1 here, being raised above.
    const QByteArray bytes = afterCut ? '\n' + encoded(line) : encoded(line);
    // The size before the write is what the file is cut back to on failure; without it no cut is
    // tried and m_partLeft is set.
    struct stat before = {};
    const bool sized = ::fstat(m_fd, &before) == 0;
    bool ok = writeAll(m_fd, bytes.constData(), std::size_t(bytes.size())) && syncData(m_fd);
    if (ok) {
        struct stat after = {};
        // Writes to a deleted but open file succeed, yet its data vanish on close. A link count of
        // 0 is therefore turned into a failure.
        if (::fstat(m_fd, &after) == 0 && after.st_nlink == 0) {
            errno = ENOENT;
            ok = false;
        }
    }
    if (ok) {
        ++m_linesOnDisk;
        return;
    }
    // Taken before the calls below can overwrite errno.
    m_error = errno;
    m_failed = true;
    struct stat now = {};
    m_removed = ::fstat(m_fd, &now) == 0 && now.st_nlink == 0;
    // Leave no part of a line behind.
    if (!m_removed)
        m_partLeft = !(sized && ::ftruncate(m_fd, before.st_size) == 0 && syncData(m_fd));
    tellStderr(QStringLiteral("zord-oc: %1 The whole record will be written to another file at the test end "
                              "or when the window closes.\n")
                   .arg(failureText()));
}

QString FileSink::failureText() const
{
    const QString file = displayPath(m_path);
    if (m_removed)
        return QStringLiteral("the record file %1 was removed; none of this record's lines is on disk there.")
            .arg(file);
    const QString reason = systemError(m_error);
    const QString held = m_linesOnDisk == 0
        ? QStringLiteral("none of this record's lines")
        : QStringLiteral("the first %1 of this record's %2 lines").arg(m_linesOnDisk).arg(m_lines);
    // One call fills all four places, so a "%3" within a file name is not itself replaced.
    return QStringLiteral("the record file %1 cannot be written (%2); it holds %3%4.")
        .arg(file, reason, held, m_partLeft ? QStringLiteral(" and perhaps a part of the next") : QString());
}

void FileSink::setCopyPlace(std::optional<PrivateFolder> folder, const QDateTime &startTime)
{
    m_copyFolder = std::move(folder);
    m_startTime = startTime;
}

// Leaves out the extra line end that lineAppended may put before the first line, as that belongs
// to the older text in the file.
QByteArray FileSink::bytesOf(const QStringList &lines) const
{
    QByteArray bytes;
    for (const QString &line : lines)
        bytes += encoded(line);
    return bytes;
}

std::optional<QByteArray> FileSink::writeCopy(const QStringList &lines, QString *error) const
{
    const QByteArray bytes = bytesOf(lines);
    // The start time is invalid unless setCopyPlace was given one; a copy is then named by the
    // present time.
    const QDateTime time = m_startTime.isValid() ? m_startTime : QDateTime::currentDateTime();
    QStringList failures;

    // Returns the new file's path, or adds the reason to `failures`. The caller keeps and closes
    // `dirFd`.
    auto writeIn
        = [&](int dirFd, const QByteArray &folder, const QByteArray &stem) -> std::optional<QByteArray> {
        QByteArray name;
        int err = 0;
        const int fd = createNumbered(dirFd, stem, &name, &err);
        if (fd < 0) {
            failures << QStringLiteral("%1: %2").arg(displayPath(folder), systemError(err));
            return std::nullopt;
        }
        const bool ok = writeAll(fd, bytes.constData(), std::size_t(bytes.size())) && syncData(fd);
        // Saved before close, which may change errno.
        err = errno;
        ::close(fd);
        const QByteArray path = folder + '/' + name;
        if (!ok) {
            ::unlinkat(dirFd, name.constData(), 0);
            failures << QStringLiteral("%1: %2").arg(displayPath(path), systemError(err));
            return std::nullopt;
        }
        ::fsync(dirFd);
        return path;
    };

    std::optional<QByteArray> written;
    if (m_copyFolder) {
        QString why;
        const int dirFd = openPrivateFolder(*m_copyFolder, &why);
        if (dirFd < 0)
            failures << why;
        else {
            written = writeIn(dirFd, m_copyFolder->path(), stemFor(time));
            ::close(dirFd);
        }
    }
    if (!written) {
        // An unset or relative TMPDIR falls back to /tmp, so the copy's place does not depend on
        // the working directory.
        QByteArray temp = qgetenv("TMPDIR");
        if (!temp.startsWith('/'))
            temp = "/tmp";
        const int dirFd = ::open(temp.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dirFd < 0)
            failures << QStringLiteral("%1: %2").arg(displayPath(temp), systemError(errno));
        else {
            // "oc-X" loses its first three characters and becomes "zord-oc-record-X", which tells
            // its source in a shared folder.
            written = writeIn(dirFd, temp, "zord-oc-record-" + stemFor(time).mid(3));
            ::close(dirFd);
        }
    }
    // `error` is set only when both places failed; a copy that reached the temporary folder does
    // not report the first failure.
    if (!written)
        *error = failures.join(QStringLiteral("; "));
    return written;
}

std::optional<FileSink::PlaceBeside> FileSink::placeBeside(QString *error) const
{
    PlaceBeside place;
    const qsizetype slash = m_path.lastIndexOf('/');
    // "/a/b.txt" gives "/a", "/b.txt" gives "/", and "b.txt", without a slash, gives ".".
    place.folder = slash > 0 ? m_path.left(slash) : (slash == 0 ? QByteArray("/") : QByteArray("."));
    place.stem = m_name.isEmpty() ? m_path.mid(slash + 1) : m_name;
    // "oc-X-2.txt" leaves "oc-X-2", so files made beside a numbered record carry its number.
    if (place.stem.endsWith(".txt"))
        place.stem.chop(4);
    // The folder a new record was made in, as it was made; a --record file's as its path names it.
    place.folderFd = m_folderFd >= 0 ? ::fcntl(m_folderFd, F_DUPFD_CLOEXEC, 0)
                                     : ::open(place.folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (place.folderFd < 0) {
        *error = QStringLiteral("cannot open the folder %1: %2")
                     .arg(displayPath(place.folder), systemError(errno));
        return std::nullopt;
    }
    // The descriptor is independent of the sink and may outlive it. writeBeside closes it; a
    // caller that does not go on to writeBeside must do so itself.
    return place;
}

std::optional<QByteArray> writeBeside(const FileSink::PlaceBeside &place, const QByteArray &extension,
                                      const QByteArray &bytes, QString *error)
{
    QByteArray name;
    int err = 0;
    std::optional<QByteArray> written;
    // Numbers are added to the stem again if needed: "oc-X" with ".ext" gives "oc-X.ext", then
    // "oc-X-2.ext". The descriptor is closed on each path below, so a place serves for one call.
    const int fd = createNumbered(place.folderFd, place.stem, &name, &err, extension);
    const QByteArray path = place.folder + '/' + name;
    if (fd < 0) {
        *error = QStringLiteral("cannot create %1: %2")
                     .arg(displayPath(place.folder + '/' + place.stem + extension), systemError(err));
    } else {
        const bool ok = writeAll(fd, bytes.constData(), std::size_t(bytes.size())) && syncData(fd);
        err = errno;
        ::close(fd);
        if (ok) {
            ::fsync(place.folderFd);
            written = path;
        } else {
            // No part of a file is left for a whole one.
            ::unlinkat(place.folderFd, name.constData(), 0);
            *error = QStringLiteral("cannot write %1: %2").arg(displayPath(path), systemError(err));
        }
    }
    ::close(place.folderFd);
    return written;
}

std::optional<PrivateFolder> defaultRecordFolder(QString *error)
{
    const std::optional<QByteArray> data = userDataFolder(error);
    if (!data)
        return std::nullopt;
    // Only names the place; createNew opens it through openPrivateFolder.
    return PrivateFolder { *data, { "zord-oc", "records" } };
}

void ensureStandardDescriptors()
{
    // Goes upwards because open returns the lowest free descriptor: with 0 and 1 closed, the first
    // open gives 0 and the next gives 1. Must run before the program opens files of its own.
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            // Opened without O_CLOEXEC, so programs started from here inherit it as a standard
            // descriptor.
            const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
            if (opened >= 0 && opened != fd)
                ::close(opened);
        }
    }
}

} // namespace platform
