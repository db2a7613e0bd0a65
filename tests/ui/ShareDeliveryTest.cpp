// The lab's share as the form uses it: the row goes to the local table at once and to the shared one
// through the queue, delivered by zord-oc-records --deliver in a process of its own; a share that cannot
// take it leaves it queued, and a box after the test end says what waits and where; the next start
// delivers it.

#include "FormFixture.h"

#include "run/SessionRow.h"
#include "storage/PendingShare.h"

#include <QDir>
#include <QMessageBox>
#include <QTemporaryDir>

namespace {

class ShareDelivery : public FormFixture
{
protected:
    ShareDelivery()
    {
        contentSet = 0;
        recordFilePath = QStringLiteral("/records/oc-20040514-101502.txt");
        sessionsTable = folder.filePath(QStringLiteral("sessions.csv"));
        sharedTable = folder.filePath(QStringLiteral("share/sessions.csv"));
        // The delivering process finds the queue where the form put it.
        qputenv("XDG_DATA_HOME", QFile::encodeName(folder.filePath(QStringLiteral("data"))));
        share.queue
            = { QFile::encodeName(folder.filePath(QStringLiteral("data"))), { "zord-oc", "pending" } };
        share.deliverer = { RECORDS_TOOL_BINARY, "--deliver" };
    }
    ~ShareDelivery() override { qunsetenv("XDG_DATA_HOME"); }

    void prepare(FormEnvironment &env) override
    {
        share.sessionsTable = QFile::encodeName(sharedTable);
        env.share = &share;
    }

    static QByteArray contents(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    std::size_t waiting()
    {
        QString error;
        return platform::pendingItems(share.queue, &error).size();
    }

    // The form has seen its delivery end (and told what it had to).
    bool deliveryOver() const
    {
        const auto *watch = form->findChild<QTimer *>(QStringLiteral("ShareDeliveryWatch"));
        return watch && !watch->isActive();
    }

    QMessageBox *waitingBox() const { return form->findChild<QMessageBox *>(QStringLiteral("ShareWaiting")); }

    QTemporaryDir folder;
    QString sharedTable;
    platform::LabShare share;
};

TEST_F(ShareDelivery, AShareThatCannotTakeTheRowIsToldAfterTheTestEndAndTheNextStartDeliversIt)
{
    // The share's folder is not there (an unmounted share).
    runWorkedExample();
    const QByteArray localTable = contents(sessionsTable);
    ASSERT_EQ(localTable.count("\r\n"), 2) << localTable.toStdString();
    ASSERT_TRUE(QTest::qWaitFor([this] { return waitingBox() != nullptr; }, 20000));
    const QString text = waitingBox()->text();
    EXPECT_TRUE(
        text.contains(QStringLiteral("Ждут отправки в папке %1:").arg(QFile::decodeName(share.queue.path()))))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("• строка сеанса → таблица %1").arg(sharedTable)))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("No such file or directory"))) << text.toStdString();
    EXPECT_EQ(waiting(), 1u);
    EXPECT_EQ(form->session().record()->Lines().size(), 17);

    // The share back, and the program started again: the start delivers what waits, and tells nothing.
    ASSERT_TRUE(QDir().mkpath(folder.filePath(QStringLiteral("share"))));
    sink.lines.clear();
    TearDown();
    SetUp();
    ASSERT_TRUE(QTest::qWaitFor([this] { return deliveryOver(); }, 20000));
    EXPECT_EQ(waiting(), 0u);
    EXPECT_EQ(contents(sharedTable), localTable);
    EXPECT_EQ(waitingBox(), nullptr);
}

TEST_F(ShareDelivery, AShareThatTakesTheRowGetsTheLocalTablesRowAndNoBox)
{
    ASSERT_TRUE(QDir().mkpath(folder.filePath(QStringLiteral("share"))));
    runWorkedExample();
    ASSERT_TRUE(QTest::qWaitFor([this] { return deliveryOver(); }, 20000));
    EXPECT_EQ(waiting(), 0u);
    EXPECT_EQ(contents(sharedTable), contents(sessionsTable));
    EXPECT_EQ(waitingBox(), nullptr);
}

TEST_F(ShareDelivery, AShareThatDidNotAnswerAtTheStartOnlyQueuesAndTheBoxSaysWhy)
{
    // A share that would take the row, but whose server did not answer the start's check of it.
    ASSERT_TRUE(QDir().mkpath(folder.filePath(QStringLiteral("share"))));
    share.checkedAtStart = false;
    runWorkedExample();
    ASSERT_TRUE(QTest::qWaitFor([this] { return waitingBox() != nullptr; }, 20000));
    const QString text = waitingBox()->text();
    EXPECT_TRUE(text.contains(QStringLiteral("did not answer when the program started")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("• строка сеанса → таблица %1").arg(sharedTable)))
        << text.toStdString();
    EXPECT_EQ(waiting(), 1u);
    EXPECT_FALSE(QFile::exists(sharedTable));
    EXPECT_EQ(form->findChild<QTimer *>(QStringLiteral("ShareDeliveryWatch")), nullptr);
}

} // namespace
