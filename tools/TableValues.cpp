#include "tools/TableValues.h"

#include "run/SessionRow.h"

#include <QDate>
#include <QRegularExpression>
#include <QStringList>
#include <QTime>

#include <cmath>

ValueKind valueKindOf(const QString &column)
{
    static const QStringList text
        = { QStringLiteral("record_file"), QStringLiteral("code"), QStringLiteral("name"),
            QStringLiteral("variant"), QStringLiteral("station") };
    if (text.contains(column))
        return ValueKind::Text;
    if (column == QLatin1String("program_version"))
        return ValueKind::Version;
    if (column == QLatin1String("session_id"))
        return ValueKind::SessionId;
    if (column == QLatin1String("ended_at"))
        return ValueKind::Stage;
    return column.endsWith(QLatin1String("_time")) ? ValueKind::DateTime : ValueKind::Number;
}

std::optional<double> tableNumber(const QString &text)
{
    // Fixed point as the program writes it, or with an exponent as a spreadsheet may save it; never a
    // sign a spreadsheet could take for the start of a formula but the minus of a negative number.
    static const QRegularExpression form(QStringLiteral("^-?(\\d+(\\.\\d*)?|\\.\\d+)([eE][-+]?\\d+)?$"));
    if (!form.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok && std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

std::optional<DateTimeParts> tableDateTime(const QString &text)
{
    static const QRegularExpression form(
        QStringLiteral("^(\\d{4})-(\\d\\d)-(\\d\\d) (\\d\\d):(\\d\\d):(\\d\\d)$"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const DateTimeParts p { m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(),
                            m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt() };
    if (p.year < 1900 || !QDate(p.year, p.month, p.day).isValid()
        || !QTime::isValid(p.hour, p.minute, p.second))
        return std::nullopt;
    return p;
}

bool isOfKind(const QString &value, ValueKind kind)
{
    static const QRegularExpression version(QStringLiteral("^\\d+(\\.\\d+)*$"));
    static const QRegularExpression uuid(QStringLiteral("^[0-9a-f]{8}(-[0-9a-f]{4}){3}-[0-9a-f]{12}$"));
    switch (kind) {
    case ValueKind::Text:
        return true;
    case ValueKind::Version:
        return version.match(value).hasMatch();
    case ValueKind::Number:
        return tableNumber(value).has_value();
    case ValueKind::DateTime:
        return tableDateTime(value).has_value();
    case ValueKind::SessionId:
        return uuid.match(value).hasMatch();
    case ValueKind::Stage:
        for (const char *word : EndedAt::words) {
            if (value == QLatin1String(word))
                return true;
        }
        return false;
    }
    return false;
}
