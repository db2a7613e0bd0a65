#include "drawing/core/GaugeGeometry.h"

#include <cmath>

namespace drawing {

namespace {

// Angles stored as 90 degrees less an offset, radii as 100 plus an extra: ticks 7 to 9 have negative
// offsets, which puts their labels right of the top.
struct LabelOffset
{
    int tick;
    int offset;
    int extra;
};
constexpr LabelOffset LabelOffsets[] = {
    { 1, 37, 30 }, { 2, 29, 30 }, { 3, 21, 31 }, { 7, -16, 27 }, { 8, -25, 26 }, { 9, -35, 24 },
};
// The place of "0", for a tick that the content never labels.
constexpr LabelOffset ZeroLabel { 0, 2, 30 };

LabelPlace placeOf(const LabelOffset &o)
{
    return LabelPlace { 90 - o.offset, 100 + o.extra };
}

} // namespace

QPoint scalePoint(int phiDegrees, int radius)
{
    constexpr long double pi = 3.141592653589793238462643383279502884L;
    const long double phi = phiDegrees / 180.0L * pi;
    const long double dx = std::nearbyint(radius * std::cos(phi));
    const long double dy = std::nearbyint(radius * std::sin(phi));
    return QPoint(ScaleCentre.x() - static_cast<int>(dx), ScaleCentre.y() - static_cast<int>(dy));
}

LabelPlace labelPlace(int labelledTick)
{
    LabelOffset chosen = ZeroLabel;
    for (const LabelOffset &o : LabelOffsets)
        if (o.tick == labelledTick)
            chosen = o;
    return placeOf(chosen);
}

LabelPlace zeroLabelPlace()
{
    return placeOf(ZeroLabel);
}

} // namespace drawing
