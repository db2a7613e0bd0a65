#pragma once
// The timing trace: every clock reading, with what it was for, under the logging category
// zord.timing (off unless QT_LOGGING_RULES turns zord.timing.debug on).

#include <QLoggingCategory>
#include <chrono>
#include <cstdint>

Q_DECLARE_LOGGING_CATEGORY(lcTiming)

// The timestamp of the input event being handled, if any, so a reading can be set against it.
void setTimingEventTimestamp(std::uint64_t eventMs);
void clearTimingEventTimestamp();

void traceClockReading(const char *purpose, std::int64_t mark, std::chrono::steady_clock::time_point at);
