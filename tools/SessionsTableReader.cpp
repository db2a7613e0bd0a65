#include "tools/SessionsTableReader.h"

#include "run/CsvReading.h"
#include "run/SessionRow.h"
#include "tools/TableValues.h"

#include <QDateTime>

namespace {

const QByteArray byteOrderMark("\xEF\xBB\xBF");

QByteArray withoutByteOrderMark(const QByteArray &bytes)
{
    return bytes.startsWith(byteOrderMark) ? bytes.mid(byteOrderMark.size()) : bytes;
}

// The field as it was typed: the table's writer puts an apostrophe only before text it would otherwise
// leave for a spreadsheet to run as a formula.
QString asTyped(const QString &field)
{
    QString rest = field.mid(1);
    if (field.startsWith(QLatin1Char('\'')) && csvField(rest, true) != csvField(rest, false))
        return rest;
    return field;
}

// Tables of earlier versions wrote "2004-05-14T10:15:02.500+04:00": such a value takes the one form of
// today's tables, the local time as it was written, so that old rows and new sort together.
QString inTheOneForm(const QString &value)
{
    if (!value.contains(QLatin1Char('T')))
        return value;
    const QDateTime written = QDateTime::fromString(value, Qt::ISODateWithMs);
    return written.isValid() ? machineDateTime(written) : value;
}

// The columns' order, as the table's writer lays a row out.
QString SessionRow::*const rowFields[] = {
    &SessionRow::recordFile,
    &SessionRow::complete,
    &SessionRow::programVersion,
    &SessionRow::contentSet,
    &SessionRow::code,
    &SessionRow::name,
    &SessionRow::variant,
    &SessionRow::registrationTime,
    &SessionRow::studyTimeSec,
    &SessionRow::testEndTime,
    &SessionRow::nPlus,
    &SessionRow::tSec,
    &SessionRow::p,
    &SessionRow::tcpSec,
    &SessionRow::sdSec,
    &SessionRow::vPercent,
};
QString SessionTaskRow::*const taskFields[] = {
    &SessionTaskRow::answer, &SessionTaskRow::timeSec,         &SessionTaskRow::key,
    &SessionTaskRow::gauges, &SessionTaskRow::timePerGaugeSec, &SessionTaskRow::correct,
};
QString SessionRow::*const laterFields[]
    = { &SessionRow::focusLosses, &SessionRow::focusLostSec, &SessionRow::station, &SessionRow::sessionId,
        &SessionRow::endedAt };

// The number of columns of the header `bytes` begin with (today's or an earlier one); 0: none.
qsizetype headerColumns(const QByteArray &bytes)
{
    const QByteArray text = withoutByteOrderMark(bytes);
    const TableShape shape = sessionTableShape();
    for (const QByteArray &line : QByteArrayList { shape.header } + shape.earlierHeaders) {
        const QByteArray header = line.chopped(2);
        const QByteArray rest = text.mid(header.size());
        if (text.startsWith(header) && (rest.isEmpty() || rest.startsWith('\n') || rest.startsWith("\r\n")))
            return header.count(',') + 1;
    }
    return 0;
}

} // namespace

bool isSessionTable(const QByteArray &bytes)
{
    return headerColumns(bytes) > 0;
}

namespace {

// Calls `f` on each of the row's fields, in the columns' order.
template<typename F> void forEachField(SessionRow &row, F f)
{
    for (QString SessionRow::*field : rowFields)
        f(row.*field);
    for (SessionTaskRow &task : row.tasks) {
        for (QString SessionTaskRow::*field : taskFields)
            f(task.*field);
    }
    for (QString SessionRow::*field : laterFields)
        f(row.*field);
}

QString kindName(ValueKind kind)
{
    switch (kind) {
    case ValueKind::Number:
        return QStringLiteral("a number");
    case ValueKind::Version:
        return QStringLiteral("a version number");
    case ValueKind::DateTime:
        return QStringLiteral("a date and time");
    case ValueKind::SessionId:
        return QStringLiteral("a session id");
    case ValueKind::Stage:
        return QStringLiteral("a stage of the session");
    case ValueKind::Text:
        break;
    }
    return QStringLiteral("text");
}

// A value that is not of its column's kind (a hand edit, "=1+1" in `p`) would reach a spreadsheet as a
// formula: it is left empty, and told with the table's line.
void clearValuesOfOtherKinds(SessionRow &row, int line, std::vector<RecordProblem> &notes)
{
    const QStringList columns = sessionTableColumns();
    qsizetype c = 0;
    forEachField(row, [&](QString &value) {
        const QString &column = columns[c++];
        const ValueKind kind = valueKindOf(column);
        if (value.isEmpty() || isOfKind(value, kind))
            return;
        constexpr qsizetype shown = 40;
        notes.push_back({ line,
                          QStringLiteral("%1 \"%2\" is not %3; it is left empty")
                              .arg(column, value.size() > shown ? value.first(shown) + QChar(0x2026) : value,
                                   kindName(kind)),
                          true });
        value.clear();
    });
}

} // namespace

SessionRow sessionRowOfFields(const QStringList &fields)
{
    SessionRow row;
    qsizetype i = 0;
    forEachField(row, [&](QString &value) { value = i < fields.size() ? asTyped(fields[i++]) : QString(); });
    row.registrationTime = inTheOneForm(row.registrationTime);
    row.testEndTime = inTheOneForm(row.testEndTime);
    return row;
}

RecordFileReading readSessionTable(const QByteArray &bytes)
{
    RecordFileReading out;
    // The same reading as the program's own append: the same bytes, the same rows.
    const CsvReading reading = readCsv(withoutByteOrderMark(bytes));

    // A table of earlier columns gives its rows with the later fields empty.
    const qsizetype columns = headerColumns(bytes);
    for (std::size_t r = 1; r < reading.records.size(); ++r) {
        QStringList fields;
        for (const QByteArray &field : reading.records[r].fields)
            fields << QString::fromUtf8(field);
        if (fields.size() != columns) {
            out.notes.push_back({ reading.records[r].line,
                                  QStringLiteral("a row of %1 fields, not the table's %2; "
                                                 "the row is left out")
                                      .arg(fields.size())
                                      .arg(columns) });
            continue;
        }
        SessionRow row = sessionRowOfFields(fields);
        clearValuesOfOtherKinds(row, reading.records[r].line, out.notes);
        out.rows.push_back(row);
        out.rowLines.push_back(reading.records[r].line);
    }
    return out;
}
