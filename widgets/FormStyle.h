#pragma once
// The forms' look where Qt's own style draws otherwise than they were designed: a group box has its
// caption on the frame line at the top-left and its inside in its parent's colour, and the rows of a
// drop-down list are 20 pixels high. Everything else is the application's style.

#include <QProxyStyle>

namespace platform {

class FormStyle final : public QProxyStyle
{
    Q_OBJECT
public:
    FormStyle();

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                            const QWidget *widget = nullptr) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex *option, SubControl sub,
                         const QWidget *widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                           const QWidget *widget = nullptr) const override;

    // Where the caption's text stands in a box, and the height of the list rows.
    static constexpr int CaptionLeft = 8;
    static constexpr int ListRowHeight = 20;
};

// The one instance, owned by the application; for the group boxes and the drop-down lists.
QStyle *formStyle();

} // namespace platform
