#pragma once
// Where the squares of a task's diagram lie on its picture of 97 x 82 pixels.

#include <QPoint>

namespace drawing {

inline constexpr int AlgorithmWidth = 97;
inline constexpr int AlgorithmHeight = 82;
inline constexpr int CellSize = 16;

// The top-left corner of the square of cell c (1..9, row by row).
constexpr QPoint cellCorner(int cell)
{
    return QPoint(16 + 24 * ((cell - 1) % 3), 9 + 24 * ((cell - 1) / 3));
}

} // namespace drawing
