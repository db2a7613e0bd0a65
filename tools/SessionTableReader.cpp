#include "tools/SessionTableReader.h"

#include "run/SessionTable.h"
#include "tools/TableValues.h"

#include <QDateTime>

#include <csv.h>

namespace {

const QByteArray byteOrderMark("\xEF\xBB\xBF");

QByteArray withoutByteOrderMark(const QByteArray &bytes)
{
    return bytes.startsWith(byteOrderMark) ? bytes.mid(byteOrderMark.size()) : bytes;
}

// The fields of each line as libcsv splits them, with the file line each begins on.
struct Records
{
    std::vector<QStringList> fields;
    std::vector<int> lines;
    QStringList current;
    int nextLine = 1;
    int breaksInside = 0; // line breaks inside the current row's quoted fields
};

void endField(void *text, std::size_t size, void *data)
{
    auto *r = static_cast<Records *>(data);
    const QString field = QString::fromUtf8(static_cast<const char *>(text), qsizetype(size));
    r->breaksInside += int(field.count(QLatin1Char('\n')));
    r->current << field;
}

void endRecord(int, void *data)
{
    auto *r = static_cast<Records *>(data);
    r->fields.push_back(std::move(r->current));
    r->lines.push_back(r->nextLine);
    r->nextLine += 1 + r->breaksInside;
    r->current.clear();
    r->breaksInside = 0;
}

// Blanks at a field's ends are the field's own (a code typed with one), not padding.
int noBlank(unsigned char)
{
    return 0;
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
QString SessionRow::*const focusFields[] = { &SessionRow::focusLosses, &SessionRow::focusLostSec };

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
    for (QString SessionRow::*field : focusFields)
        f(row.*field);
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
                                   kind == ValueKind::Number        ? QStringLiteral("a number")
                                       : kind == ValueKind::Version ? QStringLiteral("a version number")
                                                                    : QStringLiteral("a date and time")),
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
    csv_parser parser;
    if (csv_init(&parser, 0) != 0) {
        out.refusal = RecordProblem { 1, QStringLiteral("no memory to read the table") };
        return out;
    }
    csv_set_space_func(&parser, noBlank);
    Records records;
    const QByteArray text = withoutByteOrderMark(bytes);
    const std::size_t parsed
        = csv_parse(&parser, text.constData(), std::size_t(text.size()), endField, endRecord, &records);
    const bool whole
        = parsed == std::size_t(text.size()) && csv_fini(&parser, endField, endRecord, &records) == 0;
    csv_free(&parser);
    if (!whole) {
        out.refusal = RecordProblem { records.nextLine, QStringLiteral("the table cannot be read there") };
        return out;
    }

    // A table of earlier columns gives its rows with the later fields empty.
    const qsizetype columns = headerColumns(bytes);
    for (std::size_t r = 1; r < records.fields.size(); ++r) {
        const QStringList &fields = records.fields[r];
        if (fields.size() != columns) {
            out.notes.push_back({ records.lines[r],
                                  QStringLiteral("a row of %1 fields, not the table's %2; "
                                                 "the row is left out")
                                      .arg(fields.size())
                                      .arg(columns) });
            continue;
        }
        SessionRow row = sessionRowOfFields(fields);
        clearValuesOfOtherKinds(row, records.lines[r], out.notes);
        out.rows.push_back(row);
    }
    return out;
}
