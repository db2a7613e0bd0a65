#pragma once
// A delivery of the share's queue in a process of its own: a share that hangs in a system call (a hard
// NFS mount whose server is gone) holds up that process alone, never the program's window or its exit;
// the process goes on by itself once the program has gone, and its items stay queued until delivered.

#include <QByteArray>
#include <QByteArrayList>
#include <QString>

#include <chrono>
#include <memory>
#include <sys/types.h>

namespace platform {

class DeliveryRun
{
public:
    // Starts `argv` (its first word a path) in a session of its own, its stderr read here; null with
    // `error` set when it cannot start.
    static std::unique_ptr<DeliveryRun> start(const QByteArrayList &argv, QString *error);
    // A process still running is left to run; its end is no one's business then.
    ~DeliveryRun();
    DeliveryRun(const DeliveryRun &) = delete;
    DeliveryRun &operator=(const DeliveryRun &) = delete;

    // Takes what it wrote so far without waiting; true once it has ended.
    bool poll();
    // Polls until it ends or `limit` has passed; whether it ended.
    bool waitFor(std::chrono::milliseconds limit);
    bool ended() const { return m_ended; }
    // Its exit status once ended (-signal when a signal ended it).
    int status() const { return m_status; }
    // What it wrote on stderr (the first 64 KiB).
    QString output() const { return QString::fromLocal8Bit(m_output); }
    pid_t pid() const { return m_pid; }

private:
    DeliveryRun(pid_t pid, int fd) : m_pid(pid), m_fd(fd) { }

    pid_t m_pid;
    int m_fd;
    QByteArray m_output;
    bool m_ended = false;
    int m_status = -1;
};

} // namespace platform
