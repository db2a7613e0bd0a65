#pragma once
// The answer field: a one-line numeric edit holding a floating-point Value, shown centred in a
// display format without the focus, with a typing filter that keeps the text a number.

#include "desktop/core/SeparatorKeys.h"
#include "desktop/core/VirtualKeys.h"

#include <QClipboard>
#include <QLineEdit>

namespace platform {

class TCurrencyEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit TCurrencyEdit(QWidget *parent = nullptr);

    // The task number of the field.
    int Tag = 0;

    // The number the text denotes; empty text, a lone minus and unreadable text read as 0.
    double Value() const;
    // Sets the number and shows it. The field keeps at most DecimalPlaces decimals of it.
    void setValue(double value);
    QString Text() const { return text(); }
    // Writing the empty text empties the field and sets the value 0.
    void setText(const QString &text);
    void SelectAll();

    // "###.#" style: digit placeholders '#', optional '0', one '.' for the decimal separator.
    void setDisplayFormat(const QString &format);
    void setZeroEmpty(bool on);
    void setDecimalPlaces(int places);
    void setDecimalSeparator(QChar separator);
    QChar decimalSeparator() const;
    // The keys whose character is taken as the separator, whatever the keyboard group makes them type.
    void setSeparatorKeys(const SeparatorKeys &keys) { m_separatorKeys = keys; }
    QString displayFormat() const { return m_displayFormat; }
    bool zeroEmpty() const { return m_zeroEmpty; }
    int decimalPlaces() const { return m_decimalPlaces; }
    // What the field shows without the focus for a value.
    QString formatDisplay(double value) const;
    // What the field shows while it has the focus: the text to edit.
    QString editTextFor(double value) const;
    // What the field shows now.
    QString shownText() const;

Q_SIGNALS:
    // A key release (auto-repeated releases dropped); a handler connected directly may set `key` to 0
    // to say it took the key.
    void OnKeyUp(platform::TCurrencyEdit *Sender, std::uint16_t &key, platform::TShiftState Shift);
    // The mouse button was pressed and released over the field.
    void OnClick(platform::TCurrencyEdit *Sender);
    // A refused character: the platform's MessageBeep. Unconnected, the toolkit's beep sounds.
    void OnBeep();

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // Puts `typed` in place of the selection (or at the cursor) if the text stays acceptable; beeps
    // and changes nothing otherwise.
    void insertFiltered(const QString &typed);
    void pasteFiltered(QClipboard::Mode mode);
    void beep();
    // Takes the text as the field's value and shows it in its edit form.
    void commit();

    double m_value = 0;
    QString m_displayFormat;
    bool m_zeroEmpty = true;
    int m_decimalPlaces = 2;
    QChar m_separator;
    SeparatorKeys m_separatorKeys;
    bool m_leftPressedInside = false;
};

} // namespace platform
