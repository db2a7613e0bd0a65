/*
 * Checks ScoreTest by feeding it five task times and answers, the keys, the gauges per task and a
 * total duration, then comparing the returned Scores. Each test builds its records through
 * tasks(), and most share one key set and one gauge table. All these arrays have six slots because
 * tasks are numbered from 1, so index 0 is a filler.
 */
#include "run/Scoring.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace {

constexpr std::array<std::uint8_t, 6> gauges { 0, 3, 3, 4, 4, 4 };
constexpr std::array<std::int32_t, 6> keysSet0 { 0, -5, 34, 8, -20, 12 };

// Shifts the zero-based lists into slots 1 to 5; slot 0 stays value-initialised.
std::array<TaskRecord, 6> tasks(std::array<double, 5> times, std::array<float, 5> answers)
{
    std::array<TaskRecord, 6> r {};
    for (int t = 1; t <= 5; ++t)
        r[t] = TaskRecord { times[t - 1], answers[t - 1] };
    return r;
}

TEST(Scoring, WorkedFigures)
{
    const auto r = tasks({ 24.456, 33.871, 31.290, 29.614, 33.502 }, { -5, 34, 8, -18, 12 });
    const Scores s = ScoreTest(r, keysSet0, gauges, 152.743);
    // Task 4 answers -18 where the key is -20, so four of five match.
    EXPECT_EQ(s.NPlus, 4);
    // T is the duration passed in, not the sum of the task times, which is 152.733 here.
    EXPECT_DOUBLE_EQ(s.T, 152.743);
    EXPECT_NEAR(s.x[1], 8.152, 1e-12);
    EXPECT_NEAR(s.x[2], 11.2903333333333, 1e-12);
    EXPECT_NEAR(s.x[3], 7.8225, 1e-12); // task 3 divides by 4
    EXPECT_NEAR(s.x[4], 7.4035, 1e-12);
    EXPECT_NEAR(s.x[5], 8.3755, 1e-12);
    EXPECT_NEAR(s.S1, 43.0438333333333, 1e-12);
    EXPECT_NEAR(s.Tcp, 8.6087667, 5e-8);
    EXPECT_NEAR(s.SD, 1.3801980, 5e-8);
    EXPECT_NEAR(s.V, 16.03, 5e-3);
    // P grows with the square of N+: 2000 * 4 * 4 = 32000, divided by T.
    EXPECT_DOUBLE_EQ(s.P, 32000.0 / 152.743);
    EXPECT_NEAR(s.P, 209.502, 5e-4);
}

TEST(Scoring, ProductivityFollowsTheCorrectAnswers)
{
    const std::array<double, 5> times { 10, 20, 30, 40, 50 };
    // All correct: 50000 / T.
    Scores s = ScoreTest(tasks(times, { -5, 34, 8, -20, 12 }), keysSet0, gauges, 125.0);
    EXPECT_EQ(s.NPlus, 5);
    EXPECT_EQ(s.P, 400.0);
    // None correct.
    s = ScoreTest(tasks(times, { 5, 43, 9, 20, -12 }), keysSet0, gauges, 125.0);
    // The wrong answers are near misses: a lost sign, swapped digits, one too many.
    EXPECT_EQ(s.NPlus, 0);
    EXPECT_EQ(s.P, 0.0);
    // Unanswered tasks keep -9999 and count as wrong.
    s = ScoreTest(tasks(times, { -5, NoAnswer, 8, NoAnswer, NoAnswer }), keysSet0, gauges, 100.0);
    EXPECT_EQ(s.NPlus, 2);
    EXPECT_EQ(s.P, 80.0);
    // A test of no duration scores 0 rather than infinity.
    s = ScoreTest(tasks(times, { -5, 34, 8, -20, 12 }), keysSet0, gauges, 0.0);
    EXPECT_EQ(s.P, 0.0);
    s = ScoreTest(tasks(times, { -5, 34, 0, 0, 0 }), keysSet0, gauges, 0.0);
    // Zero duration zeroes P alone; the correct answers are still counted.
    EXPECT_EQ(s.NPlus, 2);
    EXPECT_EQ(s.P, 0.0);
}

TEST(Scoring, AnswersMustEqualTheKeyExactly)
{
    const std::array<double, 5> times { 1, 1, 1, 1, 1 };
    EXPECT_EQ(ScoreTest(tasks(times, { -5, 34, 8.5f, -20, 12 }), keysSet0, gauges, 10).NPlus, 4);
    EXPECT_EQ(ScoreTest(tasks(times, { -5.0001f, 34, 7.9999f, -20, 12 }), keysSet0, gauges, 10).NPlus, 3);
    // The key is not squeezed into single precision: 16777217 has no float form.
    const std::array<std::int32_t, 6> bigKeys { 0, 16777217, 16777216, 0, 0, 0 };
    const Scores s = ScoreTest(tasks(times, { 16777216.0f, 16777216.0f, 0, 0, 0 }), bigKeys, gauges, 10);
    // Compared as floats, 16777217 would round to 16777216 and task 1 would match, giving 5.
    EXPECT_EQ(s.NPlus, 4);
}

TEST(Scoring, DegenerateTimesGiveZeroSpreadWithoutDividing)
{
    Scores s = ScoreTest(tasks({ 0, 0, 0, 0, 0 }, { -5, 34, 8, -20, 12 }), keysSet0, gauges, 1.0);
    EXPECT_EQ(s.S1, 0.0);
    EXPECT_EQ(s.S2, 0.0);
    EXPECT_EQ(s.SD, 0.0);
    EXPECT_EQ(s.Tcp, 0.0);
    // V is a ratio to Tcp, so an unguarded 0 / 0 would give NaN and fail this comparison.
    EXPECT_EQ(s.V, 0.0);

    // Five equal per-gauge times whose sums leave the root's argument just below zero.
    const double v = 2.3;
    s = ScoreTest(tasks({ v * 3, v * 3, v * 4, v * 4, v * 4 }, { 0, 0, 0, 0, 0 }), keysSet0, gauges, 60.0);
    // Confirms that rounding really makes the argument negative; otherwise the zero SD below would
    // prove nothing about the root of a negative number.
    ASSERT_LT((5.0 * s.S2 - s.S1 * s.S1) / 25.0, 0.0);
    EXPECT_EQ(s.SD, 0.0);
    EXPECT_EQ(s.V, 0.0);
    EXPECT_NEAR(s.Tcp, 2.3, 1e-12);
}

TEST(Scoring, StandardDeviationDividesByFive)
{
    // Per-gauge times 1, 2, 3, 4, 5: population SD is sqrt(2).
    const Scores s = ScoreTest(tasks({ 3, 6, 12, 16, 20 }, { 0, 0, 0, 0, 0 }), keysSet0, gauges, 60.0);
    EXPECT_DOUBLE_EQ(s.Tcp, 3.0);
    // S1 = 15 and S2 = 55, so (5 * 55 - 15 * 15) / 25 = 2; dividing by four instead would give
    // sqrt(2.5).
    EXPECT_DOUBLE_EQ(s.SD, std::sqrt(2.0));
    EXPECT_DOUBLE_EQ(s.V, 100.0 * std::sqrt(2.0) / 3.0);
}

} // namespace
