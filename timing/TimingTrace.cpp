/*
 * Formats timing facts as single lines for the zord.timing category. traceClockReading and
 * traceFocusChange build theirs piece by piece in a fixed buffer, with n as the place where the
 * next piece goes; traceTimingNote passes its text straight on. TimingEvent notes the steady clock
 * as it is made, so it has to be made when handling starts for dispatch_ns to tell that moment.
 */
#include "timing/TimingTrace.h"

#include <cstdio>

Q_LOGGING_CATEGORY(lcTiming, "zord.timing", QtWarningMsg)

namespace {

std::int64_t steadyNs(std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

} // namespace

TimingEvent::TimingEvent(const char *kind, std::uint64_t eventMs, bool synthesized)
    : m_kind(kind),
      m_eventMs(eventMs),
      m_synthesized(synthesized),
      m_dispatchNs(steadyNs(std::chrono::steady_clock::now()))
{
}

void traceClockReading(const char *purpose, std::int64_t mark, std::chrono::steady_clock::time_point at,
                       const ReadingSource &source, const TimingEvent *event)
{
    // Leaves before any formatting, so a reading costs next to nothing while the category is off.
    if (!lcTiming().isDebugEnabled())
        return;
    // Formatted here and handed on as one piece, so the reading costs the handler one write.
    char line[512];
    int n = std::snprintf(line, sizeof line, "reading purpose=\"%s\" mark=%lld steady_ns=%lld", purpose,
                          static_cast<long long>(mark), static_cast<long long>(steadyNs(at)));
    // snprintf returns the length the text would have had, so n can pass 512 when a piece is cut;
    // the check then drops the later pieces instead of writing past the buffer.
    auto append = [&](const char *format, auto... values) {
        if (n >= 0 && n < static_cast<int>(sizeof line))
            n += std::snprintf(line + n, sizeof line - static_cast<std::size_t>(n), format, values...);
    };
    if (event)
        append(" event=%s event_ms=%llu dispatch_ns=%lld", event->kind(),
               static_cast<unsigned long long>(event->stamp().timestampMs),
               static_cast<long long>(event->dispatchNs()));
    append(" source=%s", source.fromEvent ? "event" : "handler");
    if (source.reason)
        append(" reason=%s", source.reason);
    if (event) {
        append(" handler_mark=%lld", static_cast<long long>(source.handlerMark));
        if (source.eventMark)
            append(" event_mark=%lld diff_ms=%lld", static_cast<long long>(*source.eventMark),
                   static_cast<long long>(source.handlerMark - *source.eventMark));
    }
    // Passed as an argument, so a percent sign in the line is not read as a format.
    qCDebug(lcTiming, "%s", line);
}

void traceTimingNote(const char *text)
{
    qCDebug(lcTiming, "%s", text);
}

void traceFocusChange(const char *what, int task, std::int64_t steadyNs, const QTime &time,
                      std::optional<std::int64_t> awayMs, const char *when)
{
    if (!lcTiming().isDebugEnabled())
        return;
    char line[200];
    int n = std::snprintf(line, sizeof line, "focus %s task=%d steady_ns=%lld time=%s", what, task,
                          static_cast<long long>(steadyNs),
                          time.toString(QStringLiteral("HH:mm:ss.zzz")).toLatin1().constData());
    // 12,034 ms is shown as 12.034; the zero padding shows 5 ms as 0.005.
    if (awayMs && n >= 0 && n < static_cast<int>(sizeof line))
        n += std::snprintf(line + n, sizeof line - static_cast<std::size_t>(n), " away_sec=%lld.%03lld",
                           static_cast<long long>(*awayMs / 1000), static_cast<long long>(*awayMs % 1000));
    if (when && n >= 0 && n < static_cast<int>(sizeof line))
        std::snprintf(line + n, sizeof line - static_cast<std::size_t>(n), " at=%s", when);
    qCDebug(lcTiming, "%s", line);
}
