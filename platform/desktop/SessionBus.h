#pragma once
// The desktop session's D-Bus, for the few desktop services the program talks to.

#include <QDBusConnection>
#include <QString>

#include <optional>

namespace platform {

// The session bus under the connection name `name`, only where the session has one: never started for
// us (an autolaunched bus would outlive the program and serve nothing of the desktop's).
std::optional<QDBusConnection> sessionBus(const QString &name);

} // namespace platform
