/*
 * Leaves the button's bevel to the style but lays out and draws the caption and picture itself,
 * from the fields that setGlyph() stores before asking for a repaint. Enter is turned into a click
 * here, and other keys go to QPushButton.
 */
#include "widgets/BitBtn.h"

#include <QKeyEvent>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace platform {

TBitBtn::TBitBtn(QWidget *parent) : QPushButton(parent)
{
    // Otherwise a dialog could make this its default button and click it on Enter while the focus
    // is elsewhere.
    setAutoDefault(false);
}

void TBitBtn::setGlyph(const QPixmap &glyph, GlyphSide side, int spacing)
{
    m_glyph = glyph;
    m_side = side;
    m_spacing = spacing;
    update();
}

void TBitBtn::keyPressEvent(QKeyEvent *event)
{
    // A held Enter clicks once; its repeats go to the base class.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat()) {
        click();
        event->accept();
        return;
    }
    QPushButton::keyPressEvent(event);
}

void TBitBtn::paintEvent(QPaintEvent *)
{
    QStylePainter p(this);
    QStyleOptionButton opt;
    initStyleOption(&opt);
    const QString caption = opt.text;
    opt.text.clear();
    opt.icon = QIcon();
    p.drawControl(QStyle::CE_PushButtonBevel, opt);

    // Caption and picture centred together, the picture on its side.
    const QFontMetrics fm(font());
    const int textW = fm.horizontalAdvance(caption);
    // A pixmap's size is in device pixels, the layout's in logical ones: 32 pixels at ratio 2 take
    // 16.
    const int glyphW = m_glyph.isNull() ? 0 : m_glyph.width() / m_glyph.devicePixelRatio();
    const int glyphH = m_glyph.isNull() ? 0 : m_glyph.height() / m_glyph.devicePixelRatio();
    const int gap = m_glyph.isNull() ? 0 : m_spacing;
    const int total = textW + gap + glyphW;
    // Width 100, text 40, gap 4 and picture 16 give x = 20: a left picture starts at 20 and the
    // caption at 40, or the caption at 20 and a right picture at 64.
    int x = (width() - total) / 2;
    const QRect r = rect();
    const int shift = isDown() ? 1 : 0;
    auto drawGlyph = [&](int gx) {
        if (m_glyph.isNull())
            return;
        QPixmap pm = m_glyph;
        if (!isEnabled()) {
            QStyleOption o;
            o.initFrom(this);
            pm = style()->generatedIconPixmap(QIcon::Disabled, m_glyph, &o);
        }
        p.drawPixmap(gx + shift, (r.height() - glyphH) / 2 + shift, pm);
    };
    if (m_side == GlyphSide::Left) {
        drawGlyph(x);
        x += glyphW + gap;
    }
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    p.drawText(QRect(x + shift, shift, textW, r.height()), Qt::AlignVCenter | Qt::AlignLeft, caption);
    if (m_side == GlyphSide::Right)
        drawGlyph(x + textW + gap);
}

} // namespace platform
