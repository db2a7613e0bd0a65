// The real program killed (SIGKILL) at random moments of a session, most of them just as a key sets off
// the writing of record lines: the record file holds exactly the lines appended before the kill, each
// whole. Every line goes to the file first and to standard output next, from a thread of its own, so
// standard output holds the first lines of the file, or all of them. The program runs
// under strace with every fdatasync held up by 40 ms, as on a slow disk, so that a kill can fall inside
// a group of lines.

#include "E2eSupport.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <random>
#include <regex>
#include <sstream>

using namespace e2e;

namespace {

// zord-oc under strace; the kill goes to zord-oc itself.
class SlowDiskProgram
{
public:
    SlowDiskProgram(const fs::path &dir, const fs::path &record)
        : m_tracer(
            { .binary = "strace",
              .args = { "-f", "-qq", "-o", (dir / "strace.txt").string(), "-e", "trace=fdatasync", "-e",
                        "inject=fdatasync:delay_exit=40000", programBinary(), "--record", record.string() },
              .dir = dir })
    {
    }
    // A pid is signalled only while its process is ours and not yet reaped: once reaped, the number
    // may already belong to another process on the machine. The tracer goes with the member.
    ~SlowDiskProgram()
    {
        if (m_pid > 0 && !m_tracer.poll())
            ::kill(m_pid, SIGKILL);
    }

    // zord-oc's main window, once strace has started it, with the keyboard.
    bool waitForWindow()
    {
        std::string window;
        return waitUntil(
                   [&] { return zordOc() && !(window = findWindowOf(m_pid, "Devazezavez irar")).empty(); },
                   20000)
            && hasKeyboard(window);
    }
    pid_t pid() const { return m_pid; }
    // What the display shows of it, for a failure message.
    std::string describe() const
    {
        return "zord-oc pid " + std::to_string(m_pid) + (::kill(m_pid, 0) == 0 ? " running" : " not running")
            + ", its windows: "
            + run("xdotool search --pid " + std::to_string(m_pid) + " 2>&1 | tr '\\n' ' '")
            + "; stderr: " + err();
    }
    // Kills zord-oc; whether it was still running.
    bool kill()
    {
        if (m_pid <= 0 || m_tracer.poll()) {
            m_pid = -1;
            return false;
        }
        const bool alive = ::kill(m_pid, 0) == 0;
        ::kill(m_pid, SIGKILL);
        // strace ends with the process it traces.
        m_tracer.waitExit();
        m_pid = -1;
        return alive;
    }
    std::string out() const { return m_tracer.out(); }
    std::string err() const { return m_tracer.err(); }

private:
    // strace's child that is zord-oc: strace starts short-lived children of its own first, to try what
    // the kernel can trace.
    bool zordOc()
    {
        const std::string tracer = std::to_string(m_tracer.pid());
        std::istringstream children(readFile("/proc/" + tracer + "/task/" + tracer + "/children"));
        m_pid = -1;
        for (pid_t child; children >> child;) {
            std::string comm = readFile("/proc/" + std::to_string(child) + "/comm");
            if (comm == "zord-oc\n")
                m_pid = child;
        }
        return m_pid > 0;
    }

    Program m_tracer;
    pid_t m_pid = -1;
};

} // namespace

TEST(Kill, RecordFileHoldsExactlyTheLinesAppendedBeforeTheKillEachWhole)
{
    REQUIRE_DISPLAY();
    // Where the kill falls: after step `at`, `delayMs` later. Steps 3, 5 and 7 are the keys that write
    // R1-R4, R5 and R6-R17; right after them the writing is under way.
    // With `whenLines`, the kill falls as soon as the file holds that many lines: inside a group.
    struct Kill
    {
        int at;
        int delayMs;
        std::size_t whenLines = 0;
    };
    std::mt19937 rng(20260514);
    std::vector<Kill> kills;
    for (int at : { 3, 5, 7, 3, 7 })
        kills.push_back({ at, std::uniform_int_distribution<int>(0, 3)(rng) });
    kills.push_back({ 3, 0, std::uniform_int_distribution<std::size_t>(1, 3)(rng) });
    kills.push_back({ 7, 0, std::uniform_int_distribution<std::size_t>(6, 10)(rng) });
    kills.push_back({ 7, 0, std::uniform_int_distribution<std::size_t>(11, 16)(rng) });
    for (int i = 0; i < 3; ++i)
        kills.push_back({ std::uniform_int_distribution<int>(1, 8)(rng),
                          std::uniform_int_distribution<int>(0, 400)(rng) });

    int midGroup = 0;
    for (const Kill &kill : kills) {
        SCOPED_TRACE("kill after step " + std::to_string(kill.at) + " + " + std::to_string(kill.delayMs)
                     + " ms, at " + std::to_string(kill.whenLines) + " lines");
        const fs::path dir = makeTempDir();
        const fs::path record = dir / "record.txt";
        SlowDiskProgram p(dir, record);
        ASSERT_TRUE(p.waitForWindow()) << p.describe();
        XTestDriver &x = XTestDriver::instance();

        const std::vector<std::function<void()>> steps = {
            [] {},
            [&] {
                ASSERT_TRUE(openAboutBox(p.pid()));
                ASSERT_TRUE(pressAboutOk(p.pid()));
            },
            [&] {
                typeText("105");
                keys("Tab");
                // Through keys of the driver's own: the name box types a layout key's Russian letter.
                EXPECT_TRUE(x.typeAsGiven("Обследуемый А.Б."));
            },
            [] { keys("Return"); },
            [&] {
                waitForLines(record, 4);
                keys("F1 F1");
            },
            [&] { x.keyDown("F1"); },
            [&] {
                waitForLines(record, 5);
                x.keyUp("F1");
                for (const char *answer : { "-5", "34", "8", "-18", "12" }) {
                    typeText(answer);
                    keys("Right");
                }
            },
            [&] { x.keyDown("F1"); },
            [&] {
                waitForLines(record, 17);
                x.keyUp("F1");
            },
        };
        for (int s = 0; s <= kill.at; ++s) {
            steps[s]();
            ASSERT_FALSE(HasFatalFailure());
            // What a step typed has reached the program before the next step or the kill.
            if (s < kill.at && s >= 2)
                settle();
        }
        // The kill's own moment: a time, not a condition.
        if (kill.delayMs > 0)
            sleepMs(kill.delayMs);
        for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
             kill.whenLines && std::chrono::steady_clock::now() < until;) {
            const std::string sofar = readFile(record);
            if (std::size_t(std::count(sofar.begin(), sofar.end(), '\n')) >= kill.whenLines)
                break;
        }
        ASSERT_TRUE(p.kill()) << "the program ended before the kill: " << p.err();
        // A key the kill caught held down stays down in the X server for the next run.
        for (const char *held : { "F1", "Right", "Return" })
            x.keyUp(held);

        const std::string file = readFile(record);
        const std::string out = p.out();
        EXPECT_TRUE(file.empty() || file.back() == '\n') << "a part of a line in the file: " << file;
        EXPECT_TRUE(out.empty() || out.back() == '\n') << "a part of a line on stdout: " << out;
        const auto fileLines = splitLines(file);
        const auto outLines = splitLines(out);
        ASSERT_LE(outLines.size(), fileLines.size()) << "file:\n" << file << "stdout:\n" << out;
        for (std::size_t i = 0; i < outLines.size(); ++i)
            EXPECT_EQ(fileLines[i], outLines[i]) << "line " << i + 1;
        // And they are the session's lines, in order.
        ASSERT_LE(fileLines.size(), 17u);
        if (!fileLines.empty()) {
            EXPECT_EQ(fileLines[0], "Результаты выполнения теста \"Devazezavez irar\"");
        }
        if (fileLines.size() >= 3) {
            EXPECT_EQ(fileLines[2], "105");
        }
        if (fileLines.size() >= 4) {
            EXPECT_EQ(fileLines[3], "Вариант A");
        }
        if (fileLines.size() >= 5) {
            EXPECT_TRUE(std::regex_match(fileLines[4], std::regex("Время изучения инструкции +\\d+ сек")))
                << fileLines[4];
        }
        if (fileLines.size() >= 6) {
            EXPECT_TRUE(
                std::regex_match(fileLines[5], std::regex("Время окончания теста : \\d{1,2}:\\d\\d:\\d\\d")))
                << fileLines[5];
        }
        // Before the key of a step that writes, its lines are not there yet.
        const std::size_t before = kill.at < 3 ? 0 : kill.at < 5 ? 4 : kill.at < 7 ? 5 : 17;
        if (kill.at != 3 && kill.at != 5 && kill.at != 7) {
            EXPECT_EQ(fileLines.size(), before);
        }
        if (fileLines.size() != 0 && fileLines.size() != 4 && fileLines.size() != 5 && fileLines.size() != 17)
            ++midGroup;
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // The kills aimed inside a group must have landed there at least once, or nothing was shown.
    EXPECT_GE(midGroup, 1);
    RecordProperty("kills_inside_a_group", midGroup);
    std::printf("kills that fell inside a group of lines: %d of %zu\n", midGroup, kills.size());
}
