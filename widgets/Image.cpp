#include "widgets/Image.h"

#include <QPainter>
#include <algorithm>

namespace platform {

TImage::TImage(QWidget *parent)
    : QWidget(parent), m_canvas([this]() -> QImage & { return bitmap(); }, [this]() { update(); })
{
}

QImage &TImage::bitmap()
{
    if (m_bitmap.isNull()) {
        // The ratio of the screen the control is on when first drawn; the bitmap keeps it after.
        const double ratio = std::max(1.0, devicePixelRatioF());
        m_bitmap = QImage(deviceEdge(width(), ratio), deviceEdge(height(), ratio), QImage::Format_RGB32);
        m_bitmap.setDevicePixelRatio(ratio);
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
