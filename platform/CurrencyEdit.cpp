/*
 * A line edit for a number, which admits typed or pasted text only while the result is a number or
 * the beginning of one. Key presses and pastes meet in insertFiltered, which tests the whole text
 * as it would become before anything is inserted. Value() reads the current text, while m_value
 * keeps the number last set or committed, to which Escape returns. Leaving the field within its
 * window commits: the text is rewritten in its plain form. While the field is its window's focus
 * child it shows the text being edited, otherwise the number in the display format.
 */
#include "platform/CurrencyEdit.h"

#include "run/core/RegionalSettings.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <charconv>
#include <cmath>
#include <limits>
#include <cstdio>
#include <string>

namespace platform {

namespace {

// QChar::isDigit would also accept the digits of other scripts, which from_chars cannot read.
bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool isSign(QChar c)
{
    return c == QLatin1Char('+') || c == QLatin1Char('-');
}

// Walks the number grammar over `text`. Returns false when the text is not even the beginning of a
// number; `complete` tells whether it is a whole one. Digits after the separator beyond `decimals`
// (when it is not negative) make the text unacceptable.
bool scanNumber(const QString &text, QChar separator, int decimals, bool &complete)
{
    const qsizetype n = text.size();
    qsizetype i = 0;
    if (i < n && isSign(text[i]))
        ++i;
    int mantissaDigits = 0;
    while (i < n && isAsciiDigit(text[i])) {
        ++i;
        ++mantissaDigits;
    }
    if (i < n && text[i] == separator) {
        // A limit of zero refuses the separator itself, not only the digits after it.
        if (decimals == 0)
            return false;
        ++i;
        int fraction = 0;
        while (i < n && isAsciiDigit(text[i])) {
            ++i;
            ++fraction;
        }
        if (decimals > 0 && fraction > decimals)
            return false;
        mantissaDigits += fraction;
    }
    // A sign or a separator alone is a beginning but not a number. With a comma as separator, "-"
    // and "," leave this false, while "5," and ",5" make it true.
    complete = mantissaDigits > 0;
    if (i < n && (text[i] == QLatin1Char('e') || text[i] == QLatin1Char('E'))) {
        if (mantissaDigits == 0)
            return false;
        ++i;
        if (i < n && isSign(text[i]))
            ++i;
        int exponentDigits = 0;
        while (i < n && isAsciiDigit(text[i])) {
            ++i;
            ++exponentDigits;
        }
        // The exponent letter makes the text unfinished again until a digit follows: "1e" and
        // "1e-" are beginnings, "1e-3" is whole.
        complete = exponentDigits > 0;
    }
    // Whatever is left over has no place in the grammar, for example a second separator or a
    // letter.
    return i == n;
}

// The number of a complete text; false when it lies outside the single range the answer is kept in.
bool convertNumber(const QString &text, QChar separator, double &value)
{
    // from_chars knows only the point and refuses a leading plus, so the separator is replaced and
    // plus signs are dropped; "1e+3" becomes "1e3", the same number. The narrowing to char relies
    // on scanNumber having accepted the text first.
    std::string ascii;
    ascii.reserve(static_cast<std::size_t>(text.size()));
    for (QChar c : text) {
        if (c == separator)
            ascii.push_back('.');
        else if (c != QLatin1Char('+'))
            ascii.push_back(static_cast<char>(c.unicode()));
    }
    double v = 0;
    const auto [end, ec] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), v);
    // An exponent beyond a double, as in 1e999, gives an error code. 1e39 fits a double but
    // exceeds the largest float, about 3.4e38, so it is refused as well. On failure the caller's
    // value is left untouched.
    if (ec != std::errc() || end != ascii.data() + ascii.size() || !std::isfinite(v)
        || std::fabs(v) > static_cast<double>(std::numeric_limits<float>::max()))
        return false;
    value = v;
    return true;
}

// Digit counts taken from a format: the integer part is padded with zeros up to its minimum,
// decimals are rounded to the maximum, and trailing zeros are trimmed no further than the minimum.
struct FloatFormat
{
    int minIntegerDigits = 0;
    int minDecimals = 0;
    int maxDecimals = 0;
};

// Only '0', '#' and the first point count; other characters have no effect on the output.
// "#,##0.0#" gives one integer digit, at least one decimal and at most two.
FloatFormat parseFormat(const QString &format)
{
    FloatFormat f;
    const qsizetype point = format.indexOf(QLatin1Char('.'));
    const QString integerPart = point < 0 ? format : format.left(point);
    const qsizetype firstZero = integerPart.indexOf(QLatin1Char('0'));
    if (firstZero >= 0) {
        // After the first '0' a '#' counts as a required digit too, so "0##" asks for three.
        for (qsizetype i = firstZero; i < integerPart.size(); ++i)
            if (integerPart[i] == QLatin1Char('0') || integerPart[i] == QLatin1Char('#'))
                ++f.minIntegerDigits;
    }
    if (point >= 0) {
        int placeholders = 0;
        for (qsizetype i = point + 1; i < format.size(); ++i) {
            if (format[i] == QLatin1Char('#') || format[i] == QLatin1Char('0')) {
                ++placeholders;
                // The last '0' makes the places before it required as well: ".##0" always shows
                // three decimals.
                if (format[i] == QLatin1Char('0'))
                    f.minDecimals = placeholders;
            }
        }
        f.maxDecimals = placeholders;
    }
    return f;
}

} // namespace

// Beginnings such as "-" or "1e", and empty text, pass without conversion because more typing can
// complete them. A complete number must also lie in the range that convertNumber keeps.
bool isAcceptableNumberText(const QString &text, QChar separator, int decimals)
{
    bool complete = false;
    if (!scanNumber(text, separator, decimals, complete))
        return false;
    double v = 0;
    return !complete || convertNumber(text, separator, v);
}

// Empty, unfinished, malformed and out-of-range text all read as 0, so the result alone cannot
// tell them from an entered 0. The limit of -1 reads any number of decimals, whatever the field
// lets the user type.
double readNumberText(const QString &text, QChar separator)
{
    bool complete = false;
    double v = 0;
    if (!scanNumber(text, separator, -1, complete) || !complete || !convertNumber(text, separator, v))
        return 0;
    return v;
}

// Rounds on decimal digits instead of the binary value: the number is printed, split at its point,
// cut to the format's decimals, then trimmed and padded. With "0.##", 1.005 becomes 1.01, although
// the nearest double lies just below 1.005. The sign is put back last, so halves round away from
// zero.
QString formatNumber(double value, const QString &format, QChar separator)
{
    if (!std::isfinite(value))
        value = 0;
    const FloatFormat f = parseFormat(format);

    // Fifteen significant decimal digits, as the value was meant, before rounding to the format.
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.14e", std::fabs(value));
    std::string digits;
    const char *p = buf;
    for (; *p && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9')
            digits.push_back(*p);
    const int exponent = *p == 'e' ? std::atoi(p + 1) : 0;
    // 1234.5 prints with exponent 3, so the point comes after four digits and the integer part is
    // "1234".
    const int pointPos = exponent + 1;

    std::string integer;
    std::string fraction;
    if (value == 0) {
        integer.assign(1, '0');
    } else if (pointPos <= 0) {
        integer.assign(1, '0');
        // 0.05 has exponent -2 and pointPos -1, so one zero goes before its digits.
        fraction = std::string(static_cast<std::size_t>(-pointPos), '0') + digits;
    } else if (pointPos >= static_cast<int>(digits.size())) {
        integer = digits + std::string(static_cast<std::size_t>(pointPos) - digits.size(), '0');
    } else {
        integer = digits.substr(0, static_cast<std::size_t>(pointPos));
        fraction = digits.substr(static_cast<std::size_t>(pointPos));
    }

    const auto maxDecimals = static_cast<std::size_t>(f.maxDecimals);
    if (fraction.size() > maxDecimals) {
        const bool roundUp = fraction[maxDecimals] >= '5';
        fraction.resize(maxDecimals);
        if (roundUp) {
            std::string all = integer + fraction;
            int i = static_cast<int>(all.size()) - 1;
            // The carry turns nines into zeros until a smaller digit takes it. If none does, a new
            // 1 goes in front: 9.97 at one decimal is cut to "99", becomes "00" and then "100".
            for (; i >= 0; --i) {
                if (all[static_cast<std::size_t>(i)] == '9') {
                    all[static_cast<std::size_t>(i)] = '0';
                } else {
                    ++all[static_cast<std::size_t>(i)];
                    break;
                }
            }
            if (i < 0)
                all = '1' + all;
            // Split from the right, because the carry may have lengthened the integer part: "100"
            // with one decimal gives "10" and "0".
            integer = all.substr(0, all.size() - fraction.size());
            fraction = all.substr(all.size() - fraction.size());
        }
    }

    while (fraction.size() > static_cast<std::size_t>(f.minDecimals) && fraction.back() == '0')
        fraction.pop_back();
    std::size_t lead = 0;
    while (lead < integer.size() && integer[lead] == '0')
        ++lead;
    integer.erase(0, lead);
    // Judged after rounding and before padding, so a value that rounds away loses its minus sign:
    // -0.004 with "0.##" gives "0", not "-0".
    const bool nonZero = !integer.empty() || fraction.find_first_not_of('0') != std::string::npos;
    if (integer.size() < static_cast<std::size_t>(f.minIntegerDigits))
        integer = std::string(static_cast<std::size_t>(f.minIntegerDigits) - integer.size(), '0') + integer;
    // A format without required digits would leave zero as empty text.
    if (integer.empty() && fraction.empty())
        integer.assign(1, '0');

    QString out;
    if (value < 0 && nonZero)
        out += QLatin1Char('-');
    out += QString::fromStdString(integer);
    if (!fraction.empty()) {
        out += separator;
        out += QString::fromStdString(fraction);
    }
    return out;
}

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
        // Returning here keeps the key from QWidget's own handling, which would move the focus.
        event->accept();
        return true;
    }
    return QLineEdit::event(event);
}

double TCurrencyEdit::Value() const
{
    return readNumberText(text(), m_separator);
}

// m_value is read back from the formatted text, so it holds the number as rounded: with two
// decimal places 1.239 is kept as 1.24.
void TCurrencyEdit::setValue(double value)
{
    if (!std::isfinite(value))
        value = 0;
    const QString shown = editTextFor(value);
    QLineEdit::setText(shown);
    m_value = readNumberText(shown, m_separator);
    update();
}

// Bypasses the filter: text that is no number is stored as given and reads as 0. The base setText
// is not virtual, so a call through a QLineEdit pointer would leave m_value unchanged.
void TCurrencyEdit::setText(const QString &text)
{
    QLineEdit::setText(text);
    m_value = readNumberText(text, m_separator);
    update();
}

void TCurrencyEdit::SetFocus()
{
    // OtherFocusReason makes focusInEvent select the whole text.
    if (isVisible() && isEnabled())
        setFocus(Qt::OtherFocusReason);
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
    // A negative count means none. Text already in the field keeps its decimals until the next
    // commit.
    m_decimalPlaces = places < 0 ? 0 : places;
    update();
}

void TCurrencyEdit::setDecimalSeparator(QChar separator)
{
    if (separator == m_separator)
        return;
    // The text is converted while m_separator still holds the old character to look for. The
    // number stays the same, so m_value needs no update.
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
    // Two decimal places give "0.##", so 2.5 appears without a trailing zero.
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
    if (OnBeep)
        OnBeep();
    else
        QApplication::beep();
}

// Point and comma both stand for the separator, so either key works in any locale. The candidate
// is the text with the selection replaced; if it is refused, text and selection stay as they were.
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
    // insert() replaces the selection too, so the result matches the candidate just tested.
    insert(piece);
}

// A paste is taken whole or not at all. "1,234.5" turns into a text with two separators and is
// refused.
void TCurrencyEdit::pasteFiltered(QClipboard::Mode mode)
{
    if (isReadOnly())
        return;
    const QString pasted = QGuiApplication::clipboard()->text(mode).trimmed();
    if (!pasted.isEmpty())
        insertFiltered(pasted);
}

// Rewrites the text in plain form: with a comma and two decimal places "+07,50" becomes "7,5". An
// unfinished "-" becomes "0", or empty when m_zeroEmpty is set.
void TCurrencyEdit::commit()
{
    const double v = Value();
    const QString canonical = editTextFor(v);
    // Setting the text again would drop the undo history and move the cursor, so equal text is
    // left alone.
    if (canonical != text())
        QLineEdit::setText(canonical);
    m_value = readNumberText(canonical, m_separator);
}

// Paste is caught first, as QLineEdit's own paste would bypass the filter. Printable characters go
// to insertFiltered; the remaining keys, such as arrows and Backspace, keep their QLineEdit
// behaviour.
void TCurrencyEdit::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Paste)) {
        pasteFiltered(QClipboard::Clipboard);
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // Typing does not touch m_value, so this drops the edits made since the last commit or
        // set.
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
            // An ignored key event travels on to the parent widget.
            event->ignore();
            return;
        }
        if (!isReadOnly())
            insertFiltered(typed);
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
    if (OnKeyUp)
        OnKeyUp(this, key, shiftStateFromQt(event->modifiers()));
    // The handler can set the key to 0 to mark it as handled; known tells that apart from a key
    // that had no code to begin with.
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
        // With the NoFocus policy a click does not focus the field by itself. The mouse reason
        // keeps focusInEvent from selecting everything, so the press can place the cursor.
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
    // A click needs the left button pressed and released inside the field; dragging out before the
    // release cancels it.
    const bool click = event->button() == Qt::LeftButton && m_leftPressedInside
        && rect().contains(event->position().toPoint());
    if (event->button() == Qt::LeftButton)
        m_leftPressedInside = false;
    // The handler runs after QLineEdit has finished with the release.
    QLineEdit::mouseReleaseEvent(event);
    if (click && OnClick)
        OnClick(this);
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
    // Follows the commit because QLineEdit can emit editingFinished here, and its listeners should
    // find the committed text.
    QLineEdit::focusOutEvent(event);
    update();
}

void TCurrencyEdit::paintEvent(QPaintEvent *event)
{
    if (window()->focusWidget() == this) {
        QLineEdit::paintEvent(event);
        return;
    }
    // The formatted number can differ from text(), so the frame and the text are drawn here
    // without changing what is stored.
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
