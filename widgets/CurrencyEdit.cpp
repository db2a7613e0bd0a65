#include "widgets/CurrencyEdit.h"

#include "run/RegionalSettings.h"
#include "widgets/KeyEvents.h"
#include "widgets/core/NumberText.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMetaMethod>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <cmath>

namespace platform {

TCurrencyEdit::TCurrencyEdit(QWidget *parent)
    : QLineEdit(parent), m_separator(RegionalSettings::fromLocale().DecimalSeparator)
{
    setAlignment(Qt::AlignCenter);
    // Every way into the text goes through the filter: no input method, no drops, no context menu.
    setAttribute(Qt::WA_InputMethodEnabled, false);
    setAcceptDrops(false);
    setContextMenuPolicy(Qt::PreventContextMenu);
    // Entered by a left click (mousePressEvent) or by the program only: no other button, and Tab
    // neither leads here nor away (event()).
    setFocusPolicy(Qt::NoFocus);
}

bool TCurrencyEdit::event(QEvent *event)
{
    // The field is left only by the ways its owner counts (arrows, Enter, the button, a click):
    // Tab and Shift+Tab do nothing here.
    if (isFocusChainKey(event)) {
        event->accept();
        return true;
    }
    return QLineEdit::event(event);
}

double TCurrencyEdit::Value() const
{
    return readNumberText(text(), m_separator);
}

void TCurrencyEdit::setValue(double value)
{
    if (!std::isfinite(value))
        value = 0;
    const QString shown = editTextFor(value);
    QLineEdit::setText(shown);
    m_value = readNumberText(shown, m_separator);
    update();
}

void TCurrencyEdit::setText(const QString &text)
{
    QLineEdit::setText(text);
    m_value = readNumberText(text, m_separator);
    update();
}

void TCurrencyEdit::SelectAll()
{
    selectAll();
}

void TCurrencyEdit::setDisplayFormat(const QString &format)
{
    m_displayFormat = format;
    update();
}

void TCurrencyEdit::setZeroEmpty(bool on)
{
    m_zeroEmpty = on;
    update();
}

void TCurrencyEdit::setDecimalPlaces(int places)
{
    m_decimalPlaces = places < 0 ? 0 : places;
    update();
}

void TCurrencyEdit::setDecimalSeparator(QChar separator)
{
    if (separator == m_separator)
        return;
    QString t = text();
    t.replace(m_separator, separator);
    m_separator = separator;
    QLineEdit::setText(t);
    update();
}

QChar TCurrencyEdit::decimalSeparator() const
{
    return m_separator;
}

QString TCurrencyEdit::editTextFor(double value) const
{
    if (value == 0 && m_zeroEmpty)
        return {};
    QString format = QStringLiteral("0");
    if (m_decimalPlaces > 0)
        format += QLatin1Char('.') + QString(m_decimalPlaces, QLatin1Char('#'));
    return formatNumber(value, format, m_separator);
}

QString TCurrencyEdit::formatDisplay(double value) const
{
    if (value == 0 && m_zeroEmpty)
        return {};
    if (m_displayFormat.isEmpty())
        return editTextFor(value);
    return formatNumber(value, m_displayFormat, m_separator);
}

QString TCurrencyEdit::shownText() const
{
    // The field that is its window's focus child shows its text for editing, also while the window
    // itself is not active.
    return window()->focusWidget() == this ? text() : formatDisplay(Value());
}

void TCurrencyEdit::beep()
{
    if (isSignalConnected(QMetaMethod::fromSignal(&TCurrencyEdit::OnBeep)))
        Q_EMIT OnBeep();
    else
        QApplication::beep();
}

void TCurrencyEdit::insertFiltered(const QString &typed)
{
    QString piece = typed;
    piece.replace(QLatin1Char('.'), m_separator).replace(QLatin1Char(','), m_separator);
    const QString current = text();
    qsizetype start = cursorPosition();
    qsizetype length = 0;
    if (hasSelectedText()) {
        start = selectionStart();
        length = selectionLength();
    }
    const QString candidate = current.left(start) + piece + current.mid(start + length);
    if (!isAcceptableNumberText(candidate, m_separator, m_decimalPlaces)) {
        beep();
        return;
    }
    insert(piece);
}

void TCurrencyEdit::pasteFiltered(QClipboard::Mode mode)
{
    if (isReadOnly())
        return;
    const QString pasted = QGuiApplication::clipboard()->text(mode).trimmed();
    if (!pasted.isEmpty())
        insertFiltered(pasted);
}

void TCurrencyEdit::commit()
{
    const double v = Value();
    const QString canonical = editTextFor(v);
    if (canonical != text())
        QLineEdit::setText(canonical);
    m_value = readNumberText(canonical, m_separator);
}

void TCurrencyEdit::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Paste)) {
        pasteFiltered(QClipboard::Clipboard);
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        QLineEdit::setText(editTextFor(m_value));
        selectAll();
        event->accept();
        return;
    }
    const QString typed = event->text();
    bool printable = !typed.isEmpty();
    for (QChar c : typed)
        printable = printable && c.isPrint();
    if (printable) {
        // Ctrl or Alt with a character is a shortcut, not typing (Ctrl and Alt together may be AltGr).
        const Qt::KeyboardModifiers chord = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier);
        if (chord == Qt::ControlModifier) {
            QLineEdit::keyPressEvent(event);
            return;
        }
        if (chord == Qt::AltModifier) {
            event->ignore();
            return;
        }
        // The "." key types "ю" in the Russian group: the key, not its character, is the separator.
        if (!isReadOnly())
            insertFiltered(m_separatorKeys.contains(event->nativeScanCode()) ? QString(m_separator) : typed);
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void TCurrencyEdit::keyReleaseEvent(QKeyEvent *event)
{
    // A held key releases once, when it is let go.
    if (event->isAutoRepeat()) {
        event->accept();
        return;
    }
    std::uint16_t key = virtualKeyFromQt(event->key());
    const bool known = key != 0;
    Q_EMIT OnKeyUp(this, key, shiftStateFromQt(event->modifiers()));
    if (known && key == 0) {
        event->accept();
        return;
    }
    QLineEdit::keyReleaseEvent(event);
}

void TCurrencyEdit::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::MiddleButton) {
        event->accept();
        return;
    }
    if (event->button() == Qt::LeftButton) {
        m_leftPressedInside = true;
        setFocus(Qt::MouseFocusReason);
    }
    QLineEdit::mousePressEvent(event);
}

void TCurrencyEdit::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::MiddleButton) {
        // No selection paste: it would change the answer without a key release to store it.
        event->accept();
        return;
    }
    const bool click = event->button() == Qt::LeftButton && m_leftPressedInside
        && rect().contains(event->position().toPoint());
    if (event->button() == Qt::LeftButton)
        m_leftPressedInside = false;
    QLineEdit::mouseReleaseEvent(event);
    if (click)
        Q_EMIT OnClick(this);
}

void TCurrencyEdit::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    // Entered other than by the mouse, the whole text is selected, so typing replaces it.
    switch (event->reason()) {
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::ShortcutFocusReason:
    case Qt::OtherFocusReason:
        selectAll();
        break;
    default:
        break;
    }
    update();
}

void TCurrencyEdit::focusOutEvent(QFocusEvent *event)
{
    // Leaving the field within its window makes its text its value; a popup or another window
    // taking the focus leaves the editing as it is.
    if (event->reason() != Qt::PopupFocusReason && event->reason() != Qt::ActiveWindowFocusReason)
        commit();
    QLineEdit::focusOutEvent(event);
    update();
}

void TCurrencyEdit::paintEvent(QPaintEvent *event)
{
    if (window()->focusWidget() == this) {
        QLineEdit::paintEvent(event);
        return;
    }
    QPainter p(this);
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &p, this);
    // The same text rectangle as the edit's own: contents less its margins and 2 x 1 pixels.
    QRect r
        = style()->subElementRect(QStyle::SE_LineEditContents, &panel, this).marginsRemoved(textMargins());
    r.adjust(2, 1, -2, -1);
    p.setClipRect(r);
    p.setFont(font());
    p.setPen(palette().color(QPalette::Text));
    p.drawText(r, static_cast<int>(QStyle::visualAlignment(layoutDirection(), alignment())), shownText());
}

} // namespace platform
