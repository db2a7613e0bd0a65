/*
 * Drives a ManualClock through mark() and checks the text that comes out of the "zord.timing"
 * logging category. The fixture swaps in its own Qt message handler and enables the category, so
 * each reading lands in g_lines, where the tests pick its fields apart. TimingEvent objects in
 * nested scopes supply the input event a reading is tied to. The later cases check whether a
 * reading took the event's time or the handler's, and why.
 */
#include "timing/TimingTrace.h"
#include "tests/support/ManualClock.h"
#include "timing/Clock.h"

#include <QLoggingCategory>
#include <QStringList>
#include <gtest/gtest.h>
#include <optional>

namespace {

// Global because a Qt message handler is a plain function pointer and cannot carry the fixture
// with it.
QStringList g_lines;

void capture(QtMsgType, const QMessageLogContext &context, const QString &message)
{
    // The category pointer may be null, and wrapping it in QByteArray compares the text rather
    // than the address. Messages of other categories are swallowed, so they cannot upset the line
    // counts.
    if (context.category && QByteArray(context.category) == "zord.timing")
        g_lines << message;
}

class TimingTrace : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_lines.clear();
        m_previous = qInstallMessageHandler(capture);
        QLoggingCategory::setFilterRules(QStringLiteral("zord.timing.debug=true"));
    }
    // Filter rules and message handler are both process-wide, so leaving either in place would
    // leak into the tests that run next.
    void TearDown() override
    {
        QLoggingCategory::setFilterRules(QString());
        qInstallMessageHandler(m_previous);
    }
    ManualClock clock { QDateTime(QDate(2004, 5, 14), QTime(10, 0, 0, 250)) };
    QtMessageHandler m_previous = nullptr;
};

} // namespace

TEST_F(TimingTrace, OffUnlessTheRuleTurnsItOn)
{
    // Withdraws the rule SetUp has just set; the handler stays installed, so a line logged anyway
    // would be caught.
    QLoggingCategory::setFilterRules(QString());
    clock.mark("nothing to see", nullptr);
    EXPECT_TRUE(g_lines.isEmpty());
}

TEST_F(TimingTrace, EachReadingIsOneLineWithItsPurposeMarkAndEvent)
{
    clock.mark("outside any event", nullptr);
    {
        TimingEvent press("key-press", 1000);
        clock.mark("in the press", &press);
        {
            TimingEvent release("key-release", 1234);
            clock.mark("charge: stretch ends", &release);
        }
        clock.mark("back in the press", &press);
    }
    clock.mark("after it", nullptr);

    ASSERT_EQ(g_lines.size(), 5);
    // The clock stands at 10:00:00.250, which is 10 * 3,600,000 + 250 = 36,000,250 ms into the
    // day. It is not advanced here.
    const QString mark = QString::number(ClockMarkDayBase + 36'000'250);
    EXPECT_TRUE(g_lines[0].startsWith(
        QStringLiteral("reading purpose=\"outside any event\" mark=%1 steady_ns=").arg(mark)))
        << g_lines[0].toStdString();
    const struct
    {
        int line;
        const char *event; // null: none
    } expected[] = { { 0, nullptr },
                     { 1, "event=key-press event_ms=1000 dispatch_ns=" },
                     { 2, "event=key-release event_ms=1234 dispatch_ns=" },
                     { 3, "event=key-press event_ms=1000 dispatch_ns=" },
                     { 4, nullptr } };
    for (const auto &e : expected) {
        const QString &line = g_lines[e.line];
        EXPECT_FALSE(line.contains(QLatin1Char('\n')));
        if (e.event)
            EXPECT_TRUE(line.contains(QString::fromLatin1(e.event))) << line.toStdString();
        else
            EXPECT_FALSE(line.contains(QStringLiteral("event="))) << line.toStdString();
    }
    // The monotonic instants of the readings never go back.
    qint64 last = 0;
    // Takes the text after "steady_ns=" up to the next space, or to the end of the line. Equal
    // instants pass, since two readings may fall on the same tick.
    for (const QString &line : g_lines) {
        const qint64 ns
            = line.section(QStringLiteral("steady_ns="), 1).section(QLatin1Char(' '), 0, 0).toLongLong();
        EXPECT_GE(ns, last);
        last = ns;
    }
}

TEST_F(TimingTrace, EachReadingSaysWhichTimeItTookAndHowFarTheOtherLay)
{
    // The second argument starts the steady time at 5,000,000 ms, the scale on which the event
    // stamps below are given.
    ManualClock checked { QDateTime(QDate(2004, 5, 14), QTime(10, 0, 0, 250)), 5'000'000 };
    checked.checkEventClock([] { return std::optional<std::uint32_t>(5'000'000); });
    checked.mark("outside", nullptr);
    checked.advanceMs(100);
    {
        // After the advance the steady time is 5,000,100, so this stamp lies 5 ms back and both
        // readings take the handler's mark minus 5.
        TimingEvent release("key-release", 5'000'095);
        checked.mark("charge: stretch ends", &release);
        checked.mark("charge: next stretch begins", &release);
    }
    {
        // 5,000,100 - 4,000,000 = 1,000,100 ms, too old to be believed, so the reading keeps the
        // handler's mark but still reports the distance.
        TimingEvent press("key-press", 4'000'000);
        checked.mark("test end", &press);
    }
    {
        TimingEvent press("mouse-press", 0);
        checked.mark("click", &press);
    }
    ASSERT_EQ(g_lines.size(), 6); // the start-up check, then the readings
    EXPECT_EQ(g_lines[0],
              QStringLiteral("event clock server_ms=5000000 steady_ms=5000000..5000000 same=yes"));
    const long long handler = ClockMarkDayBase + 36'000'350;
    const struct
    {
        long long mark;
        const char *tail; // from the source on, to the end of the line
    } expected[] = {
        { ClockMarkDayBase + 36'000'250, "source=handler" },
        { handler - 5, "source=event handler_mark=59926557600350 event_mark=59926557600345 diff_ms=5" },
        { handler - 5, "source=event handler_mark=59926557600350 event_mark=59926557600345 diff_ms=5" },
        { handler,
          "source=handler reason=too-old handler_mark=59926557600350 event_mark=59926556600250 "
          "diff_ms=1000100" },
        { handler, "source=handler reason=no-stamp handler_mark=59926557600350" },
    };
    for (int i = 0; i < 5; ++i) {
        const QString &line = g_lines[i + 1];
        // The space before "mark=" keeps handler_mark= and event_mark= from matching.
        EXPECT_TRUE(line.contains(QStringLiteral(" mark=%1 ").arg(expected[i].mark))) << line.toStdString();
        // Skips the 7 characters of "source=", which section() has already cut from the logged
        // line.
        EXPECT_EQ(line.section(QStringLiteral(" source="), 1).toStdString(),
                  std::string(expected[i].tail + 7))
            << line.toStdString();
    }
}
