/*
 * Paints a task's diagram from the content table: first the field, then nine squares over it. The
 * field covers the whole picture, so it has to come first.
 */
#include "drawing/AlgorithmDrawing.h"

#include "content/Content.h"
#include "widgets/Canvas.h"

using namespace platform;

namespace drawing {

void drawAlgorithm(TCanvas &canvas, int contentSet, int task)
{
    const TCanvas::Batch picture(canvas);
    canvas.Pen.Width = 1;
    canvas.Brush.Style = TBrushStyle::bsSolid;
    canvas.Brush.Color = clWhite;
    canvas.Rectangle(0, 0, AlgorithmWidth, AlgorithmHeight);

    canvas.Brush.Style = TBrushStyle::bsSolid;
    canvas.Brush.Color = clGray;
    for (int c = 1; c <= GaugeCount; ++c) {
        canvas.Brush.Color = AlgorithmCells[contentSet][task][c] != 0 ? clGray : clWhite;
        // Cell 5, the middle one, runs from (40, 33) to (56, 49).
        const QPoint corner = cellCorner(c);
        canvas.Rectangle(corner.x(), corner.y(), corner.x() + CellSize, corner.y() + CellSize);
    }
}

} // namespace drawing
