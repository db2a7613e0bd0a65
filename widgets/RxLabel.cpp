/*
 * Draws the caption twice inside one layout and keeps room for both copies. shadowOffset() turns
 * size and position into a signed vector; textRect() shrinks the contents by it, and paintEvent()
 * draws the shadow in that rectangle moved by the vector. Both size hints grow by the same pixels,
 * so a layout does not squeeze the text.
 */
#include "widgets/RxLabel.h"

#include "widgets/Vcl.h"

#include <QPainter>
#include <QStyle>

namespace platform {

TRxLabel::TRxLabel(const QString &text, QWidget *parent) : QLabel(text, parent), m_shadowColor(clHighlight)
{
    // paintEvent() draws text() as it stands, so the base class must measure it as plain text too,
    // not as markup.
    setTextFormat(Qt::PlainText);
}

void TRxLabel::setShadowColor(const QColor &colour)
{
    m_shadowColor = colour;
    update();
}

void TRxLabel::setShadowSize(int pixels)
{
    // A negative size counts as 0, which paintEvent() takes as no shadow. The size hints depend on
    // this value, hence updateGeometry(); colour and position need only a repaint.
    m_shadowSize = pixels < 0 ? 0 : pixels;
    updateGeometry();
    update();
}

void TRxLabel::setShadowPos(ShadowPos pos)
{
    m_shadowPos = pos;
    update();
}

QPoint TRxLabel::shadowOffset() const
{
    const int s = m_shadowSize;
    switch (m_shadowPos) {
    case ShadowPos::LeftTop:
        return { -s, -s };
    case ShadowPos::LeftBottom:
        return { -s, s };
    case ShadowPos::RightTop:
        return { s, -s };
    case ShadowPos::RightBottom:
        break;
    }
    return { s, s };
}

QRect TRxLabel::textRect() const
{
    // The shadow takes its pixels from the side it lies on, so text and shadow both fit.
    const QPoint o = shadowOffset();
    QRect r = contentsRect().marginsRemoved(QMargins(margin(), margin(), margin(), margin()));
    // Size 2 at RightTop gives the offset (2, -2): the top edge moves down 2 and the right edge in
    // 2.
    r.adjust(o.x() < 0 ? -o.x() : 0, o.y() < 0 ? -o.y() : 0, o.x() > 0 ? -o.x() : 0, o.y() > 0 ? -o.y() : 0);
    return r;
}

int TRxLabel::textFlags() const
{
    int flags = static_cast<int>(QStyle::visualAlignment(layoutDirection(), alignment()));
    if (wordWrap())
        flags |= Qt::TextWordWrap;
    return flags;
}

QSize TRxLabel::sizeHint() const
{
    return QLabel::sizeHint() + QSize(m_shadowSize, m_shadowSize);
}

QSize TRxLabel::minimumSizeHint() const
{
    return QLabel::minimumSizeHint() + QSize(m_shadowSize, m_shadowSize);
}

void TRxLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setFont(font());
    const QRect r = textRect();
    const int flags = textFlags();
    if (m_shadowSize > 0) {
        p.setPen(m_shadowColor);
        p.drawText(r.translated(shadowOffset()), flags, text());
    }
    p.setPen(palette().color(foregroundRole()));
    p.drawText(r, flags, text());
}

} // namespace platform
