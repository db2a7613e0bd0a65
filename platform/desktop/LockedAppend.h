#pragma once
// Appending whole rows to a file that other programs, here or on another computer sharing the folder,
// may append to at the same moment: the sessions table.

#include <QByteArray>
#include <QString>

struct TableShape;

namespace platform {

// What an append did to the table besides its row, for the user.
struct AppendNotices
{
    QString torn; // a row cut short at the end was cut away: whose it was
    QString upgraded; // the table was brought from an earlier header to today's
};

// Appends `row` to the file `name` in folder `dirFd` (AT_FDCWD: `name` is a path; `shownAs` names it in
// messages) under an exclusive advisory lock (fcntl, which network file systems pass on), after the
// shape's header when the file is empty. The file is created with mode 0600 when missing; a symbolic
// link or anything but a regular file is refused, and so is a file whose first line is none of the
// shape's headers (a byte-order mark before it and an LF line end are taken). A row cut short at the
// file's end is cut away first (see sessionTableAppend). A table under an earlier header is written anew
// under today's, beside it in the same folder (mode 0600), synced and renamed over it before the row
// goes in, all under the lock. Since a program waiting for the lock may then hold the old file, every
// append checks, once the lock is its own, that the name still names the file it locked, and otherwise
// opens it again. The bytes are on the disk (fdatasync) before the lock is released; a write that fails
// leaves the file at its last whole row. A lock held elsewhere is waited for 10 s. On failure returns
// false and sets `error` to a message for the user.
bool appendLocked(int dirFd, const QByteArray &name, const QByteArray &shownAs, const TableShape &shape,
                  const QByteArray &row, QString *error, AppendNotices *notices);

} // namespace platform
