#include "run/KeyDispatch.h"

#include "desktop/core/VirtualKeys.h"

using platform::VK_DOWN;
using platform::VK_END;
using platform::VK_ESCAPE;
using platform::VK_F1;
using platform::VK_HOME;
using platform::VK_NEXT;
using platform::VK_PRIOR;
using platform::VK_RETURN;
using platform::VK_UP;

namespace {

bool scrollsTheInstruction(std::uint16_t virtualKey)
{
    for (const std::uint16_t k : { VK_UP, VK_DOWN, VK_PRIOR, VK_NEXT, VK_HOME, VK_END }) {
        if (virtualKey == k)
            return true;
    }
    return false;
}

} // namespace

KeyAction dispatchKey(Stage stage, TestPhase testPhase, std::uint16_t virtualKey, bool autoRepeat)
{
    // No other key acts on the instruction screen but F1, so these take no meaning from anything.
    if (stage == Stage::InstructionToTest && testPhase == TestPhase::Instruction
        && scrollsTheInstruction(virtualKey))
        return KeyAction::ScrollInstruction;
    if (autoRepeat && !(virtualKey == VK_RETURN && stage == Stage::InstructionToTest))
        return KeyAction::None;
    if (stage == Stage::BeforeRegistration || stage == Stage::SubjectData) {
        if (virtualKey == VK_RETURN)
            return KeyAction::BtnEnterClick;
        if (virtualKey == VK_ESCAPE)
            return KeyAction::BtnExitClick;
        return KeyAction::None;
    }
    if (stage != Stage::InstructionToTest)
        return KeyAction::None;
    if (virtualKey == VK_F1) {
        if (testPhase == TestPhase::Instruction || testPhase == TestPhase::FamiliarisationFinished)
            return KeyAction::bbTrialClick;
        if (testPhase == TestPhase::Example || testPhase == TestPhase::Test)
            return KeyAction::bbFinishClick;
    } else if (virtualKey == VK_RETURN) {
        if (testPhase == TestPhase::Example || testPhase == TestPhase::Test)
            return KeyAction::bbEnterClick;
    }
    return KeyAction::None;
}
