/*
 * A stateless mapping from stage, phase and key code to an action; it runs no handler itself, and
 * any combination not listed yields None.
 */
#include "app/core/KeyDispatch.h"

namespace {
constexpr std::uint16_t Enter = 13;
constexpr std::uint16_t Esc = 27;
constexpr std::uint16_t F1 = 112;
} // namespace

KeyAction dispatchKey(std::int32_t stage, std::int32_t testPhase, std::uint16_t virtualKey)
{
    // Compared unsigned: exactly stages 0 and 1.
    if (static_cast<std::uint32_t>(stage) < 2) {
        if (virtualKey == Enter)
            return KeyAction::BtnEnterClick;
        if (virtualKey == Esc)
            return KeyAction::BtnExitClick;
        return KeyAction::None;
    }
    // Negative stages end here too: -1 becomes 4294967295 in the unsigned test above, so it is not
    // below 2.
    if (stage != 2)
        return KeyAction::None;
    if (virtualKey == F1) {
        if (testPhase == 0 || testPhase == 2)
            return KeyAction::bbTrialClick;
        if (testPhase == 1 || testPhase == 3)
            return KeyAction::bbFinishClick;
    } else if (virtualKey == Enter) {
        if (testPhase == 1 || testPhase == 3)
            return KeyAction::bbEnterClick;
    }
    return KeyAction::None;
}
