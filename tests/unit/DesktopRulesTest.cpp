/*
 * Pins the desktop rules that are plain functions of their input and need no display: scaling a
 * pointer position, choosing a keyboard group, finding the separator keys, translating Qt keys and
 * typing Russian letters by key position. Most are checked as tables of inputs and results, with
 * the unmatched cases among them. Key names follow the XKB scheme, a row code and a two-digit
 * place, and may arrive padded with NULs.
 */
#include "desktop/core/KeyboardGroup.h"
#include "desktop/core/PointerPosition.h"
#include "desktop/core/RussianLayout.h"
#include "desktop/core/SeparatorKeys.h"
#include "desktop/core/VirtualKeys.h"

#include <gtest/gtest.h>

using namespace platform;

// Each coordinate is scaled by 65535 over the screen size and rounded to nearest: 1000 * 65535 /
// 1024 = 63999.02 gives 63999, and 120 * 65535 / 768 = 10239.84 gives 10240.
TEST(PointerPosition, NormalisesLikeTheAbsoluteMouseMove)
{
    struct Row
    {
        QSize screen;
        std::uint16_t x, y;
        // Wider than the inputs because a point off the screen can exceed 65535, as 81919 does for
        // x = 1000 on a width of 800.
        std::uint32_t nx, ny;
    };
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

// The group is the layout's position in the server's lists, so swapping the two entries swaps the
// answer. A result of -1 means no match; another language is not taken as a substitute.
TEST(KeyboardLayout, PicksTheGroupOfTheLayout)
{
    struct Row
    {
        QStringList names;
        QStringList symbols;
        const char *layout;
        int group;
    };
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
    // The names and layout are appended to the message because the loop would otherwise not say
    // which row failed.
    for (const Row &r : rows)
        EXPECT_EQ(chooseXkbGroup(r.names, r.symbols, QString::fromLatin1(r.layout)), r.group)
            << r.names.join(',').toStdString() << " " << r.layout;
}

// A code is the first key code plus the index in the list: AB08 at index 2 is 57 + 2 = 59, AB09 is
// 60, and KPDL at index 8 is 65. The lower-case, shortened and all-NUL names must match nothing.
TEST(SeparatorKeys, AreTheCommaAndPointKeysAndTheKeypadSeparatorByName)
{
    // Names as the server sends them, padded with NULs to four bytes, from key code 57 on.
    const QList<QByteArray> names = {
        QByteArray("AB06", 4),     QByteArray("AB07", 4), QByteArray("AB08", 4), QByteArray("AB09", 4),
        QByteArray("AB10", 4),     QByteArray("RTSH", 4), QByteArray("KPMU", 4), QByteArray("LALT", 4),
        QByteArray("KPDL", 4),     QByteArray("KPDC", 4), QByteArray("ab09", 4), QByteArray("AB0\0", 4),
        QByteArray("\0\0\0\0", 4),
    };
    EXPECT_EQ(SeparatorKeys::fromKeyNames(57, names).codes(), (QList<std::uint32_t> { 59, 60, 65 }));
    EXPECT_TRUE(isSeparatorKeyName("KPDL"));
    EXPECT_FALSE(isSeparatorKeyName(""));
    // No key code is no key.
    EXPECT_FALSE(SeparatorKeys({ 0, 60 }).contains(0));
    // Dropping the zero must not drop the real code listed beside it.
    EXPECT_TRUE(SeparatorKeys({ 0, 60 }).contains(60));
    EXPECT_FALSE(SeparatorKeys({ 60 }).contains(61));
}

// Both Enter keys map to one code, so handlers need a single test for them. Letters and digits
// take their ASCII values, 65 for A and 53 for 5.
TEST(VirtualKeys, MapTheKeysTheHandlersLookAt)
{
    EXPECT_EQ(virtualKeyFromQt(Qt::Key_Return), VK_RETURN);
    EXPECT_EQ(virtualKeyFromQt(Qt::Key_Enter), VK_RETURN);
    EXPECT_EQ(virtualKeyFromQt(Qt::Key_Escape), VK_ESCAPE);
    EXPECT_EQ(virtualKeyFromQt(Qt::Key_F1), VK_F1);
    EXPECT_EQ(virtualKeyFromQt(Qt::Key_Left), VK_LEFT);
    EXPECT_EQ(virtualKeyFromQt(Qt::Key_Right), VK_RIGHT);
    EXPECT_EQ(virtualKeyFromQt(Qt::Key_A), 65);
    EXPECT_EQ(virtualKeyFromQt(Qt::Key_5), 53);
    EXPECT_EQ(shiftStateFromQt(Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier),
              ssShift | ssAlt | ssCtrl);
    // One modifier alone must not bring in the flags of the others.
    EXPECT_EQ(shiftStateFromQt(Qt::AltModifier), ssAlt);
}

// The Russian layout by key position, row by row as the keyboard has them.
TEST(RussianLayout, GivesTheLettersOfTheKeysPlaces)
{
    const struct
    {
        const char *row; // the XKB names' row
        int keys;
        const char16_t *small, *capital;
    } rows[] = {
        { "AD", 12, u"йцукенгшщзхъ", u"ЙЦУКЕНГШЩЗХЪ" },
        { "AC", 11, u"фывапролджэ", u"ФЫВАПРОЛДЖЭ" },
        { "AB", 10, u"ячсмитьбю.", u"ЯЧСМИТЬБЮ," },
    };
    for (const auto &r : rows) {
        const QString small = QString::fromUtf16(r.small), capital = QString::fromUtf16(r.capital);
        // Guards the indexing below: each letter is one UTF-16 unit, so the row string must be as
        // long as the number of keys.
        ASSERT_EQ(small.size(), r.keys);
        for (int i = 0; i < r.keys; ++i) {
            // Builds the padded name, so place 1 of row AD becomes AD01 and place 12 becomes AD12.
            const QByteArray name = QByteArray(r.row) + QByteArray::number(i + 1).rightJustified(2, '0');
            EXPECT_EQ(russianLayoutCharacter(name, false, false), small[i]) << name.constData();
            EXPECT_EQ(russianLayoutCharacter(name, true, false), capital[i]) << name.constData();
        }
    }
    // This key lies outside the three letter rows and needs a case of its own.
    EXPECT_EQ(russianLayoutCharacter("TLDE", false, false), QChar(u'ё'));
    EXPECT_EQ(russianLayoutCharacter("TLDE", true, false), QChar(u'Ё'));
    // The server pads a name to four bytes.
    EXPECT_EQ(russianLayoutCharacter(QByteArrayView("AD01\0", 5), false, false), QChar(u'й'));
}

// For letters Caps Lock and Shift cancel each other. AB10 carries punctuation, so Caps Lock leaves
// it alone and only Shift turns the point into a comma.
TEST(RussianLayout, CapsLockTurnsTheLettersAndShiftTurnsThemBack)
{
    const struct
    {
        const char *key;
        bool shift, capsLock;
        char16_t typed;
    } cases[] = {
        { "AB05", false, true, u'И' }, { "AB05", true, true, u'и' },  { "TLDE", false, true, u'Ё' },
        { "TLDE", true, true, u'ё' },  { "AB10", false, true, u'.' }, { "AB10", true, true, u',' },
    };
    for (const auto &c : cases)
        EXPECT_EQ(russianLayoutCharacter(c.key, c.shift, c.capsLock), QChar(c.typed))
            << c.key << " shift " << c.shift << " caps " << c.capsLock;
}

// Digits, space, the keys right of the letters and the keypad type what the desktop's layout gives.
TEST(RussianLayout, LeavesTheOtherKeysToTheDesktopsLayout)
{
    // No value means the caller gets no character from this layout. AD13 and AB11 lie just past
    // the ends of their rows, while the last three names fail by case, emptiness or length.
    for (const char *name :
         { "AE01", "AE11", "SPCE", "BKSL", "LSGT", "KPDL", "AD13", "AB11", "ad01", "", "AD1" })
        for (bool shift : { false, true })
            EXPECT_EQ(russianLayoutCharacter(name, shift, false), std::nullopt) << name << " shift " << shift;
}
