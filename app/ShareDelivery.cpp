// TForm1: the record's copy and the session's row for the lab's share, queued on the local disk and
// delivered by a process of its own, and what waits told to the psychologist.
#include "app/UnitOC.h"

#include "desktop/Desktop.h"
#include "desktop/Notice.h"
#include "desktop/Termination.h"
#include "storage/DeliveryRun.h"
#include "storage/PendingShare.h"
#include "storage/RecordSinks.h"

#include <QFileInfo>
#include <QTimer>

namespace {

// The close waits no longer for a share; the delivery goes on without the program.
constexpr auto CloseWait = std::chrono::seconds(3);
// A share that has not answered by then is told about while the delivery still runs.
constexpr auto SlowShare = std::chrono::seconds(5);

// Names the session in a queued item by code, registration time and the record's bare file name:
// /data/a.txt is given as a.txt. The three values are filled in together, so a %1 inside a code
// stays as typed.
QString sessionAbout(const SessionRow &row)
{
    return QStringLiteral("code %1, registered %2, record %3")
        .arg(row.code, row.registrationTime, QFileInfo(row.recordFile).fileName());
}

} // namespace

// The local table comes first. Its outcome is not passed on, so the row is queued for the share
// even when the local append failed.
void TForm1::appendSessionRow(const SessionRow &row)
{
    appendLocalRow(row);
    queueForShare(row);
}

// Only puts items into the queue on disk and sets m_shareDue; deliverToShare does the sending.
void TForm1::queueForShare(const SessionRow &row)
{
    if (!m_env.share)
        return;
    const platform::LabShare &share = *m_env.share;
    std::vector<platform::PendingItem> items;
    const QDateTime now = QDateTime::currentDateTime();
    // The copy's bytes come from the session's lines, not from the file, so a record file that
    // missed lines does not shorten the copy.
    if (!share.recordsFolder.isEmpty() && m_env.recordFile && m_session.record()) {
        items.push_back({ platform::PendingItem::Kind::Record, share.recordsFolder,
                          QFileInfo(m_env.recordFilePath).fileName().toUtf8(),
                          m_env.recordFile->bytesOf(m_session.record()->Lines()), sessionAbout(row), now });
    }
    if (!share.sessionsTable.isEmpty())
        items.push_back({ platform::PendingItem::Kind::Row, share.sessionsTable, QByteArray(),
                          sessionTableLine(row).toUtf8(), sessionAbout(row), now });
    // Each item stands alone: if the record's copy cannot be queued, the row is still tried.
    // Failures gather in m_queueFailure, joined by semicolons.
    for (const platform::PendingItem &item : items) {
        QString why;
        if (platform::enqueuePending(share.queue, item, &why)) {
            m_shareDue = true;
            continue;
        }
        const QString what = item.kind == platform::PendingItem::Kind::Record
            ? QStringLiteral("the record's copy for %1").arg(platform::displayPath(item.target))
            : QStringLiteral("the row for %1").arg(platform::displayPath(item.target));
        m_queueFailure += QStringLiteral("%1%2 could not be queued: %3")
                              .arg(m_queueFailure.isEmpty() ? QString() : QStringLiteral("; "), what, why);
    }
    if (!m_queueFailure.isEmpty())
        platform::tellStderr(
            QStringLiteral("zord-oc: %1; the record is whole on this computer.\n").arg(m_queueFailure));
}

// Starts the delivery process unless one is still running. In that case m_shareDue stays set, and
// watchShareDelivery begins the next round when the running one ends.
void TForm1::deliverToShare(DeliveryFor why)
{
    if (!m_env.share)
        return;
    if (m_delivery && !m_delivery->poll())
        return; // the one under way, or the share holding it up; what it leaves waits for the next
    // A share not checked at the start gets no delivery in this run. The items stay in the queue,
    // and the psychologist is told except at the start itself.
    if (!m_env.share->checkedAtStart) {
        m_shareDue = false;
        if (why != DeliveryFor::Start)
            tellShareWaiting(QStringLiteral("the lab's share did not answer when the program started; what "
                                            "waits goes at a start that finds it"));
        return;
    }
    // At the start an empty queue needs no process; the other reasons go on without looking.
    if (why == DeliveryFor::Start) {
        QString error;
        if (platform::pendingItems(m_env.share->queue, &error).empty())
            return;
    }
    QString error;
    m_delivery = platform::DeliveryRun::start(m_env.share->deliverer, &error);
    m_deliveryFor = why;
    // Cleared because this delivery answers for what is queued so far; an item queued later sets
    // it again.
    m_shareDue = false;
    m_slowShareTold = false;
    if (!m_delivery) {
        platform::tellStderr(QStringLiteral("zord-oc: the lab's share: %1\n").arg(error));
        return;
    }
    // A steady clock, so a change of the system time cannot make the share look slow.
    m_deliveryBegan = std::chrono::steady_clock::now();
    // Made once and reused by later deliveries. At 100 ms a tick, SlowShare is reached after about
    // 50 ticks.
    if (!m_deliveryWatch) {
        m_deliveryWatch = new QTimer(this);
        m_deliveryWatch->setObjectName(QStringLiteral("ShareDeliveryWatch"));
        m_deliveryWatch->setInterval(100);
        connect(m_deliveryWatch, &QTimer::timeout, this, &TForm1::watchShareDelivery);
    }
    m_deliveryWatch->start();
}

void TForm1::watchShareDelivery()
{
    if (!m_delivery) {
        m_deliveryWatch->stop();
        return;
    }
    if (!m_delivery->poll()) {
        // Told once for each delivery; deliverToShare resets the flag.
        if (!m_slowShareTold && std::chrono::steady_clock::now() - m_deliveryBegan >= SlowShare) {
            m_slowShareTold = true;
            tellShareWaiting(QStringLiteral("the share has not answered for %1 s; the delivery goes on")
                                 .arg(std::chrono::duration_cast<std::chrono::seconds>(SlowShare).count()));
        }
        return;
    }
    m_deliveryWatch->stop();
    // A clean exit is still reported when something could not be queued, since the process knows
    // nothing of that item.
    if (m_delivery->status() != 0 || !m_queueFailure.isEmpty())
        tellShareWaiting(m_delivery->output().trimmed());
    // What was queued while it ran goes now.
    if (m_shareDue)
        deliverToShare(m_deliveryFor);
}

// Reads the queue afresh, so it lists what waits now and not what was once queued. Callers must
// have made sure that m_env.share is set.
void TForm1::tellShareWaiting(const QString &why)
{
    QString error;
    const std::vector<platform::QueuedItem> waiting = platform::pendingItems(m_env.share->queue, &error);
    const QString queue = platform::displayPath(m_env.share->queue.path());
    QStringList lines;
    for (const platform::QueuedItem &queued : waiting) {
        const platform::PendingItem &item = queued.item;
        if (!queued.unreadable.isEmpty())
            lines << QStringLiteral("• файл %1 (не читается)").arg(QString::fromUtf8(queued.file));
        else if (item.kind == platform::PendingItem::Kind::Record)
            lines << QStringLiteral("• копия протокола %1 → папка %2")
                         .arg(QString::fromUtf8(item.name), platform::displayPath(item.target));
        else
            lines << QStringLiteral("• строка сеанса → таблица %1").arg(platform::displayPath(item.target));
    }
    // Nothing waits and nothing failed to queue, so the reason alone is not worth a message.
    if (lines.isEmpty() && m_queueFailure.isEmpty())
        return;
    platform::tellStderr(
        QStringLiteral("zord-oc: %1 item(s) wait for the lab's share in %2%3%4\n")
            .arg(waiting.size())
            .arg(queue, why.isEmpty() ? QString() : QStringLiteral(": ") + why,
                 m_queueFailure.isEmpty() ? QString() : QStringLiteral("; ") + m_queueFailure));
    // Only where no subject is at the keys: before registration, after the test end, at the close.
    const Stage stage = m_session.stage();
    // This return comes before m_queueFailure is cleared, so a failure kept from a subject at work
    // is still there for a later call to show.
    if (platform::terminationRequested()
        || (!m_closed && stage != Stage::BeforeRegistration && stage != Stage::Finished))
        return;
    QString text = QStringLiteral("Результаты сохранены на этом компьютере, но на общий диск лаборатории "
                                  "пока не доставлены.");
    if (!lines.isEmpty())
        text += QStringLiteral("\n\nЖдут отправки в папке %1:\n%2\n\nОни будут отправлены при следующем "
                               "запуске программы или по окончании следующего теста; отправить сейчас: "
                               "zord-oc-records --deliver.")
                    .arg(queue, lines.join(QLatin1Char('\n')));
    if (!m_queueFailure.isEmpty())
        text += QStringLiteral("\n\nНе поставлено в очередь: %1.").arg(m_queueFailure);
    if (!why.isEmpty())
        text += QStringLiteral("\n\n(%1)").arg(why);
    // Cleared only once its text is in the box, so the next call does not repeat it.
    m_queueFailure.clear();
    if (m_closed)
        desktop().messageBox(this, text);
    else
        platform::openNotice(QMessageBox::Warning, text, QStringLiteral("ShareWaiting"), this);
}

// Starts what is still due, waits up to CloseWait, and tells what remains unless that was told
// before.
void TForm1::finishShareDelivery()
{
    if (!m_env.share)
        return;
    // A close before the delivery the test end set off (or of a row the close made): begun now.
    if (m_shareDue)
        deliverToShare(DeliveryFor::Close);
    if (!m_delivery)
        return;
    // Stopped so that a tick during the wait or under a box cannot report the same delivery a
    // second time.
    if (m_deliveryWatch)
        m_deliveryWatch->stop();
    // Worked out before waitFor, which may itself see the delivery end. If the slow share was told
    // of at 5 s and the close comes at 6 s, the wait lasts until 9 s at most and no second message
    // follows. A delivery begun for the close has not been told of yet.
    const bool told = m_deliveryFor != DeliveryFor::Close && (m_delivery->ended() || m_slowShareTold);
    if (m_delivery->waitFor(CloseWait)) {
        if ((m_delivery->status() != 0 || !m_queueFailure.isEmpty()) && !told)
            tellShareWaiting(m_delivery->output().trimmed());
    } else {
        platform::tellStderr(
            QStringLiteral("zord-oc: the delivery to the lab's share (process %1) has not ended "
                           "after %2 s; it goes on without the program, and what it has not "
                           "delivered stays queued in %3.\n")
                .arg(m_delivery->pid())
                .arg(std::chrono::duration_cast<std::chrono::seconds>(CloseWait).count())
                .arg(platform::displayPath(m_env.share->queue.path())));
        if (!told)
            tellShareWaiting(QStringLiteral("the share has not answered for %1 s; the delivery goes on")
                                 .arg(std::chrono::duration_cast<std::chrono::seconds>(CloseWait).count()));
    }
    // Lets go of the delivery; a late tick of watchShareDelivery then finds none and stops the
    // timer.
    m_delivery.reset();
}
