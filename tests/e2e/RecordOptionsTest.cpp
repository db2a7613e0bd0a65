// The command line and the record file, through the real program and through a small program that
// appends with the real sinks.

#include "E2eSupport.h"

#include <algorithm>
#include <ctime>
#include <functional>
#include <regex>
#include <set>

using namespace e2e;

namespace {

const std::string writer = RECORD_WRITER_BINARY;
// Compared byte for byte, as the first line of --help and as the second line on stderr after a bad
// command line, so a new wording in the program has to be copied here too.
const std::string usage = "Usage: zord-oc [--record PATH] [--encoding utf-8|cp1251] [--sessions PATH|none]";

// The defaults describe a run that never ended by itself. A test that compares exitCode with 0 or
// 2 therefore fails on a timeout or a signal without a check of its own.
struct Finished
{
    int exitCode = -1;
    bool crashed = true; // ended by a signal, or killed when it did not end in time
    std::string out;
    std::string err;
};

// Takes the launch by value and moves it into the Program. The output is copied out while the
// Program still exists, so the result can outlive it.
Finished runToEnd(Launch launch, int timeoutMs = 20000)
{
    Program p(std::move(launch));
    Finished f;
    // An empty result means the time ran out: the branch is skipped and Finished keeps -1 and
    // crashed. After a signal, e->status is no exit code, so -1 is stored in its place.
    if (const auto e = p.waitExit(timeoutMs)) {
        f.exitCode = e->exited ? e->status : -1;
        f.crashed = !e->exited;
    }
    f.out = p.out();
    f.err = p.err();
    return f;
}

bool startsWith(const std::string &text, const std::string &start)
{
    // With position 0, rfind can match only at index 0, so the rest of a long output is not
    // searched. An empty `start` matches any text.
    return text.rfind(start, 0) == 0;
}

// The plain files in `folder`, by name.
std::set<std::string> filesIn(const fs::path &folder)
{
    std::set<std::string> names;
    std::error_code ec;
    // With an error code given, a folder that does not exist yields an empty range instead of an
    // exception. startAndClose needs this: the default records folder is not there until the
    // program makes it.
    for (const auto &e : fs::directory_iterator(folder, ec))
        if (e.is_regular_file())
            names.insert(e.path().filename().string());
    return names;
}

// A time as the default record file's name gives it, to the second.
std::string stamp(std::time_t t)
{
    std::tm local = {};
    ::localtime_r(&t, &local);
    // The text is always 15 characters and the closing zero, as in "20260514-101502", so 32 bytes
    // are ample. The fixed width also lets the tests compare stamps as strings.
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

// Every test gets a fixture object of its own, and so a fresh home folder and environment map. A
// test edits `env` first and then calls launch(), which copies the map: a later edit reaches later
// starts but not a program already running.
class RecordOptions : public ::testing::Test
{
protected:
    // The folder was made by the member initializer before this runs. A fatal failure here makes
    // GoogleTest skip the test body, so no test works with an empty path as its home.
    void SetUp() override { ASSERT_FALSE(home.empty()); }
    void TearDown() override
    {
        // The error code keeps a folder that cannot be removed from throwing out of the teardown.
        std::error_code ec;
        fs::remove_all(home, ec);
    }

    // The program with its home in `home` and no XDG_DATA_HOME; its output is kept apart from it.
    Launch launch(std::vector<std::string> args) const
    {
        Launch l { .args = std::move(args), .env = env };
        // Set after the copy of `env`, so a HOME entry put there by a test would have no effect.
        l.env["HOME"] = home.string();
        return l;
    }

    // The program started with a display until its main window is up, then closed by SIGTERM; returns
    // the file that appeared in `folder` meanwhile, which `whileUp` may look at before the close.
    std::string startAndClose(std::vector<std::string> args, const fs::path &folder,
                              const std::function<void(const fs::path &path)> &whileUp = {})
    {
        // Listed before the start, since a new file is known only by the difference between the
        // two listings. Files a test has put there beforehand are therefore never reported.
        const std::set<std::string> known = filesIn(folder);
        Program p(launch(std::move(args)));
        // EXPECT and not ASSERT, here and below: the fatal form returns without a value, which a
        // function returning a string cannot do. The close still runs after a failure.
        EXPECT_FALSE(p.waitForWindow("Devazezavez irar", 20000).empty()) << "no window appeared: " << p.err();
        std::string made;
        for (const std::string &name : filesIn(folder)) {
            // Only the first new name in alphabetical order is kept. An empty result means that no
            // file appeared while the window was up.
            if (!known.count(name) && made.empty())
                made = name;
        }
        // This has to come before SIGTERM: a file made for this run that got no lines is removed
        // at the close, and its mode could no longer be read. The path is empty when nothing new
        // appeared.
        if (whileUp)
            whileUp(made.empty() ? fs::path() : folder / made);
        // SIGTERM has to lead to an orderly end: the program exits by itself with status 0 and is
        // not struck down by the signal.
        p.signal(SIGTERM);
        const auto e = p.waitExit(20000);
        EXPECT_TRUE(e) << "zord-oc did not end on SIGTERM";
        EXPECT_TRUE(e && e->exited);
        EXPECT_EQ(e ? e->status : -1, 0) << p.err();
        return made;
    }

    fs::path home = makeTempDir();
    std::map<std::string, std::string> env { { "XDG_DATA_HOME", "" } };
};

TEST_F(RecordOptions, HelpAndVersionNeedNoDisplay)
{
    env["DISPLAY"] = "";
    env["WAYLAND_DISPLAY"] = "";
    const Finished help = runToEnd(launch({ "--help" }));
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_FALSE(help.crashed);
    // The newline in the comparison makes the usage text the whole first line, not just the start
    // of a longer one.
    EXPECT_TRUE(startsWith(help.out, usage + "\n")) << help.out;
    EXPECT_NE(help.out.find("--version"), std::string::npos);
    EXPECT_EQ(help.err, "");

    const Finished version = runToEnd(launch({ "--version" }));
    EXPECT_EQ(version.exitCode, 0);
    // The literals are joined at compile time, so ZORD_OC_VERSION has to be a string literal and
    // not a number.
    EXPECT_EQ(version.out, "zord-oc " ZORD_OC_VERSION "\n");
    EXPECT_EQ(version.err, "");

    // Nothing was made on the way.
    EXPECT_FALSE(present(home / ".local"));
}

TEST_F(RecordOptions, BadCommandLinesSayWhatIsWrongThenTheUsage)
{
    struct Case
    {
        std::vector<std::string> args;
        const char *firstLine;
    };
    const std::string r = (home / "r.txt").string(), r2 = (home / "r2.txt").string();
    const Case cases[] = {
        { { "--bogus" }, "zord-oc: unknown option --bogus" },
        { { "-platform", "offscreen" }, "zord-oc: unknown option -platform" },
        { { "--encoding", "latin1" }, "zord-oc: unknown encoding \"latin1\" (use utf-8 or cp1251)" },
        { { "--encoding" }, "zord-oc: option --encoding needs a value" },
        { { "--record" }, "zord-oc: option --record needs a value" },
        { { "--record=" }, "zord-oc: option --record needs a file name, not an empty text" },
        { { "--sessions" }, "zord-oc: option --sessions needs a value" },
        { { "--sessions=" }, "zord-oc: option --sessions needs a file name or none, not an empty text" },
        { { "--help=yes" }, "zord-oc: option --help takes no value" },
        { { "--content-set" }, "zord-oc: option --content-set needs a value" },
        { { "--content-set", "4" },
          "zord-oc: option --content-set needs a content set from 0 to 3, not \"4\"" },
        { { "--content-set=01" },
          "zord-oc: option --content-set needs a content set from 0 to 3, not \"01\"" },
        { { "--content-set=1", "--content-set=2" }, "zord-oc: option --content-set is given twice" },
        { { "record.txt" }, "zord-oc: unexpected argument \"record.txt\"" },
        { { "--record", r, "--bogus" }, "zord-oc: unknown option --bogus" },
        // An option where the value should be is a forgotten value, never a file name.
        { { "--record", "--help" }, "zord-oc: option --record needs a value" },
        { { "--record", "--encoding", "cp1251" }, "zord-oc: option --record needs a value" },
        { { "--record", r, "--record", r2 }, "zord-oc: option --record is given twice" },
        { { "--record=" + r, "--record=" + r }, "zord-oc: option --record is given twice" },
        { { "--station", "pc 3" },
          "zord-oc: option --station: a station's name is 1 to 64 letters, digits, \"-\", \"_\" and \".\", "
          "beginning with a letter or digit, not \"pc 3\"" },
        { { "--station=a", "--station=b" }, "zord-oc: option --station is given twice" },
        { { "--lab-group", "no-such-group-here" },
          "zord-oc: option --lab-group: there is no group \"no-such-group-here\" on this computer" },
        { { "--shared-records", "srv/records" },
          "zord-oc: option --shared-records: it needs a folder as a whole path from /, not \"srv/records\"" },
        { { "--shared-records=" },
          "zord-oc: option --shared-records: it needs a folder, or none, not an empty text" },
    };
    for (const Case &c : cases) {
        const Finished f = runToEnd(launch(c.args));
        EXPECT_EQ(f.exitCode, 2) << c.firstLine;
        EXPECT_FALSE(f.crashed);
        EXPECT_EQ(f.out, "") << c.firstLine;
        const std::vector<std::string> lines = splitLines(f.err);
        ASSERT_GE(lines.size(), 2u) << c.firstLine;
        EXPECT_EQ(lines.at(0), c.firstLine);
        EXPECT_EQ(lines.at(1), usage);
    }
    // A rejected command line touches no file.
    EXPECT_FALSE(present(r));
    EXPECT_FALSE(present(r2));
    EXPECT_FALSE(present("--help"));
    EXPECT_FALSE(present(home / ".local"));
}

// Four ways to fail, each ending with status 2: a missing folder, a path below a device, a folder
// given as the file, and a default folder that cannot be made.
TEST_F(RecordOptions, ARecordFileThatCannotBeOpenedStopsTheStart)
{
    // Offscreen: there is no screen to show a message on, so stderr alone tells it.
    env["QT_QPA_PLATFORM"] = "offscreen";
    const std::string inMissingFolder = (home / "no/such/folder/r.txt").string();
    Finished f = runToEnd(launch({ "--record", inMissingFolder }));
    EXPECT_EQ(f.exitCode, 2);
    EXPECT_EQ(f.err,
              "zord-oc: cannot open the record file " + inMissingFolder + ": No such file or directory\n");
    EXPECT_EQ(f.out, "");

    // /dev/null is not a folder, so a path below it cannot be opened whoever runs the test. A file
    // shut off by its permissions would still open for root.
    f = runToEnd(launch({ "--record", "/dev/null/r.txt" }));
    EXPECT_EQ(f.exitCode, 2);
    EXPECT_EQ(f.err, "zord-oc: cannot open the record file /dev/null/r.txt: Not a directory\n");

    f = runToEnd(launch({ "--record=" + home.string() }));
    EXPECT_EQ(f.exitCode, 2);
    EXPECT_NE(f.err.find("Is a directory"), std::string::npos) << f.err;

    // The default folder cannot be made under a file.
    ASSERT_TRUE(writeFile(home / "plain", "x"));
    // From here on the default folder would lie below a plain file, where no folder can be made.
    // The start that follows gives no --record, since only then is the default folder needed.
    env["XDG_DATA_HOME"] = (home / "plain").string();
    f = runToEnd(launch({}));
    EXPECT_EQ(f.exitCode, 2);
    EXPECT_TRUE(
        startsWith(f.err, "zord-oc: cannot make the record folder " + (home / "plain/zord-oc").string()))
        << f.err;
}

TEST_F(RecordOptions, WithADisplayTheFailureIsAlsoShownInAMessageBox)
{
    REQUIRE_DISPLAY();
    env["QT_QPA_PLATFORM"] = "";
    Program p(launch({ "--record", "/dev/null/r.txt" }));

    const std::string window = p.waitForWindow("ZORD.OC", 20000, true);
    ASSERT_FALSE(window.empty()) << "no message box appeared";
    // It waits for the user: nothing ends it meanwhile.
    EXPECT_FALSE(p.waitExit(300));

    // Keys go to the window that has the focus, so without this the Return could miss the message
    // box and the wait below would run out.
    ASSERT_TRUE(focus(window));
    keys("Return");
    const auto e = p.waitExit();
    ASSERT_TRUE(e) << "the message box did not close on Enter";
    EXPECT_TRUE(e->exited);
    // The same status as without a display: the box adds to the report on stderr and does not
    // change how the program ends.
    EXPECT_EQ(e->status, 2);
    // Qt may add warnings of its own after the message.
    EXPECT_TRUE(
        startsWith(p.err(), "zord-oc: cannot open the record file /dev/null/r.txt: Not a directory\n"))
        << p.err();
}

TEST_F(RecordOptions, TheDefaultFileIsNewAndPrivate)
{
    REQUIRE_DISPLAY();
    // Without XDG_DATA_HOME: below the home folder, every folder made private.
    const fs::path folder = home / ".local/share/zord-oc/records";
    // The name holds whole seconds and is picked at some moment between this line and `after`. A
    // second of margin on either side keeps a start close to the turn of a second from failing the
    // comparison.
    const std::string before = stamp(std::time(nullptr) - 1);
    // Read by the callback while the program is up, because the file is gone by the time
    // startAndClose returns. It stays 0 if the callback never ran, and the check for 0600 then
    // fails.
    mode_t fileMode = 0;
    const std::string name
        = startAndClose({}, folder, [&](const fs::path &path) { fileMode = modeOf(path); });
    const std::string after = stamp(std::time(nullptr) + 1);
    ASSERT_FALSE(name.empty()) << "no record file appeared in " << folder;

    std::smatch m;
    ASSERT_TRUE(std::regex_match(name, m, std::regex("oc-(\\d{8}-\\d{6})\\.txt"))) << name;
    // Names of one width and order: as text, they compare as the times they tell.
    EXPECT_GE(m[1].str(), before);
    EXPECT_LE(m[1].str(), after);

    // 0600 lets the owner alone read and write, and 0700 does the same for the folders. The
    // records name the subjects, so the folders leading to them are checked as well.
    EXPECT_EQ(fileMode, mode_t(0600));
    for (const char *made :
         { ".local", ".local/share", ".local/share/zord-oc", ".local/share/zord-oc/records" })
        EXPECT_EQ(modeOf(home / made), mode_t(0700)) << made;
    // Nothing was written before registration, so the close took the empty file away.
    EXPECT_FALSE(present(folder / name));
}

TEST_F(RecordOptions, TheDefaultFileNeverOverwritesOne)
{
    REQUIRE_DISPLAY();
    const fs::path data = home / "data";
    env["XDG_DATA_HOME"] = data.string();
    const fs::path folder = data / "zord-oc/records";
    fs::create_directories(folder);
    // Every name the program could pick in the next seconds is taken already.
    std::vector<std::string> taken;
    // Seventeen names are taken, from one second ago to 15 seconds ahead. The program has to pick
    // its name within that span, or it would find a free one and add no number.
    const std::time_t now = std::time(nullptr);
    for (int s = -1; s <= 15; ++s) {
        const std::string name = "oc-" + stamp(now + s) + ".txt";
        ASSERT_TRUE(writeFile(folder / name, "earlier run " + name + "\n"));
        taken.push_back(name);
    }
    const std::string name = startAndClose({}, folder);
    ASSERT_FALSE(name.empty());
    EXPECT_TRUE(std::regex_match(name, std::regex("oc-\\d{8}-\\d{6}-2\\.txt"))) << name;
    // The first 18 characters are "oc-", eight digits, a dash and six digits:
    // "oc-20260514-101502-2.txt" gives "oc-20260514-101502.txt". Finding that among the taken
    // names shows that the number was added because the plain name was in use.
    EXPECT_NE(std::find(taken.begin(), taken.end(), name.substr(0, 18) + ".txt"), taken.end()) << name;
    for (const std::string &t : taken)
        EXPECT_EQ(readFile(folder / t), "earlier run " + t + "\n");
}

TEST_F(RecordOptions, AnExistingRecordFileIsKeptAndANewOneIsPrivate)
{
    REQUIRE_DISPLAY();
    const fs::path existing = home / "kept.txt";
    const fs::path emptyExisting = home / "kept-empty.txt";
    ASSERT_TRUE(writeFile(existing, "earlier line\n"));
    ASSERT_TRUE(writeFile(emptyExisting, ""));
    ::chmod(existing.c_str(), 0640);
    // The empty result says that no new file appeared in `home`: the program used the one it was
    // given.
    EXPECT_EQ(startAndClose({ "--record", existing.string(), "--encoding", "cp1251" }, home), "");
    EXPECT_EQ(readFile(existing), "earlier line\n");
    // 0640 differs from the 0600 of a new file, so a program that set the mode on every open would
    // be caught here.
    EXPECT_EQ(modeOf(existing), mode_t(0640));
    // A file that was there before is never taken away, empty or not.
    startAndClose({ "--record", emptyExisting.string() }, home);
    EXPECT_TRUE(present(emptyExisting));

    const fs::path fresh = home / "fresh.txt";
    mode_t freshMode = 0;
    // The callback ignores its argument and reads the mode by the known path, while the file still
    // exists.
    EXPECT_EQ(startAndClose({ "--record=" + fresh.string() }, home,
                            [&](const fs::path &) { freshMode = modeOf(fresh); }),
              "fresh.txt");
    EXPECT_EQ(freshMode, mode_t(0600));
    // Made for this run and given no line: gone again.
    EXPECT_FALSE(present(fresh));
    // No default file was made besides.
    EXPECT_FALSE(present(home / ".local"));
}

TEST_F(RecordOptions, RegistrationLinesReachStandardOutputAndTheCp1251File)
{
    REQUIRE_DISPLAY();
    const fs::path path = home / "r.txt";
    Program p(launch({ "--record", path.string(), "--encoding", "cp1251" }));
    ASSERT_TRUE(hasKeyboard(p.waitForWindow())) << p.err();
    ASSERT_TRUE(registerSubject(p.pid(), "105", "Ёлкин Щ.Ю. Ω"));
    // Waited for before SIGTERM, so that the four lines are known to be out when the close begins.
    // The exact count is checked after the exit, when a surplus line would show as well.
    EXPECT_TRUE(waitUntil([&] { return count(p.out(), "\n") >= 4; })) << p.out();
    p.signal(SIGTERM);
    ASSERT_TRUE(p.waitExit(20000));
    const std::string out = p.out();

    // Standard output: UTF-8.
    const std::vector<std::string> lines = splitLines(out);
    ASSERT_EQ(lines.size(), 4u) << out;
    EXPECT_EQ(out.back(), '\n');
    EXPECT_EQ(lines.at(0), "Результаты выполнения теста \"Devazezavez irar\"");
    std::smatch r2;
    // The group captures the date and time the program printed. The file is compared with that
    // same text further down, so the test need not know the moment of registration.
    ASSERT_TRUE(std::regex_match(
        lines.at(1), r2,
        std::regex("Код: 105  Имя: Ёлкин Щ\\.Ю\\. Ω  Дата ПФО: (\\d\\d/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d)")))
        << lines.at(1);
    EXPECT_EQ(lines.at(2), "105");
    EXPECT_EQ(lines.at(3), "Вариант A");

    // The file: the same lines in cp1251, the Ω that it has no form for as "?".
    EXPECT_EQ(readFile(path),
              std::string("\xD0\xE5\xE7\xF3\xEB\xFC\xF2\xE0\xF2\xFB \xE2\xFB\xEF\xEE\xEB\xED\xE5\xED\xE8\xFF "
                          "\xF2\xE5\xF1\xF2\xE0 \"Devazezavez irar\"\n"
                          "\xCA\xEE\xE4: 105  \xC8\xEC\xFF: \xA8\xEB\xEA\xE8\xED \xD9.\xDE. ?  "
                          "\xC4\xE0\xF2\xE0 \xCF\xD4\xCE: ")
                  + r2[1].str() + "\n105\n\xC2\xE0\xF0\xE8\xE0\xED\xF2 A\n");
}

// --- The sinks, through record_writer ---

Launch recordWriter(const fs::path &dir, std::vector<std::string> args)
{
    return { .binary = writer, .args = std::move(args), .dir = dir };
}

// The writer reports on stderr once its lines are appended, and the kill comes after that report.
// Whatever it reported has to be in the file, below the line that was there before.
TEST(RecordSinks, EveryLineAppendedBeforeASigkillIsInTheFileWhole)
{
    const fs::path dir = makeTempDir();
    const fs::path path = dir / "r.txt";
    ASSERT_TRUE(writeFile(path, "earlier line\n"));
    const std::vector<std::string> lines { "Результаты выполнения теста \"Devazezavez irar\"",
                                           "Код: 105  Имя: Обследуемый А.Б.  Дата ПФО: 14.05.2004 10:15:02",
                                           "105", "Вариант A" };
    std::vector<std::string> args { "--append", path.string(), "--wait" };
    args.insert(args.end(), lines.begin(), lines.end());
    Program p(recordWriter(dir, args));
    ASSERT_TRUE(p.waitForErr("appended 4\n", 20000)) << p.err();
    p.signal(SIGKILL);
    const auto e = p.waitExit();
    ASSERT_TRUE(e);
    // Shows that the signal ended the writer. Had it finished by itself first, an orderly close
    // could have written the lines and the test would prove nothing.
    EXPECT_FALSE(e->exited);
    std::string expected = "earlier line\n";
    for (const std::string &l : lines)
        expected += l + "\n";
    EXPECT_EQ(readFile(path), expected);
}

// What a kill may cost: the line being written when it struck, and only its tail (a file system such as
// tmpfs can end a write at a page boundary). Every line reported as appended is there, whole and in order.
TEST(RecordSinks, AKillInTheMiddleOfAStreamCostsAtMostTheTailOfTheLineBeingWritten)
{
    std::string wide;
    for (int i = 0; i < 40; ++i)
        wide += "Ж";
    const auto line
        = [&](std::size_t n) { return "line " + std::to_string(n) + " проверка записи " + wide + "\n"; };
    for (int round = 0; round < 5; ++round) {
        const fs::path dir = makeTempDir();
        const fs::path path = dir / "r.txt";
        Program p(recordWriter(dir, { "--append", path.string(), "--stream" }));
        const std::size_t reported = 20 + round * 37;
        ASSERT_TRUE(p.waitForErr("appended " + std::to_string(reported) + "\n", 20000)) << p.err();
        p.signal(SIGKILL);
        ASSERT_TRUE(p.waitExit());

        const std::string bytes = readFile(path);
        const std::size_t whole = count(bytes, "\n");
        ASSERT_GE(whole, reported);
        std::string stream;
        for (std::size_t n = 1; n <= whole + 1; ++n)
            stream += line(n);
        EXPECT_EQ(bytes, stream.substr(0, bytes.size())) << "a line other than the last was cut or changed";
    }
}

// A kill can cut a line short, inside a letter too, leaving the file without its last line end. The
// next append begins a line of its own, in the one write of its first line; a file that is empty or
// ends in a line end gets nothing more.
TEST(RecordSinks, AnAppendAfterALineCutShortBeginsALineOfItsOwn)
{
    const bool traced = !run("command -v strace").empty();
    const struct
    {
        const char *what;
        std::string before;
        std::string start; // what the appended lines follow
    } cases[] = {
        { "empty", "", "" },
        { "a whole line", "один\n", "один\n" },
        { "cut between letters", "один\nдв", "один\nдв\n" },
        { "cut inside a letter", "один\n\xD0", "один\n\xD0\n" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path dir = makeTempDir();
        const fs::path path = dir / "r.txt";
        ASSERT_TRUE(writeFile(path, c.before));
        Launch l = recordWriter(dir, { "--append", path.string(), "три", "четыре" });
        const fs::path trace = dir / "trace.txt";
        if (traced) {
            l.args.insert(l.args.begin(),
                          { "-f", "-qq", "-y", "-o", trace.string(), "-e", "trace=write", writer });
            l.binary = "strace";
            // LeakSanitizer cannot work in a traced process.
            l.env["LSAN_OPTIONS"] = "detect_leaks=0";
        }
        const Finished f = runToEnd(l);
        EXPECT_EQ(f.exitCode, 0) << f.err;
        EXPECT_EQ(readFile(path), c.start + "три\nчетыре\n");
        if (traced) {
            const std::string calls = readFile(trace);
            const std::regex write("\\bwrite\\(\\d+<" + fs::canonical(path).string() + ">,");
            EXPECT_EQ(std::distance(std::sregex_iterator(calls.begin(), calls.end(), write),
                                    std::sregex_iterator()),
                      2)
                << calls;
        }
    }
}

TEST(RecordSinks, Cp1251FileBytes)
{
    const fs::path dir = makeTempDir();
    const fs::path path = dir / "r.txt";
    const Finished f = runToEnd(recordWriter(dir,
                                             { "--append", path.string(), "--encoding", "cp1251", "Вариант A",
                                               "Имя: Ёлкин Щ.Ю. \U0001F600 Ω", "V =  16%" }));
    EXPECT_EQ(f.exitCode, 0) << f.err;
    // Each character that cp1251 lacks becomes one "?", however many bytes it takes: the emoji is
    // four bytes in UTF-8 and the Ω two. Ё has a code of its own there, A8, apart from the run of
    // the other Russian letters.
    EXPECT_EQ(readFile(path),
              "\xC2\xE0\xF0\xE8\xE0\xED\xF2 A\n"
              "\xC8\xEC\xFF: \xA8\xEB\xEA\xE8\xED \xD9.\xDE. ? ?\n"
              "V =  16%\n");
}

TEST(RecordSinks, ABrokenOrClosedStandardOutputIsNoError)
{
    const fs::path dir = makeTempDir();
    const fs::path path = dir / "r.txt";
    // The reader goes away at once; the writer goes on after SIGPIPE would have struck.
    Finished f
        = runToEnd({ .binary = "bash",
                     .args = { "-c", "\"$@\" | true; exit ${PIPESTATUS[0]}", "bash", writer, "--append",
                               path.string(), "--stdout", "--delay", "100", "один", "два", "три" },
                     .dir = dir });
    // The word "bash" after the script becomes $0, so "$@" is the writer with its arguments.
    // PIPESTATUS[0] is the writer's own status, not that of `true`; a death by SIGPIPE would give
    // 128 + 13 = 141.
    EXPECT_EQ(f.exitCode, 0) << f.err;
    EXPECT_EQ(readFile(path), "один\nдва\nтри\n");

    // A closed standard output: the record file must not take its place.
    const fs::path path2 = dir / "r2.txt";
    // A newly opened file gets the lowest free descriptor. With 1 closed, the record file could
    // become standard output, and lines meant for the display would land in the record a second
    // time.
    f = runToEnd({ .binary = "bash",
                   .args = { "-c", "exec >&-; \"$@\"", "bash", writer, "--append", path2.string(), "--stdout",
                             "один", "два" },
                   .dir = dir });
    EXPECT_EQ(f.exitCode, 0) << f.err;
    EXPECT_EQ(readFile(path2), "один\nдва\n");

    // And an open one carries the lines in UTF-8.
    f = runToEnd(recordWriter(dir, { "--append", (dir / "r3.txt").string(), "--stdout", "Ответ", "x" }));
    EXPECT_EQ(f.out, "Ответ\nx\n");
}

// The writer stops after its first line until it reads from standard input, which lets the test
// remove the file at a known point between two lines.
TEST(RecordSinks, AFileTakenAwayIsToldOnceAndTheRunGoesOnToACopy)
{
    const fs::path dir = makeTempDir();
    const fs::path path = dir / "r.txt";
    Launch l = recordWriter(
        dir, { "--append", path.string(), "--stdout", "--pause-after", "1", "first", "second", "third" });
    // The replacement file is expected in the temporary folder. Pointing that at `dir` makes its
    // place known for the check of the parent folder below.
    l.env["TMPDIR"] = dir.string();
    l.stdinPipe = true;
    Program p(l);
    ASSERT_TRUE(p.waitForErr("appended 1\n", 20000)) << p.err();
    EXPECT_EQ(readFile(path), "first\n");
    // Removing a file takes only its name: a descriptor already open stays valid and writes to it
    // still succeed. The loss therefore cannot be seen from a failed write.
    ASSERT_TRUE(fs::remove(path));
    ASSERT_TRUE(p.writeStdin("go\n"));
    const auto e = p.waitExit(30000);
    ASSERT_TRUE(e);
    const std::string err = p.err();
    // Standard output had every line; the status says the file has not.
    EXPECT_EQ(p.out(), "first\nsecond\nthird\n");
    EXPECT_EQ(e->status, 1);
    // Two more lines are appended after the removal, yet the message has to appear exactly once.
    EXPECT_EQ(count(err,
                    "zord-oc: the record file " + path.string()
                        + " was removed; none of this record's lines is on disk there. The whole record "
                          "will be written to another file at the test end or when the window closes.\n"),
              1u)
        << err;
    EXPECT_NE(err.find("appended 3\n"), std::string::npos);
    std::smatch copy;
    ASSERT_TRUE(std::regex_search(err, copy, std::regex("copy (\\S+)\n"))) << err;
    EXPECT_EQ(fs::path(copy[1].str()).parent_path(), dir);
    // The copy begins with "first", which was written before the removal, so it holds the whole
    // record and not only what came afterwards.
    EXPECT_EQ(readFile(copy[1].str()), "first\nsecond\nthird\n");
}

TEST(RecordSinks, NewFilesGetNumberedNamesInAPrivateFolder)
{
    const fs::path dir = makeTempDir();
    const fs::path folder = dir / "a/b/records";
    // The runs follow one another and may share a second. Three in the same one would get the
    // plain name, "-2" and "-3"; in different seconds each keeps the plain form, which is why the
    // pattern below leaves the number optional.
    for (int i = 0; i < 3; ++i) {
        const Finished f
            = runToEnd(recordWriter(dir, { "--new", folder.string(), "run " + std::to_string(i) }));
        ASSERT_EQ(f.exitCode, 0) << f.err;
    }
    const std::set<std::string> names = filesIn(folder);
    ASSERT_GE(names.size(), 3u);
    EXPECT_EQ(names.size(), 3u);
    for (const char *made : { "a", "a/b", "a/b/records" })
        EXPECT_EQ(modeOf(dir / made), mode_t(0700)) << made;
    std::string all;
    for (const std::string &n : names) {
        EXPECT_TRUE(std::regex_match(n, std::regex("oc-\\d{8}-\\d{6}(-[23])?\\.txt"))) << n;
        EXPECT_EQ(modeOf(folder / n), mode_t(0600));
        // Joined because the order of the names does not matter here: each run's line has to occur
        // once in all the files together.
        all += readFile(folder / n);
    }
    // Each run's line is in a file of its own.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(count(all, "run " + std::to_string(i) + "\n"), 1u);
}

} // namespace
