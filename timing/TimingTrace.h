#pragma once
// The timing trace: every clock reading, with what it was for, under the logging category
// zord.timing (off unless QT_LOGGING_RULES turns zord.timing.debug on). A reading taken while an input
// event is handled also carries that event's own timestamp, so a run's timing can be audited after the
// fact. One line per reading on stderr:
//
//   zord.timing: reading purpose="charge: stretch ends" mark=59926558812340 steady_ns=81234567890123
//                event=key-release event_ms=81234562 dispatch_ns=81234567801234 source=event
//                handler_mark=59926558812345 event_mark=59926558812340 diff_ms=5
//
// mark is the ClockMark the program used; steady_ns the monotonic clock at the reading (CLOCK_MONOTONIC
// on Linux). event_ms is the event's timestamp as the window system gave it (under X11 the server's
// millisecond clock, which Xorg and Xvfb take from CLOCK_MONOTONIC); dispatch_ns the monotonic clock when
// the program began to handle the event. source says which time the mark is: the event's ("event") or
// the handler's own ("handler", with the reason when an event's time was refused); handler_mark is the
// handler's own reading, event_mark the event's time as a mark, diff_ms = handler_mark - event_mark.

#include "timing/EventTime.h"

#include <QLoggingCategory>
#include <QTime>
#include <chrono>
#include <cstdint>
#include <optional>

Q_DECLARE_LOGGING_CATEGORY(lcTiming)

// Which time a reading took, for the trace.
struct ReadingSource
{
    bool fromEvent = false;
    // Why the handler's reading stands for an event; null outside an event or when the event's time is
    // taken.
    const char *reason = nullptr;
    ClockMark handlerMark = 0;
    std::optional<ClockMark> eventMark;
};

// An input event being handled: the readings taken for it (Clock::mark, given it) take their time from
// it, and the trace names it.
class TimingEvent
{
public:
    // `kind` is a static text such as "key-release"; `eventMs` the event's own timestamp.
    TimingEvent(const char *kind, std::uint64_t eventMs, bool synthesized = false);
    TimingEvent(const TimingEvent &) = delete;
    TimingEvent &operator=(const TimingEvent &) = delete;

    EventStamp stamp() const { return { m_eventMs, m_synthesized }; }
    const char *kind() const { return m_kind; }
    // When the event's handling began, on the steady clock.
    std::int64_t dispatchNs() const { return m_dispatchNs; }

    // The first reading taken for this event: the readings after it follow on from its mark by the
    // time really spent since.
    struct FirstReading
    {
        ClockMark mark;
        std::int64_t steadyNs;
        bool fromEvent;
        const char *reason; // why the handler's reading stood, if it did
    };
    std::optional<FirstReading> first;

private:
    const char *m_kind;
    std::uint64_t m_eventMs;
    bool m_synthesized;
    std::int64_t m_dispatchNs;
};

// Writes one trace line for a reading taken for `event` (null: none), if the category is on.
void traceClockReading(const char *purpose, std::int64_t mark, std::chrono::steady_clock::time_point at,
                       const ReadingSource &source, const TimingEvent *event);
// Writes one trace line for another timing fact (the start-up check of the event clock, the desktop's
// overview opening or closing).
void traceTimingNote(const char *text);
// Writes one trace line for a change of the main window's focus during the test: `what` is "lost",
// "back" or "still-lost-at-test-end"; `task` the task whose field was current; `at` the monotonic clock
// and `time` the local time of day; `awayMs` how long the window was away, on its return; `when`
// "test-start" for a loss that the test's start found open, else null.
void traceFocusChange(const char *what, int task, std::int64_t steadyNs, const QTime &time,
                      std::optional<std::int64_t> awayMs, const char *when = nullptr);
