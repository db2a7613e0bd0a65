// Stands in for a desktop's services on a session bus of the test's own: the idle inhibitors (GNOME's
// session manager, the freedesktop screen saver), each call one line on standard output as it comes,
// and GNOME Shell's overview, opened and closed by the lines "overview 1" and "overview 0" on standard
// input; a read of its state is the line "overview asked". With --hold-inhibit an Inhibit is answered
// only at the line "answer inhibit", as a desktop slow to answer would. GNOME's screen saver locks and
// unlocks at "lock 1" and "lock 0" (a read of its state: "lock asked"); logind's session, served on the
// same bus for a program given it as its system bus, goes inactive and active at "active 0" and
// "active 1" (a look-up of the session: "session asked", a read of its state: "session state asked"); "notify
// critical" and "notify normal" send a notification of that urgency to the notification service, which is
// served here too and passes each on to the shell.

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QList>
#include <QObject>
#include <QSocketNotifier>
#include <QStringList>
#include <QVariantMap>

#include <cstdio>
#include <unistd.h>
#include <utility>

namespace {

// Three objects go on the session bus, and their slots turn incoming calls into lines through say,
// which flushes at once because stdout to a pipe is block-buffered and a waiting reader would
// otherwise see nothing. For Shell control runs the other way: a line on standard input changes
// its property, signals the change on the bus and is echoed on standard output. One event loop,
// started after registration, drives both directions.
void say(const QString &line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

// An inhibitor's replies, given at once or held until answer().
class Inhibitor : public QObject, protected QDBusContext
{
    Q_OBJECT
public:
    static inline bool hold = false;

    void answer()
    {
        for (const auto &[call, cookie] : std::as_const(m_held))
            QDBusConnection::sessionBus().send(call.createReply(cookie));
        m_held.clear();
    }

protected:
    // The cookie, said after `line`; a held call is said as such.
    uint give(const QString &line, uint cookie)
    {
        if (!hold) {
            say(QStringLiteral("%1 -> %2").arg(line).arg(cookie));
            return cookie;
        }
        setDelayedReply(true);
        m_held.append({ message(), cookie });
        say(QStringLiteral("%1 held").arg(line));
        return 0;
    }

private:
    QList<std::pair<QDBusMessage, uint>> m_held;
};

class SessionManager : public Inhibitor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.SessionManager")
public Q_SLOTS:
    Q_SCRIPTABLE uint Inhibit(const QString &app, uint window, const QString &reason, uint flags)
    {
        return give(QStringLiteral("gnome Inhibit app=%1 window=%2 flags=%3 reason=%4")
                        .arg(app)
                        .arg(window != 0 ? QStringLiteral("set") : QStringLiteral("0"))
                        .arg(flags)
                        .arg(reason),
                    41);
    }
    Q_SCRIPTABLE void Uninhibit(uint cookie) { say(QStringLiteral("gnome Uninhibit %1").arg(cookie)); }
};

class ScreenSaver : public Inhibitor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public Q_SLOTS:
    Q_SCRIPTABLE uint Inhibit(const QString &app, const QString &)
    {
        return give(QStringLiteral("freedesktop Inhibit app=%1").arg(app), 7);
    }
    Q_SCRIPTABLE void UnInhibit(uint cookie) { say(QStringLiteral("freedesktop UnInhibit %1").arg(cookie)); }
};

class Shell : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.Shell")
    Q_PROPERTY(bool OverviewActive READ overviewActive)
public:
    // Said, as the program asks it after it has subscribed: the signals sent from then on reach it.
    bool overviewActive() const
    {
        say(QStringLiteral("overview asked"));
        return m_overview;
    }
    void setOverview(bool open)
    {
        m_overview = open;
        QDBusMessage changed = QDBusMessage::createSignal(QStringLiteral("/org/gnome/Shell"),
                                                          QStringLiteral("org.freedesktop.DBus.Properties"),
                                                          QStringLiteral("PropertiesChanged"));
        changed << QStringLiteral("org.gnome.Shell")
                << QVariantMap { { QStringLiteral("OverviewActive"), open } } << QStringList();
        QDBusConnection::sessionBus().send(changed);
        say(QStringLiteral("overview %1").arg(open ? 1 : 0));
    }

private:
    bool m_overview = false;
};

class GnomeScreenSaver : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.ScreenSaver")
public:
    void setLocked(bool locked)
    {
        m_locked = locked;
        Q_EMIT ActiveChanged(locked);
        say(QStringLiteral("lock %1").arg(locked ? 1 : 0));
    }
Q_SIGNALS:
    Q_SCRIPTABLE void ActiveChanged(bool active);
public Q_SLOTS:
    Q_SCRIPTABLE bool GetActive()
    {
        say(QStringLiteral("lock asked"));
        return m_locked;
    }

private:
    bool m_locked = false;
};

const QString SessionPath = QStringLiteral("/org/freedesktop/login1/session/_31");

class LoginManager : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public Q_SLOTS:
    Q_SCRIPTABLE QDBusObjectPath GetSessionByPID(uint)
    {
        say(QStringLiteral("session asked"));
        return QDBusObjectPath(SessionPath);
    }
};

class LoginSession : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Session")
    Q_PROPERTY(bool Active READ active)
public:
    // Said, as the program reads it once it has subscribed to the session's changes.
    bool active() const
    {
        say(QStringLiteral("session state asked"));
        return m_active;
    }
    void setActive(bool active)
    {
        m_active = active;
        QDBusMessage changed
            = QDBusMessage::createSignal(SessionPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                         QStringLiteral("PropertiesChanged"));
        changed << QStringLiteral("org.freedesktop.login1.Session")
                << QVariantMap { { QStringLiteral("Active"), active } } << QStringList();
        QDBusConnection::sessionBus().send(changed);
        say(QStringLiteral("active %1").arg(active ? 1 : 0));
    }

private:
    bool m_active = true;
};

// As GNOME's: the service, on a connection of its own, passes each call on to the shell, which shows it.
class Notifications : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    explicit Notifications(bool shell) : m_shell(shell) { }

public Q_SLOTS:
    Q_SCRIPTABLE uint Notify(const QString &app, uint replaces, const QString &icon, const QString &summary,
                             const QString &body, const QStringList &actions, const QVariantMap &hints,
                             int timeout)
    {
        if (m_shell) {
            say(QStringLiteral("shown %1").arg(summary));
            return ++m_id;
        }
        QDBusMessage toShell = QDBusMessage::createMethodCall(
            QStringLiteral("org.gnome.Shell"), QStringLiteral("/org/freedesktop/Notifications"),
            QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
        toShell << app << replaces << icon << summary << body << actions << hints << timeout;
        connection().send(toShell);
        say(QStringLiteral("notified %1 urgency=%2")
                .arg(summary)
                .arg(hints.value(QStringLiteral("urgency")).toInt()));
        return ++m_id;
    }

private:
    bool m_shell;

private:
    uint m_id = 0;
};

// A notification as notify-send sends it, from a connection of its own as another program's would be.
void notify(bool critical)
{
    QDBusConnection sender
        = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("sender"));
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    call << QStringLiteral("notify-send") << 0u << QString()
         << (critical ? QStringLiteral("Battery low") : QStringLiteral("Mail")) << QString() << QStringList()
         << QVariantMap { { QStringLiteral("urgency"), QVariant::fromValue<uchar>(critical ? 2 : 1) } } << -1;
    sender.send(call);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    Inhibitor::hold = QCoreApplication::arguments().contains(QStringLiteral("--hold-inhibit"));
    QDBusConnection bus = QDBusConnection::sessionBus();
    SessionManager manager;
    ScreenSaver saver;
    Shell shell;
    GnomeScreenSaver gnomeSaver;
    LoginManager login;
    LoginSession loginSession;
    Notifications service(false), shown(true);
    QDBusConnection serviceBus
        = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("notification-service"));
    const auto exported = QDBusConnection::ExportScriptableSlots;
    if (!bus.registerObject(QStringLiteral("/org/gnome/SessionManager"), &manager, exported)
        || !bus.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &saver, exported)
        || !bus.registerObject(QStringLiteral("/org/gnome/Shell"), &shell,
                               QDBusConnection::ExportAllProperties)
        || !bus.registerService(QStringLiteral("org.gnome.SessionManager"))
        || !bus.registerService(QStringLiteral("org.freedesktop.ScreenSaver"))
        || !bus.registerObject(QStringLiteral("/org/gnome/ScreenSaver"), &gnomeSaver,
                               exported | QDBusConnection::ExportScriptableSignals)
        || !bus.registerObject(QStringLiteral("/org/freedesktop/login1"), &login, exported)
        || !bus.registerObject(SessionPath, &loginSession, QDBusConnection::ExportAllProperties)
        || !bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &shown, exported)
        || !serviceBus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &service, exported)
        || !serviceBus.registerService(QStringLiteral("org.freedesktop.Notifications"))
        || !bus.registerService(QStringLiteral("org.gnome.Shell"))
        || !bus.registerService(QStringLiteral("org.gnome.ScreenSaver"))
        || !bus.registerService(QStringLiteral("org.freedesktop.login1"))) {
        std::fprintf(stderr, "desktop_services: cannot serve on the session bus\n");
        return 1;
    }
    QSocketNotifier input(0, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char line[64] = {};
        const ssize_t n = ::read(0, line, sizeof line - 1);
        if (n <= 0) {
            input.setEnabled(false);
            return;
        }
        for (const QByteArray &l : QByteArray(line, n).split('\n'))
            if (l.startsWith("overview ")) {
                shell.setOverview(l.endsWith('1'));
            } else if (l.startsWith("lock ")) {
                gnomeSaver.setLocked(l.endsWith('1'));
            } else if (l.startsWith("active ")) {
                loginSession.setActive(l.endsWith('1'));
            } else if (l.startsWith("notify ")) {
                notify(l == "notify critical");
            } else if (l == "answer inhibit") {
                manager.answer();
                saver.answer();
                say(QStringLiteral("inhibit answered"));
            }
    });
    say(QStringLiteral("ready"));
    return QCoreApplication::exec();
}

#include "desktop_services.moc"
