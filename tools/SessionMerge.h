#pragma once
// Rows read from several tables and record files (two computers' copies of a table, a table and the
// records it came from), each session once. Two rows are one session when their session_id agrees, or,
// where either has none (rows of earlier versions, rows made from records), when their record file's
// name, code and registration time agree and they were read from different files (one record file
// holds the sessions appended to it one after the other).
//
// Rows are offered one at a time, every table's before any record's, so that a table's row (at full
// precision, with the columns a record lacks) is the one seen first; the first seen is kept. The index
// holds about 35 bytes per session kept (12 for where its row lies, and a slot of 8 in a table of
// up to 85 % for each of its two keys), never the rows nor their keys: 64-bit fingerprints of the
// keys and where the kept row lies. A fingerprint found is only a candidate: the caller reads the kept
// row again and says whether its keys are the offered row's, so two keys that share a fingerprint are
// never taken for one session. Past a budget the index moves into a temporary file (tools/SpillFile.h)
// and is read back from there a page at a time, so that its memory stays bounded.

#include "run/SessionRow.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// A row's keys as texts: what the notes name a session by, and what a candidate is checked against.
struct SessionKeys
{
    QString sessionId;
    QString fileName; // the record file's, without its folder
    QString code;
    QString registrationTime;
};

SessionKeys sessionKeysOf(const SessionRow &row);
bool sameId(const SessionKeys &a, const SessionKeys &b);
bool sameRecordKey(const SessionKeys &a, const SessionKeys &b);

// How the notes name a session.
QString sessionName(const SessionKeys &keys);

// The fingerprints of a row's keys, for the index: of its session id, and of its record file's name,
// code and registration time together, when it has each.
struct SessionPrints
{
    std::uint64_t id = 0;
    std::uint64_t key = 0;
    bool hasId = false;
    bool hasKey = false;
    bool operator==(const SessionPrints &) const = default;
};

// Prints gathered from a row's fields in the columns' order, from its text or, as a table's fields
// often are, from its ASCII bytes as they stand: both give the same prints for the same values.
class SessionPrintsBuilder
{
public:
    void add(QStringView value);
    void addBytes(QByteArrayView utf8);
    SessionPrints take();

private:
    SessionPrints m_prints;
    qsizetype m_column = 0;
    int m_keyParts = 0; // of the record file's name, code and time, those not empty
};

SessionPrints sessionPrintsOf(const SessionKeys &keys);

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
        Same, // the same session as `other`, which is kept
        Unknown, // `other` shares a key's fingerprint but can no longer be read: both are kept
    } kind
        = Kept;
    RowPlace other;
    bool overRecord = false; // the same: a record's row given way to a table's
};

class SpillFile;

// A set of 64-bit fingerprints, each with a number: open addressing in 256 parts by the fingerprint's
// top byte, so that a growth holds one part twice, never the whole. Fingerprints may repeat. Its
// parts are in memory until spill(), and in the file from then on.
class PrintTable
{
public:
    PrintTable();
    // The numbers stored with `print`, in turn, until `stop` returns true for one; that one.
    std::optional<std::uint32_t> find(std::uint64_t print,
                                      const std::function<bool(std::uint32_t)> &stop) const;
    void insert(std::uint64_t print, std::uint32_t number);
    std::size_t bytes() const { return m_bytes; } // in memory
    void spill(SpillFile &file);

private:
    struct Slot
    {
        std::uint32_t tag;
        std::uint32_t number; // plus one; 0: empty
    };
    struct Part
    {
        std::vector<Slot> slots;
        std::size_t used = 0;
        std::uint64_t at = 0; // in the file, once spilled
        std::size_t size = 0; // its slots there
    };
    static std::size_t home(std::uint32_t tag, std::size_t size);
    static void place(std::vector<Slot> &slots, Slot slot);
    static bool full(std::size_t used, std::size_t size);
    Slot slotAt(const Part &part, std::size_t i) const;
    std::array<Part, 256> m_parts;
    std::size_t m_bytes = 0;
    SpillFile *m_file = nullptr;
};

// When the index leaves memory: past `budget` bytes of slots and places, into a file in `folder`
// (empty: TMPDIR's or /tmp) read through a cache of `cachePages` pages of 4 KiB.
struct IndexSpill
{
    std::size_t budget = std::size_t(16) << 20;
    QString folder;
    std::size_t cachePages = 2048;
};

class SessionIndex
{
public:
    enum class By { Id, Key };
    enum class Match { Same, Other, Unreadable };
    // `samePath` tells whether two inputs are the same file name as given; `check` whether the kept row
    // at a place has the offered row's session id (By::Id) or its record file's name, code and
    // registration time (By::Key).
    using Check = std::function<Match(const RowPlace &kept, By by)>;
    explicit SessionIndex(std::function<bool(std::uint32_t, std::uint32_t)> samePath, IndexSpill spill = {});
    ~SessionIndex();
    SessionIndex(const SessionIndex &) = delete;
    SessionIndex &operator=(const SessionIndex &) = delete;
    // Once failed(), a verdict is not to be trusted: the caller stops and tells error().
    SessionVerdict offer(const SessionPrints &prints, const RowPlace &place, const Check &check);
    std::size_t size() const { return m_size; }
    bool spilled() const { return m_file != nullptr; }
    bool failed() const;
    QString error() const;

private:
    // 12 bytes: the place, with its two flags above the input (inputs are fewer than 2^30) and its
    // offset's low 32 bits; the high ones change only where a table passes 4 GiB or the next input
    // begins, and are kept for the entries from which they hold.
    struct Entry
    {
        std::uint32_t inputAndFlags;
        std::int32_t line;
        std::uint32_t atLow;
    };
    static_assert(sizeof(Entry) == 12);
    static constexpr std::uint32_t FromTable = std::uint32_t(1) << 31;
    static constexpr std::uint32_t HasId = std::uint32_t(1) << 30;
    static constexpr std::size_t BlockEntries = 4096;
    struct High
    {
        std::uint32_t from; // the first entry it holds for
        std::uint32_t bits;
    };

    static constexpr std::size_t BlockBytes = BlockEntries * sizeof(Entry);
    Entry entry(std::uint32_t i) const;
    void spillIfOver();
    SessionVerdict decide(const SessionPrints &prints, const RowPlace &place, const Check &check);
    RowPlace placeOf(std::uint32_t i) const;
    std::uint32_t add(const RowPlace &place, bool hasId);
    // The entry stored with `print` whose row `check` finds the same, else one it could not read.
    std::optional<std::uint32_t> match(const PrintTable &table, std::uint64_t print, By by,
                                       const Check &check, bool *unreadable) const;

    // Entries in blocks of a fixed size: no growth copies them all.
    std::vector<std::unique_ptr<Entry[]>> m_blocks;
    std::vector<std::uint64_t> m_blockAt; // where each block is in the file, once spilled
    std::vector<High> m_highs;
    std::size_t m_size = 0;
    PrintTable m_byId;
    PrintTable m_byKey;
    std::function<bool(std::uint32_t, std::uint32_t)> m_samePath;
    IndexSpill m_spill;
    std::unique_ptr<SpillFile> m_file;
};

// The columns two rows of one session differ in, the record file's place aside.
QStringList differingColumns(const SessionRow &a, const SessionRow &b);
