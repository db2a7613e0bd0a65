#include "widgets/KeyEvents.h"

#include <QKeyEvent>

namespace platform {

bool isFocusChainKey(const QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto *k = static_cast<const QKeyEvent *>(event);
    // With Ctrl or Alt held, Tab is a shortcut and moves no focus.
    if (k->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
        return false;
    return k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab;
}

} // namespace platform
