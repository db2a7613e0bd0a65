// The sessions table as the form writes it at the test end: the golden run's row, and a table that
// cannot be written, which is told and costs the record nothing.

#include "FormFixture.h"

#include "app/Options.h"
#include "storage/SessionsTableAppend.h"

#include "run/SessionRow.h"
#include "tests/support/RowComparison.h"
#include "tools/RecordReader.h"
#include "widgets/CurrencyEdit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QPointer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimeZone>

#include <sys/stat.h>

namespace {

// The fields after the focus ones as this fixture's runs write them: the station, a random session id
// and where the session ended.
const QString placeFields = QStringLiteral(
    ",lab-3,[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12},closing\r\n");

// `t` as a version before station, session_id and ended_at wrote it.
QByteArray withoutPlaceColumns(const QByteArray &t)
{
    return QString::fromUtf8(t)
        .replace(QStringLiteral(",station,session_id,ended_at\r\n"), QStringLiteral("\r\n"))
        .replace(QRegularExpression(placeFields), QStringLiteral("\r\n"))
        .toUtf8();
}

class SessionsTable : public FormFixture
{
protected:
    SessionsTable()
    {
        // The worked example's content: the golden row is the golden record's.
        contentSet = 0;
        recordFilePath = QStringLiteral("/records/oc-20040514-101502.txt");
        sessionsTable = folder.filePath(QStringLiteral("sessions.csv"));
        station = QStringLiteral("lab-3");
        // A lab four hours east of UTC: the offset goes into the table.
        clock.setNow(QDateTime(QDate(2004, 5, 14), QTime(10, 15, 2, 500), QTimeZone(4 * 3600)));
    }

    QByteArray table() const
    {
        QFile f(sessionsTable);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // A new program run with the fixture's settings as they are now.
    void restart()
    {
        TearDown();
        sink.lines.clear();
        SetUp();
    }

    // The table is `before` and then one row, this run's of the worked example, with no loss of focus.
    void expectTableThenThisRunsRow(const QByteArray &before) const
    {
        expectThenThisRunsRow(table(), before);
    }
    static void expectThenThisRunsRow(const QByteArray &after, const QByteArray &before)
    {
        ASSERT_TRUE(after.startsWith(before)) << after.toStdString();
        const QByteArray added = after.mid(before.size());
        EXPECT_EQ(added.count("\r\n"), 1) << added.toStdString();
        EXPECT_TRUE(added.startsWith("/records/oc-20040514-101502.txt,1,")
                    && QRegularExpression(QStringLiteral(",1,0,0\\.000%1$").arg(placeFields))
                           .match(QString::fromUtf8(added))
                           .hasMatch())
            << added.toStdString();
    }

    QMessageBox *errorBox() const
    {
        return form->findChild<QMessageBox *>(QStringLiteral("SessionsTableError"));
    }

    QTemporaryDir folder;
};

TEST_F(SessionsTable, GoldenRunAppendsTheGoldenRowWhichTheRecordBearsOut)
{
    runWorkedExample();
    ASSERT_EQ(form->session().record()->Lines().size(), 17);
    // The worked figures at full precision: T = 152.743, P = 32000 / T, Tcp = 8.6087667, SD = 1.3801980,
    // V = 16.03, x = 8.152, 11.290333..., 7.8225, 7.4035, 8.3755.
    const QString row
        = QStringLiteral(
              "/records/oc-20040514-101502.txt,1,%1,0,105,Обследуемый А.Б.,Вариант A,"
              "2004-05-14 10:15:02,192.250,2004-05-14 10:20:47,"
              "4,152.743,209.50223578167248,8.608766666666668,1.3801979511810754,16.03247020883063,"
              "-5,24.456,-5,3,8.152,1,34,33.871,34,3,11.290333333333335,1,8,31.290,8,4,7.8225,1,"
              "-18,29.614,-20,4,7.4035,0,12,33.502,12,4,8.3755,1,0,0.000,lab-3,%2,closing\r\n")
              .arg(QStringLiteral(ZORD_OC_VERSION), form->session().sessionId());
    EXPECT_TRUE(QRegularExpression(placeFields).match(row).hasMatch()) << row.toStdString();
    EXPECT_EQ(QString::fromUtf8(table()), sessionTableHeader() + row);
    EXPECT_EQ(errorBox(), nullptr);
    struct stat st = {};
    ASSERT_EQ(::stat(QFile::encodeName(sessionsTable).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // The record's 17 lines, read back, say the same within their rounding.
    const RecordFileReading reading
        = readRecordFile(form->session().record()->Lines().join(QLatin1Char('\n')).toUtf8(), recordFilePath);
    ASSERT_FALSE(reading.refusal) << reading.refusal->message.toStdString();
    ASSERT_EQ(reading.rows.size(), 1u);
    EXPECT_TRUE(rowAgreesWithRecord(sessionTableLine(reading.rows[0]), row));
}

TEST_F(SessionsTable, ASecondRunAppendsUnderTheSameHeader)
{
    runWorkedExample();
    restart();
    runWorkedExample();
    const QStringList lines = QString::fromUtf8(table()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0] + QStringLiteral("\r\n"), sessionTableHeader());
    for (const QString &row : { lines[1], lines[2] })
        EXPECT_EQ(row.split(QLatin1Char(',')).size(), sessionTableColumns().size()) << row.toStdString();
}

TEST_F(SessionsTable, NoneWritesNoRow)
{
    sessionsTable.clear();
    restart();
    runWorkedExample();
    EXPECT_EQ(form->session().record()->Lines().size(), 17);
    EXPECT_TRUE(QDir(folder.path()).isEmpty());
    EXPECT_EQ(errorBox(), nullptr);
}

// Each a table the program cannot append to: the record is whole all the same, and a box tells it.
TEST_F(SessionsTable, AFailedRowIsToldInABoxAndCostsTheRecordNothing)
{
    const QString missingFolder = folder.filePath(QStringLiteral("gone/sessions.csv"));
    const QString aFolder = folder.path();
    const QString link = folder.filePath(QStringLiteral("link.csv"));
    ASSERT_TRUE(QFile::link(folder.filePath(QStringLiteral("elsewhere.csv")), link));
    const QString otherHeader = folder.filePath(QStringLiteral("other.csv"));
    {
        QFile f(otherHeader);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("a,b,c\r\n1,2,3\r\n");
    }
    for (const QString &bad : { missingFolder, aFolder, link, otherHeader }) {
        SCOPED_TRACE(bad.toStdString());
        sessionsTable = bad;
        restart();
        runWorkedExample();
        EXPECT_EQ(sink.lines.size(), 17);
        QMessageBox *box = errorBox();
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(box->isVisible());
        EXPECT_TRUE(box->text().contains(QStringLiteral("не записана в таблицу сеансов")))
            << box->text().toStdString();
        EXPECT_TRUE(box->text().contains(bad)) << box->text().toStdString();
        // The subject may still be at the keys: only the psychologist's click closes it.
        for (const Qt::Key key : { Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space, Qt::Key_Escape }) {
            QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : box;
            QTest::keyClick(target, key);
            QTest::keyClick(box, key);
        }
        QApplication::processEvents();
        EXPECT_TRUE(box->isVisible());
        const QPointer<QMessageBox> shown(box);
        QTest::mouseClick(box->buttons().at(0), Qt::LeftButton);
        QApplication::processEvents();
        EXPECT_TRUE(shown.isNull() || !shown->isVisible());
    }
    EXPECT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral("elsewhere.csv"))));
    QFile f(otherHeader);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("a,b,c\r\n1,2,3\r\n"));
}

// A table whose last row a killed program left cut short: the torn part is cut away before this row,
// and a box after the test end tells whose row it was, while every whole row stays.
TEST_F(SessionsTable, ATornLastRowIsCutAwayAndTold)
{
    runWorkedExample();
    const QByteArray whole = table();
    const QByteArray torn = whole + "/records/oc-20040513-091500.txt,1,3.1.0,0,\"Петров, П.";
    {
        QFile f(sessionsTable);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(torn);
    }
    restart();
    runWorkedExample();
    // The rows before it as they were, then this run's row alone.
    expectTableThenThisRunsRow(whole);
    EXPECT_EQ(errorBox(), nullptr);
    auto *box = form->findChild<QMessageBox *>(QStringLiteral("SessionsTableRepaired"));
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    EXPECT_TRUE(box->text().contains(QStringLiteral("of the record /records/oc-20040513-091500.txt;")))
        << box->text().toStdString();
    // The cut part, whole, in a file of its own beside the table, which the box names.
    const QStringList cut
        = QDir(folder.path()).entryList({ QStringLiteral("sessions.csv.cut-*") }, QDir::Files | QDir::Hidden);
    ASSERT_EQ(cut.size(), 1) << cut.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^sessions\\.csv\\.cut-\\d{8}-\\d{6}$")).match(cut[0]).hasMatch())
        << cut[0].toStdString();
    QFile kept(folder.filePath(cut[0]));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), torn.mid(whole.size()));
    EXPECT_EQ(kept.permissions()
                  & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
              QFile::Permissions());
    EXPECT_TRUE(box->text().contains(QStringLiteral("сохранена в файле %1.").arg(folder.filePath(cut[0]))))
        << box->text().toStdString();
}

// Hand edits and other writers' rows: every row stays, byte for byte, and the one box opened says what
// is so. A table that a row would be lost in is left as it is, and the row goes to a table beside it.
TEST_F(SessionsTable, HandEditsAndOtherWritersRowsCostNoRowAndTellOnlyWhatIsSo)
{
    runWorkedExample();
    const QByteArray header = sessionTableHeader().toUtf8();
    const QByteArray row = table().mid(header.size());
    ASSERT_TRUE(withoutPlaceColumns(row).endsWith(",0,0.000\r\n"));
    auto named = [&](const QByteArray &name) { return QByteArray(row).replace("Обследуемый А.Б.", name); };
    // The same under the columns before the focus ones, and as an append brings it to today's.
    auto earlier = [](const QByteArray &t) {
        return withoutPlaceColumns(t)
            .replace(",focus_losses,focus_lost_sec\r\n", "\r\n")
            .replace(",0,0.000\r\n", "\r\n");
    };
    auto brought = [&](const QByteArray &t) {
        return header + withoutPlaceColumns(t.mid(header.size())).replace(",0,0.000\r\n", ",,,,,\r\n");
    };
    QByteArray stray = header;
    for (int i = 0; i < 101; ++i)
        stray += i == 50 ? named("Иванов \"И.И.") : row;
    const QByteArray parting = header + row + named("\"И.И.\" Иванов\"") + row;
    const QByteArray neverClosed = header + row + named("\"И.И. Иванов") + row;
    const struct
    {
        const char *what;
        QByteArray before;
        QByteArray after; // the table before this run's row; empty: left as it was, the row beside it
        const char *box; // the one box this run opens, or none
    } cases[] = {
        { "a stray quote in a name among 101 rows", stray, stray, nullptr },
        { "the same under the earlier columns", earlier(stray), brought(stray), "SessionsTableUpgraded" },
        { "only the header", header, header, nullptr },
        { "a quoted field that goes on after its quote", parting, parting, "SessionsTableQuoting" },
        { "the same under the earlier columns", earlier(parting), {}, "SessionsTableAside" },
        { "a quote never closed", neverClosed, {}, "SessionsTableAside" },
    };
    const QStringList boxes
        = { QStringLiteral("SessionsTableRepaired"), QStringLiteral("SessionsTableUpgraded"),
            QStringLiteral("SessionsTableAside"), QStringLiteral("SessionsTableQuoting"),
            QStringLiteral("SessionsTableError") };
    const QString aside = folder.filePath(QStringLiteral("sessions-aside.csv"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        {
            QFile f(sessionsTable);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(c.before);
        }
        QFile::remove(aside);
        restart();
        runWorkedExample();
        for (const QString &name : boxes) {
            auto *box = form->findChild<QMessageBox *>(name);
            EXPECT_EQ(box != nullptr, c.box && name == QLatin1String(c.box)) << name.toStdString();
            if (box) {
                EXPECT_TRUE(box->isVisible());
            }
        }
        if (c.after.isEmpty()) {
            EXPECT_EQ(table(), c.before);
            QFile f(aside);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            expectThenThisRunsRow(f.readAll(), header);
            auto *box = form->findChild<QMessageBox *>(QStringLiteral("SessionsTableAside"));
            ASSERT_NE(box, nullptr);
            EXPECT_TRUE(box->text().contains(QStringLiteral("в таблицу %1;").arg(aside)))
                << box->text().toStdString();
        } else {
            expectTableThenThisRunsRow(c.after);
            EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
                      QStringList { QStringLiteral("sessions.csv") });
        }
    }
}

QStringList g_focusTrace;

void captureFocusTrace(QtMsgType, const QMessageLogContext &context, const QString &message)
{
    if (context.category && QByteArray(context.category) == "zord.timing" && message.startsWith("focus "))
        g_focusTrace << message;
}

// The About box opened from the window menu during the test takes the activation from the main
// window; the window menu, a popup of the window's own, does not. The time away is one loss, in the
// trace and the row, and stays in the task it fell in.
TEST_F(SessionsTable, AWindowOfItsOwnTakingTheFocusDuringTheTestIsOneLoss)
{
    const QtMessageHandler previous = qInstallMessageHandler(captureFocusTrace);
    QLoggingCategory::setFilterRules(QStringLiteral("zord.timing.debug=true"));
    g_focusTrace.clear();
    startTest();
    type(QStringLiteral("5"));
    clock.advanceMs(1'000);
    key(Qt::Key_Space, Qt::AltModifier);
    ASSERT_NE(QApplication::activePopupWidget(), nullptr);
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
    QApplication::processEvents();
    ASSERT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(form->session().focusLosses(), 0);

    form->WindowMenuCommand(1025);
    ASSERT_TRUE(QTest::qWaitFor([this] { return QApplication::activeWindow() == about.get(); }));
    clock.advanceMs(4'321);
    QTest::keyClick(about->windowHandle(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([this] { return QApplication::activeWindow() == form.get(); }));
    clock.advanceMs(200);
    key(Qt::Key_Right);
    key(Qt::Key_F1);
    QLoggingCategory::setFilterRules(QString());
    qInstallMessageHandler(previous);

    ASSERT_EQ(form->session().record()->Lines().size(), 17);
    EXPECT_DOUBLE_EQ(form->session().run().TaskRecords[1].TimeSec, 5.521);
    const QStringList lines = QString::fromUtf8(table()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[1].contains(QStringLiteral(",1,4.321,lab-3,"))) << lines[1].toStdString();
    ASSERT_EQ(g_focusTrace.size(), 2) << g_focusTrace.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(g_focusTrace[0].startsWith(QStringLiteral("focus lost task=1 ")))
        << g_focusTrace[0].toStdString();
    EXPECT_TRUE(g_focusTrace[1].startsWith(QStringLiteral("focus back task=1 ")))
        << g_focusTrace[1].toStdString();
    EXPECT_TRUE(g_focusTrace[1].endsWith(QStringLiteral(" away_sec=4.321"))) << g_focusTrace[1].toStdString();
}

// A session that ends before the test end, here by the window's close, gets its row at the close:
// complete 0, where it ended, and only what it reached; before registration there is no session.
TEST_F(SessionsTable, ASessionEndedBeforeTheTestEndGetsItsRowAtTheClose)
{
    const struct
    {
        const char *endedAt; // nullptr: no row
        int f1Presses; // after registration; -1: the registration left open, -2: not even that
    } cases[] = {
        { nullptr, -2 },  { "registration", -1 }, { "instruction", 0 },
        { "example", 1 }, { "example", 2 },       { "test", 3 },
    };
    const QStringList columns = sessionTableColumns();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.f1Presses);
        QFile::remove(sessionsTable);
        clock.setNow(QDateTime(QDate(2004, 5, 14), QTime(10, 15, 2, 500), QTimeZone(4 * 3600)));
        restart();
        if (c.f1Presses == -1)
            openRegistration();
        if (c.f1Presses >= 0)
            registerSubject(QStringLiteral("105"), QStringLiteral("Обследуемый А.Б."), 1);
        for (int i = 0; i < c.f1Presses; ++i) {
            clock.advanceMs(10'000);
            key(Qt::Key_F1);
        }
        if (c.f1Presses == 3) {
            type(QStringLiteral("7"));
            clock.advanceMs(4'000);
            key(Qt::Key_Right);
        }
        const QString id = form->session().sessionId();
        form->close();
        if (!c.endedAt) {
            EXPECT_FALSE(QFile::exists(sessionsTable));
            continue;
        }
        const QStringList lines
            = QString::fromUtf8(table()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), 2);
        const QStringList fields = lines[1].split(QLatin1Char(','));
        ASSERT_EQ(fields.size(), columns.size()) << lines[1].toStdString();
        auto at = [&](const char *column) { return fields[columns.indexOf(QLatin1String(column))]; };
        EXPECT_EQ(at("complete"), QStringLiteral("0"));
        EXPECT_EQ(at("ended_at"), QLatin1String(c.endedAt));
        EXPECT_EQ(at("station"), QStringLiteral("lab-3"));
        EXPECT_EQ(at("session_id"), id);
        EXPECT_EQ(at("program_version"), QStringLiteral(ZORD_OC_VERSION));
        const bool registered = c.f1Presses >= 0;
        EXPECT_EQ(at("record_file"), registered ? recordFilePath : QString());
        EXPECT_EQ(at("code"), registered ? QStringLiteral("105") : QString());
        EXPECT_EQ(at("variant"), registered ? QStringLiteral("Вариант B") : QString());
        EXPECT_EQ(at("content_set"), registered ? QStringLiteral("0") : QString());
        EXPECT_EQ(at("registration_time"), registered ? QStringLiteral("2004-05-14 10:15:02") : QString());
        const bool tested = c.f1Presses == 3;
        EXPECT_EQ(at("study_time_sec"), tested ? QStringLiteral("30.000") : QString());
        EXPECT_EQ(at("focus_losses"), tested ? QStringLiteral("0") : QString());
        // What only the test end gives stays empty.
        for (const char *never : { "test_end_time", "n_plus", "t_sec", "p", "tcp_sec", "task1_answer",
                                   "task1_time_sec", "task1_correct", "task5_key" })
            EXPECT_EQ(at(never), QString()) << never;
        EXPECT_TRUE(desktop.messages.isEmpty()) << desktop.messages.join(QLatin1Char('\n')).toStdString();
    }
}

// A table of the columns before the focus ones: brought to today's, its rows whole with the new fields
// empty, this run's row after them, and the psychologist told once.
TEST_F(SessionsTable, ATableOfEarlierColumnsIsBroughtToTodaysAndTold)
{
    runWorkedExample();
    const QByteArray today = table();
    QByteArray earlier = withoutPlaceColumns(today);
    earlier.replace(",focus_losses,focus_lost_sec\r\n", "\r\n");
    ASSERT_TRUE(earlier.endsWith(",0,0.000\r\n"));
    earlier.chop(10);
    earlier += "\r\n";
    {
        QFile f(sessionsTable);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(earlier);
    }
    restart();
    runWorkedExample();
    const QByteArray row = today.mid(sessionTableHeader().toUtf8().size());
    expectTableThenThisRunsRow(sessionTableHeader().toUtf8() + withoutPlaceColumns(row).chopped(10)
                               + ",,,,,\r\n");
    struct stat st = {};
    ASSERT_EQ(::stat(QFile::encodeName(sessionsTable).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList { QStringLiteral("sessions.csv") });
    EXPECT_EQ(errorBox(), nullptr);
    auto *box = form->findChild<QMessageBox *>(QStringLiteral("SessionsTableUpgraded"));
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    EXPECT_TRUE(box->text().contains(QStringLiteral("У прежних строк эти поля пусты")))
        << box->text().toStdString();

    // Once: the next run only appends.
    restart();
    runWorkedExample();
    EXPECT_EQ(form->findChild<QMessageBox *>(QStringLiteral("SessionsTableUpgraded")), nullptr);
    EXPECT_EQ(QString::fromUtf8(table()).count(QStringLiteral("\r\n")), 4);
}

} // namespace

namespace {

// The lab's table in its group's 2770 folder: every file an append makes there (the table, its upgrade,
// a cut row kept) is the group's to read and write, whatever the umask.
TEST(SharedSessionsTable, WhatTheAppendMakesIsTheGroups)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray share = QFile::encodeName(dir.filePath(QStringLiteral("share")));
    ASSERT_EQ(::mkdir(share.constData(), 0700), 0);
    ASSERT_EQ(::chmod(share.constData(), 02770), 0);
    const QByteArray path = share + "/sessions.csv";
    const platform::SessionsTableAppend table = platform::SessionsTableAppend::shared(path);
    SessionRow row;
    row.recordFile = QStringLiteral("/records/oc-1.txt");
    row.complete = QStringLiteral("1");
    row.focusLostSec = QStringLiteral("0.000");

    const mode_t umaskBefore = ::umask(022);
    struct Step
    {
        const char *name;
        QByteArray before; // the table's bytes before the append; null: no table
        const char *file; // the file whose mode is checked, in the share
        bool upgrades = false;
    };
    const TableShape shape = sessionTableShape();
    ASSERT_FALSE(shape.earlierHeaders.isEmpty());
    const Step steps[] = {
        { "a new table", QByteArray(), "sessions.csv" },
        { "an upgraded table", shape.earlierHeaders.first(), "sessions.csv", true },
        { "a cut row kept", shape.header + "/records/oc-0.txt,1,3.1.0,0,\"Петров, П.", "sessions.csv.cut-*" },
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        if (!step.before.isNull()) {
            QFile f(QFile::decodeName(path));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_EQ(f.write(step.before), step.before.size());
        }
        const platform::SessionsTableAppend::Appended appended = table.append(row);
        EXPECT_TRUE(appended.written) << appended.error.toStdString();
        EXPECT_EQ(!appended.upgradeNotice.isEmpty(), step.upgrades);
        const QStringList made = QDir(QFile::decodeName(share))
                                     .entryList({ QLatin1String(step.file) }, QDir::Files | QDir::Hidden);
        ASSERT_EQ(made.size(), 1) << made.join(QLatin1Char(' ')).toStdString();
        struct stat st = {}, folder = {};
        ASSERT_EQ(::stat(share + '/' + QFile::encodeName(made.first()), &st), 0);
        ASSERT_EQ(::stat(share.constData(), &folder), 0);
        EXPECT_EQ(st.st_mode & 07777, 0660u);
        EXPECT_EQ(st.st_gid, folder.st_gid);
    }
    ::umask(umaskBefore);
}

TEST(SessionsOption, PathNoneOrTheDefault)
{
    const struct
    {
        std::vector<const char *> args;
        std::optional<QByteArray> sessionsPath;
    } cases[] = {
        { { "zord-oc" }, std::nullopt },
        { { "zord-oc", "--sessions", "/lab/all.csv" }, QByteArray("/lab/all.csv") },
        { { "zord-oc", "--sessions=/lab/all.csv" }, QByteArray("/lab/all.csv") },
        { { "zord-oc", "--sessions", "none" }, QByteArray() },
        { { "zord-oc", "--sessions", "./none" }, QByteArray("./none") },
        { { "zord-oc", "--record", "r.txt", "--sessions", "none" }, QByteArray() },
        // Bytes that are no UTF-8 name the file they are.
        { { "zord-oc", "--sessions", "/lab/\xff.csv" }, QByteArray("/lab/\xff.csv") },
    };
    for (const auto &c : cases) {
        const ParsedOptions parsed = parseOptions(int(c.args.size()), c.args.data());
        EXPECT_EQ(parsed.error, QString());
        EXPECT_EQ(parsed.options.sessionsPath, c.sessionsPath) << c.args.back();
    }
    const char *twice[] = { "zord-oc", "--sessions", "a.csv", "--sessions", "b.csv" };
    EXPECT_FALSE(parseOptions(5, twice).error.isEmpty());
}

} // namespace

namespace {

// A task's answer is the number its field shows when the subject leaves it, by any way, and when the
// test ends; a field with no number in it is no answer (-9999 in R13 to R17, an empty field in the
// table), never 0.
enum class Way {
    Right,
    Left,
    Enter, // acts on its press; its release lands in field 2
    Click,
    Nothing, // field 1 is current at the F1 that starts the test and at the F1 that ends it
    TypedThenErased,
    ErasedOnASecondVisit,
    Zero,
    MinusAlone,
    RolledOverDigit, // the "4" comes up in field 2, which shows nothing
    EightThenAllPassedOver,
};

struct LeaveCase
{
    const char *name;
    Way way;
    // What R13 to R17 and the table show as the answers of tasks 1 to 5.
    std::array<const char *, 5> record;
    std::array<const char *, 5> table;
};

constexpr const char *None = "-9999,0";
constexpr std::array<const char *, 5> NoneInRecord = { None, None, None, None, None };
constexpr std::array<const char *, 5> NoneInTable = { "", "", "", "", "" };

const LeaveCase leaveCases[] = {
    { "passed by Right", Way::Right, NoneInRecord, NoneInTable },
    { "passed by Left", Way::Left, NoneInRecord, NoneInTable },
    { "passed by Enter", Way::Enter, NoneInRecord, NoneInTable },
    { "left by a click", Way::Click, NoneInRecord, NoneInTable },
    { "current at both F1s", Way::Nothing, NoneInRecord, NoneInTable },
    { "typed then erased", Way::TypedThenErased, NoneInRecord, NoneInTable },
    { "erased on a second visit, current at the end", Way::ErasedOnASecondVisit, NoneInRecord, NoneInTable },
    { "0 typed", Way::Zero, { "   0,0", None, None, None, None }, { "0", "", "", "", "" } },
    { "- alone", Way::MinusAlone, NoneInRecord, NoneInTable },
    { "rolled-over digit",
      Way::RolledOverDigit,
      { "   4,0", None, None, None, None },
      { "4", "", "", "", "" } },
    { "8 typed, then the others passed over",
      Way::EightThenAllPassedOver,
      { "   8,0", None, None, None, None },
      { "8", "", "", "", "" } },
};

class LeavingAField : public SessionsTable
{
protected:
    void leave(Way way)
    {
        switch (way) {
        case Way::Right:
            key(Qt::Key_Right);
            break;
        case Way::Left:
            key(Qt::Key_Left);
            break;
        case Way::Enter:
            key(Qt::Key_Return);
            break;
        case Way::Click:
            QTest::mouseClick(answerField(form, 3), Qt::LeftButton);
            break;
        case Way::Nothing:
            break;
        case Way::TypedThenErased:
            type(QStringLiteral("7"));
            key(Qt::Key_Backspace);
            key(Qt::Key_Right);
            break;
        case Way::ErasedOnASecondVisit:
            type(QStringLiteral("7"));
            key(Qt::Key_Right);
            key(Qt::Key_Left);
            key(Qt::Key_Backspace);
            break;
        case Way::Zero:
            type(QStringLiteral("0"));
            key(Qt::Key_Right);
            break;
        case Way::MinusAlone:
            type(QStringLiteral("-"));
            key(Qt::Key_Right);
            break;
        case Way::RolledOverDigit:
            keyDown(Qt::Key_4, QLatin1Char('4'));
            press(Qt::Key_Return);
            keyUp(Qt::Key_4, QLatin1Char('4'));
            release(Qt::Key_Return);
            break;
        case Way::EightThenAllPassedOver:
            type(QStringLiteral("8"));
            for (int i = 0; i < 5; ++i)
                key(Qt::Key_Return);
            break;
        }
    }
};

TEST_F(LeavingAField, AFieldLeftWithoutANumberIsNoAnswerInTheRecordAndTheTable)
{
    const QStringList columns = sessionTableColumns();
    for (const LeaveCase &c : leaveCases) {
        SCOPED_TRACE(c.name);
        restart();
        QFile::remove(sessionsTable);
        startTest();
        leave(c.way);
        key(Qt::Key_F1);
        const QStringList lines = form->session().record()->Lines();
        ASSERT_EQ(lines.size(), 17);
        const QStringList rows = QString::fromUtf8(table()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        ASSERT_EQ(rows.size(), 2);
        const QStringList fields = rows[1].split(QLatin1Char(','));
        ASSERT_EQ(fields.size(), columns.size());
        for (int t = 1; t <= 5; ++t) {
            EXPECT_TRUE(lines[11 + t].startsWith(QLatin1String(c.record[t - 1])))
                << "task " << t << ": " << lines[11 + t].toStdString();
            EXPECT_EQ(fields[columns.indexOf(QStringLiteral("task%1_answer").arg(t))],
                      QLatin1String(c.table[t - 1]))
                << "task " << t;
            // No key of the worked example's set is 0, 4, 8 or none: nothing here is right.
            EXPECT_EQ(fields[columns.indexOf(QStringLiteral("task%1_correct").arg(t))], QLatin1String("0"))
                << "task " << t;
        }
    }
}

} // namespace

// GNOME's overview under Wayland takes the keyboard and leaves the window active: the desktop's word
// that it opened and closed is the loss. The About box opened while it is open is no second one.
TEST_F(SessionsTable, TheDesktopsOverviewOpenDuringTheTestIsALossThoughTheWindowStaysActive)
{
    startTest();
    ASSERT_TRUE(desktop.overviewChanged) << "the overview is watched from registration on";
    clock.advanceMs(1'000);
    desktop.overviewChanged(true);
    clock.advanceMs(2'500);
    desktop.overviewChanged(false);
    EXPECT_EQ(form->session().focusLosses(), 1);
    EXPECT_EQ(form->session().focusLostMs(), 2'500);
    clock.advanceMs(500);
    desktop.overviewChanged(true);
    form->WindowMenuCommand(1025);
    ASSERT_TRUE(QTest::qWaitFor([this] { return QApplication::activeWindow() == about.get(); }));
    clock.advanceMs(1'000);
    QTest::keyClick(about->windowHandle(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([this] { return QApplication::activeWindow() == form.get(); }));
    clock.advanceMs(300);
    desktop.overviewChanged(false);
    EXPECT_EQ(form->session().focusLosses(), 2);
    EXPECT_EQ(form->session().focusLostMs(), 2'500 + 1'300);
    key(Qt::Key_F1);
    const QStringList lines = QString::fromUtf8(table()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[1].contains(QStringLiteral(",2,3.800,lab-3,"))) << lines[1].toStdString();
}
