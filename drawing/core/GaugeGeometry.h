#pragma once
// Where the parts of a gauge dial lie on its picture of 171 x 156 pixels.

#include <QPoint>

namespace drawing {

inline constexpr int GaugeWidth = 171;
inline constexpr int GaugeHeight = 156;
// The dial origin, and the scale centre at the origin plus (75, 125).
inline constexpr QPoint DialOrigin(9, 5);
inline constexpr QPoint ScaleCentre(DialOrigin.x() + 75, DialOrigin.y() + 125);

// Tick p (1..9) lies at 10p + 40 degrees; 90 degrees is straight up, smaller angles lean left.
constexpr int tickAngle(int tick)
{
    return 10 * tick + 40;
}

// The point at angle phi (degrees) and radius r from the scale centre, each coordinate rounded to the
// nearest pixel, halves to even.
QPoint scalePoint(int phiDegrees, int radius);

// Where the label number of a gauge is written, by its labelled tick.
struct LabelPlace
{
    int angle;
    int radius;
};
LabelPlace labelPlace(int labelledTick);
// Where "0" is written, at the top of the scale.
LabelPlace zeroLabelPlace();

} // namespace drawing
