/*
 * Works out the interface scaling that Qt has not applied by itself. One function looks up an
 * integer in the binary XSETTINGS block, another reads the dpi from the X resources text, and the
 * last weighs a scaling factor against a dpi. The two readers return nothing on absent or
 * malformed input, for which the last has defaults.
 */
#include "platform/core/XSettings.h"

#include <QByteArray>
#include <QList>

#include <cstdint>

namespace platform {

namespace {

// A cursor over the block in the given byte order. skip() and card() check the remaining length
// and leave the position alone on failure.
class Reader
{
public:
    Reader(QByteArrayView data, bool msbFirst) : m_data(data), m_msbFirst(msbFirst) { }

    bool skip(qsizetype n)
    {
        if (n < 0 || m_at + n > m_data.size())
            return false;
        m_at += n;
        return true;
    }
    std::optional<std::uint32_t> card(int bytes)
    {
        if (m_at + bytes > m_data.size())
            return std::nullopt;
        std::uint32_t v = 0;
        for (int i = 0; i < bytes; ++i) {
            const auto b = static_cast<std::uint8_t>(m_data[m_at + (m_msbFirst ? i : bytes - 1 - i)]);
            v = (v << 8) | b;
        }
        m_at += bytes;
        return v;
    }
    // Neither checks nor advances: n must be at most left().
    QByteArrayView bytes(qsizetype n) const { return m_data.sliced(m_at, n); }
    qsizetype left() const { return m_data.size() - m_at; }

private:
    QByteArrayView m_data;
    bool m_msbFirst;
    qsizetype m_at = 0;
};

constexpr qsizetype padded(qsizetype n)
{
    // Rounds up to a multiple of four: 5 gives 8, 8 stays 8.
    return (n + 3) & ~qsizetype(3);
}

} // namespace

std::optional<int> xsettingsInteger(QByteArrayView settings, QByteArrayView name)
{
    if (settings.size() < 12)
        return std::nullopt;
    Reader r(settings, settings[0] != 0);
    r.skip(4);
    r.card(4); // serial
    const std::optional<std::uint32_t> count = r.card(4);
    // A count beyond what the data holds ends at the first read that fails.
    for (std::uint32_t i = 0; count && i < *count; ++i) {
        const std::optional<std::uint32_t> type = r.card(1);
        r.skip(1);
        const std::optional<std::uint32_t> nameLength = r.card(2);
        if (!type || !nameLength || padded(*nameLength) > r.left())
            return std::nullopt;
        // Compared before the skip, since bytes() looks at the current position; the card after
        // the name is the setting's own serial.
        const bool wanted = r.bytes(*nameLength) == name;
        if (!r.skip(padded(*nameLength)) || !r.card(4))
            return std::nullopt;
        switch (*type) {
        case 0: {
            const std::optional<std::uint32_t> value = r.card(4);
            if (!value)
                return std::nullopt;
            if (wanted)
                return static_cast<std::int32_t>(*value);
            break;
        }
        case 1: {
            const std::optional<std::uint32_t> length = r.card(4);
            if (!length || !r.skip(padded(*length)))
                return std::nullopt;
            if (wanted)
                return std::nullopt;
            break;
        }
        case 2:
            if (!r.skip(8) || wanted)
                return std::nullopt;
            break;
        default:
            return std::nullopt;
        }
    }
    return std::nullopt;
}

std::optional<double> resourceDpi(QByteArrayView resources)
{
    const QByteArray text(resources.data(), resources.size());
    for (const QByteArray &line : text.split('\n')) {
        const QByteArray t = line.trimmed();
        if (!t.startsWith("Xft.dpi:"))
            continue;
        // The first such line decides, even when its number cannot be read.
        bool ok = false;
        const double dpi = t.mid(8).trimmed().toDouble(&ok);
        return ok && dpi > 0 ? std::optional<double>(dpi) : std::nullopt;
    }
    return std::nullopt;
}

int scaleQtMisses(std::optional<int> windowScalingFactor, std::optional<double> qtDpi)
{
    if (!windowScalingFactor || *windowScalingFactor <= 1 || *windowScalingFactor > 8)
        return 1;
    // A dpi near 96 x factor was set to scale by itself (large text aside), and Qt follows it already.
    const double dpi = qtDpi.value_or(96.0);
    // With factor 2 the limit is 96 x 2 x 15 / 16 = 180: a dpi of 192 gives 1, while 96, or 120
    // from larger text, gives 2.
    return dpi >= 96.0 * *windowScalingFactor * 15 / 16 ? 1 : *windowScalingFactor;
}

} // namespace platform
