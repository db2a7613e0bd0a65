#pragma once
// A task's diagram: a white field in a black frame with a 3 x 3 grid of squares that mirrors the
// gauges; a square is grey when the task adds that gauge. The picture is 97 x 82 pixels.

#include "drawing/core/DiagramGeometry.h"

namespace platform {
class TCanvas;
}

namespace drawing {

// Paints the diagram of task `task` (1..5) of content set `contentSet` (0..3) over the whole picture.
void drawAlgorithm(platform::TCanvas &canvas, int contentSet, int task);

} // namespace drawing
