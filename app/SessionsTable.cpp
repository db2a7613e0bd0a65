/*
 * Appends the finished session's row to the sessions table and reports what the append returned.
 * An upgrade of the table, a repair and a failure are each told on stderr and in a box, while a
 * plain success is silent. The boxes do not block, so the caller carries on while they are open.
 */
#include "app/UnitOC.h"

#include "platform/desktop/Notice.h"
#include "platform/desktop/RecordSinks.h"
#include "platform/desktop/SessionsTableFile.h"

#include <QMessageBox>

namespace {

// A box for the psychologist after the test end, closed only by its button.
void openAfterTheTestEnd(QMessageBox::Icon icon, const QString &text, const QString &name, QWidget *parent)
{
    // Must be on the heap: open() returns while the box is still up, and WA_DeleteOnClose deletes
    // it when it closes.
    auto *box = new QMessageBox(icon, QStringLiteral("ZORD.OC"), text, QMessageBox::Ok, parent);
    box->setObjectName(name);
    box->setAttribute(Qt::WA_DeleteOnClose);
    platform::closeOnlyByClick(box);
    box->open();
}

// The notice is expected without a closing full stop, as both texts add their own.
void tellSessionsTableRepaired(const QString &notice, QWidget *parent)
{
    platform::tellStderr(QStringLiteral("zord-oc: %1.\n").arg(notice));
    // The table now lacks that session's row until it is made again from the record.
    openAfterTheTestEnd(QMessageBox::Warning,
                        QStringLiteral("В конце таблицы сеансов была оборванная строка, она удалена.\n\n"
                                       "%1.\n\nПротокол того сеанса не затронут; его строку можно "
                                       "получить из него программой zord-oc-records.")
                            .arg(notice),
                        QStringLiteral("SessionsTableRepaired"), parent);
}

void tellSessionsTableUpgraded(const QString &notice, QWidget *parent)
{
    platform::tellStderr(QStringLiteral("zord-oc: %1.\n").arg(notice));
    // Once per table: after it the table is under today's header.
    openAfterTheTestEnd(QMessageBox::Information,
                        QStringLiteral("Таблица сеансов дополнена двумя столбцами в конце: focus_losses "
                                       "(сколько раз окно теста теряло фокус во время теста) и "
                                       "focus_lost_sec (сколько секунд всего). У прежних строк эти поля "
                                       "пусты.\n\n%1.")
                            .arg(notice),
                        QStringLiteral("SessionsTableUpgraded"), parent);
}

} // namespace

void TForm1::writeSessionRow()
{
    // Running without a table is a normal choice, so nothing is told.
    if (!m_env.sessionsTable)
        return;
    const platform::SessionsTableFile::Appended appended
        = m_env.sessionsTable->append(m_session.sessionRow(m_env.recordFilePath));
    // Told before the outcome is looked at, so an upgrade is reported even when the row itself
    // then fails. One append can therefore open two boxes.
    if (!appended.upgradeNotice.isEmpty())
        tellSessionsTableUpgraded(appended.upgradeNotice, this);
    if (appended.written) {
        // The row is in the table here, so a repair is the only thing left to tell, as a warning
        // of its own.
        if (!appended.notice.isEmpty())
            tellSessionsTableRepaired(appended.notice, this);
        return;
    }
    // On failure the repair gets no box of its own but joins the error text: error "E" with notice
    // "N" gives "E; before that, N". The psychologist then has one message with both facts in it,
    // and the same text goes to stderr.
    QString error = appended.error;
    if (!appended.notice.isEmpty())
        error += QStringLiteral("; before that, ") + appended.notice;

    platform::tellStderr(
        QStringLiteral("zord-oc: %1; the record is not affected (zord-oc-records makes the row from it).\n")
            .arg(error));
    // After the test end a box disturbs nobody's work, and the psychologist never sees stderr.
    openAfterTheTestEnd(QMessageBox::Critical,
                        QStringLiteral("Строка этого сеанса не записана в таблицу сеансов.\n\n%1\n\n"
                                       "Протокол тестирования это не затронуло; строку можно "
                                       "получить из него программой zord-oc-records.")
                            .arg(error),
                        QStringLiteral("SessionsTableError"), this);
}
