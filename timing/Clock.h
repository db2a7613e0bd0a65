#pragma once
// The one clock all timing uses: marks (timing/ClockMark.h) from the time of day, advanced by the
// monotonic clock.

#include "timing/ClockMark.h"
#include "timing/EventTime.h"

#include <QDateTime>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

class TimingEvent;

// 693,594 days x 86,400,000 ms: the day part of the original time stamp.
inline constexpr ClockMark ClockMarkDayBase = 59'926'521'600'000;

// The mark for a time of day given as milliseconds since midnight, rounded as the original did.
ClockMark clockMarkFromTimeOfDay(std::int64_t msSinceMidnight);

class Clock
{
public:
    virtual ~Clock() = default;
    // A fresh reading; `purpose` names what it is for in the timing trace. Taken for an input event
    // (null: none), it is the event's own time where that can be trusted, and a further reading for the
    // same event is that time plus what was really spent since the first.
    ClockMark mark(const char *purpose, TimingEvent *event);
    // A reading that marks a screen made ready rather than an input: the handler's own time, even for
    // the event that asked for the screen, which the trace names.
    ClockMark markScreen(const char *purpose, const TimingEvent *event);
    // The local date and time, for the date and time texts of the record.
    virtual QDateTime now() = 0;
    // The monotonic clock now, in nanoseconds, for what is noted beside the task timing (the window's
    // losses of focus). No mark: the marks' previous reading, which bounds the next event stamp, stays
    // as it was, so a noting between two key presses cannot move a task's boundary.
    std::int64_t steadyNs() { return steadyNowNs(); }

    // The start-up check that the window system stamps its events on our monotonic clock; `serverTime`
    // asks it for its time now (nothing: it cannot be asked, and events' times are never taken).
    void checkEventClock(const std::function<std::optional<std::uint32_t>()> &serverTime);
    bool eventClockMatched() const { return m_sameClock; }

protected:
    struct Reading
    {
        ClockMark mark;
        // The same instant on the monotonic clock the window system stamps events with. Marks advance
        // with it millisecond for millisecond, on its millisecond grid: mark - steadyNs / 1e6 (rounded
        // down) is the same for every reading.
        std::int64_t steadyNs;
    };
    // The handler's own reading, for `purpose`.
    virtual Reading read(const char *purpose) = 0;
    // The monotonic clock now, in nanoseconds.
    virtual std::int64_t steadyNowNs() = 0;

private:
    std::optional<ClockMark> m_previous;
    bool m_sameClock = false;
};

// Takes the local time of day once, then advances by the monotonic clock, so that a stretch across
// midnight, a daylight-saving change or a clock step still measures the real elapsed time.
class SystemClock final : public Clock
{
public:
    using WallClock = std::function<QDateTime()>;
    using SteadyClock = std::function<std::chrono::steady_clock::time_point()>;

    // The local wall clock and the monotonic clock; tests give their own.
    explicit SystemClock(WallClock wall = &QDateTime::currentDateTime,
                         SteadyClock steady = &std::chrono::steady_clock::now);

    QDateTime now() override;

protected:
    Reading read(const char *purpose) override;
    std::int64_t steadyNowNs() override;

private:
    WallClock m_wall;
    SteadyClock m_steady;
    std::optional<std::int64_t> m_originMs;
    ClockMark m_originMark = 0;
};
