// Keyboard timing error of the real program: types whole test runs into zord-oc on the X display,
// releasing the arrow keys at exact instants (XTest, clock_nanosleep to absolute times), with the
// timing trace on. Each arrow release ends a stretch that the program charges to a task; the driver
// sets each charge against its own interval between two releases, its instants taken right after
// XSync, and reports the distribution of the difference and of the latency from the key release to
// the program's clock reading. The trace gives every reading twice, as the program took it (the
// event's own time where trusted) and as the handler read the clock, so both are reported from one run.
// At the test start it also polls the screen (XGetImage) for gauge 1 and reports the onset: F1 to the
// whole of gauge 1 on screen as the test shows it.
//
// With --load, each listed multiple of the processors is a load level of its own: that many busy
// processes at normal priority run through the level's sessions (each ends itself after --load-limit-s
// at the latest, and the driver ends them when the level is done).
//
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/bench/keyboard_timing [--runs N] [--stretches N]
//            [--min-ms A] [--max-ms B] [--seed S] [--load 0,1,3] [--load-limit-s S] [--server-fifo]
//            [--csv FILE] [--binary PATH]
//
// XTest's events are stamped when the X server gets round to the request, so under load the driver's
// own instants are only as sharp as the server's scheduling ("driver's own uncertainty" in the table).
// --server-fifo gives the X server real-time priority for the run (and its own back at the end), so
// that events are stamped promptly, as a real device's are: the kernel stamps those at the interrupt.

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace fs = std::filesystem;

namespace {

std::int64_t nowNs()
{
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

void sleepUntilNs(std::int64_t t)
{
    timespec ts {};
    ts.tv_sec = t / 1'000'000'000;
    ts.tv_nsec = t % 1'000'000'000;
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) { }
}

void sleepMs(int ms)
{
    sleepUntilNs(nowNs() + std::int64_t(ms) * 1'000'000);
}

[[noreturn]] void fail(const std::string &what)
{
    std::fprintf(stderr, "keyboard_timing: %s\n", what.c_str());
    std::exit(1);
}

std::string readFile(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

int countLines(const fs::path &p)
{
    const std::string s = readFile(p);
    return int(std::count(s.begin(), s.end(), '\n'));
}

bool waitFor(const std::function<bool()> &done, int timeoutMs)
{
    const std::int64_t end = nowNs() + std::int64_t(timeoutMs) * 1'000'000;
    while (nowNs() < end) {
        if (done())
            return true;
        sleepMs(10);
    }
    return done();
}

class XDriver
{
public:
    XDriver()
    {
        m_dpy = XOpenDisplay(nullptr);
        if (!m_dpy)
            fail("cannot open the X display (run under xvfb-run)");
        int ev, err, major, minor;
        if (!XTestQueryExtension(m_dpy, &ev, &err, &major, &minor))
            fail("the X server has no XTest");
        m_netWmPid = XInternAtom(m_dpy, "_NET_WM_PID", False);
        m_netWmName = XInternAtom(m_dpy, "_NET_WM_NAME", False);
        m_utf8 = XInternAtom(m_dpy, "UTF8_STRING", False);
    }
    ~XDriver() { XCloseDisplay(m_dpy); }

    // The instant right after the server has taken the event; `sentNs`, if given, the instant just
    // before the request went out (the server stamps the event in between).
    std::int64_t key(KeySym ks, bool down, std::int64_t *sentNs = nullptr)
    {
        const KeyCode code = XKeysymToKeycode(m_dpy, ks);
        if (!code)
            fail("no key code for a key sym");
        const std::int64_t sent = nowNs();
        XTestFakeKeyEvent(m_dpy, code, down ? True : False, CurrentTime);
        XSync(m_dpy, False);
        if (sentNs)
            *sentNs = sent;
        return nowNs();
    }
    void tap(KeySym ks)
    {
        key(ks, true);
        sleepMs(20);
        key(ks, false);
        sleepMs(60);
    }
    void type(const std::string &ascii)
    {
        for (char c : ascii)
            tap(XStringToKeysym(std::string(1, c).c_str()));
    }
    void click(int x, int y)
    {
        XTestFakeMotionEvent(m_dpy, -1, x, y, CurrentTime);
        XSync(m_dpy, False);
        sleepMs(100);
        XTestFakeButtonEvent(m_dpy, 1, True, CurrentTime);
        XSync(m_dpy, False);
        sleepMs(30);
        XTestFakeButtonEvent(m_dpy, 1, False, CurrentTime);
        XSync(m_dpy, False);
    }

    // A viewable top-level window of the process whose title contains `name`.
    std::optional<Window> findWindow(pid_t pid, const std::string &name)
    {
        Window root = DefaultRootWindow(m_dpy), parent, *children = nullptr;
        unsigned n = 0;
        std::optional<Window> found;
        if (!XQueryTree(m_dpy, root, &root, &parent, &children, &n))
            return found;
        for (unsigned i = 0; i < n && !found; ++i) {
            XWindowAttributes a;
            if (!XGetWindowAttributes(m_dpy, children[i], &a) || a.map_state != IsViewable)
                continue;
            if (propertyPid(children[i]) != pid)
                continue;
            if (title(children[i]).find(name) != std::string::npos)
                found = children[i];
        }
        if (children)
            XFree(children);
        return found;
    }

    // A rectangle of a window's pixels, or nothing while the window cannot be read.
    std::optional<std::string> grab(Window w, int x, int y, int width, int height)
    {
        XImage *img = XGetImage(m_dpy, w, x, y, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
        if (!img)
            return std::nullopt;
        std::string pixels(img->data, std::size_t(img->bytes_per_line) * std::size_t(height));
        XDestroyImage(img);
        return pixels;
    }

    std::pair<int, int> origin(Window w)
    {
        int x = 0, y = 0;
        Window child;
        XTranslateCoordinates(m_dpy, w, DefaultRootWindow(m_dpy), 0, 0, &x, &y, &child);
        return { x, y };
    }

private:
    long propertyPid(Window w)
    {
        Atom type;
        int format;
        unsigned long items, after;
        unsigned char *data = nullptr;
        long pid = -1;
        if (XGetWindowProperty(m_dpy, w, m_netWmPid, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after,
                               &data)
                == Success
            && data && items == 1)
            pid = long(*reinterpret_cast<unsigned long *>(data));
        if (data)
            XFree(data);
        return pid;
    }
    std::string title(Window w)
    {
        Atom type;
        int format;
        unsigned long items, after;
        unsigned char *data = nullptr;
        std::string t;
        if (XGetWindowProperty(m_dpy, w, m_netWmName, 0, 1024, False, m_utf8, &type, &format, &items, &after,
                               &data)
                == Success
            && data)
            t.assign(reinterpret_cast<char *>(data), items);
        if (data)
            XFree(data);
        return t;
    }

    Display *m_dpy;
    Atom m_netWmPid, m_netWmName, m_utf8;
};

class Program
{
public:
    Program(const std::string &binary, const fs::path &dir)
        : m_record(dir / "record.txt"), m_stderr(dir / "stderr.txt")
    {
        m_pid = fork();
        if (m_pid == 0) {
            const int out = open((dir / "stdout.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int err = open(m_stderr.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(out, 1);
            dup2(err, 2);
            setenv("QT_LOGGING_RULES", "zord.timing.debug=true", 1);
            setenv("QT_FORCE_STDERR_LOGGING", "1", 1);
            setenv("HOME", dir.c_str(), 1);
            setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
            setenv("LC_ALL", "C.UTF-8", 1);
            // As a user would run it: not with the driver's real-time priority, which a fork inherits.
            sched_param normal {};
            sched_setscheduler(0, SCHED_OTHER, &normal);
            execl(binary.c_str(), binary.c_str(), "--record", m_record.c_str(), static_cast<char *>(nullptr));
            _exit(127);
        }
    }
    ~Program()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    void terminate()
    {
        kill(m_pid, SIGTERM);
        for (int i = 0; i < 500; ++i)
            if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
                m_pid = -1;
                return;
            } else
                sleepMs(10);
    }
    pid_t pid() const { return m_pid; }
    const fs::path &record() const { return m_record; }
    const fs::path &stderrFile() const { return m_stderr; }

private:
    pid_t m_pid = -1;
    fs::path m_record, m_stderr;
};

struct Reading
{
    std::string purpose;
    long long mark = 0; // as the program took it
    long long handlerMark = 0; // as the handler read the clock
    bool fromEvent = false;
    long long steadyNs = 0;
    std::optional<long long> eventMs;
    long long dispatchNs = 0;
};

std::vector<Reading> parseTrace(const std::string &text, bool *eventClockSame)
{
    static const std::regex re(
        R"re(reading purpose="([^"]*)" mark=(-?\d+) steady_ns=(\d+)(?: event=\S+ event_ms=(\d+) dispatch_ns=(\d+))? source=(\w+)(?: reason=\S+)?(?: handler_mark=(-?\d+))?)re");
    std::vector<Reading> out;
    std::istringstream in(text);
    std::string line;
    std::smatch m;
    while (std::getline(in, line))
        if (std::regex_search(line, m, re)) {
            Reading r;
            r.purpose = m[1];
            r.mark = std::stoll(m[2]);
            r.steadyNs = std::stoll(m[3]);
            if (m[4].matched) {
                r.eventMs = std::stoll(m[4]);
                r.dispatchNs = std::stoll(m[5]);
            }
            r.fromEvent = m[6] == "event";
            r.handlerMark = m[7].matched ? std::stoll(m[7]) : r.mark;
            out.push_back(r);
        } else if (line.find("event clock ") != std::string::npos)
            *eventClockSame = line.find("same=yes") != std::string::npos;
    return out;
}

enum class StretchKind { TestStart, Arrow, TestEnd };

struct Stretch
{
    int run = 0;
    StretchKind kind = StretchKind::Arrow;
    double driverMs = 0; // between the driver's instants
    long long chargedMs = 0; // what the program charged
    long long handlerChargedMs = 0; // what it would have charged from its handlers' own readings
    bool endFromEvent = false, beginFromEvent = false;
    double exactMs = 0; // between the program's readings on the monotonic clock, unrounded
    double latencyMs = 0; // the end reading after the driver's instant of the key event
    std::optional<double> eventLatencyMs; // the end reading after the event's own timestamp
    std::optional<double> queueMs; // the driver's instant to the start of the event's handling
    double startLatencyMs = 0; // the begin reading after the driver's instant (test start only)
    double driverSpanMs = 0; // request sent to XSync returned, the larger of the stretch's two keys
    // The shortest and longest the stretch can have been between the server's stamps, which it takes
    // after each request was sent and before XSync returned.
    double shortestMs = 0, longestMs = 0;
};

// How far `charged` lies outside what the stretch can have been.
double beyond(double charged, const Stretch &s)
{
    return charged < s.shortestMs ? charged - s.shortestMs
        : charged > s.longestMs   ? charged - s.longestMs
                                  : 0.0;
}

// The test start as the subject sees it, one per run.
struct Onset
{
    int run = 0;
    std::optional<double> changeMs; // F1 to the first change of gauge 1 on the screen
    std::optional<double> completeMs; // F1 to the whole of gauge 1 as the test shows it
    std::optional<double> chargedEventMs; // task 1's clock at that moment, event-time readings
    std::optional<double> chargedHandlerMs; // the same, handler-time readings
};

struct Options
{
    int runs = 10;
    int stretches = 30;
    int minMs = 150;
    int maxMs = 650;
    unsigned seed = 7;
    std::string csv;
    std::string binary = ZORD_OC_BINARY;
    std::vector<double> loads { 0 };
    int loadLimitS = 900;
    bool serverFifo = false;
};

// Gauge 1 on the test screen, in the main window: its image at (0, 0) of paTask (221, 10), 171 x 156.
constexpr int GaugeX = 221, GaugeY = 10, GaugeWidth = 171, GaugeHeight = 156;

// One whole session; appends its stretches to `out`.
void runSession(XDriver &x, const Options &o, int runIndex, std::mt19937_64 &rng, std::vector<Stretch> &out,
                std::vector<Onset> &onsets, bool *eventClockSame)
{
    char tmpl[] = "/tmp/zord-oc-timing-XXXXXX";
    const char *d = mkdtemp(tmpl);
    if (!d)
        fail("mkdtemp");
    const fs::path dir(d);
    Program p(o.binary, dir);

    if (!waitFor([&] { return bool(x.findWindow(p.pid(), "Devazezavez irar")); }, 20000))
        fail("the main window did not appear; stderr: " + readFile(p.stderrFile()));
    sleepMs(500);

    // Window menu, "О программе", OK.
    x.key(XK_Alt_L, true);
    x.tap(XK_space);
    x.key(XK_Alt_L, false);
    sleepMs(300);
    x.tap(XK_Up);
    x.tap(XK_Return);
    std::optional<Window> about;
    if (!waitFor([&] { return bool(about = x.findWindow(p.pid(), "О программе")); }, 5000))
        fail("the About box did not appear");
    sleepMs(400);
    const auto [ax, ay] = x.origin(*about);
    x.click(ax + 148, ay + 208);
    if (!waitFor([&] { return !x.findWindow(p.pid(), "О программе"); }, 5000))
        fail("the About box stayed up");
    sleepMs(300);

    x.type("105");
    x.tap(XK_Tab);
    x.type("driver");
    x.tap(XK_Return);
    if (!waitFor([&] { return countLines(p.record()) >= 4; }, 5000))
        fail("registration wrote no header lines");
    sleepMs(400);
    const std::optional<Window> main = x.findWindow(p.pid(), "Devazezavez irar");
    if (!main)
        fail("the main window is gone");
    const auto gauge = [&] { return x.grab(*main, GaugeX, GaugeY, GaugeWidth, GaugeHeight); };
    x.tap(XK_F1); // the worked example
    sleepMs(500);
    x.tap(XK_F1); // familiarisation finished
    sleepMs(500);
    const std::optional<std::string> before = gauge();
    if (!before)
        fail("cannot read gauge 1's place on the familiarisation screen");

    std::uniform_int_distribution<std::int64_t> intervalNs(std::int64_t(o.minMs) * 1'000'000,
                                                           std::int64_t(o.maxMs) * 1'000'000);
    std::bernoulli_distribution right(0.5);
    std::vector<std::int64_t> instants, sent;
    std::int64_t sentNs = 0;

    // The test starts on the press of F1; the screen is polled for 120 ms, each picture of gauge 1's
    // place kept with the first instant it was seen. Which is the test's gauge 1 is known once the test
    // has long been on screen, before its end.
    Onset onset;
    onset.run = runIndex;
    std::int64_t completeNs = 0;
    std::vector<std::pair<std::int64_t, std::string>> seen;
    instants.push_back(x.key(XK_F1, true, &sentNs));
    sent.push_back(sentNs);
    while (nowNs() - instants[0] < 120'000'000) {
        std::optional<std::string> pixels = gauge();
        const std::int64_t t = nowNs();
        if (pixels && (seen.empty() ? *pixels != *before : *pixels != seen.back().second))
            seen.emplace_back(t, std::move(*pixels));
        sleepUntilNs(t + 200'000);
    }
    sleepUntilNs(instants[0] + 30'000'000);
    x.key(XK_F1, false);
    for (int k = 0; k <= o.stretches; ++k) {
        const std::int64_t due = instants.back() + intervalNs(rng);
        const bool last = k == o.stretches;
        const KeySym ks = last ? XK_F1 : right(rng) ? XK_Right : XK_Left;
        if (last) {
            const std::optional<std::string> shown = gauge();
            if (!shown || *shown == *before)
                fail("gauge 1 of the test is not on screen before its end");
            if (!seen.empty())
                onset.changeMs = double(seen.front().first - instants[0]) / 1e6;
            for (const auto &[t, pixels] : seen)
                if (pixels == *shown) {
                    completeNs = t;
                    onset.completeMs = double(t - instants[0]) / 1e6;
                    break;
                }
            // The test ends on the press of F1.
            sleepUntilNs(due);
            instants.push_back(x.key(ks, true, &sentNs));
            sent.push_back(sentNs);
            sleepMs(30);
            x.key(ks, false);
        } else {
            // The arrows act on their release.
            sleepUntilNs(due - 60'000'000);
            x.key(ks, true);
            sleepUntilNs(due);
            instants.push_back(x.key(ks, false, &sentNs));
            sent.push_back(sentNs);
        }
    }
    if (!waitFor([&] { return countLines(p.record()) >= 17; }, 5000))
        fail("the test end wrote no result lines");
    sleepMs(200);
    p.terminate();

    const std::vector<Reading> all = parseTrace(readFile(p.stderrFile()), eventClockSame);
    auto it = std::find_if(all.begin(), all.end(),
                           [](const Reading &r) { return r.purpose == "test start: task 1 begins"; });
    if (it == all.end())
        fail("no test start in the trace (is the timing trace on?)");
    // From the test start on, each charge ends a stretch and begins the next at the same reading.
    std::vector<const Reading *> begins { &*it }, ends;
    for (++it; it != all.end(); ++it) {
        if (it->purpose == "charge: stretch ends" || it->purpose == "test end")
            ends.push_back(&*it);
        else
            fail("unexpected reading in the test: " + it->purpose);
        if (it->purpose == "charge: stretch ends")
            begins.push_back(&*it);
    }
    const std::size_t n = instants.size() - 1;
    if (ends.size() != n || begins.size() != n)
        fail("the trace holds " + std::to_string(ends.size()) + " charges for " + std::to_string(n)
             + " stretches typed");
    for (std::size_t k = 0; k < n; ++k) {
        Stretch s;
        s.run = runIndex;
        s.kind = k == 0 ? StretchKind::TestStart : k == n - 1 ? StretchKind::TestEnd : StretchKind::Arrow;
        s.driverMs = double(instants[k + 1] - instants[k]) / 1e6;
        s.driverSpanMs = double(std::max(instants[k] - sent[k], instants[k + 1] - sent[k + 1])) / 1e6;
        // Less a millisecond each way for the stamps' truncation to whole milliseconds.
        s.shortestMs = double(sent[k + 1] - instants[k]) / 1e6 - 1.0;
        s.longestMs = double(instants[k + 1] - sent[k]) / 1e6 + 1.0;
        s.chargedMs = ends[k]->mark - begins[k]->mark;
        s.handlerChargedMs = ends[k]->handlerMark - begins[k]->handlerMark;
        s.endFromEvent = ends[k]->fromEvent;
        s.beginFromEvent = begins[k]->fromEvent;
        s.exactMs = double(ends[k]->steadyNs - begins[k]->steadyNs) / 1e6;
        s.latencyMs = double(ends[k]->steadyNs - instants[k + 1]) / 1e6;
        if (ends[k]->eventMs) {
            // The server's millisecond clock is 32 bits wide.
            double d = double(ends[k]->steadyNs) / 1e6 - double(*ends[k]->eventMs);
            d -= std::round(d / 4294967296.0) * 4294967296.0;
            s.eventLatencyMs = d;
            s.queueMs = double(ends[k]->dispatchNs - instants[k + 1]) / 1e6;
        }
        if (k == 0)
            s.startLatencyMs = double(begins[0]->steadyNs - instants[0]) / 1e6;
        out.push_back(s);
    }
    if (completeNs) {
        // The instant task 1's mark stands for: the handler's reading less how far the event lay before it.
        const Reading &b = *begins[0];
        const double eventBeginNs = double(b.steadyNs) - double(b.handlerMark - b.mark) * 1e6;
        onset.chargedEventMs = (double(completeNs) - eventBeginNs) / 1e6;
        onset.chargedHandlerMs = double(completeNs - b.steadyNs) / 1e6;
    }
    onsets.push_back(onset);
    std::error_code ec;
    fs::remove_all(dir, ec);
}

struct Summary
{
    std::size_t n = 0;
    double median = 0, p99 = 0, max = 0;
};

// Of the absolute values; the 99th percentile by nearest rank.
Summary summarise(std::vector<double> v)
{
    Summary s;
    s.n = v.size();
    if (v.empty())
        return s;
    for (double &x : v)
        x = std::fabs(x);
    std::sort(v.begin(), v.end());
    s.median = v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    s.p99 = v[std::size_t(std::ceil(0.99 * double(v.size()))) - 1];
    s.max = v.back();
    return s;
}

void printRow(const char *label, const Summary &s)
{
    std::printf("  %-62s %5zu %8.3f %8.3f %8.3f\n", label, s.n, s.median, s.p99, s.max);
}

// The X server of $DISPLAY (Xvfb, Xorg or X with the display among its arguments), or -1.
pid_t findXServer()
{
    const char *display = std::getenv("DISPLAY");
    if (!display)
        return -1;
    std::string name(display);
    name = name.substr(0, name.find('.', name.find(':')));
    for (const auto &entry : fs::directory_iterator("/proc")) {
        const std::string pid = entry.path().filename();
        if (pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const std::string cmd = readFile(entry.path() / "cmdline");
        std::vector<std::string> args;
        for (std::size_t b = 0, e; b < cmd.size(); b = e + 1) {
            e = cmd.find('\0', b);
            if (e == std::string::npos)
                e = cmd.size();
            args.push_back(cmd.substr(b, e - b));
        }
        if (args.empty())
            continue;
        const std::string exe = fs::path(args[0]).filename();
        if ((exe == "Xvfb" || exe == "Xorg" || exe == "X")
            && std::find(args.begin(), args.end(), name) != args.end())
            return pid_t(std::stol(pid));
    }
    return -1;
}

// Gives a process real-time priority while it lives, and its own back at the end.
class RealTimeFor
{
public:
    explicit RealTimeFor(pid_t pid) : m_pid(pid)
    {
        m_policy = sched_getscheduler(pid);
        sched_getparam(pid, &m_param);
        sched_param sp {};
        sp.sched_priority = 40;
        m_on = m_policy >= 0 && sched_setscheduler(pid, SCHED_FIFO, &sp) == 0;
    }
    ~RealTimeFor()
    {
        if (m_on)
            sched_setscheduler(m_pid, m_policy, &m_param);
    }
    RealTimeFor(const RealTimeFor &) = delete;
    RealTimeFor &operator=(const RealTimeFor &) = delete;
    bool on() const { return m_on; }

private:
    pid_t m_pid;
    int m_policy = -1;
    sched_param m_param {};
    bool m_on = false;
};

// N processes that only spin, at normal priority; each ends itself after `limitS` at the latest, and
// with the driver.
class BusyLoad
{
public:
    BusyLoad(int n, int limitS)
    {
        for (int i = 0; i < n; ++i) {
            const pid_t pid = fork();
            if (pid == 0) {
                prctl(PR_SET_PDEATHSIG, SIGKILL);
                sched_param normal {};
                sched_setscheduler(0, SCHED_OTHER, &normal);
                alarm(unsigned(limitS));
                volatile unsigned long spin = 0;
                for (;;)
                    spin = spin + 1;
            }
            if (pid > 0)
                m_pids.push_back(pid);
        }
    }
    ~BusyLoad() { stop(); }
    BusyLoad(const BusyLoad &) = delete;
    BusyLoad &operator=(const BusyLoad &) = delete;
    void stop()
    {
        for (pid_t pid : m_pids)
            kill(pid, SIGKILL);
        for (pid_t pid : m_pids)
            waitpid(pid, nullptr, 0);
        m_pids.clear();
    }

private:
    std::vector<pid_t> m_pids;
};

void report(const Options &o, double load, int busy, bool realtime, bool serverRealtime, bool eventClockSame,
            const std::vector<Stretch> &stretches, const std::vector<Onset> &onsets)
{
    std::vector<double> err, errStart, errLater, herr, herrStart, herrLater, errExact, lat, latBegin, evLat,
        queue, span, out, hout;
    std::size_t fromEvent = 0;
    for (const Stretch &s : stretches) {
        err.push_back(double(s.chargedMs) - s.driverMs);
        herr.push_back(double(s.handlerChargedMs) - s.driverMs);
        errExact.push_back(s.exactMs - s.driverMs);
        lat.push_back(s.latencyMs);
        span.push_back(s.driverSpanMs);
        out.push_back(beyond(double(s.chargedMs), s));
        hout.push_back(beyond(double(s.handlerChargedMs), s));
        fromEvent += std::size_t(s.endFromEvent) + std::size_t(s.beginFromEvent);
        if (s.eventLatencyMs)
            evLat.push_back(*s.eventLatencyMs);
        if (s.queueMs)
            queue.push_back(*s.queueMs);
        if (s.kind != StretchKind::TestStart) {
            errLater.push_back(double(s.chargedMs) - s.driverMs);
            herrLater.push_back(double(s.handlerChargedMs) - s.driverMs);
        } else {
            errStart.push_back(double(s.chargedMs) - s.driverMs);
            herrStart.push_back(double(s.handlerChargedMs) - s.driverMs);
            latBegin.push_back(s.startLatencyMs);
        }
    }
    std::vector<double> change, complete, chargedEvent, chargedHandler;
    for (const Onset &n : onsets) {
        if (n.changeMs)
            change.push_back(*n.changeMs);
        if (n.completeMs)
            complete.push_back(*n.completeMs);
        if (n.chargedEventMs)
            chargedEvent.push_back(*n.chargedEventMs);
        if (n.chargedHandlerMs)
            chargedHandler.push_back(*n.chargedHandlerMs);
    }
    std::printf("keyboard timing, load %gx processors (%d busy processes): %d runs, %zu stretches, intervals "
                "%d..%d ms, seed %u, driver %s, X server %s\n",
                load, busy, o.runs, stretches.size(), o.minMs, o.maxMs, o.seed,
                realtime ? "SCHED_FIFO" : "normal priority", serverRealtime ? "SCHED_FIFO" : "as it was");
    std::printf("  event clock checked at start-up: %s; readings that took the event's time: %zu of %zu\n",
                eventClockSame ? "same as ours" : "NOT ours", fromEvent, 2 * stretches.size());
    std::printf("  %-62s %5s %8s %8s %8s\n", "|value| in ms", "n", "median", "p99", "max");
    printRow("charged - driver interval, event-time readings, all", summarise(err));
    printRow("  the same, stretches after the first (arrows, test end)", summarise(errLater));
    printRow("  the same, stretch from the test start (less R5's write)", summarise(errStart));
    printRow("charged - driver interval, handler-time readings, all", summarise(herr));
    printRow("  the same, stretches after the first (arrows, test end)", summarise(herrLater));
    printRow("  the same, stretch from the test start (less R5's write)", summarise(herrStart));
    printRow("handler readings unrounded - driver interval", summarise(errExact));
    printRow("driver's own uncertainty: XTest request to XSync return", summarise(span));
    printRow("charged outside what the stretch can have been, event-time", summarise(out));
    printRow("  the same, handler-time readings", summarise(hout));
    printRow("driver's key instant to the handler's clock reading", summarise(lat));
    printRow("driver's F1 instant to the test-start reading", summarise(latBegin));
    printRow("event timestamp to the handler's reading (1 ms stamps)", summarise(evLat));
    printRow("driver's key instant to the handling of the event", summarise(queue));
    printRow("test start: F1 to gauge 1 first changed on screen", summarise(change));
    printRow("test start: F1 to the whole of gauge 1 on screen", summarise(complete));
    printRow("  task 1 already charged then, event-time readings", summarise(chargedEvent));
    printRow("  task 1 already charged then, handler-time readings", summarise(chargedHandler));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&]() -> std::string {
            if (i + 1 >= argc)
                fail("missing value after " + a);
            return argv[++i];
        };
        if (a == "--runs")
            o.runs = std::stoi(next());
        else if (a == "--stretches")
            o.stretches = std::stoi(next());
        else if (a == "--min-ms")
            o.minMs = std::stoi(next());
        else if (a == "--max-ms")
            o.maxMs = std::stoi(next());
        else if (a == "--seed")
            o.seed = unsigned(std::stoul(next()));
        else if (a == "--csv")
            o.csv = next();
        else if (a == "--binary")
            o.binary = next();
        else if (a == "--load") {
            o.loads.clear();
            std::stringstream list(next());
            for (std::string item; std::getline(list, item, ',');)
                o.loads.push_back(std::stod(item));
        } else if (a == "--load-limit-s")
            o.loadLimitS = std::stoi(next());
        else if (a == "--server-fifo")
            o.serverFifo = true;
        else
            fail("unknown option " + a);
    }
    if (o.minMs < 100 || o.maxMs < o.minMs)
        fail("intervals must be at least 100 ms, min <= max");

    // The driver's own instants must be sharp; the program runs as a user would run it.
    mlockall(MCL_CURRENT | MCL_FUTURE);
    sched_param sp {};
    sp.sched_priority = 50;
    const bool realtime = sched_setscheduler(0, SCHED_FIFO, &sp) == 0;

    XDriver x;
    std::optional<RealTimeFor> server;
    if (o.serverFifo) {
        const pid_t xserver = findXServer();
        if (xserver < 0)
            fail("--server-fifo: no X server found for $DISPLAY");
        server.emplace(xserver);
        if (!server->on())
            fail("--server-fifo: cannot give the X server real-time priority");
    }
    const long processors = sysconf(_SC_NPROCESSORS_ONLN);
    std::ofstream csv;
    if (!o.csv.empty()) {
        csv.open(o.csv);
        csv << "load,run,kind,driver_ms,charged_ms,handler_charged_ms,exact_ms,latency_ms,event_latency_ms,"
               "queue_ms\n";
    }
    for (double load : o.loads) {
        const int busy = int(std::lround(load * double(processors)));
        BusyLoad cpu(busy, o.loadLimitS);
        std::mt19937_64 rng(o.seed);
        std::vector<Stretch> stretches;
        std::vector<Onset> onsets;
        bool eventClockSame = false;
        for (int r = 0; r < o.runs; ++r) {
            runSession(x, o, r, rng, stretches, onsets, &eventClockSame);
            std::fprintf(stderr, "load %gx (%d busy): run %d of %d: %zu stretches so far\n", load, busy,
                         r + 1, o.runs, stretches.size());
        }
        cpu.stop();
        report(o, load, busy, realtime, bool(server), eventClockSame, stretches, onsets);
        if (csv)
            for (const Stretch &s : stretches) {
                csv << load << ',' << s.run << ','
                    << (s.kind == StretchKind::TestStart     ? "start"
                            : s.kind == StretchKind::TestEnd ? "end"
                                                             : "arrow")
                    << ',' << s.driverMs << ',' << s.chargedMs << ',' << s.handlerChargedMs << ','
                    << s.exactMs << ',' << s.latencyMs << ',';
                if (s.eventLatencyMs)
                    csv << *s.eventLatencyMs;
                csv << ',';
                if (s.queueMs)
                    csv << *s.queueMs;
                csv << '\n';
            }
    }
    return 0;
}
