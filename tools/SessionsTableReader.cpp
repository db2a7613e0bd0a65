#include "tools/SessionsTableReader.h"

#include "run/SessionRow.h"
#include "tools/TableValues.h"

#include <algorithm>
#include <cstring>

namespace {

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

struct Column
{
    QString name;
    ValueKind kind;
};

const std::vector<Column> &columns()
{
    static const std::vector<Column> all = [] {
        std::vector<Column> c;
        for (const QString &name : sessionTableColumns())
            c.push_back({ name, valueKindOf(name) });
        return c;
    }();
    return all;
}

// A value that is not of its column's kind (a hand edit, "=1+1" in `p`) would reach a spreadsheet as a
// formula: it is left empty, and told with the table's line.
QString checkedValue(qsizetype c, const QString &field, int line, std::vector<RecordProblem> &notes)
{
    const Column &column = columns()[std::size_t(c)];
    QString value = sessionTableValue(c, field);
    if (value.isEmpty() || isOfKind(value, column.kind))
        return value;
    constexpr qsizetype shown = 40;
    notes.push_back({ line,
                      QStringLiteral("%1 \"%2\" is not %3; it is left empty")
                          .arg(column.name, value.size() > shown ? value.first(shown) + QChar(0x2026) : value,
                               kindName(column.kind)),
                      true });
    return QString();
}

// Whether the field's bytes are what the row's reading and the table's writer would give back as they
// are: printable ASCII that needs no quotes and has no apostrophe before it, of its column's kind, and
// not text that the writer would keep from a spreadsheet's formulas. Most fields of a table are.
bool keptAsItIs(const Column &column, QByteArrayView field)
{
    if (field.isEmpty())
        return true;
    for (const char c : field) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u > 0x7E || c == '"' || c == ',')
            return false;
    }
    if (column.kind == ValueKind::Text)
        return !QByteArrayView("'=+-@").contains(field.front());
    return isOfKind(field, column.kind);
}

} // namespace

SessionTableStream::SessionTableStream(bool lines) : m_csv(CsvFields::Flat), m_lines(lines) { }

void SessionTableStream::feed(QByteArrayView bytes, TableReading &out)
{
    if (!m_started) {
        m_started = true;
        const QByteArrayView byteOrderMark("\xEF\xBB\xBF");
        if (bytes.startsWith(byteOrderMark)) {
            m_skipped = byteOrderMark.size();
            bytes = bytes.sliced(m_skipped);
        }
    }
    m_csv.feed(bytes);
    take(out);
}

void SessionTableStream::finish(TableReading &out)
{
    m_csv.finish();
    take(out);
}

void SessionTableStream::take(TableReading &out)
{
    const std::vector<Column> &all = columns();
    // The same reading as the program's own append: the same bytes, the same rows. A table of earlier
    // columns gives its rows with the later fields empty.
    for (CsvRecord &record : m_csv.takeRecords()) {
        if (!m_headerTaken) {
            // Today's header or an earlier one (isSessionTable), so the first piece need not hold it.
            m_headerTaken = true;
            m_columns = record.width;
            continue;
        }
        if (record.width != m_columns) {
            out.notes.push_back({ record.line,
                                  QStringLiteral("a row of %1 fields, not the table's %2; "
                                                 "the row is left out")
                                      .arg(record.width)
                                      .arg(m_columns) });
            continue;
        }
        TableRowRead read;
        read.line = record.line;
        read.at = m_skipped + record.begin;
        SessionPrintsBuilder prints;
        if (!m_lines) {
            std::vector<QString *> fields = sessionRowFields(read.row);
            for (qsizetype c = 0; c < record.width; ++c) {
                *fields[std::size_t(c)]
                    = checkedValue(c, QString::fromUtf8(record.field(c)), record.line, out.notes);
                prints.add(*fields[std::size_t(c)]);
            }
        } else {
            // Each field straight from its bytes where sessionTableLine would write the same; a table
            // of earlier columns gets the later fields empty.
            QByteArray &line = read.csvLine;
            // Room for every field as it is, its comma and the line end; more only for one re-quoted.
            line.resize(record.flat.size() + qsizetype(all.size()) + 2);
            qsizetype used = 0;
            const auto put = [&](QByteArrayView bytes, qsizetype after) {
                if (used + bytes.size() + after > line.size())
                    line.resize(used + bytes.size() + after);
                if (!bytes.isEmpty())
                    std::memcpy(line.data() + used, bytes.data(), std::size_t(bytes.size()));
                used += bytes.size();
            };
            for (qsizetype c = 0; c < qsizetype(all.size()); ++c) {
                // What may follow: the other fields as they are, their commas and the line end.
                const qsizetype after
                    = (c < record.width ? record.flat.size() - record.ends[std::size_t(c)] : 0)
                    + qsizetype(all.size()) - c + 2;
                if (c > 0)
                    put(",", after);
                if (c >= record.width)
                    continue;
                const QByteArrayView field = record.field(c);
                if (keptAsItIs(all[std::size_t(c)], field)) {
                    put(field, after);
                    prints.addBytes(field);
                } else {
                    const QString value = checkedValue(c, QString::fromUtf8(field), record.line, out.notes);
                    put(sessionTableField(c, value).toUtf8(), after);
                    prints.add(value);
                }
            }
            put("\r\n", 0);
            line.truncate(used);
            read.record = std::move(record);
        }
        read.prints = prints.take();
        out.rows.push_back(std::move(read));
    }
}

SessionRow sessionRowOfTableRecord(const CsvRecord &record)
{
    SessionRow row;
    std::vector<RecordProblem> untold;
    const std::vector<QString *> fields = sessionRowFields(row);
    for (qsizetype c = 0; c < record.width && c < qsizetype(fields.size()); ++c)
        *fields[std::size_t(c)] = checkedValue(c, QString::fromUtf8(record.field(c)), record.line, untold);
    return row;
}

SessionKeys sessionKeysOfTableRecord(const CsvRecord &record)
{
    static const QStringList names = sessionTableColumns();
    static const qsizetype code = names.indexOf(QStringLiteral("code"));
    static const qsizetype registration = names.indexOf(QStringLiteral("registration_time"));
    static const qsizetype id = names.indexOf(QStringLiteral("session_id"));
    std::vector<RecordProblem> untold;
    const auto value = [&](qsizetype c) {
        return c < record.width ? checkedValue(c, QString::fromUtf8(record.field(c)), record.line, untold)
                                : QString();
    };
    SessionRow row;
    row.recordFile = value(0);
    row.code = value(code);
    row.registrationTime = value(registration);
    row.sessionId = value(id);
    return sessionKeysOf(row);
}

RecordFileReading readSessionTable(const QByteArray &bytes)
{
    TableReading table;
    SessionTableStream stream;
    stream.feed(bytes, table);
    stream.finish(table);
    RecordFileReading out;
    out.notes = std::move(table.notes);
    for (TableRowRead &row : table.rows) {
        out.rows.push_back(std::move(row.row));
        out.rowLines.push_back(row.line);
    }
    return out;
}
