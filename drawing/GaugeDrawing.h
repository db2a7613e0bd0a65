#pragma once
// A gauge dial of the test: frame, scale arc with nine ticks, needle, the grey foot of the needle,
// "-" and "+" at the ends of the scale, "0" at the top and the label number beside its tick.
// The picture is 171 x 156 pixels.

#include <QColor>
#include <QPoint>

namespace platform {
class TCanvas;
}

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

// Paints gauge `gauge` (1..9) of content set `contentSet` (0..3), over the whole picture, on a
// background of `panelColour`.
void drawGauge(platform::TCanvas &canvas, int contentSet, int gauge, const QColor &panelColour);

} // namespace drawing
