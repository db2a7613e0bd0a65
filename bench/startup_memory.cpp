// Start-up time and peak memory of the real program against a bare Qt widget window (bare_qt_window),
// measured in the same run, alternating the two. Start-up is from just before fork to the MapNotify
// of the process's first top-level window; peak memory is the child's maximum resident set size
// (wait4) after it has stood for a while with its window up and then been told to end (SIGTERM).
//
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/bench/startup_memory [--rounds N] [--stand-ms MS]
//            [--label] [--instead PROGRAM ARGS...]
//
// --label: the bare window shows one line of text, so that both sides pay for the fonts.

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace fs = std::filesystem;

namespace {

double nowMs()
{
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

[[noreturn]] void fail(const std::string &what)
{
    std::fprintf(stderr, "startup_memory: %s\n", what.c_str());
    std::exit(1);
}

long windowPid(Display *dpy, Window w, Atom netWmPid)
{
    Atom type;
    int format;
    unsigned long items, after;
    unsigned char *data = nullptr;
    long pid = -1;
    if (XGetWindowProperty(dpy, w, netWmPid, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after, &data)
            == Success
        && data && items == 1)
        pid = long(*reinterpret_cast<unsigned long *>(data));
    if (data)
        XFree(data);
    return pid;
}

struct Sample
{
    double startupMs = 0;
    long peakRssKb = 0;
};

std::string windowTitle(Display *dpy, Window w)
{
    Atom type;
    int format;
    unsigned long items, after;
    unsigned char *data = nullptr;
    std::string t;
    if (XGetWindowProperty(dpy, w, XInternAtom(dpy, "_NET_WM_NAME", False), 0, 1024, False,
                           XInternAtom(dpy, "UTF8_STRING", False), &type, &format, &items, &after, &data)
            == Success
        && data)
        t.assign(reinterpret_cast<char *>(data), items);
    if (data)
        XFree(data);
    return t;
}

// `title`: what the window's title must contain (a message box instead would be a failed start).
Sample measure(Display *dpy, const std::vector<std::string> &argv, const std::string &title, int standMs)
{
    char tmpl[] = "/tmp/zord-oc-startup-XXXXXX";
    const char *d = mkdtemp(tmpl);
    if (!d)
        fail("mkdtemp");
    const fs::path dir(d);
    const Atom netWmPid = XInternAtom(dpy, "_NET_WM_PID", False);
    XSelectInput(dpy, DefaultRootWindow(dpy), SubstructureNotifyMask);
    XSync(dpy, True); // drop what came before

    std::vector<std::string> args = argv;
    for (std::string &a : args)
        if (const auto at = a.find("@DIR"); at != std::string::npos)
            a.replace(at, 4, dir.string());
    const double t0 = nowMs();
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        setenv("HOME", dir.c_str(), 1);
        setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
        setenv("LC_ALL", "C.UTF-8", 1);
        std::vector<char *> cargs;
        for (std::string &a : args)
            cargs.push_back(a.data());
        cargs.push_back(nullptr);
        execv(cargs[0], cargs.data());
        _exit(127);
    }

    Sample s;
    const double deadline = t0 + 20000;
    bool mapped = false;
    while (!mapped && nowMs() < deadline) {
        while (XPending(dpy)) {
            XEvent ev;
            XNextEvent(dpy, &ev);
            if (ev.type == MapNotify && !mapped && windowPid(dpy, ev.xmap.window, netWmPid) == pid) {
                const std::string t = windowTitle(dpy, ev.xmap.window);
                if (t.find(title) == std::string::npos) {
                    kill(pid, SIGKILL);
                    waitpid(pid, nullptr, 0);
                    fail(argv[0] + " mapped \"" + t + "\" first");
                }
                s.startupMs = nowMs() - t0;
                mapped = true;
            }
        }
        if (!mapped) {
            pollfd p { ConnectionNumber(dpy), POLLIN, 0 };
            poll(&p, 1, 5);
        }
    }
    XSelectInput(dpy, DefaultRootWindow(dpy), NoEventMask);
    if (!mapped) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        fail("no window mapped by " + argv[0]);
    }
    usleep(useconds_t(standMs) * 1000);
    kill(pid, SIGTERM);
    int status = 0;
    rusage ru {};
    if (wait4(pid, &status, 0, &ru) != pid)
        fail("wait4");
    s.peakRssKb = ru.ru_maxrss;
    std::error_code ec;
    fs::remove_all(dir, ec);
    return s;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

} // namespace

int main(int argc, char **argv)
{
    int rounds = 15;
    int standMs = 1500;
    std::vector<std::string> bare { BARE_QT_WINDOW_BINARY };
    std::vector<std::string> program { ZORD_OC_BINARY, "--record", "@DIR/record.txt" };
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--label") {
            bare.emplace_back("--label");
            continue;
        }
        if (i + 1 == argc)
            fail("option " + a + " wants a value");
        if (a == "--rounds")
            rounds = std::atoi(argv[++i]);
        else if (a == "--stand-ms")
            standMs = std::atoi(argv[++i]);
        else if (a == "--instead") {
            // Another program with its arguments in zord-oc's place, to find what costs.
            program.assign(argv + i + 1, argv + argc);
            break;
        } else
            fail("unknown option " + a);
    }
    Display *dpy = XOpenDisplay(nullptr);
    if (!dpy)
        fail("cannot open the X display (run under xvfb-run)");

    // One of each first, unmeasured: both find their libraries in the page cache from then on.
    const std::string programTitle = program[0] == ZORD_OC_BINARY ? "Devazezavez irar" : "";
    measure(dpy, bare, "bare Qt window", 200);
    measure(dpy, program, programTitle, 200);
    std::vector<double> bareMs, programMs, bareKb, programKb;
    for (int r = 0; r < rounds; ++r) {
        const Sample b = measure(dpy, bare, "bare Qt window", standMs);
        const Sample p = measure(dpy, program, programTitle, standMs);
        bareMs.push_back(b.startupMs);
        programMs.push_back(p.startupMs);
        bareKb.push_back(double(b.peakRssKb));
        programKb.push_back(double(p.peakRssKb));
    }
    const double bm = median(bareMs), pm = median(programMs), bk = median(bareKb), pk = median(programKb);
    std::printf("start-up and memory: %d rounds, medians\n", rounds);
    std::printf("  %-34s %12s %12s %8s\n", "", "bare window", "zord-oc", "ratio");
    std::printf("  %-34s %12.1f %12.1f %8.2f\n", "start to window mapped, ms", bm, pm, pm / bm);
    std::printf("  %-34s %12.0f %12.0f %8.2f\n", "peak resident memory, KiB", bk, pk, pk / bk);
    std::printf("  start-up ms, min..max: bare %.1f..%.1f, zord-oc %.1f..%.1f\n",
                *std::min_element(bareMs.begin(), bareMs.end()),
                *std::max_element(bareMs.begin(), bareMs.end()),
                *std::min_element(programMs.begin(), programMs.end()),
                *std::max_element(programMs.begin(), programMs.end()));
    XCloseDisplay(dpy);
    return 0;
}
