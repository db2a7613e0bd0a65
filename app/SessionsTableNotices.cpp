// TForm1: the session's row appended to the sessions table, and what the append tells the psychologist.
#include "app/UnitOC.h"

#include "desktop/Desktop.h"
#include "desktop/Notice.h"
#include "desktop/Termination.h"
#include "storage/RecordSinks.h"
#include "storage/SessionsTableAppend.h"

#include <QMessageBox>

namespace {

// A box for the psychologist after the test end, closed only by its button.
void openAfterTheTestEnd(QMessageBox::Icon icon, const QString &text, const QString &name, QWidget *parent)
{
    platform::openNotice(icon, text, name, parent);
}

// On stderr, and in a box after the test end: what the psychologist must know, then the program's own
// words on it.
void tellOfTheTable(QMessageBox::Icon icon, const QString &text, const QString &notice, const QString &name,
                    QWidget *parent)
{
    platform::tellStderr(QStringLiteral("zord-oc: %1.\n").arg(notice));
    openAfterTheTestEnd(icon, QStringLiteral("%1\n\n%2.").arg(text, notice), name, parent);
}

// What an append at the close did, on stderr and, unless a signal closes the program, in a box: at the
// close a box disturbs no subject.
void tellAtTheClose(const platform::SessionsTableAppend::Appended &appended, platform::Desktop &desktop,
                    QWidget *owner)
{
    QStringList notices;
    for (const QString &n :
         { appended.upgradeNotice, appended.notice, appended.asideNotice, appended.partingNotice }) {
        if (!n.isEmpty())
            notices << n;
    }
    for (const QString &n : notices)
        platform::tellStderr(QStringLiteral("zord-oc: %1.\n").arg(n));
    if (!appended.written)
        platform::tellStderr(
            QStringLiteral("zord-oc: the row of this session, ended before the test end, is not "
                           "in the sessions table: %1.\n")
                .arg(appended.error));
    // A close asked for by a signal has nobody to answer a box.
    if ((notices.isEmpty() && appended.written) || platform::terminationRequested())
        return;
    desktop.messageBox(
        owner,
        appended.written
            ? QStringLiteral("Таблица сеансов:\n\n%1.").arg(notices.join(QStringLiteral(".\n\n")))
            : QStringLiteral("Строка этого сеанса, прерванного до конца теста, не записана в "
                             "таблицу сеансов.\n\n%1")
                  .arg(appended.error));
}

} // namespace

void TForm1::appendLocalRow(const SessionRow &row)
{
    if (!m_env.sessionsTable)
        return;
    const platform::SessionsTableAppend::Appended appended = m_env.sessionsTable->append(row);
    // The row of a session ended before its test end, at the close: no box can wait for later.
    if (m_closed) {
        tellAtTheClose(appended, desktop(), this);
        return;
    }
    // Once per table: after it the table is under today's header.
    if (!appended.upgradeNotice.isEmpty())
        tellOfTheTable(QMessageBox::Information,
                       QStringLiteral("Таблица сеансов дополнена новыми столбцами в конце (%1). У прежних "
                                      "строк эти поля пусты.")
                           .arg(appended.upgradeColumns.join(QStringLiteral(", "))),
                       appended.upgradeNotice, QStringLiteral("SessionsTableUpgraded"), this);
    if (appended.written) {
        // The table now lacks that session's row until it is made again from the record.
        if (!appended.notice.isEmpty())
            tellOfTheTable(QMessageBox::Warning,
                           QStringLiteral("В конце таблицы сеансов была оборванная строка, она удалена.%1 "
                                          "Протокол того сеанса не затронут; его строку можно получить из "
                                          "него программой zord-oc-records.")
                               .arg(appended.cutKeptIn.isEmpty()
                                        ? QString()
                                        : QStringLiteral(" Оборванная часть сохранена в файле %1.")
                                              .arg(appended.cutKeptIn)),
                           appended.notice, QStringLiteral("SessionsTableRepaired"), this);
        // The rows since are in the table beside it until someone mends this one.
        if (!appended.asideNotice.isEmpty())
            tellOfTheTable(QMessageBox::Warning,
                           QStringLiteral("Строка этого сеанса записана не в таблицу сеансов, а рядом с ней, "
                                          "в таблицу %1; прежняя таблица оставлена как есть.")
                               .arg(appended.asideTable),
                           appended.asideNotice, QStringLiteral("SessionsTableAside"), this);
        // A hand edit that pandas or a spreadsheet reads otherwise than zord-oc-records: worth mending.
        if (!appended.partingNotice.isEmpty())
            tellOfTheTable(
                QMessageBox::Warning,
                QStringLiteral("В таблице сеансов есть строка с кавычками, которую разные программы "
                               "читают по-разному. Строка этого сеанса дописана в конец таблицы, "
                               "прежние строки не изменены."),
                appended.partingNotice, QStringLiteral("SessionsTableQuoting"), this);
        return;
    }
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
