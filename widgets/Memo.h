#pragma once
// A multi-line text control that can take the Tab key as a character: it then keeps the focus on Tab
// and Shift+Tab, also while read-only (where the character goes nowhere).

#include <QTextEdit>

namespace platform {

class TMemo final : public QTextEdit
{
    Q_OBJECT
public:
    explicit TMemo(QWidget *parent = nullptr);

    void setWantTabs(bool on);
    bool wantTabs() const { return m_wantTabs; }

protected:
    bool event(QEvent *event) override;

private:
    bool m_wantTabs = false;
};

} // namespace platform
