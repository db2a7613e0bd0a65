#include "tools/SessionMerge.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace {

// Rows offered to the index by hand, each with the prints it is given (so that any two can share one)
// and its keys; the check reads a kept row's keys back by its line, as the reader reads its file again.
struct Offers
{
    std::vector<SessionKeys> keys; // by line
    std::set<int> unreadable; // lines that can no longer be read
    qint64 step = 100; // a table's row's offset: its line times this; a record's is 0
    SessionIndex index;

    explicit Offers(IndexSpill spill = {})
        : index([](std::uint32_t a, std::uint32_t b) { return a == b; }, std::move(spill))
    {
    }

    SessionVerdict offer(const SessionKeys &k, const SessionPrints &prints, std::uint32_t input = 0,
                         bool fromTable = true)
    {
        const int line = int(keys.size());
        keys.push_back(k);
        return index.offer(prints, { input, line, fromTable ? line * step : 0, fromTable },
                           [&](const RowPlace &kept, SessionIndex::By by) {
                               EXPECT_EQ(kept.at, kept.fromTable ? kept.line * step : 0);
                               if (unreadable.count(kept.line) != 0)
                                   return SessionIndex::Match::Unreadable;
                               const SessionKeys &a = keys[std::size_t(kept.line)];
                               const bool same = by == SessionIndex::By::Id ? sameId(a, keys.back())
                                                                            : sameRecordKey(a, keys.back());
                               return same ? SessionIndex::Match::Same : SessionIndex::Match::Other;
                           });
    }
};

SessionKeys withId(const char *id)
{
    return { QString::fromLatin1(id), QString(), QString(), QString() };
}

SessionKeys withKey(const char *file, const char *id = "")
{
    return { QString::fromLatin1(id), QString::fromLatin1(file), QStringLiteral("105"),
             QStringLiteral("2004-05-14 10:15:02") };
}

SessionPrints idPrint(std::uint64_t id)
{
    return { id, 0, true, false };
}

// A fingerprint two keys share is a candidate, never a verdict: neither a session left out nor a
// conflict rests on it, and the row that truly matches is found past those that only share it, or past
// one that can no longer be read.
TEST(SessionMerge, ASharedFingerprintIsOnlyACandidate)
{
    Offers o;
    EXPECT_EQ(o.offer(withId("x"), idPrint(7)).kind, SessionVerdict::Kept);
    EXPECT_EQ(o.offer(withId("y"), idPrint(7)).kind, SessionVerdict::Kept);
    SessionVerdict v = o.offer(withId("y"), idPrint(7));
    EXPECT_EQ(v.kind, SessionVerdict::Same);
    EXPECT_EQ(v.other.line, 1);
    EXPECT_FALSE(v.overRecord);

    o.unreadable.insert(0);
    v = o.offer(withId("y"), idPrint(7));
    EXPECT_EQ(v.kind, SessionVerdict::Same);
    EXPECT_EQ(v.other.line, 1);
    v = o.offer(withId("z"), idPrint(7));
    EXPECT_EQ(v.kind, SessionVerdict::Unknown);
    EXPECT_EQ(v.other.line, 0);

    // By record file, code and time: a record's row gives way to the table's; two ids are two sessions,
    // and so are two records of one file.
    const SessionPrints key { 0, 9, false, true };
    Offers k;
    EXPECT_EQ(k.offer(withKey("oc-1.txt", "a"), { 1, 9, true, true }).kind, SessionVerdict::Kept);
    EXPECT_EQ(k.offer(withKey("oc-2.txt"), key, 1, false).kind, SessionVerdict::Kept);
    v = k.offer(withKey("oc-1.txt"), key, 2, false);
    EXPECT_EQ(v.kind, SessionVerdict::Same);
    EXPECT_EQ(v.other.line, 0);
    EXPECT_TRUE(v.overRecord);
    EXPECT_EQ(k.offer(withKey("oc-1.txt", "b"), { 2, 9, true, true }).kind, SessionVerdict::Kept);
    EXPECT_EQ(k.offer(withKey("oc-2.txt"), key, 1, false).kind, SessionVerdict::Kept);
    v = k.offer(withKey("oc-2.txt"), key, 3, false);
    EXPECT_EQ(v.kind, SessionVerdict::Same);
    EXPECT_EQ(v.other.line, 1);
    EXPECT_FALSE(v.overRecord);
}

// Thousands of rows in one part of the table, many of them sharing a tag, as it grows: each is found
// again as itself, at its place, a table's far past 4 GiB and a record's among them.
TEST(SessionMerge, EveryRowIsFoundAgainAsTheTableGrows)
{
    Offers o;
    o.step = 3'000'000'019;
    constexpr int count = 6000;
    std::vector<QByteArray> ids;
    const auto printOf = [](int i) {
        // The same top byte throughout; a fifth of them the same tag, told apart by the low bits alone.
        return std::uint64_t(0x42) << 56 | (i % 5 == 0 ? std::uint64_t(0x1234) << 24 : std::uint64_t(i) << 24)
            | std::uint64_t(i & 0xFFFFFF);
    };
    for (int i = 0; i < count; ++i)
        ids.push_back(QByteArray::number(i));
    for (int i = 0; i < count; ++i)
        ASSERT_EQ(o.offer(withId(ids[std::size_t(i)].constData()), idPrint(printOf(i)), std::uint32_t(i),
                          i % 3 != 0)
                      .kind,
                  SessionVerdict::Kept)
            << i;
    EXPECT_EQ(o.index.size(), std::size_t(count));
    for (int i = 0; i < count; i += 7) {
        const SessionVerdict v = o.offer(withId(ids[std::size_t(i)].constData()), idPrint(printOf(i)));
        EXPECT_EQ(v.kind, SessionVerdict::Same) << i;
        EXPECT_EQ(v.other.line, i);
        EXPECT_EQ(v.other.input, std::uint32_t(i));
        EXPECT_EQ(v.other.fromTable, i % 3 != 0);
        EXPECT_EQ(v.other.at, i % 3 != 0 ? i * o.step : 0);
    }
}

// Past a tiny budget the index moves into its file, with a cache of two pages: each session offered
// before and after the move is found again once at its place, and a new one is still kept.
TEST(SessionMerge, TheIndexMovedToItsFileFindsEverySessionOnce)
{
    auto o = std::make_unique<Offers>(IndexSpill { 200 << 10, QString(), 2 });
    constexpr int count = 20000;
    std::vector<QByteArray> ids;
    for (int i = 0; i < count; ++i)
        ids.push_back(QByteArray::number(i));
    // Both tables in use: half the rows by id, all by record key; the prints spread over every part.
    const auto keysOf = [&](int i) {
        return SessionKeys { i % 2 == 0 ? QString::fromLatin1(ids[std::size_t(i)]) : QString(),
                             QStringLiteral("oc-%1.txt").arg(i), QStringLiteral("105"),
                             QStringLiteral("2004-05-14 10:15:02") };
    };
    const auto printsOf = [&](int i) { return sessionPrintsOf(keysOf(i)); };
    int spilledAt = -1;
    for (int i = 0; i < count; ++i) {
        ASSERT_EQ(o->offer(keysOf(i), printsOf(i), std::uint32_t(i)).kind, SessionVerdict::Kept) << i;
        if (spilledAt < 0 && o->index.spilled())
            spilledAt = i;
    }
    ASSERT_FALSE(o->index.failed()) << o->index.error().toStdString();
    ASSERT_GT(spilledAt, 0);
    ASSERT_LT(spilledAt, count / 2);
    EXPECT_EQ(o->index.size(), std::size_t(count));
    for (int i = 0; i < count; i += 3) {
        // A record's row of the session, from another input: the table's row kept is found.
        const SessionVerdict v = o->offer(keysOf(i), printsOf(i), std::uint32_t(count + i), false);
        EXPECT_EQ(v.kind, SessionVerdict::Same) << i;
        EXPECT_EQ(v.other.line, i);
        EXPECT_EQ(v.other.input, std::uint32_t(i));
        EXPECT_EQ(v.overRecord, i % 2 != 0);
    }
    const SessionKeys fresh { QString(), QStringLiteral("oc-new.txt"), QStringLiteral("105"),
                              QStringLiteral("2004-05-14 10:15:02") };
    EXPECT_EQ(o->offer(fresh, sessionPrintsOf(fresh), 1).kind, SessionVerdict::Kept);
    EXPECT_EQ(o->offer(fresh, sessionPrintsOf(fresh), 2, false).kind, SessionVerdict::Same);
    EXPECT_FALSE(o->index.failed());
}

// A file that cannot be made is told, never taken for an empty index.
TEST(SessionMerge, AnIndexFileThatCannotBeMadeIsAFailure)
{
    const QString folder = QStringLiteral("/nonexistent-zord-oc-folder/under");
    SessionIndex index([](std::uint32_t a, std::uint32_t b) { return a == b; }, { 0, folder, 2 });
    index.offer(idPrint(1), { 0, 1, 0, false },
                [](const RowPlace &, SessionIndex::By) { return SessionIndex::Match::Other; });
    EXPECT_TRUE(index.spilled());
    EXPECT_TRUE(index.failed());
    EXPECT_TRUE(index.error().contains(folder)) << index.error().toStdString();
}

} // namespace
