/*
 * Picks a button handler for Enter, Esc or F1 from the form's stage and, once in the
 * instruction-to-test stage, from the phase kept in bbTrial->Tag.
 */
#include "app/UnitOC.h"

using namespace platform;

void TForm1::FormKeyDown(QObject * /*Sender*/, std::uint16_t &Key, TShiftState /*Shift*/)
{
    // The stage as an unsigned number below 2: exactly 0 and 1.
    const auto stage = static_cast<std::uint32_t>(Tag);
    if (stage < 2) {
        if (Key == VK_RETURN)
            BtnEnterClick();
        else if (Key == VK_ESCAPE)
            BtnExitClick();
        // F1 ends here too, so the phase is not consulted in the first two stages.
        return;
    }
    if (Tag != Stage::InstructionToTest)
        return;
    if (Key == VK_F1) {
        const TestPhase phase = bbTrial->Tag;
        if (phase == TestPhase::Instruction || phase == TestPhase::FamiliarisationFinished)
            bbTrialClick();
        else if (phase == TestPhase::Example || phase == TestPhase::Test)
            bbFinishClick();
    }
    // Enter acts in the two answering phases alone.
    if (Key == VK_RETURN) {
        const TestPhase phase = bbTrial->Tag;
        if (phase == TestPhase::Example || phase == TestPhase::Test)
            bbEnterClick();
    }
}

void TForm1::BtnExitClick()
{
    close();
}
