#pragma once
// The run state: the few values every handler of the main form reads and writes.

#include "timing/Clock.h"

#include <array>
#include <cstdint>

// The main form's Tag.
enum class Stage : std::int32_t {
    BeforeRegistration = 0,
    SubjectData = 1,
    InstructionToTest = 2,
    Finished = 4,
};

// The Tag of bbTrial; meaningful in stage 2 only.
enum class TestPhase : std::int32_t {
    Instruction = 0,
    Example = 1,
    FamiliarisationFinished = 2,
    Test = 3,
};

inline constexpr float NoAnswer = -9999.0f;

struct TaskRecord
{
    double TimeSec = 0.0;
    float Answer = 0.0f;
};

struct RunState
{
    std::uint8_t RegistrationStep = 0;
    std::uint8_t ContentSet = 0;
    std::uint8_t CurrentField = 0;
    ClockMark TaskTimerMark = 0;
    ClockMark TestStartMark = 0;
    ClockMark LastReading = 0;
    // Indexed by task number 1..5; entry 0 is unused.
    std::array<TaskRecord, 6> TaskRecords {};
};

// Charges the time since TaskTimerMark to the current task, and the next stretch begins at the instant
// this one ended, so that no time between two stretches belongs to no task. Callers run it before they
// change CurrentField. `event` is the input the charge answers (null: none).
void ChargeTaskTime(RunState &state, Clock &clock, TimingEvent *event);
