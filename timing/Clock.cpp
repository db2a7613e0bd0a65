/*
 * Turns raw clock readings into the marks that timing uses. mark and markScreen take the handler's
 * reading from read, settle which mark stands, keep it in m_previous and write one trace line.
 * checkEventClock sets m_sameClock, which is false until then, so it has to run before the first
 * event whose own time is wanted. SystemClock supplies the readings: one look at the wall clock,
 * then the monotonic clock alone.
 */
#include "timing/Clock.h"

#include "timing/TimingTrace.h"

#include <cmath>
#include <cstdio>

ClockMark clockMarkFromTimeOfDay(std::int64_t msSinceMidnight)
{
    // The original read the time as a fraction of a day and multiplied back; keep that path so that
    // every mark equals the original's to the millisecond.
    const double dayFraction = static_cast<double>(msSinceMidnight) / 86'400'000.0;
    // The division can land a hair below a whole number, which the cast alone would cut to the
    // millisecond before. Midnight gives 59,926,521,600,000 and 01:00 gives 3,600,000 more.
    const double ms = std::nearbyint(dayFraction * 86'400'000.0);
    return static_cast<ClockMark>(693'594.0 * 86'400'000.0 + ms);
}

static std::int64_t msSinceMidnight(const QTime &t)
{
    return static_cast<std::int64_t>(t.msecsSinceStartOfDay());
}

static std::chrono::steady_clock::time_point steadyTimePoint(std::int64_t ns)
{
    return std::chrono::steady_clock::time_point(
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::nanoseconds(ns)));
}

ClockMark Clock::mark(const char *purpose, TimingEvent *event)
{
    const Reading handler = read(purpose);
    ReadingSource source;
    source.handlerMark = handler.mark;
    ClockMark m = handler.mark;
    if (event) {
        if (!event->first) {
            const EventTimeResult r = markFromEventTime(
                event->stamp(), handler.mark, handler.steadyNs / 1'000'000, m_previous, m_sameClock);
            source.fromEvent = r.verdict == EventTimeVerdict::Trusted;
            source.eventMark = r.eventMark;
            m = r.mark;
            // Kept even when the stamp is refused, so that later readings for this event stay with
            // the handler's time too.
            event->first
                = TimingEvent::FirstReading { m, handler.steadyNs, source.fromEvent,
                                              source.fromEvent ? nullptr : eventTimeVerdictName(r.verdict) };
        } else if (event->first->fromEvent) {
            // What the machine really spent since the event's first reading, added to the event's time.
            m = event->first->mark + (handler.steadyNs - event->first->steadyNs) / 1'000'000;
            // A screen reading in between may have gone further: a first mark of 1000 taken by a
            // handler at 1005, a screen at 1007, then a reading at 1008 gives 1000 + 3 = 1003,
            // raised to 1007.
            if (m_previous && m < *m_previous)
                m = *m_previous;
            source.fromEvent = true;
            source.eventMark = m;
        }
        if (!source.fromEvent)
            source.reason = event->first->reason;
    }
    m_previous = m;
    traceClockReading(purpose, m, steadyTimePoint(handler.steadyNs), source, event);
    return m;
}

ClockMark Clock::markScreen(const char *purpose, const TimingEvent *event)
{
    const Reading handler = read(purpose);
    ReadingSource source;
    source.handlerMark = handler.mark;
    source.reason = "screen";
    ClockMark m = handler.mark;
    // The event's first reading is not set here, so a later mark for the same event can still go
    // by its stamp.
    if (m_previous && m < *m_previous)
        m = *m_previous;
    m_previous = m;
    traceClockReading(purpose, m, steadyTimePoint(handler.steadyNs), source, event);
    return m;
}

void Clock::checkEventClock(const std::function<std::optional<std::uint32_t>()> &serverTime)
{
    const std::int64_t before = steadyNowNs();
    const std::optional<std::uint32_t> server = serverTime();
    const std::int64_t after = steadyNowNs();
    // No answer counts as no match, and a further call replaces the result.
    m_sameClock = server && eventClockMatches(*server, before / 1'000'000, after / 1'000'000);
    char line[160];
    if (server)
        std::snprintf(line, sizeof line, "event clock server_ms=%u steady_ms=%lld..%lld same=%s", *server,
                      static_cast<long long>(before / 1'000'000), static_cast<long long>(after / 1'000'000),
                      m_sameClock ? "yes" : "no");
    else
        std::snprintf(line, sizeof line, "event clock server_ms=none same=no");
    traceTimingNote(line);
}

static std::int64_t nanoseconds(std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

SystemClock::SystemClock(WallClock wall, SteadyClock steady)
    : m_wall(std::move(wall)), m_steady(std::move(steady))
{
}

Clock::Reading SystemClock::read(const char *)
{
    const std::int64_t t = nanoseconds(m_steady());
    // Cut to whole milliseconds before subtracting: an origin taken at 5.9 ms and a reading at 7.1
    // ms are 7 - 5 = 2 apart, not 1.
    const std::int64_t ms = t / 1'000'000;
    if (!m_originMs) {
        // On the monotonic clock's millisecond grid, so that an event's millisecond stamp and a reading
        // in the same millisecond give the same mark.
        m_originMs = ms;
        m_originMark = clockMarkFromTimeOfDay(msSinceMidnight(m_wall().time()));
    }
    return { m_originMark + (ms - *m_originMs), t };
}

std::int64_t SystemClock::steadyNowNs()
{
    return nanoseconds(m_steady());
}

// Asks the wall clock each time, so unlike the marks it follows a clock step.
QDateTime SystemClock::now()
{
    return m_wall();
}
