#pragma once
// What waits for the lab's share: the copy of a record and the session's row, kept in a private folder
// of their own on the local disk until the share takes them. Each item is one file there, written and
// synced whole before it gets its name, the name its number, so that the order they came in is kept.
// One delivery at a time takes the queue (a lock of its own), in order, and an item leaves the queue only
// once the share holds it; a row whose append was begun before is looked for in the table first, so a
// crash between the append and the item's removal never gives the table the row twice.

#include "storage/SafeFiles.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace platform {

// This station's places on the lab's share, the local queue for them, and the program that delivers the
// queue (see DeliveryRun).
struct LabShare
{
    QByteArray recordsFolder; // this station's folder in the shared records folder; empty: no copies
    QByteArray sessionsTable; // empty: no rows
    PrivateFolder queue;
    QByteArrayList deliverer;
    // False when the share's server did not answer the start's check of it: this run only queues.
    bool checkedAtStart = true;
};

struct PendingItem
{
    enum class Kind { Record, Row };
    Kind kind = Kind::Row;
    // Record: the folder the copy goes into, and the copy's file name; Row: the shared table.
    QByteArray target;
    QByteArray name;
    // Record: the record's bytes as its file has them; Row: the table's line, with its line end.
    QByteArray bytes;
    // The session, for messages.
    QString about;
    QDateTime queued;
};

// A queued item as the queue holds it.
struct QueuedItem
{
    QByteArray file; // its name in the queue's folder
    PendingItem item;
    bool tried = false; // an earlier delivery began to append it
    QString unreadable; // why the file is no item; it stays, for a person to look at
};

// $XDG_DATA_HOME/zord-oc/pending (see userDataFolder), beside the records folder.
std::optional<PrivateFolder> defaultPendingFolder(QString *error);

// Adds `item` after the queue's last one; false with `error` set when it cannot be kept there.
bool enqueuePending(const PrivateFolder &queue, const PendingItem &item, QString *error);

// The queue's items in their order; an empty list with `error` set when the folder cannot be read.
std::vector<QueuedItem> pendingItems(const PrivateFolder &queue, QString *error);

struct DeliveryReport
{
    int delivered = 0;
    // What still waits, each with why.
    struct Waiting
    {
        QueuedItem queued;
        QString why;
    };
    std::vector<Waiting> waiting;
    // What the shared table's appends did besides the row (a torn row cut away, an upgrade), for the user.
    QStringList notices;
    // The queue could not be read or locked at all: why.
    QString error;
};

// Delivers the queue's items in order; an item whose place (the table, the records folder) failed waits,
// and so does every later item for the same place. Another delivery holding the queue (one that the
// share holds up) leaves everything waiting. May block as long as the share does: never call it where a
// user waits.
DeliveryReport deliverPending(const PrivateFolder &queue);

// One line for an item, for lists: what it is, where it goes, and the session.
QString pendingItemText(const QueuedItem &queued);

// zord-oc-records --deliver and the program's own delivery: the queue delivered, what still waits and
// why on stderr, each line after "`program`: "; 0 when nothing waits, 1 otherwise.
int deliverPendingCommand(const char *program);

} // namespace platform
