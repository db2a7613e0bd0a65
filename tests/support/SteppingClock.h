#pragma once
// For tests that pin the order of readings: every reading advances the time by a fixed step, and each
// reading is written to a journal (with the record's lines, JournalSink, and the session's calls,
// JournalPort), so a test sees which came first and a reading taken once too often shows in the times
// charged.

#include "timing/Clock.h"

#include <QStringList>

class SteppingClock final : public Clock
{
public:
    SteppingClock(std::int64_t stepMs, QStringList &journal,
                  QDateTime start = QDateTime(QDate(2004, 5, 14), QTime(10, 0)))
        : m_stepMs(stepMs), m_journal(journal), m_start(std::move(start))
    {
    }

    // The time of day in whole milliseconds of the monotonic clock's time since the start.
    QDateTime now() override { return m_start.addMSecs((m_steadyNs - StartNs) / 1'000'000); }

    void advanceMs(std::int64_t ms) { advanceNs(ms * 1'000'000); }
    void advanceNs(std::int64_t ns) { m_steadyNs += ns; }

protected:
    Reading read(const char *purpose) override
    {
        m_journal << QStringLiteral("reading: %1").arg(QLatin1String(purpose));
        const Reading r { clockMarkFromTimeOfDay(now().time().msecsSinceStartOfDay()), m_steadyNs };
        advanceMs(m_stepMs);
        return r;
    }
    std::int64_t steadyNowNs() override { return m_steadyNs; }

private:
    static constexpr std::int64_t StartNs = 3'600'000'000'000;
    std::int64_t m_stepMs;
    QStringList &m_journal;
    QDateTime m_start;
    std::int64_t m_steadyNs = StartNs;
};
