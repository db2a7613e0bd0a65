// Stands in for a desktop's idle inhibitors on a session bus of the test's own: GNOME's session manager
// and the freedesktop screen saver. Each call is one line on standard output, as it comes.

#include <QCoreApplication>
#include <QDBusConnection>
#include <QObject>

#include <cstdio>

namespace {

// Two objects on the session bus answer inhibit and release calls with fixed cookies and keep no
// state, so the lines written by say are the only trace of a call. Each line is flushed because a
// pipe would otherwise hold it back until the buffer fills. Nothing here ends the event loop, so
// the process serves until it is stopped from outside.
void say(const QString &line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

class SessionManager : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.SessionManager")
public Q_SLOTS:
    Q_SCRIPTABLE uint Inhibit(const QString &app, uint window, const QString &reason, uint flags)
    {
        // Only the presence of a window id is told, as the number itself can change between runs:
        // 0 gives "window=0", 5 gives "window=set".
        say(QStringLiteral("gnome Inhibit app=%1 window=%2 flags=%3 reason=%4 -> 41")
                .arg(app)
                .arg(window != 0 ? QStringLiteral("set") : QStringLiteral("0"))
                .arg(flags)
                .arg(reason));
        return 41;
    }
    // The cookie is printed as received, without a check against 41, so a wrong one shows in the
    // output.
    Q_SCRIPTABLE void Uninhibit(uint cookie) { say(QStringLiteral("gnome Uninhibit %1").arg(cookie)); }
};

class ScreenSaver : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public Q_SLOTS:
    Q_SCRIPTABLE uint Inhibit(const QString &app, const QString &)
    {
        say(QStringLiteral("freedesktop Inhibit app=%1 -> 7").arg(app));
        return 7;
    }
    Q_SCRIPTABLE void UnInhibit(uint cookie) { say(QStringLiteral("freedesktop UnInhibit %1").arg(cookie)); }
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QDBusConnection bus = QDBusConnection::sessionBus();
    SessionManager manager;
    ScreenSaver saver;
    const auto exported = QDBusConnection::ExportScriptableSlots;
    // The chain stops at the first failure, and the names are claimed last, when both objects can
    // already answer.
    if (!bus.registerObject(QStringLiteral("/org/gnome/SessionManager"), &manager, exported)
        || !bus.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &saver, exported)
        || !bus.registerService(QStringLiteral("org.gnome.SessionManager"))
        || !bus.registerService(QStringLiteral("org.freedesktop.ScreenSaver"))) {
        std::fprintf(stderr, "idle_inhibitors: cannot serve on the session bus\n");
        return 1;
    }
    // Written once both names are owned, so a reader that waits for this line can start its client
    // then.
    say(QStringLiteral("ready"));
    return QCoreApplication::exec();
}

#include "idle_inhibitors.moc"
