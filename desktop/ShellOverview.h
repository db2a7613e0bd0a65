#pragma once
// Whether GNOME Shell's overview is open (Super, the Activities corner). Under Wayland the overview
// takes the keyboard without the X focus ever leaving the program's window, so the window's own
// activation does not tell that the subject has left the test.

#include <QDBusVariant>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace platform {

class ShellOverview : public QObject
{
    Q_OBJECT
public:
    explicit ShellOverview(QObject *parent = nullptr);

    // Listens from now on where the session has a bus; nothing happens without one or without GNOME.
    void watch();
    bool active() const { return m_active; }

Q_SIGNALS:
    void changed(bool active);

private Q_SLOTS:
    void propertiesChanged(const QString &interface, const QVariantMap &changed,
                           const QStringList &invalidated);

private:
    void set(bool active);

    bool m_watching = false;
    bool m_active = false;
};

} // namespace platform
