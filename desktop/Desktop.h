#pragma once
// The few system calls the program makes, under the names and with the meanings the program was
// written against. X11Desktop carries them out over Qt and X11; the tests' RecordingDesktop only records
// them.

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
class ShellOverview;
// The key a key event came from, by its XKB name ("AD01"), and whether Caps Lock was on with it.
struct KeyPosition
{
    QByteArray name; // empty where the keymap cannot be asked
    bool capsLock = false;
};

class WindowMenu;

using HWND = std::uintptr_t;
using HMENU = WindowMenu *;
using HMODULE = void *;
using HKL = std::uintptr_t;

inline constexpr std::uint32_t SND_ASYNC = 0x0001;
inline constexpr std::uint32_t SND_RESOURCE = 0x40004;
inline constexpr std::uint32_t KLF_ACTIVATE = 0x0001;
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOW = 5;
inline constexpr std::uint32_t MF_STRING = 0x0000;
inline constexpr std::uint32_t MF_BYPOSITION = 0x0400;
inline constexpr std::uint32_t MF_SEPARATOR = 0x0800;
inline constexpr std::uint32_t MOUSEEVENTF_MOVE = 0x0001;
inline constexpr std::uint32_t MOUSEEVENTF_ABSOLUTE = 0x8000;

inline constexpr std::uint32_t SC_MINIMIZE = 0xF020;
inline constexpr std::uint32_t SC_MAXIMIZE = 0xF030;
inline constexpr std::uint32_t SC_CLOSE = 0xF060;
inline constexpr std::uint32_t SC_RESTORE = 0xF120;

// The one window FindWindowA knows: there is no taskbar window on this platform, so its handle
// stands for "the desktop's panels", which hiding means covering with the main window.
inline constexpr HWND TaskbarWindow = 1;

class Desktop
{
public:
    virtual ~Desktop();

    // The window that hiding the taskbar puts full screen.
    void setMainWindow(QWidget *window) { m_mainWindow = window; }
    QWidget *mainWindow() const { return m_mainWindow; }

    virtual bool PlaySoundA(const char *name, HMODULE module, std::uint32_t flags) = 0;
    virtual HKL LoadKeyboardLayoutA(const char *layoutId, std::uint32_t flags) = 0;
    virtual HWND FindWindowA(const char *className, const char *windowName) = 0;
    virtual bool ShowWindow(HWND window, int command) = 0;
    virtual void mouse_event(std::uint32_t flags, std::uint32_t dx, std::uint32_t dy, std::uint32_t data,
                             std::uintptr_t extraInfo)
        = 0;
    virtual bool MessageBeep(std::uint32_t type) = 0;
    // Screen.Width and Screen.Height: the primary screen in pixels.
    virtual QSize screenSize() = 0;
    // A message of our own for the psychologist, over `owner`, waiting for OK; its text can be selected
    // and copied.
    virtual void messageBox(QWidget *owner, const QString &text) = 0;

    // The main window's own window menu (see WindowMenu); the menu itself is real in both desktops.
    virtual HMENU GetSystemMenu(QWidget *window, bool revert);
    virtual bool InsertMenuA(HMENU menu, std::uint32_t position, std::uint32_t flags, std::uintptr_t id,
                             const char *text);

    // Application.Run's show: maximized, or full screen while the taskbar is hidden.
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
    // The group the keyboard had before the program's first LoadKeyboardLayoutA, locked again.
    virtual void restoreKeyboardLayout() { }

    // From now on, `changed` hears when the desktop's own overview (GNOME's, on Super) opens and
    // closes; it takes the keyboard without taking the focus from the window under Wayland.
    virtual void watchDesktopOverview(std::function<void(bool open)> changed) { (void)changed; }

private:
    QPointer<QWidget> m_mainWindow;
};

// Shows and runs the calls for real.
class X11Desktop final : public Desktop
{
public:
    X11Desktop();
    ~X11Desktop() override;

    bool PlaySoundA(const char *name, HMODULE module, std::uint32_t flags) override;
    HKL LoadKeyboardLayoutA(const char *layoutId, std::uint32_t flags) override;
    HWND FindWindowA(const char *className, const char *windowName) override;
    bool ShowWindow(HWND window, int command) override;
    void mouse_event(std::uint32_t flags, std::uint32_t dx, std::uint32_t dy, std::uint32_t data,
                     std::uintptr_t extraInfo) override;
    bool MessageBeep(std::uint32_t type) override;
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

private:
    // The server keymap's key names, read once: m_keyNames[i] names key code m_firstKeyCode + i.
    const QList<QByteArray> &keyNames();
    std::optional<QList<QByteArray>> m_keyNames;
    std::uint32_t m_firstKeyCode = 0;
    void applyFullScreen();
    bool underXWayland();
    std::optional<bool> m_underXWayland;
    ShellOverview *m_overview = nullptr;
    std::optional<unsigned> m_groupFound;
    // While the parked pointer is hidden (under XWayland, where it cannot be moved).
    QPointer<QObject> m_pointerHidden;
    struct Sounds;
    Sounds *m_sounds = nullptr;
    bool m_taskbarHidden = false;
    std::optional<SeparatorKeys> m_separatorKeys;
    KeepAwake *m_keepAwake = nullptr;
};

} // namespace platform
