#include "app/core/Clock.h"
#include "app/core/RunState.h"

#include <gtest/gtest.h>

TEST(ClockMark, TimeOfDayGivesTheOriginalMarks)
{
    EXPECT_EQ(clockMarkFromTimeOfDay(0), 59'926'521'600'000);
    EXPECT_EQ(clockMarkFromTimeOfDay(86'399'999), 59'926'607'999'999);
    EXPECT_EQ(clockMarkFromTimeOfDay(10 * 3'600'000 + 12'345), 59'926'521'600'000 + 36'012'345);
}

TEST(ClockMark, EveryMillisecondOfTheDayRoundTrips)
{
    for (std::int64_t ms = 0; ms < 86'400'000; ms += 997)
        ASSERT_EQ(clockMarkFromTimeOfDay(ms), ClockMarkDayBase + ms) << ms;
}

TEST(SystemClock, ReadingsNeverGoBackAndFollowTheMonotonicClock)
{
    SystemClock clock;
    const ClockMark first = clock.mark("test");
    const auto t0 = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - t0 < std::chrono::milliseconds(30)) {
    }
    const ClockMark second = clock.mark("test");
    EXPECT_GE(second - first, 30);
    EXPECT_LT(second - first, 1000);
    // The first reading is the local time of day in the original form.
    EXPECT_GE(first, ClockMarkDayBase);
    EXPECT_LT(first, ClockMarkDayBase + 2 * 86'400'000);
}

TEST(ChargeTaskTime, AddsTheStretchToTheCurrentTaskAndRestartsFromASecondReading)
{
    ManualClock clock(QDateTime(QDate(2004, 5, 14), QTime(10, 0, 0, 0)));
    RunState state;
    state.TaskTimerMark = clock.mark("start");
    state.CurrentField = 2;
    state.TaskRecords[2].TimeSec = 3.5;
    clock.setNow(QDateTime(QDate(2004, 5, 14), QTime(10, 0, 12, 345)));
    const int before = clock.readings();
    ChargeTaskTime(state, clock);
    EXPECT_DOUBLE_EQ(state.TaskRecords[2].TimeSec, 15.845);
    EXPECT_EQ(state.LastReading, ClockMarkDayBase + 36'012'345);
    EXPECT_EQ(state.TaskTimerMark, state.LastReading);
    EXPECT_EQ(clock.readings() - before, 2);
    for (int k : {1, 3, 4, 5})
        EXPECT_EQ(state.TaskRecords[k].TimeSec, 0.0);
}
