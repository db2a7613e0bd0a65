#pragma once

#include "timing/Clock.h"

// For tests: time moves only when told. Its monotonic clock moves with it, from `steadyStartMs`, so
// that tests can stamp events on it.
class ManualClock final : public Clock
{
public:
    explicit ManualClock(QDateTime start = QDateTime(QDate(2004, 5, 14), QTime(10, 0)),
                         std::int64_t steadyStartMs = 3'600'000)
        : m_now(std::move(start)), m_steadyMs(steadyStartMs)
    {
    }
    QDateTime now() override { return m_now; }

    void advanceMs(std::int64_t ms)
    {
        m_now = m_now.addMSecs(ms);
        m_steadyMs += ms;
    }
    void setNow(const QDateTime &now)
    {
        m_steadyMs += m_now.msecsTo(now);
        m_now = now;
    }
    int readings() const { return m_readings; }
    // The monotonic clock in milliseconds, as the window system would stamp an event now.
    std::int64_t steadyMs() const { return m_steadyMs; }

protected:
    Reading read(const char *) override
    {
        ++m_readings;
        return { clockMarkFromTimeOfDay(m_now.time().msecsSinceStartOfDay()), m_steadyMs * 1'000'000 };
    }
    std::int64_t steadyNowNs() override { return m_steadyMs * 1'000'000; }

private:
    QDateTime m_now;
    std::int64_t m_steadyMs;
    int m_readings = 0;
};
