#include "app/UnitOC.h"

#include "about/About.h"
#include "platform/Desktop.h"
#include "run/core/RecordLines.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>

void TForm1::BtnEnterClick()
{
    if (Tag != Stage::BeforeRegistration && Tag != Stage::SubjectData)
        return;
    if (Run.RegistrationStep == 1) {
        if (!EditUser->text().isEmpty() && !EditPassword->text().isEmpty())
            completeRegistration();
        else
            focusIfShown(EditPassword);
        return;
    }
    // The subject-data step starts only with its boxes on view (the About box's OK reveals them).
    if (!GroupBoxUser->isVisible())
        return;
    startSubjectDataStep();
}

void TForm1::startSubjectDataStep()
{
    desktop().LoadKeyboardLayoutA("00000419", platform::KLF_ACTIVATE);
    Run.RegistrationStep = 1;
    EditPassword->clear();
    EditUser->clear();
    Tag = Stage::SubjectData;
    focusIfShown(EditUser);
    gbVariant->setVisible(true);
    GroupBoxUser->setTitle(QStringLiteral("Введите код обследуемого"));
    GroupBoxPasswrd->setTitle(QStringLiteral("Введите Фамилию И.О. обследуемого"));
}

void TForm1::completeRegistration()
{
    Run.ContentSet = 0;
    setWindowTitle(windowTitle() + QStringLiteral("   ") + cbVariant->itemText(cbVariant->currentIndex()));
    m_registrationTime = clock().now();
    for (const QString &line : recordLinesR1toR4(EditUser->text(), EditPassword->text(), m_registrationTime,
                                                 cbVariant->itemText(cbVariant->currentIndex()), regional()))
        ResultsMemo->Add(line);
    BuildTaskScreen();
    for (QWidget *covered : { paTask, paInstr, paAnswer })
        covered->setVisible(true);
    paInstr->raise();
    PaPassword->setVisible(false);
    paAnswer->setFocus(Qt::OtherFocusReason);
    Tag = Stage::InstructionToTest;
    MovePointerTo(1000, 120);
    Run.TaskTimerMark = clock().mark("registration completed: instruction-study time begins");
}

void TAboutBox::OKButtonClick()
{
    setVisible(false);
    // After registration the box only informs: a second registration would corrupt the record.
    if (m_form->closed() || (m_form->Tag != Stage::BeforeRegistration && m_form->Tag != Stage::SubjectData))
        return;
    m_form->GroupBoxUser->setVisible(true);
    m_form->GroupBoxPasswrd->setVisible(true);
    m_form->BtnExit->setVisible(true);
    m_form->BtnEnter->setVisible(true);
    m_form->BtnEnterClick();
}
