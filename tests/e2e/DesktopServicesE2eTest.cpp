// The desktop's services around a session: the X server's own screen saver stays off from registration
// to the test end and comes back after it; the session bus's idle inhibitors hold as long; GNOME
// Shell's overview, open during the test, is a loss of focus.

#include "E2eSupport.h"

#include <memory>
#include <regex>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <X11/Xatom.h>

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

using namespace e2e;

namespace {

// The display's saver set to start after one second without input, for one test; its own settings
// put back after it.
class QuickSaver
{
public:
    QuickSaver() : m_dpy(XOpenDisplay(nullptr))
    {
        if (!m_dpy)
            return;
        XGetScreenSaver(m_dpy, &m_timeout, &m_interval, &m_blanking, &m_exposures);
        XSetScreenSaver(m_dpy, 1, 0, PreferBlanking, AllowExposures);
        XSync(m_dpy, False);
    }
    ~QuickSaver()
    {
        if (!m_dpy)
            return;
        XSetScreenSaver(m_dpy, m_timeout, m_interval, m_blanking, m_exposures);
        XForceScreenSaver(m_dpy, ScreenSaverReset);
        XCloseDisplay(m_dpy);
    }
    QuickSaver(const QuickSaver &) = delete;
    QuickSaver &operator=(const QuickSaver &) = delete;

    bool usable()
    {
        int event = 0, error = 0;
        return m_dpy && XScreenSaverQueryExtension(m_dpy, &event, &error);
    }
    bool on()
    {
        XScreenSaverInfo info {};
        return XScreenSaverQueryInfo(m_dpy, DefaultRootWindow(m_dpy), &info) && info.state == ScreenSaverOn;
    }

private:
    Display *m_dpy;
    int m_timeout = 0, m_interval = 0, m_blanking = 0, m_exposures = 0;
};

} // namespace

TEST(KeepAwake, TheXSaverStaysOffFromRegistrationToTheTestEnd)
{
    REQUIRE_DISPLAY();
    QuickSaver saver;
    if (!saver.usable())
        GTEST_SKIP() << "the X server has no screen saver extension";
    const fs::path dir = makeTempDir();
    const fs::path record = dir / "record.txt";
    Program p({ .args = { "--record", record.string() }, .dir = dir });
    ASSERT_TRUE(hasKeyboard(p.waitForWindow())) << p.err();
    ASSERT_TRUE(registerSubject(p.pid(), "7", "Тестов Т.Т."));
    ASSERT_TRUE(waitForLines(record, 4)) << p.err();
    // A subject reading the instruction without a key for three times the saver's delay.
    EXPECT_FALSE(waitUntil([&] { return saver.on(); }, 3000)) << "the saver came on during the instruction";
    keys("F1 F1 F1 F1");
    ASSERT_TRUE(waitForLines(record, 17)) << readFile(record);
    EXPECT_TRUE(waitUntil([&] { return saver.on(); }, 5000)) << "the saver stayed off after the test end";
    p.signal(SIGTERM);
    ASSERT_TRUE(p.waitExit());
}

namespace {

// A session bus of the test's own, with a stand-in for each desktop's idle inhibitor on it.
class TestSessionBus
{
public:
    explicit TestSessionBus(std::vector<std::string> args = {})
    {
        const std::string out
            = run("dbus-daemon --session --fork --print-address=1 --print-pid=1 2>/dev/null");
        const std::vector<std::string> lines = splitLines(out);
        if (lines.size() < 2)
            return;
        address = lines[0];
        m_pid = std::stoi(lines[1]);
        inhibitors = std::make_unique<Program>(Launch { .binary = DESKTOP_SERVICES_BINARY,
                                                        .args = std::move(args),
                                                        .env = { { "DBUS_SESSION_BUS_ADDRESS", address } },
                                                        .stdinPipe = true });
    }
    ~TestSessionBus()
    {
        inhibitors.reset();
        if (m_pid > 0) {
            ::kill(m_pid, SIGCONT);
            ::kill(m_pid, SIGTERM);
        }
    }
    TestSessionBus(const TestSessionBus &) = delete;
    TestSessionBus &operator=(const TestSessionBus &) = delete;

    bool ready()
    {
        return inhibitors && waitUntil([&] { return inhibitors->out().find("ready\n") == 0; });
    }
    bool said(const std::string &line)
    {
        return waitUntil([&] { return inhibitors->out().find(line + "\n") != std::string::npos; });
    }

    // The daemon stopped: it keeps its socket and takes connections, and answers none.
    void stop() { ::kill(m_pid, SIGSTOP); }

    std::string address;
    std::unique_ptr<Program> inhibitors;

private:
    pid_t m_pid = -1;
};

} // namespace

namespace {

// Whether the inhibitors answer at once, or only after the test end, when the program has let the
// screen go.
class InhibitorsTest : public ::testing::TestWithParam<bool>
{
};

} // namespace

// On a desktop session's bus: the idle inhibitors of GNOME and of the freedesktop screen saver are asked
// at registration and released at the test end; a cookie that comes only after the test end is given
// back at once.
TEST_P(InhibitorsTest, HoldFromRegistrationToTheTestEnd)
{
    REQUIRE_DISPLAY();
    const bool late = GetParam();
    TestSessionBus bus(late ? std::vector<std::string> { "--hold-inhibit" } : std::vector<std::string> {});
    if (!bus.ready())
        GTEST_SKIP() << "no dbus-daemon for a session bus of the test's own";
    const fs::path dir = makeTempDir();
    const fs::path record = dir / "record.txt";
    Program p({ .args = { "--record", record.string() },
                .dir = dir,
                .env = { { "DBUS_SESSION_BUS_ADDRESS", bus.address } } });
    ASSERT_TRUE(hasKeyboard(p.waitForWindow())) << p.err();
    ASSERT_TRUE(registerSubject(p.pid(), "7", "Тестов Т.Т."));
    EXPECT_TRUE(
        bus.said("gnome Inhibit app=ZORD.OC window=set flags=8 reason=A psychological test is under way"
                 + std::string(late ? " held" : " -> 41")))
        << bus.inhibitors->out();
    EXPECT_TRUE(bus.said("freedesktop Inhibit app=ZORD.OC" + std::string(late ? " held" : " -> 7")))
        << bus.inhibitors->out();
    EXPECT_EQ(count(bus.inhibitors->out(), "Uninhibit"), 0u);
    ASSERT_TRUE(waitForLines(record, 4)) << p.err();
    keys("F1 F1 F1 F1");
    ASSERT_TRUE(waitForLines(record, 17)) << readFile(record);
    if (late) {
        ASSERT_TRUE(bus.inhibitors->writeStdin("answer inhibit\n"));
        ASSERT_TRUE(bus.said("inhibit answered")) << bus.inhibitors->out();
    }
    EXPECT_TRUE(bus.said("gnome Uninhibit 41")) << bus.inhibitors->out();
    EXPECT_TRUE(bus.said("freedesktop UnInhibit 7")) << bus.inhibitors->out();
    p.signal(SIGTERM);
    ASSERT_TRUE(p.waitExit());
    // Asked once, released once.
    EXPECT_EQ(count(bus.inhibitors->out(), "Inhibit app="), 2u) << bus.inhibitors->out();
    EXPECT_EQ(count(bus.inhibitors->out(), "Uninhibit 41"), 1u) << bus.inhibitors->out();
    EXPECT_EQ(count(bus.inhibitors->out(), "UnInhibit 7"), 1u) << bus.inhibitors->out();
}

INSTANTIATE_TEST_SUITE_P(KeepAwake, InhibitorsTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return std::string(info.param ? "AnsweredAfterTheTestEnd" : "AnsweredAtOnce");
                         });

namespace {

// The program with the test's bus as its session and its system bus, the timing trace on.
struct OnTestBus
{
    explicit OnTestBus(const TestSessionBus &bus)
        : p({ .args = { "--record", record.string() },
              .dir = dir,
              .env = { { "DBUS_SESSION_BUS_ADDRESS", bus.address },
                       { "DBUS_SYSTEM_BUS_ADDRESS", bus.address },
                       { "QT_LOGGING_RULES", "zord.timing.debug=true" } } })
    {
    }
    // Through registration, its four lines written.
    ::testing::AssertionResult registered()
    {
        if (!hasKeyboard(p.waitForWindow()))
            return ::testing::AssertionFailure() << "no window\n" << p.err();
        if (!registerSubject(p.pid(), "7", "Тестов Т.Т."))
            return ::testing::AssertionFailure() << "not registered\n" << p.err();
        if (!waitForLines(record, 4))
            return ::testing::AssertionFailure() << "no registration lines\n" << p.err();
        return ::testing::AssertionSuccess();
    }

    const fs::path dir = makeTempDir();
    const fs::path record = dir / "record.txt";
    Program p;
};

} // namespace

// Under Wayland the overview takes the keyboard and leaves the program's window active, so only the
// shell's own word tells that the subject left the test; here it is the only sign there is.
TEST(ShellOverview, OpenDuringTheTestIsALossInTheTraceAndTheSessionsRow)
{
    REQUIRE_DISPLAY();
    TestSessionBus bus;
    if (!bus.ready())
        GTEST_SKIP() << "no dbus-daemon for a session bus of the test's own";
    OnTestBus run(bus);
    ASSERT_TRUE(run.registered());
    Program &p = run.p;
    const fs::path &dir = run.dir;
    const fs::path &record = run.record;
    // Open and closed before the test: not counted. The bus and the keys are two paths with no order
    // between them, so the test starts only once the program has heard the close.
    ASSERT_TRUE(bus.said("overview asked")) << bus.inhibitors->out();
    ASSERT_TRUE(bus.inhibitors->writeStdin("overview 1\noverview 0\n"));
    ASSERT_TRUE(p.waitForErr("zord.timing: desktop overview closed")) << p.err();
    keys("F1 F1 F1");
    ASSERT_TRUE(waitForLines(record, 5)) << p.err();
    ASSERT_TRUE(bus.inhibitors->writeStdin("overview 1\n"));
    EXPECT_TRUE(p.waitForErr("zord.timing: focus lost task=1 ")) << p.err();
    ASSERT_TRUE(bus.inhibitors->writeStdin("overview 0\n"));
    EXPECT_TRUE(p.waitForErr("zord.timing: focus back task=1 ")) << p.err();
    keys("F1");
    ASSERT_TRUE(waitForLines(record, 17)) << readFile(record);
    EXPECT_EQ(count(p.err(), "zord.timing: focus "), 2u) << p.err();
    const std::vector<std::string> rows = waitForTableRows(dir / "data/zord-oc/records/sessions.csv", 2);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_TRUE(std::regex_search(rows[1], std::regex(",1,\\d+\\.\\d{3},[^,]*,[0-9a-f-]{36},closing\r$")))
        << rows[1];
    p.signal(SIGTERM);
    ASSERT_TRUE(p.waitExit());
}

// What the desktop says of its session: a lock, a text console (logind's session inactive, from the
// system bus) and a critical notification, none of which takes the X focus from the window under
// Wayland. The lock and the console overlap: one loss, back only when both end; the notification is one
// more; an ordinary notification and a lock before the test are nothing.
TEST(DesktopSession, LockConsoleAndCriticalNotificationAreLossesOverlappingOnesOne)
{
    REQUIRE_DISPLAY();
    TestSessionBus bus;
    if (!bus.ready())
        GTEST_SKIP() << "no dbus-daemon for a session bus of the test's own";
    OnTestBus run(bus);
    ASSERT_TRUE(run.registered());
    Program &p = run.p;
    const fs::path &dir = run.dir;
    const fs::path &record = run.record;
    // Asked once subscribed: what is sent from then on reaches the program.
    ASSERT_TRUE(bus.said("lock asked")) << bus.inhibitors->out();
    ASSERT_TRUE(bus.said("session state asked")) << bus.inhibitors->out();
    ASSERT_TRUE(p.waitForErr("zord.timing: desktop notifications watched")) << p.err();
    ASSERT_TRUE(bus.inhibitors->writeStdin("lock 1\nlock 0\n"));
    ASSERT_TRUE(p.waitForErr("zord.timing: desktop screen unlocked")) << p.err();
    keys("F1 F1 F1");
    ASSERT_TRUE(waitForLines(record, 5)) << p.err();
    ASSERT_TRUE(bus.inhibitors->writeStdin("lock 1\n"));
    EXPECT_TRUE(p.waitForErr("zord.timing: focus lost task=1 ")) << p.err();
    // The session and the system bus are two paths with no order between them: each word awaited.
    ASSERT_TRUE(bus.inhibitors->writeStdin("active 0\n"));
    ASSERT_TRUE(p.waitForErr("zord.timing: desktop session inactive")) << p.err();
    ASSERT_TRUE(bus.inhibitors->writeStdin("lock 0\n"));
    ASSERT_TRUE(waitUntil([&] { return count(p.err(), "zord.timing: desktop screen unlocked") == 2; }))
        << p.err();
    EXPECT_EQ(count(p.err(), "zord.timing: focus "), 1u) << p.err();
    ASSERT_TRUE(bus.inhibitors->writeStdin("active 1\n"));
    EXPECT_TRUE(p.waitForErr("zord.timing: focus back task=1 ")) << p.err();
    ASSERT_TRUE(bus.inhibitors->writeStdin("notify normal\nnotify critical\n"));
    ASSERT_TRUE(bus.said("shown Battery low")) << bus.inhibitors->out();
    EXPECT_TRUE(p.waitForErr("zord.timing: focus notification-shown task=1 ")) << p.err();
    EXPECT_EQ(count(p.err(), "zord.timing: desktop critical notification"), 1u) << p.err();
    keys("F1");
    ASSERT_TRUE(waitForLines(record, 17)) << readFile(record);
    EXPECT_EQ(count(p.err(), "zord.timing: focus "), 4u) << p.err();
    const std::vector<std::string> rows = waitForTableRows(dir / "data/zord-oc/records/sessions.csv", 2);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_TRUE(std::regex_search(rows[1], std::regex(",2,\\d+\\.\\d{3},[^,]*,[0-9a-f-]{36},closing\r$")))
        << rows[1];
    p.signal(SIGTERM);
    const std::optional<Exit> exit = p.waitExit();
    ASSERT_TRUE(exit);
    EXPECT_EQ(exit->status, 0) << p.err();
}

namespace {

// A socket that listens and never accepts: a connection is taken (by the backlog) and never answered.
class SilentBus
{
public:
    explicit SilentBus(const fs::path &path) : m_fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_un sa {};
        sa.sun_family = AF_UNIX;
        const std::string p = path.string();
        if (m_fd < 0 || p.size() >= sizeof sa.sun_path)
            return;
        p.copy(sa.sun_path, p.size());
        if (::bind(m_fd, reinterpret_cast<const sockaddr *>(&sa), sizeof sa) == 0 && ::listen(m_fd, 16) == 0)
            address = "unix:path=" + p;
    }
    ~SilentBus()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    SilentBus(const SilentBus &) = delete;
    SilentBus &operator=(const SilentBus &) = delete;

    std::string address;

private:
    int m_fd;
};

// The X screen's AT_SPI_BUS, where a desktop names its accessibility bus, for one test.
class ScreenAccessibilityBus
{
public:
    explicit ScreenAccessibilityBus(const std::string &address) : m_dpy(XOpenDisplay(nullptr))
    {
        if (!m_dpy)
            return;
        m_atom = XInternAtom(m_dpy, "AT_SPI_BUS", False);
        XChangeProperty(m_dpy, DefaultRootWindow(m_dpy), m_atom, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(address.data()),
                        static_cast<int>(address.size()));
        XSync(m_dpy, False);
    }
    ~ScreenAccessibilityBus()
    {
        if (!m_dpy)
            return;
        XDeleteProperty(m_dpy, DefaultRootWindow(m_dpy), m_atom);
        XCloseDisplay(m_dpy);
    }
    ScreenAccessibilityBus(const ScreenAccessibilityBus &) = delete;
    ScreenAccessibilityBus &operator=(const ScreenAccessibilityBus &) = delete;

private:
    Display *m_dpy;
    Atom m_atom = None;
};

enum class Silent {
    SystemSocket,
    SessionSocket,
    SessionDaemonStopped,
    SessionDaemonStoppedOnceShown,
    AccessibilityVariable,
    AccessibilityOnScreen
};

struct SilentCase
{
    const char *name;
    Silent silent;
};

void PrintTo(const SilentCase &c, std::ostream *os)
{
    *os << c.name;
}

class SilentBusTest : public ::testing::TestWithParam<SilentCase>
{
};

} // namespace

// A bus that takes the connection and never answers, session or accessibility bus, holds neither the
// start nor the registration, and a signal closes the program as at any other time. Where the session
// bus itself answers, its idle inhibitors are still asked.
TEST_P(SilentBusTest, TheWindowShowsRegistrationRunsAndASignalCloses)
{
    REQUIRE_DISPLAY();
    const SilentCase &c = GetParam();
    const fs::path dir = makeTempDir();
    const fs::path record = dir / "record.txt";
    SilentBus silent(dir / "silent-bus");
    ASSERT_FALSE(silent.address.empty());
    TestSessionBus bus;
    if (!bus.ready())
        GTEST_SKIP() << "no dbus-daemon for a session bus of the test's own";
    const bool sessionAnswers = c.silent == Silent::AccessibilityVariable
        || c.silent == Silent::AccessibilityOnScreen || c.silent == Silent::SystemSocket;
    std::map<std::string, std::string> env {
        { "DBUS_SESSION_BUS_ADDRESS", c.silent == Silent::SessionSocket ? silent.address : bus.address }
    };
    if (c.silent == Silent::AccessibilityVariable)
        env["AT_SPI_BUS_ADDRESS"] = silent.address;
    if (c.silent == Silent::SystemSocket)
        env["DBUS_SYSTEM_BUS_ADDRESS"] = silent.address;
    std::optional<ScreenAccessibilityBus> screenBus;
    if (c.silent == Silent::AccessibilityOnScreen)
        screenBus.emplace(silent.address);
    if (c.silent == Silent::SessionDaemonStopped)
        bus.stop();
    Program p({ .args = { "--record", record.string() }, .dir = dir, .env = env });
    ASSERT_TRUE(hasKeyboard(p.waitForWindow("Devazezavez irar", 30000))) << p.err();
    if (c.silent == Silent::SessionDaemonStoppedOnceShown)
        bus.stop();
    ASSERT_TRUE(registerSubject(p.pid(), "7", "Тестов Т.Т.")) << p.err();
    ASSERT_TRUE(waitForLines(record, 4, 30000)) << p.err();
    if (c.silent == Silent::SystemSocket)
        EXPECT_TRUE(p.waitForErr("the system bus at ")) << p.err();
    if (sessionAnswers)
        EXPECT_TRUE(bus.said("freedesktop Inhibit app=ZORD.OC -> 7")) << bus.inhibitors->out();
    else
        EXPECT_TRUE(p.waitForErr("the session bus at ")) << p.err();
    p.signal(SIGTERM);
    const std::optional<Exit> exit = p.waitExit(30000);
    ASSERT_TRUE(exit) << "no end after SIGTERM\n" << p.err();
    EXPECT_TRUE(exit->exited);
    EXPECT_EQ(exit->status, 0) << p.err();
}

INSTANTIATE_TEST_SUITE_P(
    KeepAwake, SilentBusTest,
    ::testing::Values(SilentCase { "SystemSocket", Silent::SystemSocket },
                      SilentCase { "SessionSocket", Silent::SessionSocket },
                      SilentCase { "SessionDaemonStopped", Silent::SessionDaemonStopped },
                      SilentCase { "SessionDaemonStoppedOnceShown", Silent::SessionDaemonStoppedOnceShown },
                      SilentCase { "AccessibilityVariable", Silent::AccessibilityVariable },
                      SilentCase { "AccessibilityOnScreen", Silent::AccessibilityOnScreen }),
    [](const ::testing::TestParamInfo<SilentCase> &info) { return std::string(info.param.name); });
