#include "run/SessionsTableRows.h"

#include "run/CsvReading.h"

#include <QDateTime>

#include <algorithm>

namespace {

const QByteArray byteOrderMark("\xEF\xBB\xBF");

QByteArrayView withoutByteOrderMark(QByteArrayView bytes)
{
    return bytes.startsWith(byteOrderMark) ? bytes.sliced(byteOrderMark.size()) : bytes;
}

// The field as it was typed: the table's writer puts an apostrophe only before text it would otherwise
// leave for a spreadsheet to run as a formula.
QString asTyped(const QString &field)
{
    if (!field.startsWith(QLatin1Char('\'')))
        return field;
    const QString rest = field.mid(1);
    return csvField(rest, true) != csvField(rest, false) ? rest : field;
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
qsizetype headerColumns(QByteArrayView bytes)
{
    const QByteArrayView text = withoutByteOrderMark(bytes);
    // Asked of every file the records tool is given.
    static const TableShape shape = sessionTableShape();
    static const QByteArrayList headers = QByteArrayList { shape.header } + shape.earlierHeaders;
    for (const QByteArray &line : headers) {
        const QByteArray header = line.chopped(2);
        const QByteArrayView rest = text.sliced(std::min(header.size(), text.size()));
        if (text.startsWith(header) && (rest.isEmpty() || rest.startsWith('\n') || rest.startsWith("\r\n")))
            return header.count(',') + 1;
    }
    return 0;
}

} // namespace

bool isSessionTable(QByteArrayView bytes)
{
    return headerColumns(bytes) > 0;
}

QString sessionTableValue(qsizetype column, const QString &field)
{
    // registration_time and test_end_time
    const QString value = asTyped(field);
    return column == 7 || column == 9 ? inTheOneForm(value) : value;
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
        *value = i < fields.size() ? sessionTableValue(i, fields[i]) : QString();
        ++i;
    }
    return row;
}
