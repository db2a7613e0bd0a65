#pragma once
// The program's handlers speak the original platform's virtual-key codes and modifier bits.

#include <Qt>
#include <cstdint>

namespace platform {

inline constexpr std::uint16_t VK_TAB = 9;
inline constexpr std::uint16_t VK_RETURN = 13;
inline constexpr std::uint16_t VK_ESCAPE = 27;
inline constexpr std::uint16_t VK_SPACE = 32;
inline constexpr std::uint16_t VK_PRIOR = 33;
inline constexpr std::uint16_t VK_NEXT = 34;
inline constexpr std::uint16_t VK_END = 35;
inline constexpr std::uint16_t VK_HOME = 36;
inline constexpr std::uint16_t VK_LEFT = 37;
inline constexpr std::uint16_t VK_UP = 38;
inline constexpr std::uint16_t VK_RIGHT = 39;
inline constexpr std::uint16_t VK_DOWN = 40;
inline constexpr std::uint16_t VK_F1 = 112;

// Shift set bits.
inline constexpr std::uint8_t ssShift = 1;
inline constexpr std::uint8_t ssAlt = 2;
inline constexpr std::uint8_t ssCtrl = 4;
using TShiftState = std::uint8_t;

// The virtual-key code of a Qt key; 0 for keys the program never looks at.
std::uint16_t virtualKeyFromQt(int qtKey);
TShiftState shiftStateFromQt(Qt::KeyboardModifiers modifiers);

} // namespace platform
