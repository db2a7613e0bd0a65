#include "storage/SubjectHistoryReader.h"

#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

QByteArray readTableBytes(const QByteArray &path)
{
    // Non-blocking: a FIFO put in the table's place must not hold the reader.
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return {};
    QByteArray bytes;
    struct stat st = {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n > 0) {
                bytes.append(buffer, qsizetype(n));
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                bytes.clear();
            break;
        }
    }
    ::close(fd);
    return bytes;
}

SubjectHistoryReader::SubjectHistoryReader(QByteArrayList tables, QObject *parent)
    : QObject(parent), m_tables(std::move(tables)), m_history(std::make_shared<SubjectHistory>())
{
}

SubjectHistoryReader::~SubjectHistoryReader()
{
    if (!m_thread)
        return;
    if (m_thread->isFinished()) {
        m_thread->wait();
        delete m_thread;
        return;
    }
    // A thread still running must not be destroyed; what it fills is its own share of the result.
    disconnect(m_thread, nullptr, this, nullptr);
}

void SubjectHistoryReader::start()
{
    if (m_thread)
        return;
    m_thread = QThread::create([tables = m_tables, history = m_history] {
        QByteArrayList bytes;
        for (const QByteArray &path : tables)
            bytes << readTableBytes(path);
        *history = subjectHistoryOfTables(bytes);
    });
    // Queued: emitted by the reading thread, received here.
    connect(m_thread, &QThread::finished, this, &SubjectHistoryReader::finished);
    m_thread->start(QThread::LowPriority);
}

void SubjectHistoryReader::finished()
{
    m_thread->wait();
    Q_EMIT read(*m_history);
}

} // namespace platform
