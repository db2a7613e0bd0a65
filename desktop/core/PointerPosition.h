#pragma once

#include <QSize>
#include <cstdint>

namespace platform {

// (65535 / W) x, (65535 / H) y, each rounded half to even: the normalised coordinates for an
// absolute pointer move to screen pixel (x, y).
struct NormalisedPoint
{
    std::uint32_t nx;
    std::uint32_t ny;
};
NormalisedPoint normalisedPointerPosition(std::uint16_t x, std::uint16_t y, QSize screen);

} // namespace platform
