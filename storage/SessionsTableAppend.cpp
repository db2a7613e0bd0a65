/*
 * Carries the row's destination from start-up to the append. The factories fill in a problem, a
 * private folder or a plain path, and append tries them in that order, then hands the row as one
 * UTF-8 line to appendLocked and copies its notices into the result. The object stays unchanged,
 * so each append opens and checks the folder afresh.
 */
#include "storage/SessionsTableAppend.h"

#include "run/SessionRow.h"
#include "settings/SharedFolder.h"
#include "storage/LockedAppend.h"

#include <fcntl.h>
#include <unistd.h>

namespace platform {

SessionsTableAppend SessionsTableAppend::at(QByteArray path)
{
    SessionsTableAppend table;
    table.m_path = std::move(path);
    return table;
}

SessionsTableAppend SessionsTableAppend::shared(QByteArray path)
{
    SessionsTableAppend table = at(std::move(path));
    table.m_fileMode = settings::SharedFileMode;
    return table;
}

SessionsTableAppend SessionsTableAppend::inFolder(PrivateFolder folder)
{
    SessionsTableAppend table;
    // Read before the move below empties `folder`.
    table.m_path = folder.path() + "/sessions.csv";
    table.m_folder = std::move(folder);
    return table;
}

SessionsTableAppend SessionsTableAppend::unavailable(QString problem)
{
    SessionsTableAppend table;
    // Must not be empty: append takes an empty problem for a usable table and would go on with an
    // empty path.
    table.m_problem = std::move(problem);
    return table;
}

SessionsTableAppend::Appended SessionsTableAppend::append(const SessionRow &row) const
{
    Appended result;
    if (!m_problem.isEmpty()) {
        result.error = m_problem;
        return result;
    }
    const TableShape shape = sessionTableShape();
    const QByteArray line = sessionTableLine(row).toUtf8();
    AppendNotices notices;
    if (m_folder) {
        const int dirFd = openPrivateFolder(*m_folder, &result.error);
        if (dirFd < 0)
            return result;
        // The bare name is resolved in the folder just checked, not by walking the full path
        // again.
        result.written = appendLocked(dirFd, "sessions.csv", m_path, shape, line, &result.error, &notices);
        ::close(dirFd);
    } else {
        result.written
            = appendLocked(AT_FDCWD, m_path, m_path, shape, line, &result.error, &notices, m_fileMode);
    }
    // Copied whether or not the row was written, so a notice can come along with an error.
    result.notice = notices.torn;
    result.cutKeptIn = notices.cutKeptIn;
    result.upgradeNotice = notices.upgraded;
    result.upgradeColumns = notices.upgradedColumns;
    result.asideNotice = notices.aside;
    result.asideTable = notices.asideTable;
    result.partingNotice = notices.parting;
    return result;
}

} // namespace platform
