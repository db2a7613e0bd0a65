// TForm1: the session's one-page PDF protocol beside the record, after the closing screen.

#include "app/UnitOC.h"

#include "content/Content.h"
#include "desktop/Desktop.h"
#include "desktop/Notice.h"
#include "desktop/Termination.h"
#include "protocol/ProtocolPage.h"
#include "protocol/SessionProtocol.h"
#include "storage/RecordSinks.h"

#include <QThread>

#include <memory>
#include <utility>

namespace {

// A disk that hangs holds the close no longer than this; the record is on disk already.
constexpr int CloseWaitMs = 5000;

} // namespace

void TForm1::writeProtocol()
{
    if (!std::exchange(m_protocolDue, false) || !m_env.recordFile)
        return;
    // Drawn here, where the fonts live (a few milliseconds); the disk is the writer's.
    const SessionFacts facts = m_session.sessionFacts(m_env.recordFilePath);
    const QByteArray pdf = protocolPdf(protocolOfRun(facts, m_session.scores(), m_session.run().TaskRecords,
                                                     TaskKeys[m_session.testContentSet()], GaugesPerTask));
    auto error = std::make_shared<QString>();
    m_protocolError = error;
    if (pdf.isEmpty()) {
        *error = QStringLiteral("the protocol could not be drawn");
        protocolWritten();
        return;
    }
    QString why;
    std::optional<platform::FileSink::PlaceBeside> place = m_env.recordFile->placeBeside(&why);
    if (!place) {
        *error = why;
        protocolWritten();
        return;
    }
    m_protocolWriter = QThread::create([place = *place, pdf, error] {
        QString failure;
        if (!platform::writeBeside(place, ".pdf", pdf, &failure))
            *error = failure;
    });
    connect(m_protocolWriter, &QThread::finished, this, &TForm1::protocolWritten);
    m_protocolWriter->start(QThread::LowPriority);
}

void TForm1::protocolWritten()
{
    if (m_protocolWriter) {
        m_protocolWriter->wait();
        delete std::exchange(m_protocolWriter, nullptr);
    }
    const std::shared_ptr<QString> error = std::exchange(m_protocolError, nullptr);
    if (!error || error->isEmpty())
        return;
    platform::tellStderr(
        QStringLiteral("zord-oc: the session's protocol (PDF) was not written: %1; the record is "
                       "not affected (zord-oc-records --protocol makes it from the record).\n")
            .arg(*error));
    // A close asked for by a signal has nobody to answer a box.
    if (!platform::terminationRequested())
        desktop().messageBox(this,
                             QStringLiteral("Протокол обследования (PDF) не записан.\n\n%1\n\nЗапись "
                                            "результатов это не затронуло; протокол можно получить из "
                                            "неё программой zord-oc-records --protocol.")
                                 .arg(*error));
}

void TForm1::finishProtocol()
{
    // A close that came before the queued drawing: drawn and written now.
    writeProtocol();
    if (!m_protocolWriter)
        return;
    if (m_protocolWriter->wait(QDeadlineTimer(CloseWaitMs))) {
        protocolWritten();
        return;
    }
    platform::tellStderr(
        QStringLiteral("zord-oc: the session's protocol (PDF) was still being written after %1 s; it may be "
                       "missing beside the record (zord-oc-records --protocol makes it from the record).\n")
            .arg(CloseWaitMs / 1000));
    // Left to the end of the process: a thread still running must not be destroyed.
    disconnect(m_protocolWriter, nullptr, this, nullptr);
    m_protocolWriter = nullptr;
    m_protocolError.reset();
}
