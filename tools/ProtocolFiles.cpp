/*
 * Draws session protocols as PDF files into one folder, from record files or from tables of
 * sessions. writeProtocols reads each file through readRows; a table's row is looked up in the
 * record it names, whose values then take precedence. ProtocolFolder creates each file under the
 * name from protocolName and lists it on standard output. A problem with a row or file is
 * remembered for the exit status while the run goes on; a folder that cannot be opened ends it at
 * once.
 */
#include "tools/ProtocolFiles.h"

#include "protocol/ProtocolPage.h"
#include "protocol/SessionProtocol.h"
#include "tools/SessionsTableReader.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace {

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// The protocol's file name: the record's, ".txt" taken off, the record's place in its file after it.
QString protocolName(const QString &recordFile, qsizetype index)
{
    QString stem = QFileInfo(recordFile).fileName();
    if (stem.endsWith(QLatin1String(".txt")))
        stem.chop(4);
    if (stem.isEmpty())
        stem = QStringLiteral("protocol");
    // The first record gets no number: S01.txt gives S01.pdf at index 0 and S01-3.pdf at index 2.
    return stem + (index > 0 ? QStringLiteral("-%1").arg(index + 1) : QString()) + QStringLiteral(".pdf");
}

// Owns the folder's descriptor. Files are created and removed relative to it, so they stay in the
// folder opened at the start even if its path is renamed meanwhile.
class ProtocolFolder
{
public:
    ProtocolFolder(QString path, Tell tell) : m_path(std::move(path)), m_tell(tell)
    {
        m_fd = ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (m_fd < 0)
            m_tell(m_path, QStringLiteral("cannot be opened as a folder: %1").arg(systemError()));
    }
    ~ProtocolFolder()
    {
        // Syncing the folder is what puts the new names on disk; the sync in write covers a file's
        // contents.
        if (m_fd >= 0) {
            ::fsync(m_fd);
            ::close(m_fd);
        }
    }
    ProtocolFolder(const ProtocolFolder &) = delete;
    ProtocolFolder &operator=(const ProtocolFolder &) = delete;

    bool opened() const { return m_fd >= 0; }

    // False, told, when it is not written: a file of that name is never replaced.
    bool write(const QString &name, const SessionProtocol &protocol)
    {
        const QString shown = QStringLiteral("%1/%2").arg(m_path, name);
        // Drawn before the file is created, so a failed drawing leaves no empty file behind.
        const QByteArray pdf = protocolPdf(protocol);
        if (pdf.isEmpty()) {
            m_tell(shown, QStringLiteral("the protocol could not be drawn"));
            return false;
        }
        const QByteArray encoded = QFile::encodeName(name);
        int fd;
        // O_EXCL makes the check for an existing file and the creation one step, so no other
        // program can slip a file in between. Mode 0600 gives access to the owner alone.
        do
            fd = ::openat(m_fd, encoded.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          0600);
        while (fd < 0 && errno == EINTR);
        if (fd < 0) {
            m_tell(shown,
                   errno == EEXIST ? QStringLiteral("already exists; it is left as it is")
                                   : QStringLiteral("cannot be created: %1").arg(systemError()));
            return false;
        }
        const char *data = pdf.constData();
        std::size_t left = std::size_t(pdf.size());
        bool ok = true;
        // write may take only part of the bytes, so data and left move on by what it took. An
        // interrupted call is repeated; a result of 0 counts as failure, so the loop cannot spin.
        while (ok && left > 0) {
            const ssize_t n = ::write(fd, data, left);
            if (n < 0 && errno == EINTR)
                continue;
            ok = n > 0;
            if (ok) {
                data += n;
                left -= std::size_t(n);
            }
        }
        ok = ok && ::fdatasync(fd) == 0;
        // Taken now because close and unlinkat may change errno.
        const QString error = systemError();
        ::close(fd);
        // Half a PDF left here would also block a later run, as an existing name is refused.
        if (!ok) {
            ::unlinkat(m_fd, encoded.constData(), 0);
            m_tell(shown, QStringLiteral("cannot be written: %1").arg(error));
            return false;
        }
        const QByteArray line = (shown + QLatin1Char('\n')).toUtf8();
        std::fwrite(line.constData(), 1, std::size_t(line.size()), stdout);
        std::fflush(stdout);
        return true;
    }

private:
    QString m_path;
    Tell m_tell;
    int m_fd = -1;
};

// A file's records (or a table's rows), each with what is told of it; false when the file is left out.
bool readRows(const QString &path, DateOrder order, ReadBytes read, Tell tell, RecordFileReading *reading,
              bool *table)
{
    const std::optional<QByteArray> bytes = read(path);
    if (!bytes)
        return false;
    *table = isSessionTable(*bytes);
    *reading = *table ? readSessionTable(*bytes)
                      : readRecordFile(*bytes, QFileInfo(path).absoluteFilePath(), order);
    bool whole = true;
    for (const RecordProblem &note : reading->notes) {
        tell(QStringLiteral("%1:%2").arg(path).arg(note.line), note.message);
        // On a table any note counts against it, on a record file only one marked as damage. The
        // rows stay in reading either way, so the caller can still use them.
        whole = whole && !note.damage && !*table;
    }
    if (reading->refusal) {
        tell(QStringLiteral("%1:%2").arg(path).arg(reading->refusal->line),
             reading->refusal->message + QStringLiteral("; the file is left out"));
        return false;
    }
    return whole;
}

} // namespace

int writeProtocols(const QString &folder, const QStringList &files, DateOrder order, ReadBytes read,
                   Tell tell)
{
    // Text needs the fonts of a GUI application; the page is drawn with no screen at all.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt's notes on its own set-up (no runtime folder for a screen it does not use) say nothing of the
    // records; its errors still show.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &message) {
        if (type == QtCriticalMsg || type == QtFatalMsg)
            std::fputs(qPrintable(QStringLiteral("zord-oc-records: %1\n").arg(message)), stderr);
    });
    // QGuiApplication keeps a reference to argc and needs argv for as long as it lives, so both
    // are static.
    static int argc = 1;
    static char name[] = "zord-oc-records";
    static char *argv[] = { name, nullptr };
    const std::unique_ptr<QGuiApplication> app
        = QCoreApplication::instance() ? nullptr : std::make_unique<QGuiApplication>(argc, argv);

    ProtocolFolder out(folder, tell);
    if (!out.opened())
        return 1;
    bool left = false;
    for (const QString &path : files) {
        RecordFileReading reading;
        bool table = false;
        // The call stands before "|| left" so that it still runs once something has been left out;
        // the writes below keep the same order.
        left = !readRows(path, order, read, tell, &reading, &table) || left;
        for (std::size_t i = 0; i < reading.rows.size(); ++i) {
            const SessionRow &row = reading.rows[i];
            if (!table) {
                left = !out.write(protocolName(row.recordFile, qsizetype(i)), protocolOfRow(row)) || left;
                continue;
            }
            // The record the row names gives the values as the record shows them; the table adds the rest.
            SessionProtocol protocol = protocolOfRow(row);
            qsizetype index = 0;
            RecordFileReading record;
            bool recordIsTable = false;
            bool found = false;
            // A record that is damaged, refused or itself a table is passed over, and the protocol
            // is then made from the row alone.
            if (!row.recordFile.isEmpty()
                && readRows(row.recordFile, order, read, tell, &record, &recordIsTable) && !recordIsTable) {
                for (std::size_t r = 0; r < record.rows.size() && !found; ++r) {
                    const SessionRow &candidate = record.rows[r];
                    // The code and the registration time must both agree; the first such record is
                    // taken.
                    if (candidate.code == row.code && candidate.registrationTime == row.registrationTime) {
                        SessionProtocol fromRecord = protocolOfRow(candidate);
                        // The focus figures come from the table in every case, the program version
                        // and station only where the record has none.
                        fromRecord.focusLosses = protocol.focusLosses;
                        fromRecord.focusLostSec = protocol.focusLostSec;
                        if (fromRecord.programVersion.isEmpty())
                            fromRecord.programVersion = protocol.programVersion;
                        if (fromRecord.station.isEmpty())
                            fromRecord.station = protocol.station;
                        protocol = fromRecord;
                        // The place in the record file, so the name comes out as it would if the
                        // record file itself had been given.
                        index = qsizetype(r);
                        found = true;
                    }
                }
            }
            // This is told but does not set left, so on its own it does not change the exit
            // status.
            if (!found)
                tell(path,
                     QStringLiteral("the record %1 that a row names is not at hand; its protocol is made "
                                    "from the row")
                         .arg(row.recordFile));
            left = !out.write(protocolName(row.recordFile, index), protocol) || left;
        }
    }
    return left ? 1 : 0;
}
