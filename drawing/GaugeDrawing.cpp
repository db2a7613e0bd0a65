/*
 * Paints one gauge from the content tables, which give its needle position, labelled tick and
 * label number. The layers go from back to front: panel, frame, grey foot, scale arc, then needle,
 * ticks and texts. Each step sets the pen, brush or font properties it depends on, and later steps
 * inherit what they don't set.
 */
#include "drawing/GaugeDrawing.h"

#include "content/Content.h"
#include "widgets/Canvas.h"

using namespace platform;

namespace drawing {

namespace {

void drawNeedle(TCanvas &canvas, int needleTick)
{
    canvas.Pen.Width = 2;
    canvas.MoveTo(ScaleCentre.x(), ScaleCentre.y());
    // The needle ends at radius 100, where the tick marks begin.
    const QPoint end = scalePoint(tickAngle(needleTick), 100);
    canvas.LineTo(end.x(), end.y());
}

void drawTicks(TCanvas &canvas, int labelledTick)
{
    for (int p = 1; p <= 9; ++p) {
        // The labelled tick and the zero tick are drawn thicker to stand out.
        canvas.Pen.Width = (p == labelledTick || p == ZeroTick) ? 3 : 2;
        const QPoint inner = scalePoint(tickAngle(p), 100);
        const QPoint outer = scalePoint(tickAngle(p), 110);
        canvas.MoveTo(inner.x(), inner.y());
        canvas.LineTo(outer.x(), outer.y());
    }
}

void drawLabels(TCanvas &canvas, int labelledTick, int labelNumber)
{
    // The style is regular here on a new canvas and after every earlier drawing (the last text
    // below is regular).
    canvas.Font.Color = clBlack;
    canvas.Font.Name = QStringLiteral("Times New Roman");
    canvas.Font.Size = 30;
    canvas.TextOut(5, -16, QStringLiteral("-"));

    canvas.Font.Size = 18;
    canvas.Font.Style = TFontStyle::fsBold;
    canvas.TextOut(147, -2, QStringLiteral("+"));

    canvas.Font.Size = 15;
    canvas.Font.Style = TFontStyle::fsRegular;
    // The zero label goes at 90 - 2 = 88 degrees and radius 130, whichever tick carries the
    // number.
    const LabelPlace zeroPlace = zeroLabelPlace();
    const QPoint zero = scalePoint(zeroPlace.angle, zeroPlace.radius);
    canvas.TextOut(zero.x(), zero.y(), QStringLiteral("0"));

    // Tick 7 gives 106 degrees and radius 127. A tick without an entry in the offsets table falls
    // back to the place of the "0".
    const LabelPlace place = labelPlace(labelledTick);
    const QPoint at = scalePoint(place.angle, place.radius);
    canvas.TextOut(at.x(), at.y(), QString::number(labelNumber));
}

} // namespace

void drawGauge(TCanvas &canvas, int contentSet, int gauge, const QColor &panelColour)
{
    const int needleTick = NeedleTicks[contentSet][gauge];
    const int labelledTick = LabelTicks[contentSet][gauge];
    const int labelNumber = LabelNumbers[contentSet][gauge];

    const TCanvas::Batch picture(canvas);

    canvas.Brush.Style = TBrushStyle::bsSolid;
    canvas.Brush.Color = panelColour;
    canvas.FillRect(Rect(0, 0, GaugeWidth, GaugeHeight));

    canvas.Pen.Width = 2;
    canvas.Brush.Style = TBrushStyle::bsSolid;
    canvas.Brush.Color = clWhite;
    canvas.Rectangle(1, 1, 170, 155);

    canvas.Pen.Width = 1;
    canvas.Brush.Style = TBrushStyle::bsSolid;
    canvas.Brush.Color = clGray;
    canvas.Chord(59, 130, 109, 180, 109, 154, 59, 154);

    canvas.Brush.Style = TBrushStyle::bsClear;
    canvas.Pen.Width = 2;
    // The box makes a circle of radius 100 about (84, 130), of which only the upper part is drawn.
    // The brush stays clear from here on, through the needle, ticks and labels.
    canvas.Arc(-16, 30, 184, 230, 149, 63, 29, 73);

    drawNeedle(canvas, needleTick);
    drawTicks(canvas, labelledTick);
    drawLabels(canvas, labelledTick, labelNumber);
}

} // namespace drawing
