#pragma once
// The desktop session's D-Bus, for the few desktop services the program talks to.

#include <QDBusConnection>
#include <QString>

#include <chrono>
#include <optional>

namespace platform {

// The session bus, on the one connection our desktop services share, only where the session has one:
// never started for us (an autolaunched bus would outlive the program and serve nothing of the
// desktop's), and never one that does not answer (see busIsSilent).
std::optional<QDBusConnection> sessionBus();
// The session bus's address: DBUS_SESSION_BUS_ADDRESS, else the bus in XDG_RUNTIME_DIR; empty for none.
QString sessionBusAddress();
// The system bus by the same rules, on a connection of its own (for logind).
std::optional<QDBusConnection> systemBus();

// Whether the bus at a D-Bus `address` takes the connection and then says nothing for `bound` (a hung or
// stopped daemon): libdbus would wait on it without end, in Qt's one D-Bus thread. False where nothing
// listens or for a transport other than a local socket, which libdbus is left to try as it does.
bool busIsSilent(const QString &address, std::chrono::milliseconds bound);

// Before the application is made: a session bus, or an accessibility bus (AT_SPI_BUS_ADDRESS, else
// `screenAccessibilityBus`, the X screen's AT_SPI_BUS), that is silent is hidden from the process, so
// that neither Qt's accessibility bridge nor our own calls wait on it; stderr says so.
void hideSilentBuses(const QString &screenAccessibilityBus);

} // namespace platform
