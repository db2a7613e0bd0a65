#pragma once
// Readings at the moment of the input event, not of its handling. The window system stamps every key
// and mouse event with its own millisecond clock when it takes the event from the device (X11: the
// server's time, which Xorg and Xvfb take from CLOCK_MONOTONIC, 32 bits wide). A handler runs whenever
// the scheduler lets it, so on a busy computer its own reading lags the subject's key by what the
// computer was busy with. Where the event's stamp can be trusted, a reading taken for the event is the
// mark the clock would have given at the event's instant.

#include "timing/ClockMark.h"

#include <cstdint>
#include <optional>

// How far a stamp may lie outside the span from the previous reading to now and still count as ours:
// the server truncates to its millisecond as we do, and a server on the coarse monotonic clock lags it
// by up to one tick (1 ms where it chooses that clock).
inline constexpr std::int64_t EventClockToleranceMs = 2;

// The oldest stamp taken. A computer that stalls (swapping, an emulated one) hands over events
// seconds late, and their stamps are still the subject's instants: had a late key kept its handler's
// reading, the stamps of the keys typed during the stall would fall before it and every one of them
// would keep its handler's reading too, charging their tasks next to nothing (seen: a 1.07 s stall
// left two tasks 0.01 s each). The bound only keeps out a clock that merely looks like ours; a
// trusted stamp never goes back past the previous reading.
inline constexpr std::int64_t EventMaxAgeMs = 60'000;

// Which time a reading taken for an event stands for, and why.
enum class EventTimeVerdict : std::uint8_t {
    Trusted, // the event's own time
    NoStamp, // the event carries no time (0)
    Synthesized, // made by a program or by the toolkit, not taken from a device
    OtherClock, // the start-up check did not find the window system on our clock
    Future, // later than the handler's own reading
    TooOld, // older than EventMaxAgeMs
    BeforePrevious, // before the previous reading: the marks would go back
};

// "event" for a trusted stamp, otherwise the reason the handler's reading stands ("no-stamp", …).
const char *eventTimeVerdictName(EventTimeVerdict verdict);

// What the window system told about the event.
struct EventStamp
{
    std::uint64_t timestampMs = 0; // as the toolkit gives it; only its low 32 bits are the server's
    bool synthesized = false;
};

struct EventTimeResult
{
    EventTimeVerdict verdict = EventTimeVerdict::NoStamp;
    // The mark to use: the event's (kept within the previous reading and now) or the handler's.
    ClockMark mark = 0;
    // The event's own time as a mark, wherever a stamp was there to convert.
    std::optional<ClockMark> eventMark;
};

// The conversion. `now` is the handler's reading and `nowSteadyMs` the same instant on the monotonic
// clock in whole milliseconds (marks advance with it millisecond for millisecond); `previous` is the
// clock's previous reading, if any; `sameClock` says whether the start-up check passed.
EventTimeResult markFromEventTime(const EventStamp &stamp, ClockMark now, std::int64_t nowSteadyMs,
                                  std::optional<ClockMark> previous, bool sameClock);

// The start-up check: the window system's time `serverMs`, asked between two readings of the monotonic
// clock (whole milliseconds), lies between them.
bool eventClockMatches(std::uint32_t serverMs, std::int64_t beforeSteadyMs, std::int64_t afterSteadyMs);
