/*
 * Fills a SessionProtocol in one of two ways: from the values of a run at its test end, or from
 * the text fields of a row read back. The row's fields pass through small parsers that give an
 * empty optional or an invalid time for text they cannot read, so a gap stays a gap and does not
 * become 0. Only the row path works out where the session stopped; the run path leaves `end` at
 * Complete.
 */
#include "protocol/SessionProtocol.h"

#include <QFileInfo>

namespace {

// QString reads numbers in the C locale: "12.5" gives 12.5, while "12,5" and an empty field give
// none.
std::optional<double> number(const QString &text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

std::optional<int> integer(const QString &text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

QDateTime dateTime(const QString &text)
{
    return QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

} // namespace

SessionProtocol protocolOfRun(const SessionFacts &facts, const Scores &scores,
                              std::span<const TaskRecord, 6> records, std::span<const std::int32_t, 6> keys,
                              std::span<const std::uint8_t, 6> gaugesPerTask)
{
    SessionProtocol protocol;
    protocol.code = facts.code;
    protocol.name = facts.name;
    protocol.variant = facts.variant;
    protocol.contentSet = facts.contentSet;
    protocol.registrationTime = facts.registrationTime;
    protocol.testEndTime = facts.testEndTime;
    protocol.station = facts.station;
    protocol.programVersion = facts.programVersion;
    protocol.recordFile = QFileInfo(facts.recordFile).fileName();
    // Unrounded, as the record's lines are made from them: shown as the record shows them.
    protocol.studySec = facts.studySeconds;
    protocol.nPlus = scores.NPlus;
    protocol.tSec = scores.T;
    protocol.p = scores.P;
    protocol.tcpSec = scores.Tcp;
    protocol.sdSec = scores.SD;
    protocol.vPercent = scores.V;
    // The run's tables leave index 0 unused and the protocol's do not: records[1] goes to
    // tasks[0].
    for (std::size_t t = 1; t <= 5; ++t) {
        ProtocolTask &task = protocol.tasks[t - 1];
        const float answer = records[t].Answer;
        task.known = true;
        if (answer != NoAnswer)
            task.answer = static_cast<double>(answer);
        task.key = keys[t];
        // Set even when no answer was given, by comparing NoAnswer itself with the key. Both sides
        // convert to double exactly; as a float, a key above 16777216 could be rounded and match
        // another number.
        task.correct = static_cast<double>(answer) == static_cast<double>(keys[t]);
        task.timeSec = records[t].TimeSec;
        task.gauges = gaugesPerTask[t];
        task.timePerGaugeSec = scores.x[t];
    }
    protocol.focusLosses = facts.focusLosses;
    protocol.focusLostSec = static_cast<double>(facts.focusLostMs) / 1000.0;
    return protocol;
}

SessionProtocol protocolOfRow(const SessionRow &row)
{
    SessionProtocol protocol;
    protocol.code = row.code;
    protocol.name = row.name;
    protocol.variant = row.variant;
    protocol.contentSet = integer(row.contentSet);
    protocol.registrationTime = dateTime(row.registrationTime);
    protocol.testEndTime = dateTime(row.testEndTime);
    protocol.programVersion = row.programVersion;
    protocol.station = row.station;
    protocol.recordFile = QFileInfo(row.recordFile).fileName();
    protocol.studySec = number(row.studyTimeSec);
    protocol.nPlus = integer(row.nPlus);
    protocol.tSec = number(row.tSec);
    protocol.p = number(row.p);
    protocol.tcpSec = number(row.tcpSec);
    protocol.sdSec = number(row.sdSec);
    protocol.vPercent = number(row.vPercent);
    for (std::size_t t = 0; t < 5; ++t) {
        const SessionTaskRow &from = row.tasks[t];
        ProtocolTask &task = protocol.tasks[t];
        // An empty answer does not count here: a row with a time but no answer is a known task
        // left unanswered.
        task.known = !from.timeSec.isEmpty() || !from.key.isEmpty() || !from.gauges.isEmpty();
        task.answer = number(from.answer);
        task.key = integer(from.key);
        // An empty field stays unknown; other text than "1" means wrong.
        if (!from.correct.isEmpty())
            task.correct = from.correct == QLatin1String("1");
        task.timeSec = number(from.timeSec);
        task.gauges = integer(from.gauges);
        task.timePerGaugeSec = number(from.timePerGaugeSec);
    }
    protocol.focusLosses = integer(row.focusLosses);
    protocol.focusLostSec = number(row.focusLostSec);
    // Anything but "0", an empty field included, counts as complete. The order below follows the
    // session: no study time means it stopped before the test. With a study time of "40" and nPlus
    // "3", the results had begun, even if the end time is missing.
    if (row.complete != QLatin1String("0"))
        protocol.end = SessionEnd::Complete;
    else if (row.studyTimeSec.isEmpty())
        protocol.end = SessionEnd::BeforeTest;
    else if (row.testEndTime.isEmpty() && row.nPlus.isEmpty())
        protocol.end = SessionEnd::DuringTest;
    else
        protocol.end = SessionEnd::DuringResults;
    return protocol;
}
