#pragma once
// A gauge dial of the test: frame, scale arc with nine ticks, needle, the grey foot of the needle,
// "-" and "+" at the ends of the scale, "0" at the top and the label number beside its tick.
// The picture is 171 x 156 pixels.

#include "drawing/core/GaugeGeometry.h"

#include <QColor>

namespace platform {
class TCanvas;
}

namespace drawing {

// Paints gauge `gauge` (1..9) of content set `contentSet` (0..3), over the whole picture, on a
// background of `panelColour`.
void drawGauge(platform::TCanvas &canvas, int contentSet, int gauge, const QColor &panelColour);

} // namespace drawing
