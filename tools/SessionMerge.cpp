#include "tools/SessionMerge.h"

#include <QFileInfo>
#include <QHash>
#include <QStringList>

namespace {

// The session's key where it has no id: the record's file name (its folder differs between copies),
// code and registration time. Empty when any is unknown.
QString keyOf(const SessionRow &row)
{
    const QString file = QFileInfo(row.recordFile).fileName();
    if (file.isEmpty() || row.code.isEmpty() || row.registrationTime.isEmpty())
        return QString();
    return file + QLatin1Char('\n') + row.code + QLatin1Char('\n') + row.registrationTime;
}

// The columns two rows of one session differ in, the record file's place aside.
QStringList differingColumns(const SessionRow &a, const SessionRow &b)
{
    const QStringList names = sessionTableColumns();
    const QStringList fa = sessionTableFields(a);
    const QStringList fb = sessionTableFields(b);
    QStringList differ;
    for (qsizetype i = 0; i < names.size(); ++i) {
        const bool same
            = i == 0 ? QFileInfo(fa[i]).fileName() == QFileInfo(fb[i]).fileName() : fa[i] == fb[i];
        if (!same)
            differ << names[i];
    }
    return differ;
}

QString named(const SessionRow &row)
{
    if (!row.sessionId.isEmpty())
        return QStringLiteral("session %1").arg(row.sessionId);
    return QStringLiteral("the session of code %1 registered %2 (%3)")
        .arg(row.code, row.registrationTime, QFileInfo(row.recordFile).fileName());
}

} // namespace

MergedRows mergeSessions(const std::vector<SeenRow> &rows)
{
    MergedRows out;
    std::vector<bool> keep(rows.size(), true);
    QHash<QString, std::size_t> byId;
    QHash<QString, std::size_t> byKey;

    auto leftOut = [&](std::size_t dropped, std::size_t kept, const QString &why) {
        keep[dropped] = false;
        out.notes.push_back({ rows[dropped].where,
                              QStringLiteral("%1 is also at %2%3; this row is left out")
                                  .arg(named(rows[kept].row), rows[kept].where, why) });
    };
    auto conflict = [&](std::size_t i, std::size_t j, const QStringList &columns) {
        out.conflict = true;
        out.notes.push_back(
            { rows[i].where,
              QStringLiteral("%1 is also at %2 with other values (%3); both rows "
                             "are kept")
                  .arg(named(rows[i].row), rows[j].where, columns.join(QStringLiteral(", "))) });
    };

    for (std::size_t i = 0; i < rows.size(); ++i) {
        const SessionRow &row = rows[i].row;
        if (!row.sessionId.isEmpty()) {
            const auto seen = byId.constFind(row.sessionId);
            if (seen != byId.constEnd()) {
                const QStringList differ = differingColumns(rows[*seen].row, row);
                if (differ.isEmpty())
                    leftOut(i, *seen, QString());
                else
                    conflict(i, *seen, differ);
                continue;
            }
            byId.insert(row.sessionId, i);
        }
        const QString key = keyOf(row);
        if (key.isEmpty())
            continue;
        const auto seen = byKey.constFind(key);
        if (seen == byKey.constEnd()) {
            byKey.insert(key, i);
            continue;
        }
        const std::size_t j = *seen;
        // Two ids that differ are two sessions, whatever else agrees; so are two records of one file.
        if ((!rows[j].row.sessionId.isEmpty() && !row.sessionId.isEmpty()) || rows[j].file == rows[i].file)
            continue;
        if (rows[j].fromTable != rows[i].fromTable) {
            // The table's row has the full precision, and the columns a record lacks.
            const std::size_t record = rows[i].fromTable ? j : i;
            const std::size_t table = rows[i].fromTable ? i : j;
            leftOut(record, table, QStringLiteral(", from a table"));
            byKey.insert(key, table);
        } else if (const QStringList differ = differingColumns(rows[j].row, row); differ.isEmpty()) {
            leftOut(i, j, QString());
        } else {
            conflict(i, j, differ);
        }
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (keep[i])
            out.kept.push_back(i);
    }
    return out;
}
