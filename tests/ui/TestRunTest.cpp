/*
 * Drives the form through its key, mouse and window-menu handlers and checks what the subject
 * sees, what the session stores and what the record says. The inherited fixture supplies the form,
 * a manual clock and recorders of desktop calls and record lines. Tests reach a starting point
 * through registerSubject, startTest or runWorkedExample, then send input and advance the clock by
 * hand, so times can be compared exactly. Order matters: registration leads by F1 to the example,
 * by F1 again to the familiarisation screen, and from there to the timed test.
 */
#include "FormFixture.h"

#include "content/Content.h"
#include "widgets/CurrencyEdit.h"

#include <QClipboard>
#include <QGroupBox>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextEdit>

// On the worked example's content, whose keys the record of the worked example scores against.
class TestRun : public FormFixture
{
protected:
    // Set in the constructor because GoogleTest runs SetUp only after construction, so the choice
    // is already in place for any set-up that reads it.
    TestRun() { contentSet = 0; }
};

namespace {
// Gives the text on show rather than the parsed number, so an empty field can be told from one
// holding zero.
QString field(TForm1 &f, int t)
{
    return answerField(&f, t)->Text();
}
} // namespace

// The worked example of the record: every key pressed as the subject would, on a manual clock.
TEST_F(TestRun, GoldenRunReproducesTheWorkedExampleRecord)
{
    runWorkedExample();

    // The figures hang together. The five times add up to 152,73, shown as T = 153. Each time
    // divided by its N gives the last column, as 24,46 / 3 = 8,15. Tcp is the mean of those five
    // quotients, 8,609. SD divides the squared deviations by 5, not 4, which gives 1,380, and V is
    // 1,380 / 8,609 = 16%. N+ is 4 because the answer -18 misses its key -20.
    const QStringList expected = {
        QStringLiteral("Результаты выполнения теста \"Devazezavez irar\""),
        QStringLiteral("Код: 105  Имя: Обследуемый А.Б.  Дата ПФО: 14.05.2004 10:15:02"),
        QStringLiteral("105"),
        QStringLiteral("Вариант A"),
        QStringLiteral("Время изучения инструкции 192 сек"),
        QStringLiteral("Время окончания теста : 10:20:47"),
        QStringLiteral("Вариант A  N+ = 4 (из 5)  T = 153 сек  P = 209,5"),
        QStringLiteral("Tcp =  8,61 сек  SD =  1,38 сек  V =  16% (Относительно N приборов)"),
        QStringLiteral("   8,609    1,380   4 153  209,50"),
        QStringLiteral("8,609"),
        QStringLiteral("1,380"),
        QStringLiteral(" Ответ      Время  Ключ  N приборов Ср.Время"),
        QStringLiteral("  -5,0      24,46    -5           3     8,15"),
        QStringLiteral("  34,0      33,87    34           3    11,29"),
        QStringLiteral("   8,0      31,29     8           4     7,82"),
        QStringLiteral(" -18,0      29,61   -20           4     7,40"),
        QStringLiteral("  12,0      33,50    12           4     8,38"),
    };
    EXPECT_EQ(form->session().record()->Lines(), expected);
    // The sink has to receive the same lines in the same order as the record on the form, so
    // neither may be changed alone.
    EXPECT_EQ(sink.lines, expected);
    EXPECT_EQ(form->session().stage(), Stage::Finished);

    // The closing screen; then no key acts, and the window menu's Close still ends the program.
    EXPECT_TRUE(control<QWidget>(form, QStringLiteral("paInstr"))->isVisible());
    EXPECT_FALSE(control<QWidget>(form, QStringLiteral("paAnswer"))->isVisible());
    EXPECT_TRUE(control<QTextEdit>(form, QStringLiteral("mInstruction"))
                    ->toPlainText()
                    .contains(QStringLiteral("Тест закончен. Спасибо за работу.")));
    // Blue sets the closing text apart from the familiarisation screen, which uses the same memo
    // in red.
    EXPECT_EQ(control<QTextEdit>(form, QStringLiteral("mInstruction"))->palette().color(QPalette::Text),
              QColor(0, 0, 255));
    EXPECT_TRUE(desktop.calls.contains(QStringLiteral("playSound(ID_Finish)")));
    for (Qt::Key k : { Qt::Key_F1, Qt::Key_Return, Qt::Key_Escape, Qt::Key_Right })
        key(k);
    // An F1 that still acted here could add lines to a finished record, so the count must stay at
    // 17.
    EXPECT_EQ(form->session().record()->Lines().size(), 17);
    EXPECT_TRUE(form->isVisible());
    ASSERT_TRUE(chooseWindowMenuItem(QStringLiteral("Закрыть")));
    EXPECT_FALSE(form->isVisible());
}

// The example shares its fields and movement keys with the real test. This pins that it neither
// reads the clock nor charges a task, so practice cannot leak into the results.
TEST_F(TestRun, ExampleShowsSetZeroKeysAndNothingIsStoredOrTimed)
{
    registerSubject(QStringLiteral("1"), QStringLiteral("А"));
    key(Qt::Key_F1);
    EXPECT_EQ(form->session().phase(), TestPhase::Example);
    EXPECT_EQ(taskBox(form, 1)->title(), QStringLiteral("Задача 1-я"));
    for (int t = 1; t <= 5; ++t) {
        // Row 0 of the keys is the example's own set, and the tasks count from 1.
        EXPECT_DOUBLE_EQ(answerField(form, t)->Value(), TaskKeys[0][t]) << t;
        EXPECT_TRUE(taskBox(form, t)->isVisible()) << t;
    }
    EXPECT_FALSE(control<QGroupBox>(form, QStringLiteral("SampleGaugeBox"))->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), answerField(form, 1));
    // Taken after the example is on screen, so only readings caused by the following keys would
    // show as a difference.
    const int readings = clock.readings();
    type(QStringLiteral("7"));
    key(Qt::Key_Right);
    key(Qt::Key_Return);
    key(Qt::Key_Left);
    // Right goes from 1 to 2, Enter to 3 and Left back to 2, so movement works although nothing is
    // timed.
    EXPECT_EQ(form->session().run().CurrentField, 2);
    EXPECT_EQ(clock.readings(), readings);
    for (int t = 1; t <= 5; ++t)
        EXPECT_EQ(form->session().run().TaskRecords[t].TimeSec, 0.0);
    EXPECT_TRUE(control<platform::TBitBtn>(form, QStringLiteral("bbFinish"))->isEnabled());
}

TEST_F(TestRun, FamiliarisationScreenIsEightBoldRedCentredLines)
{
    registerSubject(QStringLiteral("1"), QStringLiteral("А"));
    key(Qt::Key_F1);
    // The first F1 opened the example and this one closes it. The timed test has not begun yet.
    key(Qt::Key_F1);
    EXPECT_EQ(form->session().phase(), TestPhase::FamiliarisationFinished);
    const QStringList lines
        = control<QTextEdit>(form, QStringLiteral("mInstruction"))->toPlainText().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 8);
    EXPECT_EQ(lines[0], QStringLiteral("Ознакомительное задание закончено."));
    // The spacer line holds one blank and is not empty, so a comparison with an empty string would
    // fail.
    EXPECT_EQ(lines[1], QStringLiteral(" "));
    EXPECT_EQ(control<QTextEdit>(form, QStringLiteral("mInstruction"))->palette().color(QPalette::Text),
              QColor(255, 0, 0));
    EXPECT_TRUE(control<QTextEdit>(form, QStringLiteral("mInstruction"))->font().bold());
    EXPECT_EQ(control<QTextEdit>(form, QStringLiteral("mInstruction"))->font().pixelSize(), 29);
    // The alignment is read from the text block, since centring belongs to the document and not to
    // the widget's palette or font. The mask drops any vertical bits before the comparison.
    EXPECT_EQ(control<QTextEdit>(form, QStringLiteral("mInstruction"))
                      ->document()
                      ->firstBlock()
                      .blockFormat()
                      .alignment()
                  & Qt::AlignHorizontal_Mask,
              Qt::AlignHCenter);
    EXPECT_EQ(control<platform::TBitBtn>(form, QStringLiteral("bbTrial"))->text(), QStringLiteral("F1-Тест"));
    EXPECT_TRUE(control<platform::TBitBtn>(form, QStringLiteral("bbTrial"))->isVisible());
    EXPECT_FALSE(control<platform::TBitBtn>(form, QStringLiteral("bbFinish"))->isVisible());
}

TEST_F(TestRun, TestStartResetsRecordsWritesStudyTimeAndEmptiesTheFields)
{
    // 192'250 ms of study must appear as 192 whole seconds.
    startTest(192'250);
    EXPECT_EQ(form->session().record()->Lines().value(4),
              QStringLiteral("Время изучения инструкции 192 сек"));
    EXPECT_EQ(form->session().run().CurrentField, 1);
    // Both marks must be equal: the whole test and task 1 start at one instant, leaving no gap
    // between the total and the first task's time.
    EXPECT_EQ(form->session().run().TestStartMark, form->session().run().TaskTimerMark);
    for (int t = 1; t <= 5; ++t) {
        EXPECT_TRUE(field(*form, t).isEmpty()) << t;
        EXPECT_EQ(form->session().run().TaskRecords[t].TimeSec, 0.0);
    }
    // The release of the F1 that started the test lands in the empty field 1: still no answer.
    for (int t = 1; t <= 5; ++t)
        EXPECT_EQ(form->session().run().TaskRecords[t].Answer, NoAnswer) << t;
    EXPECT_EQ(QApplication::focusWidget(), answerField(form, 1));
    EXPECT_TRUE(control<platform::TBitBtn>(form, QStringLiteral("bbFinish"))->isVisible());
    // The button is on view from the start but stays disabled while the answers are missing.
    EXPECT_FALSE(control<platform::TBitBtn>(form, QStringLiteral("bbFinish"))->isEnabled());
}

// Leaving a field by key adds the time since the last move to that field's record, not to the one
// entered. Times accumulate over repeated visits.
TEST_F(TestRun, ArrowsAndEnterWrapAndChargeTheFieldBeingLeft)
{
    startTest();
    clock.advanceMs(12'500);
    key(Qt::Key_Left); // 1 -> 5
    EXPECT_EQ(form->session().run().CurrentField, 5);
    EXPECT_DOUBLE_EQ(form->session().run().TaskRecords[1].TimeSec, 12.5);
    clock.advanceMs(1'000);
    key(Qt::Key_Right); // 5 -> 1
    EXPECT_EQ(form->session().run().CurrentField, 1);
    EXPECT_DOUBLE_EQ(form->session().run().TaskRecords[5].TimeSec, 1.0);
    // Five Enters make a full round from field 1 and back to it, each leaving its field after 100
    // ms.
    for (int expected : { 2, 3, 4, 5, 1 }) {
        clock.advanceMs(100);
        key(Qt::Key_Return);
        EXPECT_EQ(form->session().run().CurrentField, expected);
        EXPECT_EQ(QApplication::focusWidget(), answerField(form, expected));
    }
    // Two visits add up: 12.5 s before the first Left, then 0.1 s before the first Enter of the
    // round.
    EXPECT_DOUBLE_EQ(form->session().run().TaskRecords[1].TimeSec, 12.6);
    EXPECT_DOUBLE_EQ(form->session().run().TaskRecords[2].TimeSec, 0.1);
    // Alt+Left moves; Alt+Right stores instead of moving.
    key(Qt::Key_Left, Qt::AltModifier);
    // The round ended on field 1, so Left wraps to 5 even with Alt held.
    EXPECT_EQ(form->session().run().CurrentField, 5);
    // The 3 is held down, so only Alt+Right's key-up can store it.
    press(Qt::Key_3);
    // A key press alone stores nothing; the answer is taken over when a key comes up.
    EXPECT_NE(form->session().run().TaskRecords[5].Answer, 3.0f);
    key(Qt::Key_Right, Qt::AltModifier);
    EXPECT_EQ(form->session().run().CurrentField, 5);
    EXPECT_EQ(form->session().run().TaskRecords[5].Answer, 3.0f);
}

// A click moves like an arrow but drops the running stretch: the 5 s spent on field 1 go to no
// task, and field 3 is charged only the 2 s after the click.
TEST_F(TestRun, ClickRestartsTheTaskClockWithoutCharging)
{
    startTest();
    clock.advanceMs(5'000);
    QTest::mouseClick(answerField(form, 3), Qt::LeftButton);
    EXPECT_EQ(form->session().run().CurrentField, 3);
    clock.advanceMs(2'000);
    key(Qt::Key_Right);
    EXPECT_EQ(form->session().run().TaskRecords[1].TimeSec, 0.0);
    EXPECT_DOUBLE_EQ(form->session().run().TaskRecords[3].TimeSec, 2.0);
}

// The button is re-evaluated on every edit, in both directions. A lone minus and a zero both count
// as no answer.
TEST_F(TestRun, FinishButtonFollowsWhetherAllFiveAnswersAreNonZero)
{
    startTest();
    const char *answers[] = { "1", "2", "3", "4" };
    for (const char *a : answers) {
        type(QString::fromLatin1(a));
        EXPECT_FALSE(control<platform::TBitBtn>(form, QStringLiteral("bbFinish"))->isEnabled());
        key(Qt::Key_Right);
    }
    // The fifth field goes through "-", "-5", "-", "-0", "-" and "-7". Only the two texts with a
    // non-zero value enable the button.
    type(QStringLiteral("-"));
    EXPECT_FALSE(control<platform::TBitBtn>(form, QStringLiteral("bbFinish"))->isEnabled());
    type(QStringLiteral("5"));
    EXPECT_TRUE(control<platform::TBitBtn>(form, QStringLiteral("bbFinish"))->isEnabled());
    key(Qt::Key_Backspace);
    EXPECT_FALSE(control<platform::TBitBtn>(form, QStringLiteral("bbFinish"))->isEnabled());
    type(QStringLiteral("0"));
    EXPECT_FALSE(control<platform::TBitBtn>(form, QStringLiteral("bbFinish"))->isEnabled());
    key(Qt::Key_Backspace);
    type(QStringLiteral("7"));
    EXPECT_TRUE(control<platform::TBitBtn>(form, QStringLiteral("bbFinish"))->isEnabled());
    // The button must end the test just as F1 does, with a full record of 17 lines.
    QTest::mouseClick(control<platform::TBitBtn>(form, QStringLiteral("bbFinish")), Qt::LeftButton);
    EXPECT_EQ(form->session().stage(), Stage::Finished);
    EXPECT_EQ(form->session().record()->Lines().size(), 17);
}

TEST_F(TestRun, F1EndsTheTestWhileTheButtonIsDisabledAndUntouchedTasksKeepNoAnswer)
{
    startTest();
    type(QStringLiteral("-5"));
    // Without this precondition the test would not show that F1 works independently of the
    // button's state.
    ASSERT_FALSE(control<platform::TBitBtn>(form, QStringLiteral("bbFinish"))->isEnabled());
    clock.advanceMs(3'000);
    key(Qt::Key_F1);
    EXPECT_EQ(form->session().stage(), Stage::Finished);
    const QStringList lines = form->session().record()->Lines();
    ASSERT_EQ(lines.size(), 17);
    // The single answer -5 equals the key of task 1, so exactly one counts as correct.
    EXPECT_TRUE(lines[6].contains(QStringLiteral("N+ = 1 (из 5)"))) << lines[6].toStdString();
    for (int row = 13; row <= 16; ++row)
        EXPECT_TRUE(lines[row].startsWith(QStringLiteral("-9999,0"))) << lines[row].toStdString();
    // Rows 12 to 16 are tasks 1 to 5. Ending the test also charges the field in hand, hence the
    // 3,00 s here although field 1 was never left.
    EXPECT_TRUE(lines[12].startsWith(QStringLiteral("  -5,0       3,00"))) << lines[12].toStdString();
}

TEST_F(TestRun, ArrowsBeforeTheExampleDoNothing)
{
    registerSubject(QStringLiteral("1"), QStringLiteral("А"));
    // The click gives field 1 the focus, so the arrows reach an answer field before the example
    // has opened the exercise.
    QTest::mouseClick(answerField(form, 1), Qt::LeftButton);
    EXPECT_EQ(form->session().run().CurrentField, 1);
    key(Qt::Key_Right);
    key(Qt::Key_Left);
    EXPECT_EQ(form->session().run().CurrentField, 1);
    EXPECT_EQ(QApplication::focusWidget(), answerField(form, 1));
}

TEST_F(TestRun, AHeldF1AdvancesOneScreenButAHeldEnterMovesOnEveryRepeat)
{
    registerSubject(QStringLiteral("1"), QStringLiteral("А"));
    auto repeatPress = [this](Qt::Key k) {
        // The last argument marks the event as an auto-repeat. It goes straight to the window with
        // no release in between, as a held key does.
        QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(window(), &e);
    };
    press(Qt::Key_F1);
    for (int i = 0; i < 10; ++i)
        repeatPress(Qt::Key_F1);
    release(Qt::Key_F1);
    EXPECT_EQ(form->session().phase(), TestPhase::Example);
    // The study-time line, at index 4, is written at the test start, so four lines show that the
    // repeats did not run on into the test.
    EXPECT_EQ(form->session().record()->Lines().size(), 4);

    press(Qt::Key_Return);
    repeatPress(Qt::Key_Return);
    repeatPress(Qt::Key_Return);
    release(Qt::Key_Return);
    // One press and two repeats make three moves: 1 to 2, 3 and 4.
    EXPECT_EQ(form->session().run().CurrentField, 4);
}

TEST_F(TestRun, AMiddleClickPastesNothingIntoAnAnswerField)
{
    startTest();
    // Selection is the X11-style buffer that a middle click pastes in ordinary Qt edits. Text
    // pasted that way would become an answer nobody typed.
    QApplication::clipboard()->setText(QStringLiteral("34"), QClipboard::Selection);
    QTest::mouseClick(answerField(form, 1), Qt::MiddleButton);
    EXPECT_TRUE(answerField(form, 1)->Text().isEmpty());
}

// The screen is kept from blanking and locking from the subject-data step to the test end, and let go
// at the closing screen, or at the close when that comes first.
TEST_F(TestRun, TheScreenIsKeptAwakeFromRegistrationToTheTestEnd)
{
    desktop.calls.clear();
    runWorkedExample();
    // Other desktop calls are filtered out so that the order of these three kinds can be compared
    // exactly.
    const QStringList calls
        = desktop.calls.filter(QRegularExpression(QStringLiteral("^(keepAwake|lockKeyboard|playSound)")));
    const QStringList expected = {
        QStringLiteral("lockKeyboardLayout(00000419)"),
        QStringLiteral("keepAwake(1)"),
        QStringLiteral("playSound(ID_Finish)"),
        QStringLiteral("keepAwake(0)"),
    };
    EXPECT_EQ(calls, expected);
    desktop.calls.clear();
    form->close();
    // The test end has already released the screen, so the close must not release it a second
    // time.
    EXPECT_TRUE(desktop.calls.filter(QStringLiteral("keepAwake")).isEmpty());
}

TEST_F(TestRun, AClosedWindowLetsTheScreenGoWhenTheTestHasNotEnded)
{
    startTest();
    // Forgets the keepAwake(1) made at registration, leaving only what the close itself does.
    desktop.calls.clear();
    form->close();
    EXPECT_EQ(desktop.calls.filter(QStringLiteral("keepAwake")),
              QStringList { QStringLiteral("keepAwake(0)") });
}
