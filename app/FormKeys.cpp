// TForm1: FormKeyDown, which runs the handler the session's key table names, and BtnExitClick.
#include "app/UnitOC.h"

using namespace platform;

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
    case KeyAction::None:
        break;
    }
}

void TForm1::BtnExitClick()
{
    close();
}
