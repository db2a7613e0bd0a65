/*
 * Drives the tested program from outside: starts it as a child in a folder of its own, sends it
 * keys and clicks through XTestDriver, and reads back its output files, records and windows.
 * Window facts come from command-line X tools whose text output run() captures and the helpers
 * parse. Because the program works at its own pace, nearly every check goes through waitUntil,
 * which polls until a condition holds or time runs out. Registration builds on the window helpers:
 * open the About box, close it, then type into the main window. Program, WindowManager and
 * KeyboardLayouts each undo in their destructors what their constructors set up.
 */
#include "E2eSupport.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

// POSIX leaves it to the program to declare this; environmentFor copies the test's own variables
// from it.
extern char **environ;

namespace e2e {

// Runs the command through the shell and returns its standard output without trailing line ends.
// The exit status is dropped, so a command that fails silently and one that prints nothing both
// give an empty string; callers that need the status echo it, as recordsTool does. Standard error
// is not captured unless the command redirects it.
std::string run(const std::string &command)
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

// mkdtemp rewrites the X's in place and creates the folder for this user alone. An empty path
// means it could not be created.
fs::path makeTempDir()
{
    char tmpl[] = "/tmp/zord-oc-e2e-XXXXXX";
    const char *d = ::mkdtemp(tmpl);
    return d ? fs::path(d) : fs::path();
}

// The arguments go into a shell command as they are, so a caller quotes whatever the shell would
// split or expand. Both of the tool's streams go to files, which leaves the echoed status as the
// only text run() returns: a tool ending with 2 gives "2", hence status 2. A tool still running
// after 30 seconds is ended by timeout and reports 124.
ToolResult recordsTool(const std::string &args)
{
    const fs::path dir = makeTempDir();
    ToolResult r;
    r.status
        = std::stoi(run("LC_ALL=C.UTF-8 timeout 30 " + std::string(RECORDS_TOOL_BINARY) + " " + args + " >'"
                        + (dir / "out").string() + "' 2>'" + (dir / "err").string() + "'; echo $?"));
    r.out = readFile(dir / "out");
    r.err = readFile(dir / "err");
    return r;
}

// A file that is missing or can't be opened reads as empty. The polling helpers count on this,
// since they start looking before the program has created its files.
std::string readFile(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool writeFile(const fs::path &p, const std::string &bytes)
{
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
    // Flushing before the check brings out errors, such as a full disk, that buffered output would
    // otherwise hide until the stream closes.
    return bool(out.flush());
}

// A line end closes a line rather than starting another: "a\nb\n" and "a\nb" both give two lines,
// and empty text gives none. A last line still being written therefore counts; waitForTableRows
// cuts it off first.
std::vector<std::string> splitLines(const std::string &text)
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

std::size_t count(const std::string &text, const std::string &what)
{
    std::size_t n = 0;
    // Moving on by one character counts overlapping matches too: "aa" occurs twice in "aaa".
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

bool present(const fs::path &p)
{
    struct stat st = {};
    // lstat doesn't follow links, so a symbolic link counts as present even when its target is
    // gone.
    return ::lstat(p.c_str(), &st) == 0;
}

// Gives the permission bits with set-id and sticky, without the file type: a regular file's
// 0100600 becomes 0600. A missing file gives 0, the same as a file with no permissions, so pair it
// with present() where that matters.
mode_t modeOf(const fs::path &p)
{
    struct stat st = {};
    return ::lstat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

void sleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Checks about every 20 ms on the steady clock, so a change of system time can't stretch or cut
// the wait. The last check after the deadline catches a condition that came true during the final
// sleep, and makes a timeout of 0 mean exactly one check, which waitForRecord uses.
bool waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        if (done())
            return true;
        sleepMs(20);
    }
    return done();
}

bool waitForLines(const fs::path &record, std::size_t n, int timeoutMs)
{
    return waitUntil([&] { return splitLines(readFile(record)).size() >= n; }, timeoutMs);
}

fs::path waitForRecord(const fs::path &folder, std::size_t n, int timeoutMs)
{
    fs::path record;
    const bool found = waitUntil(
        [&] {
            // With an error code, a folder that does not exist yet is simply nothing to iterate,
            // and the next poll looks again.
            std::error_code error;
            for (const auto &entry : fs::directory_iterator(folder, error))
                if (entry.path().extension() == ".txt")
                    record = entry.path();
            // The timeout of 0 keeps this to a single look; the waiting is done by the outer poll.
            return !record.empty() && waitForLines(record, n, 0);
        },
        timeoutMs);
    return found ? record : fs::path();
}

// Returns what is there even when the time runs out, so the caller must check the size. Every line
// counts, a heading included.
std::vector<std::string> waitForTableRows(const fs::path &table, std::size_t n, int timeoutMs)
{
    const auto wholeLines = [&] {
        const std::string text = readFile(table);
        // Keeps text up to the last line end, so a half-written row is never returned. With no
        // line end at all, rfind gives npos, and npos + 1 wraps to 0, leaving nothing.
        return splitLines(text.substr(0, text.rfind('\n') + 1));
    };
    waitUntil([&] { return wholeLines().size() >= n; }, timeoutMs);
    return wholeLines();
}

const std::string &programBinary()
{
    // The environment variable wins over the path built in at compile time. It is read once, so
    // changing it later in the run has no effect.
    static const std::string bin
        = std::getenv("ZORD_OC_BINARY") ? std::getenv("ZORD_OC_BINARY") : ZORD_OC_BINARY;
    return bin;
}

bool haveDisplay()
{
    // Tells only that a display is named, not that a server answers there.
    return std::getenv("DISPLAY") != nullptr;
}

// --- Program ---

namespace {

// Turns a waitpid status into an Exit: ending with status 3 gives { true, 3 }, being killed by
// SIGKILL gives { false, -9 }, so the sign also tells the two apart.
Exit decode(int st)
{
    if (WIFEXITED(st))
        return { true, WEXITSTATUS(st) };
    if (WIFSIGNALED(st))
        return { false, -WTERMSIG(st) };
    return {};
}

// The child's environment: the test's, its folder's defaults, then what the launch says.
std::vector<std::string> environmentFor(const Launch &l, const fs::path &dir)
{
    // Keyed by name, so a later assignment replaces an earlier one and the child never gets the
    // same variable twice.
    std::map<std::string, std::string> env;
    for (char **e = environ; *e; ++e) {
        const std::string entry = *e;
        const auto eq = entry.find('=');
        if (eq != std::string::npos)
            env[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    env["HOME"] = dir.string();
    env["XDG_DATA_HOME"] = (dir / "data").string();
    // No settings of the test runner's own.
    env["XDG_CONFIG_HOME"] = (dir / "config").string();
    env["XDG_RUNTIME_DIR"] = dir.string();
    env["LC_ALL"] = "C.UTF-8";
    // The launch comes last and so can override the folder's defaults as well. An empty value
    // removes the variable, which means a launch can't pass one that is set but empty.
    for (const auto &[name, value] : l.env) {
        if (value.empty())
            env.erase(name);
        else
            env[name] = value;
    }
    std::vector<std::string> out;
    for (const auto &[name, value] : env)
        out.push_back(name + "=" + value);
    return out;
}

} // namespace

// Starts the program with its output going to stdout.txt and stderr.txt in its folder, where out()
// and err() read them at any time, even while it runs. If fork fails, m_pid is -1 and the other
// methods treat the program as not running.
Program::Program(Launch l) : m_dir(l.dir.empty() ? makeTempDir() : l.dir)
{
    // Everything is made before the fork: the child only places descriptors and starts the binary.
    std::vector<std::string> args { l.binary.empty() ? programBinary() : l.binary };
    args.insert(args.end(), l.args.begin(), l.args.end());
    std::vector<char *> argv;
    // These pointers reach into the strings of args, which must not grow or change from here until
    // the exec; envp depends on envStrings in the same way.
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envStrings = environmentFor(l, m_dir);
    std::vector<char *> envp;
    for (std::string &e : envStrings)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    // Close-on-exec keeps these descriptors out of the started binary; the copies dup2 makes at 0,
    // 1 and 2 lose the flag and stay open.
    const int out = l.stdoutFd >= 0
        ? l.stdoutFd
        : ::open((m_dir / "stdout.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int err = ::open((m_dir / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    int in[2] = { -1, -1 };
    // Without a pipe both ends stay -1: the child keeps the test's standard input and writeStdin
    // returns false.
    if (l.stdinPipe && ::pipe2(in, O_CLOEXEC) != 0)
        in[0] = in[1] = -1;
    const char *cwd = l.cwd.empty() ? nullptr : l.cwd.c_str();

    m_pid = ::fork();
    if (m_pid == 0) {
        ::dup2(out, 1);
        ::dup2(err, 2);
        if (in[0] >= 0)
            ::dup2(in[0], 0);
        // The limit survives the exec and covers each file the program writes, including its
        // redirected stdout and stderr.
        if (l.fileSizeLimit != RLIM_INFINITY) {
            const rlimit limit { l.fileSizeLimit, l.fileSizeLimit };
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        // 127 is the shell's status for a command that can't be run. _exit skips the exit handlers
        // and stdio buffers copied from the test process, which would otherwise run or be written
        // twice.
        if (cwd && ::chdir(cwd) != 0)
            ::_exit(127);
        ::execvpe(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    // A descriptor passed in by the launch remains the caller's to close.
    if (l.stdoutFd < 0)
        ::close(out);
    ::close(err);
    if (in[0] >= 0)
        ::close(in[0]);
    // The only write end left once the child has started its binary, so closing it in the
    // destructor gives the program end of file.
    m_stdin = in[1];
}

Program::~Program()
{
    if (m_stdin >= 0)
        ::close(m_stdin);
    // After the child is reaped its pid may belong to another process, so an exit already recorded
    // means no signal. The waitpid keeps a killed child from staying a zombie.
    if (m_pid > 0 && !m_exit) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
}

std::string Program::out() const
{
    return readFile(m_dir / "stdout.txt");
}

std::string Program::err() const
{
    return readFile(m_dir / "stderr.txt");
}

bool Program::waitForErr(const std::string &text, int timeoutMs)
{
    bool ended = false;
    waitUntil(
        [&] {
            // Ends the wait early when the program is gone, since no more text will come from it.
            ended = poll().has_value();
            return ended || err().find(text) != std::string::npos;
        },
        timeoutMs);
    // Looks once more, as the text may be among the last things the program wrote before it ended.
    return err().find(text) != std::string::npos;
}

std::string Program::findWindow(const std::string &name, bool exact) const
{
    return findWindowOf(m_pid, name, exact);
}

// Returns an empty id if the program ends first or the time runs out; err() and poll() then help
// tell which.
std::string Program::waitForWindow(const std::string &name, int timeoutMs, bool exact)
{
    std::string id;
    waitUntil([&] { return !(id = findWindow(name, exact)).empty() || poll(); }, timeoutMs);
    return id;
}

// Never blocks. waitpid hands out a child's status only once, so it is kept in m_exit and later
// calls return it from there.
std::optional<Exit> Program::poll()
{
    if (m_exit || m_pid <= 0)
        return m_exit;
    int st = 0;
    if (::waitpid(m_pid, &st, WNOHANG) == m_pid)
        m_exit = decode(st);
    return m_exit;
}

// An empty result means the program is still running; it is not killed here.
std::optional<Exit> Program::waitExit(int timeoutMs)
{
    waitUntil([&] { return poll().has_value(); }, timeoutMs);
    return m_exit;
}

void Program::signal(int sig)
{
    // Only while the pid is still our unreaped child's.
    if (m_pid > 0 && !m_exit)
        ::kill(m_pid, sig);
}

bool Program::writeStdin(const std::string &bytes)
{
    // A partial write counts as failure, and so does an error, where write returns -1.
    return m_stdin >= 0 && ::write(m_stdin, bytes.data(), bytes.size()) == ssize_t(bytes.size());
}

std::string findWindowOf(pid_t pid, const std::string &name, bool exact)
{
    std::istringstream ids(run("xdotool search --onlyvisible --pid " + std::to_string(pid) + " 2>/dev/null"));
    std::string id;
    while (ids >> id) {
        const std::string title = run("xdotool getwindowname " + id + " 2>/dev/null");
        // The exact form keeps a window whose title merely contains the name from matching. The
        // first match in xdotool's order is returned.
        if (exact ? title == name : title.find(name) != std::string::npos)
            return id;
    }
    return {};
}

// --- Keyboard, mouse and windows ---

void keys(const std::string &keyNames)
{
    // A key that could not be sent is recorded as a failure, but the test carries on.
    EXPECT_TRUE(XTestDriver::instance().keys(keyNames)) << keyNames;
}

void typeText(const std::string &utf8)
{
    EXPECT_TRUE(XTestDriver::instance().type(utf8)) << "could not type \"" << utf8 << "\"";
}

void settle()
{
    EXPECT_TRUE(XTestDriver::instance().roundTrip()) << "the program does not answer";
}

bool hasKeyboard(const std::string &window)
{
    // std::stoul throws on an empty string, so a window that was not found has to be turned away
    // first.
    if (window.empty())
        return false;
    if (XTestDriver::instance().waitForFocus(std::stoul(window)))
        return true;
    ADD_FAILURE() << "window " << window << " has no keyboard: " << XTestDriver::instance().describeFocus();
    return false;
}

::testing::AssertionResult focus(const std::string &window)
{
    run("xdotool windowfocus --sync " + window + " 2>/dev/null");
    XTestDriver &x = XTestDriver::instance();
    if (!x.waitForFocus(std::stoul(window)))
        return ::testing::AssertionFailure()
            << "window " << window << " did not take the keyboard: " << x.describeFocus();
    return ::testing::AssertionSuccess();
}

std::optional<Geometry> geometryOf(const std::string &window)
{
    // xwininfo's absolute position holds under a window manager's frame too.
    const std::string info = run("LC_ALL=C xwininfo -id " + window + " 2>/dev/null");
    // Picks the number after a label: "Width: 640" gives 640. The minus sign is allowed because a
    // window may start left of or above the screen.
    auto number = [&info](const char *label, int &value) {
        std::smatch m;
        if (!std::regex_search(info, m, std::regex(std::string(label) + ": +(-?\\d+)")))
            return false;
        value = std::stoi(m[1]);
        return true;
    };
    Geometry g;
    // If any of the four is missing, as when the window has gone, there is no geometry at all
    // rather than a partly filled one.
    if (!number("Absolute upper-left X", g.x) || !number("Absolute upper-left Y", g.y)
        || !number("Width", g.width) || !number("Height", g.height))
        return std::nullopt;
    return g;
}

// Waits for two readings in a row, at least 20 ms apart, that agree in place and size. A failed
// reading clears the last one, so the comparison starts over.
std::optional<Geometry> settledGeometry(const std::string &window)
{
    std::optional<Geometry> last;
    std::optional<Geometry> settled;
    waitUntil([&] {
        const std::optional<Geometry> now = geometryOf(window);
        if (now && last && last->x == now->x && last->y == now->y && last->width == now->width
            && last->height == now->height)
            settled = now;
        last = now;
        return settled.has_value();
    });
    return settled;
}

// Gives 0 by 0 if xdotool prints nothing.
std::pair<int, int> screenSize()
{
    std::istringstream s(run("xdotool getdisplaygeometry"));
    int w = 0, h = 0;
    s >> w >> h;
    return { w, h };
}

void screenshot(const fs::path &png)
{
    run("import -window root '" + png.string() + "' 2>/dev/null");
}

// Counts the pixels of one colour in a rectangle; hex is given without the '#'. From a histogram
// line such as "1200: (255,0,0) #FF0000 red", "ff0000" yields 1200. A colour that does not occur
// gives 0.
int pixelsOfColour(const fs::path &png, int x, int y, int w, int h, const std::string &hex)
{
    const std::string histogram
        = run("convert '" + png.string() + "' -crop " + std::to_string(w) + "x" + std::to_string(h) + "+"
              + std::to_string(x) + "+" + std::to_string(y) + " +repage -format %c histogram:info:-");
    // The word boundary stops a six-digit colour from matching the start of an eight-digit one
    // that carries alpha.
    const std::regex line("^\\s*(\\d+):.*#" + hex + "\\b", std::regex::icase | std::regex::multiline);
    std::smatch m;
    return std::regex_search(histogram, m, line) ? std::stoi(m[1]) : 0;
}

// Repeats the screenshot until two in a row show the same picture; on a timeout the latest one
// stays in the file. Raw pixels are compared because PNG files of the same picture can differ in
// their metadata.
void screenshotWhenPainted(const fs::path &png)
{
    std::string last;
    waitUntil([&] {
        screenshot(png);
        const std::string pixels = run("convert '" + png.string() + "' rgb:- | md5sum");
        const bool same = pixels == last;
        last = pixels;
        return same;
    });
}

// --- The window menu, the About box and registration ---

namespace {

// Looked for as part of a title, while AboutTitle must match the whole of it.
const char *const MainTitle = "Devazezavez irar";
const char *const AboutTitle = "О программе";

} // namespace

::testing::AssertionResult openWindowMenu(pid_t pid)
{
    if (!XTestDriver::instance().keys("alt+space"))
        return ::testing::AssertionFailure() << "no key alt+space";
    // Keys sent before the menu is up would go to the main window, so callers such as openAboutBox
    // may go on only after this.
    if (!XTestDriver::instance().waitForPopup(pid))
        return ::testing::AssertionFailure() << "the window menu did not open";
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult openWindowMenuByRightClick(pid_t pid)
{
    const auto [sw, sh] = screenSize();
    XTestDriver &x = XTestDriver::instance();
    // The window manager gives the main window the keyboard back after a box; a click before that
    // may go to the box's frame on its way out.
    std::string main;
    if (!waitUntil([&] { return !(main = findWindowOf(pid, MainTitle)).empty(); }, 15000))
        return ::testing::AssertionFailure() << "no main window";
    if (!x.waitForFocus(std::stoul(main)))
        return ::testing::AssertionFailure() << "the main window has no keyboard: " << x.describeFocus();
    // Right after a box, the window manager may still be handing the window back and a click can be
    // lost on the way: click again until the menu is up.
    for (int attempt = 0; attempt < 5; ++attempt) {
        // Each try moves 10 pixels left: on a screen 1024 by 768 the clicks fall at x 512, 502,
        // 492, 482 and 472, all at y 728.
        x.moveTo(sw / 2 - 10 * attempt, sh - 40);
        x.click(3);
        if (x.waitForPopup(pid, 1000))
            return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "no menu on the right-click";
}

::testing::AssertionResult openAboutBox(pid_t pid, std::string *box, MenuBy by)
{
    const ::testing::AssertionResult menu
        = by == MenuBy::RightClick ? openWindowMenuByRightClick(pid) : openWindowMenu(pid);
    if (!menu)
        return menu;
    // Up from the top of the menu selects its last item.
    if (!XTestDriver::instance().keys("Up Return"))
        return ::testing::AssertionFailure() << "no key Up or Return";
    std::string id;
    if (!waitUntil([&] { return !(id = findWindowOf(pid, AboutTitle, true)).empty(); }))
        return ::testing::AssertionFailure() << "About box not shown";
    // The id is optional; a caller that does not need it passes a null pointer.
    if (box)
        *box = id;
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult pressAboutOk(pid_t pid)
{
    std::string box;
    if (!waitUntil([&] { return !(box = findWindowOf(pid, AboutTitle, true)).empty(); }))
        return ::testing::AssertionFailure() << "About box not shown";
    // Clicked once it stays where it was placed.
    const auto at = settledGeometry(box);
    if (!at)
        return ::testing::AssertionFailure() << "the About box does not stay put";
    // For a box at 400, 300 the click lands at 548, 508.
    XTestDriver &x = XTestDriver::instance();
    // The middle of its OK button, which stands at 111, 196 and is 75 by 25.
    x.moveTo(at->x + 111 + 37, at->y + 196 + 12);
    x.click();
    if (!waitUntil([&] { return findWindowOf(pid, AboutTitle, true).empty(); }))
        return ::testing::AssertionFailure() << "About box still shown after OK";
    // The box is gone, but the next keys are meant for the main window, so success also needs that
    // window to have the keyboard again.
    const std::string main = findWindowOf(pid, MainTitle);
    if (main.empty())
        return ::testing::AssertionFailure() << "no main window after the About box";
    if (!x.waitForFocus(std::stoul(main)))
        return ::testing::AssertionFailure()
            << "the main window did not get the keyboard back: " << x.describeFocus();
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult fillRegistration(pid_t pid, const std::string &code, const std::string &name)
{
    // Opening and closing the About box comes before the typing; pressAboutOk returns success only
    // with the keyboard back at the main window, so the code and name are typed there.
    if (auto opened = openAboutBox(pid); !opened)
        return opened;
    if (auto closed = pressAboutOk(pid); !closed)
        return closed;
    XTestDriver &x = XTestDriver::instance();
    if (!x.type(code))
        return ::testing::AssertionFailure() << "could not type \"" << code << "\"";
    if (!x.keys("Tab"))
        return ::testing::AssertionFailure() << "no key Tab";
    // As given: by the layout's keys the name box would type the Russian letters of their positions.
    if (!x.typeAsGiven(name))
        return ::testing::AssertionFailure() << "could not type \"" << name << "\"";
    if (!x.roundTrip())
        return ::testing::AssertionFailure() << "the program does not answer";
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult registerSubject(pid_t pid, const std::string &code, const std::string &name)
{
    if (auto filled = fillRegistration(pid, code, name); !filled)
        return filled;
    // Returns as soon as the key is sent. Callers wait for the effect themselves, for instance
    // with waitForLines on the record.
    if (!XTestDriver::instance().keys("Return"))
        return ::testing::AssertionFailure() << "no key Return";
    return ::testing::AssertionSuccess();
}

// --- WindowManager ---

namespace {

// The root window names a check window, and that window still exists (a manager that ended may leave
// the property behind).
bool announced()
{
    const std::string prop = run("xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null");
    const auto at = prop.find("window id # ");
    if (at == std::string::npos)
        return false;
    // The label is 12 characters long, so "window id # 0x400003" leaves "0x400003".
    const std::string id = prop.substr(at + 12);
    // xprop may also print a message about a missing property or window; only a line naming a
    // window id counts as an answer.
    return !run("xprop -id " + id + " _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep 'window id'").empty();
}

} // namespace

// Starts openbox for the lifetime of this object. Without openbox installed nothing is started;
// m_running tells whether it took over the screen within 5 seconds.
WindowManager::WindowManager()
{
    if (run("command -v openbox").empty())
        return;
    m_pid = ::fork();
    if (m_pid == 0) {
        ::execlp("openbox", "openbox", "--sm-disable", static_cast<char *>(nullptr));
        ::_exit(127);
    }
    // It owns the screen once it announces itself on the root window.
    m_running = waitUntil(announced, 5000);
}

WindowManager::~WindowManager()
{
    // This also covers a failed fork: kill with a pid of -1 would signal every process the user is
    // allowed to signal.
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGTERM);
    ::waitpid(m_pid, nullptr, 0);
    // Gone once the root window no longer names it.
    waitUntil([] { return !announced(); }, 3000);
}

// --- KeyboardLayouts ---

namespace {

// What `setxkbmap -query` says, by name: "rules", "model", "layout", and "variant" and "options" where
// set.
std::map<std::string, std::string> keymapNames()
{
    std::map<std::string, std::string> names;
    for (const std::string &line : splitLines(run("setxkbmap -query 2>/dev/null"))) {
        // For "layout:     us,ru" the value starts at "us,ru". With no colon, npos + 1 wraps to 0
        // and the check below drops the line.
        const auto colon = line.find(':');
        const auto value = line.find_first_not_of(' ', colon + 1);
        if (colon != std::string::npos && value != std::string::npos)
            names[line.substr(0, colon)] = line.substr(value);
    }
    return names;
}

} // namespace

// The keymap and locks are saved before setxkbmap changes anything, so the destructor can put them
// back.
KeyboardLayouts::KeyboardLayouts(const std::string &layouts)
    : m_before(keymapNames()), m_locks(XTestDriver::instance().locks())
{
    run("setxkbmap -layout '" + layouts + "' 2>&1");
    XTestDriver::instance().keymapReplaced();
    // Compared as text: "us,ru" must be reported as "us,ru". It stays false when setxkbmap refused
    // the layouts.
    m_active = keymapNames()["layout"] == layouts;
}

KeyboardLayouts::~KeyboardLayouts()
{
    // With no layout read at the start there is nothing to restore from, so setxkbmap is not run.
    if (m_before.count("layout")) {
        // Quotes the saved value for the shell; a name that was not set becomes '', which keeps
        // the option's argument in place.
        auto name = [this](const char *what) {
            const auto found = m_before.find(what);
            return "'" + (found != m_before.end() ? found->second : std::string()) + "'";
        };
        // An empty -option first clears the options the layouts brought.
        run("setxkbmap -rules " + name("rules") + " -model " + name("model") + " -layout " + name("layout")
            + " -variant " + name("variant") + " -option ''"
            + (m_before.count("options") ? " -option " + name("options") : std::string()) + " 2>&1");
    }
    XTestDriver::instance().setLocks(m_locks);
    XTestDriver::instance().keymapReplaced();
    // Reports a keymap left changed here, in the test that changed it, rather than in a later one
    // that would type wrong letters.
    EXPECT_EQ(keymapNames(), m_before) << "the display's keymap was not put back";
}

} // namespace e2e
