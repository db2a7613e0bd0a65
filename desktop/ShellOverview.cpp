/*
 * Mirrors one boolean property of the shell over D-Bus. watch() subscribes to the property's
 * changes and then asks for its present value; both paths end in set(), which drops repeats,
 * writes the trace and emits changed().
 */
#include "desktop/ShellOverview.h"

#include "desktop/SessionBus.h"
#include "timing/TimingTrace.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace platform {

namespace {

const QString Service = QStringLiteral("org.gnome.Shell");
const QString Path = QStringLiteral("/org/gnome/Shell");
const QString Properties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString Property = QStringLiteral("OverviewActive");

} // namespace

ShellOverview::ShellOverview(QObject *parent) : QObject(parent) { }

void ShellOverview::watch()
{
    if (m_watching)
        return;
    // Set before the bus is looked for, so a session without one is tried only once.
    m_watching = true;
    std::optional<QDBusConnection> bus = sessionBus();
    if (!bus)
        return;
    // Subscribed before the Get, so a change between the two is not lost.
    bus->connect(Service, Path, Properties, QStringLiteral("PropertiesChanged"), this,
                 SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
    // The state now, for an overview that opened before the signal was listened to.
    QDBusMessage get = QDBusMessage::createMethodCall(Service, Path, Properties, QStringLiteral("Get"));
    get << Service << Property;
    auto *watcher = new QDBusPendingCallWatcher(bus->asyncCall(get), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        const QDBusPendingReply<QDBusVariant> reply = *w;
        // An error reply, as when nobody owns the service name, leaves the state as it was.
        if (reply.isValid())
            set(reply.value().variant().toBool());
        w->deleteLater();
    });
}

void ShellOverview::propertiesChanged(const QString &interface, const QVariantMap &changed,
                                      const QStringList &)
{
    // The signal serves every interface at the path; the wanted one is spelled like the service.
    if (interface == Service && changed.contains(Property))
        set(changed.value(Property).toBool());
}

void ShellOverview::set(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    // Before what it brings, so that a loss it opens follows the shell's word in the trace.
    traceTimingNote(active ? "desktop overview open" : "desktop overview closed");
    Q_EMIT changed(active);
}

} // namespace platform
