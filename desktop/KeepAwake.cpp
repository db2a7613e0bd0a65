/*
 * Holds off the screen saver by several independent means at once. set() switches the X server's
 * saver directly and sends requests to two D-Bus services, whose cookies arrive later and are
 * needed to release them. m_on is the state that set() and the late replies share: a cookie that
 * comes after switching off is given straight back.
 */
#include "desktop/KeepAwake.h"

#include "desktop/SessionBus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

// Last: Xlib's macros would clash with the Qt headers.
#include "desktop/X11Display.h"
#include <X11/extensions/scrnsaver.h>

namespace platform {

namespace {

const QString Reason = QStringLiteral("A psychological test is under way");
const QString AppName = QStringLiteral("ZORD.OC");
constexpr unsigned GnomeInhibitIdle = 8;

void suspendXSaver(bool on)
{
    Display *dpy = x11Display();
    int event = 0, error = 0;
    if (!dpy || !XScreenSaverQueryExtension(dpy, &event, &error))
        return;
    XScreenSaverSuspend(dpy, on ? True : False);
    // Without the flush the request could sit in Xlib's buffer until some other call sends it.
    XFlush(dpy);
}

} // namespace

KeepAwake::KeepAwake(QObject *parent) : QObject(parent) { }

KeepAwake::~KeepAwake()
{
    if (m_on)
        set(false, 0);
}

void KeepAwake::set(bool on, unsigned long window)
{
    // Suspensions are counted by the X server for each client, so every True must be matched by
    // one False; ignoring repeats keeps them paired.
    if (on == m_on)
        return;
    m_on = on;
    suspendXSaver(on);
    if (on)
        inhibitOverDBus(window);
    else
        releaseOverDBus();
}

namespace {

// An inhibitor is a service whose object and interface share its name, with a call that gives a cookie
// and one that takes it back.
QDBusMessage inhibitorCall(const QString &service, const QString &method)
{
    // The object path is derived from the name: org.gnome.SessionManager gives
    // /org/gnome/SessionManager.
    return QDBusMessage::createMethodCall(
        service, QLatin1Char('/') + QString(service).replace(QLatin1Char('.'), QLatin1Char('/')), service,
        method);
}

const QString GnomeService = QStringLiteral("org.gnome.SessionManager");
const QString FreedesktopService = QStringLiteral("org.freedesktop.ScreenSaver");

} // namespace

void KeepAwake::inhibitOverDBus(unsigned long window)
{
    const std::optional<QDBusConnection> bus = sessionBus();
    if (!bus)
        return;
    // `bus` is used only while `ask` runs, so a reference will do; the reply handler outlives this
    // function and captures just `this` and the member pointer.
    auto ask = [this, &bus](const QDBusMessage &call, std::optional<unsigned> KeepAwake::*cookie) {
        auto *watcher = new QDBusPendingCallWatcher(bus->asyncCall(call), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this,
                [this, cookie](QDBusPendingCallWatcher *w) {
                    const QDBusPendingReply<unsigned> reply = *w;
                    w->deleteLater();
                    // No such service on this desktop: the other means stand.
                    if (reply.isError())
                        return;
                    this->*cookie = reply.value();
                    // The inhibition ended while the reply was on its way.
                    if (!m_on)
                        releaseOverDBus();
                });
    };
    QDBusMessage gnome = inhibitorCall(GnomeService, QStringLiteral("Inhibit"));
    gnome << AppName << static_cast<unsigned>(window) << Reason << GnomeInhibitIdle;
    ask(gnome, &KeepAwake::m_gnomeCookie);
    QDBusMessage freedesktop = inhibitorCall(FreedesktopService, QStringLiteral("Inhibit"));
    freedesktop << AppName << Reason;
    ask(freedesktop, &KeepAwake::m_freedesktopCookie);
}

void KeepAwake::releaseOverDBus()
{
    // A request still unanswered has no cookie yet; its reply handler calls here again once it has
    // one.
    if (!m_gnomeCookie && !m_freedesktopCookie)
        return;
    const std::optional<QDBusConnection> bus = sessionBus();
    if (!bus)
        return;
    const struct
    {
        const QString &service;
        const char *method;
        // The cookies are references to the members, so the reset below clears the real ones and
        // each is returned only once.
        std::optional<unsigned> &cookie;
    } held[] = { { GnomeService, "Uninhibit", m_gnomeCookie },
                 { FreedesktopService, "UnInhibit", m_freedesktopCookie } };
    for (const auto &h : held) {
        if (!h.cookie)
            continue;
        QDBusMessage call = inhibitorCall(h.service, QLatin1String(h.method));
        call << *h.cookie;
        bus->asyncCall(call);
        h.cookie.reset();
    }
}

} // namespace platform
