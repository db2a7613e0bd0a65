#include "app/UnitOC.h"

#include "app/core/KeyDispatch.h"

using namespace platform;

void TForm1::FormKeyDown(QObject * /*Sender*/, std::uint16_t &Key, TShiftState /*Shift*/)
{
    switch (dispatchKey(static_cast<std::int32_t>(m_session.stage()),
                        static_cast<std::int32_t>(m_session.phase()), Key)) {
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
