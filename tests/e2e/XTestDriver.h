#pragma once
// Keyboard and mouse of the e2e tests, through XTest on the test run's X display.
//
// Text is typed with keysyms that are mapped before the text and not moved while it is typed: every
// character gets a key code of its own, kept for the display's life unless the spare codes run out
// (then a code a driver took for a character the text does not need is taken back), the program is
// made to take in the new keymap
// (its read of the map after the change, seen through the RECORD extension, and a _NET_WM_PING
// round trip behind it), and only then are the keys sent; RECORD then shows whether each key reached
// the program's connection as sent. Remapping one spare key code per character, as `xdotool type`
// does, races the client, which reads the map after it has changed again, and drops letters.

#include <chrono>
#include <string>
#include <sys/types.h>

namespace e2e {

class XTestDriver
{
public:
    using Instant = std::chrono::steady_clock::time_point;

    // One connection for the whole test program; fails the process when there is no display.
    static XTestDriver &instance();

    // Types UTF-8 text into the window that has the keyboard; false when the program did not take in
    // the keymap for it in time (nothing is typed then), or when a key sent did not reach the
    // program's connection as sent (said on stderr: then the driver or the server lost it, not the
    // program).
    bool type(const std::string &utf8);
    // As type, but every character through a key code of the driver's own, none of the layout's: the
    // text arrives as given, as from an input method, whatever the program makes of a key's position.
    bool typeAsGiven(const std::string &utf8);

    // xdotool-style key names, separated by blanks, modifiers joined with "+": "alt+space Up Return".
    // False on a name that is no key.
    bool keys(const std::string &spec);

    // Presses and releases the key of this XKB name ("AB09", "KPDL") as it is, the keymap untouched, so
    // that it types what the active group gives it, with Shift held where asked; false when the keymap
    // has no such key, or when the key did not reach the program's connection as sent.
    bool pressKey(const std::string &xkbKeyName, bool shift = false);
    // The key code of the key of this XKB name; 0 if there is none.
    unsigned keyCode(const std::string &xkbKeyName);

    // The keyboard's locked group (0 is the first) and locked modifiers (a core modifier mask).
    struct Locks
    {
        unsigned group = 0, modifiers = 0;
    };
    Locks locks();
    void setLocks(const Locks &locks);
    // Whether the modifier that this key locks ("Num_Lock") is locked now.
    bool locked(const std::string &keysymName);

    // After the keymap was replaced from outside: the key codes given to characters are gone with it.
    void keymapReplaced();

    // One key down or up by its keysym name ("F1", "Right"); the instant just after the server took it.
    Instant keyDown(const std::string &name);
    Instant keyUp(const std::string &name);

    void moveTo(int x, int y);
    void click(int button = 1);
    struct Point
    {
        int x = 0, y = 0;
        bool operator==(const Point &) const = default;
    };
    // Where the server has the pointer.
    Point pointer();
    // Whether the cursor the server shows now has no visible pixel.
    bool cursorBlank();

    // Waits until the client that has the keyboard has handled every event sent to it so far; false
    // after timeoutMs, or when no client has the keyboard.
    bool roundTrip(int timeoutMs = 5000);

    // Waits until keys go to `window` (an X window id): it has the focus, or the focus follows the pointer
    // and the pointer is over it.
    bool waitForFocus(unsigned long window, int timeoutMs = 5000);
    bool keysReach(unsigned long window);
    // Where the focus and the pointer are, for a failure message.
    std::string describeFocus();

    // Waits until the process shows a pop-up (a menu) and has taken the keyboard for it.
    bool waitForPopup(pid_t pid, int timeoutMs = 5000);

    XTestDriver(const XTestDriver &) = delete;
    XTestDriver &operator=(const XTestDriver &) = delete;

private:
    XTestDriver();
    ~XTestDriver();
    struct Impl;
    Impl *d;
};

} // namespace e2e
