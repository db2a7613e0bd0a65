#include "FormFixture.h"

#include "platform/CurrencyEdit.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QScreen>

using Registration = FormFixture;

TEST_F(Registration, AboutBoxFromTheWindowMenuIsCentredAndItsEnterStartsTheSubjectDataStep)
{
    ASSERT_TRUE(chooseWindowMenuItem(QStringLiteral("О программе")));
    ASSERT_TRUE(about->isVisible());
    const QRect screen = about->screen()->geometry();
    EXPECT_LE(std::abs(about->frameGeometry().center().x() - screen.center().x()), 2);
    EXPECT_LE(std::abs(about->frameGeometry().center().y() - screen.center().y()), 2);
    desktop.calls.clear();

    QTest::keyClick(about->windowHandle(), Qt::Key_Return);
    EXPECT_FALSE(about->isVisible());
    for (const char *name : { "gbVariant", "GroupBoxUser", "GroupBoxPasswrd", "BtnEnter", "BtnExit" })
        EXPECT_TRUE(find<QWidget>(name)->isVisible()) << name;
    EXPECT_EQ(QApplication::focusWidget(), form->EditUser);
    EXPECT_EQ(desktop.calls, QStringList { QStringLiteral("LoadKeyboardLayoutA(00000419, 1)") });
    EXPECT_EQ(desktop.activeLayout, QStringLiteral("00000419"));
    EXPECT_EQ(form->session().stage(), Stage::SubjectData);
    EXPECT_EQ(form->session().run().RegistrationStep, 1);
    EXPECT_EQ(form->GroupBoxUser->title(), QStringLiteral("Введите код обследуемого"));
    EXPECT_EQ(form->GroupBoxPasswrd->title(), QStringLiteral("Введите Фамилию И.О. обследуемого"));
    EXPECT_EQ(form->cbVariant->currentText(), QStringLiteral("Вариант A"));
}

TEST_F(Registration, CompletionWritesTheHeaderAndShowsTheInstruction)
{
    registerSubject(QStringLiteral("17"), QStringLiteral("Петров П.П."));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("ЗОРД - Тест Devazezavez irar   Вариант A"));
    const QStringList expected = {
        QStringLiteral("Результаты выполнения теста \"Devazezavez irar\""),
        QStringLiteral("Код: 17  Имя: Петров П.П.  Дата ПФО: 14.05.2004 10:15:02"),
        QStringLiteral("17"),
        QStringLiteral("Вариант A"),
    };
    EXPECT_EQ(form->session().record()->Lines(), expected);
    EXPECT_EQ(sink.lines, expected);
    EXPECT_EQ(form->session().stage(), Stage::InstructionToTest);
    EXPECT_EQ(form->session().phase(), TestPhase::Instruction);
    EXPECT_FALSE(form->PaPassword->isVisible());
    EXPECT_EQ(form->childAt(500, 200), form->mInstruction->viewport());
    ASSERT_NE(form->SampleGaugeBox, nullptr);
    EXPECT_TRUE(form->SampleGaugeBox->isVisible());
    EXPECT_TRUE(form->TaskBoxes[1]->isVisible());
    EXPECT_EQ(form->TaskBoxes[1]->title(), QStringLiteral("Алгоритм"));
    EXPECT_DOUBLE_EQ(form->AnswerFields[1]->Value(), -15.0);
    EXPECT_EQ(QApplication::focusWidget(), form->paAnswer);
    EXPECT_EQ(desktop.calls.last(), QStringLiteral("mouse_event(0x8001, 63999, 10240)"));
    EXPECT_EQ(form->session().run().TaskTimerMark, ClockMarkDayBase + (10 * 3600 + 15 * 60 + 2) * 1000 + 500);
}

TEST_F(Registration, VariantChosenFirstGoesIntoCaptionAndRecord)
{
    registerSubject(QStringLiteral("5"), QStringLiteral("Сидоров С.С."), 2);
    EXPECT_TRUE(form->windowTitle().endsWith(QStringLiteral("   Вариант C")));
    EXPECT_EQ(form->session().record()->Lines().value(3), QStringLiteral("Вариант C"));
}

TEST_F(Registration, MissingCodeOrNameOnlyMovesTheFocusToTheName)
{
    openRegistration();
    form->EditPassword->setText(QStringLiteral("Иванов И.И."));
    form->EditUser->setFocus();
    desktop.calls.clear();
    key(Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), form->EditPassword);
    EXPECT_EQ(form->session().stage(), Stage::SubjectData);
    EXPECT_TRUE(form->session().record()->Lines().isEmpty());
    EXPECT_TRUE(desktop.calls.isEmpty());

    form->EditPassword->clear();
    form->EditUser->setText(QStringLiteral("17"));
    key(Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), form->EditPassword);
    EXPECT_TRUE(form->session().record()->Lines().isEmpty());
}

TEST_F(Registration, ANameOfBlanksCompletesAndIsWrittenAsTyped)
{
    registerSubject(QStringLiteral(" 9 "), QStringLiteral("   "));
    EXPECT_EQ(form->session().stage(), Stage::InstructionToTest);
    EXPECT_EQ(form->session().record()->Lines().value(1),
              QStringLiteral("Код:  9   Имя:      Дата ПФО: 14.05.2004 10:15:02"));
    EXPECT_EQ(form->session().record()->Lines().value(2), QStringLiteral(" 9 "));
}

TEST_F(Registration, EnterBeforeTheBoxesAreRevealedDoesNothing)
{
    desktop.calls.clear();
    key(Qt::Key_Return);
    EXPECT_EQ(form->session().stage(), Stage::BeforeRegistration);
    EXPECT_EQ(form->session().run().RegistrationStep, 0);
    EXPECT_TRUE(desktop.calls.isEmpty());
    // The door still works afterwards.
    openRegistration();
    EXPECT_EQ(form->session().stage(), Stage::SubjectData);
    EXPECT_FALSE(form->gbVariant->isHidden());
}

TEST_F(Registration, AboutBoxAfterRegistrationOnlyInforms)
{
    registerSubject(QStringLiteral("17"), QStringLiteral("Петров П.П."));
    QWidget *field1 = form->AnswerFields[1];
    ASSERT_TRUE(chooseWindowMenuItem(QStringLiteral("О программе")));
    QTest::keyClick(about->windowHandle(), Qt::Key_Return);
    EXPECT_FALSE(about->isVisible());
    EXPECT_EQ(form->session().record()->Lines().size(), 4);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("ЗОРД - Тест Devazezavez irar   Вариант A"));
    EXPECT_EQ(form->AnswerFields[1], field1);
    EXPECT_FALSE(form->PaPassword->isVisible());
}

TEST_F(Registration, VariantSelectorTakesNoFreeText)
{
    EXPECT_FALSE(form->cbVariant->isEditable());
    EXPECT_EQ(form->cbVariant->count(), 3);
    EXPECT_EQ(form->cbVariant->itemText(1), QStringLiteral("Вариант B"));
}

TEST_F(Registration, ButtonsUnderTheBlankPanelDoNothingBeforeRegistration)
{
    form->bbTrial->setFocus();
    QTest::keyClick(form->bbTrial, Qt::Key_Space);
    key(Qt::Key_Return);
    EXPECT_EQ(form->session().phase(), TestPhase::Instruction);
    EXPECT_EQ(form->session().stage(), Stage::BeforeRegistration);
    EXPECT_EQ(form->SampleGaugeBox, nullptr);
}
