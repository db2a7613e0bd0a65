#pragma once
// Appending whole rows to a file that other programs, here or on another computer sharing the folder,
// may append to at the same moment: the sessions table.

#include <QByteArray>
#include <QString>

namespace platform {

// Appends `row` to the file `name` in folder `dirFd` (AT_FDCWD: `name` is a path; `shownAs` names it in
// messages) under an exclusive advisory lock (fcntl, which network file systems pass on), after `header` when
// the file is empty. The file is created with mode 0600 when missing; a symbolic link or anything but a
// regular file is refused, and so is a file whose first line is not `header` (a byte-order mark before it and
// an LF line end are taken). A row cut short at the file's end is cut away first (see sessionTableAppend) and
// `notice` says whose it was. The bytes are on the disk (fdatasync) before the lock is released; a write that
// fails leaves the file at its last whole row. A lock held elsewhere is waited for 10 s. On failure returns
// false and sets `error` to a message for the user.
bool appendLocked(int dirFd, const QByteArray &name, const QByteArray &shownAs, const QByteArray &header,
                  const QByteArray &row, QString *error, QString *notice);

} // namespace platform
