// The sessions table as the form writes it at the test end: the golden run's row, and a table that
// cannot be written, which is told and costs the record nothing.

#include "FormFixture.h"

#include "app/Options.h"

#include "../unit/RowComparison.h"
#include "platform/widgets/CurrencyEdit.h"
#include "run/RecordReader.h"
#include "run/SessionTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimeZone>

#include <sys/stat.h>

namespace {

class SessionsTable : public FormFixture
{
protected:
    SessionsTable()
    {
        recordFilePath = QStringLiteral("/records/oc-20040514-101502.txt");
        sessionsTable = folder.filePath(QStringLiteral("sessions.csv"));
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
              "-18,29.614,-20,4,7.4035,0,12,33.502,12,4,8.3755,1\r\n")
              .arg(QStringLiteral(ZORD_OC_VERSION));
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

} // namespace

namespace {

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
