// TForm1 as the session's RunPort: each call of a step carried out on the form and the desktop.
#include "app/UnitOC.h"

#include "desktop/Desktop.h"
#include "widgets/BitBtn.h"
#include "widgets/CurrencyEdit.h"

void TForm1::show(RunScreen screen, std::uint8_t contentSet)
{
    m_shownContentSet = contentSet;
    switch (screen) {
    case RunScreen::SubjectData:
        showSubjectDataStep();
        break;
    case RunScreen::Instruction:
        showTaskScreen();
        break;
    case RunScreen::Example:
        showWorkedExample();
        break;
    case RunScreen::FamiliarisationEnd:
        showFamiliarisationEnd();
        break;
    case RunScreen::Test:
        showTest();
        break;
    case RunScreen::ClosingPanels:
        showClosingPanels();
        break;
    case RunScreen::ClosingMessage:
        showClosingMessage();
        break;
    }
}

void TForm1::focusField(std::uint8_t field)
{
    if (field >= 1 && field <= TaskCount)
        focusIfShown(AnswerFields[field]);
}

void TForm1::enableFinish(bool enabled)
{
    bbFinish->setEnabled(enabled);
}

void TForm1::parkPointer(std::uint16_t x, std::uint16_t y)
{
    MovePointerTo(x, y);
}

void TForm1::keepScreenAwake(bool on)
{
    desktop().keepAwake(on);
}

void TForm1::playSound(RunSound sound)
{
    // The resources' names as the program has always asked for them.
    desktop().playSound(sound == RunSound::Start ? "ID_START" : "ID_Finish");
}
