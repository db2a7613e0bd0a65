#pragma once
// Rows read from several tables and record files (two computers' copies of a table, a table and the
// records it came from), each session once. Two rows are one session when their session_id agrees, or,
// where either has none (rows of earlier versions, rows made from records), when their record file's
// name, code and registration time agree and they were read from different files (one record file
// holds the sessions appended to it one after the other).
//
// Rows are offered one at a time, every table's before any record's, so that a table's row (at full
// precision, with the columns a record lacks) is the one seen first; the first seen is kept. The index
// holds a few dozen bytes per session kept, never the rows: a row seen again is known by hashes of its
// keys and values, and a kept row is read again from its file only to name what a conflict differs in.

#include "run/SessionRow.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <vector>

// What the merge asks of a row: its keys, and a hash of the values two rows of one session must agree on
// (the record file's folder aside).
struct SessionKeys
{
    QString sessionId;
    QString fileName; // the record file's, without its folder
    QString code;
    QString registrationTime;
    std::uint64_t values = 0;
};

// Keys gathered from a row's fields in the columns' order, from its text or, as a table's fields
// often are, from its ASCII bytes as they stand: both give the same keys for the same values.
class SessionKeysBuilder
{
public:
    void add(QStringView value);
    void addAscii(QByteArrayView value);
    SessionKeys take();

private:
    template<typename Units> void addUnits(Units value);
    void keep(const QString &value);

    SessionKeys m_keys;
    qsizetype m_column = 0;
    std::uint64_t m_hash = 0xcbf29ce484222325ULL;
};

SessionKeys sessionKeysOf(const SessionRow &row);

// Where a row was read: its input (tables and record files in the command line's order, each
// folder's files in theirs), the file line it begins on and, for a table's row, its bytes' offset.
struct RowPlace
{
    std::uint32_t input = 0;
    int line = 0;
    qint64 at = 0;
    bool fromTable = false;
};

struct SessionVerdict
{
    enum Kind {
        Kept, // a session not seen before, or another session of the same key
        LeftOut, // the same session as `other`, which is kept
        Conflict, // the same session as `other` with other values: both are kept
    } kind
        = Kept;
    RowPlace other;
    QString otherName; // how the notes name the kept session, when known from the index alone
    bool overRecord = false; // left out: a record's row given way to a table's
};

class SessionIndex
{
public:
    // `samePath` tells whether two inputs are the same file name as given.
    explicit SessionIndex(std::function<bool(std::uint32_t, std::uint32_t)> samePath);
    SessionVerdict offer(const SessionKeys &keys, const RowPlace &place);
    std::size_t size() const { return m_kept.size(); }

private:
    struct Key
    {
        std::uint64_t high = 0, low = 0;
        bool operator==(const Key &o) const { return high == o.high && low == o.low; }
    };
    friend size_t qHash(const Key &key, size_t seed) { return qHashMulti(seed, key.high, key.low); }
    struct Entry
    {
        Key id; // the session id's bytes, or its hash when it is not of the UUID form
        std::uint64_t values;
        RowPlace place;
        bool hasId;
        bool idIsUuid;
    };
    static Key keyOf(const QString &text, bool *uuid = nullptr);
    QString nameOf(const Entry &e, const SessionKeys &same) const;

    std::vector<Entry> m_kept;
    QHash<Key, std::uint32_t> m_byId;
    QHash<Key, std::uint32_t> m_byKey;
    std::function<bool(std::uint32_t, std::uint32_t)> m_samePath;
};

// How the notes name a session.
QString sessionName(const SessionKeys &keys);

// The columns two rows of one session differ in, the record file's place aside.
QStringList differingColumns(const SessionRow &a, const SessionRow &b);
