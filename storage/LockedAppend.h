#pragma once
// Appending whole rows to a file that other programs, here or on another computer sharing the folder,
// may append to at the same moment: the sessions table.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <sys/types.h>

struct TableShape;

namespace platform {

// What an append did to the table besides its row, for the user.
struct AppendNotices
{
    QString torn; // a row cut short at the end was cut away: whose it was, and where it is kept
    QString cutKeptIn; // the file the cut bytes are kept in, as messages name it
    QString upgraded; // the table was brought from an earlier header to today's
    QStringList upgradedColumns; // the columns it gained
    QString aside; // the table was left as it was and the row went to the one beside it: why
    QString asideTable; // that table, as messages name it
    QString parting; // the table's quoting is read differently by other programs from a line on
    bool wasThere = false; // the table held the row already: nothing was written
};

// Appends `row` to the file `name` in folder `dirFd` (AT_FDCWD: `name` is a path; `shownAs` names it in
// messages) under an exclusive advisory lock (fcntl, which network file systems pass on), after the shape's
// header when the file is empty. The file is created with mode `fileMode` (whatever the umask) when missing,
// as is every file the append makes beside it; a symbolic link or anything but a regular file is refused, and
// so is a file whose first line is none of the shape's headers (a byte-order mark before it and an LF line
// end are taken). A row cut short after the file's last line end is cut away first (see sessionTableAppend),
// once it is kept whole in `name`.cut-YYYYMMDD-HHMMSS beside it. A table under an earlier header is written
// anew under today's with the row at its end, beside it in the same folder, synced and renamed over it, all
// under the lock, so the name never names the new table without the row; what a kill left of such a file is
// removed by the next append. Since a program waiting for the lock may then hold the old file, every append
// checks, once the lock is its own, that the name still names the file it locked, and otherwise opens it
// again. A table that cannot take the row without a change that could cost a row is left as it is, and the
// row goes to `name` less ".csv", with "-aside.csv", beside it. Of a table that ends as the program's
// appends leave it, only the header and the last rows are read (less than 64 KiB, whatever its length:
// sessionTableAppendAtEnd); any other is read whole. The bytes are on the disk (fdatasync) before
// the lock is released; a write that fails leaves the file at its last whole row. A lock held elsewhere is
// waited for 10 s. With `unlessThere`, a table (or the one beside it) that already holds the very line is
// left as it is: an append begun before may have written it. On failure returns false and sets `error` to
// a message for the user.
bool appendLocked(int dirFd, const QByteArray &name, const QByteArray &shownAs, const TableShape &shape,
                  const QByteArray &row, QString *error, AppendNotices *notices, mode_t fileMode = 0600,
                  bool unlessThere = false);

} // namespace platform
