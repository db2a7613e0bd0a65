/*
 * Tells, row by row, whether a session was met before. A row's fields go in column order through a
 * builder, which hashes the id on its own and chains the file name, code and time into a second
 * hash. The index looks these up in two hash tables whose numbers point into one shared list of
 * entries, lets the caller's check confirm each candidate, and adds what is new. After an offer
 * that takes it past its budget, both tables and the entries move into one file, once and for
 * good, and later lookups and inserts go there. The functions that compare or name sessions work
 * on the texts alone and need no index.
 */
#include "tools/SessionMerge.h"

#include "tools/SpillFile.h"

#include <QFileInfo>

#include <algorithm>
#include <utility>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// Places are looked up by name, so these three follow a change in the column order. The record
// file has no such constant: it is taken to be column 0 throughout.
const qsizetype CodeColumn = sessionTableColumns().indexOf(QStringLiteral("code"));
const qsizetype RegistrationColumn = sessionTableColumns().indexOf(QStringLiteral("registration_time"));
const qsizetype IdColumn = sessionTableColumns().indexOf(QStringLiteral("session_id"));
const qsizetype ColumnCount = sessionTableColumns().size();

// The record file's name without its folder, as QFileInfo gives it, without making one for each row.
QString fileNameOf(QStringView path)
{
    // Without a slash lastIndexOf gives -1, so the slice starts at 0 and the whole path is the
    // name; a path ending in a slash gives an empty name.
    return path.sliced(path.lastIndexOf(QLatin1Char('/')) + 1).toString();
}

// The chain of a key's parts: each part's hash seeds the next's, so "a","bc" and "ab","c" differ.
constexpr std::uint64_t IdSeed = 0x9e3779b97f4a7c15ULL;
constexpr std::uint64_t KeySeed = 0xc2b2ae3d27d4eb4fULL;

// Qt does not promise the same hash from one of its versions to the next, so prints are for
// comparing within one run, not for storing.
std::uint64_t chained(std::uint64_t seed, QByteArrayView utf8)
{
    return qHashBits(utf8.data(), std::size_t(utf8.size()), size_t(seed));
}

} // namespace

// The count of calls so far is what says which column a value belongs to. Every column must
// therefore be given, in order and empty ones too, or the later values are hashed as the wrong
// ones.
void SessionPrintsBuilder::addBytes(QByteArrayView utf8)
{
    if (m_column == 0) {
        utf8 = utf8.sliced(utf8.lastIndexOf('/') + 1);
        // Column 0 starts the chain from the fixed seed, and the code and time below continue from
        // the hash left here.
        m_prints.key = chained(KeySeed, utf8);
        m_keyParts += utf8.isEmpty() ? 0 : 1;
    } else if (m_column == CodeColumn || m_column == RegistrationColumn) {
        m_prints.key = chained(m_prints.key, utf8);
        // An empty part is still chained in but not counted, so the key exists as a number yet
        // take() reports no key.
        m_keyParts += utf8.isEmpty() ? 0 : 1;
    } else if (m_column == IdColumn && !utf8.isEmpty()) {
        m_prints.id = chained(IdSeed, utf8);
        m_prints.hasId = true;
    }
    ++m_column;
}

void SessionPrintsBuilder::add(QStringView value)
{
    // Only the four columns that enter a print are worth the conversion to UTF-8; the others just
    // move the count on.
    const bool key
        = m_column == 0 || m_column == CodeColumn || m_column == RegistrationColumn || m_column == IdColumn;
    if (key)
        addBytes(QByteArrayView(value.toUtf8()));
    else
        ++m_column;
}

SessionPrints SessionPrintsBuilder::take()
{
    m_prints.hasKey = m_keyParts == 3;
    // Copied out before the builder is reset, which leaves it ready for the next row's column 0.
    SessionPrints out = m_prints;
    *this = SessionPrintsBuilder();
    return out;
}

// Runs the keys through the same builder as a full row, with empty values in the other columns, so
// the prints equal those of the row the keys came from.
SessionPrints sessionPrintsOf(const SessionKeys &keys)
{
    SessionPrintsBuilder prints;
    for (qsizetype c = 0; c < ColumnCount; ++c) {
        prints.add(c == 0                        ? QStringView(keys.fileName)
                       : c == CodeColumn         ? QStringView(keys.code)
                       : c == RegistrationColumn ? QStringView(keys.registrationTime)
                       : c == IdColumn           ? QStringView(keys.sessionId)
                                                 : QStringView());
    }
    return prints.take();
}

SessionKeys sessionKeysOf(const SessionRow &row)
{
    return { row.sessionId, fileNameOf(row.recordFile), row.code, row.registrationTime };
}

bool sameId(const SessionKeys &a, const SessionKeys &b)
{
    return a.sessionId == b.sessionId;
}

bool sameRecordKey(const SessionKeys &a, const SessionKeys &b)
{
    return a.fileName == b.fileName && a.code == b.code && a.registrationTime == b.registrationTime;
}

QString sessionName(const SessionKeys &keys)
{
    if (!keys.sessionId.isEmpty())
        return QStringLiteral("session %1").arg(keys.sessionId);
    return QStringLiteral("the session of code %1 registered %2 (%3)")
        .arg(keys.code, keys.registrationTime, keys.fileName);
}

QStringList differingColumns(const SessionRow &a, const SessionRow &b)
{
    const QStringList names = sessionTableColumns();
    const QStringList fa = sessionTableFields(a);
    const QStringList fb = sessionTableFields(b);
    QStringList differ;
    // Column 0 is compared by file name only, so copies of a record in two folders do not count as
    // a difference.
    for (qsizetype i = 0; i < names.size(); ++i) {
        const bool same
            = i == 0 ? QFileInfo(fa[i]).fileName() == QFileInfo(fb[i]).fileName() : fa[i] == fb[i];
        if (!same)
            differ << names[i];
    }
    return differ;
}

PrintTable::PrintTable()
{
    // No part may start without slots: home() and the probing need an empty slot to end on. At 8
    // bytes a slot, a new table takes 256 * 16 * 8 = 32768 bytes.
    for (Part &part : m_parts)
        part.slots.assign(16, Slot { 0, 0 });
    m_bytes = m_parts.size() * 16 * sizeof(Slot);
}

// The part by the print's top byte; within it, its next 32 bits are the tag, and the tag scaled to the
// part's size the first slot tried, so that a growth places every slot again from its tag alone, and a
// part can grow by half, not double.
std::size_t PrintTable::home(std::uint32_t tag, std::size_t size)
{
    // The result is below size for any tag, and keeps its relative position as the part grows: tag
    // 0x80000000 gives slot 8 of 16 and slot 12 of 24.
    return std::size_t((std::uint64_t(tag) * size) >> 32);
}

void PrintTable::place(std::vector<Slot> &slots, Slot slot)
{
    std::size_t i = home(slot.tag, slots.size());
    // Ends only because full() is asked before each insert, which leaves some slots empty.
    while (slots[i].number != 0)
        i = i + 1 == slots.size() ? 0 : i + 1;
    slots[i] = slot;
}

// `used` is the count before the insert. With 16 slots, 13 used gives 14 * 20 = 280 > 272, so the
// fourteenth print makes the part grow first.
bool PrintTable::full(std::size_t used, std::size_t size)
{
    // At most 85 % full, and 57 % just after a growth: about 11.4 bytes a print on the average. A
    // search for a print not there reads some twenty slots then, three cache lines.
    return (used + 1) * 20 > size * 17;
}

PrintTable::Slot PrintTable::slotAt(const Part &part, std::size_t i) const
{
    if (!m_file)
        return part.slots[i];
    Slot slot {};
    m_file->read(part.at + i * sizeof(Slot), &slot, sizeof(Slot));
    return slot;
}

std::optional<std::uint32_t> PrintTable::find(std::uint64_t print,
                                              const std::function<bool(std::uint32_t)> &stop) const
{
    // Print 0x123456789ABCDEF0 goes to part 0x12 with tag 0x3456789A. The low 24 bits are not
    // stored, so different prints can share a tag, and `stop` has to settle it.
    const Part &part = m_parts[print >> 56];
    const std::size_t size = m_file ? part.size : part.slots.size();
    const auto tag = std::uint32_t(print >> 24);
    for (std::size_t i = home(tag, size);; i = i + 1 == size ? 0 : i + 1) {
        const Slot slot = slotAt(part, i);
        // Slots are never emptied again, so the first empty one proves that no further slot holds
        // this print.
        if (slot.number == 0)
            return std::nullopt;
        if (slot.tag == tag && stop(slot.number - 1))
            return slot.number - 1;
    }
}

void PrintTable::insert(std::uint64_t print, std::uint32_t number)
{
    Part &part = m_parts[print >> 56];
    const Slot slot { std::uint32_t(print >> 24), number + 1 };
    if (!m_file) {
        if (full(part.used, part.slots.size())) {
            // Half as many again: 16, 24, 36, 54. The old slots must be placed anew because home()
            // depends on the size.
            std::vector<Slot> grown(part.slots.size() * 3 / 2, Slot { 0, 0 });
            for (const Slot &s : part.slots) {
                if (s.number != 0)
                    place(grown, s);
            }
            m_bytes += (grown.size() - part.slots.size()) * sizeof(Slot);
            part.slots = std::move(grown);
        }
        place(part.slots, slot);
        ++part.used;
        return;
    }
    if (full(part.used, part.size)) {
        // The part read whole, placed again in memory and written to a new region: one part at a time.
        std::vector<Slot> old(part.size);
        m_file->read(part.at, old.data(), old.size() * sizeof(Slot), false);
        std::vector<Slot> grown(part.size * 3 / 2, Slot { 0, 0 });
        for (const Slot &s : old) {
            if (s.number != 0)
                place(grown, s);
        }
        // The old slots are already copied into memory, so their region can be given up before the
        // new one is asked for.
        m_file->release(part.at, old.size() * sizeof(Slot));
        part.at = m_file->allocate(grown.size() * sizeof(Slot));
        part.size = grown.size();
        m_file->writeFresh(part.at, grown.data(), grown.size() * sizeof(Slot));
    }
    std::size_t i = home(slot.tag, part.size);
    // A file that has failed may never show an empty slot; without the second test this loop could
    // run forever.
    while (slotAt(part, i).number != 0 && !m_file->failed())
        i = i + 1 == part.size ? 0 : i + 1;
    m_file->write(part.at + i * sizeof(Slot), &slot, sizeof(Slot));
    ++part.used;
}

void PrintTable::spill(SpillFile &file)
{
    for (Part &part : m_parts) {
        part.size = part.slots.size();
        part.at = file.allocate(part.size * sizeof(Slot));
        file.writeFresh(part.at, part.slots.data(), part.size * sizeof(Slot));
        // Swapping with an empty vector frees the memory, where clear() would keep the capacity.
        std::vector<Slot>().swap(part.slots);
    }
    m_bytes = 0;
    // Set last, as it switches find() and insert() over to the file. The table does not own the
    // file; SessionIndex does, and keeps it as long as its tables.
    m_file = &file;
}

SessionIndex::SessionIndex(std::function<bool(std::uint32_t, std::uint32_t)> samePath, IndexSpill spill)
    : m_samePath(std::move(samePath)), m_spill(std::move(spill))
{
}

// Defined here because destroying the unique_ptr needs the full type of SpillFile, which the
// header only declares.
SessionIndex::~SessionIndex() = default;

bool SessionIndex::failed() const
{
    return m_file && m_file->failed();
}

QString SessionIndex::error() const
{
    return m_file ? m_file->error() : QString();
}

SessionIndex::Entry SessionIndex::entry(std::uint32_t i) const
{
    // Entry 5000 is number 904 of block 1, in memory and in the file alike.
    if (!m_file)
        return m_blocks[i / BlockEntries][i % BlockEntries];
    Entry e {};
    m_file->read(m_blockAt[i / BlockEntries] + (i % BlockEntries) * sizeof(Entry), &e, sizeof(Entry));
    return e;
}

void SessionIndex::spillIfOver()
{
    // Does nothing once there is a file. The list of high offset bits is not counted and stays in
    // memory.
    if (m_file || m_byId.bytes() + m_byKey.bytes() + m_blocks.size() * BlockBytes <= m_spill.budget)
        return;
    m_file = std::make_unique<SpillFile>(m_spill.folder, m_spill.cachePages);
    m_byId.spill(*m_file);
    m_byKey.spill(*m_file);
    // Written in order, so a block's number is also its index in m_blockAt. The last block goes
    // out whole even if partly filled, and add() then fills the rest of it in the file.
    for (const std::unique_ptr<Entry[]> &block : m_blocks) {
        m_blockAt.push_back(m_file->allocate(BlockBytes));
        m_file->writeFresh(m_blockAt.back(), block.get(), BlockBytes);
    }
    decltype(m_blocks)().swap(m_blocks);
#if defined(__GLIBC__)
    // The freed parts and blocks lie amid the heap: given back now, as the cache takes their place.
    malloc_trim(0);
#endif
}

RowPlace SessionIndex::placeOf(std::uint32_t i) const
{
    const Entry e = entry(i);
    // Finds the first record that starts after entry i; the one before it holds for i. If there is
    // none before, the high bits are 0.
    const auto high = std::upper_bound(m_highs.begin(), m_highs.end(), i,
                                       [](std::uint32_t n, const High &h) { return n < h.from; });
    const std::uint64_t bits = high == m_highs.begin() ? 0 : (high - 1)->bits;
    return { e.inputAndFlags & ~(FromTable | HasId), e.line, qint64(bits << 32 | e.atLow),
             (e.inputAndFlags & FromTable) != 0 };
}

std::uint32_t SessionIndex::add(const RowPlace &place, bool hasId)
{
    const auto bits = std::uint32_t(std::uint64_t(place.at) >> 32);
    // An offset of 5 GiB, 0x140000000, has high bits 1 and low bits 0x40000000. A record is added
    // only when the high bits change, also back to 0, and since m_size only grows the list stays
    // sorted for placeOf().
    if (bits != (m_highs.empty() ? 0 : m_highs.back().bits))
        m_highs.push_back({ std::uint32_t(m_size), bits });
    const Entry e = { place.input | (place.fromTable ? FromTable : 0) | (hasId ? HasId : 0), place.line,
                      std::uint32_t(place.at) };
    if (m_file) {
        if (m_size % BlockEntries == 0)
            m_blockAt.push_back(m_file->allocate(BlockBytes));
        m_file->write(m_blockAt.back() + (m_size % BlockEntries) * sizeof(Entry), &e, sizeof(Entry));
        return std::uint32_t(m_size++);
    }
    if (m_size % BlockEntries == 0)
        m_blocks.push_back(std::make_unique<Entry[]>(BlockEntries));
    m_blocks.back()[m_size % BlockEntries] = e;
    return std::uint32_t(m_size++);
}

// An unreadable candidate does not end the search, since a later one may still prove the same. The
// first unreadable one is returned only if none does, and only then is *unreadable set.
std::optional<std::uint32_t> SessionIndex::match(const PrintTable &table, std::uint64_t print, By by,
                                                 const Check &check, bool *unreadable) const
{
    std::optional<std::uint32_t> lost;
    const std::optional<std::uint32_t> found = table.find(print, [&](std::uint32_t i) {
        const Match m = check(placeOf(i), by);
        if (m == Match::Unreadable && !lost)
            lost = i;
        return m == Match::Same;
    });
    *unreadable = !found && lost;
    return found ? found : lost;
}

SessionVerdict SessionIndex::offer(const SessionPrints &prints, const RowPlace &place, const Check &check)
{
    const SessionVerdict out = decide(prints, place, check);
    // Only after the decision, so the index never moves in the middle of a lookup; it can pass the
    // budget by what one row adds.
    spillIfOver();
    return out;
}

// Say A with id 7 and B with id 8 come from different files and share a key: B finds A by key, but
// both have ids, so B is kept too. The key goes on pointing at A, and a row C from a third file
// with that key and no id is the same as A.
SessionVerdict SessionIndex::decide(const SessionPrints &prints, const RowPlace &place, const Check &check)
{
    SessionVerdict out;
    bool unreadable = false;
    std::optional<std::uint32_t> self; // this row's entry, once it is indexed
    const auto indexed = [&]() {
        // Both tables must point at one entry, so it is added at the first insert and its number
        // reused. A row that needs no insert adds none.
        if (!self)
            self = add(place, prints.hasId);
        return *self;
    };
    if (prints.hasId) {
        if (const auto seen = match(m_byId, prints.id, By::Id, check, &unreadable)) {
            out.kind = unreadable ? SessionVerdict::Unknown : SessionVerdict::Same;
            out.other = placeOf(*seen);
            return out;
        }
        // Done before the key is looked up, so a later row with this id is found even if this one
        // turns out to match by key.
        m_byId.insert(prints.id, indexed());
    }
    // A row with neither id nor full key leaves here as kept and unindexed, so nothing later can
    // match it.
    if (!prints.hasKey)
        return out;
    const auto seen = match(m_byKey, prints.key, By::Key, check, &unreadable);
    if (!seen) {
        m_byKey.insert(prints.key, indexed());
        return out;
    }
    const RowPlace other = placeOf(*seen);
    // Two ids that differ are two sessions, whatever else agrees; so are two records of one file.
    if (((entry(*seen).inputAndFlags & HasId) != 0 && prints.hasId) || m_samePath(other.input, place.input))
        return out;
    out.kind = unreadable ? SessionVerdict::Unknown : SessionVerdict::Same;
    out.other = other;
    // Every table is read before any record: the kept row is the table's when either is.
    out.overRecord = other.fromTable != place.fromTable;
    return out;
}
