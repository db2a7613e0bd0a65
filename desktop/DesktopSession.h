#pragma once
// What the desktop says about its session beyond the window's focus: logind's session goes inactive on
// a switch to a text console or to another user, the screen saver locks the screen, and a critical
// notification is shown over a full-screen window. None of them need take the X focus from the window.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace platform {

class DesktopSession : public QObject
{
    Q_OBJECT
public:
    explicit DesktopSession(QObject *parent = nullptr);
    ~DesktopSession() override;

    // Listens from now on, on the buses that are there and answer; nothing happens without them.
    void watch();
    // logind's Active of this process's session (true where it cannot be asked).
    bool sessionActive() const { return m_sessionActive; }
    // Either screen saver's word: GNOME's or the freedesktop one.
    bool locked() const { return m_gnomeLocked || m_freedesktopLocked; }

Q_SIGNALS:
    void sessionActiveChanged(bool active);
    void lockedChanged(bool locked);
    // A notification of critical urgency was sent to the desktop's notification service.
    void criticalNotification(const QString &summary);

private Q_SLOTS:
    void sessionPropertiesChanged(const QString &interface, const QVariantMap &changed,
                                  const QStringList &invalidated);
    void gnomeSaverChanged(bool active);
    void freedesktopSaverChanged(bool active);

private:
    void watchLogind();
    void watchSession(const QString &path);
    void watchSavers();
    void watchNotifications();
    void setSessionActive(bool active);
    void setLocked(bool &which, bool active);
    void notifyCall(const QDBusMessage &call);

    class Monitor;
    bool m_watching = false;
    bool m_sessionActive = true;
    bool m_gnomeLocked = false;
    bool m_freedesktopLocked = false;
    Monitor *m_monitor = nullptr;
    std::optional<QDBusConnection> m_monitorBus;
};

} // namespace platform
