#pragma once
// Runs the real zord-oc in a real window on the X display of the test run and drives it with
// xdotool, as a psychologist's keyboard and mouse would.

#include <gtest/gtest.h>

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

struct Exit
{
    bool exited = false;
    int status = -1; // exit code, or -signal
};

// The program as a child process with its standard output and error captured to files.
class Program
{
public:
    explicit Program(std::vector<std::string> args = {}, fs::path dir = makeTempDir())
        : m_dir(std::move(dir))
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
            static std::string bin = ZORD_OC_BINARY;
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

    // The visible window of the program whose title contains `name` (or equals it, with exact), if any.
    std::string findWindow(const std::string &name, bool exact = false) const
    {
        std::istringstream ids(run("xdotool search --onlyvisible --pid " + std::to_string(m_pid) + " 2>/dev/null"));
        std::string id;
        while (ids >> id) {
            const std::string title = run("xdotool getwindowname " + id + " 2>/dev/null");
            if (exact ? title == name : title.find(name) != std::string::npos)
                return id;
        }
        return {};
    }

    // Waits for that window to be mapped; empty on timeout or when the program ended.
    std::string waitForWindow(const std::string &name = "Devazezavez irar", int timeoutMs = 15000, bool exact = false)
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

    void signal(int sig) { ::kill(m_pid, sig); }

private:
    static Exit decode(int st)
    {
        if (WIFEXITED(st))
            return {true, WEXITSTATUS(st)};
        if (WIFSIGNALED(st))
            return {false, -WTERMSIG(st)};
        return {};
    }

    fs::path m_dir;
    fs::path m_stdout;
    fs::path m_stderr;
    pid_t m_pid = -1;
    std::optional<Exit> m_exit;
};

// xdotool into the focused window.
inline void keys(const std::string &keyNames)
{
    run("xdotool key --delay 40 " + keyNames);
    sleepMs(150);
}

inline void typeText(const std::string &utf8)
{
    run("xdotool type --delay 40 -- '" + utf8 + "'");
    sleepMs(150);
}

// Screen size of the display, "W H".
inline std::pair<int, int> screenSize()
{
    std::istringstream s(run("xdotool getdisplaygeometry"));
    int w = 0, h = 0;
    s >> w >> h;
    return {w, h};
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

#define REQUIRE_DISPLAY()                                                                                        \
    do {                                                                                                         \
        if (!e2e::haveDisplay())                                                                                 \
            GTEST_SKIP() << "no X display (scripts/test runs these under xvfb-run)";                            \
    } while (0)
