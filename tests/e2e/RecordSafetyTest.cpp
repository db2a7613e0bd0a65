// The record against an unlucky or hostile lab: odd paths and folders, full disks, stalled readers,
// signals, no display. The real program runs on the offscreen platform where no window is needed, and
// the record sinks run through record_writer where a test must break a write at one exact line.

#include "E2eSupport.h"

#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <regex>

#include <pty.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <termios.h>

using namespace e2e;

namespace {

const std::string writer = RECORD_WRITER_BINARY;

// The program on the offscreen platform with its home in `dir`.
Launch offscreenProgram(const fs::path &dir, std::vector<std::string> args)
{
    return { .args = std::move(args),
             .dir = dir,
             .env = { { "QT_QPA_PLATFORM", "offscreen" }, { "XDG_DATA_HOME", "" } } };
}

fs::path defaultFolder(const fs::path &home)
{
    return home / ".local/share/zord-oc/records";
}

std::string lines(const std::vector<std::string> &ls)
{
    std::string s;
    for (const std::string &l : ls)
        s += l + "\n";
    return s;
}

} // namespace

// Every way a record path or folder could lead the record elsewhere, or hang the start, is refused
// before anything is written; the paths that are fine get their file exactly there.
TEST(RecordSafety, PathCases)
{
    struct Case
    {
        const char *what;
        // Makes the scene in `d`; returns the arguments.
        std::function<std::vector<std::string>(const fs::path &d, std::map<std::string, std::string> &env)>
            setup;
        int status; // 0: starts (then closed by SIGTERM)
        std::string stderrHas; // with a start that fails
        // What must hold afterwards.
        std::function<void(const fs::path &d)> check;
    };
    const std::vector<Case> cases = {
        { "a symlink to a file",
          [](const fs::path &d, auto &) {
              std::ofstream(d / "target.txt") << "kept\n";
              fs::create_symlink(d / "target.txt", d / "link.txt");
              return std::vector<std::string> { "--record", (d / "link.txt").string() };
          },
          2, "is a symbolic link (give the path of the file itself)",
          [](const fs::path &d) { EXPECT_EQ(readFile(d / "target.txt"), "kept\n"); } },
        { "a dangling symlink",
          [](const fs::path &d, auto &) {
              fs::create_symlink(d / "made-by-the-link.txt", d / "link.txt");
              return std::vector<std::string> { "--record", (d / "link.txt").string() };
          },
          2, "is a symbolic link",
          [](const fs::path &d) { EXPECT_FALSE(present(d / "made-by-the-link.txt")); } },
        { "a FIFO",
          [](const fs::path &d, auto &) {
              ::mkfifo((d / "fifo").c_str(), 0600);
              return std::vector<std::string> { "--record", (d / "fifo").string() };
          },
          2, "fifo: it is not a regular file", nullptr },
        { "a device",
          [](const fs::path &, auto &) {
              return std::vector<std::string> { "--record", "/dev/full" };
          },
          2, "cannot open the record file /dev/full: it is not a regular file", nullptr },
        { "a name that is not UTF-8",
          [](const fs::path &d, auto &) {
              return std::vector<std::string> { "--record", (d / "r\xff\xfe.txt").string() };
          },
          0, "",
          [](const fs::path &d) {
              // Made exactly there while the program ran (and removed at the close: nothing came).
              EXPECT_EQ(readFile(d / "seen.txt"), "r\xff\xfe.txt");
          } },
        { "a symlink at the program's folder",
          [](const fs::path &d, auto &) {
              fs::create_directories(d / "elsewhere");
              fs::permissions(d / "elsewhere", fs::perms::all);
              fs::create_directories(d / ".local/share");
              fs::create_symlink(d / "elsewhere", d / ".local/share/zord-oc");
              return std::vector<std::string> {};
          },
          2, ".local/share/zord-oc is a symbolic link; it must be a folder of its own",
          [](const fs::path &d) { EXPECT_TRUE(fs::is_empty(d / "elsewhere")); } },
        { "a symlink at the records folder",
          [](const fs::path &d, auto &) {
              fs::create_directories(d / "elsewhere");
              fs::create_directories(d / ".local/share/zord-oc");
              fs::create_symlink(d / "elsewhere", d / ".local/share/zord-oc/records");
              return std::vector<std::string> {};
          },
          2, "zord-oc/records is a symbolic link",
          [](const fs::path &d) { EXPECT_TRUE(fs::is_empty(d / "elsewhere")); } },
        { "a records folder others can write",
          [](const fs::path &d, auto &) {
              fs::create_directories(defaultFolder(d));
              ::chmod(defaultFolder(d).c_str(), 0777);
              return std::vector<std::string> {};
          },
          2, "others can write in the record folder",
          [](const fs::path &d) { EXPECT_TRUE(fs::is_empty(defaultFolder(d))); } },
        { "a records folder its group can write",
          [](const fs::path &d, auto &) {
              fs::create_directories(defaultFolder(d));
              ::chmod(defaultFolder(d).c_str(), 0770);
              return std::vector<std::string> {};
          },
          2, "/.local/share/zord-oc/records (mode 0770); it must be private (chmod 700)",
          [](const fs::path &d) { EXPECT_TRUE(fs::is_empty(defaultFolder(d))); } },
        { "a program folder others can write, above a private records folder",
          [](const fs::path &d, auto &) {
              fs::create_directories(defaultFolder(d));
              ::chmod(defaultFolder(d).parent_path().c_str(), 0777);
              return std::vector<std::string> {};
          },
          2, "/.local/share/zord-oc (mode 0777); it must be private (chmod 700)",
          [](const fs::path &d) { EXPECT_TRUE(fs::is_empty(defaultFolder(d))); } },
        { "a program folder of another user, above a records folder of one's own",
          [](const fs::path &d, auto &) {
              fs::create_directories(defaultFolder(d));
              if (::geteuid() == 0) [[maybe_unused]]
                  int r = ::chown(defaultFolder(d).parent_path().c_str(), 65534, 65534);
              return std::vector<std::string> {};
          },
          ::geteuid() == 0 ? 2 : 0, ::geteuid() == 0 ? "zord-oc belongs to another user" : "",
          [](const fs::path &d) { EXPECT_TRUE(::geteuid() != 0 || fs::is_empty(defaultFolder(d))); } },
        { "a records folder of another user",
          [](const fs::path &d, auto &) {
              fs::create_directories(defaultFolder(d));
              if (::geteuid() == 0) [[maybe_unused]]
                  int r = ::chown(defaultFolder(d).c_str(), 65534, 65534);
              return std::vector<std::string> {};
          },
          ::geteuid() == 0 ? 2 : 0, ::geteuid() == 0 ? "belongs to another user" : "", nullptr },
        { "a relative HOME",
          [](const fs::path &, auto &env) {
              env["HOME"] = "relative-home";
              return std::vector<std::string> {};
          },
          2,
          "no usable home folder for the records (HOME is \"relative-home\"); give the record file with "
          "--record PATH",
          [](const fs::path &d) { EXPECT_FALSE(present(d / "relative-home")); } },
        { "HOME at the root",
          [](const fs::path &, auto &env) {
              env["HOME"] = "/./";
              return std::vector<std::string> {};
          },
          2, "give the record file with --record PATH",
          [](const fs::path &) { EXPECT_FALSE(present("/.local/share/zord-oc")); } },
        { "a relative XDG_DATA_HOME",
          [](const fs::path &, auto &env) {
              env["XDG_DATA_HOME"] = "relative-data";
              return std::vector<std::string> {};
          },
          0, "",
          [](const fs::path &d) {
              EXPECT_FALSE(present(d / "relative-data"));
              EXPECT_TRUE(present(defaultFolder(d)));
          } },
        { "a HOME that is unset, with XDG_DATA_HOME",
          [](const fs::path &d, auto &env) {
              env["HOME"] = "";
              env["XDG_DATA_HOME"] = (d / "data").string();
              return std::vector<std::string> {};
          },
          0, "", [](const fs::path &d) { EXPECT_EQ(modeOf(d / "data/zord-oc/records"), mode_t(0700)); } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path d = makeTempDir();
        std::map<std::string, std::string> env;
        const std::vector<std::string> args = c.setup(d, env);
        Launch l = offscreenProgram(d, args);
        for (const auto &[k, v] : env)
            l.env[k] = v;
        // The program runs in the test's folder, so a relative path would land there.
        l.cwd = d;
        Program s(l);
        if (c.status == 0) {
            // Up: its record file exists. Then a SIGTERM ends it.
            const fs::path where = args.empty() ? fs::path() : fs::path(args.at(1));
            EXPECT_TRUE(waitUntil(
                [&] {
                    if (!where.empty())
                        return present(where);
                    for (const fs::path &f : { defaultFolder(d), d / "data/zord-oc/records" })
                        if (present(f) && !fs::is_empty(f))
                            return true;
                    return false;
                },
                10000))
                << s.err();
            if (!where.empty())
                std::ofstream(d / "seen.txt") << where.filename().string();
            // It stays up: no check of the start fails after the file is made.
            EXPECT_FALSE(s.waitExit(200)) << "the start ended by itself: " << s.err();
            s.signal(SIGTERM);
            const auto e = s.waitExit();
            EXPECT_TRUE(e && e->status == 0) << s.err();
        } else {
            if (const auto e = s.waitExit(5000)) {
                EXPECT_EQ(e->status, c.status) << s.err();
                EXPECT_NE(s.err().find(c.stderrHas), std::string::npos) << s.err();
                EXPECT_EQ(s.out(), "");
            } else {
                ADD_FAILURE() << "the start went on or hung: " << s.err();
                s.signal(SIGTERM);
                if (!s.waitExit(3000))
                    s.signal(SIGKILL);
                s.waitExit();
            }
        }
        if (c.check)
            c.check(d);
        std::error_code ec;
        fs::permissions(d, fs::perms::owner_all, ec);
        fs::remove_all(d, ec);
    }
}

namespace {

// A small tmpfs where the test may mount one (as root); unmounted at the end.
class SmallDisk
{
public:
    explicit SmallDisk(const fs::path &at, const char *size = "size=64k") : m_at(at)
    {
        fs::create_directories(at);
        m_mounted = ::geteuid() == 0 && ::mount("tmpfs", at.c_str(), "tmpfs", 0, size) == 0;
    }
    ~SmallDisk()
    {
        if (m_mounted)
            ::umount2(m_at.c_str(), MNT_DETACH);
    }
    bool mounted() const { return m_mounted; }
    // Writes a file until the disk takes no more.
    void fill()
    {
        const int fd = ::open((m_at / "filler").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        const std::string block(512, 'x');
        while (::write(fd, block.data(), block.size()) > 0) { }
        while (::write(fd, "x", 1) > 0) { }
        ::close(fd);
    }

private:
    fs::path m_at;
    bool m_mounted = false;
};

Launch recordWriter(const fs::path &dir, std::vector<std::string> args)
{
    return { .binary = writer, .args = std::move(args), .dir = dir, .env = { { "TMPDIR", dir.string() } } };
}

} // namespace

// A disk that is full when the program starts is found there, before any subject sits down: the
// start stops with the message and status 2, and a file it made for nothing is gone again.
namespace {
// The toolkit reads the fonts before the record file is made; where the system's font cache is stale,
// fontconfig would write the user's under the limit and say on stderr that it could not.
void fontCacheMadeBeforehand(Launch &l, const fs::path &d)
{
    const fs::path cache = d / "cache";
    run("XDG_CACHE_HOME='" + cache.string() + "' fc-cache >/dev/null 2>&1");
    l.env["XDG_CACHE_HOME"] = cache.string();
}
} // namespace

TEST(RecordSafety, AFileSizeLimitAtTheStartStopsTheStart)
{
    // A file-size limit stands for a full disk for any user.
    for (const bool existing : { false, true }) {
        SCOPED_TRACE(existing ? "an existing file" : "a new file");
        const fs::path d = makeTempDir();
        const fs::path path = d / "r.txt";
        if (existing)
            std::ofstream(path) << "earlier\n";
        Launch l = offscreenProgram(d, { "--record", path.string() });
        l.fileSizeLimit = 1000;
        fontCacheMadeBeforehand(l, d);
        Program s(l);
        const auto e = s.waitExit();
        ASSERT_TRUE(e);
        EXPECT_EQ(e->status, 2);
        EXPECT_EQ(s.err(), "zord-oc: cannot write the record file " + path.string() + ": File too large\n");
        EXPECT_EQ(present(path), existing);
        if (existing) {
            EXPECT_EQ(readFile(path), "earlier\n");
        }
    }
    {
        const fs::path d = makeTempDir();
        Launch l = offscreenProgram(d, {});
        l.fileSizeLimit = 1000;
        Program s(l);
        const auto e = s.waitExit();
        ASSERT_TRUE(e);
        EXPECT_EQ(e->status, 2);
        EXPECT_NE(s.err().find("File too large"), std::string::npos) << s.err();
        EXPECT_TRUE(fs::is_empty(defaultFolder(d)));
    }
}

TEST(RecordSafety, AFullTmpfsAtTheStartStopsTheStart)
{
    const fs::path d = makeTempDir();
    SmallDisk disk(d / "disk");
    if (!disk.mounted())
        GTEST_SKIP() << "no tmpfs can be mounted here (the file-size limit test stands for a full disk)";
    disk.fill();
    for (const bool byDefault : { false, true }) {
        Launch l = offscreenProgram(
            d,
            byDefault ? std::vector<std::string> {}
                      : std::vector<std::string> { "--record", (d / "disk/r.txt").string() });
        if (byDefault)
            l.env["XDG_DATA_HOME"] = (d / "disk").string();
        Program s(l);
        const auto e = s.waitExit();
        ASSERT_TRUE(e);
        EXPECT_EQ(e->status, 2);
        EXPECT_NE(s.err().find("No space left on device"), std::string::npos) << s.err();
        EXPECT_FALSE(present(d / "disk/r.txt"));
        if (byDefault) {
            EXPECT_TRUE(fs::is_empty(d / "disk/zord-oc/records"));
        }
    }
}

// A write that fails half way leaves the file at its last whole line; stderr says what the file holds,
// once; every line is kept for the copy, and the status says the file is not complete.
TEST(RecordSafety, AShortWriteUnderAFileSizeLimitLeavesTheFileAtItsLastWholeLine)
{
    const std::string a(3000, 'a'), b(3000, 'b');
    {
        // The limit lets the start check pass and cuts the second line in the middle.
        const fs::path d = makeTempDir();
        Launch l = recordWriter(d, { "--append", (d / "r.txt").string(), a, b, "c" });
        l.fileSizeLimit = 4096 + 100;
        Program s(l);
        const auto e = s.waitExit();
        ASSERT_TRUE(e);
        EXPECT_EQ(e->status, 1);
        EXPECT_EQ(readFile(d / "r.txt"), a + "\n");
        EXPECT_EQ(count(s.err(),
                        "zord-oc: the record file " + (d / "r.txt").string()
                            + " cannot be written (File too large); it holds the first 1 of this "
                              "record's 2 lines. The whole record will be written"),
                  1u)
            << s.err();
        EXPECT_NE(s.err().find("appended 3\n"), std::string::npos);
        // The limit holds for the copy too.
        EXPECT_NE(s.err().find("no copy: "), std::string::npos) << s.err();
    }
}

TEST(RecordSafety, AShortWriteOnAFullTmpfsLeavesTheFileAtItsLastWholeLine)
{
    const std::string a(3000, 'a'), b(3000, 'b');
    const fs::path d = makeTempDir();
    SmallDisk disk(d / "disk");
    if (!disk.mounted())
        GTEST_SKIP() << "no tmpfs can be mounted here (the file-size limit test stands for a full disk)";
    Launch l = recordWriter(d, { "--append", (d / "disk/r.txt").string(), "--pause-after", "1", a, b, "c" });
    l.stdinPipe = true;
    Program s(l);
    ASSERT_TRUE(s.waitForErr("appended 1\n")) << s.err();
    disk.fill();
    ASSERT_TRUE(s.writeStdin("go\n"));
    const auto e = s.waitExit();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->status, 1);
    EXPECT_EQ(readFile(d / "disk/r.txt"), a + "\n");
    const std::string err = s.err();
    EXPECT_NE(err.find("(No space left on device); it holds the first 1 of this record's 2 lines."),
              std::string::npos)
        << err;
    std::smatch copy;
    ASSERT_TRUE(std::regex_search(err, copy, std::regex("copy (\\S+)\n"))) << err;
    EXPECT_EQ(fs::path(copy[1].str()).parent_path(), d);
    EXPECT_EQ(readFile(copy[1].str()), lines({ a, b, "c" }));
    EXPECT_EQ(modeOf(copy[1].str()), mode_t(0600));
}

namespace {

bool haveStrace()
{
    return !run("command -v strace").empty();
}

// record_writer with `args` under strace with `options`, every thread's calls in `trace`, each
// descriptor with its file's name. LeakSanitizer cannot work in a traced process: a sanitizer build's
// writer goes without it.
Launch tracedWriter(const fs::path &d, const fs::path &trace, const std::vector<std::string> &options,
                    const std::vector<std::string> &args)
{
    Launch l = recordWriter(d, { "-f", "-qq", "-y", "-o", trace.string() });
    l.binary = "strace";
    l.args.insert(l.args.end(), options.begin(), options.end());
    l.args.push_back(writer);
    l.args.insert(l.args.end(), args.begin(), args.end());
    l.env["LSAN_OPTIONS"] = "detect_leaks=0";
    return l;
}

// A descriptor on `path` as strace -y shows it, "3</tmp/d/r.txt>": the file by its name, whatever number
// the program got (a sanitizer's runtime opens files of its own first).
std::string descriptorOf(const fs::path &path)
{
    return "\\d+<" + fs::weakly_canonical(path).string() + ">";
}

// The calls record_writer made on the record file, in order: "W" for a write, "S" for a sync.
std::string fileCalls(const fs::path &log, const fs::path &file)
{
    const std::regex write("\\bwrite\\(" + descriptorOf(file) + ",");
    const std::regex sync("\\bfdatasync\\(" + descriptorOf(file) + "\\)");
    std::string calls;
    std::istringstream in(readFile(log));
    for (std::string line; std::getline(in, line);) {
        if (std::regex_search(line, write))
            calls += 'W';
        else if (std::regex_search(line, sync))
            calls += 'S';
    }
    return calls;
}

} // namespace

// The durability promise: every line is synced to the disk before the next is written, and a sync a
// signal interrupted is made again, not taken for a failure.
TEST(RecordSafety, EveryLineIsSyncedBeforeTheNextAndAnInterruptedSyncIsRetried)
{
    if (!haveStrace())
        GTEST_SKIP() << "strace is not installed";
    const fs::path d = makeTempDir();
    const fs::path file = d / "r.txt";
    Program s(tracedWriter(d, d / "trace.txt", { "-e", "trace=write,fdatasync" },
                           { "--append", file.string(), "один", "два", "три" }));
    auto e = s.waitExit();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->status, 0) << s.err();
    EXPECT_EQ(fileCalls(d / "trace.txt", file), "WSWSWS");
    EXPECT_EQ(readFile(file), "один\nдва\nтри\n");

    const fs::path file2 = d / "r2.txt";
    Program t(tracedWriter(d, d / "trace2.txt",
                           { "-e", "trace=write,fdatasync", "-e", "inject=fdatasync:error=EINTR:when=2" },
                           { "--append", file2.string(), "один", "два", "три" }));
    e = t.waitExit();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->status, 0) << t.err();
    EXPECT_EQ(t.err().find("cannot be written"), std::string::npos) << t.err();
    EXPECT_EQ(fileCalls(d / "trace2.txt", file2), "WSWSSWS");
    EXPECT_EQ(readFile(file2), "один\nдва\nтри\n");
}

namespace {

// The calls record_writer made on the record file it created in `folder` and on that folder, in order:
// "C" the file's creation, "F" a sync of the folder, "W" a write of the file, "S" its sync.
std::string newFileCalls(const fs::path &log, const fs::path &folder)
{
    const std::regex created("openat\\([^\\n]*O_CREAT[^\\n]*\\) = \\d+<("
                             + fs::weakly_canonical(folder).string() + "/[^/>]+)>");
    const std::regex folderSync("\\bfsync\\(" + descriptorOf(folder) + "\\)");
    // The folder's sync runs on a thread of its own: when another thread's call comes in between,
    // strace splits it in two lines, and the sync is done where it resumes.
    const std::regex folderSyncBegun("\\bfsync\\(" + descriptorOf(folder) + " <unfinished \\.\\.\\.>");
    const std::regex syncResumed("<\\.\\.\\. fsync resumed>");
    bool folderSyncPending = false;
    std::optional<std::regex> write, sync;
    std::string calls;
    std::istringstream in(readFile(log));
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (!write) {
            if (std::regex_search(line, m, created)) {
                write.emplace("\\bwrite\\(" + descriptorOf(m[1].str()) + ",");
                sync.emplace("\\bfdatasync\\(" + descriptorOf(m[1].str()) + "\\)");
                calls += 'C';
            }
        } else if (std::regex_search(line, folderSync))
            calls += 'F';
        else if (std::regex_search(line, folderSyncBegun))
            folderSyncPending = true;
        else if (folderSyncPending && std::regex_search(line, syncResumed)) {
            folderSyncPending = false;
            calls += 'F';
        } else if (std::regex_search(line, *write))
            calls += 'W';
        else if (std::regex_search(line, *sync))
            calls += 'S';
    }
    return calls;
}

} // namespace

// A new record file's name is made lasting before its first line goes in, by default and with
// --record: without it a power loss could lose the file's name although every line was synced.
TEST(RecordSafety, ANewRecordFilesNameIsSyncedBeforeItsFirstLine)
{
    if (!haveStrace())
        GTEST_SKIP() << "strace is not installed";
    const fs::path d = makeTempDir();
    fs::create_directory(d / "records", d);
    ::chmod((d / "records").c_str(), 0700);
    for (const bool byDefault : { true, false }) {
        SCOPED_TRACE(byDefault ? "a new file in the records folder" : "--record of a new file");
        const fs::path trace = d / (byDefault ? "trace1.txt" : "trace2.txt");
        const std::vector<std::string> where = byDefault
            ? std::vector<std::string> { "--new", (d / "records").string() }
            : std::vector<std::string> { "--append", (d / "r.txt").string() };
        Program s(tracedWriter(d, trace, { "-e", "trace=openat,write,fsync,fdatasync" },
                               { where[0], where[1], "один", "два" }));
        const auto e = s.waitExit();
        ASSERT_TRUE(e);
        EXPECT_EQ(e->status, 0) << s.err();
        EXPECT_EQ(newFileCalls(trace, byDefault ? d / "records" : d), "CFWSWS");
    }
}

// A reader that takes nothing (a full pipe; a terminal stopped by Ctrl-S) holds up no line on its way
// to the file: lines that do not fit standard output's buffer are dropped there, which is told once.
TEST(RecordSafety, AStalledStandardOutputHoldsNothingUp)
{
    struct Reader
    {
        const char *what;
        std::function<int(int &keep)> make; // the descriptor for the writer's standard output
    };
    const Reader readers[] = {
        { "a full pipe",
          [](int &keep) {
              int p[2];
              if (::pipe(p) != 0)
                  return -1;
              ::fcntl(p[1], F_SETFL, O_NONBLOCK);
              const std::string block(4096, 'x');
              while (::write(p[1], block.data(), block.size()) > 0) { }
              ::fcntl(p[1], F_SETFL, 0);
              keep = p[0];
              return p[1];
          } },
        { "a terminal stopped by Ctrl-S",
          [](int &keep) {
              int master = -1, slave = -1;
              if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
                  return -1;
              termios t = {};
              ::tcgetattr(slave, &t);
              t.c_iflag |= IXON;
              ::tcsetattr(slave, TCSANOW, &t);
              [[maybe_unused]] const ssize_t n = ::write(master, "\x13", 1);
              keep = master;
              return slave;
          } },
    };
    for (const Reader &r : readers) {
        SCOPED_TRACE(r.what);
        const fs::path d = makeTempDir();
        int keep = -1;
        Launch l = recordWriter(
            d, { "--append", (d / "r.txt").string(), "--stdout", "--stdout-buffer", "8192", "--stream" });
        l.stdoutFd = r.make(keep);
        ASSERT_GE(l.stdoutFd, 0);
        Program s(l);
        // Far more than the pipe, the terminal and the buffer hold together.
        const bool went = s.waitForErr("appended 1500\n", 60000);
        s.signal(SIGKILL);
        s.waitExit();
        ::close(l.stdoutFd);
        ::close(keep);
        EXPECT_TRUE(went) << "the writer stalled: "
                          << s.err().substr(s.err().size() > 300 ? s.err().size() - 300 : 0);
        EXPECT_EQ(count(s.err(), "zord-oc: standard output is not being read"), 1u);
        const std::vector<std::string> got = splitLines(readFile(d / "r.txt"));
        EXPECT_GE(got.size(), 1500u);
    }
}

// Without an X server the program says so in one line and makes nothing.
TEST(RecordSafety, NoDisplayIsToldInOneLine)
{
    for (const char *display : { "", ":31999" }) {
        SCOPED_TRACE(std::string("DISPLAY=") + display);
        const fs::path d = makeTempDir();
        Program s({ .dir = d,
                    .env = { { "DISPLAY", display },
                             { "WAYLAND_DISPLAY", "" },
                             { "QT_QPA_PLATFORM", "" },
                             { "XDG_DATA_HOME", "" } } });
        const auto e = s.waitExit();
        ASSERT_TRUE(e);
        EXPECT_TRUE(e->exited);
        EXPECT_EQ(e->status, 2);
        EXPECT_EQ(s.err(), "zord-oc: no X display: set DISPLAY, or run under xvfb-run\n");
        EXPECT_FALSE(present(d / ".local"));
    }
}

// A start whose window system fails when Qt connects to it (the X display gone since the program's own
// check; here a platform that cannot start) ends with status 2 and the reason, and makes no file.
TEST(RecordSafety, AStartThatCannotShowAWindowMakesNoFile)
{
    for (const bool byDefault : { true, false }) {
        SCOPED_TRACE(byDefault ? "the default record" : "--record");
        const fs::path d = makeTempDir();
        Launch l
            = offscreenProgram(d,
                               byDefault ? std::vector<std::string> {}
                                         : std::vector<std::string> { "--record", (d / "r.txt").string() });
        l.env["QT_QPA_PLATFORM"] = "no-such-platform";
        Program s(l);
        const auto e = s.waitExit();
        ASSERT_TRUE(e);
        EXPECT_TRUE(e->exited) << "ended by signal " << -e->status;
        EXPECT_EQ(e->status, 2);
        EXPECT_NE(s.err().find("zord-oc: no window can be shown: "), std::string::npos) << s.err();
        EXPECT_FALSE(present(d / "r.txt"));
        EXPECT_FALSE(present(d / ".local/share/zord-oc"));
    }
}

// A signal at any moment from the start on closes the program the ordinary way: status 0, and the
// empty file of a start that ended before registration is gone.
TEST(RecordSafety, SignalsCloseCleanlyFromTheFirstMoment)
{
    struct Case
    {
        int sig;
        bool early; // as soon as the record file exists
    };
    std::vector<Case> cases;
    for (int i = 0; i < 5; ++i)
        cases.push_back({ SIGTERM, true });
    for (int sig : { SIGTERM, SIGINT, SIGHUP, SIGQUIT })
        cases.push_back({ sig, false });
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(strsignal(c.sig)) + (c.early ? ", early" : ""));
        const fs::path d = makeTempDir();
        const fs::path file = d / "r.txt";
        Program s(offscreenProgram(d, { "--record", file.string() }));
        ASSERT_TRUE(waitUntil([&] { return present(file); }, 10000)) << s.err();
        // Late: the program has been up a while, and nothing ended it meanwhile.
        if (!c.early) {
            ASSERT_FALSE(s.waitExit(300)) << s.err();
        }
        s.signal(c.sig);
        const auto e = s.waitExit();
        ASSERT_TRUE(e);
        EXPECT_TRUE(e->exited) << "ended by signal " << -e->status;
        EXPECT_EQ(e->status, 0);
        EXPECT_FALSE(present(file));
    }
}

namespace {

Launch windowProgram(const fs::path &dir, std::vector<std::string> args)
{
    Launch l = offscreenProgram(dir, std::move(args));
    l.env.erase("QT_QPA_PLATFORM");
    return l;
}

// The main window, once it has the keyboard.
::testing::AssertionResult windowUp(Program &s)
{
    const std::string main = s.waitForWindow("ЗОРД - Тест Devazezavez irar", 15000, true);
    if (main.empty())
        return ::testing::AssertionFailure() << "no main window: " << s.err();
    if (!hasKeyboard(main))
        return ::testing::AssertionFailure() << "the main window has no keyboard";
    return ::testing::AssertionSuccess();
}

} // namespace

// The real window: the record file is taken away after registration; closing the window puts up the
// box that says where the whole record is, and the status is 1.
TEST(RecordSafety, TheCloseShowsWhereTheWholeRecordIs)
{
    REQUIRE_DISPLAY();
    const fs::path d = makeTempDir();
    const fs::path file = d / "r.txt";
    Program s(windowProgram(d, { "--record", file.string() }));
    ASSERT_TRUE(windowUp(s));
    // Latin letters: no keyboard-map change, whatever the locale of the tools.
    ASSERT_TRUE(registerSubject(s.pid(), "105", "Ivanov I.I."));
    ASSERT_TRUE(waitUntil([&] { return splitLines(readFile(file)).size() == 4; })) << readFile(file);
    fs::remove(file);
    keys("F1");
    keys("F1");
    keys("F1");
    ASSERT_TRUE(s.waitForErr("was removed", 5000)) << s.err();
    // Close in the window menu.
    ASSERT_TRUE(openWindowMenu(s.pid()));
    keys("Up Up Return");
    const std::string box = s.waitForWindow("ZORD.OC", 5000, true);
    ASSERT_FALSE(box.empty()) << s.err();
    if (const char *shots = std::getenv("ZORD_OC_SCREENS"))
        screenshotWhenPainted(fs::path(shots) / "record-failure-box.png");
    // Nothing must end it meanwhile.
    EXPECT_FALSE(s.waitExit(300)) << "the box did not wait for the psychologist";
    // The subject may still be at the keys: Enter, Space and Esc leave it up.
    ASSERT_TRUE(focus(box));
    keys("Return space Escape");
    settle();
    EXPECT_FALSE(s.waitExit(500)) << "a key closed the box";
    // Its OK button sits in the bottom right corner: clicked there, it closes.
    const auto g = settledGeometry(box);
    ASSERT_TRUE(g) << "the box does not stay put";
    XTestDriver &x = XTestDriver::instance();
    for (int dy = 14; dy <= 34 && !s.waitExit(10); dy += 10)
        for (int dx = 20; dx <= 100 && !s.waitExit(100); dx += 20) {
            x.moveTo(g->x + g->width - dx, g->y + g->height - dy);
            x.click();
        }
    const auto e = s.waitExit();
    ASSERT_TRUE(e) << "the box did not close on a click of its OK";
    EXPECT_EQ(e->status, 1);
    std::smatch m;
    const std::string err = s.err();
    ASSERT_TRUE(std::regex_search(err, m, std::regex("zord-oc: the whole record is in (\\S+)\n"))) << err;
    EXPECT_EQ(fs::path(m[1].str()).parent_path(), defaultFolder(d));
    const std::vector<std::string> copy = splitLines(readFile(m[1].str()));
    ASSERT_EQ(copy.size(), 5u);
    EXPECT_EQ(copy.at(2), "105");
    EXPECT_EQ(lines(copy), s.out());
}

// The real window with a standard output nobody reads (a full pipe): registration still puts its lines
// in the file at once, and SIGTERM still ends the program promptly.
TEST(RecordSafety, AFullPipeStallsNeitherTheWindowNorTheEnd)
{
    REQUIRE_DISPLAY();
    const fs::path d = makeTempDir();
    const fs::path file = d / "r.txt";
    int p[2];
    ASSERT_EQ(::pipe(p), 0);
    ::fcntl(p[1], F_SETFL, O_NONBLOCK);
    const std::string block(4096, 'x');
    while (::write(p[1], block.data(), block.size()) > 0) { }
    ::fcntl(p[1], F_SETFL, 0);
    Launch l = windowProgram(d, { "--record", file.string() });
    l.stdoutFd = p[1];
    Program s(l);
    ASSERT_TRUE(windowUp(s));
    ASSERT_TRUE(registerSubject(s.pid(), "105", "Ivanov I.I."));
    EXPECT_TRUE(waitUntil([&] { return splitLines(readFile(file)).size() == 4; })) << readFile(file);
    s.signal(SIGTERM);
    const auto e = s.waitExit(5000);
    ::close(p[0]);
    ::close(p[1]);
    ASSERT_TRUE(e) << "SIGTERM did not end the program";
    EXPECT_TRUE(e->exited);
    EXPECT_EQ(e->status, 0);
    EXPECT_NE(s.err().find("zord-oc: standard output is not being read"), std::string::npos) << s.err();
}

// The box of a start that cannot keep its record waits for the psychologist, but not against a signal.
TEST(RecordSafety, ASignalEndsTheStartFailureBox)
{
    REQUIRE_DISPLAY();
    const fs::path d = makeTempDir();
    Program s(windowProgram(d, { "--record", "/dev/full" }));
    ASSERT_FALSE(s.waitForWindow("ZORD.OC", 15000, true).empty()) << s.err();
    s.signal(SIGTERM);
    const auto e = s.waitExit(5000);
    ASSERT_TRUE(e) << "the box held the end up";
    EXPECT_TRUE(e->exited);
    EXPECT_EQ(e->status, 2);
}
