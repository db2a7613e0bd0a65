// The real program killed (SIGKILL) at random moments of a session, most of them just as a key sets off
// the writing of record lines: the record file holds exactly the lines appended before the kill, each
// whole. Every line goes to the file first and to standard output next, from a thread of its own, so
// standard output holds the first lines of the file, or all of them. The program runs
// under strace with every fdatasync held up by 40 ms, as on a slow disk, so that a kill can fall inside
// a group of lines.

#include "E2eSupport.h"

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
    SlowDiskProgram(const fs::path &dir, const fs::path &record) : m_dir(dir)
    {
        m_tracer = ::fork();
        if (m_tracer == 0) {
            const int out = ::open((dir / "stdout.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int err = ::open((dir / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(out, 1);
            ::dup2(err, 2);
            ::setenv("HOME", dir.c_str(), 1);
            ::setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
            ::setenv("LC_ALL", "C.UTF-8", 1);
            const std::string log = (dir / "strace.txt").string();
            ::execlp("strace", "strace", "-f", "-qq", "-o", log.c_str(), "-e", "trace=fdatasync", "-e",
                     "inject=fdatasync:delay_exit=40000", ZORD_OC_BINARY, "--record", record.c_str(),
                     static_cast<char *>(nullptr));
            ::_exit(127);
        }
    }
    ~SlowDiskProgram()
    {
        if (m_pid > 0)
            ::kill(m_pid, SIGKILL);
        ::kill(m_tracer, SIGKILL);
        ::waitpid(m_tracer, nullptr, 0);
    }

    // zord-oc's window, once strace has started it.
    bool waitForWindow()
    {
        for (int waited = 0; waited < 20000; waited += 100) {
            if (m_pid <= 0) {
                std::istringstream children(readFile("/proc/" + std::to_string(m_tracer) + "/task/"
                                                     + std::to_string(m_tracer) + "/children"));
                children >> m_pid;
            }
            if (m_pid > 0
                && !run("xdotool search --onlyvisible --pid " + std::to_string(m_pid) + " 2>/dev/null")
                        .empty())
                return true;
            sleepMs(100);
        }
        return false;
    }
    std::string findWindow(const std::string &title)
    {
        std::istringstream ids(
            run("xdotool search --onlyvisible --pid " + std::to_string(m_pid) + " 2>/dev/null"));
        std::string id;
        while (ids >> id)
            if (run("xdotool getwindowname " + id + " 2>/dev/null") == title)
                return id;
        return {};
    }
    // Kills zord-oc; whether it was still running.
    bool kill()
    {
        int status = 0;
        if (::waitpid(m_tracer, &status, WNOHANG) == m_tracer)
            return false;
        const bool alive = ::kill(m_pid, 0) == 0;
        ::kill(m_pid, SIGKILL);
        m_pid = -1;
        ::waitpid(m_tracer, nullptr, 0);
        return alive;
    }
    std::string out() const { return readFile(m_dir / "stdout.txt"); }
    std::string err() const { return readFile(m_dir / "stderr.txt"); }

private:
    fs::path m_dir;
    pid_t m_tracer = -1;
    pid_t m_pid = -1;
};

// The About box has no window manager to give it the keyboard here: click its OK.
bool clickAboutOk(SlowDiskProgram &p)
{
    std::string box;
    for (int waited = 0; waited < 5000 && box.empty(); waited += 100) {
        sleepMs(100);
        box = p.findWindow("О программе");
    }
    if (box.empty())
        return false;
    sleepMs(300);
    const std::string geom = run("xdotool getwindowgeometry --shell " + box);
    std::smatch m;
    if (!std::regex_search(geom, m, std::regex("X=(\\d+)\\s+Y=(\\d+)")))
        return false;
    run("xdotool mousemove " + std::to_string(std::stoi(m[1]) + 148) + " "
        + std::to_string(std::stoi(m[2]) + 208));
    sleepMs(150);
    run("xdotool click 1");
    sleepMs(300);
    return true;
}

void waitForLines(const fs::path &record, std::size_t n, int timeoutMs = 5000)
{
    for (int waited = 0; waited < timeoutMs && splitLines(readFile(record)).size() < n; waited += 20)
        sleepMs(20);
}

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
        ASSERT_TRUE(p.waitForWindow()) << p.err();
        sleepMs(300);

        const std::vector<std::function<void()>> steps = {
            [] {},
            [&] {
                keys("alt+space");
                keys("Up Return");
                ASSERT_TRUE(clickAboutOk(p));
            },
            [] {
                typeText("105");
                keys("Tab");
                typeText("Обследуемый А.Б.");
            },
            [] { run("xdotool key Return &"); },
            [&] {
                waitForLines(record, 4);
                keys("F1");
                keys("F1");
            },
            [] { run("xdotool keydown F1 &"); },
            [&] {
                waitForLines(record, 5);
                run("xdotool keyup F1");
                for (const char *answer : { "-5", "34", "8", "-18", "12" }) {
                    typeText(answer);
                    keys("Right");
                }
            },
            [] { run("xdotool keydown F1 &"); },
            [&] {
                waitForLines(record, 17);
                run("xdotool keyup F1");
            },
        };
        for (int s = 0; s <= kill.at; ++s) {
            steps[s]();
            ASSERT_FALSE(HasFatalFailure());
            if (s < kill.at)
                sleepMs(150);
        }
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
        run("xdotool keyup F1 Right Return 2>/dev/null");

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
