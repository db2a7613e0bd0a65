#include "run/KeyDispatch.h"

#include "desktop/core/VirtualKeys.h"

using platform::VK_ESCAPE;
using platform::VK_F1;
using platform::VK_RETURN;

KeyAction dispatchKey(Stage stage, TestPhase testPhase, std::uint16_t virtualKey, bool autoRepeat)
{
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
