/*
 * Checks how a reading can be dated back to the moment a key event happened instead of when its
 * handler ran. A start-up check first decides whether event stamps share the monotonic clock; then
 * each stamp is converted to a mark and accepted or refused with a verdict. The later tests follow
 * this through the clock, the charging of a task and a session's registration step. Manual clocks
 * make every delay an exact number, and a refused stamp falls back to the handler's own reading.
 */
#include "timing/EventTime.h"
#include "run/RunState.h"
#include "run/TestSession.h"
#include "tests/support/ManualClock.h"
#include "tests/support/SteppingClock.h"
#include "timing/Clock.h"
#include "timing/TimingTrace.h"

#include <gtest/gtest.h>

namespace {

// This mark and the monotonic value below stand for the same instant on two scales. A stamp is
// converted by its age: Now - (NowSteadyMs - stamp).
constexpr ClockMark Now = ClockMarkDayBase + 36'012'345; // 10:00:12.345
constexpr std::int64_t NowSteadyMs = 81'234'567;

// One call of the conversion with its expected outcome. For an accepted stamp the mark is kept
// between the previous reading and now; for a refused one it is the handler's time.
struct ConversionCase
{
    const char *name;
    std::uint64_t stampMs;
    bool synthesized;
    std::int64_t nowSteadyMs;
    // Empty when nothing has been read yet, in which case there is no lower limit to keep to.
    std::optional<ClockMark> previous;
    bool sameClock;
    EventTimeVerdict verdict;
    ClockMark mark; // what the reading takes
    // The plain conversion, before any limit or refusal, so a rejected stamp still shows how far
    // off it was. Empty only without a stamp.
    std::optional<ClockMark> eventMark;
};

// Ages are taken modulo 2^32. A stamp of 4'294'967'290 with the handler at 2^32 + 4 is 10 ms old,
// and a stamp of 3 with the handler at 2 * 2^32 + 9 is 6 ms old. Small disagreements are absorbed:
// 1 ms ahead is held at now and 2 ms before the previous reading is held at that reading, while 40
// ms ahead and 20 ms before it are refused.
const ConversionCase conversionCases[] = {
    { "good stamp 7 ms before the handler", NowSteadyMs - 7, false, NowSteadyMs, Now - 20'000, true,
      EventTimeVerdict::Trusted, Now - 7, Now - 7 },
    { "stamp in the handler's own millisecond", NowSteadyMs, false, NowSteadyMs, Now - 1, true,
      EventTimeVerdict::Trusted, Now, Now },
    { "good stamp, no reading before it", NowSteadyMs - 15, false, NowSteadyMs, std::nullopt, true,
      EventTimeVerdict::Trusted, Now - 15, Now - 15 },
    { "stamp 1 ms ahead: within the tolerance, kept at now", NowSteadyMs + 1, false, NowSteadyMs, Now - 500,
      true, EventTimeVerdict::Trusted, Now, Now + 1 },
    { "stamp from the future", NowSteadyMs + 40, false, NowSteadyMs, Now - 500, true,
      EventTimeVerdict::Future, Now, Now + 40 },
    { "stamp as old as the bound", NowSteadyMs - EventMaxAgeMs, false, NowSteadyMs, Now - 2 * EventMaxAgeMs,
      true, EventTimeVerdict::Trusted, Now - EventMaxAgeMs, Now - EventMaxAgeMs },
    { "stamp too old", NowSteadyMs - EventMaxAgeMs - 1, false, NowSteadyMs, Now - 2 * EventMaxAgeMs, true,
      EventTimeVerdict::TooOld, Now, Now - EventMaxAgeMs - 1 },
    { "stamp on another clock (ms since the toolkit started)", 2'345, false, NowSteadyMs, Now - 20'000, true,
      EventTimeVerdict::TooOld, Now, Now - (NowSteadyMs - 2'345) },
    { "wrapped 32-bit server time: stamp before the wrap, handler after it", 4'294'967'290ULL, false,
      4'294'967'296LL + 4, Now - 20'000, true, EventTimeVerdict::Trusted, Now - 10, Now - 10 },
    { "wrapped: the toolkit's stamp already truncated, handler on the second lap", 3, false,
      2 * 4'294'967'296LL + 9, Now - 20'000, true, EventTimeVerdict::Trusted, Now - 6, Now - 6 },
    { "no stamp", 0, false, NowSteadyMs, Now - 20'000, true, EventTimeVerdict::NoStamp, Now, std::nullopt },
    { "synthesized event", NowSteadyMs - 7, true, NowSteadyMs, Now - 20'000, true,
      EventTimeVerdict::Synthesized, Now, Now - 7 },
    { "start-up check failed", NowSteadyMs - 7, false, NowSteadyMs, Now - 20'000, false,
      EventTimeVerdict::OtherClock, Now, Now - 7 },
    { "stamp before the previous reading", NowSteadyMs - 30, false, NowSteadyMs, Now - 10, true,
      EventTimeVerdict::BeforePrevious, Now, Now - 30 },
    { "stamp 2 ms before the previous reading: kept at it", NowSteadyMs - 12, false, NowSteadyMs, Now - 10,
      true, EventTimeVerdict::Trusted, Now - 10, Now - 12 },
};

} // namespace

TEST(EventTime, ConversionToAMark)
{
    for (const ConversionCase &c : conversionCases) {
        SCOPED_TRACE(c.name);
        const EventTimeResult r
            = markFromEventTime({ c.stampMs, c.synthesized }, Now, c.nowSteadyMs, c.previous, c.sameClock);
        // Comparing names makes a failure print words. One side is a std::string because two char
        // pointers would be compared by address.
        EXPECT_EQ(eventTimeVerdictName(r.verdict), std::string(eventTimeVerdictName(c.verdict)));
        EXPECT_EQ(r.mark, c.mark);
        EXPECT_EQ(r.eventMark, c.eventMark);
    }
}

// The tolerance is 2 ms on either side: with readings 1'000'004 and 1'000'006, server times from
// 1'000'002 to 1'000'008 pass. The server value has 32 bits, so the comparison must also hold
// where the readings cross 2^32.
TEST(EventTime, StartUpCheckWantsTheServerTimeBetweenTheTwoReadings)
{
    const struct
    {
        std::uint32_t server;
        std::int64_t before, after;
        bool same;
    } cases[] = {
        { 1'000'005, 1'000'004, 1'000'006, true },
        { 1'000'002, 1'000'004, 1'000'006, true }, // within the tolerance below
        { 1'000'001, 1'000'004, 1'000'006, false },
        { 1'000'008, 1'000'004, 1'000'006, true }, // within the tolerance above
        { 1'000'009, 1'000'004, 1'000'006, false },
        { 4'294'967'295U, 4'294'967'296LL - 2, 4'294'967'296LL + 1, true }, // across the wrap
        { 52'118, 1'000'004, 1'000'006, false }, // a clock of its own
    };
    for (const auto &c : cases)
        EXPECT_EQ(eventClockMatches(c.server, c.before, c.after), c.same)
            << c.server << " in " << c.before << ".." << c.after;
}

namespace {

// A port whose task screen takes 20 ms to build; it does nothing else.
class SlowScreenPort final : public RunPort
{
public:
    explicit SlowScreenPort(ManualClock &clock) : m_clock(clock) { }
    // The clock moves inside the call, so a reading taken after the screen is shown is 20 ms later
    // than one taken before it. Other screens cost no time.
    void show(RunScreen screen, std::uint8_t) override
    {
        if (screen == RunScreen::Instruction)
            m_clock.advanceMs(20);
    }
    void focusField(std::uint8_t) override { }
    void enableFinish(bool) override { }
    void parkPointer(std::uint16_t, std::uint16_t) override { }
    void keepScreenAwake(bool) override { }
    void playSound(RunSound) override { }
    void appendSessionRow(const SessionRow &) override { }
    void tellRecordFailure(bool) override { }

private:
    // Held by reference, so the port delays the same clock the session reads; that clock must
    // outlive the port.
    ManualClock &m_clock;
};

// A manual clock whose event clock passed the start-up check.
struct CheckedClock
{
    CheckedClock()
    {
        // The callback answers with the clock's own monotonic time cut to 32 bits, which lies
        // between the readings around it, so the check passes. The member is already initialised
        // when the constructor body runs.
        clock.checkEventClock([this]() -> std::optional<std::uint32_t> {
            return static_cast<std::uint32_t>(clock.steadyMs());
        });
    }
    ManualClock clock { QDateTime(QDate(2004, 5, 14), QTime(10, 0, 0, 0)), 5'000'000 };
};

} // namespace

// The first reading for an event goes back to its stamp. A second one for the same event must not
// return the stamp again, or the time spent in between would vanish; it is the first plus that
// time.
TEST(EventTime, AChargeForAnEventTakesItsTimeAndTheSecondReadingWhatWasSpentSince)
{
    CheckedClock c;
    ASSERT_TRUE(c.clock.eventClockMatched());
    RunState state;
    state.TaskTimerMark = c.clock.mark("start", nullptr);
    state.CurrentField = 2;
    c.clock.advanceMs(12'345);
    {
        // The key was released 9 ms before its handler ran.
        TimingEvent release("key-release", static_cast<std::uint64_t>(c.clock.steadyMs() - 9));
        state.LastReading = c.clock.mark("charge: stretch ends", &release);
        c.clock.advanceMs(3); // the handler is held up between its two readings
        state.TaskTimerMark = c.clock.mark("charge: next stretch begins", &release);
    }
    // 12'345 ms after 10:00 less the 9 ms delay gives 36'012'336.
    EXPECT_EQ(state.LastReading, ClockMarkDayBase + 36'012'336);
    EXPECT_EQ(state.TaskTimerMark, state.LastReading + 3);

    // A reading outside any event is the handler's own.
    c.clock.advanceMs(100);
    // The clock has moved 12'345 + 3 + 100 ms in all, with no delay taken off.
    EXPECT_EQ(c.clock.mark("outside", nullptr), ClockMarkDayBase + 36'012'448);
}

TEST(EventTime, ChargeTaskTimeChargesFromEventToEvent)
{
    CheckedClock c;
    RunState state;
    state.CurrentField = 1;
    c.clock.advanceMs(50);
    {
        TimingEvent press("key-press", static_cast<std::uint64_t>(c.clock.steadyMs() - 4));
        // The press is dated 4 ms back, so the task starts at 10:00:00.046 and not at .050.
        state.TaskTimerMark = c.clock.mark("test start", &press);
    }
    c.clock.advanceMs(2'000);
    {
        TimingEvent release("key-release", static_cast<std::uint64_t>(c.clock.steadyMs() - 15));
        // The handler runs at 10:00:02.050 but the release is dated 15 ms earlier, at .035, which
        // is where the stretch ends.
        ChargeTaskTime(state, c.clock, &release);
    }
    // 2000 ms between the handlers, 2000 - 15 + 4 between the keys.
    EXPECT_DOUBLE_EQ(state.TaskRecords[1].TimeSec, 1.989);
    EXPECT_EQ(state.TaskTimerMark, state.LastReading);
}

// Three ways for a stamp not to count: the check was never made, it got no server time, or the
// event is synthesized.
TEST(EventTime, UncheckedOrRefusedStampsLeaveTheHandlersReading)
{
    ManualClock unchecked { QDateTime(QDate(2004, 5, 14), QTime(10, 0, 0, 0)), 5'000'000 };
    {
        TimingEvent press("key-press", static_cast<std::uint64_t>(unchecked.steadyMs() - 9));
        // The stamp is 9 ms old and would be plausible, but without a passed check the reading
        // stays at the handler's 10:00:00.000.
        EXPECT_EQ(unchecked.mark("p", &press), ClockMarkDayBase + 36'000'000);
    }
    ManualClock refused { QDateTime(QDate(2004, 5, 14), QTime(10, 0, 0, 0)), 5'000'000 };
    refused.checkEventClock([] { return std::optional<std::uint32_t>(); });
    EXPECT_FALSE(refused.eventClockMatched());

    CheckedClock c;
    TimingEvent press("key-press", static_cast<std::uint64_t>(c.clock.steadyMs() - 9), /*synthesized=*/true);
    const ClockMark first = c.clock.mark("first", &press);
    c.clock.advanceMs(2);
    EXPECT_EQ(first, ClockMarkDayBase + 36'000'000);
    // Even with its stamp refused, an event's second reading moves on with the clock.
    EXPECT_EQ(c.clock.mark("second", &press), first + 2);
}

// The Enter that completes registration marks a key; the study time starts from the instruction on
// view, which is built after it, at the handler's own reading.
TEST(EventTime, AScreenReadingIsTheHandlersOwnEvenDuringTheEventThatAskedForIt)
{
    CheckedClock c;
    c.clock.advanceMs(5'000);
    SlowScreenPort port(c.clock);
    TestSession session(c.clock, port, RegionalSettings {});
    session.open({});
    // Registration is completed from this step, so the session has to be opened and brought here
    // first.
    session.startSubjectDataStep();
    {
        // The Enter went down 30 ms before its handler ran; building the screen takes 20 ms more.
        TimingEvent enter("key-press", static_cast<std::uint64_t>(c.clock.steadyMs() - 30));
        // Reads the key first, so the event already has a back-dated mark when the session takes
        // its screen reading for the same event.
        const ClockMark keyMark = c.clock.mark("the key", &enter);
        EXPECT_EQ(keyMark, ClockMarkDayBase + 36'005'000 - 30);
        session.completeRegistration(QStringLiteral("17"), QStringLiteral("И"), QStringLiteral("Вариант A"),
                                     0, &enter);
    }
    // The handler started at 36'005'000 and the screen took 20 ms. Using the key's mark of
    // 36'004'970 would have counted study time before the instruction was visible.
    EXPECT_EQ(session.run().TaskTimerMark, ClockMarkDayBase + 36'005'020);
    // A screen reading never goes back before the reading before it.
    TimingEvent late("key-press", static_cast<std::uint64_t>(c.clock.steadyMs()));
    EXPECT_EQ(c.clock.mark("a key in the same millisecond", &late), ClockMarkDayBase + 36'005'020);
    // Both kinds of reading agree when no time has passed, so mixing them cannot produce a
    // negative stretch here.
    EXPECT_EQ(c.clock.markScreen("its screen", &late), ClockMarkDayBase + 36'005'020);
}
