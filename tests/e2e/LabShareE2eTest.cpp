// The lab's share through the real program: the record and the row are local first, then on the share;
// a share that cannot take them (read-only) leaves them queued, told in a box, and the next start
// delivers them; a share that hangs holds up neither the closing screen nor the close.

#include "E2eSupport.h"

#include "run/SessionRow.h"

#include <chrono>
#include <cstring>
#include <dirent.h>
#include <grp.h>
#include <iostream>
#include <sys/mount.h>

using namespace e2e;

namespace {

std::string myGroup()
{
    const group *gr = ::getgrgid(::getegid());
    return gr ? gr->gr_name : "";
}

// A lab of one station: the group's share (2770) with a records folder, and the settings naming them.
struct Lab
{
    fs::path dir = makeTempDir();
    fs::path share = dir / "share";
    fs::path record = dir / "record.txt";
    fs::path localTable = dir / "data/zord-oc/records/sessions.csv";
    fs::path sharedTable = share / "sessions.csv";
    fs::path copy = share / "records/pc-1/record.txt";

    Lab()
    {
        for (const fs::path &folder : { share, share / "records" }) {
            fs::create_directories(folder);
            ::chmod(folder.c_str(), 02770);
        }
        const fs::path settings = dir / "config/zord-oc/zord-oc.conf";
        fs::create_directories(settings.parent_path());
        writeFile(settings,
                  "lab_group = " + myGroup() + "\nstation = pc-1\nshared_sessions = " + sharedTable.string()
                      + "\nshared_records = " + (share / "records").string() + "\n");
    }

    Launch launch(std::vector<std::string> extra = {}) const
    {
        std::vector<std::string> args = { "--record", record.string() };
        args.insert(args.end(), extra.begin(), extra.end());
        return { .args = args, .dir = dir };
    }
};

// zord-oc-records with the lab's data folder, for --pending and --deliver.
ToolResult queueTool(const Lab &lab, const std::string &option)
{
    const fs::path out = lab.dir / "tool-out", err = lab.dir / "tool-err";
    ToolResult r;
    r.status = std::stoi(run("XDG_DATA_HOME='" + (lab.dir / "data").string() + "' LC_ALL=C.UTF-8 timeout 30 "
                             + RECORDS_TOOL_BINARY + " " + option + " >'" + out.string() + "' 2>'"
                             + err.string() + "'; echo $?"));
    r.out = readFile(out);
    r.err = readFile(err);
    return r;
}

// A whole session in the real window: registration, the example, the test with four answers and a fifth,
// F1; the record's 17 lines are on disk when it returns true.
::testing::AssertionResult runSession(Program &p, const fs::path &record, const std::string &code)
{
    if (!hasKeyboard(p.waitForWindow()))
        return ::testing::AssertionFailure() << "no window: " << p.err();
    const std::size_t before = count(readFile(record), "\n");
    if (auto r = registerSubject(p.pid(), code, "Тестов Т.Т."); !r)
        return r;
    if (!waitForLines(record, before + 4))
        return ::testing::AssertionFailure() << "no registration lines: " << p.err();
    keys("F1 F1 F1");
    if (!waitForLines(record, before + 5))
        return ::testing::AssertionFailure() << "no test start: " << p.err();
    for (const char *answer : { "-5", "34", "8", "-20" }) {
        typeText(answer);
        keys("Right");
    }
    typeText("12");
    keys("F1");
    if (!waitForLines(record, before + 17))
        return ::testing::AssertionFailure() << "no test end: " << readFile(record);
    return ::testing::AssertionSuccess();
}

// The processes whose parent is `pid`.
std::vector<pid_t> childrenOf(pid_t pid)
{
    std::vector<pid_t> children;
    DIR *proc = ::opendir("/proc");
    if (!proc)
        return children;
    while (const dirent *entry = ::readdir(proc)) {
        const pid_t candidate = std::atoi(entry->d_name);
        if (candidate <= 0)
            continue;
        const std::string stat = readFile(fs::path("/proc") / entry->d_name / "stat");
        // "pid (name) state ppid ...": the name may hold blanks and parentheses.
        const std::size_t close = stat.rfind(')');
        if (close == std::string::npos)
            continue;
        char state = 0;
        int parent = 0;
        if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &parent) == 2 && parent == pid)
            children.push_back(candidate);
    }
    ::closedir(proc);
    return children;
}

// Whether `pid` still runs (a zombie no longer does).
bool running(pid_t pid)
{
    const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t close = stat.rfind(')');
    return close != std::string::npos && stat.size() > close + 2 && stat[close + 2] != 'Z';
}

std::vector<std::string> tableRows(const fs::path &table)
{
    return splitLines(readFile(table));
}

// The lab's share made read-only for as long as it lives: for root (who writes whatever the mode) a
// read-only mount over it, for others the folders' modes.
class ReadOnlyShare
{
public:
    explicit ReadOnlyShare(const Lab &lab) : m_lab(lab)
    {
        if (m_root) {
            const char *at = lab.share.c_str();
            m_ok = ::mount(at, at, nullptr, MS_BIND, nullptr) == 0
                && ::mount(nullptr, at, nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
        } else {
            for (const fs::path &folder : { lab.share, lab.share / "records" })
                m_ok = ::chmod(folder.c_str(), 02550) == 0;
        }
    }
    ~ReadOnlyShare()
    {
        if (m_root)
            ::umount2(m_lab.share.c_str(), MNT_DETACH);
        else
            for (const fs::path &folder : { m_lab.share, m_lab.share / "records" })
                ::chmod(folder.c_str(), 02770);
    }
    ReadOnlyShare(const ReadOnlyShare &) = delete;
    ReadOnlyShare &operator=(const ReadOnlyShare &) = delete;

    bool ok() const { return m_ok; }
    bool byMount() const { return m_root; }

private:
    const Lab &m_lab;
    const bool m_root = ::geteuid() == 0;
    bool m_ok = false;
};

TEST(LabShareE2e, TheRecordAndTheRowAreLocalFirstAndThenOnTheShare)
{
    REQUIRE_DISPLAY();
    for (const bool commandLineTable : { false, true }) {
        SCOPED_TRACE(commandLineTable ? "--sessions over the lab's table" : "the lab's table");
        const Lab lab;
        const fs::path own = lab.dir / "own.csv";
        Program p(lab.launch(commandLineTable ? std::vector<std::string> { "--sessions", own.string() }
                                              : std::vector<std::string> {}));
        ASSERT_TRUE(runSession(p, lab.record, "7"));
        const fs::path local = commandLineTable ? own : lab.localTable;
        const std::vector<std::string> rows = waitForTableRows(local, 2);
        ASSERT_EQ(rows.size(), 2u) << p.err();
        EXPECT_EQ(rows[0] + "\n", sessionTableHeader().toStdString());
        EXPECT_NE(rows[1].find(",7,Тестов Т.Т.,"), std::string::npos) << rows[1];
        EXPECT_EQ(modeOf(local), mode_t(0600));
        // The copy is whole under the record's own name in the station's folder, the group's to read.
        ASSERT_TRUE(waitUntil([&] { return readFile(lab.copy) == readFile(lab.record); }, 20000)) << p.err();
        EXPECT_EQ(modeOf(lab.copy), mode_t(0660));
        if (commandLineTable) {
            EXPECT_FALSE(present(lab.sharedTable));
            EXPECT_FALSE(present(lab.localTable));
        } else {
            EXPECT_EQ(waitForTableRows(lab.sharedTable, 2, 20000), rows);
            EXPECT_EQ(modeOf(lab.sharedTable), mode_t(0660));
        }
        ASSERT_TRUE(waitUntil([&] { return queueTool(lab, "--pending").out.empty(); }, 20000));
        p.signal(SIGTERM);
        const auto e = p.waitExit();
        ASSERT_TRUE(e);
        EXPECT_EQ(e->status, 0) << p.err();
    }
}

// The share read-only after the start: the box after the test end says what waits; the next start, with
// the share writable again, delivers it once.
TEST(LabShareE2e, AReadOnlyShareIsToldAndTheNextStartDeliversWhatWaits)
{
    REQUIRE_DISPLAY();
    const Lab lab;
    std::optional<Program> p(std::in_place, lab.launch());
    ASSERT_TRUE(hasKeyboard(p->waitForWindow())) << p->err();
    // After the start, which checks the share.
    std::optional<ReadOnlyShare> readOnly(std::in_place, lab);
    ASSERT_TRUE(readOnly->ok()) << std::strerror(errno);

    ASSERT_TRUE(runSession(*p, lab.record, "8"));
    ASSERT_EQ(waitForTableRows(lab.localTable, 2).size(), 2u);
    // The box, over the closing screen, for the psychologist.
    const std::string box = p->waitForWindow("ZORD.OC", 20000, true);
    ASSERT_FALSE(box.empty()) << p->err();
    if (const char *shots = std::getenv("ZORD_OC_SCREENSHOTS"))
        screenshotWhenPainted(fs::path(shots) / "share-waiting-box.png");
    EXPECT_TRUE(p->waitForErr("zord-oc: 2 item(s) wait for the lab's share in "
                              + (lab.dir / "data/zord-oc/pending").string()))
        << p->err();
    if (readOnly->byMount()) {
        EXPECT_NE(p->err().find("Read-only file system"), std::string::npos) << p->err();
    }
    const ToolResult pending = queueTool(lab, "--pending");
    EXPECT_EQ(pending.status, 0);
    const std::vector<std::string> listed = splitLines(pending.out);
    ASSERT_EQ(listed.size(), 2u) << pending.out;
    EXPECT_EQ(
        listed[0].rfind("the record record.txt for the folder " + (lab.share / "records/pc-1").string(), 0),
        0u);
    EXPECT_EQ(listed[1].rfind("the row for the table " + lab.sharedTable.string(), 0), 0u);
    p->signal(SIGTERM);
    ASSERT_TRUE(p->waitExit());
    EXPECT_FALSE(present(lab.sharedTable));

    readOnly.reset();
    p.emplace(lab.launch());
    ASSERT_TRUE(hasKeyboard(p->waitForWindow())) << p->err();
    ASSERT_TRUE(waitUntil([&] { return queueTool(lab, "--pending").out.empty(); }, 20000)) << p->err();
    EXPECT_EQ(tableRows(lab.sharedTable), tableRows(lab.localTable));
    EXPECT_EQ(readFile(lab.copy), readFile(lab.record));
    p->signal(SIGTERM);
    ASSERT_TRUE(p->waitExit());
    EXPECT_EQ(p->err().find("wait for the lab's share"), std::string::npos) << p->err();
}

// A share that hangs: the delivery's process is stopped as a system call on a hard mount whose server is
// gone stops it. The closing screen is there, and the close ends the program while the share still hangs;
// once it answers, the row arrives once.
TEST(LabShareE2e, AShareThatHangsHoldsUpNeitherTheClosingScreenNorTheClose)
{
    REQUIRE_DISPLAY();
    const Lab lab;
    // The table locked by another station until the test lets go: the delivery waits in its append.
    ASSERT_TRUE(writeFile(lab.sharedTable, sessionTableHeader().toStdString()));
    const int held = ::open(lab.sharedTable.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    ASSERT_EQ(::fcntl(held, F_SETLK, &lock), 0);

    Program p(lab.launch());
    ASSERT_TRUE(runSession(p, lab.record, "9"));
    ASSERT_EQ(waitForTableRows(lab.localTable, 2).size(), 2u) << p.err();
    // The copy goes first; then the delivery waits for the table.
    ASSERT_TRUE(waitUntil([&] { return readFile(lab.copy) == readFile(lab.record); }, 20000)) << p.err();
    std::vector<pid_t> children;
    ASSERT_TRUE(waitUntil([&] { return !(children = childrenOf(p.pid())).empty(); }, 20000)) << p.err();
    ASSERT_EQ(children.size(), 1u);
    const pid_t delivery = children[0];
    ASSERT_EQ(::kill(delivery, SIGSTOP), 0);
    struct Release
    {
        pid_t pid;
        ~Release() { ::kill(pid, SIGCONT); }
    } release { delivery };

    const auto closing = std::chrono::steady_clock::now();
    p.signal(SIGTERM);
    const auto e = p.waitExit(30000);
    ASSERT_TRUE(e) << "the close waited for the share: " << p.err();
    const auto closeMs
        = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - closing)
              .count();
    std::cout << "close with the share hanging: " << closeMs << " ms\n";
    EXPECT_TRUE(e->exited);
    EXPECT_TRUE(running(delivery)) << "the share was let go before the program exited";
    EXPECT_NE(p.err().find("has not ended after 3 s; it goes on without the program"), std::string::npos)
        << p.err();
    const std::vector<std::string> listed = splitLines(queueTool(lab, "--pending").out);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].rfind("the row for the table " + lab.sharedTable.string(), 0), 0u) << listed[0];

    // The share answers again: the stopped delivery goes on by itself, without the program.
    ::close(held);
    ::kill(delivery, SIGCONT);
    ASSERT_TRUE(waitUntil([&] { return !running(delivery); }, 30000));
    // Its lock patience may have run out while it was stopped; then the next delivery takes the row.
    const ToolResult delivered = queueTool(lab, "--deliver");
    EXPECT_EQ(delivered.status, 0) << delivered.err;
    const std::vector<std::string> rows = tableRows(lab.sharedTable);
    ASSERT_EQ(rows.size(), 2u) << readFile(lab.sharedTable);
    EXPECT_EQ(rows, tableRows(lab.localTable));
    EXPECT_EQ(readFile(lab.copy), readFile(lab.record));
}

} // namespace
