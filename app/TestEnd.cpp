/*
 * Carries out the end of the test: a finish sound that plays without holding up the caller,
 * pointer moves, and the instruction panel with its closing text in place of the task panels.
 */
#include "app/UnitOC.h"

#include "app/MemoMessage.h"
#include "desktop/Desktop.h"
#include "run/ScreenTexts.h"
#include "widgets/Vcl.h"

#include <QTextEdit>

void TForm1::playEndSound()
{
    desktop().PlaySoundA("ID_Finish", nullptr, platform::SND_RESOURCE | platform::SND_ASYNC);
}

void TForm1::movePointer(std::uint16_t x, std::uint16_t y)
{
    MovePointerTo(x, y);
}

void TForm1::showClosingPanels()
{
    paInstr->setVisible(true);
    paTask->setVisible(false);
    paAnswer->setVisible(false);
}

void TForm1::showClosingMessage()
{
    showMemoMessage(mInstruction, closingLines(), 24, platform::clBlue);
}
