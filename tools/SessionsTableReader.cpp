#include "tools/SessionsTableReader.h"

#include "run/SessionRow.h"
#include "run/SessionsTableRows.h"
#include "tools/TableValues.h"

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

// A value that is not of its column's kind (a hand edit, "=1+1" in `p`) would reach a spreadsheet as a
// formula: it is left empty, and told with the table's line.
void clearValuesOfOtherKinds(SessionRow &row, int line, std::vector<RecordProblem> &notes)
{
    const QStringList columns = sessionTableColumns();
    qsizetype c = 0;
    for (QString *field : sessionRowFields(row)) {
        QString &value = *field;
        const QString &column = columns[c++];
        const ValueKind kind = valueKindOf(column);
        if (value.isEmpty() || isOfKind(value, kind))
            continue;
        constexpr qsizetype shown = 40;
        notes.push_back({ line,
                          QStringLiteral("%1 \"%2\" is not %3; it is left empty")
                              .arg(column, value.size() > shown ? value.first(shown) + QChar(0x2026) : value,
                                   kindName(kind)),
                          true });
        value.clear();
    }
}

} // namespace

RecordFileReading readSessionTable(const QByteArray &bytes)
{
    RecordFileReading out;
    // The same reading as the program's own append: the same bytes, the same rows. A table of earlier
    // columns gives its rows with the later fields empty.
    SessionTableRows table = readSessionTableRows(bytes);
    for (SessionTableRecord &record : table.records) {
        if (record.fields != table.columns) {
            out.notes.push_back({ record.line,
                                  QStringLiteral("a row of %1 fields, not the table's %2; "
                                                 "the row is left out")
                                      .arg(record.fields)
                                      .arg(table.columns) });
            continue;
        }
        clearValuesOfOtherKinds(record.row, record.line, out.notes);
        out.rows.push_back(std::move(record.row));
        out.rowLines.push_back(record.line);
    }
    return out;
}
