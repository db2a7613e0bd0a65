// The session's PDF protocol as the form leaves it beside the record at the test end: written off the
// keys' path, never over a file there, waited for by the close, and a failure told after the test end.

#include "FormFixture.h"

#include "storage/RecordSinks.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <sys/stat.h>

namespace {

QString pdfText(const QString &path)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), { QStringLiteral("-layout"), path, QStringLiteral("-") });
    EXPECT_TRUE(p.waitForFinished(60000));
    return QString::fromUtf8(p.readAllStandardOutput()).simplified();
}

} // namespace

class ProtocolFile : public FormFixture
{
protected:
    ProtocolFile()
    {
        contentSet = 0;
        station = QStringLiteral("lab-3");
    }

    void prepare(FormEnvironment &env) override
    {
        ASSERT_TRUE(dir.isValid());
        QString error;
        file = platform::FileSink::openAppend(QFile::encodeName(dir.filePath(QStringLiteral("r.txt"))),
                                              platform::RecordEncoding::Utf8, &error);
        ASSERT_TRUE(file) << error.toStdString();
        env.recordSinks.insert(env.recordSinks.begin(), file.get());
        env.recordFile = file.get();
        env.recordFilePath = dir.filePath(QStringLiteral("r.txt"));
    }

    QString pdf(const char *name = "r.pdf") const { return dir.filePath(QString::fromLatin1(name)); }

    // The event loop runs until `path` is there; false if it never comes.
    static bool waitFor(const QString &path)
    {
        QElapsedTimer waited;
        waited.start();
        while (!QFileInfo::exists(path) && waited.elapsed() < 30000)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        return QFileInfo::exists(path);
    }

    QTemporaryDir dir;
    std::unique_ptr<platform::FileSink> file;
};

TEST_F(ProtocolFile, TheWorkedExampleLeavesItsProtocolBesideTheRecord)
{
    // A file of the protocol's name is there already: it is kept, the protocol takes the next name.
    {
        QFile mine(pdf());
        ASSERT_TRUE(mine.open(QIODevice::WriteOnly));
        mine.write("mine");
    }
    runWorkedExample();
    ASSERT_EQ(sink.lines.size(), 17);
    ASSERT_TRUE(waitFor(pdf("r-2.pdf")));
    form->close();
    struct stat st = {};
    ASSERT_EQ(::stat(QFile::encodeName(pdf("r-2.pdf")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    QFile mine(pdf());
    ASSERT_TRUE(mine.open(QIODevice::ReadOnly));
    EXPECT_EQ(mine.readAll(), "mine");

    const QString text = pdfText(pdf("r-2.pdf"));
    for (const QString &said : {
             QStringLiteral("Код: 105 Вариант: Вариант A"),
             QStringLiteral("Регистрация: 14.05.2004 10:15:02 Станция: lab-3"),
             QStringLiteral("Версия программы: " ZORD_OC_VERSION),
             QStringLiteral("Tcp Среднее время на один прибор 8,609 сек"),
             QStringLiteral("4 -18 -20 неверно 29,61 4 7,40"),
             QStringLiteral("Не было: окно теста не теряло фокус во время теста."),
             QStringLiteral("Запись результатов: r.txt"),
         })
        EXPECT_TRUE(text.contains(said)) << said.toStdString() << " not in:\n" << text.toStdString();
    EXPECT_TRUE(desktop.messages.isEmpty());
}

// A close at once after the test end, before the event loop has drawn it: the close draws and waits.
TEST_F(ProtocolFile, ACloseRightAfterTheTestEndWaitsForIt)
{
    startTest();
    key(Qt::Key_F1);
    form->close();
    EXPECT_TRUE(QFileInfo::exists(pdf()));
    EXPECT_TRUE(pdfText(pdf()).contains(QStringLiteral("Код: 17 Вариант: Вариант A")));
    EXPECT_TRUE(desktop.messages.isEmpty());
}

// A disk that takes the record's lines and not the protocol (a file-size limit stands for a full one):
// the psychologist is told in a box after the test end, and no part of a file is left.
TEST_F(ProtocolFile, AProtocolThatCannotBeWrittenIsToldAfterTheTestEnd)
{
    startTest();
    rlimit before = {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    const rlimit small { 8192, before.rlim_max };
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    key(Qt::Key_F1);
    QElapsedTimer waited;
    waited.start();
    while (desktop.messages.isEmpty() && waited.elapsed() < 30000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    ::setrlimit(RLIMIT_FSIZE, &before);
    EXPECT_FALSE(file->failed());
    ASSERT_EQ(desktop.messages.size(), 1);
    EXPECT_TRUE(desktop.messages.at(0).startsWith(
        QStringLiteral("Протокол обследования (PDF) не записан.\n\n") + QStringLiteral("cannot write ")
        + pdf() + QStringLiteral(": File too large")))
        << desktop.messages.at(0).toStdString();
    EXPECT_FALSE(QFileInfo::exists(pdf()));
    form->close();
    EXPECT_EQ(desktop.messages.size(), 1);
}
