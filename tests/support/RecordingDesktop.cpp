#include "tests/support/RecordingDesktop.h"

#include <QWidget>

namespace platform {

static QString hex(std::uint32_t v)
{
    return QStringLiteral("0x%1").arg(v, 0, 16);
}

RecordingDesktop::RecordingDesktop(QSize screen) : m_screen(screen) { }

bool RecordingDesktop::PlaySoundA(const char *name, HMODULE, std::uint32_t flags)
{
    calls << QStringLiteral("PlaySoundA(%1, %2)").arg(QString::fromUtf8(name), hex(flags));
    return true;
}

HKL RecordingDesktop::LoadKeyboardLayoutA(const char *layoutId, std::uint32_t flags)
{
    calls << QStringLiteral("LoadKeyboardLayoutA(%1, %2)").arg(QString::fromUtf8(layoutId)).arg(flags);
    if (flags & KLF_ACTIVATE)
        activeLayout = QString::fromUtf8(layoutId);
    return 1;
}

HWND RecordingDesktop::FindWindowA(const char *className, const char *windowName)
{
    calls << QStringLiteral("FindWindowA(%1, %2)")
                 .arg(QString::fromUtf8(className),
                      windowName ? QString::fromUtf8(windowName) : QStringLiteral("null"));
    return QByteArray(className) == "Shell_TrayWnd" ? TaskbarWindow : 0;
}

bool RecordingDesktop::ShowWindow(HWND window, int command)
{
    calls << QStringLiteral("ShowWindow(%1, %2)").arg(window).arg(command);
    return true;
}

void RecordingDesktop::mouse_event(std::uint32_t flags, std::uint32_t dx, std::uint32_t dy, std::uint32_t,
                                   std::uintptr_t)
{
    calls << QStringLiteral("mouse_event(%1, %2, %3)").arg(hex(flags)).arg(dx).arg(dy);
}

void RecordingDesktop::keepAwake(bool on)
{
    calls << QStringLiteral("keepAwake(%1)").arg(on ? 1 : 0);
}

QString RecordingDesktop::activeKeyboardLayout()
{
    if (keyboardLayoutShown)
        return *keyboardLayoutShown;
    if (activeLayout == QLatin1String("00000419"))
        return QStringLiteral("ru");
    return activeLayout == QLatin1String("00000409") ? QStringLiteral("us") : QString();
}

void RecordingDesktop::restoreKeyboardLayout()
{
    calls << QStringLiteral("restoreKeyboardLayout()");
}

bool RecordingDesktop::MessageBeep(std::uint32_t type)
{
    calls << QStringLiteral("MessageBeep(%1)").arg(type);
    return true;
}

void RecordingDesktop::messageBox(QWidget *, const QString &text)
{
    calls << QStringLiteral("messageBox");
    messages << text;
}

HMENU RecordingDesktop::GetSystemMenu(QWidget *window, bool revert)
{
    calls
        << QStringLiteral("GetSystemMenu(%1)").arg(revert ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
    return Desktop::GetSystemMenu(window, revert);
}

bool RecordingDesktop::InsertMenuA(HMENU menu, std::uint32_t position, std::uint32_t flags, std::uintptr_t id,
                                   const char *text)
{
    calls << QStringLiteral("InsertMenuA(%1, %2, %3, %4)")
                 .arg(hex(position), hex(flags))
                 .arg(id)
                 .arg(QString::fromUtf8(text));
    return Desktop::InsertMenuA(menu, position, flags, id, text);
}

void RecordingDesktop::showMainWindow(QWidget *window)
{
    // No window manager offscreen: just show at the design size.
    window->show();
}

} // namespace platform
