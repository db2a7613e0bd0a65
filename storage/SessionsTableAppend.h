#pragma once
// The sessions table this run appends its row to, as the command line or the lab's settings name it: a
// file given outright, the lab's shared table, sessions.csv in the private records folder, or none. Made once
// at start-up and handed to the form, which gives it the session's row at the test end.

#include "storage/SafeFiles.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

struct SessionRow;

namespace platform {

class SessionsTableAppend
{
public:
    // The file `path`, as given (relative to the working folder).
    static SessionsTableAppend at(QByteArray path);
    // The lab's table `path` in its group's shared folder: what the append makes there is the group's
    // (mode 0660).
    static SessionsTableAppend shared(QByteArray path);
    // sessions.csv in `folder`, made or checked as privately as the records' own at every append.
    static SessionsTableAppend inFolder(PrivateFolder folder);
    // The default table has no place (no usable home): `problem` says why, told at the test end.
    static SessionsTableAppend unavailable(QString problem);

    struct Appended
    {
        bool written = false;
        QString error; // why the row is not in the table
        QString notice; // a torn row at the table's end that was cut away, whose it was
        QString cutKeptIn; // the file that torn row is kept in
        QString upgradeNotice; // the table was brought from an earlier version's columns to today's
        QStringList upgradeColumns; // the columns it gained
        QString asideNotice; // the table was left as it was and the row went to the one beside it
        QString asideTable;
        QString partingNotice; // other programs read the table's quoting differently from a line on
    };
    Appended append(const SessionRow &row) const;

    // The table as messages name it.
    const QByteArray &path() const { return m_path; }

private:
    QByteArray m_path;
    std::optional<PrivateFolder> m_folder;
    QString m_problem;
    mode_t m_fileMode = 0600;
};

} // namespace platform
