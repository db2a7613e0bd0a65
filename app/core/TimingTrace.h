#pragma once
// The timing trace: every clock reading, with what it was for, under the logging category
// zord.timing (off unless QT_LOGGING_RULES turns zord.timing.debug on). A reading taken while an input
// event is handled also carries that event's own timestamp, so a run's timing can be audited after the
// fact. One line per reading on stderr:
//
//   zord.timing: reading purpose="charge: stretch ends" mark=59926558812345 steady_ns=81234567890123
//                event=key-release event_ms=81234567 dispatch_ns=81234567801234
//
// mark is the ClockMark the program used; steady_ns the monotonic clock at the reading (CLOCK_MONOTONIC
// on Linux). event_ms is the event's timestamp as the window system gave it (under X11 the server's
// millisecond clock, which Xorg and Xvfb take from CLOCK_MONOTONIC); dispatch_ns the monotonic clock when
// the program began to handle the event.

#include <QLoggingCategory>
#include <chrono>
#include <cstdint>

Q_DECLARE_LOGGING_CATEGORY(lcTiming)

// The input event being handled while it lives; scopes nest, and the innermost one is traced.
class TimingEventScope
{
public:
    // `kind` is a static text such as "key-release"; `eventMs` the event's own timestamp.
    TimingEventScope(const char *kind, std::uint64_t eventMs);
    ~TimingEventScope();
    TimingEventScope(const TimingEventScope &) = delete;
    TimingEventScope &operator=(const TimingEventScope &) = delete;

private:
    const char *m_kind;
    std::uint64_t m_eventMs;
    std::int64_t m_dispatchNs;
    const TimingEventScope *m_outer;
    friend void traceClockReading(const char *, std::int64_t, std::chrono::steady_clock::time_point);
};

// Writes one trace line for a reading, if the category is on.
void traceClockReading(const char *purpose, std::int64_t mark, std::chrono::steady_clock::time_point at);
