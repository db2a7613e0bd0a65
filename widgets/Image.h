#pragma once
// An image control: shows its bitmap and gives a canvas to draw on it. The bitmap is made at the
// control's size when it is first drawn on, and keeps that size; what is drawn shows at once. On a
// screen of device pixel ratio R > 1 the bitmap has the control's size times R in device pixels and
// ratio R, so that the picture is drawn as sharp as the text, not scaled up.

#include "widgets/Canvas.h"

#include <QImage>
#include <QWidget>

namespace platform {

class TImage : public QWidget
{
    Q_OBJECT
public:
    explicit TImage(QWidget *parent = nullptr);

    TCanvas &Canvas() { return m_canvas; }
    // The bitmap as drawn so far, in device pixels; null before the first drawing.
    const QImage &picture() const { return m_bitmap; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage &bitmap();

    QImage m_bitmap;
    TCanvas m_canvas;
};

} // namespace platform
