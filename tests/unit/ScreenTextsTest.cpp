#include "run/ScreenTexts.h"

#include <gtest/gtest.h>

// The registration's layout line, for each layout as the window system names it.
TEST(KeyboardLayoutLine, NamesTheLayout)
{
    const QString other = QStringLiteral("\nФамилию И.О. вводите в русской");
    const struct
    {
        const char *layout;
        QString text;
        bool russian;
    } cases[] = {
        { "ru", QStringLiteral("Раскладка клавиатуры: русская"), true },
        { "Russian", QStringLiteral("Раскладка клавиатуры: русская"), true },
        { "us", QStringLiteral("Раскладка клавиатуры: английская (US)") + other, false },
        { "English (US)", QStringLiteral("Раскладка клавиатуры: английская (US)") + other, false },
        // A layout without a Russian name here: its code, in capitals.
        { "de", QStringLiteral("Раскладка клавиатуры: DE") + other, false },
        { " fr ", QStringLiteral("Раскладка клавиатуры: FR") + other, false },
        // Not known: no line.
        { "", QString(), false },
        { " ", QString(), false },
    };
    for (const auto &c : cases) {
        const KeyboardLayoutLine line = keyboardLayoutLine(QString::fromUtf8(c.layout));
        SCOPED_TRACE(c.layout);
        EXPECT_EQ(line.text, c.text);
        EXPECT_EQ(line.russian, c.russian);
    }
}
