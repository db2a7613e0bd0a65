/*
 * Keeps the sessions table in one of three states, set by the factories: a plain path, a file in a
 * private folder, or a standing problem. append() answers a problem at once; otherwise it turns
 * the row into a line, has appendLocked lock and write the file, and copies the notices into its
 * result. No descriptor is kept between calls.
 */
#include "platform/desktop/SessionsTableFile.h"

#include "platform/desktop/LockedAppend.h"
#include "run/SessionTable.h"

#include <fcntl.h>
#include <unistd.h>

namespace platform {

SessionsTableFile SessionsTableFile::at(QByteArray path)
{
    SessionsTableFile table;
    table.m_path = std::move(path);
    return table;
}

SessionsTableFile SessionsTableFile::inFolder(PrivateFolder folder)
{
    SessionsTableFile table;
    // Built before the folder is moved from. append() uses this path only in messages here, as it
    // opens the file through the folder's descriptor.
    table.m_path = folder.path() + "/sessions.csv";
    table.m_folder = std::move(folder);
    return table;
}

SessionsTableFile SessionsTableFile::unavailable(QString problem)
{
    SessionsTableFile table;
    table.m_problem = std::move(problem);
    return table;
}

SessionsTableFile::Appended SessionsTableFile::append(const SessionRow &row) const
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
        result.written = appendLocked(dirFd, "sessions.csv", m_path, shape, line, &result.error, &notices);
        ::close(dirFd);
    } else {
        result.written = appendLocked(AT_FDCWD, m_path, m_path, shape, line, &result.error, &notices);
    }
    result.notice = notices.torn;
    result.cutKeptIn = notices.cutKeptIn;
    result.upgradeNotice = notices.upgraded;
    result.asideNotice = notices.aside;
    result.asideTable = notices.asideTable;
    result.partingNotice = notices.parting;
    return result;
}

} // namespace platform
