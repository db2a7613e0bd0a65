#pragma once
// The one clock all timing uses. A ClockMark is milliseconds in the original time-stamp form:
// a fixed day count plus the milliseconds since local midnight. Only differences are used.

#include <QDateTime>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

using ClockMark = std::int64_t;

// 693,594 days x 86,400,000 ms: the day part of the original time stamp.
inline constexpr ClockMark ClockMarkDayBase = 59'926'521'600'000;

// The mark for a time of day given as milliseconds since midnight, rounded as the original did.
ClockMark clockMarkFromTimeOfDay(std::int64_t msSinceMidnight);

class Clock
{
public:
    virtual ~Clock() = default;
    // A fresh reading; `purpose` names what it is for in the timing trace.
    virtual ClockMark mark(const char *purpose) = 0;
    // The local date and time, for the date and time texts of the record.
    virtual QDateTime now() = 0;
};

// Takes the local time of day once, then advances by the monotonic clock, so that a stretch across
// midnight, a daylight-saving change or a clock step still measures the real elapsed time.
class SystemClock final : public Clock
{
public:
    using WallClock = std::function<QDateTime()>;
    using SteadyClock = std::function<std::chrono::steady_clock::time_point()>;

    // The local wall clock and the monotonic clock; tests give their own.
    explicit SystemClock(WallClock wall = &QDateTime::currentDateTime,
                         SteadyClock steady = &std::chrono::steady_clock::now);

    ClockMark mark(const char *purpose) override;
    QDateTime now() override;

private:
    WallClock m_wall;
    SteadyClock m_steady;
    std::optional<std::chrono::steady_clock::time_point> m_origin;
    ClockMark m_originMark = 0;
};

// For tests: time moves only when told.
class ManualClock final : public Clock
{
public:
    explicit ManualClock(QDateTime start = QDateTime(QDate(2004, 5, 14), QTime(10, 0)));
    ClockMark mark(const char *purpose) override;
    QDateTime now() override { return m_now; }

    void advanceMs(std::int64_t ms) { m_now = m_now.addMSecs(ms); }
    void setNow(const QDateTime &now) { m_now = now; }
    int readings() const { return m_readings; }

private:
    QDateTime m_now;
    int m_readings = 0;
};
