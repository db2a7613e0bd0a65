#pragma once
// The main window's window menu. Window managers here draw their own and take no items, so the
// window carries one: Alt+Space, or a right-click outside an edit field, opens it.

#include <QObject>
#include <QPointer>
#include <cstdint>

class QMenu;
class QWidget;
class QAction;

namespace platform {

class WindowMenu final : public QObject
{
    Q_OBJECT
public:
    explicit WindowMenu(QWidget *window);
    ~WindowMenu() override;

    void appendSeparator();
    void appendItem(std::uintptr_t id, const QString &text);
    // Opens the popup at a global position (top-left of the window when none is given).
    void popup();
    void popupAt(const QPoint &globalPos);

    // The window menu of a window, made on first use.
    static WindowMenu *of(QWidget *window);

Q_SIGNALS:
    // An item was chosen: its command value (SC_RESTORE, …, or an appended item's id).
    void command(std::uint32_t value);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void addCommand(const QString &text, std::uint32_t value);
    QPointer<QWidget> m_window;
    QMenu *m_menu = nullptr;
};

// What the window system does by default with a window-menu command.
void defaultWindowMenuCommand(QWidget *window, std::uint32_t value);

} // namespace platform
