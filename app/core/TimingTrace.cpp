/*
 * Keeps a stack of live event scopes, linked through m_outer with g_innermost as its top, and
 * formats clock readings against it. Constructing a scope pushes it and destroying it pops it;
 * traceClockReading only looks at the top, and leaves out the event fields when the stack is
 * empty.
 */
#include "app/core/TimingTrace.h"

#include <cstdio>

Q_LOGGING_CATEGORY(lcTiming, "zord.timing", QtWarningMsg)

namespace {

std::int64_t steadyNs(std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

// Everything runs on the one user-interface thread; the innermost event being handled.
const TimingEventScope *g_innermost = nullptr;

} // namespace

TimingEventScope::TimingEventScope(const char *kind, std::uint64_t eventMs)
    : m_kind(kind),
      m_eventMs(eventMs),
      m_dispatchNs(steadyNs(std::chrono::steady_clock::now())),
      m_outer(g_innermost)
{
    g_innermost = this;
}

TimingEventScope::~TimingEventScope()
{
    // Right only if scopes end in reverse order of creation, as automatic objects do; the
    // outermost one puts back null.
    g_innermost = m_outer;
}

void traceClockReading(const char *purpose, std::int64_t mark, std::chrono::steady_clock::time_point at)
{
    if (!lcTiming().isDebugEnabled())
        return;
    // Formatted here and handed on as one piece, so the reading costs the handler one write.
    char line[320];
    // Either branch below cuts a longer text to 319 characters plus the terminator.
    const TimingEventScope *event = g_innermost;
    if (event)
        std::snprintf(
            line, sizeof line,
            "reading purpose=\"%s\" mark=%lld steady_ns=%lld event=%s event_ms=%llu dispatch_ns=%lld",
            purpose, static_cast<long long>(mark), static_cast<long long>(steadyNs(at)), event->m_kind,
            static_cast<unsigned long long>(event->m_eventMs), static_cast<long long>(event->m_dispatchNs));
    else
        std::snprintf(line, sizeof line, "reading purpose=\"%s\" mark=%lld steady_ns=%lld", purpose,
                      static_cast<long long>(mark), static_cast<long long>(steadyNs(at)));
    // Passed through %s so that a percent sign in the purpose is not taken as a format.
    qCDebug(lcTiming, "%s", line);
}
