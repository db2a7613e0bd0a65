// Where the keyboard focus goes: a click on what is not a control leaves it where it was, Tab does not
// leave an answer field, the Tab chain holds only what is on view, and an answer that the field shows
// when it is left is the answer stored, whatever order the keys come up in.

#include "FormFixture.h"

#include "widgets/CurrencyEdit.h"
#include "widgets/Image.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <functional>

namespace {

class Focus : public FormFixture
{
protected:
    // A left click through the main window at a point of `w`, as the pointer would land there.
    void clickAt(QWidget *w, QPoint local)
    {
        const QPoint at = w->mapTo(form.get(), local);
        ASSERT_EQ(form->childAt(at), w) << "the click would land elsewhere";
        QTest::mouseClick(window(), Qt::LeftButton, Qt::NoModifier, at);
        QApplication::processEvents();
    }

    // Brings the form to a screen; the focus is where that screen leaves it.
    void reach(const std::string &screen)
    {
        if (screen == "blank")
            return;
        if (screen == "registration") {
            openRegistration();
            return;
        }
        registerSubject(QStringLiteral("17"), QStringLiteral("Иванов И.И."));
        if (screen == "instruction")
            return;
        key(Qt::Key_F1);
        if (screen == "example") {
            key(Qt::Key_Right);
            return;
        }
        key(Qt::Key_F1);
        if (screen == "familiarisation")
            return;
        key(Qt::Key_F1);
        type(QStringLiteral("4"));
        key(Qt::Key_Right); // field 2 is current
    }
};

struct Landing
{
    const char *screen;
    const char *where;
    // What is clicked, and where inside it.
    std::function<QWidget *(TForm1 &)> target;
    QPoint at;
};

std::ostream &operator<<(std::ostream &os, const Landing &l)
{
    return os << l.screen << " / " << l.where;
}

// Frames, backgrounds, pictures and a disabled button: none of them is a control the subject uses.
const Landing landings[] = {
    { "blank",
      "the blank panel",
      [](TForm1 &f) { return control<QWidget>(&f, QStringLiteral("PaPassword")); },
      { 500, 600 } },
    { "registration",
      "the registration panel",
      [](TForm1 &f) { return control<QWidget>(&f, QStringLiteral("PaPassword")); },
      { 100, 600 } },
    { "registration",
      "the variant box's frame",
      [](TForm1 &f) -> QWidget * { return control<QGroupBox>(&f, QStringLiteral("gbVariant")); },
      { 3, 40 } },
    { "registration",
      "the code box's frame",
      [](TForm1 &f) -> QWidget * { return control<QGroupBox>(&f, QStringLiteral("GroupBoxUser")); },
      { 330, 65 } },
    { "instruction",
      "the instruction's box",
      [](TForm1 &f) -> QWidget * { return control<QGroupBox>(&f, QStringLiteral("gbInstr")); },
      { 2, 200 } },
    { "instruction",
      "the answer area",
      [](TForm1 &f) { return control<QWidget>(&f, QStringLiteral("paAnswer")); },
      { 700, 150 } },
    { "instruction",
      "the sample gauge",
      [](TForm1 &f) -> QWidget * { return gaugeImage(&f, 1); },
      { 90, 90 } },
    { "instruction",
      "the disabled finish button",
      [](TForm1 &f) -> QWidget * { return control<platform::TBitBtn>(&f, QStringLiteral("bbFinish")); },
      { 75, 15 } },
    { "example", "task box 3's frame", [](TForm1 &f) -> QWidget * { return taskBox(&f, 3); }, { 2, 100 } },
    { "example", "diagram 4", [](TForm1 &f) -> QWidget * { return algorithmImage(&f, 4); }, { 40, 40 } },
    { "example", "gauge 5", [](TForm1 &f) -> QWidget * { return gaugeImage(&f, 5); }, { 80, 60 } },
    { "familiarisation",
      "the message's box",
      [](TForm1 &f) -> QWidget * { return control<QGroupBox>(&f, QStringLiteral("gbInstr")); },
      { 2, 200 } },
    { "familiarisation",
      "the answer area",
      [](TForm1 &f) { return control<QWidget>(&f, QStringLiteral("paAnswer")); },
      { 300, 150 } },
    { "test", "task box 3's frame", [](TForm1 &f) -> QWidget * { return taskBox(&f, 3); }, { 2, 100 } },
    { "test", "task box 1's caption", [](TForm1 &f) -> QWidget * { return taskBox(&f, 1); }, { 20, 8 } },
    { "test", "diagram 4", [](TForm1 &f) -> QWidget * { return algorithmImage(&f, 4); }, { 40, 40 } },
    { "test", "gauge 7", [](TForm1 &f) -> QWidget * { return gaugeImage(&f, 7); }, { 80, 60 } },
    { "test",
      "the gauge area",
      [](TForm1 &f) { return control<QWidget>(&f, QStringLiteral("paTask")); },
      { 200, 480 } },
    { "test",
      "the answer area",
      [](TForm1 &f) { return control<QWidget>(&f, QStringLiteral("paAnswer")); },
      { 500, 50 } },
    { "test",
      "the disabled finish button",
      [](TForm1 &f) -> QWidget * { return control<platform::TBitBtn>(&f, QStringLiteral("bbFinish")); },
      { 75, 15 } },
};

class ClickOnNoControl : public Focus, public ::testing::WithParamInterface<Landing>
{
};

TEST_P(ClickOnNoControl, LeavesTheFocusAndTheCurrentFieldWhereTheyWere)
{
    const Landing &l = GetParam();
    reach(l.screen);
    QWidget *focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    const std::uint8_t current = form->session().run().CurrentField;
    clickAt(l.target(*form), l.at);
    EXPECT_EQ(QApplication::focusWidget(), focused)
        << "focus moved to " << QApplication::focusWidget()->objectName().toStdString();
    EXPECT_EQ(form->session().run().CurrentField, current);
}

INSTANTIATE_TEST_SUITE_P(EveryScreen, ClickOnNoControl, ::testing::ValuesIn(landings));

// Tab and Shift+Tab in an answer field: the focus and the current field stay.
TEST_F(Focus, TabDoesNothingInAnAnswerField)
{
    for (const char *screen : { "example", "test" }) {
        SCOPED_TRACE(screen);
        TearDown();
        SetUp();
        reach(screen);
        ASSERT_EQ(QApplication::focusWidget(), answerField(form, 2));
        for (auto mods : { Qt::NoModifier, Qt::ShiftModifier }) {
            key(Qt::Key_Tab, mods);
            EXPECT_EQ(QApplication::focusWidget(), answerField(form, 2));
            EXPECT_EQ(form->session().run().CurrentField, 2);
        }
        key(Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(QApplication::focusWidget(), answerField(form, 2));
    }
    // In the test what is typed after the Tabs is stored for the task whose field shows it.
    type(QStringLiteral("9"));
    EXPECT_EQ(form->session().run().TaskRecords[2].Answer, 9.0f);
    EXPECT_EQ(answerField(form, 2)->Text(), QStringLiteral("9"));
}

// Only the left button is the subject's click into a field: the others leave focus and current field.
TEST_F(Focus, OnlyALeftClickMovesIntoAnotherAnswerField)
{
    reach("test");
    for (Qt::MouseButton button : { Qt::RightButton, Qt::MiddleButton }) {
        QTest::mouseClick(answerField(form, 4), button);
        QApplication::processEvents();
        EXPECT_EQ(QApplication::focusWidget(), answerField(form, 2)) << button;
        EXPECT_EQ(form->session().run().CurrentField, 2);
        // Whatever menu the right button opened is closed again.
        if (QWidget *popup = QApplication::activePopupWidget())
            popup->close();
    }
    QTest::mouseClick(answerField(form, 4), Qt::LeftButton);
    EXPECT_EQ(QApplication::focusWidget(), answerField(form, 4));
    EXPECT_EQ(form->session().run().CurrentField, 4);
}

// The Tab chain of the registration holds its five controls and nothing under the panel.
TEST_F(Focus, TabInTheRegistrationWalksOnlyTheControlsOnView)
{
    openRegistration();
    ASSERT_EQ(QApplication::focusWidget(), control<QLineEdit>(form, QStringLiteral("EditUser")));
    const QWidget *chain[] = { control<QLineEdit>(form, QStringLiteral("EditPassword")),
                               control<QComboBox>(form, QStringLiteral("cbVariant")),
                               control<platform::TBitBtn>(form, QStringLiteral("BtnEnter")),
                               control<platform::TBitBtn>(form, QStringLiteral("BtnExit")),
                               control<QLineEdit>(form, QStringLiteral("EditUser")) };
    for (int round = 0; round < 2; ++round)
        for (const QWidget *expected : chain) {
            key(Qt::Key_Tab);
            ASSERT_EQ(QApplication::focusWidget(), expected)
                << "Tab reached " << QApplication::focusWidget()->objectName().toStdString();
        }
    for (int i = 4; i >= 0; --i) {
        key(Qt::Key_Tab, Qt::ShiftModifier);
        EXPECT_EQ(QApplication::focusWidget(), chain[(i + 4) % 5]);
    }
    // Before the registration nothing takes the focus from the blank panel.
    TearDown();
    SetUp();
    for (int i = 0; i < 7; ++i)
        key(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), control<QWidget>(form, QStringLiteral("PaPassword")));
}

// The subject clicks the frame of task box 3 while answering task 2 and types on: the digits reach
// field 2 and the record.
TEST_F(Focus, DigitsTypedAfterAClickOnATaskBoxFrameReachTheRecord)
{
    reach("test");
    clickAt(taskBox(form, 3), { 2, 100 });
    type(QStringLiteral("34"));
    EXPECT_EQ(answerField(form, 2)->Text(), QStringLiteral("34"));
    clock.advanceMs(2'000);
    key(Qt::Key_F1);
    const QStringList lines = form->session().record()->Lines();
    ASSERT_EQ(lines.size(), 17);
    EXPECT_TRUE(lines[12].startsWith(QStringLiteral("   4,0"))) << lines[12].toStdString();
    EXPECT_TRUE(lines[13].startsWith(QStringLiteral("  34,0       2,00"))) << lines[13].toStdString();
}

// Key rollover: the last digit of an answer comes up after the key that leaves the field went down.
enum class Leave {
    EnterAfterDigitUp,
    EnterDownBeforeDigitUp,
    EnterUpBeforeDigitUp,
    ArrowBeforeDigitUp,
    ButtonBeforeDigitUp,
    ClickBeforeDigitUp
};

struct Rollover
{
    const char *what;
    Leave leave;
};

std::ostream &operator<<(std::ostream &os, const Rollover &r)
{
    return os << r.what;
}

class RolloverOrder : public Focus, public ::testing::WithParamInterface<Rollover>
{
};

const Rollover rollovers[] = {
    { "digit up before Enter", Leave::EnterAfterDigitUp },
    { "digit up after Enter went down", Leave::EnterDownBeforeDigitUp },
    { "digit up after Enter came up", Leave::EnterUpBeforeDigitUp },
    { "digit up after the arrow came up", Leave::ArrowBeforeDigitUp },
    { "digit up after the button was clicked", Leave::ButtonBeforeDigitUp },
    { "digit up after a click into field 3", Leave::ClickBeforeDigitUp },
};

// "12" typed into field 1, which is left while the "2" is down or after it came up.
TEST_P(RolloverOrder, TheRecordHoldsWhatTheFieldShows)
{
    reach("test");
    key(Qt::Key_Left); // back to field 1
    ASSERT_EQ(form->session().run().CurrentField, 1);
    type(QStringLiteral("1"));
    keyDown(Qt::Key_2, QLatin1Char('2'));
    switch (GetParam().leave) {
    case Leave::EnterAfterDigitUp:
        keyUp(Qt::Key_2, QLatin1Char('2'));
        key(Qt::Key_Return);
        break;
    case Leave::EnterDownBeforeDigitUp:
        press(Qt::Key_Return);
        keyUp(Qt::Key_2, QLatin1Char('2'));
        release(Qt::Key_Return);
        break;
    case Leave::EnterUpBeforeDigitUp:
        key(Qt::Key_Return);
        keyUp(Qt::Key_2, QLatin1Char('2'));
        break;
    case Leave::ArrowBeforeDigitUp:
        key(Qt::Key_Right);
        keyUp(Qt::Key_2, QLatin1Char('2'));
        break;
    case Leave::ButtonBeforeDigitUp:
        QTest::mouseClick(control<platform::TBitBtn>(form, QStringLiteral("bbEnter")), Qt::LeftButton);
        keyUp(Qt::Key_2, QLatin1Char('2'));
        break;
    case Leave::ClickBeforeDigitUp:
        QTest::mouseClick(answerField(form, 3), Qt::LeftButton);
        keyUp(Qt::Key_2, QLatin1Char('2'));
        break;
    }
    ASSERT_NE(form->session().run().CurrentField, 1);
    EXPECT_EQ(answerField(form, 1)->Text(), QStringLiteral("12"));
    EXPECT_EQ(form->session().run().TaskRecords[1].Answer, 12.0f);
    key(Qt::Key_F1);
    const QStringList lines = form->session().record()->Lines();
    ASSERT_EQ(lines.size(), 17);
    EXPECT_TRUE(lines[12].startsWith(QStringLiteral("  12,0"))) << lines[12].toStdString();
}

INSTANTIATE_TEST_SUITE_P(KeyOrders, RolloverOrder, ::testing::ValuesIn(rollovers));

// The F1 that ends the test goes down while the last digit is still held.
TEST_F(Focus, TheTestEndStoresWhatTheCurrentFieldShows)
{
    reach("test");
    type(QStringLiteral("1"));
    keyDown(Qt::Key_2, QLatin1Char('2'));
    press(Qt::Key_F1);
    keyUp(Qt::Key_2, QLatin1Char('2'));
    release(Qt::Key_F1);
    const QStringList lines = form->session().record()->Lines();
    ASSERT_EQ(lines.size(), 17);
    EXPECT_TRUE(lines[13].startsWith(QStringLiteral("  12,0"))) << lines[13].toStdString();
}

} // namespace
