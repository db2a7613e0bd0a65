#pragma once
// The keys that type the answer field's decimal separator whatever the keyboard group: the main
// block's "," and "." keys and the keypad's separator, known by their XKB key names. With the Russian
// group active the first two type "б" and "ю", which a number never holds.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <cstdint>

namespace platform {

// Whether an XKB key name ("AB08", "AB09", "KPDL") is a separator key's; the server pads a name with
// NULs to four bytes.
bool isSeparatorKeyName(QByteArrayView name);

// The key codes of the separator keys in one keymap. Code 0 (no key code, as where events carry none)
// is never one of them.
class SeparatorKeys
{
public:
    SeparatorKeys() = default;
    explicit SeparatorKeys(const QList<std::uint32_t> &codes);
    // From a keymap's names: names[i] names key code firstCode + i.
    static SeparatorKeys fromKeyNames(std::uint32_t firstCode, const QList<QByteArray> &names);

    bool contains(std::uint32_t keyCode) const;
    const QList<std::uint32_t> &codes() const { return m_codes; }

private:
    QList<std::uint32_t> m_codes;
};

} // namespace platform
