// Stands in for a desktop's services on a session bus of the test's own: the idle inhibitors (GNOME's
// session manager, the freedesktop screen saver), each call one line on standard output as it comes,
// and GNOME Shell's overview, opened and closed by the lines "overview 1" and "overview 0" on standard
// input; a read of its state is the line "overview asked".

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QSocketNotifier>
#include <QVariantMap>

#include <cstdio>
#include <unistd.h>

namespace {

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
        say(QStringLiteral("gnome Inhibit app=%1 window=%2 flags=%3 reason=%4 -> 41")
                .arg(app)
                .arg(window != 0 ? QStringLiteral("set") : QStringLiteral("0"))
                .arg(flags)
                .arg(reason));
        return 41;
    }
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
            if (l.startsWith("overview "))
                shell.setOverview(l.endsWith('1'));
    });
    say(QStringLiteral("ready"));
    return QCoreApplication::exec();
}

#include "desktop_services.moc"
