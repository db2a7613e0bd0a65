// PLACEHOLDER so the tree links while the answer field is written: replace this whole file.
#include "platform/CurrencyEdit.h"

namespace platform {
struct TCurrencyEdit::Impl
{
};
TCurrencyEdit::TCurrencyEdit(QWidget *parent)
    : QLineEdit(parent)
{
}
double TCurrencyEdit::Value() const { return 0; }
void TCurrencyEdit::setValue(double) {}
void TCurrencyEdit::setText(const QString &t) { QLineEdit::setText(t); }
void TCurrencyEdit::SetFocus() { setFocus(); }
void TCurrencyEdit::SelectAll() { selectAll(); }
void TCurrencyEdit::setDisplayFormat(const QString &) {}
void TCurrencyEdit::setZeroEmpty(bool) {}
void TCurrencyEdit::setDecimalPlaces(int) {}
void TCurrencyEdit::setDecimalSeparator(QChar) {}
QChar TCurrencyEdit::decimalSeparator() const { return QLatin1Char(','); }
QString TCurrencyEdit::formatDisplay(double) const { return {}; }
void TCurrencyEdit::keyPressEvent(QKeyEvent *e) { QLineEdit::keyPressEvent(e); }
void TCurrencyEdit::keyReleaseEvent(QKeyEvent *e) { QLineEdit::keyReleaseEvent(e); }
void TCurrencyEdit::mousePressEvent(QMouseEvent *e) { QLineEdit::mousePressEvent(e); }
void TCurrencyEdit::mouseReleaseEvent(QMouseEvent *e) { QLineEdit::mouseReleaseEvent(e); }
void TCurrencyEdit::focusInEvent(QFocusEvent *e) { QLineEdit::focusInEvent(e); }
void TCurrencyEdit::focusOutEvent(QFocusEvent *e) { QLineEdit::focusOutEvent(e); }
} // namespace platform
