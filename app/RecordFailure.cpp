// TForm1: a record file that missed lines: the whole record written elsewhere and the psychologist told.
#include "app/UnitOC.h"

#include "desktop/Desktop.h"
#include "desktop/Termination.h"
#include "storage/RecordSinks.h"

#include <QTimer>

#include <utility>

// Writes the whole record anew once the session's record file has missed lines, and tells of it in
// a box. The first call that finds the failure has writeCopy save the session's lines elsewhere,
// or puts the lines themselves into the message when no copy can be made. The message then waits
// in m_recordFailureMessage: with atOnce it is shown here, otherwise a zero timer calls the method
// again from the event loop. m_recordFailureHandled keeps later calls from making a second copy.
void TForm1::tellRecordFailure(bool atOnce)
{
    if (!m_recordFailureHandled && m_env.recordFile && m_env.recordFile->failed() && m_session.record()) {
        m_recordFailureHandled = true;
        const QString failure = m_env.recordFile->failureText();
        const QString lines = m_session.record()->Lines().join(QLatin1Char('\n'));
        QString why;
        if (const std::optional<QByteArray> copy
            = m_env.recordFile->writeCopy(m_session.record()->Lines(), &why)) {
            const QString where = platform::displayPath(*copy);
            platform::tellStderr(QStringLiteral("zord-oc: the whole record is in %1\n").arg(where));
            m_recordFailureMessage = QStringLiteral("Протокол тестирования записан в файл не полностью.\n\n"
                                                    "Полный протокол сохранён в файле\n%1\n\n(%2)")
                                         .arg(where, failure);
        } else {
            platform::tellStderr(
                QStringLiteral(
                    "zord-oc: no copy of the record could be written (%1); its lines follow:\n%2\n")
                    .arg(why, lines));
            m_recordFailureMessage
                = QStringLiteral("Протокол тестирования не удалось сохранить ни в один файл. "
                                 "Скопируйте его строки отсюда:\n\n%1\n\n(%2 No copy could be "
                                 "written: %3.)")
                      .arg(lines, failure, why);
        }
    }
    // Empty when nothing failed or another call has already shown the message, as when an atOnce
    // call overtakes the queued one.
    if (m_recordFailureMessage.isEmpty())
        return;
    // A close asked for by a signal has nobody to answer a box.
    if (platform::terminationRequested()) {
        // Dropped, not kept: stderr already has the copy's path or the lines.
        m_recordFailureMessage.clear();
        return;
    }
    // The exchange empties the message before the box opens, so a call made while it stands finds
    // nothing to show again.
    if (atOnce)
        desktop().messageBox(this, std::exchange(m_recordFailureMessage, QString()));
    else
        QTimer::singleShot(0, this, [this] { tellRecordFailure(true); });
}
