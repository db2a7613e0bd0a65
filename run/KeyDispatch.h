#pragma once
// Which handler a key press on the main form runs, by stage and test phase. Modifiers never matter.

#include "run/RunState.h"

#include <cstdint>

enum class KeyAction {
    None,
    BtnEnterClick,
    BtnExitClick,
    bbTrialClick,
    bbFinishClick,
    bbEnterClick,
    // The instruction's memo scrolls by the key (Up, Down, PgUp, PgDn, Home, End): its last lines lie
    // below the memo's edge, and a subject who uses only the keyboard must reach them.
    ScrollInstruction,
};

// `autoRepeat`: the press is a held key's repeat. Only Enter in stage 2 acts on repeats (one field per
// press), and the scrolling keys; a held F1 would otherwise run from the example through to the test end
// unanswered.
KeyAction dispatchKey(Stage stage, TestPhase testPhase, std::uint16_t virtualKey, bool autoRepeat = false);
