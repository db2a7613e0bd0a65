// The command line and the record file, through the real program and through a small program that
// appends with the real sinks.

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPoint>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include "XTestDriver.h"

#include <functional>

#include <sys/stat.h>

namespace {

// The build's program, or another (an installed one) named by ZORD_OC_BINARY.
const QString program = qEnvironmentVariableIsEmpty("ZORD_OC_BINARY")
    ? QStringLiteral(ZORD_OC_BINARY)
    : qEnvironmentVariable("ZORD_OC_BINARY");
const QString writer = QStringLiteral(RECORD_WRITER_BINARY);

struct Finished
{
    int exitCode = -1;
    bool crashed = false;
    QByteArray out;
    QByteArray err;
};

// A clean environment with its own home, so no test writes into the real one.
QProcessEnvironment isolatedEnvironment(const QString &home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.remove(QStringLiteral("XDG_DATA_HOME"));
    return env;
}

Finished runToEnd(const QString &binary, const QStringList &args, const QProcessEnvironment &env,
                  int timeoutMs = 20000)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(binary, args);
    Finished f;
    if (!p.waitForStarted(timeoutMs))
        return f;
    p.closeWriteChannel();
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        f.crashed = true;
    }
    f.exitCode = p.exitCode();
    f.crashed = f.crashed || p.exitStatus() == QProcess::CrashExit;
    f.out = p.readAllStandardOutput();
    f.err = p.readAllStandardError();
    return f;
}

mode_t modeOf(const QString &path)
{
    struct stat st = {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_mode & 07777;
}

QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

bool haveDisplay()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY");
}

// The first visible window of process `p` whose name matches `name`, as xdotool finds it.
QString findWindow(const QProcess &p, const QString &name)
{
    QProcess search;
    search.start(QStringLiteral("xdotool"),
                 { QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"),
                   QStringLiteral("--pid"), QString::number(p.processId()), QStringLiteral("--name"), name });
    search.waitForFinished();
    return QString::fromUtf8(search.readAllStandardOutput()).split(QLatin1Char('\n')).first().trimmed();
}

QString waitForWindow(const QProcess &p, const QString &name = QStringLiteral("."), int timeoutMs = 20000)
{
    for (int waited = 0; waited < timeoutMs && p.state() != QProcess::NotRunning; waited += 100) {
        const QString window = findWindow(p, name);
        if (!window.isEmpty())
            return window;
        QThread::msleep(100);
    }
    return QString();
}

// Reads the writer's stderr until it reports `count` appended lines.
bool waitForAppended(QProcess &p, long count, QByteArray &err, int timeoutMs = 20000)
{
    const QByteArray want = "appended " + QByteArray::number(qint64(count)) + "\n";
    for (int waited = 0; waited < timeoutMs; waited += 20) {
        p.waitForReadyRead(20);
        err += p.readAllStandardError();
        if (err.contains(want))
            return true;
        if (p.state() == QProcess::NotRunning)
            return err.contains(want);
    }
    return false;
}

class RecordOptions : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        env = isolatedEnvironment(home.path());
    }

    // The program started with a display until its main window is up, then closed by SIGTERM; returns
    // the file that appeared in `folder` meanwhile, which `whileUp` may look at before the close.
    QString startAndClose(const QStringList &args, const QString &folder,
                          const std::function<void(const QString &path)> &whileUp = {})
    {
        const QStringList known = QDir(folder).entryList(QDir::Files);
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(program, args);
        EXPECT_TRUE(p.waitForStarted());
        EXPECT_FALSE(waitForWindow(p).isEmpty())
            << "no window appeared: " << p.readAllStandardError().constData();
        QString made;
        for (const QString &name : QDir(folder).entryList(QDir::Files, QDir::Name)) {
            if (!known.contains(name) && made.isEmpty())
                made = name;
        }
        if (whileUp)
            whileUp(made.isEmpty() ? QString() : folder + QLatin1Char('/') + made);
        p.terminate();
        EXPECT_TRUE(p.waitForFinished(20000)) << "zord-oc did not end on SIGTERM";
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
        return made;
    }

    QTemporaryDir home;
    QProcessEnvironment env;
};

TEST_F(RecordOptions, HelpAndVersionNeedNoDisplay)
{
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    const Finished help = runToEnd(program, { QStringLiteral("--help") }, env);
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_FALSE(help.crashed);
    EXPECT_TRUE(help.out.startsWith(
        "Usage: zord-oc [--record PATH] [--encoding utf-8|cp1251] [--sessions PATH|none]\n"))
        << help.out.constData();
    EXPECT_TRUE(help.out.contains("--version"));
    EXPECT_TRUE(help.err.isEmpty()) << help.err.constData();

    const Finished version = runToEnd(program, { QStringLiteral("--version") }, env);
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, QByteArray("zord-oc " ZORD_OC_VERSION "\n"));
    EXPECT_TRUE(version.err.isEmpty());

    // Nothing was made on the way.
    EXPECT_FALSE(QFileInfo::exists(home.filePath(QStringLiteral(".local"))));
}

TEST_F(RecordOptions, BadCommandLinesSayWhatIsWrongThenTheUsage)
{
    struct Case
    {
        QStringList args;
        const char *firstLine;
    };
    const Case cases[] = {
        { { QStringLiteral("--bogus") }, "zord-oc: unknown option --bogus" },
        { { QStringLiteral("-platform"), QStringLiteral("offscreen") }, "zord-oc: unknown option -platform" },
        { { QStringLiteral("--encoding"), QStringLiteral("latin1") },
          "zord-oc: unknown encoding \"latin1\" (use utf-8 or cp1251)" },
        { { QStringLiteral("--encoding") }, "zord-oc: option --encoding needs a value" },
        { { QStringLiteral("--record") }, "zord-oc: option --record needs a value" },
        { { QStringLiteral("--record=") }, "zord-oc: option --record needs a file name, not an empty text" },
        { { QStringLiteral("--sessions") }, "zord-oc: option --sessions needs a value" },
        { { QStringLiteral("--sessions=") },
          "zord-oc: option --sessions needs a file name or none, not an empty text" },
        { { QStringLiteral("--help=yes") }, "zord-oc: option --help takes no value" },
        { { QStringLiteral("record.txt") }, "zord-oc: unexpected argument \"record.txt\"" },
        { { QStringLiteral("--record"), home.filePath(QStringLiteral("r.txt")), QStringLiteral("--bogus") },
          "zord-oc: unknown option --bogus" },
        // An option where the value should be is a forgotten value, never a file name.
        { { QStringLiteral("--record"), QStringLiteral("--help") },
          "zord-oc: option --record needs a value" },
        { { QStringLiteral("--record"), QStringLiteral("--encoding"), QStringLiteral("cp1251") },
          "zord-oc: option --record needs a value" },
        { { QStringLiteral("--record"), home.filePath(QStringLiteral("r.txt")), QStringLiteral("--record"),
            home.filePath(QStringLiteral("r2.txt")) },
          "zord-oc: option --record is given twice" },
        { { QStringLiteral("--record=") + home.filePath(QStringLiteral("r.txt")),
            QStringLiteral("--record=") + home.filePath(QStringLiteral("r.txt")) },
          "zord-oc: option --record is given twice" },
    };
    for (const Case &c : cases) {
        const Finished f = runToEnd(program, c.args, env);
        EXPECT_EQ(f.exitCode, 2) << c.firstLine;
        EXPECT_FALSE(f.crashed);
        EXPECT_TRUE(f.out.isEmpty()) << c.firstLine;
        const QList<QByteArray> lines = f.err.split('\n');
        ASSERT_GE(lines.size(), 2) << c.firstLine;
        EXPECT_EQ(lines.at(0), QByteArray(c.firstLine));
        EXPECT_EQ(
            lines.at(1),
            QByteArray("Usage: zord-oc [--record PATH] [--encoding utf-8|cp1251] [--sessions PATH|none]"));
    }
    // A rejected command line touches no file.
    EXPECT_FALSE(QFileInfo::exists(home.filePath(QStringLiteral("r.txt"))));
    EXPECT_FALSE(QFileInfo::exists(home.filePath(QStringLiteral("r2.txt"))));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("--help")));
    EXPECT_FALSE(QFileInfo::exists(home.filePath(QStringLiteral(".local"))));
}

TEST_F(RecordOptions, ARecordFileThatCannotBeOpenedStopsTheStart)
{
    // Offscreen: there is no screen to show a message on, so stderr alone tells it.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const QString inMissingFolder = home.filePath(QStringLiteral("no/such/folder/r.txt"));
    Finished f = runToEnd(program, { QStringLiteral("--record"), inMissingFolder }, env);
    EXPECT_EQ(f.exitCode, 2);
    EXPECT_EQ(f.err,
              ("zord-oc: cannot open the record file " + inMissingFolder + ": No such file or directory\n")
                  .toUtf8());
    EXPECT_TRUE(f.out.isEmpty());

    f = runToEnd(program, { QStringLiteral("--record"), QStringLiteral("/dev/null/r.txt") }, env);
    EXPECT_EQ(f.exitCode, 2);
    EXPECT_EQ(f.err, QByteArray("zord-oc: cannot open the record file /dev/null/r.txt: Not a directory\n"));

    f = runToEnd(program, { QStringLiteral("--record=") + home.path() }, env);
    EXPECT_EQ(f.exitCode, 2);
    EXPECT_TRUE(f.err.contains("Is a directory")) << f.err.constData();

    // The default folder cannot be made under a file.
    ASSERT_TRUE(writeFile(home.filePath(QStringLiteral("plain")), "x"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("plain")));
    f = runToEnd(program, {}, env);
    EXPECT_EQ(f.exitCode, 2);
    EXPECT_TRUE(f.err.startsWith("zord-oc: cannot make the record folder "
                                 + QFile::encodeName(home.filePath(QStringLiteral("plain/zord-oc")))))
        << f.err.constData();
}

TEST_F(RecordOptions, WithADisplayTheFailureIsAlsoShownInAMessageBox)
{
    if (!haveDisplay())
        GTEST_SKIP() << "needs an X display (scripts/test runs under xvfb-run)";
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, { QStringLiteral("--record"), QStringLiteral("/dev/null/r.txt") });
    ASSERT_TRUE(p.waitForStarted());

    const QString window = waitForWindow(p, QStringLiteral("^ZORD\\.OC$"));
    ASSERT_FALSE(window.isEmpty()) << "no message box appeared";
    // It waits for the user: still running with the box up.
    QThread::msleep(300);
    EXPECT_EQ(p.state(), QProcess::Running);

    for (int attempt = 0; attempt < 20 && p.state() != QProcess::NotRunning; ++attempt) {
        QProcess::execute(QStringLiteral("xdotool"),
                          { QStringLiteral("windowfocus"), QStringLiteral("--sync"), window,
                            QStringLiteral("key"), QStringLiteral("Return") });
        p.waitForFinished(500);
    }
    ASSERT_EQ(p.state(), QProcess::NotRunning) << "the message box did not close on Enter";
    EXPECT_EQ(p.exitCode(), 2);
    // Qt may add warnings of its own after the message.
    const QByteArray err = p.readAllStandardError();
    EXPECT_TRUE(err.startsWith("zord-oc: cannot open the record file /dev/null/r.txt: Not a directory\n"))
        << err.constData();
}

TEST_F(RecordOptions, TheDefaultFileIsNewAndPrivate)
{
    if (!haveDisplay())
        GTEST_SKIP() << "needs an X display (scripts/test runs under xvfb-run)";
    // Without XDG_DATA_HOME: below the home folder, every folder made private.
    const QString folder = home.filePath(QStringLiteral(".local/share/zord-oc/records"));
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    mode_t fileMode = 0;
    const QString name = startAndClose({}, folder, [&](const QString &path) { fileMode = modeOf(path); });
    const QDateTime after = QDateTime::currentDateTime().addSecs(1);
    ASSERT_FALSE(name.isEmpty()) << "no record file appeared in " << folder.toStdString();

    const QRegularExpressionMatch m
        = QRegularExpression(QStringLiteral("^oc-(\\d{8}-\\d{6})\\.txt$")).match(name);
    ASSERT_TRUE(m.hasMatch()) << name.toStdString();
    const QDateTime named = QDateTime::fromString(m.captured(1), QStringLiteral("yyyyMMdd-HHmmss"));
    EXPECT_GE(named, before.addMSecs(-before.time().msec()));
    EXPECT_LE(named, after);

    EXPECT_EQ(fileMode, mode_t(0600));
    for (const char *made :
         { ".local", ".local/share", ".local/share/zord-oc", ".local/share/zord-oc/records" })
        EXPECT_EQ(modeOf(home.filePath(QString::fromLatin1(made))), mode_t(0700)) << made;
    // Nothing was written before registration, so the close took the empty file away.
    EXPECT_FALSE(QFileInfo::exists(folder + QLatin1Char('/') + name));
}

TEST_F(RecordOptions, TheDefaultFileNeverOverwritesOne)
{
    if (!haveDisplay())
        GTEST_SKIP() << "needs an X display (scripts/test runs under xvfb-run)";
    const QString data = home.filePath(QStringLiteral("data"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), data);
    const QString folder = data + QStringLiteral("/zord-oc/records");
    ASSERT_TRUE(QDir().mkpath(folder));
    // Every name the program could pick in the next seconds is taken already.
    QStringList taken;
    const QDateTime now = QDateTime::currentDateTime();
    for (int s = -1; s <= 15; ++s) {
        const QString name
            = QStringLiteral("oc-%1.txt").arg(now.addSecs(s).toString(QStringLiteral("yyyyMMdd-HHmmss")));
        ASSERT_TRUE(writeFile(folder + QLatin1Char('/') + name, "earlier run " + name.toUtf8() + "\n"));
        taken << name;
    }
    const QString name = startAndClose({}, folder);
    ASSERT_FALSE(name.isEmpty());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^oc-\\d{8}-\\d{6}-2\\.txt$")).match(name).hasMatch())
        << name.toStdString();
    EXPECT_TRUE(taken.contains(name.left(18) + QStringLiteral(".txt"))) << name.toStdString();
    for (const QString &t : taken)
        EXPECT_EQ(contents(folder + QLatin1Char('/') + t), "earlier run " + t.toUtf8() + "\n");
}

TEST_F(RecordOptions, AnExistingRecordFileIsKeptAndANewOneIsPrivate)
{
    if (!haveDisplay())
        GTEST_SKIP() << "needs an X display (scripts/test runs under xvfb-run)";
    const QString existing = home.filePath(QStringLiteral("kept.txt"));
    const QString emptyExisting = home.filePath(QStringLiteral("kept-empty.txt"));
    ASSERT_TRUE(writeFile(existing, "earlier line\n"));
    ASSERT_TRUE(writeFile(emptyExisting, ""));
    ::chmod(QFile::encodeName(existing).constData(), 0640);
    EXPECT_EQ(startAndClose({ QStringLiteral("--record"), existing, QStringLiteral("--encoding"),
                              QStringLiteral("cp1251") },
                            home.path()),
              QString());
    EXPECT_EQ(contents(existing), QByteArray("earlier line\n"));
    EXPECT_EQ(modeOf(existing), mode_t(0640));
    // A file that was there before is never taken away, empty or not.
    startAndClose({ QStringLiteral("--record"), emptyExisting }, home.path());
    EXPECT_TRUE(QFileInfo::exists(emptyExisting));

    const QString fresh = home.filePath(QStringLiteral("fresh.txt"));
    mode_t freshMode = 0;
    EXPECT_EQ(startAndClose({ QStringLiteral("--record=") + fresh }, home.path(),
                            [&](const QString &) { freshMode = modeOf(fresh); }),
              QStringLiteral("fresh.txt"));
    EXPECT_EQ(freshMode, mode_t(0600));
    // Made for this run and given no line: gone again.
    EXPECT_FALSE(QFileInfo::exists(fresh));
    // No default file was made besides.
    EXPECT_FALSE(QFileInfo::exists(home.filePath(QStringLiteral(".local"))));
}

TEST_F(RecordOptions, RegistrationLinesReachStandardOutputAndTheCp1251File)
{
    if (!haveDisplay())
        GTEST_SKIP() << "needs an X display (scripts/test runs under xvfb-run)";
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    const QString path = home.filePath(QStringLiteral("r.txt"));
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program,
            { QStringLiteral("--record"), path, QStringLiteral("--encoding"), QStringLiteral("cp1251") });
    const QString main = waitForWindow(p);
    ASSERT_FALSE(main.isEmpty());
    e2e::XTestDriver &x = e2e::XTestDriver::instance();
    ASSERT_TRUE(x.waitForFocus(main.toULong()));
    // The window menu's "О программе", then the About box's OK (no window manager gives it the keyboard).
    x.keys("alt+space");
    ASSERT_TRUE(x.waitForPopup(pid_t(p.processId())));
    x.keys("Up Return");
    const QString box = waitForWindow(p, QStringLiteral("^О программе$"), 5000);
    ASSERT_FALSE(box.isEmpty()) << "About box not shown";
    // Clicked once it stays where it was placed.
    QPoint at, was(-1, -1);
    for (int tries = 0; tries < 100 && at != was; ++tries) {
        was = at;
        QThread::msleep(30);
        QProcess geometry;
        geometry.start(QStringLiteral("xdotool"),
                       { QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), box });
        geometry.waitForFinished();
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("X=(\\d+)\\s+Y=(\\d+)"))
                                              .match(QString::fromUtf8(geometry.readAllStandardOutput()));
        ASSERT_TRUE(m.hasMatch());
        at = QPoint(m.captured(1).toInt(), m.captured(2).toInt());
    }
    x.moveTo(at.x() + 148, at.y() + 208);
    x.click();
    ASSERT_TRUE(x.waitForFocus(main.toULong())) << "the main window did not get the keyboard back";
    ASSERT_TRUE(x.type("105"));
    x.keys("Tab");
    ASSERT_TRUE(x.type("Ёлкин Щ.Ю. Ω"));
    x.keys("Return");
    QByteArray out;
    for (int waited = 0; waited < 5000 && out.count('\n') < 4; waited += 50) {
        p.waitForReadyRead(50);
        out += p.readAllStandardOutput();
    }
    p.terminate();
    ASSERT_TRUE(p.waitForFinished(20000));
    out += p.readAllStandardOutput();

    // Standard output: UTF-8.
    const QList<QByteArray> lines = out.split('\n');
    ASSERT_EQ(lines.size(), 5) << out.constData();
    EXPECT_EQ(lines.at(0), QByteArray("Результаты выполнения теста \"Devazezavez irar\""));
    const QRegularExpressionMatch r2
        = QRegularExpression(
              QStringLiteral(
                  "^Код: 105  Имя: Ёлкин Щ\\.Ю\\. Ω  Дата ПФО: (\\d\\d/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d)$"))
              .match(QString::fromUtf8(lines.at(1)));
    ASSERT_TRUE(r2.hasMatch()) << lines.at(1).constData();
    EXPECT_EQ(lines.at(2), QByteArray("105"));
    EXPECT_EQ(lines.at(3), QByteArray("Вариант A"));

    // The file: the same lines in cp1251, the Ω that it has no form for as "?".
    EXPECT_EQ(contents(path),
              QByteArray("\xD0\xE5\xE7\xF3\xEB\xFC\xF2\xE0\xF2\xFB \xE2\xFB\xEF\xEE\xEB\xED\xE5\xED\xE8\xFF "
                         "\xF2\xE5\xF1\xF2\xE0 \"Devazezavez irar\"\n"
                         "\xCA\xEE\xE4: 105  \xC8\xEC\xFF: \xA8\xEB\xEA\xE8\xED \xD9.\xDE. ?  "
                         "\xC4\xE0\xF2\xE0 \xCF\xD4\xCE: ")
                  + r2.captured(1).toLatin1() + QByteArray("\n105\n\xC2\xE0\xF0\xE8\xE0\xED\xF2 A\n"));
}

// --- The sinks, through record_writer ---

TEST(RecordSinks, EveryLineAppendedBeforeASigkillIsInTheFileWhole)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("r.txt"));
    ASSERT_TRUE(writeFile(path, "earlier line\n"));
    const QStringList lines { QStringLiteral("Результаты выполнения теста \"Devazezavez irar\""),
                              QStringLiteral(
                                  "Код: 105  Имя: Обследуемый А.Б.  Дата ПФО: 14.05.2004 10:15:02"),
                              QStringLiteral("105"), QStringLiteral("Вариант A") };
    QProcess p;
    p.start(writer, QStringList { QStringLiteral("--append"), path, QStringLiteral("--wait") } + lines);
    QByteArray err;
    ASSERT_TRUE(waitForAppended(p, 4, err)) << err.constData();
    p.kill(); // SIGKILL
    ASSERT_TRUE(p.waitForFinished());
    EXPECT_EQ(p.exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(QString::fromUtf8(contents(path)),
              QStringLiteral("earlier line\n") + lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
}

TEST(RecordSinks, AKillInTheMiddleOfAStreamLeavesOnlyWholeLines)
{
    for (int round = 0; round < 5; ++round) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("r.txt"));
        QProcess p;
        p.start(writer, { QStringLiteral("--append"), path, QStringLiteral("--stream") });
        QByteArray err;
        const long reported = 20 + round * 37;
        ASSERT_TRUE(waitForAppended(p, reported, err)) << err.constData();
        p.kill();
        ASSERT_TRUE(p.waitForFinished());

        const QByteArray bytes = contents(path);
        ASSERT_TRUE(bytes.endsWith('\n')) << "a line was cut";
        const QStringList got = QString::fromUtf8(bytes).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        ASSERT_GE(got.size(), reported);
        for (int i = 0; i < got.size(); ++i) {
            ASSERT_EQ(
                got.at(i),
                QStringLiteral("line %1 проверка записи %2").arg(i + 1).arg(QString(40, QChar(0x0416))));
        }
    }
}

TEST(RecordSinks, Cp1251FileBytes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("r.txt"));
    const Finished f
        = runToEnd(writer,
                   { QStringLiteral("--append"), path, QStringLiteral("--encoding"), QStringLiteral("cp1251"),
                     QStringLiteral("Вариант A"), QStringLiteral("Имя: Ёлкин Щ.Ю. \U0001F600 Ω"),
                     QStringLiteral("V =  16%") },
                   QProcessEnvironment::systemEnvironment());
    EXPECT_EQ(f.exitCode, 0) << f.err.constData();
    EXPECT_EQ(contents(path),
              QByteArray("\xC2\xE0\xF0\xE8\xE0\xED\xF2 A\n"
                         "\xC8\xEC\xFF: \xA8\xEB\xEA\xE8\xED \xD9.\xDE. ? ?\n"
                         "V =  16%\n"));
}

TEST(RecordSinks, ABrokenOrClosedStandardOutputIsNoError)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("r.txt"));
    // The reader goes away at once; the writer goes on after SIGPIPE would have struck.
    Finished f = runToEnd(QStringLiteral("bash"),
                          { QStringLiteral("-c"), QStringLiteral("\"$@\" | true; exit ${PIPESTATUS[0]}"),
                            QStringLiteral("bash"), writer, QStringLiteral("--append"), path,
                            QStringLiteral("--stdout"), QStringLiteral("--delay"), QStringLiteral("100"),
                            QStringLiteral("один"), QStringLiteral("два"), QStringLiteral("три") },
                          QProcessEnvironment::systemEnvironment());
    EXPECT_EQ(f.exitCode, 0) << f.err.constData();
    EXPECT_EQ(contents(path), QByteArray("один\nдва\nтри\n"));

    // A closed standard output: the record file must not take its place.
    const QString path2 = dir.filePath(QStringLiteral("r2.txt"));
    f = runToEnd(QStringLiteral("bash"),
                 { QStringLiteral("-c"), QStringLiteral("exec >&-; \"$@\""), QStringLiteral("bash"), writer,
                   QStringLiteral("--append"), path2, QStringLiteral("--stdout"), QStringLiteral("один"),
                   QStringLiteral("два") },
                 QProcessEnvironment::systemEnvironment());
    EXPECT_EQ(f.exitCode, 0) << f.err.constData();
    EXPECT_EQ(contents(path2), QByteArray("один\nдва\n"));

    // And an open one carries the lines in UTF-8.
    f = runToEnd(writer,
                 { QStringLiteral("--append"), dir.filePath(QStringLiteral("r3.txt")),
                   QStringLiteral("--stdout"), QStringLiteral("Ответ"), QStringLiteral("x") },
                 QProcessEnvironment::systemEnvironment());
    EXPECT_EQ(f.out, QByteArray("Ответ\nx\n"));
}

TEST(RecordSinks, AFileTakenAwayIsToldOnceAndTheRunGoesOnToACopy)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("r.txt"));
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), dir.path());
    p.setProcessEnvironment(env);
    p.start(writer,
            { QStringLiteral("--append"), path, QStringLiteral("--stdout"), QStringLiteral("--pause-after"),
              QStringLiteral("1"), QStringLiteral("first"), QStringLiteral("second"),
              QStringLiteral("third") });
    QByteArray err;
    ASSERT_TRUE(waitForAppended(p, 1, err));
    EXPECT_EQ(contents(path), QByteArray("first\n"));
    ASSERT_TRUE(QFile::remove(path));
    p.write("go\n");
    ASSERT_TRUE(p.waitForFinished());
    err += p.readAllStandardError();
    // Standard output had every line; the status says the file has not.
    EXPECT_EQ(p.readAllStandardOutput(), QByteArray("first\nsecond\nthird\n"));
    EXPECT_EQ(p.exitCode(), 1);
    EXPECT_EQ(err.count(("zord-oc: the record file " + path
                         + " was removed; none of this record's lines is on disk there. The whole record "
                           "will be written to another file at the test end or when the window closes.\n")
                            .toUtf8()),
              1)
        << err.constData();
    EXPECT_TRUE(err.contains("appended 3\n"));
    const QRegularExpressionMatch copy
        = QRegularExpression(QStringLiteral("copy (\\S+)\n")).match(QString::fromUtf8(err));
    ASSERT_TRUE(copy.hasMatch()) << err.constData();
    EXPECT_EQ(QFileInfo(copy.captured(1)).absolutePath(), dir.path());
    EXPECT_EQ(contents(copy.captured(1)), QByteArray("first\nsecond\nthird\n"));
}

TEST(RecordSinks, NewFilesGetNumberedNamesInAPrivateFolder)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("a/b/records"));
    QStringList names;
    for (int i = 0; i < 3; ++i) {
        const Finished f
            = runToEnd(writer, { QStringLiteral("--new"), folder, QStringLiteral("run %1").arg(i) },
                       QProcessEnvironment::systemEnvironment());
        ASSERT_EQ(f.exitCode, 0) << f.err.constData();
    }
    names = QDir(folder).entryList(QDir::Files, QDir::Name);
    ASSERT_GE(names.size(), 3);
    EXPECT_EQ(names.size(), 3);
    for (const char *made : { "a", "a/b", "a/b/records" })
        EXPECT_EQ(modeOf(dir.filePath(QString::fromLatin1(made))), mode_t(0700)) << made;
    QByteArray all;
    for (const QString &n : names) {
        EXPECT_TRUE(
            QRegularExpression(QStringLiteral("^oc-\\d{8}-\\d{6}(-[23])?\\.txt$")).match(n).hasMatch())
            << n.toStdString();
        EXPECT_EQ(modeOf(folder + QLatin1Char('/') + n), mode_t(0600));
        all += contents(folder + QLatin1Char('/') + n);
    }
    // Each run's line is in a file of its own.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(all.count("run " + QByteArray::number(i) + "\n"), 1);
}

} // namespace
