/*
 * Gives a window a popup of commands and reports the chosen one as a number. Key and mouse events
 * are caught by a filter on the whole application, narrowed to the widgets of the one window. A
 * chosen item comes out as the command signal and is not acted on by the menu itself;
 * defaultWindowMenuCommand carries out the standard ones for whoever calls it.
 */
#include "desktop/WindowMenu.h"

#include "desktop/Desktop.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QTextEdit>
#include <QWidget>
#include <QWindow>

namespace platform {

WindowMenu::WindowMenu(QWidget *window) : QObject(window), m_window(window), m_menu(new QMenu(window))
{
    setObjectName(QStringLiteral("WindowMenu"));
    m_menu->setObjectName(QStringLiteral("WindowMenuPopup"));
    addCommand(QStringLiteral("Восстановить"), SC_RESTORE);
    addCommand(QStringLiteral("Свернуть"), SC_MINIMIZE);
    addCommand(QStringLiteral("Развернуть"), SC_MAXIMIZE);
    m_menu->addSeparator();
    addCommand(QStringLiteral("Закрыть"), SC_CLOSE);
    // Children take keys and clicks themselves, so a filter on the window alone would miss them.
    qApp->installEventFilter(this);
}

WindowMenu::~WindowMenu()
{
    qApp->removeEventFilter(this);
}

WindowMenu *WindowMenu::of(QWidget *window)
{
    // Found by the object name set in the constructor; a second menu would add a second filter.
    if (auto *existing
        = window->findChild<WindowMenu *>(QStringLiteral("WindowMenu"), Qt::FindDirectChildrenOnly))
        return existing;
    return new WindowMenu(window);
}

void WindowMenu::addCommand(const QString &text, std::uint32_t value)
{
    QAction *a = m_menu->addAction(text);
    a->setData(QVariant::fromValue<quint32>(value));
    connect(a, &QAction::triggered, this, [this, value] { Q_EMIT command(value); });
}

void WindowMenu::appendSeparator()
{
    m_menu->addSeparator();
}

void WindowMenu::appendItem(std::uintptr_t id, const QString &text)
{
    // Only the low 32 bits of the id reach the signal.
    addCommand(text, static_cast<std::uint32_t>(id));
}

void WindowMenu::popup()
{
    if (m_window)
        popupAt(m_window->mapToGlobal(QPoint(0, 0)));
}

void WindowMenu::popupAt(const QPoint &globalPos)
{
    m_menu->popup(globalPos);
}

static bool isEditField(QWidget *w)
{
    if (auto *le = qobject_cast<QLineEdit *>(w))
        return !le->isReadOnly();
    if (qobject_cast<QAbstractSpinBox *>(w))
        return true;
    // A click lands on the text edit's viewport, a child, hence the walk up the parents.
    for (QWidget *p = w; p; p = p->parentWidget())
        if (auto *te = qobject_cast<QTextEdit *>(p))
            return !te->isReadOnly();
    return false;
}

bool WindowMenu::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_window || !watched->isWidgetType())
        return false;
    auto *w = static_cast<QWidget *>(watched);
    // Dialogs and popups are windows of their own, so their events pass.
    if (w->window() != m_window)
        return false;
    if (event->type() == QEvent::KeyPress) {
        auto *ke = static_cast<QKeyEvent *>(event);
        if (ke->key() == Qt::Key_Space && (ke->modifiers() & Qt::AltModifier)) {
            popup();
            return true;
        }
    } else if (event->type() == QEvent::MouseButtonPress) {
        auto *me = static_cast<QMouseEvent *>(event);
        if (me->button() == Qt::RightButton && !isEditField(w)) {
            popupAt(me->globalPosition().toPoint());
            return true;
        }
    } else if (event->type() == QEvent::ContextMenu) {
        // Right-clicks outside edit fields open the window menu instead.
        return !isEditField(w);
    }
    return false;
}

void defaultWindowMenuCommand(QWidget *window, std::uint32_t value)
{
    // Drops the low four bits, which Windows keeps for itself in system commands: 0xF062 becomes
    // 0xF060. A value that then matches none of the cases does nothing.
    switch (value & 0xFFF0u) {
    case SC_RESTORE:
        window->showNormal();
        break;
    case SC_MINIMIZE:
        window->showMinimized();
        break;
    case SC_MAXIMIZE:
        window->showMaximized();
        break;
    case SC_CLOSE:
        window->close();
        break;
    default:
        break;
    }
}

} // namespace platform
