#pragma once
// Runs the real zord-oc in a real window on the X display of the test run and drives it through XTest,
// as a psychologist's keyboard and mouse would; xdotool only finds windows and reads their geometry.
// Every wait is for a condition (a window, its focus, a line in the record), polled.

#include "XTestDriver.h"

#include <gtest/gtest.h>

#include <functional>
#include <regex>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace e2e {

namespace fs = std::filesystem;

inline std::string run(const std::string &command)
{
    std::string out;
    if (FILE *p = ::popen(command.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        ::pclose(p);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

inline void sleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Polls `done` every 20 ms until it holds or `timeoutMs` have passed.
inline bool waitUntil(const std::function<bool()> &done, int timeoutMs = 5000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        if (done())
            return true;
        sleepMs(20);
    }
    return done();
}

// The program under test: the build's, or another (an installed one) named by ZORD_OC_BINARY.
inline const std::string &programBinary()
{
    static const std::string bin
        = std::getenv("ZORD_OC_BINARY") ? std::getenv("ZORD_OC_BINARY") : ZORD_OC_BINARY;
    return bin;
}

inline bool haveDisplay()
{
    return std::getenv("DISPLAY") != nullptr;
}

// A fresh folder for one test: HOME and XDG_DATA_HOME point into it.
inline fs::path makeTempDir()
{
    char tmpl[] = "/tmp/zord-oc-e2e-XXXXXX";
    const char *d = ::mkdtemp(tmpl);
    return d ? fs::path(d) : fs::path();
}

inline std::string readFile(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline std::vector<std::string> splitLines(const std::string &text)
{
    std::vector<std::string> lines;
    std::string cur;
    for (char c : text) {
        if (c == '\n') {
            lines.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty())
        lines.push_back(cur);
    return lines;
}

// The visible window of process `pid` whose title contains `name` (or equals it, with exact), if any.
inline std::string findWindowOf(pid_t pid, const std::string &name, bool exact = false)
{
    std::istringstream ids(run("xdotool search --onlyvisible --pid " + std::to_string(pid) + " 2>/dev/null"));
    std::string id;
    while (ids >> id) {
        const std::string title = run("xdotool getwindowname " + id + " 2>/dev/null");
        if (exact ? title == name : title.find(name) != std::string::npos)
            return id;
    }
    return {};
}

struct Exit
{
    bool exited = false;
    int status = -1; // exit code, or -signal
};

// The program as a child process with its standard output and error captured to files.
class Program
{
public:
    explicit Program(std::vector<std::string> args = {}, fs::path dir = makeTempDir()) : m_dir(std::move(dir))
    {
        m_stdout = m_dir / "stdout.txt";
        m_stderr = m_dir / "stderr.txt";
        m_pid = ::fork();
        if (m_pid == 0) {
            const int out = ::open(m_stdout.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int err = ::open(m_stderr.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(out, 1);
            ::dup2(err, 2);
            ::setenv("HOME", m_dir.c_str(), 1);
            ::setenv("XDG_DATA_HOME", (m_dir / "data").c_str(), 1);
            ::setenv("XDG_RUNTIME_DIR", m_dir.c_str(), 1);
            ::setenv("LC_ALL", "C.UTF-8", 1);
            std::vector<char *> argv;
            std::string bin = programBinary();
            argv.push_back(bin.data());
            for (auto &a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(bin.c_str(), argv.data());
            ::_exit(127);
        }
    }
    ~Program()
    {
        if (m_pid > 0 && !m_exit) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }

    pid_t pid() const { return m_pid; }
    const fs::path &dir() const { return m_dir; }
    std::string out() const { return readFile(m_stdout); }
    std::string err() const { return readFile(m_stderr); }

    std::string findWindow(const std::string &name, bool exact = false) const
    {
        return findWindowOf(m_pid, name, exact);
    }

    // Waits for that window to be mapped; empty on timeout or when the program ended.
    std::string waitForWindow(const std::string &name = "Devazezavez irar", int timeoutMs = 15000,
                              bool exact = false)
    {
        for (int waited = 0; waited < timeoutMs; waited += 100) {
            const std::string id = findWindow(name, exact);
            if (!id.empty())
                return id;
            if (poll())
                return {};
            sleepMs(100);
        }
        return {};
    }

    std::optional<Exit> poll()
    {
        if (m_exit)
            return m_exit;
        int st = 0;
        if (::waitpid(m_pid, &st, WNOHANG) == m_pid)
            m_exit = decode(st);
        return m_exit;
    }

    std::optional<Exit> waitExit(int timeoutMs = 10000)
    {
        for (int waited = 0; waited < timeoutMs; waited += 20) {
            if (poll())
                return m_exit;
            sleepMs(20);
        }
        return std::nullopt;
    }

    void signal(int sig)
    {
        if (m_pid > 0 && !m_exit)
            ::kill(m_pid, sig);
    }

private:
    static Exit decode(int st)
    {
        if (WIFEXITED(st))
            return { true, WEXITSTATUS(st) };
        if (WIFSIGNALED(st))
            return { false, -WTERMSIG(st) };
        return {};
    }

    fs::path m_dir;
    fs::path m_stdout;
    fs::path m_stderr;
    pid_t m_pid = -1;
    std::optional<Exit> m_exit;
};

// Into the window that has the keyboard: key names as xdotool spells them ("alt+space Up Return").
inline void keys(const std::string &keyNames)
{
    EXPECT_TRUE(XTestDriver::instance().keys(keyNames)) << keyNames;
}

inline void typeText(const std::string &utf8)
{
    EXPECT_TRUE(XTestDriver::instance().type(utf8)) << "could not type \"" << utf8 << "\"";
}

// Waits until the program has handled every key sent so far (as far as its X connection goes).
inline void settle()
{
    EXPECT_TRUE(XTestDriver::instance().roundTrip()) << "the program does not answer";
}

// The window's position on the screen once it stays put.
inline std::optional<std::pair<int, int>> settledOrigin(const std::string &window)
{
    std::optional<std::pair<int, int>> last;
    for (int tries = 0; tries < 100; ++tries) {
        std::smatch m;
        const std::string geom = run("xdotool getwindowgeometry --shell " + window + " 2>/dev/null");
        if (std::regex_search(geom, m, std::regex("X=(-?\\d+)\\s+Y=(-?\\d+)"))) {
            const std::pair<int, int> now { std::stoi(m[1]), std::stoi(m[2]) };
            if (last && *last == now)
                return now;
            last = now;
        }
        sleepMs(30);
    }
    return std::nullopt;
}

// Waits until `window` has the keyboard, as the program gives it to its main window when it shows.
inline bool hasKeyboard(const std::string &window)
{
    if (window.empty())
        return false;
    if (XTestDriver::instance().waitForFocus(std::stoul(window)))
        return true;
    ADD_FAILURE() << "window " << window << " has no keyboard: " << XTestDriver::instance().describeFocus();
    return false;
}

// The window menu's "О программе": Alt+Space opens the menu, its last item is the About box.
inline void openAboutBox(pid_t pid)
{
    keys("alt+space");
    ASSERT_TRUE(XTestDriver::instance().waitForPopup(pid)) << "the window menu did not open";
    keys("Up Return");
}

// The About box has no window manager to give it the keyboard here: click its OK, then wait until the
// main window has the keyboard again.
inline void clickAboutOk(pid_t pid)
{
    std::string box;
    ASSERT_TRUE(waitUntil([&] { return !(box = findWindowOf(pid, "О программе", true)).empty(); }))
        << "About box not shown";
    const auto origin = settledOrigin(box);
    ASSERT_TRUE(origin) << "the About box does not stay put";
    XTestDriver &x = XTestDriver::instance();
    x.moveTo(origin->first + 111 + 37, origin->second + 196 + 12);
    x.click();
    ASSERT_TRUE(waitUntil([&] { return findWindowOf(pid, "О программе", true).empty(); }))
        << "About box still shown after OK";
    const std::string main = findWindowOf(pid, "Devazezavez irar");
    ASSERT_FALSE(main.empty());
    ASSERT_TRUE(x.waitForFocus(std::stoul(main))) << "the main window did not get the keyboard back";
}

// Screen size of the display, "W H".
inline std::pair<int, int> screenSize()
{
    std::istringstream s(run("xdotool getdisplaygeometry"));
    int w = 0, h = 0;
    s >> w >> h;
    return { w, h };
}

inline void screenshot(const fs::path &png)
{
    run("import -window root '" + png.string() + "' 2>/dev/null");
}

// A window manager (openbox) on the display for as long as it lives; running() is false where none
// is installed or it did not take the screen.
class WindowManager
{
public:
    WindowManager()
    {
        if (run("command -v openbox").empty())
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::execlp("openbox", "openbox", "--sm-disable", static_cast<char *>(nullptr));
            ::_exit(127);
        }
        // It owns the screen once it announces itself on the root window.
        for (int waited = 0; waited < 5000 && !m_running; waited += 50) {
            m_running = announced();
            if (!m_running)
                sleepMs(50);
        }
    }
    ~WindowManager()
    {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGTERM);
        ::waitpid(m_pid, nullptr, 0);
        // Gone once the root window no longer names it.
        for (int waited = 0; waited < 3000 && announced(); waited += 50)
            sleepMs(50);
    }
    WindowManager(const WindowManager &) = delete;
    WindowManager &operator=(const WindowManager &) = delete;

    bool running() const { return m_running; }

private:
    // The root window names a check window, and that window still exists (a manager that ended may
    // leave the property behind).
    static bool announced()
    {
        const std::string prop = run("xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null");
        const auto at = prop.find("window id # ");
        if (at == std::string::npos)
            return false;
        const std::string id = prop.substr(at + 12);
        return !run("xprop -id " + id + " _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep 'window id'").empty();
    }

    pid_t m_pid = -1;
    bool m_running = false;
};

} // namespace e2e

#define REQUIRE_DISPLAY()                                                                                    \
    do {                                                                                                     \
        if (!e2e::haveDisplay())                                                                             \
            GTEST_SKIP() << "no X display (scripts/test runs these under xvfb-run)";                         \
    } while (0)
