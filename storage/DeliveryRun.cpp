#include "storage/DeliveryRun.h"

#include "storage/SafeFiles.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace platform {

namespace {

constexpr qsizetype OutputLimit = 1 << 16;

} // namespace

std::unique_ptr<DeliveryRun> DeliveryRun::start(const QByteArrayList &argv, QString *error)
{
    if (argv.isEmpty()) {
        *error = QStringLiteral("no program to deliver with");
        return nullptr;
    }
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        *error = systemError(errno);
        return nullptr;
    }
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawnattr_init(&attributes);
    ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
    // Nothing else of ours (the X connection, the record file) goes with it.
    ::posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    // A session of its own: the terminal's hang-up or Ctrl-C that ends the program does not end a delivery
    // half way. Signals as a new program has them, whatever the program blocks or catches.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    ::posix_spawnattr_setsigmask(&attributes, &none);
    ::posix_spawnattr_setsigdefault(&attributes, &all);
    ::posix_spawnattr_setflags(&attributes,
                               POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    std::vector<char *> args;
    QByteArrayList words = argv;
    for (QByteArray &word : words)
        args.push_back(word.data());
    args.push_back(nullptr);
    pid_t pid = -1;
    const int err = ::posix_spawn(&pid, args[0], &actions, &attributes, args.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attributes);
    ::close(pipeFds[1]);
    if (err != 0) {
        ::close(pipeFds[0]);
        *error = QStringLiteral("cannot start %1: %2")
                     .arg(QString::fromLocal8Bit(argv.first()), systemError(err));
        return nullptr;
    }
    ::fcntl(pipeFds[0], F_SETFL, O_NONBLOCK);
    return std::unique_ptr<DeliveryRun>(new DeliveryRun(pid, pipeFds[0]));
}

DeliveryRun::~DeliveryRun()
{
    poll();
    if (m_fd >= 0)
        ::close(m_fd);
}

bool DeliveryRun::poll()
{
    if (m_ended)
        return true;
    char buffer[4096];
    while (m_fd >= 0) {
        const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
        if (n > 0) {
            m_output.append(buffer,
                            std::min<qsizetype>(n, std::max<qsizetype>(OutputLimit - m_output.size(), 0)));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0) {
            ::close(m_fd);
            m_fd = -1;
        }
        break;
    }
    int wstatus = 0;
    const pid_t reaped = ::waitpid(m_pid, &wstatus, WNOHANG);
    if (reaped == m_pid) {
        m_ended = true;
        m_status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -WTERMSIG(wstatus);
    } else if (reaped < 0 && errno == ECHILD) {
        // Reaped by someone else's wait for any child: its end is all there is to know.
        m_ended = true;
    }
    return m_ended;
}

bool DeliveryRun::waitFor(std::chrono::milliseconds limit)
{
    const auto giveUp = std::chrono::steady_clock::now() + limit;
    while (!poll()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            giveUp - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        // Woken by its output or its end (the pipe closes), else every 20 ms for the exit.
        pollfd p { m_fd, POLLIN, 0 };
        ::poll(&p, m_fd >= 0 ? 1 : 0, int(std::min<long long>(left.count(), 20)));
    }
    return true;
}

} // namespace platform
