// TForm1: registration (BtnEnterClick, the subject-data step, the name typed on a Russian layout,
// completion, the About box's OK) and the task screen shown under the instruction.
#include "app/UnitOC.h"

#include "desktop/Desktop.h"
#include "desktop/core/RussianLayout.h"
#include "run/ScreenTexts.h"
#include "widgets/Vcl.h"

#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

// Takes the form from the About box's OK through the entry of the subject's code and name to the
// task screen under the instruction. The session decides what Enter means, and the form acts on
// its answer: begin the subject-data step, complete registration, or move to the name. The two
// text boxes and m_layoutWatch are shared by the steps; the watch runs only while code and name
// are entered, and typeNameKey relies on that.
void TForm1::BtnEnterClick()
{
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
    // A null layout id means there is nothing to lock, and the desktop's layout stays as it is.
    if (const char *layout = registrationLayoutId(m_env.nameLetters))
        desktop().lockKeyboardLayout(layout);
    m_session.startSubjectDataStep();
    // The desktop may outlive the form.
    desktop().watchDesktopOverview([form = QPointer<TForm1>(this)](bool open) {
        if (form && !form->m_closed)
            form->m_session.desktopOverview(open);
    });
    // Wraps a TestSession method as a callback that passes on whatever arguments the desktop
    // gives. The form is checked at each call, not here, because a callback may come after the
    // form is closed or destroyed.
    const auto to = [form = QPointer<TForm1>(this)](auto step) {
        return [form, step](auto... state) {
            if (form && !form->m_closed)
                (form->m_session.*step)(state...);
        };
    };
    desktop().watchDesktopSession({ to(&TestSession::desktopSessionActive), to(&TestSession::screenLocked),
                                    to(&TestSession::criticalNotification) });
}

void TForm1::showSubjectDataStep()
{
    // Both boxes start empty, so text left from before cannot pass for a code and a name at the
    // next BtnEnterClick.
    EditPassword->clear();
    EditUser->clear();
    focusIfShown(EditUser);
    gbVariant->setVisible(true);
    GroupBoxUser->setTitle(QStringLiteral("Введите код обследуемого"));
    GroupBoxPasswrd->setTitle(QStringLiteral("Введите Фамилию И.О. обследуемого"));
    showKeyboardLayout();
    // From here until completeRegistration stops it, the running timer is also the sign that
    // typeNameKey may act.
    m_layoutWatch->start();
}

// Asks the desktop for its layout anew at each call and returns the line, so typeNameKey can judge
// by the same look that the label shows. Text and colour change together: a line with the text
// already shown leaves the palette alone.
KeyboardLayoutLine TForm1::showKeyboardLayout()
{
    KeyboardLayoutLine line = keyboardLayoutLine(desktop().activeKeyboardLayout(), m_env.nameLetters);
    if (lbLayout->text() != line.text) {
        lbLayout->setText(line.text);
        QPalette pal = lbLayout->palette();
        pal.setColor(QPalette::WindowText, line.green ? platform::clGreen : platform::clRed);
        lbLayout->setPalette(pal);
    }
    lbLayout->setVisible(!line.text.isEmpty());
    return line;
}

// Returns true only when it has put the character into the name itself; false means nothing was
// inserted.
bool TForm1::typeNameKey(const QKeyEvent &event)
{
    // Only while the subject's data are entered; Ctrl+A, Ctrl+V and the like stay the box's own.
    if (!m_layoutWatch->isActive()
        || (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return false;
    // The character comes from the key's position, Shift and Caps Lock, not from event.text(), so
    // a Latin layout can still give Russian letters.
    const platform::KeyPosition key = desktop().keyPosition(event);
    const std::optional<QChar> typed
        = platform::russianLayoutCharacter(key.name, event.modifiers() & Qt::ShiftModifier, key.capsLock);
    // The layout asked at the key itself: the desktop may have switched since the line's last look.
    if (!typed || !showKeyboardLayout().russianByKeyPosition)
        return false;
    // Goes in at the cursor and replaces a selection, as ordinary typing does.
    EditPassword->insert(QString(*typed));
    return true;
}

void TForm1::showHistoryLine()
{
    // Without a history, or in any stage but SubjectData, the line stays as constructed, and an
    // empty text hides the label below.
    HistoryLine line;
    if (m_history && m_session.stage() == Stage::SubjectData)
        line = historyLine(*m_history, EditUser->text(), EditPassword->text(), cbVariant->currentText(),
                           m_env.regional);
    lbHistory->setText(line.text);
    QPalette pal = lbHistory->palette();
    pal.setColor(QPalette::WindowText, line.warning ? platform::clRed : platform::clWindowText);
    lbHistory->setPalette(pal);
    lbHistory->setVisible(!line.text.isEmpty());
}

void TForm1::completeRegistration()
{
    // Stopped first, so typeNameKey takes no more keys once the name is being handed over.
    m_layoutWatch->stop();
    const QString variant = cbVariant->itemText(cbVariant->currentIndex());
    // Appends to the present title, so a second call would add the variant twice.
    setWindowTitle(windowTitle() + QStringLiteral("   ") + variant);
    m_session.completeRegistration(EditUser->text(), EditPassword->text(), variant, cbVariant->currentIndex(),
                                   m_inputEvent);
}

void TForm1::showTaskScreen()
{
    // Built before the panels are shown; paInstr is then raised so that the instruction lies over
    // the task.
    BuildTaskScreen();
    for (QWidget *covered : { paTask, paInstr, paAnswer })
        covered->setVisible(true);
    paInstr->raise();
    PaPassword->setVisible(false);
    paAnswer->setFocus(Qt::OtherFocusReason);
}

void TForm1::AboutBoxOKPressed()
{
    // After registration the box only informs.
    if (m_closed || !m_session.revealRegistration())
        return;
    // Reached only when revealRegistration agrees. The closing BtnEnterClick acts as if Enter were
    // pressed, and the session chooses the step from what the boxes hold.
    GroupBoxUser->setVisible(true);
    GroupBoxPasswrd->setVisible(true);
    BtnExit->setVisible(true);
    BtnEnter->setVisible(true);
    BtnEnterClick();
}
