#include "desktop/SessionBus.h"

#include "storage/RecordSinks.h"

#include <QFileInfo>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform {

namespace {

void tellSilent(const char *bus, const QString &address, const char *consequence)
{
    tellStderr(QStringLiteral("zord-oc: the %1 bus at %2 does not answer; %3\n")
                   .arg(QLatin1String(bus), address, QLatin1String(consequence)));
}

const char SessionConsequence[] = "the desktop's idle inhibitors, overview, lock and notifications go unused";

// A daemon answers within milliseconds; a loaded machine is given far more.
constexpr std::chrono::milliseconds AnswerBound(2000);

// libdbus fails at once on this address, and so does everything that asks for the bus.
constexpr char Disabled[] = "disabled:";

} // namespace

QString sessionBusAddress()
{
    QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    if (address.isEmpty()) {
        const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        if (!runtime.isEmpty() && QFileInfo(runtime + QStringLiteral("/bus")).exists())
            address = QStringLiteral("unix:path=") + runtime + QStringLiteral("/bus");
    }
    return address;
}

namespace {

enum class Probe { Unreachable, Answers, Silent };

// One unix socket, as libdbus would connect to it: the start of the handshake (a NUL and an AUTH
// without a mechanism, which a daemon rejects with the mechanisms it has) and any reply or close in time.
Probe probeUnixSocket(const QByteArray &name, bool abstract, std::chrono::milliseconds bound)
{
    sockaddr_un sa {};
    sa.sun_family = AF_UNIX;
    const std::size_t offset = abstract ? 1 : 0;
    if (name.isEmpty() || offset + static_cast<std::size_t>(name.size()) >= sizeof sa.sun_path)
        return Probe::Unreachable;
    std::memcpy(sa.sun_path + offset, name.constData(), static_cast<std::size_t>(name.size()));
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset
                                               + static_cast<std::size_t>(name.size()) + (abstract ? 0 : 1));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return Probe::Unreachable;
    // A full backlog (EAGAIN) is a listener that does not accept: libdbus would block on it.
    const bool refused
        = ::connect(fd, reinterpret_cast<const sockaddr *>(&sa), length) != 0 && errno != EAGAIN;
    Probe result = refused ? Probe::Unreachable : Probe::Silent;
    static const char hello[] = "\0AUTH\r\n";
    if (!refused
        && ::send(fd, hello, sizeof hello - 1, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof hello - 1)) {
        const auto deadline = std::chrono::steady_clock::now() + bound;
        pollfd p { fd, POLLIN, 0 };
        int ready = -1;
        while (ready < 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() < 0)
                break;
            ready = ::poll(&p, 1, static_cast<int>(left.count()));
            if (ready < 0 && errno != EINTR)
                break;
        }
        if (ready > 0)
            result = Probe::Answers;
    }
    ::close(fd);
    return result;
}

} // namespace

bool busIsSilent(const QString &address, std::chrono::milliseconds bound)
{
    // As libdbus: the first of the addresses that takes the connection is the bus.
    for (const QString &entry : address.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        if (!entry.startsWith(QLatin1String("unix:")))
            return false;
        QByteArray path, abstract;
        for (const QString &pair : entry.mid(5).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const QByteArray key = pair.section(QLatin1Char('='), 0, 0).toLatin1();
            const QByteArray value
                = QByteArray::fromPercentEncoding(pair.section(QLatin1Char('='), 1).toUtf8());
            if (key == "path")
                path = value;
            else if (key == "abstract")
                abstract = value;
        }
        const Probe probe
            = !path.isEmpty() ? probeUnixSocket(path, false, bound) : probeUnixSocket(abstract, true, bound);
        if (probe != Probe::Unreachable)
            return probe == Probe::Silent;
    }
    return false;
}

namespace {

// The bus at `address` on the one connection `name`, unless it is silent; a bus found silent is told
// once and not asked again, by any of our services.
std::optional<QDBusConnection> busAt(const QString &address, const QString &name, bool &silent,
                                     const char *kind, const char *consequence)
{
    if (QDBusConnection known(name); known.isConnected())
        return known;
    if (address.isEmpty() || silent)
        return std::nullopt;
    if (busIsSilent(address, AnswerBound)) {
        silent = true;
        tellSilent(kind, address, consequence);
        return std::nullopt;
    }
    QDBusConnection bus = QDBusConnection::connectToBus(address, name);
    if (!bus.isConnected())
        return std::nullopt;
    return bus;
}

} // namespace

std::optional<QDBusConnection> sessionBus()
{
    // One connection for all our services, apart from Qt's own.
    static bool silent = false;
    return busAt(sessionBusAddress(), QStringLiteral("zord-oc-desktop"), silent, "session",
                 SessionConsequence);
}

std::optional<QDBusConnection> systemBus()
{
    static bool silent = false;
    QString address = qEnvironmentVariable("DBUS_SYSTEM_BUS_ADDRESS");
    // libdbus's own default.
    if (address.isEmpty() && QFileInfo::exists(QStringLiteral("/var/run/dbus/system_bus_socket")))
        address = QStringLiteral("unix:path=/var/run/dbus/system_bus_socket");
    return busAt(address, QStringLiteral("zord-oc-system"), silent, "system",
                 "a switch to another console or user goes unnoticed");
}

void hideSilentBuses(const QString &screenAccessibilityBus)
{
    const QString session = sessionBusAddress();
    if (!session.isEmpty() && busIsSilent(session, AnswerBound)) {
        qputenv("DBUS_SESSION_BUS_ADDRESS", Disabled);
        tellSilent("session", session, SessionConsequence);
    }
    // Qt's bridge takes the variable first, and then no other bus.
    const QString accessibility = qEnvironmentVariableIsSet("AT_SPI_BUS_ADDRESS")
        ? qEnvironmentVariable("AT_SPI_BUS_ADDRESS")
        : screenAccessibilityBus;
    if (!accessibility.isEmpty() && busIsSilent(accessibility, AnswerBound)) {
        qputenv("AT_SPI_BUS_ADDRESS", Disabled);
        tellSilent("accessibility", accessibility, "the program runs without it");
    }
}

} // namespace platform
