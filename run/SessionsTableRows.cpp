#include "run/SessionsTableRows.h"

#include "run/CsvReading.h"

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

SessionTableRows readSessionTableRows(const QByteArray &bytes)
{
    SessionTableRows out;
    out.columns = headerColumns(bytes);
    if (out.columns == 0)
        return out;
    const CsvReading reading = readCsv(withoutByteOrderMark(bytes));
    for (std::size_t r = 1; r < reading.records.size(); ++r) {
        const CsvRecord &record = reading.records[r];
        SessionTableRecord read;
        read.line = record.line;
        read.fields = record.fields.size();
        if (read.fields == out.columns) {
            QStringList fields;
            for (const QByteArray &field : record.fields)
                fields << QString::fromUtf8(field);
            read.row = sessionRowOfFields(fields);
        }
        out.records.push_back(std::move(read));
    }
    return out;
}

std::vector<QString *> sessionRowFields(SessionRow &row)
{
    std::vector<QString *> fields;
    for (QString SessionRow::*field : rowFields)
        fields.push_back(&(row.*field));
    for (SessionTaskRow &task : row.tasks) {
        for (QString SessionTaskRow::*field : taskFields)
            fields.push_back(&(task.*field));
    }
    for (QString SessionRow::*field : laterFields)
        fields.push_back(&(row.*field));
    return fields;
}

SessionRow sessionRowOfFields(const QStringList &fields)
{
    SessionRow row;
    qsizetype i = 0;
    for (QString *value : sessionRowFields(row)) {
        *value = i < fields.size() ? asTyped(fields[i]) : QString();
        ++i;
    }
    row.registrationTime = inTheOneForm(row.registrationTime);
    row.testEndTime = inTheOneForm(row.testEndTime);
    return row;
}
