// The local queue for the lab's share: order, once-only delivery, a crash between the share's write and
// the item's removal, a share that fails (gone, full) and another delivery holding the queue.

#include "storage/PendingShare.h"
#include "run/SessionRow.h"
#include "storage/LockedAppend.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using platform::PendingItem;

namespace {

// Rows differ only in the code and the file name made from it, so a line found in the table can be
// traced to one call.
SessionRow rowOf(const char *code)
{
    SessionRow row;
    row.recordFile = QStringLiteral("/home/u/oc-%1.txt").arg(QLatin1String(code));
    row.complete = QStringLiteral("1");
    row.code = QString::fromLatin1(code);
    row.registrationTime = QStringLiteral("2004-05-14 10:15:02");
    return row;
}

// Made by the program's own formatter, so the tests compare whole lines without repeating the
// format.
QByteArray lineOf(const char *code)
{
    return sessionTableLine(rowOf(code)).toUtf8();
}

// A file that cannot be opened gives a text no test writes, so it is not mistaken for an empty
// file.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Keeps the setgid and sticky bits along with the permissions; 0 stands for a path that cannot be
// examined.
mode_t modeOf(const QString &path)
{
    struct stat st = {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Each test gets its own queue and a folder that plays the lab's share. The table and the records
// folder are two separate places on it, and a failure at one must not hold up the other.
class PendingShare : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        queue = { QFile::encodeName(dir.path()), { "zord-oc", "pending" } };
        share = dir.path() + QStringLiteral("/share");
        ASSERT_TRUE(QDir().mkpath(share));
        table = QFile::encodeName(share + QStringLiteral("/sessions.csv"));
        records = QFile::encodeName(share + QStringLiteral("/pc-1"));
    }

    void queueRow(const char *code)
    {
        enqueue({ PendingItem::Kind::Row, table, {}, lineOf(code), code, now });
    }
    void queueRecord(const char *name, const QByteArray &bytes)
    {
        enqueue({ PendingItem::Kind::Record, records, name, bytes, QString::fromLatin1(name), now });
    }
    // A failed ASSERT leaves only this helper, not the test that called it; the failure is still
    // recorded.
    void enqueue(const PendingItem &item)
    {
        QString error;
        ASSERT_TRUE(platform::enqueuePending(queue, item, &error)) << error.toStdString();
    }
    // Lists the queue from the disk at each call, so an index holds only until the next delivery
    // or enqueue.
    std::vector<platform::QueuedItem> items()
    {
        QString error;
        auto listed = platform::pendingItems(queue, &error);
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        return listed;
    }
    // The whole table as it should be: the header once, then the lines in the order given. A line
    // twice or out of order makes the comparison fail.
    QByteArray tableOf(std::initializer_list<const char *> codes)
    {
        QByteArray text = sessionTableHeader().toUtf8();
        for (const char *code : codes)
            text += lineOf(code);
        return text;
    }

    QTemporaryDir dir;
    platform::PrivateFolder queue;
    QString share;
    QByteArray table, records;
    // All items carry the same time, so the order in which they go cannot come from it.
    const QDateTime now = QDateTime(QDate(2004, 5, 14), QTime(10, 20));
};

TEST_F(PendingShare, ItemsGoInTheOrderQueuedAndOnlyOnce)
{
    queueRow("1");
    queueRecord("oc-1.txt", "R1\nR2\n");
    queueRow("2");
    ASSERT_EQ(items().size(), 3u);
    EXPECT_EQ(items()[0].item.bytes, lineOf("1"));
    EXPECT_EQ(items()[1].item.name, "oc-1.txt");
    EXPECT_EQ(items()[2].item.about, QStringLiteral("2"));
    EXPECT_EQ(modeOf(QFile::decodeName(queue.path())), 0700u);

    const platform::DeliveryReport report = platform::deliverPending(queue);
    EXPECT_EQ(report.delivered, 3);
    EXPECT_TRUE(report.waiting.empty());
    EXPECT_EQ(readAll(QFile::decodeName(table)), tableOf({ "1", "2" }));
    EXPECT_EQ(readAll(QFile::decodeName(records) + QStringLiteral("/oc-1.txt")), "R1\nR2\n");
    EXPECT_EQ(modeOf(QFile::decodeName(table)), 0660u);
    EXPECT_EQ(modeOf(QFile::decodeName(records) + QStringLiteral("/oc-1.txt")), 0660u);
    // Only the bits of 2770 are looked at: setgid and full rights for owner and group must be
    // there.
    EXPECT_EQ(modeOf(QFile::decodeName(records)) & 02770, 02770u);
    EXPECT_TRUE(items().empty());

    // Nothing is sent twice; a later item takes the next place.
    EXPECT_EQ(platform::deliverPending(queue).delivered, 0);
    queueRow("3");
    EXPECT_EQ(platform::deliverPending(queue).delivered, 1);
    EXPECT_EQ(readAll(QFile::decodeName(table)), tableOf({ "1", "2", "3" }));
    // Hidden files are counted too, so a temporary file left behind by a delivery would show.
    EXPECT_EQ(QDir(QFile::decodeName(records)).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

// A place that fails keeps its items, in order, behind the first; other places' items still go.
TEST_F(PendingShare, AGoneShareKeepsItsItemsInOrderUntilItIsBack)
{
    // The table's folder does not exist and a delivery does not make it, so both rows have to wait
    // while the record goes to its own folder.
    table = QFile::encodeName(share + QStringLiteral("/gone/sessions.csv"));
    queueRow("1");
    queueRecord("oc-1.txt", "R\n");
    queueRow("2");
    const platform::DeliveryReport report = platform::deliverPending(queue);
    EXPECT_EQ(report.delivered, 1);
    ASSERT_EQ(report.waiting.size(), 2u);
    EXPECT_NE(report.waiting[0].why.indexOf(QStringLiteral("No such file or directory")), -1)
        << report.waiting[0].why.toStdString();
    // The second row is not put in on its own, as it would then stand before the first in the
    // table.
    EXPECT_NE(report.waiting[1].why.indexOf(QStringLiteral("behind an earlier item")), -1);
    ASSERT_EQ(items().size(), 2u);
    EXPECT_EQ(items()[0].item.bytes, lineOf("1"));
    EXPECT_EQ(items()[1].item.bytes, lineOf("2"));

    ASSERT_TRUE(QDir().mkpath(share + QStringLiteral("/gone")));
    EXPECT_EQ(platform::deliverPending(queue).delivered, 2);
    EXPECT_EQ(readAll(QFile::decodeName(table)), tableOf({ "1", "2" }));
    EXPECT_TRUE(items().empty());
}

// A crash (or a kill) can come after the share took the item and before the queue let it go: the next
// delivery finds it there and adds nothing. One before the share took it still delivers.
TEST_F(PendingShare, ADeliveryCutShortBetweenTheShareAndTheQueueGivesNothingTwice)
{
    const struct
    {
        const char *name;
        bool rowWritten;
        const char *recordThere; // a file of the copy's name on the share, or null
        const char *secondName; // where the copy then is, or null: only the first
    } cases[] = {
        { "both written", true, "R\n", nullptr },
        { "neither written", false, nullptr, nullptr },
        { "another record of that name", false, "other\n", "oc-1-2.txt" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The share is emptied for each case. The queue needs no such step, since every case ends
        // by checking that it is empty.
        QFile::remove(QFile::decodeName(table));
        QDir(QFile::decodeName(records)).removeRecursively();
        // A first row goes through normally, so that the table and its header already exist when
        // the cut-short delivery is set up.
        queueRow("0");
        ASSERT_EQ(platform::deliverPending(queue).delivered, 1);
        queueRow("1");
        queueRecord("oc-1.txt", "R\n");
        // The state such a crash leaves: the row's item marked as begun.
        const QString queueDir = QFile::decodeName(queue.path());
        const QString rowItem = queueDir + QLatin1Char('/') + QString::fromUtf8(items()[0].file);
        // The suffix is how the queue marks an item whose delivery has begun, and what items()
        // reports as tried. Such an item may or may not be on the share already, so the delivery
        // has to look.
        ASSERT_TRUE(QFile::rename(rowItem, rowItem + QStringLiteral(".tried")));
        if (c.rowWritten) {
            QString error;
            platform::AppendNotices notices;
            // Puts the line in the table just as a delivery would have done before it was cut
            // short.
            ASSERT_TRUE(platform::appendLocked(AT_FDCWD, table, table, sessionTableShape(), lineOf("1"),
                                               &error, &notices, 0660));
        }
        if (c.recordThere) {
            ASSERT_TRUE(QDir().mkpath(QFile::decodeName(records)));
            QFile f(QFile::decodeName(records) + QStringLiteral("/oc-1.txt"));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.recordThere);
        }
        EXPECT_TRUE(items()[0].tried);

        // Both items count as delivered even when the share already had them: what counts is that
        // they are there and can leave the queue.
        EXPECT_EQ(platform::deliverPending(queue).delivered, 2);
        EXPECT_EQ(readAll(QFile::decodeName(table)), tableOf({ "0", "1" }));
        // A file already there is never overwritten. With the same bytes it is taken as the copy
        // itself; with "other" in it, the record goes beside it as oc-1-2.txt.
        EXPECT_EQ(readAll(QFile::decodeName(records) + QStringLiteral("/oc-1.txt")),
                  c.recordThere ? QByteArray(c.recordThere) : QByteArray("R\n"));
        const QStringList copies = QDir(QFile::decodeName(records)).entryList(QDir::Files | QDir::Hidden);
        EXPECT_EQ(copies.size(), c.secondName ? 2 : 1) << copies.join(' ').toStdString();
        if (c.secondName) {
            EXPECT_EQ(readAll(QFile::decodeName(records) + QLatin1Char('/') + QLatin1String(c.secondName)),
                      "R\n");
        }
        EXPECT_TRUE(items().empty());
    }
}

// One delivery at a time: while another holds the queue (one a stuck share holds up), everything waits.
TEST_F(PendingShare, AnotherDeliveryUnderWayLeavesEveryItemWaiting)
{
    queueRow("1");
    const int lock
        = ::open(QFile::encodeName(QFile::decodeName(queue.path()) + QStringLiteral("/.lock")).constData(),
                 O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(lock, 0);
    // A flock() lock belongs to the opened file, not to the process, so this one holds off a
    // delivery in the same process too. The delivery must return at once; waiting for the lock
    // would hang the test.
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    const platform::DeliveryReport report = platform::deliverPending(queue);
    EXPECT_EQ(report.delivered, 0);
    ASSERT_EQ(report.waiting.size(), 1u);
    EXPECT_NE(report.waiting[0].why.indexOf(QStringLiteral("another delivery")), -1);
    EXPECT_FALSE(QFile::exists(QFile::decodeName(table)));
    ::close(lock);
    // Closing the descriptor gave up the lock, so the same item now goes.
    EXPECT_EQ(platform::deliverPending(queue).delivered, 1);
}

// A file in the queue that is no whole item is never removed, and holds up only its own place.
TEST_F(PendingShare, AnItemThatCannotBeReadStaysAndTheRestGoes)
{
    queueRow("1");
    const QString damaged = QFile::decodeName(queue.path()) + QStringLiteral("/0000000000.row");
    QFile f(damaged);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Only the first two lines of an item: neither a place nor any contents follow, so there is
    // nothing that could be delivered.
    f.write("zord-oc pending 1\nkind row\n");
    f.close();
    const platform::DeliveryReport report = platform::deliverPending(queue);
    EXPECT_EQ(report.delivered, 1);
    ASSERT_EQ(report.waiting.size(), 1u);
    EXPECT_FALSE(report.waiting[0].queued.unreadable.isEmpty());
    EXPECT_TRUE(QFile::exists(damaged));
    EXPECT_EQ(readAll(QFile::decodeName(table)), tableOf({ "1" }));
}

// A share that fills up: the copy is not left in part, and goes once there is room again.
TEST_F(PendingShare, AFullShareKeepsTheCopyWaitingWholeUntilThereIsRoom)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a small file system of the test's own needs root";
    const QByteArray mountPoint = QFile::encodeName(share);
    // Mounted over the share's folder, so the paths from SetUp now lead to a file system of 64 KiB
    // without being changed.
    if (::mount("tmpfs", mountPoint.constData(), "tmpfs", 0, "size=64k,mode=2770") != 0)
        GTEST_SKIP() << "no tmpfs can be mounted here: " << std::strerror(errno);
    struct Unmount
    {
        QByteArray at;
        // Runs on every way out of the test, a failed ASSERT included, and before the fixture
        // removes its temporary directory. MNT_DETACH takes the mount away even if something on it
        // is still open.
        ~Unmount() { ::umount2(at.constData(), MNT_DETACH); }
    } unmount { mountPoint };
    // The filler's 40 KiB leave at most 24 of the 64, too few for this copy of 48 but enough for a
    // row. Without the filler the copy fits.
    const QByteArray big(48 * 1024, 'x');
    {
        // The inner block closes the file, so its bytes are on the share before the delivery
        // starts.
        QFile filler(share + QStringLiteral("/filler"));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        filler.write(QByteArray(40 * 1024, 'f'));
    }
    queueRecord("oc-1.txt", big);
    queueRow("1");
    const platform::DeliveryReport full = platform::deliverPending(queue);
    EXPECT_EQ(full.delivered, 1); // the row fits
    ASSERT_EQ(full.waiting.size(), 1u);
    EXPECT_NE(full.waiting[0].why.indexOf(QStringLiteral("No space left on device")), -1)
        << full.waiting[0].why.toStdString();
    // The write that ran out of room must leave nothing, not even a hidden part of the copy. The
    // whole record is still in the queue.
    EXPECT_EQ(QDir(QFile::decodeName(records)).entryList(QDir::Files | QDir::Hidden), QStringList());

    QFile::remove(share + QStringLiteral("/filler"));
    EXPECT_EQ(platform::deliverPending(queue).delivered, 1);
    EXPECT_EQ(readAll(QFile::decodeName(records) + QStringLiteral("/oc-1.txt")), big);
}

} // namespace
