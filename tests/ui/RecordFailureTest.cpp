// A record file that fails during the run: the psychologist is told in a box where the whole record
// is, once, after the test end or at the close, whichever comes first; without any copy, the box holds
// the lines themselves.

#include "FormFixture.h"

#include "storage/RecordSinks.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

// An unopened file gives "<missing>" and not an empty array, so a comparison tells a file that was
// never made from one that holds nothing.
QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

} // namespace

class RecordFailure : public FormFixture
{
protected:
    // A failed ASSERT leaves only this function, before env is touched. On success env gets bare
    // pointers, while the fixture's file member keeps the ownership.
    void prepare(FormEnvironment &env) override
    {
        ASSERT_TRUE(dir.isValid());
        QString error;
        file = platform::FileSink::openAppend(QFile::encodeName(path()), platform::RecordEncoding::Utf8,
                                              &error);
        ASSERT_TRUE(file) << error.toStdString();
        // The moment given here makes the copy's name: 14 May 2004, 10:15:02 becomes
        // oc-20040514-101502.txt, which copyPath() spells out. The two must change together.
        file->setCopyPlace(copyFolder(), QDateTime(QDate(2004, 5, 14), QTime(10, 15, 2)));
        // The file goes in front of the sinks already listed, and the fixture's own sink stays
        // among them. That sink keeps the full record whatever happens to the file, so the tests
        // can compare against it.
        env.recordSinks.insert(env.recordSinks.begin(), file.get());
        env.recordFile = file.get();
    }
    // Virtual so that a derived fixture can name a place where no copy can be made; prepare() asks
    // for it while setting up the file.
    virtual std::optional<platform::PrivateFolder> copyFolder() const
    {
        return platform::PrivateFolder { QFile::encodeName(dir.path()), { "records" } };
    }
    QString path() const { return dir.filePath(QStringLiteral("r.txt")); }
    QString copyPath() const { return dir.filePath(QStringLiteral("records/oc-20040514-101502.txt")); }
    // The bytes a whole file must hold: a line feed after each line, the last one too, in the
    // UTF-8 chosen at openAppend.
    QByteArray recordText() const
    {
        return (sink.lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
    }

    // The test end from the running test: F1, then the event loop shows what waits.
    void endTest()
    {
        key(Qt::Key_F1);
        QApplication::processEvents();
    }

    // Declared before file, so it is destroyed after it: the sink is gone before its folder is
    // deleted.
    QTemporaryDir dir;
    std::unique_ptr<platform::FileSink> file;
};

TEST_F(RecordFailure, AfterTheTestEndTheBoxSaysWhereTheWholeRecordIs)
{
    registerSubject(QStringLiteral("17"), QStringLiteral("Иванов И.И."));
    // The four header lines are already written. The next line, the study time at the third F1, is
    // the first to meet the missing file, which is why failed() is checked only after the test
    // start.
    ASSERT_TRUE(QFile::remove(path()));
    key(Qt::Key_F1);
    key(Qt::Key_F1);
    key(Qt::Key_F1);
    ASSERT_TRUE(file->failed());
    // Nothing is shown to the subject while the test runs.
    EXPECT_TRUE(desktop.messages.isEmpty());

    endTest();
    ASSERT_EQ(sink.lines.size(), 17);
    ASSERT_EQ(desktop.messages.size(), 1);
    EXPECT_TRUE(desktop.messages.at(0).startsWith(
        QStringLiteral(
            "Протокол тестирования записан в файл не полностью.\n\nПолный протокол сохранён в файле\n")
        + copyPath() + QStringLiteral("\n\n(the record file ") + path() + QStringLiteral(" was removed")))
        << desktop.messages.at(0).toStdString();
    // The copy is the whole record, with the header lines that went into the removed file, and not
    // just the lines after the failure.
    EXPECT_EQ(contents(copyPath()), recordText());

    // The close tells nothing more, and makes no second copy.
    form->close();
    EXPECT_EQ(desktop.messages.size(), 1);
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("records"))).entryList(QDir::Files).size(), 1);
}

TEST_F(RecordFailure, BeforeTheTestEndTheCloseTellsIt)
{
    registerSubject(QStringLiteral("17"), QStringLiteral("Иванов И.И."));
    ASSERT_TRUE(QFile::remove(path()));
    key(Qt::Key_F1);
    key(Qt::Key_F1);
    key(Qt::Key_F1);
    // Gives a waiting box its chance to appear, so the empty list below means that nothing was
    // held back for the event loop.
    QApplication::processEvents();
    EXPECT_TRUE(desktop.messages.isEmpty());
    form->close();
    ASSERT_EQ(desktop.messages.size(), 1);
    EXPECT_TRUE(desktop.messages.at(0).contains(copyPath())) << desktop.messages.at(0).toStdString();
    // Four lines from the registration and one from the test start; the close adds none, and the
    // copy holds just these five.
    EXPECT_EQ(sink.lines.size(), 5);
    EXPECT_EQ(contents(copyPath()), recordText());
}

TEST_F(RecordFailure, AWholeFileTellsNothing)
{
    startTest();
    endTest();
    form->close();
    EXPECT_TRUE(desktop.messages.isEmpty());
    EXPECT_FALSE(file->failed());
    EXPECT_EQ(contents(path()), recordText());
    // The copy's folder is made only when a copy is, so a run without failure leaves no trace of
    // it.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("records"))));
}

class RecordFailureWithoutCopy : public RecordFailure
{
protected:
    // TMPDIR points at a missing folder before the base sets up the form, so a fallback to the
    // temporary folder fails as well. The dir member is built earlier, in the constructor, and
    // still gets the real one.
    void SetUp() override
    {
        m_tmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", "/nonexistent/zord-oc-test");
        RecordFailure::SetUp();
    }
    void TearDown() override
    {
        RecordFailure::TearDown();
        qputenv("TMPDIR", m_tmp);
    }
    // A folder under a file: it cannot be made.
    std::optional<platform::PrivateFolder> copyFolder() const override
    {
        return platform::PrivateFolder { "/dev/null", { "records" } };
    }
    QByteArray m_tmp;
};

TEST_F(RecordFailureWithoutCopy, TheBoxHoldsTheLinesThemselves)
{
    registerSubject(QStringLiteral("17"), QStringLiteral("Иванов И.И."));
    ASSERT_TRUE(QFile::remove(path()));
    key(Qt::Key_F1);
    key(Qt::Key_F1);
    key(Qt::Key_F1);
    endTest();
    ASSERT_EQ(desktop.messages.size(), 1);
    const QString text = desktop.messages.at(0);
    EXPECT_TRUE(text.startsWith(QStringLiteral("Протокол тестирования не удалось сохранить ни в один файл. "
                                               "Скопируйте его строки отсюда:\n\n")
                                + sink.lines.join(QLatin1Char('\n')) + QStringLiteral("\n\n(")))
        << text.toStdString();
    // The reason in brackets names the temporary folder, which shows that it was tried after the
    // first place failed.
    EXPECT_TRUE(text.contains(QStringLiteral("/nonexistent/zord-oc-test"))) << text.toStdString();
}
