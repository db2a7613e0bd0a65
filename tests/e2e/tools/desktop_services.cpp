// Stands in for a desktop's services on a session bus of the test's own: the idle inhibitors (GNOME's
// session manager, the freedesktop screen saver), each call one line on standard output as it comes,
// and GNOME Shell's overview, opened and closed by the lines "overview 1" and "overview 0" on standard
// input; a read of its state is the line "overview asked". With --hold-inhibit an Inhibit is answered
// only at the line "answer inhibit", as a desktop slow to answer would.

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QList>
#include <QObject>
#include <QSocketNotifier>
#include <QVariantMap>

#include <cstdio>
#include <unistd.h>
#include <utility>

namespace {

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

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    Inhibitor::hold = QCoreApplication::arguments().contains(QStringLiteral("--hold-inhibit"));
    QDBusConnection bus = QDBusConnection::sessionBus();
    SessionManager manager;
    ScreenSaver saver;
    Shell shell;
    const auto exported = QDBusConnection::ExportScriptableSlots;
    if (!bus.registerObject(QStringLiteral("/org/gnome/SessionManager"), &manager, exported)
        || !bus.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &saver, exported)
        || !bus.registerObject(QStringLiteral("/org/gnome/Shell"), &shell,
                               QDBusConnection::ExportAllProperties)
        || !bus.registerService(QStringLiteral("org.gnome.SessionManager"))
        || !bus.registerService(QStringLiteral("org.freedesktop.ScreenSaver"))
        || !bus.registerService(QStringLiteral("org.gnome.Shell"))) {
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
