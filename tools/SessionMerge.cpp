#include "tools/SessionMerge.h"

#include <QFileInfo>

#include <optional>
#include <utility>

namespace {

const qsizetype CodeColumn = sessionTableColumns().indexOf(QStringLiteral("code"));
const qsizetype RegistrationColumn = sessionTableColumns().indexOf(QStringLiteral("registration_time"));
const qsizetype IdColumn = sessionTableColumns().indexOf(QStringLiteral("session_id"));
const qsizetype ColumnCount = sessionTableColumns().size();

// The record file's name without its folder, as QFileInfo gives it, without making one for each row.
QString fileNameOf(QStringView path)
{
    return path.sliced(path.lastIndexOf(QLatin1Char('/')) + 1).toString();
}

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    return -1;
}

// FNV-1a over UTF-16 units: the same for a text and for its ASCII bytes.
constexpr std::uint64_t FnvPrime = 0x100000001b3ULL;

char16_t unitOf(QChar c)
{
    return c.unicode();
}

char16_t unitOf(char c)
{
    return char16_t(static_cast<unsigned char>(c));
}

} // namespace

template<typename Units> void SessionKeysBuilder::addUnits(Units value)
{
    for (const auto c : value) {
        const char16_t u = unitOf(c);
        m_hash = (m_hash ^ (u & 0xFF)) * FnvPrime;
        m_hash = (m_hash ^ (u >> 8)) * FnvPrime;
    }
    // A unit no text holds between fields: "a","bc" and "ab","c" differ.
    m_hash = (m_hash ^ 0xFF) * FnvPrime;
    m_hash = (m_hash ^ 0xFF) * FnvPrime;
    ++m_column;
}

void SessionKeysBuilder::keep(const QString &value)
{
    if (m_column == 0)
        m_keys.fileName = fileNameOf(value);
    else if (m_column == CodeColumn)
        m_keys.code = value;
    else if (m_column == RegistrationColumn)
        m_keys.registrationTime = value;
    else if (m_column == IdColumn)
        m_keys.sessionId = value;
}

void SessionKeysBuilder::add(QStringView value)
{
    const bool key
        = m_column == 0 || m_column == CodeColumn || m_column == RegistrationColumn || m_column == IdColumn;
    if (key)
        keep(value.toString());
    addUnits(m_column == 0 ? QStringView(m_keys.fileName) : value);
}

void SessionKeysBuilder::addAscii(QByteArrayView value)
{
    const bool key
        = m_column == 0 || m_column == CodeColumn || m_column == RegistrationColumn || m_column == IdColumn;
    if (key)
        keep(QString::fromLatin1(value));
    if (m_column == 0)
        addUnits(QStringView(m_keys.fileName));
    else
        addUnits(value);
}

SessionKeys SessionKeysBuilder::take()
{
    // A table of earlier columns: its later fields are empty.
    while (m_column < ColumnCount)
        addUnits(QStringView());
    m_keys.values = m_hash;
    SessionKeys out = std::move(m_keys);
    *this = SessionKeysBuilder();
    return out;
}

SessionKeys sessionKeysOf(const SessionRow &row)
{
    SessionKeysBuilder keys;
    for (const QString &field : sessionTableFields(row))
        keys.add(field);
    return keys.take();
}

QString sessionName(const SessionKeys &keys)
{
    if (!keys.sessionId.isEmpty())
        return QStringLiteral("session %1").arg(keys.sessionId);
    return QStringLiteral("the session of code %1 registered %2 (%3)")
        .arg(keys.code, keys.registrationTime, keys.fileName);
}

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

SessionIndex::SessionIndex(std::function<bool(std::uint32_t, std::uint32_t)> samePath)
    : m_samePath(std::move(samePath))
{
}

// A session id of the UUID form is its own 128 bits; any other text, and the record file's name, code
// and time, a 128-bit hash of it, which two different keys share with a chance of about N² / 2^129.
SessionIndex::Key SessionIndex::keyOf(const QString &text, bool *uuid)
{
    if (uuid) {
        // The lowercase 8-4-4-4-12 form the program writes, read by hand: one for every row.
        Key k;
        int digits = 0;
        *uuid = text.size() == 36;
        for (qsizetype i = 0; *uuid && i < text.size(); ++i) {
            if (i == 8 || i == 13 || i == 18 || i == 23) {
                *uuid = text.at(i) == QLatin1Char('-');
                continue;
            }
            const int d = hexDigit(text.at(i));
            *uuid = d >= 0;
            std::uint64_t &half = digits < 16 ? k.high : k.low;
            half = (half << 4) | std::uint64_t(d & 0xF);
            ++digits;
        }
        if (*uuid)
            return k;
    }
    const auto *data = reinterpret_cast<const char *>(text.constData());
    const auto size = std::size_t(text.size()) * sizeof(QChar);
    return { qHashBits(data, size, 0x9e3779b97f4a7c15ULL), qHashBits(data, size, 0xc2b2ae3d27d4eb4fULL) };
}

QString SessionIndex::nameOf(const Entry &e, const SessionKeys &same) const
{
    if (!e.hasId)
        return sessionName(same); // the key agrees: its code, time and file name are these
    if (!e.idIsUuid)
        return QString(); // the caller reads the kept row again
    const QString hex = QStringLiteral("%1%2")
                            .arg(e.id.high, 16, 16, QLatin1Char('0'))
                            .arg(e.id.low, 16, 16, QLatin1Char('0'));
    return QStringLiteral("session %1-%2-%3-%4-%5")
        .arg(hex.first(8), hex.sliced(8, 4), hex.sliced(12, 4), hex.sliced(16, 4), hex.sliced(20));
}

SessionVerdict SessionIndex::offer(const SessionKeys &keys, const RowPlace &place)
{
    SessionVerdict out;
    const auto sameSession = [&](std::uint32_t j, bool overRecord) {
        const Entry &e = m_kept[j];
        out.other = e.place;
        out.overRecord = overRecord;
        out.kind = overRecord || e.values == keys.values ? SessionVerdict::LeftOut : SessionVerdict::Conflict;
        if (out.kind == SessionVerdict::LeftOut)
            out.otherName = nameOf(e, keys);
        return out;
    };

    const bool hasId = !keys.sessionId.isEmpty();
    Entry entry { {}, keys.values, place, hasId, false };
    std::optional<std::uint32_t> self; // this row's entry, once it is indexed
    const auto indexed = [&]() {
        if (!self) {
            self = std::uint32_t(m_kept.size());
            m_kept.push_back(entry);
        }
        return *self;
    };
    if (hasId) {
        entry.id = keyOf(keys.sessionId, &entry.idIsUuid);
        const auto seen = m_byId.constFind(entry.id);
        if (seen != m_byId.constEnd())
            return sameSession(*seen, false);
        m_byId.insert(entry.id, indexed());
    }
    if (keys.fileName.isEmpty() || keys.code.isEmpty() || keys.registrationTime.isEmpty())
        return out;
    const Key key
        = keyOf(keys.fileName + QLatin1Char('\n') + keys.code + QLatin1Char('\n') + keys.registrationTime);
    const auto seen = m_byKey.constFind(key);
    if (seen == m_byKey.constEnd()) {
        m_byKey.insert(key, indexed());
        return out;
    }
    const Entry &e = m_kept[*seen];
    // Two ids that differ are two sessions, whatever else agrees; so are two records of one file.
    if ((e.hasId && hasId) || m_samePath(e.place.input, place.input))
        return out;
    // Every table is read before any record: the kept row is the table's when either is.
    return sameSession(*seen, e.place.fromTable != place.fromTable);
}
