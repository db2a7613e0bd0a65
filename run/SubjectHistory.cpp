#include "run/SubjectHistory.h"

#include "run/SessionsTableRows.h"

#include <QSet>

#include <algorithm>

namespace {

// A session ended at the instruction or the example never saw its variant's tasks; rows without
// ended_at come from versions that wrote rows at the test end only.
bool reachedTest(const SessionRow &row)
{
    return row.endedAt.isEmpty() || row.endedAt == QLatin1String(EndedAt::Test)
        || row.endedAt == QLatin1String(EndedAt::Closing);
}

QString sameCode(const QString &code)
{
    return code.trimmed().toCaseFolded();
}

// Spacing, case and ё as typed on another day: "Семёнов  И. И." is "семеновии.".
QString sameName(const QString &name)
{
    QString out;
    for (const QChar c : name.toCaseFolded()) {
        if (c.isSpace())
            continue;
        out += c == QChar(0x0451) ? QChar(0x0435) : c;
    }
    return out;
}

} // namespace

SubjectHistory subjectHistoryOfTables(const QByteArrayList &tables)
{
    SubjectHistory history;
    QSet<QString> seen;
    for (const QByteArray &bytes : tables) {
        for (const SessionTableRecord &record : readSessionTableRows(bytes).records) {
            const SessionRow &row = record.row;
            if (row.code.trimmed().isEmpty() || !reachedTest(row))
                continue;
            const QDateTime registered
                = QDateTime::fromString(row.registrationTime, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            if (!registered.isValid())
                continue;
            // A local table and the lab's shared one both hold the session.
            const QString key = !row.sessionId.isEmpty()
                ? row.sessionId
                : row.recordFile + QChar(0) + row.code + QChar(0) + row.registrationTime;
            if (seen.contains(key))
                continue;
            seen.insert(key);
            history.sessions.push_back({ row.code, row.name, row.variant, registered });
        }
    }
    return history;
}

HistoryLine historyLine(const SubjectHistory &history, const QString &code, const QString &name,
                        const QString &variant, const RegionalSettings &regional)
{
    HistoryLine line;
    const QString wanted = sameCode(code);
    if (wanted.isEmpty())
        return line;
    const PastSession *last = nullptr;
    int count = 0;
    bool variantGiven = false;
    for (const PastSession &session : history.sessions) {
        if (sameCode(session.code) != wanted)
            continue;
        ++count;
        variantGiven = variantGiven || session.variant == variant;
        if (!last || session.registrationTime > last->registrationTime)
            last = &session;
    }
    if (!last)
        return line;
    const QString when = last->registrationTime.date().toString(regional.ShortDateFormat);
    // Unbroken where the line wraps: "Вариант" never stands apart from its letter.
    const QString lastVariant = QString(last->variant).replace(QLatin1Char(' '), QChar(0x00A0));
    line.text = count == 1 ? QStringLiteral("Последнее обследование: %1, %2.").arg(when, lastVariant)
                           : QStringLiteral("Обследований: %1, последнее %2, %3.")
                                 .arg(QString::number(count), when, lastVariant);
    if (variantGiven)
        line.text += QStringLiteral("\nВыбранный вариант уже давался.");
    const QString typed = sameName(name);
    const bool nameDiffers
        = !typed.isEmpty() && !last->name.isEmpty() && !sameName(last->name).startsWith(typed);
    if (nameDiffers)
        line.text += QStringLiteral("\nФамилия И.О. отличается от прежней.");
    line.warning = variantGiven || nameDiffers;
    return line;
}
