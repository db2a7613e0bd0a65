/*
 * Shows a picture that the canvas draws on, each canvas change scheduling a repaint through
 * update().
 */
#include "platform/widgets/Image.h"

#include <QPainter>

namespace platform {

TImage::TImage(QWidget *parent)
    : QWidget(parent), m_canvas([this]() -> QImage & { return bitmap(); }, [this]() { update(); })
{
}

QImage &TImage::bitmap()
{
    // Made on first use at the widget's size then; a later resize leaves it as is.
    if (m_bitmap.isNull()) {
        m_bitmap = QImage(size(), QImage::Format_RGB32);
        m_bitmap.fill(clWhite);
    }
    return m_bitmap;
}

void TImage::paintEvent(QPaintEvent *)
{
    if (m_bitmap.isNull())
        return;
    QPainter p(this);
    p.drawImage(0, 0, m_bitmap);
}

} // namespace platform
