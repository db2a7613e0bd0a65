/*
 * Checks the clock whose marks time the tasks: a mark is a fixed day base plus milliseconds of the
 * day, taken from the wall clock once and then carried forward by a monotonic clock. The tests
 * cover the conversion, the real system clock, the charging of a task, and wall-clock jumps fed in
 * through replaceable time sources.
 */
#include "timing/Clock.h"
#include "run/RunState.h"
#include "tests/support/ManualClock.h"

#include <gtest/gtest.h>

TEST(ClockMark, TimeOfDayGivesTheOriginalMarks)
{
    // The base is a whole number of days, 693'594 times 86'400'000 ms, so midnight adds nothing
    // and the last millisecond of the day adds 86'399'999.
    EXPECT_EQ(clockMarkFromTimeOfDay(0), 59'926'521'600'000);
    EXPECT_EQ(clockMarkFromTimeOfDay(86'399'999), 59'926'607'999'999);
    EXPECT_EQ(clockMarkFromTimeOfDay(10 * 3'600'000 + 12'345), 59'926'521'600'000 + 36'012'345);
}

TEST(ClockMark, EveryMillisecondOfTheDayRoundTrips)
{
    // A stride of 997 samples the whole day in about 86'660 steps. It shares no factor with 1000,
    // so the millisecond part keeps changing.
    for (std::int64_t ms = 0; ms < 86'400'000; ms += 997)
        ASSERT_EQ(clockMarkFromTimeOfDay(ms), ClockMarkDayBase + ms) << ms;
}

TEST(SystemClock, ReadingsNeverGoBackAndFollowTheMonotonicClock)
{
    SystemClock clock;
    const ClockMark first = clock.mark("test", nullptr);
    const auto t0 = std::chrono::steady_clock::now();
    // Waits on the monotonic clock itself. The wait starts after the first mark and ends before
    // the second, so it lies wholly between them.
    while (std::chrono::steady_clock::now() - t0 < std::chrono::milliseconds(30)) { }
    const ClockMark second = clock.mark("test", nullptr);
    EXPECT_GE(second - first, 30);
    EXPECT_LT(second - first, 1000);
    // The first reading is the local time of day in the original form.
    EXPECT_GE(first, ClockMarkDayBase);
    EXPECT_LT(first, ClockMarkDayBase + 2 * 86'400'000);
}

// The stretch of 12.345 s is added to the 3.5 s already there, giving 15.845.
TEST(ChargeTaskTime, AddsTheStretchToTheCurrentTaskAndTheNextBeginsWhereItEnded)
{
    ManualClock clock(QDateTime(QDate(2004, 5, 14), QTime(10, 0, 0, 0)));
    RunState state;
    state.TaskTimerMark = clock.mark("start", nullptr);
    state.CurrentField = 2;
    state.TaskRecords[2].TimeSec = 3.5;
    clock.setNow(QDateTime(QDate(2004, 5, 14), QTime(10, 0, 12, 345)));
    const int before = clock.readings();
    ChargeTaskTime(state, clock, nullptr);
    EXPECT_DOUBLE_EQ(state.TaskRecords[2].TimeSec, 15.845);
    EXPECT_EQ(state.LastReading, ClockMarkDayBase + 36'012'345);
    EXPECT_EQ(state.TaskTimerMark, state.LastReading);
    // A single reading serves as the end of one stretch and the start of the next. Two readings
    // could lose the time between them.
    EXPECT_EQ(clock.readings() - before, 1);
    for (int k : { 1, 3, 4, 5 })
        EXPECT_EQ(state.TaskRecords[k].TimeSec, 0.0);
}

namespace {

using Steady = std::chrono::steady_clock;

struct WallJump
{
    const char *what;
    QDateTime wallAtFirst;
    QDateTime wallAtSecond;
    // What the monotonic clock advances by, independent of the two wall times.
    std::int64_t elapsedMs;
};

// GoogleTest prints parameters through this operator, so a failure names the jump.
std::ostream &operator<<(std::ostream &os, const WallJump &j)
{
    return os << j.what;
}

// The jumps are acted out by the listed wall times, not by any time zone's rules.
const QDate day(2026, 3, 28);

// The wall clock says one thing, the time that really passed another: the stretch is what passed.
const WallJump jumps[] = {
    { "across local midnight", QDateTime(day, QTime(23, 59, 59, 500)),
      QDateTime(day.addDays(1), QTime(0, 0, 0, 700)), 1'200 },
    { "clocks go forward an hour", QDateTime(day, QTime(1, 59, 59, 0)), QDateTime(day, QTime(3, 0, 0, 0)),
      1'000 },
    { "clocks go back an hour", QDateTime(day, QTime(2, 59, 59, 900)), QDateTime(day, QTime(2, 0, 0, 100)),
      200 },
    { "the wall clock stepped back", QDateTime(day, QTime(10, 0, 0, 0)), QDateTime(day, QTime(9, 59, 50, 0)),
      3'000 },
    { "the wall clock stepped forward", QDateTime(day, QTime(10, 0, 0, 0)),
      QDateTime(day, QTime(10, 5, 0, 0)), 500 },
};

// Empty, because the suite needs only the parameter; the clock is built anew in the test body.
class SystemClockAcrossWallJumps : public ::testing::TestWithParam<WallJump>
{
};

} // namespace

TEST_P(SystemClockAcrossWallJumps, AStretchIsTheTimeThatPassed)
{
    const WallJump &j = GetParam();
    QDateTime wall = j.wallAtFirst;
    // An arbitrary origin unrelated to the wall time, since only differences of this clock may
    // matter.
    Steady::time_point steady = Steady::time_point(std::chrono::hours(1000));
    // Both sources capture by reference, so assigning to the locals below moves the clock's time.
    // The locals are declared first and so outlive it.
    SystemClock clock([&wall] { return wall; }, [&steady] { return steady; });
    const ClockMark first = clock.mark("first", nullptr);
    EXPECT_EQ(first, clockMarkFromTimeOfDay(j.wallAtFirst.time().msecsSinceStartOfDay()));
    wall = j.wallAtSecond;
    steady += std::chrono::milliseconds(j.elapsedMs);
    const ClockMark second = clock.mark("second", nullptr);
    // Across midnight the time of day falls from 23:59:59.500 to 00:00:00.700, yet the marks must
    // differ by 1'200.
    EXPECT_EQ(second - first, j.elapsedMs);
    // The record's date and time texts still show the wall clock.
    EXPECT_EQ(clock.now(), j.wallAtSecond);
}

INSTANTIATE_TEST_SUITE_P(WallClock, SystemClockAcrossWallJumps, ::testing::ValuesIn(jumps));
