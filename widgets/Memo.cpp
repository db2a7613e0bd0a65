#include "widgets/Memo.h"

#include "widgets/KeyEvents.h"

#include <QEvent>

namespace platform {

TMemo::TMemo(QWidget *parent) : QTextEdit(parent) { }

void TMemo::setWantTabs(bool on)
{
    m_wantTabs = on;
    setTabChangesFocus(!on);
}

bool TMemo::event(QEvent *event)
{
    // A read-only edit would pass the Tab on, and its parent would move the focus.
    if (m_wantTabs && isReadOnly() && isFocusChainKey(event)) {
        event->accept();
        return true;
    }
    return QTextEdit::event(event);
}

} // namespace platform
