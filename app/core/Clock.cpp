/*
 * Produces millisecond marks for timing, from the system's clocks or from a time set by hand. Both
 * clocks build on clockMarkFromTimeOfDay and pass each mark to the timing trace.
 */
#include "app/core/Clock.h"

#include "app/core/TimingTrace.h"

#include <cmath>

ClockMark clockMarkFromTimeOfDay(std::int64_t msSinceMidnight)
{
    // The original read the time as a fraction of a day and multiplied back; keep that path so that
    // every mark equals the original's to the millisecond.
    const double dayFraction = static_cast<double>(msSinceMidnight) / 86'400'000.0;
    // The division can leave the product a hair off a whole number, and the cast below would then
    // cut off a millisecond.
    const double ms = std::nearbyint(dayFraction * 86'400'000.0);
    // For example, 10:00 is 36,000,000 ms and gives 59,926,557,600,000.
    return static_cast<ClockMark>(693'594.0 * 86'400'000.0 + ms);
}

static std::int64_t msSinceMidnight(const QTime &t)
{
    return static_cast<std::int64_t>(t.msecsSinceStartOfDay());
}

SystemClock::SystemClock(WallClock wall, SteadyClock steady)
    : m_wall(std::move(wall)), m_steady(std::move(steady))
{
}

ClockMark SystemClock::mark(const char *purpose)
{
    const auto t = m_steady();
    if (!m_origin) {
        // Both halves of the origin are taken on the first call only.
        m_origin = t;
        m_originMark = clockMarkFromTimeOfDay(msSinceMidnight(m_wall().time()));
    }
    // Measured from the origin each time, so the dropped fractions of a millisecond do not add up.
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(t - *m_origin).count();
    const ClockMark m = m_originMark + elapsed;
    traceClockReading(purpose, m, t);
    return m;
}

QDateTime SystemClock::now()
{
    return m_wall();
}

ManualClock::ManualClock(QDateTime start)
    : m_now(std::move(start))
{
}

ClockMark ManualClock::mark(const char *purpose)
{
    ++m_readings;
    const ClockMark m = clockMarkFromTimeOfDay(msSinceMidnight(m_now.time()));
    traceClockReading(purpose, m, std::chrono::steady_clock::now());
    return m;
}
