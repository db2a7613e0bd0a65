/*
 * Keeps a message box from being closed by the keys that usually answer it. One filter, on the box
 * and on its buttons, eats those keys; openNotice builds such a box and shows it without blocking.
 */
#include "desktop/Notice.h"

#include <QAbstractButton>
#include <QEvent>
#include <QKeyEvent>
#include <QMessageBox>
#include <QObject>

namespace platform {

namespace {

class KeysThatClose final : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // Space clicks a button on its release, so releases are eaten as well as presses.
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease
            && event->type() != QEvent::ShortcutOverride)
            return false;
        switch (static_cast<QKeyEvent *>(event)->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
        case Qt::Key_Space:
            return true;
        default:
            return false;
        }
    }
};

} // namespace

// Call it once the buttons are there: one added later gets neither the filter nor the focus
// policy.
void closeOnlyByClick(QMessageBox *box)
{
    auto *filter = new KeysThatClose(box);
    box->installEventFilter(filter);
    // The button takes the keys when it has the focus, so it must not take the focus.
    for (QAbstractButton *b : box->buttons()) {
        b->setFocusPolicy(Qt::NoFocus);
        b->installEventFilter(filter);
    }
}

void openNotice(QMessageBox::Icon icon, const QString &text, const QString &name, QWidget *parent)
{
    auto *box = new QMessageBox(icon, QStringLiteral("ZORD.OC"), text, QMessageBox::Ok, parent);
    box->setObjectName(name);
    box->setAttribute(Qt::WA_DeleteOnClose);
    closeOnlyByClick(box);
    box->open();
}

} // namespace platform
