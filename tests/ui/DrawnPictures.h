#pragma once
// A gauge and a diagram drawn alone on an image of their size, as the task screen's pictures must
// show them.

#include "drawing/AlgorithmDrawing.h"
#include "drawing/GaugeDrawing.h"
#include "widgets/Canvas.h"
#include "widgets/Vcl.h"

#include <QColor>
#include <QImage>

// Gauge `gauge` of content set `set` on a white image; `panel` is the colour around its dial.
inline QImage drawnGauge(int set, int gauge, const QColor &panel)
{
    QImage image(drawing::GaugeWidth, drawing::GaugeHeight, QImage::Format_RGB32);
    image.fill(platform::clWhite);
    platform::TCanvas canvas(image);
    drawing::drawGauge(canvas, set, gauge, panel);
    return image;
}

// Task `task`'s diagram of content set `set` on an image filled with `background`.
inline QImage drawnDiagram(int set, int task, const QColor &background = platform::clWhite)
{
    QImage image(drawing::AlgorithmWidth, drawing::AlgorithmHeight, QImage::Format_RGB32);
    image.fill(background);
    platform::TCanvas canvas(image);
    drawing::drawAlgorithm(canvas, set, task);
    return image;
}
