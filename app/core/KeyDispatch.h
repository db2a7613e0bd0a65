#pragma once
// Which handler a key press on the main form runs, by stage and test phase. Modifiers never matter.

#include <cstdint>

enum class KeyAction {
    None,
    BtnEnterClick,
    BtnExitClick,
    bbTrialClick,
    bbFinishClick,
    bbEnterClick,
};

KeyAction dispatchKey(std::int32_t stage, std::int32_t testPhase, std::uint16_t virtualKey);
