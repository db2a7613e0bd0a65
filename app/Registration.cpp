/*
 * Leads the window from the About box through entry of the subject's code and name to the built
 * task screen. BtnEnterClick asks the session which step is due and runs it; the first step
 * prepares the two edits, and completion hands their texts to the session.
 */
#include "app/UnitOC.h"

#include "platform/desktop/Desktop.h"
#include "platform/widgets/Vcl.h"
#include "run/ScreenTexts.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

void TForm1::BtnEnterClick()
{
    // One flag covers both edits: it is false if either is empty, while a text of spaces alone
    // counts as filled.
    switch (m_session.registrationEnter(!EditUser->text().isEmpty() && !EditPassword->text().isEmpty())) {
    case TestSession::RegistrationEnter::StartSubjectData:
        startSubjectDataStep();
        break;
    case TestSession::RegistrationEnter::Complete:
        completeRegistration();
        break;
    case TestSession::RegistrationEnter::AskForName:
        focusIfShown(EditPassword);
        break;
    case TestSession::RegistrationEnter::None:
        break;
    }
}

void TForm1::startSubjectDataStep()
{
    desktop().LoadKeyboardLayoutA("00000419", platform::KLF_ACTIVATE);
    m_session.startSubjectDataStep();
    // Asked only after the session has entered the step, since the answer comes from the session's
    // state.
    desktop().keepAwake(m_session.keepsScreenAwake());
    // The desktop may outlive the form.
    desktop().watchDesktopOverview([form = QPointer<TForm1>(this)](bool open) {
        // QPointer turns null when the form is destroyed, so a late notification ends here.
        if (!form)
            return;
        form->m_overviewOpen = open;
        form->activationChanged();
    });
    EditPassword->clear();
    EditUser->clear();
    focusIfShown(EditUser);
    gbVariant->setVisible(true);
    GroupBoxUser->setTitle(QStringLiteral("Введите код обследуемого"));
    GroupBoxPasswrd->setTitle(QStringLiteral("Введите Фамилию И.О. обследуемого"));
    showKeyboardLayout();
    m_layoutWatch->start();
}

void TForm1::showKeyboardLayout()
{
    const KeyboardLayoutLine line = keyboardLayoutLine(desktop().activeKeyboardLayout());
    // Text and colour change together, and only when the text differs, so repeated calls with the
    // same layout leave the label alone.
    if (lbLayout->text() != line.text) {
        lbLayout->setText(line.text);
        QPalette pal = lbLayout->palette();
        pal.setColor(QPalette::WindowText, line.russian ? platform::clGreen : platform::clRed);
        lbLayout->setPalette(pal);
    }
    lbLayout->setVisible(!line.text.isEmpty());
}

void TForm1::completeRegistration()
{
    m_layoutWatch->stop();
    const QString variant = cbVariant->itemText(cbVariant->currentIndex());
    setWindowTitle(windowTitle() + QStringLiteral("   ") + variant);
    m_session.completeRegistration(EditUser->text(), EditPassword->text(), variant,
                                   cbVariant->currentIndex());
    // Needs the variant already handed to the session, because the screen is built for the
    // session's content set.
    BuildTaskScreen();
    for (QWidget *covered : { paTask, paInstr, paAnswer })
        covered->setVisible(true);
    // Brings paAnswer to the front as well, since BuildTaskScreen has just made it a child of
    // paInstr.
    paInstr->raise();
    PaPassword->setVisible(false);
    paAnswer->setFocus(Qt::OtherFocusReason);
    MovePointerTo(1000, 120);
    m_session.beginInstructionStudy();
}

void TForm1::AboutBoxOKPressed()
{
    // After registration the box only informs.
    if (m_closed || !m_session.revealRegistration())
        return;
    GroupBoxUser->setVisible(true);
    GroupBoxPasswrd->setVisible(true);
    BtnExit->setVisible(true);
    BtnEnter->setVisible(true);
    // Goes through the button's handler so that the session picks the step. The boxes are shown
    // first, because focusIfShown refuses a control that is not on view.
    BtnEnterClick();
}
