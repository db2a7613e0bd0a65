#include "drawing/GaugeDrawing.h"

#include "content/Content.h"
#include "platform/Canvas.h"

#include <cmath>

using namespace platform;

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

void drawNeedle(TCanvas &canvas, int needleTick)
{
    canvas.Pen.Width = 2;
    canvas.MoveTo(ScaleCentre.x(), ScaleCentre.y());
    const QPoint end = scalePoint(tickAngle(needleTick), 100);
    canvas.LineTo(end.x(), end.y());
}

void drawTicks(TCanvas &canvas, int labelledTick)
{
    for (int p = 1; p <= 9; ++p) {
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
    const QPoint zero = scalePoint(90 - ZeroLabel.offset, 100 + ZeroLabel.extra);
    canvas.TextOut(zero.x(), zero.y(), QStringLiteral("0"));

    const LabelPlace place = labelPlace(labelledTick);
    const QPoint at = scalePoint(place.angle, place.radius);
    canvas.TextOut(at.x(), at.y(), QString::number(labelNumber));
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
    return LabelPlace { 90 - chosen.offset, 100 + chosen.extra };
}

void drawGauge(TCanvas &canvas, int contentSet, int gauge, const QColor &panelColour)
{
    const int needleTick = NeedleTicks[contentSet][gauge];
    const int labelledTick = LabelTicks[contentSet][gauge];
    const int labelNumber = LabelNumbers[contentSet][gauge];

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
    canvas.Arc(-16, 30, 184, 230, 149, 63, 29, 73);

    drawNeedle(canvas, needleTick);
    drawTicks(canvas, labelledTick);
    drawLabels(canvas, labelledTick, labelNumber);
}

} // namespace drawing
