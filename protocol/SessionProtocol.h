#pragma once
// What a session's protocol shows, as a plain value: filled by the program from its run at the test
// end, and by zord-oc-records from a record read back (or a sessions table's row). Numbers are shown at
// the record's own precision and rounding, so both give the same page.

#include "run/RunState.h"
#include "run/Scoring.h"
#include "run/SessionRow.h"

#include <QDateTime>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <span>

struct ProtocolTask
{
    // Its row is in the record; a record cut short lacks the later ones.
    bool known = false;
    std::optional<double> answer; // none: no answer given
    std::optional<std::int32_t> key;
    std::optional<bool> correct;
    std::optional<double> timeSec;
    std::optional<int> gauges;
    std::optional<double> timePerGaugeSec;
};

// Where a session whose record is cut short stopped.
enum class SessionEnd {
    Complete,
    BeforeTest, // registered; the instruction, the example or the familiarisation screen
    DuringTest, // the test started and never ended
    DuringResults, // the test ended; the record lacks some of its last lines
};

struct SessionProtocol
{
    QString code;
    QString name;
    QString variant;
    std::optional<int> contentSet;
    QDateTime registrationTime; // invalid: unknown
    QDateTime testEndTime;
    QString station; // empty: not recorded
    QString programVersion; // empty: not recorded
    QString recordFile; // the record's file name, without its folder

    std::optional<double> studySec;
    std::optional<int> nPlus;
    std::optional<double> tSec;
    std::optional<double> p;
    std::optional<double> tcpSec;
    std::optional<double> sdSec;
    std::optional<double> vPercent;
    std::array<ProtocolTask, 5> tasks; // tasks 1..5

    // Known only to the program and its table, never to a record.
    std::optional<int> focusLosses;
    std::optional<double> focusLostSec;

    SessionEnd end = SessionEnd::Complete;
};

// The run at its test end, from what the sessions table's row is made of (tables indexed 1..5).
SessionProtocol protocolOfRun(const SessionFacts &facts, const Scores &scores,
                              std::span<const TaskRecord, 6> records, std::span<const std::int32_t, 6> keys,
                              std::span<const std::uint8_t, 6> gaugesPerTask);

// A row read back from a record or a sessions table; where a record cut short stopped follows from the
// fields it lacks.
SessionProtocol protocolOfRow(const SessionRow &row);
