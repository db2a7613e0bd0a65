// TForm1: FormKeyDown, which runs the handler the session's key table names, and BtnExitClick.
#include "app/UnitOC.h"

#include <QScrollBar>
#include <QTextEdit>

using namespace platform;

// eventFilter calls this before the focused control gets the press, and delivers the press
// afterwards whatever action was chosen. The session alone decides by its state, so the handlers
// here need no checks of their own for auto-repeat.
void TForm1::FormKeyDown(QObject * /*Sender*/, std::uint16_t &Key, TShiftState /*Shift*/, bool autoRepeat)
{
    switch (m_session.keyDown(Key, autoRepeat)) {
    case KeyAction::BtnEnterClick:
        BtnEnterClick();
        break;
    case KeyAction::BtnExitClick:
        BtnExitClick();
        break;
    case KeyAction::bbTrialClick:
        bbTrialClick();
        break;
    case KeyAction::bbFinishClick:
        bbFinishClick();
        break;
    case KeyAction::bbEnterClick:
        bbEnterClick();
        break;
    case KeyAction::ScrollInstruction:
        // The action says only that the memo scrolls; the key still has to tell which way and how
        // far.
        scrollInstruction(Key);
        break;
    case KeyAction::None:
        break;
    }
}

void TForm1::scrollInstruction(std::uint16_t virtualKey)
{
    // A memo with the focus (clicked into) scrolls by the keys itself.
    if (mInstruction->hasFocus())
        return;
    // Driving the bar directly scrolls the instruction while the focus is elsewhere. The bar keeps
    // within its range, so Up at the top changes nothing.
    QScrollBar *bar = mInstruction->verticalScrollBar();
    switch (virtualKey) {
    case VK_UP:
        bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
        break;
    case VK_DOWN:
        bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        break;
    case VK_PRIOR:
        bar->triggerAction(QAbstractSlider::SliderPageStepSub);
        break;
    case VK_NEXT:
        bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
        break;
    case VK_HOME:
        bar->triggerAction(QAbstractSlider::SliderToMinimum);
        break;
    case VK_END:
        bar->triggerAction(QAbstractSlider::SliderToMaximum);
        break;
    default:
        break;
    }
}

void TForm1::BtnExitClick()
{
    // Leads to closeEvent, which runs FormClose unless it has already run.
    close();
}
