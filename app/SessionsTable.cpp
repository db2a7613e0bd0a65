#include "app/UnitOC.h"

#include "content/Content.h"
#include "platform/desktop/LockedAppend.h"
#include "platform/desktop/Notice.h"
#include "platform/desktop/RecordSinks.h"
#include "platform/desktop/SafeFiles.h"
#include "run/SessionTable.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>

#include <fcntl.h>
#include <unistd.h>

namespace {
void tellSessionsTableRepaired(const QString &notice, QWidget *parent)
{
    platform::tellStderr(QStringLiteral("zord-oc: %1.\n").arg(notice));
    // The table now lacks that session's row until it is made again from the record.
    auto *box
        = new QMessageBox(QMessageBox::Warning, QStringLiteral("ZORD.OC"),
                          QStringLiteral("В конце таблицы сеансов была оборванная строка, она удалена.\n\n"
                                         "%1.\n\nПротокол того сеанса не затронут; его строку можно "
                                         "получить из него программой zord-oc-records.")
                              .arg(notice),
                          QMessageBox::Ok, parent);
    box->setObjectName(QStringLiteral("SessionsTableRepaired"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    platform::closeOnlyByClick(box);
    box->open();
}

} // namespace

void TForm1::writeSessionRow(const Scores &scores)
{
    if (m_env.sessionsTable.isEmpty() && m_env.sessionsProblem.isEmpty())
        return;
    SessionFacts facts;
    facts.recordFile = m_env.recordFilePath;
    facts.programVersion = QStringLiteral(ZORD_OC_VERSION);
    const RunState &run = m_session.run();
    facts.contentSet = run.ContentSet;
    facts.code = EditUser->text();
    facts.name = EditPassword->text();
    facts.variant = cbVariant->itemText(cbVariant->currentIndex());
    facts.registrationTime = m_session.registrationTime();
    facts.studySeconds = m_session.studySeconds();
    facts.testEndTime = m_session.testEndTime();
    const SessionRow row
        = sessionRowOfRun(facts, scores, run.TaskRecords, TaskKeys[run.ContentSet], GaugesPerTask);

    QString error = m_env.sessionsProblem;
    QString notice;
    if (error.isEmpty()) {
        const QByteArray header = sessionTableHeader().toUtf8();
        const QByteArray line = sessionTableLine(row).toUtf8();
        bool written = false;
        if (m_env.sessionsFolder) {
            // The default table: its folder made or checked as privately as the records' own.
            const int dirFd = platform::openPrivateFolder(*m_env.sessionsFolder, &error);
            if (dirFd >= 0) {
                written = platform::appendLocked(dirFd, "sessions.csv", m_env.sessionsTable, header, line,
                                                 &error, &notice);
                ::close(dirFd);
            }
        } else {
            written = platform::appendLocked(AT_FDCWD, m_env.sessionsTable, m_env.sessionsTable, header, line,
                                             &error, &notice);
        }
        if (written) {
            if (!notice.isEmpty())
                tellSessionsTableRepaired(notice, this);
            return;
        }
        if (!notice.isEmpty())
            error += QStringLiteral("; before that, ") + notice;
    }

    platform::tellStderr(
        QStringLiteral("zord-oc: %1; the record is not affected (zord-oc-records makes the row from it).\n")
            .arg(error));
    // After the test end a box disturbs nobody's work, and the psychologist never sees stderr.
    auto *box = new QMessageBox(QMessageBox::Critical, QStringLiteral("ZORD.OC"),
                                QStringLiteral("Строка этого сеанса не записана в таблицу сеансов.\n\n%1\n\n"
                                               "Протокол тестирования это не затронуло; строку можно "
                                               "получить из него программой zord-oc-records.")
                                    .arg(error),
                                QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("SessionsTableError"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    platform::closeOnlyByClick(box);
    box->open();
}
