/*
 * Serialises named integer or text settings into one byte string: a header with byte order, serial
 * and count, then one record per setting, with names and texts zero-padded so that the next field
 * starts on a multiple of four.
 */
#pragma once
// XSETTINGS properties as a settings daemon writes them, for the tests and their stand-in daemon.

#include <QByteArray>

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

struct XSetting
{
    std::string name;
    std::variant<std::int32_t, std::string> value;
};

inline QByteArray xsettingsBlob(const std::vector<XSetting> &settings, bool msbFirst = false)
{
    QByteArray out;
    auto card = [&](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            // Four bytes of the value 7 come out as 07 00 00 00, or as 00 00 00 07 with msbFirst.
            const int shift = 8 * (msbFirst ? bytes - 1 - i : i);
            out.append(static_cast<char>((v >> shift) & 0xff));
        }
    };
    // Alignment counts from the blob's start: a 23-byte name after the 12-byte header and four
    // record bytes ends at 39 and gets one zero.
    auto pad = [&] {
        while (out.size() % 4)
            out.append('\0');
    };
    out.append(static_cast<char>(msbFirst ? 1 : 0));
    out.append(3, '\0');
    card(7, 4); // serial
    card(static_cast<std::uint32_t>(settings.size()), 4);
    for (const XSetting &s : settings) {
        const bool text = std::holds_alternative<std::string>(s.value);
        card(text ? 1 : 0, 1);
        out.append('\0');
        card(static_cast<std::uint32_t>(s.name.size()), 2);
        out.append(s.name.data(), static_cast<qsizetype>(s.name.size()));
        pad();
        card(0, 4); // last change
        if (text) {
            const std::string &v = std::get<std::string>(s.value);
            card(static_cast<std::uint32_t>(v.size()), 4);
            out.append(v.data(), static_cast<qsizetype>(v.size()));
            pad();
        } else {
            card(static_cast<std::uint32_t>(std::get<std::int32_t>(s.value)), 4);
        }
    }
    return out;
}
