/*
 * Turns the 32-bit millisecond stamp of an input event into a mark, or keeps the handler's reading
 * and says why. The stamp's age on the monotonic clock is subtracted from the handler's mark, so
 * both readings passed in must be of one instant. The start-up check uses the same age
 * calculation, and its outcome comes back in as sameClock. Nothing is kept between calls.
 */
#include "timing/EventTime.h"

#include <algorithm>

namespace {

// How long ago `stampMs` was at `nowSteadyMs`, across a wrap of the server's 32-bit clock; negative
// for a stamp from the future.
std::int64_t ageMs(std::uint64_t stampMs, std::int64_t nowSteadyMs)
{
    // Unsigned subtraction wraps: low bits 5 now and a stamp of 4294967290 give 11 ms, while a
    // stamp 3 ms ahead gives 4294967293, which the signed cast reads as -3.
    const auto diff = static_cast<std::uint32_t>(static_cast<std::uint64_t>(nowSteadyMs))
        - static_cast<std::uint32_t>(stampMs);
    return static_cast<std::int32_t>(diff);
}

} // namespace

const char *eventTimeVerdictName(EventTimeVerdict verdict)
{
    switch (verdict) {
    case EventTimeVerdict::Trusted:
        return "event";
    case EventTimeVerdict::NoStamp:
        return "no-stamp";
    case EventTimeVerdict::Synthesized:
        return "synthesized";
    case EventTimeVerdict::OtherClock:
        return "other-clock";
    case EventTimeVerdict::Future:
        return "future";
    case EventTimeVerdict::TooOld:
        return "too-old";
    case EventTimeVerdict::BeforePrevious:
        return "before-previous";
    }
    return "?";
}

EventTimeResult markFromEventTime(const EventStamp &stamp, ClockMark now, std::int64_t nowSteadyMs,
                                  std::optional<ClockMark> previous, bool sameClock)
{
    EventTimeResult r;
    r.mark = now;
    if (static_cast<std::uint32_t>(stamp.timestampMs) == 0) {
        r.verdict = EventTimeVerdict::NoStamp;
        return r;
    }
    const std::int64_t age = ageMs(stamp.timestampMs, nowSteadyMs);
    // Set before the tests below, so a refused stamp can still be traced.
    r.eventMark = now - age;
    if (stamp.synthesized)
        r.verdict = EventTimeVerdict::Synthesized;
    else if (!sameClock)
        r.verdict = EventTimeVerdict::OtherClock;
    else if (age < -EventClockToleranceMs)
        r.verdict = EventTimeVerdict::Future;
    else if (age > EventMaxAgeMs)
        r.verdict = EventTimeVerdict::TooOld;
    else if (previous && *r.eventMark < *previous - EventClockToleranceMs)
        r.verdict = EventTimeVerdict::BeforePrevious;
    else {
        r.verdict = EventTimeVerdict::Trusted;
        // Within the tolerance a stamp may fall just outside; the marks still never go back.
        r.mark = std::min(now, std::max(*r.eventMark, previous.value_or(*r.eventMark)));
    }
    return r;
}

bool eventClockMatches(std::uint32_t serverMs, std::int64_t beforeSteadyMs, std::int64_t afterSteadyMs)
{
    const std::int64_t age = ageMs(serverMs, afterSteadyMs);
    // With readings 1000 and 1004, ages -2 to 6 pass, that is server times 998 to 1006.
    return age >= -EventClockToleranceMs && age <= afterSteadyMs - beforeSteadyMs + EventClockToleranceMs;
}
