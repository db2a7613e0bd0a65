#include "run/RunState.h"

void ChargeTaskTime(RunState &state, Clock &clock, TimingEvent *event)
{
    state.LastReading = clock.mark("charge: stretch ends", event);
    TaskRecord &task = state.TaskRecords[state.CurrentField];
    const ClockMark elapsed = state.LastReading - state.TaskTimerMark;
    task.TimeSec = static_cast<double>(elapsed) / 1000.0 + task.TimeSec;
    state.TaskTimerMark = state.LastReading;
}
