/*
 * Collects the key codes of a keymap's separator keys by their XKB names, so that a key press can
 * later be tested by code alone.
 */
#include "desktop/core/SeparatorKeys.h"

#include "desktop/core/XkbKeyName.h"

namespace platform {

bool isSeparatorKeyName(QByteArrayView name)
{
    const QByteArrayView bare = bareXkbKeyName(name);
    return bare == "AB08" || bare == "AB09" || bare == "KPDL";
}

SeparatorKeys::SeparatorKeys(const QList<std::uint32_t> &codes)
{
    // Zeros and repeats are dropped here, so the stored codes are distinct and keep their first
    // order.
    for (std::uint32_t c : codes)
        if (c != 0 && !m_codes.contains(c))
            m_codes << c;
}

SeparatorKeys SeparatorKeys::fromKeyNames(std::uint32_t firstCode, const QList<QByteArray> &names)
{
    QList<std::uint32_t> codes;
    // With firstCode 8, a match at names[51] gives code 59.
    for (qsizetype i = 0; i < names.size(); ++i)
        if (isSeparatorKeyName(names[i]))
            codes << firstCode + static_cast<std::uint32_t>(i);
    return SeparatorKeys(codes);
}

bool SeparatorKeys::contains(std::uint32_t keyCode) const
{
    return keyCode != 0 && m_codes.contains(keyCode);
}

} // namespace platform
