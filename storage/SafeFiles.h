#pragma once
// Opening the files and folders that hold a subject's data without being led elsewhere: no symlink
// followed where it could redirect a write, no open that hangs on a FIFO or device, folders private.
// Paths are bytes, exactly as the user or the environment gave them.

#include <QByteArray>
#include <QByteArrayList>
#include <QString>

#include <optional>

#include <cerrno>
#include <cstddef>
#include <unistd.h>

namespace platform {

// A folder made of a base that is taken as it is (its missing folders are made with mode 0700) and
// parts of our own below it that are never followed through a symlink.
struct PrivateFolder
{
    QByteArray base;
    QByteArrayList ownParts;

    QByteArray path() const;
};

// The user's data folder: $XDG_DATA_HOME when it is absolute, else $HOME/.local/share ($HOME, or the
// password entry's home when HOME is unset). Never relative and never the root: without a usable home,
// null with `error` saying so.
std::optional<QByteArray> userDataFolder(QString *error);

// Opens `folder`, making what is missing with mode 0700. Each of its own parts (the base itself when it
// has none) must be a folder owned by the user that no one else can write. Returns its descriptor, or -1
// with `error` set.
int openPrivateFolder(const PrivateFolder &folder, QString *error);

// Opens `path` for appending, creating it with mode 0600 when missing (`created` says which). A
// symlink at the last component is refused rather than followed, and so is anything but a regular
// file (a FIFO, a device): the open itself never waits. Returns -1 with `error` set on failure.
int openAppendFile(const QByteArray &path, bool *created, QString *error);

// Creates the new file `name` in folder `dirFd` (mode 0600, never an existing name or a symlink).
// Returns -1 with errno set.
int createFileAt(int dirFd, const QByteArray &name);

// Proves that `fd` can take more bytes: reserves a block past its end and checks the file-size limit.
// 0, or the errno that says why not.
int proveWritable(int fd);

// Writes all of `data`; false with errno set when the descriptor refuses. `progress` is called
// after every part that got through.
template<typename Progress> bool writeAll(int fd, const char *data, std::size_t size, Progress progress)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= std::size_t(n);
        progress();
    }
    return true;
}

bool writeAll(int fd, const char *data, std::size_t size);

// fdatasync, again after an interruption; a descriptor that cannot be synced has nothing to lose.
bool syncData(int fd);

// Makes a new file's name lasting, so a power loss cannot leave the written lines nameless.
void syncFolderOf(const QByteArray &filePath);
// The folder of `filePath`, opened for a sync of it; -1 when it cannot be.
int openFolderOf(const QByteArray &filePath);

// A path for messages.
QString displayPath(const QByteArray &path);
QString systemError(int err);

} // namespace platform
