#pragma once
// What the program asks of the desktop it runs on: sounds, the keyboard group, the screen, the pointer,
// message boxes, the window system's clock and keymap, the screen saver and the desktop's overview.
// X11Desktop carries it out over Qt and X11; the tests' RecordingDesktop only records it.

#include "desktop/core/SeparatorKeys.h"

#include <QByteArray>
#include <QHash>
#include <QKeyEvent>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>

namespace platform {

class KeepAwake;
class DesktopSession;
class ShellOverview;
// The key a key event came from, by its XKB name ("AD01"), and whether Caps Lock was on with it.
struct KeyPosition
{
    QByteArray name; // empty where the keymap cannot be asked
    bool capsLock = false;
};

// The window menu's commands, as WindowMenuCommand is given them.
inline constexpr std::uint32_t SC_MINIMIZE = 0xF020;
inline constexpr std::uint32_t SC_MAXIMIZE = 0xF030;
inline constexpr std::uint32_t SC_CLOSE = 0xF060;
inline constexpr std::uint32_t SC_RESTORE = 0xF120;

class Desktop
{
public:
    virtual ~Desktop();

    // The window that fills the screen.
    void setMainWindow(QWidget *window) { m_mainWindow = window; }
    QWidget *mainWindow() const { return m_mainWindow; }

    // Starts the program's sound `name` (its resource name, in any case: "ID_START") through the sound
    // server and returns at once; nothing where there is no such sound or no server.
    virtual void playSound(const char *name) = 0;
    // Locks the keyboard group of the layout `layoutId` names ("00000409": US English, "00000419":
    // Russian), where the desktop lets a program lock it.
    virtual void lockKeyboardLayout(const char *layoutId) = 0;
    // While on, the main window covers the whole screen, the desktop's panels too; off, it is maximized.
    virtual void fillScreen(bool on) = 0;
    // Warps the pointer to (x, y) of the primary screen; where no program may move it (XWayland), hides
    // it until it is moved.
    virtual void movePointer(std::uint16_t x, std::uint16_t y) = 0;
    virtual void beep() = 0;
    // The primary screen in pixels.
    virtual QSize screenSize() = 0;
    // A message of our own for the psychologist, over `owner`, waiting for OK; its text can be selected
    // and copied.
    virtual void messageBox(QWidget *owner, const QString &text) = 0;

    // Application.Run's show: maximized, or covering the screen while fillScreen is on.
    virtual void showMainWindow(QWidget *window);

    // The window system's own millisecond clock now, the one its input events are stamped with;
    // nothing where it cannot be asked.
    virtual std::optional<std::uint32_t> windowSystemTimeMs() { return std::nullopt; }

    // The key codes of the keyboard's "," and "." keys and the keypad's separator, as its key events
    // carry them (QKeyEvent::nativeScanCode); none where the keymap cannot be asked.
    virtual SeparatorKeys separatorKeys() { return {}; }
    // Where a key event's key sits on the keyboard, by the event's key code and state.
    virtual KeyPosition keyPosition(const QKeyEvent &event)
    {
        (void)event;
        return {};
    }

    // While on, the screen neither blanks nor locks for want of input (see KeepAwake).
    virtual void keepAwake(bool on) = 0;

    // The layout of the keyboard group now active, as the window system names it ("ru", "us"); empty
    // where it cannot be asked. A desktop may keep its own group whatever the program locked.
    virtual QString activeKeyboardLayout() { return {}; }
    // The group the keyboard had before the program's first lockKeyboardLayout, locked again.
    virtual void restoreKeyboardLayout() { }

    // From now on, `changed` hears when the desktop's own overview (GNOME's, on Super) opens and
    // closes; it takes the keyboard without taking the focus from the window under Wayland.
    virtual void watchDesktopOverview(std::function<void(bool open)> changed) { (void)changed; }

    // What the desktop says of its session beyond the window's focus (see DesktopSession).
    struct SessionEvents
    {
        std::function<void(bool active)> sessionActive; // logind's: false on a text console, another user
        std::function<void(bool locked)> screenLocked;
        std::function<void()> criticalNotification;
    };
    // From now on, `events` hears them; a desktop without the buses says nothing.
    virtual void watchDesktopSession(SessionEvents events) { (void)events; }

private:
    QPointer<QWidget> m_mainWindow;
};

// Shows and runs the calls for real.
class X11Desktop final : public Desktop
{
public:
    X11Desktop();
    ~X11Desktop() override;

    void playSound(const char *name) override;
    void lockKeyboardLayout(const char *layoutId) override;
    void fillScreen(bool on) override;
    void movePointer(std::uint16_t x, std::uint16_t y) override;
    void beep() override;
    QSize screenSize() override;
    void messageBox(QWidget *owner, const QString &text) override;
    void showMainWindow(QWidget *window) override;
    std::optional<std::uint32_t> windowSystemTimeMs() override;
    // Read from the server's keymap once: its key names stay with their codes when the layouts change.
    SeparatorKeys separatorKeys() override;
    KeyPosition keyPosition(const QKeyEvent &event) override;
    void keepAwake(bool on) override;
    QString activeKeyboardLayout() override;
    void restoreKeyboardLayout() override;
    void watchDesktopOverview(std::function<void(bool open)> changed) override;
    void watchDesktopSession(SessionEvents events) override;

private:
    // The server keymap's key names, read once: m_keyNames[i] names key code m_firstKeyCode + i.
    const QList<QByteArray> &keyNames();
    std::optional<QList<QByteArray>> m_keyNames;
    std::uint32_t m_firstKeyCode = 0;
    void applyFullScreen();
    bool underXWayland();
    std::optional<bool> m_underXWayland;
    ShellOverview *m_overview = nullptr;
    DesktopSession *m_session = nullptr;
    std::optional<unsigned> m_groupFound;
    // While the parked pointer is hidden (under XWayland, where it cannot be moved).
    QPointer<QObject> m_pointerHidden;
    struct Sounds;
    Sounds *m_sounds = nullptr;
    bool m_fillScreen = false;
    std::optional<SeparatorKeys> m_separatorKeys;
    KeepAwake *m_keepAwake = nullptr;
};

} // namespace platform
