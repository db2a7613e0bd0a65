/*
 * Keeps records and table rows for a shared folder in a private local queue, one file per item,
 * until they can be delivered. An enqueue writes and syncs a temporary file, then links it to the
 * next number, so a listing sees whole items in number order. A delivery takes a lock without
 * waiting, goes through the items in that order, and removes a file once its copy or row is in
 * place. A crash before that removal means a second delivery, so records are compared with what is
 * there, and rows carry a mark in their file name that makes the append look for them first.
 */
#include "storage/PendingShare.h"

#include "run/SessionRow.h"
#include "settings/SharedFolder.h"
#include "storage/LockedAppend.h"

#include <QRandomGenerator>
#include <QSet>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// First line of an item file. parsed() refuses any other, so a layout that older readers would
// misread needs a new value here.
constexpr char Magic[] = "zord-oc pending 1";
// itemName() pads to this width and itemNumber() expects the dot right after it, so the two must
// change together.
constexpr int NumberDigits = 10;
constexpr char TriedSuffix[] = ".tried";
constexpr char TemporaryPrefix[] = ".new-";

QByteArray randomPart()
{
    return QByteArray::number(QRandomGenerator::system()->generate64(), 36);
}

// A header of "key value" lines, an empty line, then the raw bytes. Target, name and about are
// percent-encoded, so a line break in them becomes %0A and cannot end a line or the header early.
// The bytes need no encoding because their length is given: a row of 120 bytes has the line "bytes
// 120".
QByteArray serialised(const PendingItem &item)
{
    QByteArray text = QByteArray(Magic) + '\n';
    text += QByteArray("kind ") + (item.kind == PendingItem::Kind::Record ? "record" : "row") + '\n';
    text += "target " + item.target.toPercentEncoding() + '\n';
    text += "name " + item.name.toPercentEncoding() + '\n';
    text += "about " + item.about.toUtf8().toPercentEncoding() + '\n';
    text += "queued " + item.queued.toString(Qt::ISODate).toLatin1() + '\n';
    text += "bytes " + QByteArray::number(item.bytes.size()) + "\n\n";
    return text + item.bytes;
}

// The item a file holds, or null when it is none (a file of another version, or damaged).
std::optional<PendingItem> parsed(const QByteArray &text)
{
    // The first empty line ends the header; later ones belong to the item's bytes, which may hold
    // any number of them.
    const qsizetype end = text.indexOf("\n\n");
    if (end < 0)
        return std::nullopt;
    const QList<QByteArray> lines = text.left(end).split('\n');
    if (lines.isEmpty() || lines.first() != Magic)
        return std::nullopt;
    PendingItem item;
    // Stays -1 when there is no "bytes" line, which no real length equals, so the check at the end
    // refuses the item.
    qsizetype size = -1;
    bool kindSeen = false;
    // Keys may come in any order, and an unknown key is passed over.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray &line = lines[i];
        const qsizetype space = line.indexOf(' ');
        const QByteArray key = line.left(space);
        const QByteArray value = space < 0 ? QByteArray() : line.mid(space + 1);
        if (key == "kind") {
            if (value != "record" && value != "row")
                return std::nullopt;
            item.kind = value == "record" ? PendingItem::Kind::Record : PendingItem::Kind::Row;
            kindSeen = true;
        } else if (key == "target") {
            item.target = QByteArray::fromPercentEncoding(value);
        } else if (key == "name") {
            item.name = QByteArray::fromPercentEncoding(value);
        } else if (key == "about") {
            item.about = QString::fromUtf8(QByteArray::fromPercentEncoding(value));
        } else if (key == "queued") {
            item.queued = QDateTime::fromString(QString::fromLatin1(value), Qt::ISODate);
        } else if (key == "bytes") {
            bool ok = false;
            size = value.toLongLong(&ok);
            if (!ok)
                return std::nullopt;
        }
    }
    item.bytes = text.mid(end + 2);
    // A length that differs from the header's means the file was cut short or added to. A row may
    // lack a name, since only a record's copy is named by it.
    if (!kindSeen || item.target.isEmpty() || size != item.bytes.size()
        || (item.kind == PendingItem::Kind::Record && item.name.isEmpty()))
        return std::nullopt;
    return item;
}

// The number an item's file name begins with, or -1 for any other file.
long long itemNumber(QByteArrayView name)
{
    // The dot must stand at index 10: "0000000007.row" and "0000000007.row.tried" both give 7,
    // while ".lock" and the temporary files give -1.
    if (name.size() <= NumberDigits || name.at(NumberDigits) != '.')
        return -1;
    long long n = 0;
    for (qsizetype i = 0; i < NumberDigits; ++i) {
        if (name.at(i) < '0' || name.at(i) > '9')
            return -1;
        n = n * 10 + (name.at(i) - '0');
    }
    return n;
}

// Number 7 of a record gives "0000000007.record". The ending tells two kinds apart under one
// number, but the kind itself is read from the file's header.
QByteArray itemName(long long number, PendingItem::Kind kind)
{
    return QByteArray::number(number).rightJustified(NumberDigits, '0')
        + (kind == PendingItem::Kind::Record ? ".record" : ".row");
}

std::optional<QByteArray> readAll(int dirFd, const QByteArray &name, int *err)
{
    // O_NONBLOCK keeps the open from hanging on a FIFO of that name, which the regular-file check
    // below then refuses; O_NOFOLLOW refuses a symbolic link.
    const int fd
        = ::openat(dirFd, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        *err = errno;
        return std::nullopt;
    }
    struct stat st = {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        *err = S_ISREG(st.st_mode) ? errno : EINVAL;
        ::close(fd);
        return std::nullopt;
    }
    QByteArray bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            *err = errno;
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0)
            break;
        bytes.append(buffer, n);
    }
    ::close(fd);
    return bytes;
}

struct Listed
{
    long long number;
    QByteArray file;
};

// The items' files in their order; temporary files an enqueue killed before its link left behind for an
// hour are removed.
std::vector<Listed> listItems(int dirFd, QString *error)
{
    std::vector<Listed> items;
    // closedir() closes the descriptor it was given, so it gets a copy and the caller keeps dirFd.
    // The two share one reading position: a second listing through the same dirFd would start
    // where the first stopped, so each caller opens the folder anew and lists it once.
    const int copy = ::fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
    DIR *entries = copy < 0 ? nullptr : ::fdopendir(copy);
    if (!entries) {
        *error = systemError(errno);
        if (copy >= 0)
            ::close(copy);
        return items;
    }
    const time_t now = ::time(nullptr);
    while (const dirent *entry = ::readdir(entries)) {
        const QByteArray name(entry->d_name);
        // A younger temporary file may belong to an enqueue still writing it, so it is skipped but
        // left there.
        if (name.startsWith(TemporaryPrefix)) {
            struct stat st = {};
            if (::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && now - st.st_mtime > 3600)
                ::unlinkat(dirFd, entry->d_name, 0);
            continue;
        }
        if (const long long n = itemNumber(name); n >= 0)
            items.push_back({ n, name });
    }
    ::closedir(entries);
    // Two enqueues at once can give one number to a record and a row, as their names differ; the
    // file name then settles the order, ".record" before ".row".
    std::sort(items.begin(), items.end(), [](const Listed &a, const Listed &b) {
        return a.number != b.number ? a.number < b.number : a.file < b.file;
    });
    return items;
}

// A file that cannot be read or parsed still gives an entry, with the reason in `unreadable` and
// `item` left at its defaults, so callers must look at `unreadable` before using the item.
QueuedItem readItem(int dirFd, const Listed &listed)
{
    QueuedItem queued;
    queued.file = listed.file;
    queued.tried = listed.file.endsWith(TriedSuffix);
    int err = 0;
    const std::optional<QByteArray> text = readAll(dirFd, listed.file, &err);
    if (!text) {
        queued.unreadable = QStringLiteral("it cannot be read (%1)").arg(systemError(err));
        return queued;
    }
    if (const std::optional<PendingItem> item = parsed(*text))
        queued.item = *item;
    else
        queued.unreadable = QStringLiteral("it is not an item this version of the program wrote whole");
    return queued;
}

// Whether `name` in `dirFd` is a regular file holding exactly `bytes`.
bool holdsExactly(int dirFd, const QByteArray &name, const QByteArray &bytes)
{
    int err = 0;
    const std::optional<QByteArray> there = readAll(dirFd, name, &err);
    return there && *there == bytes;
}

// The record's copy in its folder on the share, under its own name (with "-2", "-3" ... where another
// file has it): written beside it first and linked to the name once synced, so the name never shows a
// part. A file of that name with the very bytes is this copy, delivered before.
bool deliverCopy(const PendingItem &item, QString *why)
{
    const QString folderShown = displayPath(item.target);
    // The station's folder in the shared records folder; setgid like its parent, the group's.
    if (::mkdir(item.target.constData(), 02770) == 0)
        ::chmod(item.target.constData(), 02770);
    else if (errno != EEXIST) {
        *why = QStringLiteral("cannot make the folder %1: %2").arg(folderShown, systemError(errno));
        return false;
    }
    const int folderFd = ::open(item.target.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
    if (folderFd < 0) {
        *why = QStringLiteral("cannot open the folder %1: %2").arg(folderShown, systemError(errno));
        return false;
    }
    // The number goes before the ending: "a.txt" is followed by "a-2.txt", and a name without
    // ".txt" gets it at its very end.
    QByteArray stem = item.name, extension;
    if (stem.endsWith(".txt")) {
        stem.chop(4);
        extension = ".txt";
    }
    // Non-empty exactly while a temporary file of ours exists in the folder; the cleanup after the
    // loop relies on it.
    QByteArray temporary;
    bool done = false;
    auto fail = [&](const QString &text) {
        *why = text;
        return false;
    };
    // Called only once a free name is found, so a copy that was delivered before is recognised
    // without writing anything to the share.
    auto writeTemporary = [&]() {
        temporary = '.' + item.name + ".part-" + randomPart();
        const int fd = createFileAt(folderFd, temporary);
        if (fd < 0)
            return fail(
                QStringLiteral("cannot create a file in %1: %2").arg(folderShown, systemError(errno)));
        ::fchmod(fd, settings::SharedFileMode);
        // A network file system may tell a full disk only at the sync or the close.
        bool ok = writeAll(fd, item.bytes.constData(), std::size_t(item.bytes.size())) && ::fsync(fd) == 0;
        const int err = errno;
        ok = ::close(fd) == 0 && ok;
        if (!ok) {
            ::unlinkat(folderFd, temporary.constData(), 0);
            temporary.clear();
            return fail(
                QStringLiteral("cannot write in %1: %2").arg(folderShown, systemError(ok ? errno : err)));
        }
        return true;
    };
    for (int n = 1; n <= 9999 && !done; ++n) {
        const QByteArray candidate = stem + (n == 1 ? QByteArray() : '-' + QByteArray::number(n)) + extension;
        struct stat st = {};
        // A symbolic link counts as a taken name here, and holdsExactly() does not follow it
        // either, so the search moves on to the next number.
        if (::fstatat(folderFd, candidate.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            // This is the case of a delivery that ended after naming the copy but before its queue
            // file was removed.
            if (holdsExactly(folderFd, candidate, item.bytes))
                done = true;
            continue;
        }
        if (errno != ENOENT) {
            fail(QStringLiteral("cannot look into %1: %2").arg(folderShown, systemError(errno)));
            break;
        }
        // The same temporary file serves for later candidates when a name is lost to another
        // program.
        if (temporary.isEmpty() && !writeTemporary())
            break;
        // linkat() fails with EEXIST rather than replace a file, so a name taken since the look
        // above is never overwritten by it.
        if (::linkat(folderFd, temporary.constData(), folderFd, candidate.constData(), 0) == 0) {
            done = true;
        } else if (errno == EEXIST) {
            // The loop's own step brings n back to the same value, and the name is then compared
            // with the item: the other program may have put the same bytes there.
            --n; // taken since: look at it again
        } else if (errno == EPERM || errno == EOPNOTSUPP || errno == ENOSYS || errno == EMLINK) {
            // A file system without hard links: the name was free a moment ago.
            if (::renameat(folderFd, temporary.constData(), folderFd, candidate.constData()) != 0) {
                fail(QStringLiteral("cannot name the copy in %1: %2").arg(folderShown, systemError(errno)));
                break;
            }
            // The rename used up the temporary name, so there is nothing left to remove.
            temporary.clear();
            done = true;
        } else {
            fail(QStringLiteral("cannot name the copy in %1: %2").arg(folderShown, systemError(errno)));
            break;
        }
    }
    // After a successful link this drops only the second name; the copy stays under its own.
    if (!temporary.isEmpty())
        ::unlinkat(folderFd, temporary.constData(), 0);
    // The folder is synced before returning, as the caller removes the queue file next. An empty
    // `why` without success means the loop ran through its 9999 names without another error.
    if (done)
        ::fsync(folderFd);
    else if (why->isEmpty())
        *why = QStringLiteral("every name for %1 in %2 is taken")
                   .arg(QString::fromUtf8(item.name), folderShown);
    ::close(folderFd);
    return done;
}

// Appends through appendLocked(), with the target as a path. `tried` becomes its `unlessThere`:
// the whole table is then read and a line equal to the row counts as delivered, where a first
// attempt can usually do with the table's end.
bool deliverRow(const QueuedItem &queued, QStringList *notices, QString *why)
{
    AppendNotices told;
    const bool ok = appendLocked(AT_FDCWD, queued.item.target, queued.item.target, sessionTableShape(),
                                 queued.item.bytes, why, &told, settings::SharedFileMode, queued.tried);
    // Passed on even when the append fails, since the table may have been changed before the
    // failure.
    for (const QString &notice : { told.torn, told.upgraded, told.aside, told.parting })
        if (!notice.isEmpty())
            *notices << notice;
    return ok;
}

} // namespace

std::optional<PrivateFolder> defaultPendingFolder(QString *error)
{
    const std::optional<QByteArray> data = userDataFolder(error);
    if (!data)
        return std::nullopt;
    return PrivateFolder { *data, { "zord-oc", "pending" } };
}

// Takes no delivery lock, so a session can queue its item while a delivery is held up by the
// share. On success the item is synced under its number.
bool enqueuePending(const PrivateFolder &queue, const PendingItem &item, QString *error)
{
    const int dirFd = openPrivateFolder(queue, error);
    if (dirFd < 0)
        return false;
    const QByteArray temporary = TemporaryPrefix + QByteArray::number(::getpid()) + '-' + randomPart();
    const QByteArray bytes = serialised(item);
    const int fd = createFileAt(dirFd, temporary);
    bool ok = fd >= 0 && writeAll(fd, bytes.constData(), std::size_t(bytes.size())) && ::fsync(fd) == 0;
    // Saved before close(), which may change errno.
    int err = errno;
    if (fd >= 0)
        ::close(fd);
    if (ok) {
        QString why;
        const std::vector<Listed> items = listItems(dirFd, &why);
        // One past the highest number still queued: after 3 and 7 comes 8, and an empty queue
        // starts again at 1. A failed listing also starts at 1 and relies on the loop below to
        // find a free name.
        long long number = items.empty() ? 1 : items.back().number + 1;
        // Another program may take the number first: the link never replaces a name.
        for (;; ++number) {
            if (::linkat(dirFd, temporary.constData(), dirFd, itemName(number, item.kind).constData(), 0)
                == 0)
                break;
            if (errno != EEXIST) {
                ok = false;
                err = errno;
                break;
            }
        }
    }
    // Removes the spare name after a link, or the unfinished file after a failure; without a
    // descriptor there is no file of ours to remove.
    if (fd >= 0)
        ::unlinkat(dirFd, temporary.constData(), 0);
    if (ok)
        ::fsync(dirFd);
    else
        *error = QStringLiteral("cannot keep it in %1: %2").arg(displayPath(queue.path()), systemError(err));
    ::close(dirFd);
    return ok;
}

// Reads without the delivery lock, so an item that a delivery removes or renames between the
// listing and the read shows up as unreadable.
std::vector<QueuedItem> pendingItems(const PrivateFolder &queue, QString *error)
{
    std::vector<QueuedItem> items;
    const int dirFd = openPrivateFolder(queue, error);
    if (dirFd < 0)
        return items;
    for (const Listed &listed : listItems(dirFd, error))
        items.push_back(readItem(dirFd, listed));
    ::close(dirFd);
    return items;
}

// Tries each listed item once, in order. What does not get through stays in the queue and is
// reported in `waiting` with its reason; an item queued after the listing is left for the next
// delivery.
DeliveryReport deliverPending(const PrivateFolder &queue)
{
    DeliveryReport report;
    const int dirFd = openPrivateFolder(queue, &report.error);
    if (dirFd < 0)
        return report;
    // The lock file stays in the folder for good and is not taken for an item, as its name has no
    // number. Closing the descriptor at the end releases the lock.
    const int lockFd = ::openat(dirFd, ".lock", O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
    const bool locked = lockFd >= 0 && ::flock(lockFd, LOCK_EX | LOCK_NB) == 0;
    if (!locked)
        report.error = errno == EWOULDBLOCK
            ? QStringLiteral("another delivery of %1 is still under way (the share may be holding it up)")
                  .arg(displayPath(queue.path()))
            : QStringLiteral("cannot lock %1: %2").arg(displayPath(queue.path()), systemError(errno));
    // Keeps the order within one place without holding up the others: with rows 1 and 3 for one
    // table and 2 for another, a failure of 1 makes 3 wait while 2 is still tried.
    QSet<QByteArray> failedPlaces;
    for (const Listed &listed : listItems(dirFd, &report.error)) {
        QueuedItem queued = readItem(dirFd, listed);
        // Takes `queued` by reference, so a row renamed below is reported under its new file name.
        auto waits = [&](const QString &why) { report.waiting.push_back({ queued, why }); };
        // Without the lock nothing is delivered, but the items are still listed so that the report
        // names what waits.
        if (!locked) {
            waits(report.error);
            continue;
        }
        // Its target is unknown, so it cannot hold back later items for the same place.
        if (!queued.unreadable.isEmpty()) {
            waits(queued.unreadable);
            continue;
        }
        const QByteArray &place = queued.item.target;
        if (failedPlaces.contains(place)) {
            waits(QStringLiteral("it waits behind an earlier item for the same place"));
            continue;
        }
        QString why;
        bool ok;
        if (queued.item.kind == PendingItem::Kind::Record) {
            ok = deliverCopy(queued.item, &why);
        } else {
            // Marked before the append: after a crash the next delivery knows the row may be there.
            if (!queued.tried) {
                // "0000000007.row" becomes "0000000007.row.tried", and the folder is synced before
                // the table is touched. `tried` itself stays false for this first attempt, as no
                // append of the row has begun; readItem() sets it from the name at the next
                // delivery.
                const QByteArray tried = queued.file + TriedSuffix;
                if (::renameat(dirFd, queued.file.constData(), dirFd, tried.constData()) == 0) {
                    ::fsync(dirFd);
                    queued.file = tried;
                } else {
                    queued.tried = true; // unmarked: look for the row anyway
                }
            }
            ok = deliverRow(queued, &report.notices, &why);
        }
        // The queue file goes only after the delivery succeeded: a crash in between repeats the
        // item, which deliverCopy() or the mark then recognises, whereas the other order could
        // lose it.
        if (ok) {
            ::unlinkat(dirFd, queued.file.constData(), 0);
            ::fsync(dirFd);
            ++report.delivered;
        } else {
            failedPlaces.insert(place);
            waits(why);
        }
    }
    if (lockFd >= 0)
        ::close(lockFd);
    ::close(dirFd);
    return report;
}

QString pendingItemText(const QueuedItem &queued)
{
    // An unreadable item has no kind, target or date to show, so only its file can be named.
    if (!queued.unreadable.isEmpty())
        return QStringLiteral("the file %1").arg(QString::fromUtf8(queued.file));
    const PendingItem &item = queued.item;
    const QString what = item.kind == PendingItem::Kind::Record
        ? QStringLiteral("the record %1 for the folder %2")
              .arg(QString::fromUtf8(item.name), displayPath(item.target))
        : QStringLiteral("the row for the table %1").arg(displayPath(item.target));
    return QStringLiteral("%1 (%2; waiting since %3)")
        .arg(what, item.about, item.queued.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}

// The exit status is 0 only when nothing is left waiting and no error was met; one waiting item is
// enough for 1.
int deliverPendingCommand(const char *program)
{
    // A reader of stderr that goes away must not end a delivery half way.
    std::signal(SIGPIPE, SIG_IGN);
    // Adds no line end, so each caller's text brings its own.
    auto put = [program](const QString &text) {
        std::fputs(program, stderr);
        std::fputs(": ", stderr);
        std::fputs(text.toLocal8Bit().constData(), stderr);
        std::fflush(stderr);
    };
    QString error;
    const std::optional<PrivateFolder> queue = defaultPendingFolder(&error);
    if (!queue) {
        put(QStringLiteral("no queue for the lab's share: %1\n").arg(error));
        return 1;
    }
    const DeliveryReport report = deliverPending(*queue);
    for (const QString &notice : report.notices)
        put(QStringLiteral("%1.\n").arg(notice));
    for (const DeliveryReport::Waiting &w : report.waiting)
        put(QStringLiteral("waits: %1: %2\n").arg(pendingItemText(w.queued), w.why));
    // With items waiting, each line above has given its reason, a failed lock included, so the
    // general error is printed only when there was no item to carry it.
    if (report.waiting.empty() && !report.error.isEmpty()) {
        put(QStringLiteral("%1\n").arg(report.error));
        return 1;
    }
    return report.waiting.empty() ? 0 : 1;
}

} // namespace platform
