// The answer field on its own: typing, pasting, Esc, focus, key release and click on a real widget
// (the text rules alone are in tests/unit/NumberTextTest).

#include "widgets/CurrencyEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QTest>
#include <QWindow>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using platform::TCurrencyEdit;

namespace {

// The tests type both "." and ",", and expect this one separator in the text either way.
const QChar comma = QLatin1Char(',');

// Two answer fields configured as the task screen configures them, in a shown, active window.
class CurrencyEditTest : public ::testing::Test
{
protected:
    // The window has to be active before the focus is set, or the field would get no focus events.
    // If the wait fails, the fatal assertion also keeps the test body from running. Field a starts
    // with the focus, given with the mouse reason; the focus() helper uses another reason, the one
    // the tests expect to select the whole text.
    void SetUp() override
    {
        host = std::make_unique<QWidget>();
        host->resize(300, 100);
        a = makeField(1, 10);
        b = makeField(2, 150);
        host->show();
        QApplication::setActiveWindow(host.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(host.get()));
        a->setFocus(Qt::MouseFocusReason);
        QApplication::processEvents();
    }

    // The host widget is the parent and so deletes the field; a and b are plain pointers into it.
    // At lefts 10 and 150 with a width of 97 the two fields do not overlap. Both report to the
    // same beep counter.
    TCurrencyEdit *makeField(int tag, int left)
    {
        auto *f = new TCurrencyEdit(host.get());
        f->setGeometry(left, 20, 97, 53);
        f->Tag = tag;
        f->setDecimalSeparator(comma);
        f->setDisplayFormat(QStringLiteral("###.#"));
        f->setZeroEmpty(true);
        QObject::connect(f, &TCurrencyEdit::OnBeep, host.get(), [this] { ++beeps; });
        return f;
    }

    // As the form gives a field the focus.
    static void focus(TCurrencyEdit *f) { f->setFocus(Qt::OtherFocusReason); }

    // Each character goes straight to f as a press and a release with an unknown key and no scan
    // code, so the field has only the character to go by.
    void type(TCurrencyEdit *f, const QString &text)
    {
        for (QChar c : text)
            QTest::sendKeyEvent(QTest::Click, f, Qt::Key_unknown, c, Qt::NoModifier);
    }

    // A key by its key code, typing what the keyboard group makes it type.
    static void typeKey(TCurrencyEdit *f, std::uint32_t code, const QString &text)
    {
        // The code travels as the native scan code, with the native virtual key and modifiers left
        // at 0. That lets a test pair one physical key with whatever character a keyboard group
        // gives it.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, code, 0, 0, text);
        QApplication::sendEvent(f, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, code, 0, 0, text);
        QApplication::sendEvent(f, &release);
    }

    std::unique_ptr<QWidget> host;
    TCurrencyEdit *a = nullptr;
    TCurrencyEdit *b = nullptr;
    // Counts refusals from either field, so a test that checks it in a loop sets it back to 0 for
    // each case.
    int beeps = 0;
};

struct TypingCase
{
    const char *keys;
    const char *text;
    int beeps;
    double value;
};

TEST_F(CurrencyEditTest, TypingKeepsTheTextANumberAndBeepsForEveryRefusedCharacter)
{
    // In "1.2,3" the "." becomes the comma, the later "," is refused with one beep, and the 3
    // still goes in, giving "1,23". In "12,345" the third decimal is refused. In "e-x" the "e" has
    // no digit before it and the "x" is never valid, so two beeps leave "-", which counts as 0.
    const TypingCase cases[] = {
        { "-4", "-4", 0, -4 },        { "12.5", "12,5", 0, 12.5 },
        { "1.2,3", "1,23", 1, 1.23 }, { "12,345", "12,34", 1, 12.34 },
        { "1a2", "12", 1, 12 },       { " 5", "5", 1, 5 },
        { "+3", "+3", 0, 3 },         { "1e-2", "1e-2", 0, 0.01 },
        { "-", "-", 0, 0 },           { "0", "0", 0, 0 },
        { "e-x", "-", 2, 0 },         { "--7", "-7", 1, -7 },
    };
    for (const TypingCase &c : cases) {
        a->setText(QString());
        // Cleared after the text is reset, so that only the typed characters are counted.
        beeps = 0;
        type(a, QString::fromLatin1(c.keys));
        EXPECT_EQ(a->Text(), QString::fromLatin1(c.text)) << c.keys;
        EXPECT_EQ(beeps, c.beeps) << c.keys;
        EXPECT_DOUBLE_EQ(a->Value(), c.value) << c.keys;
    }
}

// Key codes of a pc105 keyboard under evdev: the "," and "." keys, the keypad's separator, the key
// right of ".", one letter key and two digits.
constexpr std::uint32_t AB08 = 59, AB09 = 60, KPDL = 91, AB10 = 61, AC10 = 47, AE05 = 14, AE08 = 17;

TEST_F(CurrencyEditTest, TheSeparatorKeysGiveTheSeparatorInEitherGroup)
{
    struct Key
    {
        std::uint32_t code;
        // UTF-8, since the Russian group types letters outside Latin-1; it is decoded with
        // fromUtf8 before it is sent.
        const char *text;
    };
    struct Case
    {
        std::vector<Key> keys;
        const char *text;
        int beeps;
    };
    // AB10 is not among the separator keys set below, so its "." passes as a character and its "/"
    // is refused. AB09 and AB08 pass by key code, whatever letter comes with them. In the row with
    // three separators the first gives "8," and the other two beep.
    const Case cases[] = {
        // The Russian group.
        { { { AE08, "8" }, { AB09, "ю" }, { AE05, "5" } }, "8,5", 0 },
        { { { AE08, "8" }, { AB08, "б" }, { AE05, "5" } }, "8,5", 0 },
        { { { AE08, "8" }, { KPDL, "," }, { AE05, "5" } }, "8,5", 0 },
        { { { AE08, "8" }, { AB10, "." }, { AE05, "5" } }, "8,5", 0 },
        { { { AE08, "8" }, { AB09, "Ю" }, { AE05, "5" } }, "8,5", 0 },
        // The English group.
        { { { AE08, "8" }, { AB09, "." }, { AE05, "5" } }, "8,5", 0 },
        { { { AE08, "8" }, { AB08, "," }, { AE05, "5" } }, "8,5", 0 },
        { { { AE08, "8" }, { KPDL, "." }, { AE05, "5" } }, "8,5", 0 },
        // A second separator is refused, whichever key types it.
        { { { AE08, "8" }, { AB09, "ю" }, { AB08, "б" }, { AB10, "." } }, "8,", 2 },
        // Other keys keep their character.
        { { { AE08, "8" }, { AC10, "ж" } }, "8", 1 },
        { { { AB10, "/" } }, "", 1 },
    };
    // Only a is told its separator keys; b stays without them for the check after the loop.
    a->setSeparatorKeys(platform::SeparatorKeys({ AB08, AB09, KPDL }));
    for (const Case &c : cases) {
        a->setText(QString());
        beeps = 0;
        QString keys;
        for (const Key &k : c.keys) {
            typeKey(a, k.code, QString::fromUtf8(k.text));
            keys += QString::fromUtf8(k.text);
        }
        EXPECT_EQ(a->Text().toStdString(), c.text) << keys.toStdString();
        EXPECT_EQ(beeps, c.beeps) << keys.toStdString();
    }
    // A field not told its keys goes by the character alone.
    typeKey(b, AE08, QStringLiteral("8"));
    // The same key that gave a comma in a is just a letter here, so it is refused and the 8 stays
    // alone.
    typeKey(b, AB09, QStringLiteral("ю"));
    EXPECT_EQ(b->Text(), QStringLiteral("8"));
}

TEST_F(CurrencyEditTest, ATypedCharacterReplacesTheSelection)
{
    a->setValue(12.34);
    a->SelectAll();
    type(a, QStringLiteral("5"));
    EXPECT_EQ(a->Text(), QStringLiteral("5"));

    a->setText(QStringLiteral("12,3"));
    // Selects the "3" of "12,3". The 4 replaces it and the 5 becomes the second decimal; had the 3
    // stayed, the 5 would have been a third decimal and refused.
    a->setSelection(3, 1);
    type(a, QStringLiteral("45"));
    EXPECT_EQ(a->Text(), QStringLiteral("12,45"));
    EXPECT_EQ(beeps, 0);
}

TEST_F(CurrencyEditTest, PasteTakesANumberWholeOrNothing)
{
    a->setText(QStringLiteral("1"));
    a->end(false);
    // The line break is dropped and the "." becomes the comma, so "2,5" lands after the 1 and
    // makes "12,5".
    QGuiApplication::clipboard()->setText(QStringLiteral("2.5\n"));
    QTest::keyClick(a, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(a->Text(), QStringLiteral("12,5"));
    EXPECT_EQ(beeps, 0);

    // "12" is a number by itself, but after "12,5" it would make "12,512", with too many decimals.
    // Each refused paste beeps once, not once per character, hence 3.
    for (const char *bad : { "abc", "12", "3,5x" }) {
        QGuiApplication::clipboard()->setText(QString::fromLatin1(bad));
        QTest::keyClick(a, Qt::Key_Insert, Qt::ShiftModifier);
        EXPECT_EQ(a->Text(), QStringLiteral("12,5")) << bad;
    }
    EXPECT_EQ(beeps, 3);
}

TEST_F(CurrencyEditTest, EscPutsBackTheLastValueSelected)
{
    a->setValue(-15);
    // Selecting all makes -15 the value that Esc brings back.
    a->SelectAll();
    type(a, QStringLiteral("7,2"));
    ASSERT_EQ(a->Text(), QStringLiteral("7,2"));
    QTest::keyClick(a, Qt::Key_Escape);
    EXPECT_EQ(a->Text(), QStringLiteral("-15"));
    EXPECT_EQ(a->selectedText(), QStringLiteral("-15"));
    EXPECT_DOUBLE_EQ(a->Value(), -15);

    // Leaving the field makes the typed text its last value.
    type(a, QStringLiteral("3"));
    // Going to b and back fixes 3 as the last value, and the return selects it, so the 9 replaces
    // it and Esc restores 3 rather than -15.
    focus(b);
    focus(a);
    type(a, QStringLiteral("9"));
    QTest::keyClick(a, Qt::Key_Escape);
    EXPECT_EQ(a->Text(), QStringLiteral("3"));
}

TEST_F(CurrencyEditTest, ValueAndTextWrites)
{
    a->setValue(-15);
    EXPECT_EQ(a->Text(), QStringLiteral("-15"));
    EXPECT_DOUBLE_EQ(a->Value(), -15);
    // Zero is written as an empty text because the fixture turns on setZeroEmpty.
    a->setValue(0);
    EXPECT_TRUE(a->Text().isEmpty());
    a->setValue(7.5);
    a->setText(QString());
    EXPECT_TRUE(a->Text().isEmpty());
    EXPECT_DOUBLE_EQ(a->Value(), 0);
    // Written with two decimals, the half going up.
    a->setValue(12.345);
    EXPECT_EQ(a->Text(), QStringLiteral("12,35"));
}

TEST_F(CurrencyEditTest, ShowsTheDisplayFormatOnlyWithoutTheFocus)
{
    // b does not have the focus, so "###.#" applies: one decimal with the half going up, 12.25 to
    // "12,3", and no zero before the separator, 0.5 to ",5".
    b->setValue(12.25);
    EXPECT_EQ(b->shownText(), QStringLiteral("12,3"));
    b->setValue(0.5);
    EXPECT_EQ(b->shownText(), QStringLiteral(",5"));
    b->setValue(-4);
    EXPECT_EQ(b->shownText(), QStringLiteral("-4"));
    b->setValue(0);
    EXPECT_EQ(b->shownText(), QString());

    b->setValue(12.25);
    focus(b);
    EXPECT_EQ(b->shownText(), QStringLiteral("12,25"));
    focus(a);
    EXPECT_EQ(b->shownText(), QStringLiteral("12,3"));

    // What is painted is what is shown: the unfocused field looks like a field holding that text.
    TCurrencyEdit reference(host.get());
    // The images can only be equal if both fields have the same size.
    reference.setGeometry(b->geometry());
    reference.setDecimalSeparator(comma);
    reference.setText(QStringLiteral("12,3"));
    EXPECT_EQ(b->grab().toImage(), reference.grab().toImage());
}

TEST_F(CurrencyEditTest, LeavingTheFieldShowsItsTextInItsEditForm)
{
    // A lone "-" is accepted while typing but stands for 0, so leaving the field empties it.
    type(a, QStringLiteral("-"));
    focus(b);
    EXPECT_TRUE(a->Text().isEmpty());
    focus(a);
    a->SelectAll();
    type(a, QStringLiteral("12,50"));
    focus(b);
    EXPECT_EQ(a->Text(), QStringLiteral("12,5"));
}

TEST_F(CurrencyEditTest, FocusFromTheProgramSelectsAll)
{
    b->setValue(-15);
    focus(b);
    EXPECT_TRUE(b->hasFocus());
    EXPECT_EQ(b->selectedText(), QStringLiteral("-15"));
    type(b, QStringLiteral("8"));
    EXPECT_EQ(b->Text(), QStringLiteral("8"));
}

struct Release
{
    // The handler gets the key by reference; the record keeps its value at the time of the call.
    TCurrencyEdit *sender;
    std::uint16_t key;
    platform::TShiftState shift;
};

TEST_F(CurrencyEditTest, KeyUpGivesVirtualKeyAndShiftBits)
{
    std::vector<Release> seen;
    QObject::connect(a, &TCurrencyEdit::OnKeyUp, host.get(),
                     [&](TCurrencyEdit *s, std::uint16_t &key, platform::TShiftState shift) {
                         seen.push_back({ s, key, shift });
                     });
    // Single events, without the separate releases of the modifier keys that QTest would add.
    auto release = [this](Qt::Key key, Qt::KeyboardModifiers mods) {
        QKeyEvent e(QEvent::KeyRelease, key, mods);
        QApplication::sendEvent(a, &e);
    };
    release(Qt::Key_Right, Qt::ShiftModifier);
    release(Qt::Key_Right, Qt::AltModifier);
    release(Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier);
    release(Qt::Key_F1, Qt::NoModifier);
    release(Qt::Key_5, Qt::NoModifier);
    // Fatal, because the checks below index into the vector.
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen[0].sender, a);
    EXPECT_EQ(seen[0].key, platform::VK_RIGHT);
    EXPECT_EQ(seen[0].shift, platform::ssShift);
    EXPECT_EQ(seen[1].shift, platform::ssAlt);
    EXPECT_EQ(seen[2].key, platform::VK_LEFT);
    EXPECT_EQ(seen[2].shift, platform::ssCtrl | platform::ssShift);
    EXPECT_EQ(seen[3].key, platform::VK_F1);
    // A digit key's virtual key is the code of its character.
    EXPECT_EQ(seen[4].key, std::uint16_t('5'));
}

TEST_F(CurrencyEditTest, AHeldKeyReleasesOnce)
{
    int releases = 0;
    QObject::connect(a, &TCurrencyEdit::OnKeyUp, host.get(),
                     [&](TCurrencyEdit *, std::uint16_t &, platform::TShiftState) { ++releases; });
    for (int i = 0; i < 3; ++i) {
        // The last argument marks the release as auto-repeat, as a key still held down produces;
        // such releases must not reach OnKeyUp.
        QKeyEvent repeated(QEvent::KeyRelease, Qt::Key_Right, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(a, &repeated);
    }
    EXPECT_EQ(releases, 0);
    QTest::keyRelease(a, Qt::Key_Right);
    EXPECT_EQ(releases, 1);
}

TEST_F(CurrencyEditTest, AReleaseGoesToTheFieldThatHasTheFocusWhenTheKeyIsLetGo)
{
    std::vector<int> tags;
    auto record = [&](TCurrencyEdit *s, std::uint16_t &, platform::TShiftState) { tags.push_back(s->Tag); };
    QObject::connect(a, &TCurrencyEdit::OnKeyUp, host.get(), record);
    QObject::connect(b, &TCurrencyEdit::OnKeyUp, host.get(), record);
    // Sent to the window, not to a field, so that Qt delivers each event to whichever field has
    // the focus: the press to a, the release to b with Tag 2.
    QTest::keyPress(host->windowHandle(), Qt::Key_F1);
    focus(b);
    QTest::keyRelease(host->windowHandle(), Qt::Key_F1);
    EXPECT_EQ(tags, std::vector<int> { 2 });
}

TEST_F(CurrencyEditTest, ClickIsAPressAndAReleaseOverTheField)
{
    int clicks = 0;
    b->setValue(-15);
    QObject::connect(b, &TCurrencyEdit::OnClick, host.get(), [&](TCurrencyEdit *s) {
        ++clicks;
        s->SelectAll();
    });
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(b->hasFocus());
    // The handler's selection survives the field's own handling of the release.
    EXPECT_EQ(b->selectedText(), QStringLiteral("-15"));

    QTest::mousePress(b, Qt::LeftButton, {}, QPoint(20, 20));
    // x = 200 lies outside the 97-pixel width, so this release makes no click. Neither does the
    // right button, and the count stays at 1.
    QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(200, 20));
    QTest::mouseClick(b, Qt::RightButton, {}, QPoint(20, 20));
    EXPECT_EQ(clicks, 1);
}

} // namespace
