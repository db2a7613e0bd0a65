#pragma once
// A task's diagram: a white field in a black frame with a 3 x 3 grid of squares that mirrors the
// gauges; a square is grey when the task adds that gauge. The picture is 97 x 82 pixels.

#include <QPoint>

namespace platform {
class TCanvas;
}

namespace drawing {

inline constexpr int AlgorithmWidth = 97;
inline constexpr int AlgorithmHeight = 82;
inline constexpr int CellSize = 16;

// The top-left corner of the square of cell c (1..9, row by row).
constexpr QPoint cellCorner(int cell)
{
    return QPoint(16 + 24 * ((cell - 1) % 3), 9 + 24 * ((cell - 1) / 3));
}

// Paints the diagram of task `task` (1..5) of content set `contentSet` (0..3) over the whole picture.
void drawAlgorithm(platform::TCanvas &canvas, int contentSet, int task);

} // namespace drawing
