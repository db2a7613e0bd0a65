#pragma once
// Runs the real zord-oc (and the small programs beside it) as a child of the test, in a real window on
// the X display of the test run, and drives it through XTest as a psychologist's keyboard and mouse
// would; xdotool only finds windows, reads their geometry and hands one the focus.
// Every wait is for a condition (a window, its focus, a line in the record, an exit), polled.

#include "XTestDriver.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace e2e {

namespace fs = std::filesystem;

// --- Files and text ---

// A shell command's standard output, without its last line end.
std::string run(const std::string &command);

// A fresh folder for one test.
fs::path makeTempDir();

std::string readFile(const fs::path &p);
bool writeFile(const fs::path &p, const std::string &bytes);
std::vector<std::string> splitLines(const std::string &text);
std::size_t count(const std::string &text, const std::string &what);
// Whether anything (a symbolic link included) is at `p`, and its permission bits.
bool present(const fs::path &p);
mode_t modeOf(const fs::path &p);

// zord-oc-records run with the shell words `args`: its exit status (124 when it hangs and is ended),
// standard output and standard error.
struct ToolResult
{
    int status = -1;
    std::string out;
    std::string err;
};
ToolResult recordsTool(const std::string &args);

// --- Waiting ---

void sleepMs(int ms);

// Polls `done` every 20 ms until it holds or `timeoutMs` have passed.
bool waitUntil(const std::function<bool()> &done, int timeoutMs = 5000);

// Whether the record file comes to hold at least `n` lines in time.
bool waitForLines(const fs::path &record, std::size_t n, int timeoutMs = 5000);

// The record file (.txt) the program made in `folder`, once it holds at least `n` lines; empty on
// timeout.
fs::path waitForRecord(const fs::path &folder, std::size_t n, int timeoutMs = 5000);
// The sessions table's lines (header included) once it holds at least `n` whole ones; the program
// appends its row only after the record's last line, so the record's 17 lines say nothing of it yet.
// Fewer, as they are, on timeout.
std::vector<std::string> waitForTableRows(const fs::path &table, std::size_t n, int timeoutMs = 10000);

// --- Processes ---

// The program under test: the build's, or another (an installed one) named by ZORD_OC_BINARY.
const std::string &programBinary();

bool haveDisplay();

struct Exit
{
    bool exited = false;
    int status = -1; // exit code, or -signal
};

// How a child starts. Its HOME, XDG_DATA_HOME (dir/data), XDG_CONFIG_HOME (dir/config) and
// XDG_RUNTIME_DIR lie in `dir`, its LC_ALL is C.UTF-8, and `env` goes over that: a value "" removes the
// variable.
struct Launch
{
    std::string binary {}; // empty: programBinary(); a name without a slash is looked up in PATH
    std::vector<std::string> args {};
    fs::path dir {}; // empty: a fresh one
    std::map<std::string, std::string> env {};
    int stdoutFd = -1; // -1: dir/stdout.txt
    bool stdinPipe = false; // the test writes it with Program::writeStdin; otherwise the test's own
    rlim_t fileSizeLimit = RLIM_INFINITY;
    fs::path cwd {}; // empty: the test's
};

// A child process with its standard output and error captured in its folder; killed at the end if it
// still runs.
class Program
{
public:
    explicit Program(Launch launch = {});
    ~Program();
    Program(const Program &) = delete;
    Program &operator=(const Program &) = delete;

    pid_t pid() const { return m_pid; }
    const fs::path &dir() const { return m_dir; }
    std::string out() const;
    std::string err() const;
    // Waits until standard error holds `text`; false on timeout or when the child ended without it.
    bool waitForErr(const std::string &text, int timeoutMs = 10000);

    std::string findWindow(const std::string &name, bool exact = false) const;
    // Waits for that window to be mapped; empty on timeout or when the program ended.
    std::string waitForWindow(const std::string &name = "Devazezavez irar", int timeoutMs = 15000,
                              bool exact = false);

    std::optional<Exit> poll();
    std::optional<Exit> waitExit(int timeoutMs = 10000);
    void signal(int sig);
    bool writeStdin(const std::string &bytes);

private:
    fs::path m_dir;
    pid_t m_pid = -1;
    int m_stdin = -1;
    std::optional<Exit> m_exit;
};

// The visible window of process `pid` whose title contains `name` (or equals it, with exact), if any.
std::string findWindowOf(pid_t pid, const std::string &name, bool exact = false);

// --- Keyboard, mouse and windows ---

// Into the window that has the keyboard: key names as xdotool spells them ("alt+space Up Return").
void keys(const std::string &keyNames);
void typeText(const std::string &utf8);

// Waits until the program has handled every key sent so far (as far as its X connection goes).
void settle();

// Waits until `window` has the keyboard, as the program gives it to its main window when it shows.
bool hasKeyboard(const std::string &window);

// Gives `window` the keyboard, as a click on a window manager's frame would, and waits until it has it.
::testing::AssertionResult focus(const std::string &window);

// A window's position on the screen and its size, without a window manager's frame; settled: once it
// stays put.
struct Geometry
{
    int x = 0, y = 0, width = 0, height = 0;
};
std::optional<Geometry> geometryOf(const std::string &window);
std::optional<Geometry> settledGeometry(const std::string &window);

// Screen size of the display.
std::pair<int, int> screenSize();

void screenshot(const fs::path &png);
// Pixels of exactly `hex` ("008000") in the screenshot's rectangle at x, y of w x h.
int pixelsOfColour(const fs::path &png, int x, int y, int w, int h, const std::string &hex);
// Taken once the screen is painted: two shots in a row with the same pixels.
void screenshotWhenPainted(const fs::path &png);

// --- The program's window menu, About box and registration ---

// Alt+Space opens the window menu; without a window manager it is the program's.
::testing::AssertionResult openWindowMenu(pid_t pid);
// A right-click on the main window's free area, for a window manager that keeps Alt+Space.
::testing::AssertionResult openWindowMenuByRightClick(pid_t pid);

enum class MenuBy { AltSpace, RightClick };

// "О программе", the window menu's last item; `box` gets the About box's window.
::testing::AssertionResult openAboutBox(pid_t pid, std::string *box = nullptr, MenuBy by = MenuBy::AltSpace);

// Clicks the About box's OK once the box stays put (where no window manager gives the box the keyboard,
// a click is the one way to it), then waits until the box is gone and the main window has the keyboard.
::testing::AssertionResult pressAboutOk(pid_t pid);

// The About box and its OK, then the subject's code and name typed in, the name as given (keys of the
// driver's own, not the layout's, whose positions the name box may read); the Enter that registers is
// the caller's.
::testing::AssertionResult fillRegistration(pid_t pid, const std::string &code, const std::string &name);

// fillRegistration and the Enter: lines R1-R4 are on their way.
::testing::AssertionResult registerSubject(pid_t pid, const std::string &code, const std::string &name);

// A window manager (openbox) on the display for as long as it lives; running() is false where none
// is installed or it did not take the screen.
class WindowManager
{
public:
    WindowManager();
    ~WindowManager();
    WindowManager(const WindowManager &) = delete;
    WindowManager &operator=(const WindowManager &) = delete;

    bool running() const { return m_running; }

private:
    pid_t m_pid = -1;
    bool m_running = false;
};

// The display's keymap as `setxkbmap -layout LAYOUTS` makes it, for as long as it lives; then the
// keymap the display had (by its rules, model, layouts, variants and options) and its locked group and
// modifiers again, for the tests after on the same display.
class KeyboardLayouts
{
public:
    explicit KeyboardLayouts(const std::string &layouts);
    ~KeyboardLayouts();
    KeyboardLayouts(const KeyboardLayouts &) = delete;
    KeyboardLayouts &operator=(const KeyboardLayouts &) = delete;

    // Whether the display now has those layouts.
    bool active() const { return m_active; }

private:
    std::map<std::string, std::string> m_before;
    XTestDriver::Locks m_locks;
    bool m_active = false;
};

} // namespace e2e

#define REQUIRE_DISPLAY()                                                                                    \
    do {                                                                                                     \
        if (!e2e::haveDisplay())                                                                             \
            GTEST_SKIP() << "no X display (scripts/test runs these under xvfb-run)";                         \
    } while (0)
