#include "app/core/TimingTrace.h"

Q_LOGGING_CATEGORY(lcTiming, "zord.timing", QtWarningMsg)

namespace {
std::uint64_t g_eventMs = 0;
bool g_haveEvent = false;
}

void setTimingEventTimestamp(std::uint64_t eventMs)
{
    g_eventMs = eventMs;
    g_haveEvent = true;
}

void clearTimingEventTimestamp()
{
    g_haveEvent = false;
}

void traceClockReading(const char *purpose, std::int64_t mark, std::chrono::steady_clock::time_point at)
{
    if (!lcTiming().isDebugEnabled())
        return;
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count();
    if (g_haveEvent)
        qCDebug(lcTiming, "reading purpose=%s mark=%lld steady_ns=%lld event_ms=%llu", purpose,
                static_cast<long long>(mark), static_cast<long long>(ns),
                static_cast<unsigned long long>(g_eventMs));
    else
        qCDebug(lcTiming, "reading purpose=%s mark=%lld steady_ns=%lld", purpose, static_cast<long long>(mark),
                static_cast<long long>(ns));
}
