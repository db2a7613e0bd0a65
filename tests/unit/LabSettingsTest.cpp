// The lab's settings files as the start reads them, and the rules of a lab's shared folders.

#include "settings/LabSettings.h"
#include "settings/SharedFolder.h"

#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace settings;

namespace {

// The name of the process's effective group, the one SharedFolders::folder() gives a folder unless
// told otherwise. It is empty when the id has no entry in the group database, so a test that
// builds on the name asserts that first.
QString myGroup()
{
    // getgrgid() returns storage that a later getgr* call may overwrite, so the name is copied
    // into a QString before anything else is looked up.
    const group *gr = ::getgrgid(::getegid());
    return gr ? QString::fromLocal8Bit(gr->gr_name) : QString();
}

// A group on this computer that is not the user's own, with its id.
std::optional<std::pair<QString, gid_t>> otherGroup()
{
    // The first name that exists here and has an id other than the effective group's wins. A
    // process whose group is root, for instance, can still get nogroup or daemon, but never root
    // itself.
    for (const char *name : { "nogroup", "daemon", "users", "root" })
        if (const group *gr = ::getgrnam(name); gr && gr->gr_gid != ::getegid())
            return std::pair { QString::fromLatin1(name), gr->gr_gid };
    // Callers must cope with there being no second group: they leave out the checks that need one,
    // or skip the test.
    return std::nullopt;
}

// Replaces the whole file, so a loop can write case after case to one path. It is true only when
// write() took every byte. The QFile closes on return, which flushes the text before a reader
// opens the path.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Gives each test a lab's file and a user's file in two separate folders of a temporary directory,
// so that the mode of the lab's folder can be changed without touching the user's. Neither file
// exists until a test writes it, and read() goes to the disk at each call, so a test can rewrite a
// file and read again.
class LabSettingsFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("lab")));
        ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("user")));
        // The reader takes paths as the bytes the file system uses, while the tests keep the
        // QString forms to build the messages they expect.
        files.lab = QFile::encodeName(labFile);
        files.user = QFile::encodeName(userFile);
        // The lab's file must belong to labOwner. Making that the user who runs the test lets the
        // other rules be tried without root.
        files.labOwner = ::geteuid();
    }

    SettingsRead read(const SettingOverrides &overrides = {}) const { return readSettings(files, overrides); }

    // The directory must be declared before the two paths: members are initialised in the order of
    // declaration, and both paths call dir.filePath().
    QTemporaryDir dir;
    const QString labFile = dir.filePath(QStringLiteral("lab/zord-oc.conf"));
    const QString userFile = dir.filePath(QStringLiteral("user/zord-oc.conf"));
    SettingsFiles files;
};

// Only the user's file is written here, so each message begins with that file's path. The texts
// are compared whole, so a change of wording in the reader needs the same change here.
TEST_F(LabSettingsFiles, EachLineIsTakenOrNamedWithWhatIsWrong)
{
    // The group must be one this computer knows, since the reader looks the name up and refuses an
    // unknown one. That is why the good cases use the test's own group and no fixed name.
    const QByteArray group = myGroup().toUtf8();
    ASSERT_FALSE(group.isEmpty());
    const struct
    {
        const char *name;
        QByteArray text;
        QString error; // "" when good; the text after "FILE: " otherwise
    } cases[] = {
        { "every key, with comments, a BOM, CRLF, quotes and [General]",
          "\xEF\xBB\xBF# the lab's share\r\n; another comment\r\n\r\n[General]\r\n"
          "shared_records = \"/srv/lab, room 2/records\"\r\n  shared_sessions=/srv/lab/sessions.csv ; all "
          "rooms\r\n"
          "station = Кабинет-2.pc_3\r\nlab_group = "
              + group + "\r\n",
          "" },
        { "none for the shares", "shared_records = none\nshared_sessions = none\n", "" },
        { "an unknown key", "station = a\n\nstatoin = b\n",
          "line 3: unknown key \"statoin\" (the keys are shared_records, shared_sessions, station and "
          "lab_group)" },
        { "a key in another case", "Station = a\n",
          "line 1: unknown key \"Station\" (the keys are shared_records, shared_sessions, station and "
          "lab_group)" },
        { "a line that is no setting", "station = a\nthis is no setting\n",
          "line 2: \"this is no setting\" is not a setting (key = value) nor a comment" },
        { "no key", " = a\n", "line 1: there is no key before the =" },
        { "a section", "[lab]\nstation = a\n",
          "line 1: the section [lab] is not one of this program's: its keys go at the top of the file" },
        { "a key twice", "station = a\n# later\nstation = b\n",
          "line 3: the key station is given twice (first on line 1)" },
        { "a line that goes on", "shared_records = /srv/a\\\n  b\n",
          "line 1: a line that goes on to the next (a \\ at its end) is not taken" },
        { "bytes that are no UTF-8", "station = a\nstation2 = \xFF\xFE\n", "line 2: it is not UTF-8 text" },
        { "a comma outside quotes", "# x\nshared_records = /srv/a, b\n",
          "line 2: shared_records: a value with a comma in it needs double quotes around it" },
        { "a station with a space", "station = \"pc 3\"\n",
          "line 1: station: a station's name is 1 to 64 letters, digits, \"-\", \"_\" and \".\", beginning "
          "with a "
          "letter or digit, not \"pc 3\"" },
        { "a station beginning with a dot", "station = .pc\n",
          "line 1: station: a station's name is 1 to 64 letters, digits, \"-\", \"_\" and \".\", beginning "
          "with a "
          "letter or digit, not \".pc\"" },
        { "a station too long", "station = " + QByteArray(65, 'a') + "\n",
          "line 1: station: a station's name is 1 to 64 letters, digits, \"-\", \"_\" and \".\", beginning "
          "with a "
          "letter or digit, not \""
              + QString(65, QLatin1Char('a')) + "\"" },
        { "an unknown group", "lab_group = no-such-group-here\n",
          "line 1: lab_group: there is no group \"no-such-group-here\" on this computer" },
        { "an empty group", "lab_group =\n",
          "line 1: lab_group: it needs a group's name, not an empty text" },
        { "a relative folder", "shared_records = srv/records\n",
          "line 1: shared_records: it needs a folder as a whole path from /, not \"srv/records\"" },
        { "the root folder", "shared_records = //.\n",
          "line 1: shared_records: it needs a folder, not the root folder" },
        { "an empty table", "lab_group = " + group + "\nshared_sessions = \"\"\n",
          "line 2: shared_sessions: it needs a file, or none, not an empty text" },
        { "a table that is a folder", "shared_sessions = /srv/lab/\n",
          "line 1: shared_sessions: it needs a file, not the folder \"/srv/lab/\"" },
        { "a share without its group", "station = a\nshared_sessions = /srv/lab/sessions.csv\n",
          "line 2: a shared sessions table is set, but no lab_group names the group whose share it is" },
    };
    // The cases share one file, and each write replaces the one before, so no case sees an earlier
    // one's settings.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeFile(userFile, c.text));
        const SettingsRead r = read();
        // A good case needs only an empty error here. The values of the first one are looked at
        // after the loop.
        if (c.error.isEmpty()) {
            EXPECT_EQ(r.error, QString()) << r.error.toStdString();
            continue;
        }
        EXPECT_EQ(r.error, userFile + QStringLiteral(": ") + c.error) << r.error.toStdString();
    }

    // The values of the first case, as QSettings gives them.
    ASSERT_TRUE(writeFile(userFile, cases[0].text));
    const SettingsRead r = read();
    // The quotes are taken off and the comma inside them stays. Without the quotes, the comma
    // would be refused, as a case above shows.
    EXPECT_EQ(r.settings.sharedRecords.value, QByteArray("/srv/lab, room 2/records"));
    // Both the spaces before the key and the "; all rooms" comment after the value are left out of
    // the path.
    EXPECT_EQ(r.settings.sharedSessions.value, QByteArray("/srv/lab/sessions.csv"));
    // A station's letters need not be ASCII: the Cyrillic ones come back whole from the UTF-8
    // bytes.
    EXPECT_EQ(r.settings.station.value, QStringLiteral("Кабинет-2.pc_3"));
    EXPECT_EQ(r.settings.labGroup.value, myGroup());
    EXPECT_EQ(r.settings.station.origin.text(), userFile + QStringLiteral(" line 7"));
}

// Goes through the three sources from the weakest to the strongest: the lab's file, the user's
// file, the command line. Each key is settled on its own, and its origin tells which source gave
// the value.
TEST_F(LabSettingsFiles, TheUsersFileGoesOverTheLabsAndTheCommandLineOverBoth)
{
    // Neither file: the host name, no share.
    SettingsRead r = read();
    // That neither file exists is no error, only a start with the defaults.
    EXPECT_EQ(r.error, QString());
    EXPECT_EQ(r.settings.station.value, QSysInfo::machineHostName());
    EXPECT_TRUE(r.settings.sharedRecords.value.isEmpty());

    const QByteArray group = myGroup().toUtf8();
    ASSERT_TRUE(
        writeFile(labFile,
                  "station = lab-pc\nlab_group = " + group
                      + "\nshared_records = /srv/lab/records\nshared_sessions = /srv/lab/sessions.csv\n"));
    // The mode is set outright because the umask decides what a new file gets. With a umask of 002
    // it would be 0664, and the reader refuses a lab's file that others than its owner can change.
    ASSERT_TRUE(::chmod(QFile::encodeName(labFile).constData(), 0644) == 0);
    ASSERT_TRUE(writeFile(userFile, "station = my-pc\nshared_records = none\n"));
    r = read();
    EXPECT_EQ(r.error, QString());
    EXPECT_EQ(r.settings.station.value, QStringLiteral("my-pc"));
    EXPECT_EQ(r.settings.station.origin.text(), userFile + QStringLiteral(" line 1"));
    // The user's "none" is a value like any other: it goes over the lab's folder and turns that
    // share off.
    EXPECT_TRUE(r.settings.sharedRecords.value.isEmpty());
    EXPECT_EQ(r.settings.sharedSessions.value, QByteArray("/srv/lab/sessions.csv"));
    EXPECT_EQ(r.settings.sharedSessions.origin.text(), labFile + QStringLiteral(" line 4"));

    SettingOverrides commandLine;
    commandLine.station = QStringLiteral("given-pc");
    // An override that is given but empty still counts as given. It turns the table off although
    // the lab's file names one, while an override that is left alone changes nothing.
    commandLine.sharedSessions = QByteArray();
    commandLine.sharedRecords = QByteArray("/mnt/records");
    r = read(commandLine);
    EXPECT_EQ(r.error, QString());
    EXPECT_EQ(r.settings.station.value, QStringLiteral("given-pc"));
    EXPECT_EQ(r.settings.station.origin.text(), QStringLiteral("the command line"));
    EXPECT_TRUE(r.settings.sharedSessions.value.isEmpty());
    EXPECT_EQ(r.settings.sharedRecords.value, QByteArray("/mnt/records"));

    // A fault in the lab's file is told though the user's is good.
    ASSERT_TRUE(writeFile(labFile, "stations = x\n"));
    // Rewriting an existing file keeps its mode, here 0644, so the reader gets past the check of
    // permissions and tells of the unknown key.
    EXPECT_EQ(read().error,
              labFile
                  + QStringLiteral(
                      ": line 1: unknown key \"stations\" (the keys are shared_records, shared_sessions, "
                      "station and lab_group)"));
}

// The faults are set up one at a time, and each is undone before the next, because a read tells of
// one fault only and an earlier one would hide the one meant.
TEST_F(LabSettingsFiles, AFileThatCannotBeReadOrALabFileOthersCanChangeIsRefused)
{
    const QByteArray lab = QFile::encodeName(labFile);
    ASSERT_TRUE(writeFile(labFile, "station = a\n"));
    ASSERT_EQ(::chmod(lab.constData(), 0664), 0);
    EXPECT_EQ(read().error,
              labFile + QStringLiteral(": others than its owner can change it (mode 0664); chmod go-w ")
                  + labFile);
    ASSERT_EQ(::chmod(lab.constData(), 0644), 0);
    // The file reads well again, which shows that the mode alone was refused and that the next
    // refusal comes from the folder.
    EXPECT_EQ(read().error, QString());

    const QByteArray labFolder = QFile::encodeName(dir.filePath(QStringLiteral("lab")));
    // Whoever can write in a folder can put another file in place of the one there, so the file's
    // own mode of 0644 is not enough.
    ASSERT_EQ(::chmod(labFolder.constData(), 0777), 0);
    // The owner is told as "root" for id 0 and as a number otherwise, so the expected text depends
    // on who runs the test. The three texts go into one arg() call, so a percent sign in a path is
    // not taken for a place to fill.
    EXPECT_EQ(read().error,
              QStringLiteral("%1: others than %2 can write in its folder %3 (mode 0777); chmod go-w %3")
                  .arg(labFile, ::geteuid() == 0 ? QStringLiteral("root") : QString::number(::geteuid()),
                       QFile::decodeName(labFolder)));
    // Put back so that the owner is the only thing wrong in the next step.
    ASSERT_EQ(::chmod(labFolder.constData(), 0755), 0);

    // The lab's file must be root's: as root, the test gives it away; otherwise it is the user's.
    files.labOwner = 0;
    // Run by root, the file already belongs to root and would pass, so it has to be given to
    // another id. Run by anyone else, it is already not root's.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(lab.constData(), 65534, 65534), 0);
    }
    EXPECT_EQ(read().error,
              labFile
                  + QStringLiteral(": it is not owned by root, as the lab's settings must be (chown root ")
                  + labFile + QStringLiteral(")"));
    // With the lab's file gone there is no ownership to complain of, and the read gets as far as
    // the user's file.
    ASSERT_TRUE(QFile::remove(labFile));

    // Something other than a file where the user's file goes.
    ASSERT_TRUE(QDir().mkpath(userFile));
    EXPECT_EQ(read().error, userFile + QStringLiteral(": it is not a regular file"));
    ASSERT_TRUE(QDir().rmdir(userFile));
    // Root can read a file whatever its mode, so mode 0 makes the open fail only for other users.
    if (::geteuid() != 0) {
        ASSERT_TRUE(writeFile(userFile, "station = a\n"));
        ASSERT_EQ(::chmod(QFile::encodeName(userFile).constData(), 0), 0);
        EXPECT_EQ(read().error, userFile + QStringLiteral(": it cannot be read: Permission denied"));
    }
}

// Reading must leave both folders as they were. Hidden and system entries are listed too, so a
// lock file or a temporary one left beside the settings would make this fail.
TEST_F(LabSettingsFiles, ReadingMakesNoFile)
{
    ASSERT_TRUE(writeFile(userFile, "station = a\n"));
    ASSERT_TRUE(writeFile(labFile, "station = b\n"));
    ASSERT_EQ(::chmod(QFile::encodeName(labFile).constData(), 0644), 0);
    EXPECT_EQ(read().error, QString());
    for (const char *folder : { "lab", "user" })
        EXPECT_EQ(QDir(dir.filePath(QLatin1String(folder)))
                      .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                  QStringList { QStringLiteral("zord-oc.conf") })
            << folder;
}

// Installed as the lab's file on every computer: it must read cleanly and set nothing.
TEST_F(LabSettingsFiles, ThePackagesExampleSetsNothing)
{
    // ZORD_OC_SOURCE_DIR must be defined as a string literal by the build: it is joined to the
    // rest of the path at compile time.
    QFile example(QStringLiteral(ZORD_OC_SOURCE_DIR "/packaging/zord-oc.conf"));
    ASSERT_TRUE(example.open(QIODevice::ReadOnly));
    const QByteArray text = example.readAll();
    // Makes sure that the example still carries its keys commented out in the form the
    // replacements below look for.
    ASSERT_TRUE(text.contains("#shared_sessions = "));
    ASSERT_TRUE(writeFile(labFile, text));
    ASSERT_EQ(::chmod(QFile::encodeName(labFile).constData(), 0644), 0);
    const SettingsRead r = read();
    EXPECT_EQ(r.error, QString());
    EXPECT_EQ(r.settings.station.value, QSysInfo::machineHostName());
    EXPECT_TRUE(r.settings.sharedRecords.value.isEmpty());
    EXPECT_TRUE(r.settings.sharedSessions.value.isEmpty());
    EXPECT_TRUE(r.settings.labGroup.value.isEmpty());
    // Each commented key, uncommented, is one the program takes.
    QByteArray live = text;
    // The pattern begins with a line break and ends with " = ", so only a key right after the # at
    // the start of a line is uncommented. Words about the key within other comments stay as they
    // are.
    for (const char *key : { "lab_group", "shared_sessions", "shared_records", "station" })
        live.replace("\n#" + QByteArray(key) + " = ", "\n" + QByteArray(key) + " = ");
    // The example's group need not exist on the computer that runs the test, and an unknown group
    // is refused, so the test's own group takes its place.
    live.replace("lab_group = zordlab", "lab_group = " + myGroup().toUtf8());
    ASSERT_TRUE(writeFile(labFile, live));
    const SettingsRead all = read();
    EXPECT_EQ(all.error, QString()) << all.error.toStdString();
    // The values expected here are the ones written in the example, so a change there has to be
    // made here as well.
    EXPECT_EQ(all.settings.station.value, QStringLiteral("room2-pc3"));
    EXPECT_EQ(all.settings.sharedSessions.value, QByteArray("/srv/lab/zord-oc/sessions.csv"));
}

// settingsFiles() looks at the environment at each call, so the test can change the variables
// between calls. They belong to the whole process and have to be put back for the tests that
// follow.
TEST(SettingsFiles, TheUsersFileFollowsTheConfigHome)
{
    // qgetenv() gives a null array for a variable that is not set and an empty one for a variable
    // set to nothing. The last step needs that difference.
    const QByteArray home = qgetenv("HOME"), config = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", "/home/h");
    qputenv("XDG_CONFIG_HOME", "/cfg");
    EXPECT_EQ(settingsFiles().user, QByteArray("/cfg/zord-oc/zord-oc.conf"));
    // A relative one is no config home.
    qputenv("XDG_CONFIG_HOME", "cfg");
    EXPECT_EQ(settingsFiles().user, QByteArray("/home/h/.config/zord-oc/zord-oc.conf"));
    // The lab's file stays in /etc and stays root's, whatever the user's variables say.
    EXPECT_EQ(settingsFiles().lab, QByteArray("/etc/zord-oc/zord-oc.conf"));
    EXPECT_EQ(settingsFiles().labOwner, uid_t(0));
    qputenv("HOME", home);
    // With a null array this would leave the variable set but empty, so one that was not set
    // before is taken out again right after.
    qputenv("XDG_CONFIG_HOME", config);
    if (config.isNull())
        qunsetenv("XDG_CONFIG_HOME");
}

// Makes real folders with an exact mode and group for the rules of a lab's share, which are
// checked against what the file system tells.
class SharedFolders : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // A folder `name` of `mode` and `gid`.
    QByteArray folder(const char *name, mode_t mode, gid_t gid = ::getegid()) const
    {
        const QByteArray path = QFile::encodeName(dir.filePath(QLatin1String(name)));
        // The order matters. mkdir() passes its mode through the umask and chmod() does not, so
        // the wanted mode, setgid bit included, is set last, once the folder has its final group.
        EXPECT_EQ(::mkdir(path.constData(), 0700), 0);
        // An owner of -1 leaves the owner as it is, and only the group changes.
        EXPECT_EQ(::chown(path.constData(), uid_t(-1), gid), 0);
        EXPECT_EQ(::chmod(path.constData(), mode), 0);
        return path;
    }

    QTemporaryDir dir;
};

// A refusal names the first rule broken and the command that mends it. That anyone can write is
// told before the wrong group: the 1777 case breaks both rules where a second group exists, and
// only the first is told.
TEST_F(SharedFolders, OnlyTheLabGroupsFolderOfMode2770IsAShare)
{
    const QString mine = myGroup();
    const auto other = otherGroup();
    ASSERT_FALSE(mine.isEmpty());
    const struct
    {
        const char *name;
        // The sticky bit makes no difference to the verdict: 3770 is taken just as 2770 is.
        // Without setgid, though, 0770 is refused.
        mode_t mode;
        QString labGroup;
        QString refusal; // "" when it is a share; %1 the folder
    } cases[] = {
        { "2770", 02770, mine, "" },
        { "2770 and sticky", 03770, mine, "" },
        { "no setgid", 0770, mine,
          "its mode is 0770, not 2770: the group's alone, and setgid so that what is made there stays the "
          "group's "
          "(chmod 2770 %1)" },
        { "others can read", 02775, mine,
          "its mode is 2775, not 2770: the group's alone, and setgid so that what is made there stays the "
          "group's "
          "(chmod 2770 %1)" },
        { "the group cannot write", 02750, mine,
          "its mode is 2750, not 2770: the group's alone, and setgid so that what is made there stays the "
          "group's "
          "(chmod 2770 %1)" },
        { "anyone can write", 02777, mine,
          "anyone can write in it (mode 2777), and a lab's share must be its group's alone (chmod 2770 %1)" },
        { "anyone can write, of another group", 01777, other ? other->first : mine,
          "anyone can write in it (mode 1777), and a lab's share must be its group's alone (chmod 2770 %1)" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The case's name is also the folder's name, so names must differ, or mkdir() would fail
        // on the second one.
        const QByteArray path = folder(c.name, c.mode);
        EXPECT_EQ(sharedFolderRefusal(path, c.labGroup, QStringLiteral("F")),
                  c.refusal.isEmpty() ? QString()
                                      : QStringLiteral("F: ") + c.refusal.arg(QFile::decodeName(path)));
    }

    // The folder has the right mode but belongs to the test's own group, while the other group is
    // given as the lab's. Only the group can be refused.
    if (other) {
        const QByteArray path = folder("mine", 02770);
        EXPECT_EQ(sharedFolderRefusal(path, other->first, QStringLiteral("F")),
                  QStringLiteral("F: it is the group %1's, not the lab group %2's (chgrp %2 %3)")
                      .arg(mine, other->first, QFile::decodeName(path)));
    }
    EXPECT_EQ(sharedFolderRefusal(QFile::encodeName(dir.filePath(QStringLiteral("missing"))), mine,
                                  QStringLiteral("F")),
              QStringLiteral("F: it cannot be reached: No such file or directory"));
    ASSERT_TRUE(writeFile(dir.filePath(QStringLiteral("plain")), "x"));
    EXPECT_EQ(sharedFolderRefusal(QFile::encodeName(dir.filePath(QStringLiteral("plain"))), mine,
                                  QStringLiteral("F")),
              QStringLiteral("F: it is not a folder"));
}

// The folder itself is in order here: its mode is 2770 and it belongs to the lab group. What is
// refused is the user, who is not a member.
TEST_F(SharedFolders, AUserOutsideTheGroupIsToldHowToJoinIt)
{
    // Only root can give a folder to a group it is not in.
    const auto other = otherGroup();
    std::vector<gid_t> groups(64);
    // getgroups() returns -1 when it fails. That is taken as 0, since -1 turned into a size would
    // ask for a vector of enormous length.
    groups.resize(std::size_t(std::max(::getgroups(int(groups.size()), groups.data()), 0)));
    // Three things must hold: root runs the test, a second group exists, and root is not already
    // in it. Otherwise the refusal looked for cannot come up.
    if (::geteuid() != 0 || !other || std::find(groups.begin(), groups.end(), other->second) != groups.end())
        GTEST_SKIP() << "needs root, and a group besides its own that it is not in";
    const QByteArray path = folder("theirs", 02770, other->second);
    EXPECT_EQ(
        sharedFolderRefusal(path, other->first, QStringLiteral("F")),
        QStringLiteral("F: the user root is not in the lab group %1 (adduser root %1, then log in again)")
            .arg(other->first));
}

// Goes from no share at all to a fault in one share and then in the other. The refusal begins with
// which share it is and where its setting came from.
TEST_F(SharedFolders, TheSettingsSharesAreCheckedTheTablesByItsFolder)
{
    LabSettings s;
    EXPECT_EQ(shareRefusal(s), QString());
    s.labGroup.value = myGroup();
    const QByteArray good = folder("good", 02770);
    const QByteArray open = folder("open", 02777);
    s.sharedRecords = { good, Origin { QStringLiteral("/etc/zord-oc/zord-oc.conf"), 2 } };
    // An origin with nothing filled in reads as the command line, which is how the refusal below
    // comes to say so.
    s.sharedSessions = { open + "/sessions.csv", Origin {} };
    // No sessions.csv exists in the folder, and none is needed: what is checked is the folder that
    // the table is to go in.
    EXPECT_EQ(shareRefusal(s),
              QStringLiteral(
                  "the folder of the shared sessions table %1/sessions.csv (the command line): anyone can "
                  "write in it (mode 2777), and a lab's share must be its group's alone (chmod 2770 %1)")
                  .arg(QFile::decodeName(open)));
    s.sharedSessions.value = good + "/sessions.csv";
    EXPECT_EQ(shareRefusal(s), QString());
    // The table's folder is now in order and the records folder is not, so the refusal has to come
    // from the records.
    s.sharedRecords.value = open;
    // Only the beginning is compared; the rest of the sentence was matched in full above for the
    // table.
    EXPECT_TRUE(
        shareRefusal(s).startsWith(QStringLiteral("the shared records folder %1 (/etc/zord-oc/zord-oc.conf "
                                                  "line 2): anyone can write")
                                       .arg(QFile::decodeName(open))))
        << shareRefusal(s).toStdString();
}

} // namespace

// Three outcomes must stay apart: a refusal, an empty text that means nothing is refused, and no
// answer at all, which is nullopt.
TEST(ShareCheck, AnAnswerThatDoesNotComeInTimeIsNoneAndTheStartGoesOn)
{
    using namespace std::chrono_literals;
    EXPECT_EQ(settings::answerWithin([] { return QStringLiteral("refused"); }, 10s),
              QStringLiteral("refused"));
    EXPECT_EQ(settings::answerWithin([] { return QString(); }, 10s), QString());
    // A check held up as a stat on a server that is gone is held up: let go once the wait is over.
    std::promise<void> serverBack;
    // A shared_future can be copied into the check, so the check keeps its own hold on what it
    // waits for.
    std::shared_future<void> back = serverBack.get_future().share();
    std::promise<void> ended;
    std::future<void> checkEnded = ended.get_future();
    // A promise can only be moved. Behind a shared_ptr the lambda that holds it can be copied, and
    // the promise lives as long as the check does, even past the call that gave up on it.
    auto endedOnce = std::make_shared<std::promise<void>>(std::move(ended));
    // The check is still blocked when the 50 ms are over, because serverBack is fulfilled only
    // after this call has returned. An answerWithin() that waited for the check to end would hang
    // here.
    EXPECT_EQ(settings::answerWithin(
                  [back, endedOnce] {
                      back.wait();
                      endedOnce->set_value();
                      return QStringLiteral("late");
                  },
                  50ms),
              std::nullopt);
    serverBack.set_value();
    // Waits until the late check has gone past its block, so that it is not still held up when the
    // test ends.
    checkEnded.wait();
}
