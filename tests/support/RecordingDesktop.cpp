/*
 * Stands in for the desktop by appending a line with the name of the call, and mostly its
 * arguments, to calls, so that a test can check what was asked and in what order. Some methods
 * keep state besides: the layout locked last decides which one is reported as active, and message
 * texts go to their own list. showMainWindow shows the real widget and adds no line.
 */
#include "tests/support/RecordingDesktop.h"

#include <QWidget>

namespace platform {

RecordingDesktop::RecordingDesktop(QSize screen) : m_screen(screen) { }

void RecordingDesktop::playSound(const char *name)
{
    calls << QStringLiteral("playSound(%1)").arg(QString::fromUtf8(name));
}

void RecordingDesktop::lockKeyboardLayout(const char *layoutId)
{
    calls << QStringLiteral("lockKeyboardLayout(%1)").arg(QString::fromUtf8(layoutId));
    activeLayout = QString::fromUtf8(layoutId);
}

void RecordingDesktop::fillScreen(bool on)
{
    calls << QStringLiteral("fillScreen(%1)").arg(on ? 1 : 0);
}

void RecordingDesktop::movePointer(std::uint16_t x, std::uint16_t y)
{
    calls << QStringLiteral("movePointer(%1, %2)").arg(x).arg(y);
}

void RecordingDesktop::keepAwake(bool on)
{
    calls << QStringLiteral("keepAwake(%1)").arg(on ? 1 : 0);
}

QString RecordingDesktop::activeKeyboardLayout()
{
    if (keyboardLayoutShown)
        return *keyboardLayoutShown;
    // Two ids have a short name; any other, or none locked yet, gives a null string.
    if (activeLayout == QLatin1String("00000419"))
        return QStringLiteral("ru");
    return activeLayout == QLatin1String("00000409") ? QStringLiteral("us") : QString();
}

void RecordingDesktop::restoreKeyboardLayout()
{
    // activeLayout stays as it was, so activeKeyboardLayout goes on naming the locked layout.
    calls << QStringLiteral("restoreKeyboardLayout()");
}

void RecordingDesktop::beep()
{
    calls << QStringLiteral("beep()");
}

void RecordingDesktop::messageBox(QWidget *, const QString &text)
{
    calls << QStringLiteral("messageBox");
    messages << text;
}

void RecordingDesktop::showMainWindow(QWidget *window)
{
    // No window manager offscreen: just show at the design size.
    window->show();
}

} // namespace platform
