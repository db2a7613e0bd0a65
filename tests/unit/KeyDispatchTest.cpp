#include "run/KeyDispatch.h"

#include <gtest/gtest.h>

namespace {
constexpr std::uint16_t Enter = 13, Esc = 27, F1 = 112, Space = 32, Right = 39, A = 65;
constexpr std::uint16_t Up = 38, Down = 40, PageUp = 33, PageDown = 34, Home = 36, End = 35;

struct Row
{
    int stage;
    int phase;
    std::uint16_t key;
    KeyAction action;
};

// The rows name stages and phases by their numbers.
Stage stageOf(int n)
{
    return static_cast<Stage>(n);
}
TestPhase phaseOf(int n)
{
    return static_cast<TestPhase>(n);
}
} // namespace

TEST(KeyDispatch, RoutesByStagePhaseAndKey)
{
    const Row rows[] = {
        // Registration: Enter and Esc in any phase; F1 ignored.
        { 0, 0, Enter, KeyAction::BtnEnterClick },
        { 1, 0, Enter, KeyAction::BtnEnterClick },
        { 1, 3, Enter, KeyAction::BtnEnterClick },
        { 0, 0, Esc, KeyAction::BtnExitClick },
        { 1, 2, Esc, KeyAction::BtnExitClick },
        { 0, 0, F1, KeyAction::None },
        { 1, 1, F1, KeyAction::None },
        { 0, 0, Space, KeyAction::None },
        // Stage 2: F1 by phase, Enter only in the example and the test, Esc never.
        { 2, 0, F1, KeyAction::bbTrialClick },
        { 2, 2, F1, KeyAction::bbTrialClick },
        { 2, 1, F1, KeyAction::bbFinishClick },
        { 2, 3, F1, KeyAction::bbFinishClick },
        { 2, 1, Enter, KeyAction::bbEnterClick },
        { 2, 3, Enter, KeyAction::bbEnterClick },
        { 2, 0, Enter, KeyAction::None },
        { 2, 2, Enter, KeyAction::None },
        { 2, 3, Esc, KeyAction::None },
        { 2, 3, Right, KeyAction::None },
        { 2, 3, A, KeyAction::None },
        // The instruction scrolls by the reading keys, and only the instruction.
        { 2, 0, Up, KeyAction::ScrollInstruction },
        { 2, 0, Down, KeyAction::ScrollInstruction },
        { 2, 0, PageUp, KeyAction::ScrollInstruction },
        { 2, 0, PageDown, KeyAction::ScrollInstruction },
        { 2, 0, Home, KeyAction::ScrollInstruction },
        { 2, 0, End, KeyAction::ScrollInstruction },
        { 2, 0, Right, KeyAction::None },
        { 1, 0, Down, KeyAction::None },
        { 2, 1, Down, KeyAction::None },
        { 2, 2, PageDown, KeyAction::None },
        { 2, 3, Up, KeyAction::None },
        { 2, 3, Home, KeyAction::None },
        { 4, 3, End, KeyAction::None },
        // A phase outside 0..3 makes F1 and Enter do nothing.
        { 2, 4, F1, KeyAction::None },
        { 2, -1, Enter, KeyAction::None },
        // Finished, and stages that never occur: nothing at all.
        { 4, 3, F1, KeyAction::None },
        { 4, 3, Enter, KeyAction::None },
        { 4, 3, Esc, KeyAction::None },
        { 3, 3, F1, KeyAction::None },
        { -1, 0, Enter, KeyAction::None },
        { -1, 0, Esc, KeyAction::None },
    };
    for (const Row &r : rows)
        EXPECT_EQ(dispatchKey(stageOf(r.stage), phaseOf(r.phase), r.key), r.action)
            << "stage " << r.stage << " phase " << r.phase << " key " << r.key;
}

// A held key repeats its press: only Enter in stage 2 acts on the repeats, and the instruction's
// scrolling keys.
TEST(KeyDispatch, OnlyEnterInStageTwoAndTheScrollingKeysActOnARepeatedPress)
{
    const Row rows[] = {
        { 2, 1, Enter, KeyAction::bbEnterClick },
        { 2, 3, Enter, KeyAction::bbEnterClick },
        { 2, 0, F1, KeyAction::None },
        { 2, 1, F1, KeyAction::None },
        { 2, 3, F1, KeyAction::None },
        { 2, 0, Down, KeyAction::ScrollInstruction },
        { 2, 3, Down, KeyAction::None },
        { 0, 0, Enter, KeyAction::None },
        { 1, 0, Enter, KeyAction::None },
        { 1, 0, Esc, KeyAction::None },
    };
    for (const Row &r : rows)
        EXPECT_EQ(dispatchKey(stageOf(r.stage), phaseOf(r.phase), r.key, /*autoRepeat=*/true), r.action)
            << "stage " << r.stage << " phase " << r.phase << " key " << r.key;
}
