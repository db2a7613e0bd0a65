#pragma once
// The test's built-in content: four sets (0 is the worked example) of nine gauges and five tasks.
// Indexed as the system indexes them: [set 0..3][gauge, cell or task from 1]; entry 0 of the gauge,
// cell and task dimensions is unused and holds 0. The tables are never written.

#include <array>
#include <cstdint>

inline constexpr int ContentSetCount = 4;
inline constexpr int GaugeCount = 9;
inline constexpr int TaskCount = 5;
// The tick that stands for zero divisions; tick p stands for p - 5 divisions.
inline constexpr int ZeroTick = 5;

// The worked example, the instruction's sample gauge and diagram are set 0; the test itself runs on
// the set of the variant chosen at registration, so the subject never sums gauges whose answers the
// example has just shown. Variants A, B and C are parallel forms (sets 1, 2, 3), for a retest.
inline constexpr std::uint8_t ExampleContentSet = 0;
inline constexpr std::uint8_t contentSetOfVariant(int variantIndex)
{
    return variantIndex >= 0 && variantIndex < 3 ? static_cast<std::uint8_t>(variantIndex + 1) : 1;
}

// clang-format off
// The correct answer of each task. Set 3's task 4 is the sum its gauges show (25); the table as first
// written said 18, which no right answer could match.
inline constexpr std::array<std::array<std::int32_t, 6>, 4> TaskKeys{{
    {0, -5, 34, 8, -20, 12},
    {0, -17, 10, -1, 6, 18},
    {0, 20, -1, -3, 15, -7},
    {0, 6, 6, 11, 25, 5},
}};

// The number beside the labelled tick: the value of that tick, without its sign.
inline constexpr std::array<std::array<std::uint16_t, 10>, 4> LabelNumbers{{
    {0, 8, 6, 10, 15, 4, 14, 6, 9, 12},
    {0, 10, 4, 8, 4, 8, 2, 18, 6, 9},
    {0, 6, 9, 8, 10, 4, 14, 18, 15, 9},
    {0, 6, 12, 8, 10, 4, 14, 18, 9, 12},
}};

// The tick that carries the label number: one of 1, 2, 3, 7, 8, 9.
inline constexpr std::array<std::array<std::uint8_t, 10>, 4> LabelTicks{{
    {0, 9, 2, 3, 8, 1, 7, 3, 8, 2},
    {0, 7, 9, 1, 3, 3, 3, 8, 8, 8},
    {0, 7, 8, 1, 3, 3, 3, 8, 8, 8},
    {0, 7, 8, 3, 3, 3, 3, 8, 8, 8},
}};

// The tick the needle points at, 1..9.
inline constexpr std::array<std::array<std::uint8_t, 10>, 4> NeedleTicks{{
    {0, 3, 9, 8, 3, 8, 4, 8, 3, 9},
    {0, 2, 2, 8, 8, 6, 6, 7, 3, 3},
    {0, 2, 2, 8, 8, 6, 6, 7, 3, 3},
    {0, 1, 2, 8, 7, 8, 8, 3, 3, 1},
}};

// 1 where the task's sum includes gauge c; cells row by row, 1..3 the top row.
inline constexpr std::array<std::array<std::array<std::int16_t, 10>, 6>, 4> AlgorithmCells{{
    {{
        {},
        {0, 1, 0, 0, 1, 0, 0, 1, 0, 0},
        {0, 0, 0, 1, 0, 1, 0, 0, 0, 1},
        {0, 1, 0, 0, 0, 1, 0, 1, 0, 0},
        {0, 0, 0, 0, 1, 1, 1, 0, 1, 0},
        {0, 1, 1, 1, 0, 0, 1, 0, 0, 0},
    }},
    {{
        {},
        {0, 1, 0, 0, 0, 1, 0, 0, 0, 1},
        {0, 0, 0, 0, 0, 1, 0, 1, 0, 1},
        {0, 1, 0, 0, 1, 0, 0, 1, 1, 0},
        {0, 0, 0, 0, 0, 1, 0, 1, 1, 1},
        {0, 0, 0, 0, 1, 1, 0, 1, 1, 0},
    }},
    {{
        {},
        {0, 0, 0, 1, 0, 1, 0, 1, 0, 0},
        {0, 1, 0, 1, 0, 1, 0, 0, 0, 0},
        {0, 0, 0, 1, 0, 0, 1, 0, 1, 1},
        {0, 0, 1, 0, 1, 1, 1, 0, 0, 0},
        {0, 0, 0, 0, 0, 1, 1, 0, 1, 1},
    }},
    {{
        {},
        {0, 0, 0, 1, 0, 1, 0, 1, 0, 0},
        {0, 1, 0, 1, 0, 1, 0, 0, 0, 0},
        {0, 0, 0, 1, 0, 0, 1, 0, 1, 1},
        {0, 0, 1, 0, 1, 1, 1, 0, 0, 0},
        {0, 0, 0, 0, 0, 1, 1, 0, 1, 1},
    }},
}};

// How many gauges each task adds; one row for all sets. Task 3 of set 0 marks only three gauges, yet
// its time is divided by 4: results and norms of the test depend on this row, so it stays as it is.
inline constexpr std::array<std::uint8_t, 6> GaugesPerTask{0, 3, 3, 4, 4, 4};
// clang-format on

// The rule the subject works out. The system itself never computes a key; these are for checking the
// tables and for the tools.
namespace content {

// Divisions between the zero tick and the labelled tick.
constexpr int labelDivisions(int set, int gauge)
{
    const int d = LabelTicks[set][gauge] - ZeroTick;
    return d < 0 ? -d : d;
}

// True when the label number divides evenly into the divisions up to its tick.
constexpr bool divisionIsWhole(int set, int gauge)
{
    return LabelNumbers[set][gauge] % labelDivisions(set, gauge) == 0;
}

// The value of one division (whole for the built-in content; see divisionIsWhole).
constexpr int divisionValue(int set, int gauge)
{
    return LabelNumbers[set][gauge] / labelDivisions(set, gauge);
}

// What the gauge reads: a needle left of the zero tick reads negative.
constexpr int gaugeReading(int set, int gauge)
{
    return (NeedleTicks[set][gauge] - ZeroTick) * divisionValue(set, gauge);
}

// The sum of the readings of the gauges that the task marks.
constexpr int taskSum(int set, int task)
{
    int sum = 0;
    for (int c = 1; c <= GaugeCount; ++c)
        if (AlgorithmCells[set][task][c] != 0)
            sum += gaugeReading(set, c);
    return sum;
}

// How many gauges the task marks.
constexpr int markedGauges(int set, int task)
{
    int n = 0;
    for (int c = 1; c <= GaugeCount; ++c)
        if (AlgorithmCells[set][task][c] != 0)
            ++n;
    return n;
}

} // namespace content
