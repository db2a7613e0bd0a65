/*
 * Scales a pixel to 0..65535 on each axis separately.
 */
#include "desktop/core/PointerPosition.h"

#include <cmath>

namespace platform {

NormalisedPoint normalisedPointerPosition(std::uint16_t x, std::uint16_t y, QSize screen)
{
    // For x = 960 on a width of 1920 this gives 32767.5, rounded to 32768.
    const double nx = (65535.0 / screen.width()) * x;
    const double ny = (65535.0 / screen.height()) * y;
    return { static_cast<std::uint32_t>(std::nearbyint(nx)), static_cast<std::uint32_t>(std::nearbyint(ny)) };
}

} // namespace platform
