#pragma once
// Keeps the desktop from blanking or locking the screen while a session is under way: a subject who
// reads the instruction a little longer must not meet a lock that only the psychologist's password
// opens. Every means a desktop honours is asked, each where it is there: the X server's own saver and
// DPMS (suspended for this client, which the server undoes should the program end), and the session's
// idle inhibitors over D-Bus (GNOME's session manager; the freedesktop screen saver), which their
// services drop should the program end.

#include <QObject>
#include <QString>

#include <optional>

namespace platform {

class KeepAwake : public QObject
{
    Q_OBJECT
public:
    explicit KeepAwake(QObject *parent = nullptr);
    ~KeepAwake() override;

    // On from registration to the test end; off again at the closing screen and at the close.
    void set(bool on, unsigned long window);
    bool on() const { return m_on; }

private:
    void inhibitOverDBus(unsigned long window);
    void releaseOverDBus();

    bool m_on = false;
    // The cookies the inhibitors gave, once their replies came.
    std::optional<unsigned> m_gnomeCookie;
    std::optional<unsigned> m_freedesktopCookie;
};

} // namespace platform
