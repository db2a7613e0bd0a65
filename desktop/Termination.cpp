#include "desktop/Termination.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QSocketNotifier>
#include <QWidget>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

namespace {
int g_signalPipe[2] = { -1, -1 };
volatile std::sig_atomic_t g_requested = 0;

extern "C" void onTerminationSignal(int)
{
    g_requested = 1;
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &c, 1);
}
} // namespace

void installTerminationHandler()
{
    if (g_signalPipe[0] >= 0)
        return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0)
        return;
    ::fcntl(g_signalPipe[1], F_SETFL, O_NONBLOCK);
    struct sigaction sa = {};
    sa.sa_handler = onTerminationSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : { SIGTERM, SIGINT, SIGHUP, SIGQUIT })
        ::sigaction(sig, &sa, nullptr);
}

void closeOnTermination(QWidget *window)
{
    installTerminationHandler();
    if (g_signalPipe[0] < 0)
        return;
    auto *notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, window);
    QPointer<QWidget> target(window);
    QObject::connect(notifier, &QSocketNotifier::activated, window, [target] {
        char buf[16];
        [[maybe_unused]] const ssize_t n = ::read(g_signalPipe[0], buf, sizeof buf);
        if (target)
            target->close();
        // A box waiting for an answer would hold the end up.
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *dialog = qobject_cast<QDialog *>(w); dialog && dialog->isVisible())
                dialog->reject();
        }
    });
}

bool terminationRequested()
{
    return g_requested != 0;
}

} // namespace platform
