/*
 * Checks the content tables against one another: scale labels, needle positions, diagram cells and
 * answer keys. A gauge's reading is the needle's distance from tick 5 times the value of one
 * division, and a task's key is the sum of the readings its diagram marks. Sets count from 0,
 * gauges and tasks from 1, so index 0 of those stays zero.
 */
#include "content/Content.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <set>
#include <utility>

using namespace content;

TEST(Content, TicksAreOnTheScaleAndLabelsKeepClearOfZero)
{
    // Tick 5 is the zero point. A label there would make the divisor labelTick - 5 zero, and ticks
    // 4 and 6 are left out as its neighbours.
    const std::set<int> labelTicks { 1, 2, 3, 7, 8, 9 };
    for (int s = 0; s < ContentSetCount; ++s)
        for (int g = 1; g <= GaugeCount; ++g) {
            EXPECT_TRUE(labelTicks.count(LabelTicks[s][g])) << "set " << s << " gauge " << g;
            EXPECT_GE(NeedleTicks[s][g], 1) << "set " << s << " gauge " << g;
            EXPECT_LE(NeedleTicks[s][g], 9) << "set " << s << " gauge " << g;
            EXPECT_GT(LabelNumbers[s][g], 0) << "set " << s << " gauge " << g;
        }
}

TEST(Content, EveryDivisionValueAndReadingIsWhole)
{
    for (int s = 0; s < ContentSetCount; ++s)
        for (int g = 1; g <= GaugeCount; ++g) {
            EXPECT_TRUE(divisionIsWhole(s, g)) << "set " << s << " gauge " << g;
            // A remainder of 0 means that the needle stands on a division and never between two.
            EXPECT_EQ(gaugeReading(s, g) % divisionValue(s, g), 0);
        }
}

TEST(Content, WorkedExampleSetReadsAsTheInstructionSays)
{
    const int divisions[] = { 2, 2, 5, 5, 1, 7, 3, 3, 4 };
    const int readings[] = { -4, 8, 15, -10, 3, -7, 9, -6, 16 };
    // The local lists start at 0 and the tables at 1, hence g - 1.
    for (int g = 1; g <= GaugeCount; ++g) {
        EXPECT_EQ(divisionValue(0, g), divisions[g - 1]) << "gauge " << g;
        EXPECT_EQ(gaugeReading(0, g), readings[g - 1]) << "gauge " << g;
    }
    // Task 1 adds gauges 1, 4 and 7: -4 + (-10) + 9.
    EXPECT_EQ(taskSum(0, 1), -5);
    EXPECT_EQ(TaskKeys[0][1], -5);
}

// What the subject must work out, computed here from the gauges alone: a right answer must score right.
TEST(Content, EveryKeyIsTheSumOfTheReadingsItsDiagramMarks)
{
    for (int s = 0; s < ContentSetCount; ++s)
        for (int t = 1; t <= TaskCount; ++t) {
            int sum = 0;
            for (int g = 1; g <= GaugeCount; ++g) {
                if (AlgorithmCells[s][t][g] == 0)
                    continue;
                const int labelTick = LabelTicks[s][g];
                // For example, a label of 6 at tick 8 gives 6 / 3 = 2 per division, and a needle
                // at tick 3 then reads (3 - 5) * 2 = -4. The integer division loses nothing as
                // long as every division value is whole.
                const int perDivision = LabelNumbers[s][g] / std::abs(labelTick - 5);
                sum += (NeedleTicks[s][g] - 5) * perDivision;
            }
            EXPECT_EQ(TaskKeys[s][t], sum) << "set " << s << " task " << t;
        }
    // Set 3 task 4 adds gauges 2, 4, 5 and 6: -12 + 10 + 6 + 21.
    EXPECT_EQ(TaskKeys[3][4], 25);
}

TEST(Content, TheVariantsAreTheThreeTestSetsAndTheExampleIsSetZero)
{
    EXPECT_EQ(ExampleContentSet, 0);
    EXPECT_EQ(contentSetOfVariant(0), 1);
    EXPECT_EQ(contentSetOfVariant(1), 2);
    EXPECT_EQ(contentSetOfVariant(2), 3);
    // No set of the test repeats the example's keys.
    for (int s = 1; s < ContentSetCount; ++s)
        EXPECT_NE(TaskKeys[s], TaskKeys[0]) << "set " << s;
}

// Results and norms depend on this one as stored: whoever "corrects" it changes the scoring of set 0.
TEST(Content, SetZeroTaskThreeKeepsItsDivisorOfFour)
{
    // The diagram marks three gauges but the time is divided by four, so this task's mean comes
    // out lower than its marks suggest: 31,29 seconds give 7,82 and not 10,43.
    EXPECT_EQ(markedGauges(0, 3), 3);
    EXPECT_EQ(GaugesPerTask[3], 4);
}

TEST(Content, GaugeCountsMatchTheMarksOfEveryOtherTask)
{
    // Collecting the pairs makes a failure list every mismatch at once, and the test also fails if
    // the one known exception disappears.
    std::set<std::pair<int, int>> mismatched;
    for (int s = 0; s < ContentSetCount; ++s)
        for (int t = 1; t <= TaskCount; ++t)
            if (markedGauges(s, t) != GaugesPerTask[t])
                mismatched.insert({ s, t });
    EXPECT_EQ(mismatched, (std::set<std::pair<int, int>> { { 0, 3 } }));
}

TEST(Content, CellsAreZeroOrOneAndIndexZeroIsUnused)
{
    for (int s = 0; s < ContentSetCount; ++s) {
        EXPECT_EQ(TaskKeys[s][0], 0);
        EXPECT_EQ(LabelNumbers[s][0], 0);
        EXPECT_EQ(LabelTicks[s][0], 0);
        EXPECT_EQ(NeedleTicks[s][0], 0);
        for (int t = 0; t <= TaskCount; ++t)
            for (int c = 0; c <= GaugeCount; ++c) {
                const int v = AlgorithmCells[s][t][c];
                // Row 0 and column 0 belong to no task or gauge; a mark there would be missed by
                // loops that start at 1.
                if (t == 0 || c == 0) {
                    EXPECT_EQ(v, 0) << s << "/" << t << "/" << c;
                } else {
                    EXPECT_TRUE(v == 0 || v == 1) << s << "/" << t << "/" << c;
                }
            }
    }
    EXPECT_EQ(GaugesPerTask[0], 0);
}
