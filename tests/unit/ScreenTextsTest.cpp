#include "run/ScreenTexts.h"

#include <gtest/gtest.h>

// The registration's layout line, for each layout as the window system names it and each kind of
// name; the name box types Russian letters itself wherever the desktop is off Russian.
TEST(KeyboardLayoutLine, NamesTheLayoutAndWhatTheNameBoxTypes)
{
    const QString byPosition = QStringLiteral("\nФамилия И.О. вводится русскими буквами");
    const struct
    {
        const char *layout;
        NameLetters letters;
        QString text;
        bool green, russianByKeyPosition;
    } cases[] = {
        { "ru", NameLetters::Russian, QStringLiteral("Раскладка клавиатуры: русская"), true, false },
        { "Russian", NameLetters::Russian, QStringLiteral("Раскладка клавиатуры: русская"), true, false },
        { "us", NameLetters::Russian, QStringLiteral("Раскладка клавиатуры: английская (US)") + byPosition,
          true, true },
        { "English (US)", NameLetters::Russian,
          QStringLiteral("Раскладка клавиатуры: английская (US)") + byPosition, true, true },
        // A layout without a Russian name here: its code, in capitals.
        { "de", NameLetters::Russian, QStringLiteral("Раскладка клавиатуры: DE") + byPosition, true, true },
        { " fr ", NameLetters::Russian, QStringLiteral("Раскладка клавиатуры: FR") + byPosition, true, true },
        // Not known: no line, and the keys as they come.
        { "", NameLetters::Russian, QString(), false, false },
        { " ", NameLetters::Latin, QString(), false, false },
        { "ru", NameLetters::Latin,
          QStringLiteral("Раскладка клавиатуры: русская\nФамилию И.О. вводите латиницей"), false, false },
        { "us", NameLetters::Latin, QStringLiteral("Раскладка клавиатуры: английская (US)"), true, false },
        { "de", NameLetters::Latin, QStringLiteral("Раскладка клавиатуры: DE"), true, false },
    };
    for (const auto &c : cases) {
        const KeyboardLayoutLine line = keyboardLayoutLine(QString::fromUtf8(c.layout), c.letters);
        SCOPED_TRACE(std::string(c.layout) + (c.letters == NameLetters::Latin ? ", Latin" : ", Russian"));
        EXPECT_EQ(line.text, c.text);
        EXPECT_EQ(line.green, c.green);
        EXPECT_EQ(line.russianByKeyPosition, c.russianByKeyPosition);
    }
}

TEST(KeyboardLayoutLine, RegistrationSwitchesToRussianOnlyForARussianName)
{
    EXPECT_STREQ(registrationLayoutId(NameLetters::Russian), "00000419");
    EXPECT_EQ(registrationLayoutId(NameLetters::Latin), nullptr);
}
