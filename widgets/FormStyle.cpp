/*
 * Draws group boxes with an etched frame and a caption set into its top line, and fixes the row
 * height of combo box lists; other controls go to a base style of the same kind as the
 * application's. Painting asks subControlRect for the caption's place, so the two must change
 * together. Widgets share one instance, made on the first call of formStyle().
 */
#include "widgets/FormStyle.h"

#include "widgets/Vcl.h"

#include <QApplication>
#include <QComboBox>
#include <QPainter>
#include <QPointer>
#include <QStyleFactory>
#include <QStyleOptionGroupBox>

namespace platform {

namespace {

const QColor clBtnShadow(160, 160, 160);
const QColor clBtnHighlight(255, 255, 255);

// The frame line runs through the middle of the caption's line.
int frameTop(const QStyleOption *option)
{
    return option->fontMetrics.height() / 2;
}

} // namespace

// QProxyStyle takes ownership of its base style, so it gets a newly created one instead of the
// application's own object.
FormStyle::FormStyle() : QProxyStyle(QStyleFactory::create(QApplication::style()->name())) { }

void FormStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex *option,
                                   QPainter *painter, const QWidget *widget) const
{
    const auto *box = qstyleoption_cast<const QStyleOptionGroupBox *>(option);
    if (control != CC_GroupBox || !box) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    painter->save();
    // An etched frame: a shadow line with a light one inside and below it. The inside is not filled.
    const QRect r = option->rect;
    const int top = frameTop(option);
    painter->setPen(clBtnHighlight);
    // drawRect with a one-pixel pen covers one pixel more than the given width and height: in a
    // box 100 wide at x = 0, the light line spans columns 1 to 99 and the shadow 0 to 98. The
    // shadow comes second because it must win where the two cross.
    painter->drawRect(QRect(r.left() + 1, top + 1, r.width() - 2, r.height() - top - 2));
    painter->setPen(clBtnShadow);
    painter->drawRect(QRect(r.left(), top, r.width() - 2, r.height() - top - 2));
    if (!box->text.isEmpty()) {
        const QRect label = subControlRect(CC_GroupBox, option, SC_GroupBoxLabel, widget);
        // The caption interrupts the line, on the colour of the box's parent.
        painter->fillRect(label.adjusted(-2, 0, 2, 0), option->palette.color(QPalette::Window));
        const bool enabled = option->state & State_Enabled;
        painter->setPen(
            option->palette.color(enabled ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
        painter->drawText(label, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, box->text);
    }
    painter->restore();
}

QRect FormStyle::subControlRect(ComplexControl control, const QStyleOptionComplex *option, SubControl sub,
                                const QWidget *widget) const
{
    if (control != CC_GroupBox || !qstyleoption_cast<const QStyleOptionGroupBox *>(option))
        return QProxyStyle::subControlRect(control, option, sub, widget);
    const auto *box = static_cast<const QStyleOptionGroupBox *>(option);
    const QRect r = option->rect;
    const QFontMetrics &fm = option->fontMetrics;
    switch (sub) {
    case SC_GroupBoxLabel:
        return QRect(r.left() + CaptionLeft, r.top(), fm.horizontalAdvance(box->text), fm.height());
    case SC_GroupBoxFrame:
        return QRect(r.left(), r.top() + frameTop(option), r.width(), r.height() - frameTop(option));
    case SC_GroupBoxContents:
        // Keeps clear of both frame lines: a 100 x 50 box at the origin with a 13-pixel font gives
        // columns 2 to 97 and rows 13 to 47.
        return QRect(r.left() + 2, r.top() + fm.height(), r.width() - 4, r.height() - fm.height() - 2);
    default:
        return {};
    }
}

QSize FormStyle::sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                                  const QWidget *widget) const
{
    QSize s = QProxyStyle::sizeFromContents(type, option, size, widget);
    // The rows of a combo box's list, drawn as menu items or as list items.
    if ((type == CT_MenuItem || type == CT_ItemViewItem) && qobject_cast<const QComboBox *>(widget))
        s.setHeight(ListRowHeight);
    return s;
}

QStyle *formStyle()
{
    // The application owns the style and deletes it; the QPointer then turns null, so a later call
    // under a new QApplication makes another instead of returning a dangling pointer.
    static QPointer<FormStyle> style;
    if (!style) {
        style = new FormStyle;
        style->setParent(qApp);
    }
    return style;
}

} // namespace platform
