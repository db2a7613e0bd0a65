#pragma once
// A push button that clicks on Enter while it has the focus (as every button did on the original
// platform), with an optional picture beside its caption.

#include <QPushButton>

namespace platform {

class TBitBtn : public QPushButton
{
    Q_OBJECT
public:
    enum class GlyphSide { Left, Right };
    explicit TBitBtn(QWidget *parent = nullptr);

    void setGlyph(const QPixmap &glyph, GlyphSide side, int spacing);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap m_glyph;
    GlyphSide m_side = GlyphSide::Left;
    int m_spacing = 4;
};

} // namespace platform
