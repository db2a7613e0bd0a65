/*
 * Builds one CSV row from the finished run's state and the form's entries, and appends it to the
 * sessions table through a locked append. It needs the scores already computed, and the
 * registration time and study seconds already stored in the form. A failed append is told on
 * stderr and in a message box.
 */
#include "app/UnitOC.h"

#include "content/Content.h"
#include "platform/LockedAppend.h"
#include "platform/RecordSinks.h"
#include "run/core/SessionTable.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>

#include <cstdio>

void TForm1::writeSessionRow(const Scores &scores, const QDateTime &testEndTime)
{
    const QString &table = m_env.sessionsTable;
    // An empty path means no table is kept, so nothing is built and no failure is told.
    if (table.isEmpty())
        return;
    SessionFacts facts;
    facts.recordFile = m_env.recordFile;
    facts.programVersion = QStringLiteral(ZORD_OC_VERSION);
    facts.contentSet = Run.ContentSet;
    facts.code = EditUser->text();
    facts.name = EditPassword->text();
    facts.variant = cbVariant->itemText(cbVariant->currentIndex());
    facts.registrationTime = m_registrationTime;
    facts.studySeconds = m_studySeconds;
    facts.testEndTime = testEndTime;
    // The same content set picks the keys here and in endTest, so the row's keys are those the
    // scores came from.
    const SessionRow row
        = sessionRowOfRun(facts, scores, Run.TaskRecords, TaskKeys[Run.ContentSet], GaugesPerTask);

    // Either step below can fill this text; if the folder step fails, the append is skipped.
    QString error;
    // With --record elsewhere the default folder may not exist yet.
    const bool ready = table != platform::defaultSessionsTable()
        || platform::makeFolder(platform::defaultRecordFolder(), &error);
    if (ready
        && platform::appendLocked(table, sessionTableHeader().toUtf8(), sessionTableLine(row).toUtf8(),
                                  &error))
        return;

    const QByteArray told
        = QStringLiteral("zord-oc: %1; the record is not affected (zord-oc-records makes the "
                         "row from it).\n")
              .arg(error)
              .toLocal8Bit();
    std::fputs(told.constData(), stderr);
    std::fflush(stderr);
    // After the test end a box disturbs nobody's work, and the psychologist never sees stderr.
    auto *box = new QMessageBox(QMessageBox::Critical, QStringLiteral("ZORD.OC"),
                                QStringLiteral("Строка этого сеанса не записана в таблицу сеансов.\n\n%1\n\n"
                                               "Протокол тестирования это не затронуло; строку можно "
                                               "получить из него программой zord-oc-records.")
                                    .arg(error),
                                QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("SessionsTableError"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    // open() returns at once and endTest goes on while the box is on view, hence the heap
    // allocation and deletion on close.
    box->open();
}
