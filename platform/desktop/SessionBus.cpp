/*
 * Takes the session bus address from the environment, or else from the socket in the runtime
 * folder, and connects to it, giving nothing when either step fails.
 */
#include "platform/desktop/SessionBus.h"

#include <QFileInfo>

namespace platform {

std::optional<QDBusConnection> sessionBus(const QString &name)
{
    QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    if (address.isEmpty()) {
        const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        if (runtime.isEmpty() || !QFileInfo(runtime + QStringLiteral("/bus")).exists())
            return std::nullopt;
        // With XDG_RUNTIME_DIR at /run/user/1000 this gives unix:path=/run/user/1000/bus.
        address = QStringLiteral("unix:path=") + runtime + QStringLiteral("/bus");
    }
    QDBusConnection bus = QDBusConnection::connectToBus(address, name);
    if (!bus.isConnected())
        return std::nullopt;
    return bus;
}

} // namespace platform
