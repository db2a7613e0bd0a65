#pragma once
// Scoring of the five answers and the timing statistics of the per-gauge times, as a pure function.

#include "run/RunState.h"

#include <array>
#include <cstdint>
#include <span>

struct Scores
{
    double T = 0.0; // test duration, seconds
    std::uint8_t NPlus = 0; // answers equal to their key, 0..5
    std::array<double, 6> x {}; // per-gauge time of task k = 1..5; entry 0 unused
    double S1 = 0.0; // sum of x(k)
    double S2 = 0.0; // sum of x(k)²
    double SD = 0.0; // population standard deviation of the x(k), seconds
    double Tcp = 0.0; // mean of the x(k), seconds
    double V = 0.0; // variation coefficient, percent
    double P = 0.0; // productivity
};

// All tables are indexed by task 1..5 with entry 0 unused, as RunState::TaskRecords and the content
// tables are. An answer counts when its single-precision value equals the key exactly. T = 0 gives
// P = 0, and a square-root argument that rounding leaves below zero gives SD = 0.
Scores ScoreTest(std::span<const TaskRecord, 6> records, std::span<const std::int32_t, 6> keys,
                 std::span<const std::uint8_t, 6> gaugesPerTask, double T);
