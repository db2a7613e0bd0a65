#include "drawing/core/GaugeGeometry.h"

#include <array>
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

struct Direction
{
    long double cos;
    long double sin;
};

Direction directionOf(int phiDegrees)
{
    constexpr long double pi = 3.141592653589793238462643383279502884L;
    const long double phi = phiDegrees / 180.0L * pi;
    return Direction { std::cos(phi), std::sin(phi) };
}

// Every whole degree of a turn, worked out once: the extended-precision sine and cosine took most of
// a gauge's geometry each time it was drawn.
const Direction &directionOfDegree(int phiDegrees)
{
    static const std::array<Direction, 360> turn = [] {
        std::array<Direction, 360> t {};
        for (int d = 0; d < 360; ++d)
            t[static_cast<std::size_t>(d)] = directionOf(d);
        return t;
    }();
    return turn[static_cast<std::size_t>(phiDegrees)];
}

} // namespace

QPoint scalePoint(int phiDegrees, int radius)
{
    const Direction d
        = phiDegrees >= 0 && phiDegrees < 360 ? directionOfDegree(phiDegrees) : directionOf(phiDegrees);
    // Nearest, halves to even, in the default rounding mode; nearbyint's keeping of the flags costs more.
    const long double dx = std::rint(radius * d.cos);
    const long double dy = std::rint(radius * d.sin);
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
