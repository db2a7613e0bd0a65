#pragma once
// For tests that pin the order of readings: every reading advances the time by a fixed step, and each
// reading and each record line is written to one journal, so a test sees which came first and a
// reading taken once too often shows in the times charged.

#include "run/ResultsRecord.h"
#include "run/RunPort.h"
#include "timing/Clock.h"

#include <QStringList>

class SteppingClock final : public Clock
{
public:
    SteppingClock(std::int64_t stepMs, QStringList &journal,
                  QDateTime start = QDateTime(QDate(2004, 5, 14), QTime(10, 0)))
        : m_stepMs(stepMs), m_journal(journal), m_now(std::move(start))
    {
    }

    QDateTime now() override { return m_now; }

    void advanceMs(std::int64_t ms)
    {
        m_now = m_now.addMSecs(ms);
        m_steadyMs += ms;
    }

protected:
    Reading read(const char *purpose) override
    {
        m_journal << QStringLiteral("reading: %1").arg(QLatin1String(purpose));
        const Reading r { clockMarkFromTimeOfDay(m_now.time().msecsSinceStartOfDay()),
                          m_steadyMs * 1'000'000 };
        advanceMs(m_stepMs);
        return r;
    }
    std::int64_t steadyNowNs() override { return m_steadyMs * 1'000'000; }

private:
    std::int64_t m_stepMs;
    QStringList &m_journal;
    QDateTime m_now;
    std::int64_t m_steadyMs = 3'600'000;
};

// The record's lines, into the same journal.
class JournalSink final : public RecordSink
{
public:
    explicit JournalSink(QStringList &journal) : m_journal(journal) { }
    void lineAppended(const QString &line) override { m_journal << QStringLiteral("line: %1").arg(line); }

private:
    QStringList &m_journal;
};

// The test end's sound, pointer and screen, into the same journal.
class JournalPort final : public RunPort
{
public:
    explicit JournalPort(QStringList &journal) : m_journal(journal) { }
    void playEndSound() override { m_journal << QStringLiteral("port: end sound"); }
    void movePointer(std::uint16_t x, std::uint16_t y) override
    {
        m_journal << QStringLiteral("port: pointer to %1, %2").arg(x).arg(y);
    }
    void showClosingPanels() override { m_journal << QStringLiteral("port: closing panels"); }
    void showClosingMessage() override { m_journal << QStringLiteral("port: closing message"); }

private:
    QStringList &m_journal;
};
