/*
 * Covers small conversions between what the windowing system or Qt reports and the numbers the
 * program works with: pointer positions, keyboard groups, separator keys and virtual key codes.
 * Each is tested as a plain function or value with made-up input, so no display or keyboard is
 * needed.
 */
#include "platform/core/KeyboardGroup.h"
#include "platform/core/PointerPosition.h"
#include "platform/core/SeparatorKeys.h"
#include "platform/core/VirtualKeys.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(PointerPosition, NormalisesLikeTheAbsoluteMouseMove)
{
    struct Row
    {
        QSize screen;
        std::uint16_t x, y;
        // Wider than the input, because a point beyond the screen gives more than 16 bits can
        // hold, such as 81919.
        std::uint32_t nx, ny;
    };
    // The results fit position * 65535 / size, rounded to nearest: 120 * 65535 / 768 = 10239.84
    // gives 10240, where cutting off would give 10239.
    const Row rows[] = {
        { { 1024, 768 }, 1000, 120, 63999, 10240 },
        { { 1280, 1024 }, 1000, 120, 51199, 7680 },
        { { 1920, 1080 }, 1000, 120, 34133, 7282 },
        // Right of the screen: passed on unchanged.
        { { 800, 600 }, 1000, 120, 81919, 13107 },
        { { 1024, 768 }, 0, 0, 0, 0 },
    };
    for (const Row &r : rows) {
        const NormalisedPoint p = normalisedPointerPosition(r.x, r.y, r.screen);
        EXPECT_EQ(p.nx, r.nx) << r.screen.width();
        EXPECT_EQ(p.ny, r.ny) << r.screen.height();
    }
}

TEST(KeyboardLayout, PicksTheGroupOfTheLayout)
{
    struct Row
    {
        QStringList names;
        QStringList symbols;
        const char *layout;
        int group;
    };
    // The result is the position in the lists, so the same layout id gives 0 or 1 depending on the
    // order. It is -1 when no group fits.
    const Row rows[] = {
        { { "English (US)", "Russian" }, { "us", "ru" }, "00000409", 0 },
        { { "English (US)", "Russian" }, { "us", "ru" }, "00000419", 1 },
        { { "Russian", "English (US)" }, { "ru", "us" }, "00000409", 1 },
        { { "German", "Russian" }, { "de", "ru" }, "00000419", 1 },
        // No such group: nothing happens.
        { { "English (US)" }, { "us" }, "00000419", -1 },
        { { "German" }, { "de" }, "00000409", -1 },
        // Names missing, symbols known.
        { {}, { "us", "ru" }, "00000419", 1 },
        { {}, {}, "00000409", -1 },
        // Unknown layout id.
        { { "English (US)" }, { "us" }, "00000407", -1 },
    };
    for (const Row &r : rows)
        EXPECT_EQ(chooseXkbGroup(r.names, r.symbols, QString::fromLatin1(r.layout)), r.group)
            << r.names.join(',').toStdString() << " " << r.layout;
}

TEST(SeparatorKeys, AreTheCommaAndPointKeysAndTheKeypadSeparatorByName)
{
    // Names as the server sends them, padded with NULs to four bytes, from key code 57 on.
    const QList<QByteArray> names = {
        QByteArray("AB06", 4),     QByteArray("AB07", 4), QByteArray("AB08", 4), QByteArray("AB09", 4),
        QByteArray("AB10", 4),     QByteArray("RTSH", 4), QByteArray("KPMU", 4), QByteArray("LALT", 4),
        QByteArray("KPDL", 4),     QByteArray("KPDC", 4), QByteArray("ab09", 4), QByteArray("AB0\0", 4),
        QByteArray("\0\0\0\0", 4),
    };
    // A key's code is the first code plus its place in the list: AB08 is at place 2, so 59, AB09
    // gives 60 and KPDL gives 65. The lower-case name, KPDC and the cut-off "AB0" must not match.
    EXPECT_EQ(SeparatorKeys::fromKeyNames(57, names).codes(), (QList<std::uint32_t> { 59, 60, 65 }));
    EXPECT_TRUE(isSeparatorKeyName("KPDL"));
    EXPECT_FALSE(isSeparatorKeyName(""));
    // No key code is no key.
    EXPECT_FALSE(SeparatorKeys({ 0, 60 }).contains(0));
    // The zero in the list is passed over without losing the real code next to it.
    EXPECT_TRUE(SeparatorKeys({ 0, 60 }).contains(60));
    EXPECT_FALSE(SeparatorKeys({ 60 }).contains(61));
}

TEST(VirtualKeys, MapTheKeysTheHandlersLookAt)
{
    // The main Enter key and the one on the keypad must end in the same code, since Qt tells them
    // apart.
    EXPECT_EQ(virtualKeyFromQt(Qt::Key_Return), VK_RETURN);
    EXPECT_EQ(virtualKeyFromQt(Qt::Key_Enter), VK_RETURN);
    EXPECT_EQ(virtualKeyFromQt(Qt::Key_Escape), VK_ESCAPE);
    EXPECT_EQ(virtualKeyFromQt(Qt::Key_F1), VK_F1);
    EXPECT_EQ(virtualKeyFromQt(Qt::Key_Left), VK_LEFT);
    EXPECT_EQ(virtualKeyFromQt(Qt::Key_Right), VK_RIGHT);
    // Letters and digits map to their ASCII codes.
    EXPECT_EQ(virtualKeyFromQt(Qt::Key_A), 65);
    EXPECT_EQ(virtualKeyFromQt(Qt::Key_5), 53);
    // Modifiers are independent bits, so all three held together give the three flags combined.
    EXPECT_EQ(shiftStateFromQt(Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier),
              ssShift | ssAlt | ssCtrl);
    EXPECT_EQ(shiftStateFromQt(Qt::AltModifier), ssAlt);
}
