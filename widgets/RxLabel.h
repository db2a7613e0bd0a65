#pragma once
// A label whose text carries a shadow: the text drawn once in the shadow colour, offset, and once
// in its own colour on top.

#include <QColor>
#include <QLabel>

namespace platform {

class TRxLabel : public QLabel
{
    Q_OBJECT
public:
    // Where the shadow lies relative to the text.
    enum class ShadowPos { LeftTop, LeftBottom, RightBottom, RightTop };

    explicit TRxLabel(const QString &text = QString(), QWidget *parent = nullptr);

    void setShadowColor(const QColor &colour);
    QColor shadowColor() const { return m_shadowColor; }
    // Offset of the shadow in pixels, in both directions.
    void setShadowSize(int pixels);
    int shadowSize() const { return m_shadowSize; }
    void setShadowPos(ShadowPos pos);
    ShadowPos shadowPos() const { return m_shadowPos; }

    // Offset of the shadow from the text.
    QPoint shadowOffset() const;
    // The rectangle the text itself is laid out in (the shadow lies shadowOffset() from it).
    QRect textRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int textFlags() const;

    QColor m_shadowColor;
    int m_shadowSize = 1;
    ShadowPos m_shadowPos = ShadowPos::RightBottom;
};

} // namespace platform
