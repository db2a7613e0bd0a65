#include "run/SessionRow.h"

#include "run/CsvReading.h"
#include "run/ResultsRecord.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

struct Column
{
    const char *name;
    bool outsideText;
};

constexpr Column sessionColumns[] = {
    { "record_file", true },
    { "complete", false },
    { "program_version", false },
    { "content_set", false },
    { "code", true },
    { "name", true },
    { "variant", true },
    { "registration_time", false },
    { "study_time_sec", false },
    { "test_end_time", false },
    { "n_plus", false },
    { "t_sec", false },
    { "p", false },
    { "tcp_sec", false },
    { "sd_sec", false },
    { "v_percent", false },
};

constexpr const char *taskColumns[]
    = { "answer", "time_sec", "key", "gauges", "time_per_gauge_sec", "correct" };

// After the tasks' columns, so that a table of the columns before them is today's cut short.
constexpr const char *focusColumns[] = { "focus_losses", "focus_lost_sec" };

// After those, for the same reason; only the station is text from outside.
constexpr Column sessionPlaceColumns[]
    = { { "station", true }, { "session_id", false }, { "ended_at", false } };

constexpr qsizetype taskColumnsEnd = std::size(sessionColumns) + 5 * std::size(taskColumns);
constexpr qsizetype focusColumnsEnd = taskColumnsEnd + std::size(focusColumns);

// The tables of earlier versions: the same columns up to task5_correct, then up to focus_lost_sec.
constexpr qsizetype earlierColumnCounts[] = { taskColumnsEnd, focusColumnsEnd };

bool isOutsideText(qsizetype column)
{
    if (column < qsizetype(std::size(sessionColumns)))
        return sessionColumns[column].outsideText;
    const qsizetype place = column - focusColumnsEnd;
    return place >= 0 && place < qsizetype(std::size(sessionPlaceColumns))
        && sessionPlaceColumns[place].outsideText;
}

QStringList fieldsOf(const SessionRow &row)
{
    QStringList fields
        = { row.recordFile, row.complete,         row.programVersion, row.contentSet,  row.code,  row.name,
            row.variant,    row.registrationTime, row.studyTimeSec,   row.testEndTime, row.nPlus, row.tSec,
            row.p,          row.tcpSec,           row.sdSec,          row.vPercent };
    for (const SessionTaskRow &t : row.tasks)
        fields << t.answer << t.timeSec << t.key << t.gauges << t.timePerGaugeSec << t.correct;
    fields << row.focusLosses << row.focusLostSec << row.station << row.sessionId << row.endedAt;
    return fields;
}

const QString lineEnd = QStringLiteral("\r\n");

template<typename T> QString shortestFixed(T value)
{
    if (!std::isfinite(value))
        return QString();
    // The widest fixed text of a float or double is far below this.
    char buf[400];
    const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    if (r.ec != std::errc())
        return QString();
    QString text = QString::fromLatin1(buf, r.ptr - buf);
    // A negative zero is just zero to a reader.
    return text == QLatin1String("-0") ? QStringLiteral("0") : text;
}

} // namespace

QStringList sessionTableColumns()
{
    QStringList names;
    for (const Column &c : sessionColumns)
        names << QString::fromLatin1(c.name);
    for (int t = 1; t <= 5; ++t) {
        for (const char *c : taskColumns)
            names << QStringLiteral("task%1_%2").arg(t).arg(QLatin1String(c));
    }
    for (const char *c : focusColumns)
        names << QString::fromLatin1(c);
    for (const Column &c : sessionPlaceColumns)
        names << QString::fromLatin1(c.name);
    return names;
}

QString sessionTableHeader()
{
    return sessionTableColumns().join(QLatin1Char(',')) + lineEnd;
}

QString sessionTableField(qsizetype column, const QString &value)
{
    // Shown as the record shows it: the table and the record agree, and no reader gets a control.
    return csvField(recordText(value), isOutsideText(column));
}

QString sessionTableLine(const SessionRow &row)
{
    const QStringList fields = fieldsOf(row);
    QString line;
    line.reserve(512);
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            line += QLatin1Char(',');
        line += sessionTableField(i, fields[i]);
    }
    return line + lineEnd;
}

TableShape sessionTableShape()
{
    TableShape shape;
    const QStringList columns = sessionTableColumns();
    shape.header = sessionTableHeader().toUtf8();
    for (const qsizetype n : earlierColumnCounts)
        shape.earlierHeaders << (columns.first(n).join(QLatin1Char(',')) + lineEnd).toUtf8();
    shape.lastFieldWhole = [](QByteArrayView field, qsizetype columns) {
        // ended_at: the program writes one of its words in every row; a row cut inside it lacks letters.
        if (columns == qsizetype(sessionTableColumns().size())) {
            for (const char *word : EndedAt::words) {
                if (field == QByteArrayView(word))
                    return true;
            }
            return false;
        }
        if (columns != focusColumnsEnd)
            return !field.isEmpty();
        // focus_lost_sec: digits, a point and three decimals; a row cut inside it lacks one of them.
        const qsizetype point = field.indexOf('.');
        if (point < 1 || field.size() - point != 4)
            return false;
        for (qsizetype i = 0; i < field.size(); ++i) {
            if (i != point && (field.at(i) < '0' || field.at(i) > '9'))
                return false;
        }
        return true;
    };
    return shape;
}

namespace {

// Whether `table`'s first line, from `at`, is `header` (its CRLF or an LF after it).
bool firstLineIs(QByteArrayView table, qsizetype at, QByteArrayView header)
{
    const QByteArrayView names = header.endsWith("\r\n") ? header.chopped(2) : header;
    const QByteArrayView first = table.sliced(at);
    return first.startsWith(names) && first.size() > names.size()
        && (first.at(names.size()) == '\r' || first.at(names.size()) == '\n');
}

// `kept` under `header` in place of the earlier header: the header's new names and each row's empty
// new fields before its line end (`rowEnds`, the header's first), the rest byte for byte. A blank line
// is no row and stays blank: no reader takes it for one.
QByteArray upgradedTable(QByteArrayView kept, const std::vector<qsizetype> &rowEnds,
                         QByteArrayView earlierHeader, QByteArrayView header)
{
    const QByteArrayView added = header.chopped(2).sliced(earlierHeader.size() - 2);
    const QByteArray emptyFields(added.count(','), ',');
    QByteArray out;
    out.reserve(kept.size() + added.size() + qsizetype(rowEnds.size()) * emptyFields.size());
    qsizetype from = 0;
    for (std::size_t i = 0; i < rowEnds.size(); ++i) {
        out += kept.sliced(from, rowEnds[i] - from);
        out += i == 0 ? added : QByteArrayView(emptyFields);
        from = rowEnds[i];
    }
    out += kept.sliced(from);
    return out;
}

// Whether `start`, the bytes after a table's last line end as the writer's row start reads them, is a
// whole row that lacks only its line end: all its fields, and a last one that is all there.
bool lacksOnlyItsLineEnd(const std::optional<QByteArrayList> &start, bool open, qsizetype columns,
                         const TableShape &shape)
{
    return start && !open && start->size() == columns
        && (shape.lastFieldWhole ? shape.lastFieldWhole(start->back(), columns) : !start->back().isEmpty());
}

} // namespace

TableAppend sessionTableAppend(QByteArrayView table, const TableShape &shape)
{
    TableAppend out;
    const QByteArrayView header = shape.header;
    // A kill while the table was made: nothing of it is a row.
    if (table.size() < header.size() && header.startsWith(table)) {
        out.torn = !table.isEmpty();
        return out;
    }
    // A spreadsheet that saved the table may have added a byte-order mark or made the line ends LF.
    const qsizetype at = table.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    QByteArrayView earlier;
    if (!firstLineIs(table, at, header)) {
        for (const QByteArray &e : shape.earlierHeaders) {
            if (firstLineIs(table, at, e))
                earlier = e;
        }
        if (earlier.isEmpty()) {
            out.foreign = true;
            return out;
        }
    }
    const qsizetype columns = (earlier.isEmpty() ? header : earlier).count(',') + 1;

    const QByteArrayView text = table.sliced(at);
    const CsvReading reading = readCsv(text, false);
    if (reading.partingAt >= 0)
        out.partingLine = lineAt(text, reading.partingAt);
    // What follows the last line end: the start of a row as this program writes it, or null.
    const QByteArrayView tail = text.sliced(reading.lastLineEnd);
    bool open = false;
    const std::optional<QByteArrayList> start = writersRowStart(tail, &open);
    // The program's own rows hold no line break, quoted or not.
    const bool ownRowStart = start && !tail.contains('\r') && !tail.contains('\n');
    out.keep = table.size();
    bool kept = true;
    if (tail.isEmpty()) {
        // Cut between the CR and the LF of its last line end.
        if (table.endsWith('\r'))
            out.lineEnd = "\n";
    } else if (lacksOnlyItsLineEnd(start, open, columns, shape)) {
        out.lineEnd = "\r\n";
    } else if (ownRowStart && start->size() <= columns && out.partingLine == 0) {
        out.keep = at + reading.lastLineEnd;
        out.torn = true;
        out.tornRecordFile = recordText(QString::fromUtf8(start->front()));
        out.tornRecordFileWhole = start->size() > 1;
    } else {
        kept = false;
    }

    if (!earlier.isEmpty()) {
        // Written anew only when every reader reads every row of it alike.
        if (out.partingLine > 0)
            out.aside = QStringLiteral("at its line %1 a quoted field goes on after its closing quote, which "
                                       "programs read differently, so it is not written anew with the new "
                                       "columns")
                            .arg(out.partingLine);
        else if (!kept)
            out.aside = QStringLiteral("its last line %1 is neither a whole row nor a row cut short, so it "
                                       "is not written anew with the new columns")
                            .arg(lineAt(text, reading.lastLineEnd));
    } else if (!kept) {
        if (reading.openQuote)
            out.aside = QStringLiteral("a quoted field from its line %1 is never closed, so a row after it "
                                       "would be read as part of that field")
                            .arg(reading.records.back().line);
        else
            out.lineEnd = "\r\n"; // a line of its own, as every reader reads it
    }
    if (!out.aside.isEmpty()) {
        out.keep = table.size();
        out.lineEnd.clear();
        out.torn = false;
        out.tornRecordFile.clear();
        out.tornRecordFileWhole = false;
        return out;
    }

    if (!earlier.isEmpty()) {
        QByteArray bytes = table.first(out.keep).toByteArray();
        std::vector<qsizetype> rowEnds;
        for (const CsvRecord &r : reading.records) {
            if (at + r.next <= out.keep && r.next > r.end)
                rowEnds.push_back(at + r.end);
        }
        // A last row that lacks its whole line end gets its new fields before the one it is given.
        if (out.lineEnd == "\r\n")
            rowEnds.push_back(bytes.size());
        bytes += out.lineEnd;
        out.upgraded = upgradedTable(bytes, rowEnds, earlier, header);
        out.addedColumns
            = QString::fromUtf8(header.chopped(2).sliced(earlier.size() - 1)).split(QLatin1Char(','));
    }
    return out;
}

std::optional<TableAppend> sessionTableAppendAtEnd(QByteArrayView head, QByteArrayView tail, qsizetype size,
                                                   const TableShape &shape)
{
    const QByteArrayView header = shape.header;
    const qsizetype at = head.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    if (!firstLineIs(head, at, header) || size - tail.size() < at + header.size())
        return std::nullopt;
    qsizetype from = 0;
    while (from < tail.size() && tail.at(from) != '\r' && tail.at(from) != '\n')
        ++from;
    if (from == tail.size())
        return std::nullopt;
    from += tail.sliced(from).startsWith("\r\n") ? 2 : 1;
    const QByteArrayView lines = tail.sliced(from);
    const CsvReading reading = readCsv(lines, false);
    if (reading.partingAt >= 0)
        return std::nullopt;
    // Whole rows of the header's columns: a tail that begins inside a quoted field does not read so.
    const qsizetype columns = header.count(',') + 1;
    bool rows = false;
    for (const CsvRecord &r : reading.records) {
        if (r.next > reading.lastLineEnd)
            continue;
        if (r.width != columns)
            return std::nullopt;
        rows = true;
    }
    if (!rows)
        return std::nullopt;
    TableAppend out;
    out.keep = size;
    const QByteArrayView rest = lines.sliced(reading.lastLineEnd);
    if (rest.isEmpty()) {
        // Cut between the CR and the LF of its last line end.
        if (tail.endsWith('\r'))
            out.lineEnd = "\n";
        return out;
    }
    bool open = false;
    if (!lacksOnlyItsLineEnd(writersRowStart(rest, &open), open, columns, shape))
        return std::nullopt;
    out.lineEnd = "\r\n";
    return out;
}

QStringList sessionTableFields(const SessionRow &row)
{
    return fieldsOf(row);
}

QString csvField(const QString &value, bool outsideText)
{
    QString text = value;
    if (outsideText && !text.isEmpty() && QStringView(u"=+-@\t\r").contains(text.front()))
        text.prepend(QLatin1Char('\''));
    if (text.contains(QLatin1Char(',')) || text.contains(QLatin1Char('"')) || text.contains(QLatin1Char('\r'))
        || text.contains(QLatin1Char('\n'))) {
        text.replace(QLatin1String("\""), QLatin1String("\"\""));
        text = QLatin1Char('"') + text + QLatin1Char('"');
    }
    return text;
}

QString machineNumber(double value)
{
    return shortestFixed(value);
}

QString machineNumber(float value)
{
    return shortestFixed(value);
}

QString machineMilliseconds(double seconds)
{
    if (!std::isfinite(seconds))
        return QString();
    const long long ms = std::llround(seconds * 1000.0);
    const long long whole = std::llabs(ms);
    return QStringLiteral("%1%2.%3")
        .arg(ms < 0 ? QStringLiteral("-") : QString())
        .arg(whole / 1000)
        .arg(whole % 1000, 3, 10, QLatin1Char('0'));
}

QString machineDateTime(const QDate &date, const QTime &time)
{
    if (!date.isValid() || !time.isValid())
        return QString();
    // The seconds cut, not rounded, as the record's line R2 cuts them. Written by hand: the reader
    // writes two for every record.
    if (date.year() < 0 || date.year() > 9999)
        return date.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ')
            + time.toString(QStringLiteral("HH:mm:ss"));
    char text[32];
    const int n = std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", date.year(), date.month(),
                                date.day(), time.hour(), time.minute(), time.second());
    return QString::fromLatin1(text, n);
}

QString machineDateTime(const QDateTime &dateTime)
{
    return dateTime.isValid() ? machineDateTime(dateTime.date(), dateTime.time()) : QString();
}

SessionRow sessionRowOfRun(const SessionFacts &facts, const Scores &scores,
                           std::span<const TaskRecord, 6> records, std::span<const std::int32_t, 6> keys,
                           std::span<const std::uint8_t, 6> gaugesPerTask)
{
    SessionRow row;
    row.recordFile = facts.recordFile;
    row.complete = QStringLiteral("1");
    row.programVersion = facts.programVersion;
    row.contentSet = QString::number(facts.contentSet);
    row.code = facts.code;
    row.name = facts.name;
    row.variant = facts.variant;
    row.registrationTime = machineDateTime(facts.registrationTime);
    row.studyTimeSec = machineMilliseconds(facts.studySeconds);
    row.testEndTime = machineDateTime(facts.testEndTime);
    row.nPlus = QString::number(scores.NPlus);
    row.tSec = machineMilliseconds(scores.T);
    row.p = machineNumber(scores.P);
    row.tcpSec = machineNumber(scores.Tcp);
    row.sdSec = machineNumber(scores.SD);
    row.vPercent = machineNumber(scores.V);
    for (int t = 1; t <= 5; ++t) {
        SessionTaskRow &task = row.tasks[std::size_t(t - 1)];
        const float answer = records[std::size_t(t)].Answer;
        task.answer = answer == NoAnswer ? QString() : machineNumber(answer);
        task.timeSec = machineMilliseconds(records[std::size_t(t)].TimeSec);
        task.key = QString::number(keys[std::size_t(t)]);
        task.gauges = QString::number(gaugesPerTask[std::size_t(t)]);
        task.timePerGaugeSec = machineNumber(scores.x[std::size_t(t)]);
        // The same exact comparison that counts N+.
        task.correct = static_cast<double>(answer) == static_cast<double>(keys[std::size_t(t)])
            ? QStringLiteral("1")
            : QStringLiteral("0");
    }
    row.focusLosses = QString::number(facts.focusLosses);
    row.focusLostSec = machineMilliseconds(static_cast<double>(facts.focusLostMs) / 1000.0);
    row.station = facts.station;
    row.sessionId = facts.sessionId;
    row.endedAt = QString::fromLatin1(EndedAt::Closing);
    return row;
}
