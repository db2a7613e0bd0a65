/*
 * Turns a termination signal or a lost X connection into an orderly close of the window. The
 * signal handler only sets a flag and writes a byte to a socket pair, whose other end a notifier
 * reads in the event loop, where widgets may be touched. The display's loss is known by Qt's
 * warning text; onMessage then closes the window, takes the status and ends the process.
 */
#include "desktop/Termination.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QSocketNotifier>
#include <QWidget>

#include <csignal>
#include <fcntl.h>
#include <optional>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

namespace {
// Stays -1 when the pair can't be made, and the signals then keep the action they had.
int g_signalPipe[2] = { -1, -1 };
volatile std::sig_atomic_t g_requested = 0;

QPointer<QWidget> g_displayWindow;
std::function<int()> g_end;
std::optional<int> g_endStatus;
QtMessageHandler g_nextMessage = nullptr;
bool g_displayGone = false;

// Qt's own words just before its exit(1).
bool displayLossMessage(QtMsgType type, const QString &text)
{
    return type == QtWarningMsg && text.startsWith(QLatin1String("The X11 connection broke"));
}

void onMessage(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (g_nextMessage)
        g_nextMessage(type, context, text);
    if (!displayLossMessage(type, text))
        return;
    // Returning would let Qt's exit(1) run: the process ends here, once the close is done.
    if (!g_endStatus && !g_displayGone) {
        // Set before close(), so that the same warning coming during it does not close again.
        g_displayGone = true;
        g_requested = 1;
        if (g_displayWindow)
            g_displayWindow->close();
    }
    if (!g_endStatus)
        g_endStatus = g_end ? g_end() : 1;
    ::_exit(*g_endStatus);
}

extern "C" void onTerminationSignal(int)
{
    g_requested = 1;
    const char c = 1;
    // The byte waits in the socket until a notifier exists, so an early signal is not lost. This
    // end is non-blocking, so a full buffer can't hang the handler.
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

void closeOnDisplayLoss(QWidget *window, std::function<int()> end)
{
    g_displayWindow = window;
    g_end = std::move(end);
    // Qt returns its default handler when no other was set, so a non-null value means onMessage is
    // in place.
    if (!g_nextMessage)
        g_nextMessage = qInstallMessageHandler(onMessage);
}

int endedWith(int status)
{
    // From here a lost display skips both the close and the end function and exits with this
    // status.
    g_end = nullptr;
    g_endStatus = status;
    return status;
}

bool terminationRequested()
{
    return g_requested != 0;
}

} // namespace platform
