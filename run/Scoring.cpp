/*
 * Counts the exactly matching answers, then derives the spread of the five per-gauge times from
 * their running sums, and the productivity from NPlus and T.
 */
#include "run/Scoring.h"

#include <cmath>

Scores ScoreTest(std::span<const TaskRecord, 6> records, std::span<const std::int32_t, 6> keys,
                 std::span<const std::uint8_t, 6> gaugesPerTask, double T)
{
    Scores s;
    s.T = T;
    for (int t = 1; t <= 5; ++t) {
        if (static_cast<double>(records[t].Answer) == static_cast<double>(keys[t]))
            ++s.NPlus;
    }
    for (int k = 1; k <= 5; ++k) {
        s.x[k] = records[k].TimeSec / gaugesPerTask[k];
        s.S1 += s.x[k];
        s.S2 += s.x[k] * s.x[k];
    }
    const double variance = (5.0 * s.S2 - s.S1 * s.S1) / 25.0;
    s.SD = variance > 0.0 ? std::sqrt(variance) : 0.0;
    s.Tcp = s.S1 / 5.0;
    s.V = s.Tcp > 0.0 ? 100.0 * s.SD / s.Tcp : 0.0;
    // Both branches follow 2000 * NPlus² / T: five right give 50000 / T, and four right in 200
    // seconds give 32000 / 200 = 160.
    if (s.NPlus == 5)
        s.P = T != 0.0 ? 50000.0 / T : 0.0;
    else
        s.P = T != 0.0 ? static_cast<double>(2000 * s.NPlus * s.NPlus) / T : 0.0;
    return s;
}
