/*
 * Drives the form with key and mouse events from the about box through code, name and variant to
 * the instruction screen, and checks what each step leaves in the session, the record, the focus
 * and the desktop calls. The stage goes from BeforeRegistration to SubjectData when the boxes are
 * revealed, and to InstructionToTest when Enter finds both code and name. The fixture's desktop
 * object logs the calls made to it and supplies the layout and Caps Lock state that a test sets.
 * The later fixtures add the key names of a US keyboard, so that the name box can be tested on
 * physical keys and not only on their text.
 */
#include "FormFixture.h"

#include "widgets/CurrencyEdit.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>

using Registration = FormFixture;

TEST_F(Registration, AboutBoxFromTheWindowMenuIsCentredAndItsEnterStartsTheSubjectDataStep)
{
    ASSERT_TRUE(chooseWindowMenuItem(QStringLiteral("О программе")));
    ASSERT_TRUE(about->isVisible());
    const QRect screen = about->screen()->geometry();
    // Two pixels of slack, since QRect::center() rounds for even sizes and the frame and the
    // screen may round differently.
    EXPECT_LE(std::abs(about->frameGeometry().center().x() - screen.center().x()), 2);
    EXPECT_LE(std::abs(about->frameGeometry().center().y() - screen.center().y()), 2);
    // Emptied here so that the list compared below holds only what Enter on the about box causes,
    // in its order: the layout first, then keepAwake.
    desktop.calls.clear();

    QTest::keyClick(about->windowHandle(), Qt::Key_Return);
    EXPECT_FALSE(about->isVisible());
    for (const char *name : { "gbVariant", "GroupBoxUser", "GroupBoxPasswrd", "BtnEnter", "BtnExit" })
        EXPECT_TRUE(find<QWidget>(name)->isVisible()) << name;
    EXPECT_EQ(QApplication::focusWidget(), control<QLineEdit>(form, QStringLiteral("EditUser")));
    const QStringList calls
        = { QStringLiteral("lockKeyboardLayout(00000419)"), QStringLiteral("keepAwake(1)") };
    EXPECT_EQ(desktop.calls, calls);
    EXPECT_EQ(desktop.activeLayout, QStringLiteral("00000419"));
    EXPECT_EQ(form->session().stage(), Stage::SubjectData);
    EXPECT_EQ(form->session().run().RegistrationStep, 1);
    // The titles tell which box is which, against the names: EditUser takes the subject's code and
    // EditPassword the surname and initials.
    EXPECT_EQ(control<QGroupBox>(form, QStringLiteral("GroupBoxUser"))->title(),
              QStringLiteral("Введите код обследуемого"));
    EXPECT_EQ(control<QGroupBox>(form, QStringLiteral("GroupBoxPasswrd"))->title(),
              QStringLiteral("Введите Фамилию И.О. обследуемого"));
    EXPECT_EQ(control<QComboBox>(form, QStringLiteral("cbVariant"))->currentText(),
              QStringLiteral("Вариант A"));
}

TEST_F(Registration, CompletionWritesTheHeaderAndShowsTheInstruction)
{
    registerSubject(QStringLiteral("17"), QStringLiteral("Петров П.П."));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("ЗОРД - Тест Devazezavez irar   Вариант A"));
    // The header is exactly these four lines in this order, with the code once inside the second
    // line and once alone. Other tests count on the four.
    const QStringList expected = {
        QStringLiteral("Результаты выполнения теста \"Devazezavez irar\""),
        QStringLiteral("Код: 17  Имя: Петров П.П.  Дата ПФО: 14.05.2004 10:15:02"),
        QStringLiteral("17"),
        QStringLiteral("Вариант A"),
    };
    EXPECT_EQ(form->session().record()->Lines(), expected);
    // The sink has the same lines already at this point, so the header is passed on during
    // registration and not saved for the end.
    EXPECT_EQ(sink.lines, expected);
    EXPECT_EQ(form->session().stage(), Stage::InstructionToTest);
    EXPECT_EQ(form->session().phase(), TestPhase::Instruction);
    EXPECT_FALSE(control<QWidget>(form, QStringLiteral("PaPassword"))->isVisible());
    // childAt() gives the topmost visible child at the point, and for a text edit that is its
    // viewport. This proves that the instruction is really uncovered there, which isVisible()
    // alone would not.
    EXPECT_EQ(form->childAt(500, 200), control<QTextEdit>(form, QStringLiteral("mInstruction"))->viewport());
    ASSERT_NE(control<QGroupBox>(form, QStringLiteral("SampleGaugeBox")), nullptr);
    EXPECT_TRUE(control<QGroupBox>(form, QStringLiteral("SampleGaugeBox"))->isVisible());
    EXPECT_TRUE(taskBox(form, 1)->isVisible());
    EXPECT_EQ(taskBox(form, 1)->title(), QStringLiteral("Алгоритм"));
    EXPECT_DOUBLE_EQ(answerField(form, 1)->Value(), -15.0);
    EXPECT_EQ(QApplication::focusWidget(), control<QWidget>(form, QStringLiteral("paAnswer")));
    EXPECT_EQ(desktop.calls.last(), QStringLiteral("movePointer(1000, 120)"));
    // The mark is the day base plus milliseconds since midnight: 10:15:02 is 36902 s, so 36902000
    // + 500. The half second is kept here, though the header line shows whole seconds only.
    EXPECT_EQ(form->session().run().TaskTimerMark, ClockMarkDayBase + (10 * 3600 + 15 * 60 + 2) * 1000 + 500);
}

TEST_F(Registration, VariantChosenFirstGoesIntoCaptionAndRecord)
{
    // The last argument is the index in the variant list: 0 is A, 1 is B and 2 is C. Left out, as
    // in the other tests, it gives variant A.
    registerSubject(QStringLiteral("5"), QStringLiteral("Сидоров С.С."), 2);
    EXPECT_TRUE(form->windowTitle().endsWith(QStringLiteral("   Вариант C")));
    EXPECT_EQ(form->session().record()->Lines().value(3), QStringLiteral("Вариант C"));
}

TEST_F(Registration, MissingCodeOrNameOnlyMovesTheFocusToTheName)
{
    openRegistration();
    QTest::mouseClick(control<QLineEdit>(form, QStringLiteral("EditPassword")), Qt::LeftButton);
    type(QStringLiteral("Иванов И.И."));
    // The focus goes back to the code box before Enter, here and in the second half. Otherwise it
    // would already be in the name box and the check could not fail.
    QTest::mouseClick(control<QLineEdit>(form, QStringLiteral("EditUser")), Qt::LeftButton);
    // Emptied after the preparation, so the check below shows that a refused Enter makes no
    // desktop call at all.
    desktop.calls.clear();
    key(Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), control<QLineEdit>(form, QStringLiteral("EditPassword")));
    EXPECT_EQ(form->session().stage(), Stage::SubjectData);
    EXPECT_TRUE(form->session().record()->Lines().isEmpty());
    EXPECT_TRUE(desktop.calls.isEmpty());

    // The name erased, the code typed.
    key(Qt::Key_A, Qt::ControlModifier);
    key(Qt::Key_Backspace);
    ASSERT_TRUE(control<QLineEdit>(form, QStringLiteral("EditPassword"))->text().isEmpty());
    QTest::mouseClick(control<QLineEdit>(form, QStringLiteral("EditUser")), Qt::LeftButton);
    type(QStringLiteral("17"));
    key(Qt::Key_Return);
    // The same target as when the code was missing: the focus goes to the name box whichever of
    // the two is empty.
    EXPECT_EQ(QApplication::focusWidget(), control<QLineEdit>(form, QStringLiteral("EditPassword")));
    EXPECT_TRUE(form->session().record()->Lines().isEmpty());
}

TEST_F(Registration, ANameOfBlanksCompletesAndIsWrittenAsTyped)
{
    // Blanks count as content: only an empty box holds registration back, and nothing is trimmed.
    // In the header line the six spaces after "Имя:" are one separator, the three typed and two
    // before "Дата".
    registerSubject(QStringLiteral(" 9 "), QStringLiteral("   "));
    EXPECT_EQ(form->session().stage(), Stage::InstructionToTest);
    EXPECT_EQ(form->session().record()->Lines().value(1),
              QStringLiteral("Код:  9   Имя:      Дата ПФО: 14.05.2004 10:15:02"));
    EXPECT_EQ(form->session().record()->Lines().value(2), QStringLiteral(" 9 "));
}

TEST_F(Registration, EnterBeforeTheBoxesAreRevealedDoesNothing)
{
    // The about box has not been dismissed here, so the boxes are still hidden and Enter has
    // nothing to complete. Stage, step and desktop calls must all stay as they were.
    desktop.calls.clear();
    key(Qt::Key_Return);
    EXPECT_EQ(form->session().stage(), Stage::BeforeRegistration);
    EXPECT_EQ(form->session().run().RegistrationStep, 0);
    EXPECT_TRUE(desktop.calls.isEmpty());
    // The door still works afterwards.
    openRegistration();
    EXPECT_EQ(form->session().stage(), Stage::SubjectData);
    EXPECT_FALSE(control<QGroupBox>(form, QStringLiteral("gbVariant"))->isHidden());
}

TEST_F(Registration, AboutBoxAfterRegistrationOnlyInforms)
{
    registerSubject(QStringLiteral("17"), QStringLiteral("Петров П.П."));
    // Kept to compare the pointer afterwards: the same widget means that the second Enter on the
    // about box did not build the answer fields again. Four record lines likewise mean no second
    // header.
    QWidget *field1 = answerField(form, 1);
    ASSERT_TRUE(chooseWindowMenuItem(QStringLiteral("О программе")));
    QTest::keyClick(about->windowHandle(), Qt::Key_Return);
    EXPECT_FALSE(about->isVisible());
    EXPECT_EQ(form->session().record()->Lines().size(), 4);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("ЗОРД - Тест Devazezavez irar   Вариант A"));
    EXPECT_EQ(answerField(form, 1), field1);
    EXPECT_FALSE(control<QWidget>(form, QStringLiteral("PaPassword"))->isVisible());
}

TEST_F(Registration, VariantSelectorTakesNoFreeText)
{
    EXPECT_FALSE(control<QComboBox>(form, QStringLiteral("cbVariant"))->isEditable());
    EXPECT_EQ(control<QComboBox>(form, QStringLiteral("cbVariant"))->count(), 3);
    EXPECT_EQ(control<QComboBox>(form, QStringLiteral("cbVariant"))->itemText(1),
              QStringLiteral("Вариант B"));
}

TEST_F(Registration, ButtonsUnderTheBlankPanelDoNothingBeforeRegistration)
{
    // The panel covers the button but does not stop it from taking the focus by code, so Space and
    // Enter can reach it. The handler itself must ignore them.
    control<platform::TBitBtn>(form, QStringLiteral("bbTrial"))->setFocus();
    QTest::keyClick(control<platform::TBitBtn>(form, QStringLiteral("bbTrial")), Qt::Key_Space);
    key(Qt::Key_Return);
    EXPECT_EQ(form->session().phase(), TestPhase::Instruction);
    EXPECT_EQ(form->session().stage(), Stage::BeforeRegistration);
    // The box must not even exist yet. After a completed registration it is found and visible, so
    // its absence shows that no part of the familiarisation was started.
    EXPECT_EQ(form->findChild<QGroupBox *>(QStringLiteral("SampleGaugeBox")), nullptr);
}

TEST_F(Registration, TheLayoutTheNameIsTypedInIsShownAsTheDesktopChangesIt)
{
    openRegistration();
    auto *line = control<QLabel>(form, QStringLiteral("lbLayout"));
    ASSERT_NE(line, nullptr);
    // The program's own switch to Russian, then what a desktop that keeps its own group may do: on
    // another layout the name box types the Russian letters itself.
    const struct
    {
        // Three states: no value leaves the desktop object showing the layout the program itself
        // switched to, a null string means that the layout cannot be told, and other strings are
        // the layout's short name.
        std::optional<QString> layout;
        QString text; // empty: not shown
        QColor colour;
    } cases[] = {
        { std::nullopt, QStringLiteral("Раскладка клавиатуры: русская"), platform::clGreen },
        { QStringLiteral("us"),
          QStringLiteral("Раскладка клавиатуры: английская (US)\nФамилия И.О. вводится русскими буквами"),
          platform::clGreen },
        { QStringLiteral("de"),
          QStringLiteral("Раскладка клавиатуры: DE\nФамилия И.О. вводится русскими буквами"),
          platform::clGreen },
        { QString(), QString(), {} },
        { QStringLiteral("ru"), QStringLiteral("Раскладка клавиатуры: русская"), platform::clGreen },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        desktop.keyboardLayoutShown = c.layout;
        // The test only changes what the desktop reports and sends no event, so the form has to
        // notice by itself. Hence the polling, with two seconds as the limit.
        QTRY_COMPARE_WITH_TIMEOUT(line->isVisible(), !c.text.isEmpty(), 2000);
        // A hidden line has no text or colour worth checking; the case's colour is an invalid
        // QColor.
        if (c.text.isEmpty())
            continue;
        QTRY_COMPARE_WITH_TIMEOUT(line->text(), c.text, 2000);
        // Green on the US and German layouts too: the name box turns those keys into Russian
        // letters, so the subject has nothing to correct.
        EXPECT_EQ(line->palette().color(QPalette::WindowText), c.colour);
    }
    type(QStringLiteral("17"));
    key(Qt::Key_Tab);
    type(QStringLiteral("Иванов И.И."));
    key(Qt::Key_Return);
    ASSERT_EQ(form->session().stage(), Stage::InstructionToTest);
    // The line belongs to the name entry and goes away with it, although the last case left it
    // showing.
    EXPECT_FALSE(line->isVisible());
}

namespace {

// A US keyboard under evdev: each character's key code, XKB name and whether Shift is held for it.
struct UsKey
{
    std::uint32_t code = 0;
    QByteArray name;
    bool shift = false;
};

// Finds the character in a row and derives both code and name from its position. For "d", index 2
// of the "AC" row gives code 38 + 2 = 40 and name AC03; for "B", index 4 of the "AB" row's
// capitals gives 56, AB05 and Shift. A character that is on no key gives nullopt.
std::optional<UsKey> usKey(QChar c)
{
    const struct
    {
        // The two strings run in parallel: the same index is the same key without and with Shift,
        // so they must stay equally long.
        const char *small, *capital;
        const char *row; // the XKB names' row: "AD01" for the first key of "AD"
        // Codes within a row rise by one from this, so a row needs only its first.
        std::uint32_t firstCode;
    } rows[] = {
        { "1234567890-=", "!@#$%^&*()_+", "AE", 10 },
        { "qwertyuiop[]", "QWERTYUIOP{}", "AD", 24 },
        { "asdfghjkl;'", "ASDFGHJKL:\"", "AC", 38 },
        { "zxcvbnm,./", "ZXCVBNM<>?", "AB", 52 },
    };
    // Space and the key left of "1" stand outside the numbered rows: their names carry no
    // position, so they are answered directly.
    if (c == QLatin1Char(' '))
        return UsKey { 65, "SPCE", false };
    if (c == QLatin1Char('`') || c == QLatin1Char('~'))
        return UsKey { 49, "TLDE", c == QLatin1Char('~') };
    // XKB counts keys from one and with two digits, hence i + 1 and the padding: "0" at index 9 is
    // AE10, "q" at index 0 is AD01. The limit of 128 keeps out characters beyond ASCII.
    for (const auto &r : rows)
        for (bool shift : { false, true })
            if (const qsizetype i = QByteArray(shift ? r.capital : r.small).indexOf(c.toLatin1());
                c.unicode() < 128 && i >= 0)
                return UsKey { r.firstCode + static_cast<std::uint32_t>(i),
                               QByteArray(r.row) + QByteArray::number(i + 1).rightJustified(2, '0'), shift };
    return std::nullopt;
}

// The name box with a desktop that names its keys as a US keyboard's.
class NameKeys : public FormFixture
{
protected:
    void prepare(FormEnvironment &) override
    {
        // One unshifted character for each key, since Shift changes neither code nor name. The
        // result of usKey() is used unchecked, so a character added here must be in its table.
        for (QChar c : QStringLiteral("`qwertyuiop[]asdfghjkl;'zxcvbnm,./1234567890-= "))
            desktop.keyNamesByCode.insert(usKey(c)->code, usKey(c)->name);
    }

    // Typed on the US keyboard: each key with the text its layout gives it.
    void typeUsKeys(const QString &keys)
    {
        for (QChar c : keys) {
            const std::optional<UsKey> k = usKey(c);
            ASSERT_TRUE(k) << int(c.unicode());
            // The event carries the US text along with the code. A Russian letter in the box can
            // therefore come only from the key's place, never from the event's text.
            keyByCode(k->code, QString(c), k->shift ? Qt::ShiftModifier : Qt::NoModifier);
        }
    }

    QLineEdit *nameBox() const { return control<QLineEdit>(form, QStringLiteral("EditPassword")); }
};

// The keys that type "Bdfyjd B/B/" on a US layout are the Russian layout's "Иванов И.И.": the name
// box types those where the desktop is on another layout, and takes the keys as they come on a
// Russian one (the events' own text here, to tell) or where the layout cannot be asked.
TEST_F(NameKeys, TypeTheRussianLettersOfTheirPlacesWhereTheDesktopIsNotOnRussian)
{
    openRegistration();
    type(QStringLiteral("19"));
    key(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), nameBox());
    // The sample covers both kinds of key: "B" with Shift becomes "И" and "/" becomes the point,
    // while the hyphen and the space are the same on both layouts.
    const struct
    {
        QString layout;
        QString name;
    } cases[] = {
        { QStringLiteral("ru"), QStringLiteral("Bdfyjd-Gtnhjd B/B/") },
        { QString(), QStringLiteral("Bdfyjd-Gtnhjd B/B/") },
        { QStringLiteral("de"), QStringLiteral("Иванов-Петров И.И.") },
        { QStringLiteral("us"), QStringLiteral("Иванов-Петров И.И.") },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.layout.toStdString());
        // No wait follows, unlike the test of the layout line: the very next keys must already
        // obey the new layout.
        desktop.keyboardLayoutShown = c.layout;
        // Ctrl+A is the box's own in every layout.
        key(Qt::Key_A, Qt::ControlModifier);
        key(Qt::Key_Backspace);
        ASSERT_TRUE(nameBox()->text().isEmpty()) << nameBox()->text().toStdString();
        typeUsKeys(QStringLiteral("Bdfyjd-Gtnhjd B/B/"));
        EXPECT_EQ(nameBox()->text(), c.name);
    }
    key(Qt::Key_Return);
    ASSERT_EQ(form->session().stage(), Stage::InstructionToTest);
    // The last case was the US layout, so this shows that the converted letters, and not the typed
    // Latin ones, reach the record.
    EXPECT_EQ(form->session().record()->Lines().value(1),
              QStringLiteral("Код: 19  Имя: Иванов-Петров И.И.  Дата ПФО: 14.05.2004 10:15:02"));
}

// Caps Lock gives the letters as capitals, and Shift with it small ones, as the Russian layout does;
// the point and the comma on its "/" key are Shift's alone.
TEST_F(NameKeys, CapsLockTurnsTheLettersOnly)
{
    desktop.keyboardLayoutShown = QStringLiteral("us");
    // Caps Lock is known only from the desktop here; typeUsKeys() sends the same text with or
    // without it.
    desktop.capsLockOn = true;
    openRegistration();
    key(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), nameBox());
    // Key by key: Shift+B gives small "и", "d" and "f" give "В" and "А", "/" stays the point and
    // with Shift the comma, and the key left of "1" is a letter in Russian, so it turns too: "Ё"
    // plain, "ё" with Shift.
    typeUsKeys(QStringLiteral("Bdf/?`~"));
    EXPECT_EQ(nameBox()->text(), QStringLiteral("иВА.,Ёё"));
}

class LatinName : public NameKeys
{
protected:
    void prepare(FormEnvironment &env) override
    {
        // The base fills in the key names first, so the keys could be converted here as well. That
        // they are not is then due to nameLetters alone.
        NameKeys::prepare(env);
        env.nameLetters = NameLetters::Latin;
    }
};

// Started with --latin-name: registration keeps the desktop's layout, the name box takes the keys as
// they come, and the line is red only while the layout is Russian.
TEST_F(LatinName, TheNameBoxTakesTheKeysAsTheyCome)
{
    openRegistration();
    // Comparing the whole filtered list also shows that the Russian layout, 00000419, is not asked
    // for at any point of opening the registration.
    EXPECT_EQ(desktop.calls.filter(QStringLiteral("lockKeyboardLayout")),
              QStringList { QStringLiteral("lockKeyboardLayout(00000409)") });
    auto *line = control<QLabel>(form, QStringLiteral("lbLayout"));
    EXPECT_EQ(line->text(), QStringLiteral("Раскладка клавиатуры: английская (US)"));
    EXPECT_EQ(line->palette().color(QPalette::WindowText), platform::clGreen);
    type(QStringLiteral("19"));
    key(Qt::Key_Tab);
    typeUsKeys(QStringLiteral("Smith J."));
    EXPECT_EQ(nameBox()->text(), QStringLiteral("Smith J."));
    desktop.keyboardLayoutShown = QStringLiteral("ru");
    QTRY_COMPARE_WITH_TIMEOUT(
        line->text(), QStringLiteral("Раскладка клавиатуры: русская\nФамилию И.О. вводите латиницей"), 2000);
    EXPECT_EQ(line->palette().color(QPalette::WindowText), platform::clRed);
    // Enter is pressed while the line is red: the warning does not hold registration back, and the
    // name goes into the record as it stands in the box.
    key(Qt::Key_Return);
    EXPECT_EQ(form->session().record()->Lines().value(1),
              QStringLiteral("Код: 19  Имя: Smith J.  Дата ПФО: 14.05.2004 10:15:02"));
}

} // namespace
