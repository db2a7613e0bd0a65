#pragma once
// The sessions tables this run appends to, read once on a thread of their own for the registration's
// history line: a table on a share that hangs never holds up a key or the close. A table that cannot
// be read gives no history; nothing is told.

#include "run/SubjectHistory.h"

#include <QByteArrayList>
#include <QObject>

#include <memory>

class QThread;

namespace platform {

class SubjectHistoryReader final : public QObject
{
    Q_OBJECT
public:
    explicit SubjectHistoryReader(QByteArrayList tables, QObject *parent = nullptr);
    // A reading still held by its file is left to the end of the process.
    ~SubjectHistoryReader() override;

    // Once; `read` follows from the event loop.
    void start();

Q_SIGNALS:
    void read(const SubjectHistory &history);

private:
    void finished();

    QByteArrayList m_tables;
    QThread *m_thread = nullptr;
    std::shared_ptr<SubjectHistory> m_history;
};

// The bytes of the regular file `path`, or empty: a FIFO, a device or a missing file gives nothing.
QByteArray readTableBytes(const QByteArray &path);

} // namespace platform
