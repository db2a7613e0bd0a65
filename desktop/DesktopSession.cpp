/*
 * Turns what three D-Bus sources say into Qt signals: logind's session activity, the lock state of
 * two screen savers, and critical notifications. One call to watch() starts all three; after that
 * the work is asynchronous, driven by replies and bus signals. Activity and lock state pass
 * through setters that emit only on a real change, while each critical notification is passed on.
 * Notifications need a bus connection of their own, closed by the destructor or when the bus
 * refuses monitoring. Where a bus or service does not answer, the starting state stands: active
 * and unlocked.
 */
#include "desktop/DesktopSession.h"

#include "desktop/SessionBus.h"
#include "timing/TimingTrace.h"

#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QDBusVirtualObject>

#include <unistd.h>

namespace platform {

namespace {

const QString Login = QStringLiteral("org.freedesktop.login1");
const QString LoginPath = QStringLiteral("/org/freedesktop/login1");
const QString LoginManager = QStringLiteral("org.freedesktop.login1.Manager");
const QString LoginSession = QStringLiteral("org.freedesktop.login1.Session");
const QString LoginUser = QStringLiteral("org.freedesktop.login1.User");
const QString Properties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString Notifications = QStringLiteral("org.freedesktop.Notifications");

// Runs `then` only on a valid reply of type T; an error or a reply of another type is dropped, so
// the caller's state stays as it was. The watcher is a child of `context`, so a context destroyed
// first takes the pending callback with it.
template<typename T, typename F>
void whenAnswered(const QDBusConnection &bus, const QDBusMessage &call, QObject *context, F then)
{
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
                     [then](QDBusPendingCallWatcher *w) {
                         const QDBusPendingReply<T> reply = *w;
                         if (reply.isValid())
                             then(reply.value());
                         w->deleteLater();
                     });
}

// The urgency hint of a Notify call's hints (its seventh argument): 2 is critical.
bool critical(const QDBusMessage &call)
{
    // Too few arguments, or hints that did not arrive as a marshalled D-Bus value, count as not
    // critical.
    const QList<QVariant> args = call.arguments();
    if (args.size() < 7 || !args[6].canConvert<QDBusArgument>())
        return false;
    QVariantMap hints;
    args[6].value<QDBusArgument>() >> hints;
    // A missing hint gives an invalid variant, which also counts as not critical.
    const QVariant urgency = hints.value(QStringLiteral("urgency"));
    return urgency.isValid() && urgency.toInt() == 2;
}

} // namespace

// A monitoring connection gets every message its rules match, method calls to others among them; each
// is taken here, so that Qt never answers one (a monitor may send nothing).
class DesktopSession::Monitor : public QDBusVirtualObject
{
public:
    // The owner is the QObject parent too, so the plain pointer stays good for the monitor's whole
    // life.
    explicit Monitor(DesktopSession *owner) : QDBusVirtualObject(owner), m_owner(owner) { }
    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &) override
    {
        if (message.type() == QDBusMessage::MethodCallMessage && message.interface() == Notifications
            && message.member() == QStringLiteral("Notify"))
            m_owner->notifyCall(message);
        return true;
    }

private:
    DesktopSession *m_owner;
};

DesktopSession::DesktopSession(QObject *parent) : QObject(parent) { }

DesktopSession::~DesktopSession()
{
    // Dropping the QDBusConnection handle alone would leave the named connection open in Qt's
    // registry; it has to be closed by name.
    if (m_monitorBus)
        QDBusConnection::disconnectFromBus(m_monitorBus->name());
}

void DesktopSession::watch()
{
    // Later calls do nothing: a second pass would connect the slots again and set up another
    // monitor.
    if (m_watching)
        return;
    m_watching = true;
    watchLogind();
    watchSavers();
    watchNotifications();
}

void DesktopSession::watchLogind()
{
    std::optional<QDBusConnection> bus = systemBus();
    if (!bus)
        return;
    // This process's session; started outside one (from a service, say), the session of its user's
    // display, where that user sees the program.
    QDBusMessage byPid
        = QDBusMessage::createMethodCall(Login, LoginPath, LoginManager, QStringLiteral("GetSessionByPID"));
    // The cast makes the argument a D-Bus uint32, the type logind's method takes; a plain pid_t
    // would go out signed.
    byPid << static_cast<uint>(::getpid());
    // Not whenAnswered, because here a failed reply matters: it starts the fallback through the
    // user. The lambda copies the connection, as the local optional is gone by the time the reply
    // comes.
    auto *watcher = new QDBusPendingCallWatcher(bus->asyncCall(byPid), this);
    connect(
        watcher, &QDBusPendingCallWatcher::finished, this, [this, bus = *bus](QDBusPendingCallWatcher *w) {
            const QDBusPendingReply<QDBusObjectPath> reply = *w;
            w->deleteLater();
            if (reply.isValid())
                return watchSession(reply.value().path());
            QDBusMessage byUser
                = QDBusMessage::createMethodCall(Login, LoginPath, LoginManager, QStringLiteral("GetUser"));
            byUser << static_cast<uint>(::getuid());
            whenAnswered<QDBusObjectPath>(bus, byUser, this, [this, bus](const QDBusObjectPath &user) {
                QDBusMessage display
                    = QDBusMessage::createMethodCall(Login, user.path(), Properties, QStringLiteral("Get"));
                display << LoginUser << QStringLiteral("Display");
                whenAnswered<QDBusVariant>(bus, display, this, [this](const QDBusVariant &v) {
                    // (so): the session's id and path.
                    QString id;
                    QDBusObjectPath path;
                    const QDBusArgument arg = v.variant().value<QDBusArgument>();
                    arg.beginStructure();
                    arg >> id >> path;
                    arg.endStructure();
                    // An empty id means the user has no display session; nothing is then watched
                    // and the session goes on counting as active.
                    if (!id.isEmpty())
                        watchSession(path.path());
                });
            });
        });
}

void DesktopSession::watchSession(const QString &path)
{
    std::optional<QDBusConnection> bus = systemBus();
    if (!bus || path.isEmpty())
        return;
    // Subscribed before the value is asked for, so no change falls between the two. If Active
    // turns false before logind handles the Get, the reply says false; if after, the signal does.
    // Hearing the same value twice is harmless, as setSessionActive ignores repeats.
    bus->connect(Login, path, Properties, QStringLiteral("PropertiesChanged"), this,
                 SLOT(sessionPropertiesChanged(QString, QVariantMap, QStringList)));
    QDBusMessage get = QDBusMessage::createMethodCall(Login, path, Properties, QStringLiteral("Get"));
    get << LoginSession << QStringLiteral("Active");
    whenAnswered<QDBusVariant>(*bus, get, this,
                               [this](const QDBusVariant &v) { setSessionActive(v.variant().toBool()); });
}

void DesktopSession::sessionPropertiesChanged(const QString &interface, const QVariantMap &changed,
                                              const QStringList &)
{
    // The signal covers every interface and property of the session object, so changes to anything
    // but the session's Active are passed over.
    if (interface == LoginSession && changed.contains(QStringLiteral("Active")))
        setSessionActive(changed.value(QStringLiteral("Active")).toBool());
}

void DesktopSession::watchSavers()
{
    std::optional<QDBusConnection> bus = sessionBus();
    if (!bus)
        return;
    const QString gnome = QStringLiteral("org.gnome.ScreenSaver");
    const QString freedesktop = QStringLiteral("org.freedesktop.ScreenSaver");
    bus->connect(gnome, QStringLiteral("/org/gnome/ScreenSaver"), gnome, QStringLiteral("ActiveChanged"),
                 this, SLOT(gnomeSaverChanged(bool)));
    bus->connect(freedesktop, QStringLiteral("/org/freedesktop/ScreenSaver"), freedesktop,
                 QStringLiteral("ActiveChanged"), this, SLOT(freedesktopSaverChanged(bool)));
    // The state now, for a lock that came before the signal was listened to.
    whenAnswered<bool>(*bus,
                       QDBusMessage::createMethodCall(gnome, QStringLiteral("/org/gnome/ScreenSaver"), gnome,
                                                      QStringLiteral("GetActive")),
                       this, [this](bool active) { gnomeSaverChanged(active); });
    whenAnswered<bool>(*bus,
                       QDBusMessage::createMethodCall(freedesktop,
                                                      QStringLiteral("/org/freedesktop/ScreenSaver"),
                                                      freedesktop, QStringLiteral("GetActive")),
                       this, [this](bool active) { freedesktopSaverChanged(active); });
}

void DesktopSession::gnomeSaverChanged(bool active)
{
    // Each saver has its own flag, so one reporting "off" cannot cancel a lock the other still
    // holds.
    setLocked(m_gnomeLocked, active);
}

void DesktopSession::freedesktopSaverChanged(bool active)
{
    setLocked(m_freedesktopLocked, active);
}

void DesktopSession::watchNotifications()
{
    // A notification is a call to the desktop's service, which only a monitor of the bus sees; a
    // session bus lets a connection of the bus's own user become one. A connection of its own, as a
    // monitor can send nothing more.
    if (!sessionBus())
        return;
    QDBusConnection bus
        = QDBusConnection::connectToBus(sessionBusAddress(), QStringLiteral("zord-oc-notifications"));
    if (!bus.isConnected())
        return;
    // Kept before the answer to BecomeMonitor is known, since both the refusal branch below and
    // the destructor close the connection through it.
    m_monitorBus = bus;
    m_monitor = new Monitor(this);
    // SubPath from the root hands the monitor messages for any object path, so the path a Notify
    // call is addressed to does not matter.
    bus.registerVirtualObject(QStringLiteral("/"), m_monitor, QDBusConnection::SubPath);
    QDBusMessage become = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus.Monitoring"), QStringLiteral("BecomeMonitor"));
    // Sent to the service's name: GNOME's service passes each call on to the shell, a second Notify.
    become << QStringList { QStringLiteral("type='method_call',destination='org.freedesktop.Notifications',"
                                           "interface='org.freedesktop.Notifications',member='Notify'") }
           << 0u;
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(become), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        const QDBusPendingReply<> reply = *w;
        w->deleteLater();
        if (!reply.isError()) {
            traceTimingNote("desktop notifications watched");
            return;
        }
        traceTimingNote("desktop notifications not seen: the bus refused a monitor");
        // A refused connection is of no use, so it is closed at once; the reset keeps the
        // destructor from closing it again.
        QDBusConnection::disconnectFromBus(m_monitorBus->name());
        m_monitorBus.reset();
    });
}

void DesktopSession::notifyCall(const QDBusMessage &call)
{
    if (!critical(call))
        return;
    const QList<QVariant> args = call.arguments();
    // Notify's arguments begin with the application name, the replaced id and the icon, so the
    // summary is at index 3.
    const QString summary = args.size() > 3 ? args[3].toString() : QString();
    traceTimingNote("desktop critical notification");
    Q_EMIT criticalNotification(summary);
}

void DesktopSession::setSessionActive(bool active)
{
    // The state starts as true, so a first answer of "active" is silent and only a session found
    // inactive is announced.
    if (active == m_sessionActive)
        return;
    m_sessionActive = active;
    // Before what it brings, so that a loss it opens follows the desktop's word in the trace.
    traceTimingNote(active ? "desktop session active" : "desktop session inactive");
    Q_EMIT sessionActiveChanged(active);
}

// `which` refers to one of the two saver flags, and the signal follows their combination, not the
// single flag. With GNOME's flag already true, the freedesktop one turning true changes nothing;
// GNOME's turning false then still leaves the screen locked; only when the second turns false is
// lockedChanged(false) emitted. The flag is written before the signal, so a listener calling
// locked() gets the same answer.
void DesktopSession::setLocked(bool &which, bool active)
{
    const bool before = locked();
    which = active;
    if (locked() == before)
        return;
    traceTimingNote(locked() ? "desktop screen locked" : "desktop screen unlocked");
    Q_EMIT lockedChanged(locked());
}

} // namespace platform
