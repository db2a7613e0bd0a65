#pragma once
// A desktop that records every call and does nothing else, for the tests and the benchmarks.

#include "desktop/Desktop.h"

#include <QHash>
#include <QKeyEvent>
#include <QSize>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>

namespace platform {

// Records every call as one line of text, in order, and does nothing else.
class RecordingDesktop final : public Desktop
{
public:
    explicit RecordingDesktop(QSize screen = QSize(1024, 768));

    void playSound(const char *name) override;
    void lockKeyboardLayout(const char *layoutId) override;
    void fillScreen(bool on) override;
    void movePointer(std::uint16_t x, std::uint16_t y) override;
    void beep() override;
    QSize screenSize() override { return m_screen; }
    void messageBox(QWidget *owner, const QString &text) override;
    void showMainWindow(QWidget *window) override;
    std::optional<std::uint32_t> windowSystemTimeMs() override { return windowSystemTime; }
    SeparatorKeys separatorKeys() override { return separatorKeyCodes; }
    KeyPosition keyPosition(const QKeyEvent &event) override
    {
        return { keyNamesByCode.value(event.nativeScanCode()), capsLockOn };
    }
    void keepAwake(bool on) override;
    QString activeKeyboardLayout() override;
    void restoreKeyboardLayout() override;
    void watchDesktopOverview(std::function<void(bool open)> changed) override
    {
        overviewChanged = std::move(changed);
    }

    void watchDesktopSession(SessionEvents events) override { sessionEvents = std::move(events); }

    // What watchDesktopSession was given, for a test to lock the screen and so on; empty before.
    SessionEvents sessionEvents;
    // What watchDesktopOverview was given, for a test to open and close the overview; empty before.
    std::function<void(bool open)> overviewChanged;
    // What activeKeyboardLayout answers when set; otherwise the layout activeLayout names.
    std::optional<QString> keyboardLayoutShown;
    // What windowSystemTimeMs answers; nothing unless a test sets it.
    std::optional<std::uint32_t> windowSystemTime;
    // What separatorKeys answers; none unless a test sets it.
    SeparatorKeys separatorKeyCodes;
    // What keyPosition answers: the key names by key code, and Caps Lock; none and off unless set.
    QHash<std::uint32_t, QByteArray> keyNamesByCode;
    bool capsLockOn = false;
    // Calls such as "playSound(ID_START)", in the order made.
    QStringList calls;
    // The texts of the message boxes, in the order shown.
    QStringList messages;
    // The keyboard layout last activated ("00000409", "00000419"), empty before any.
    QString activeLayout;

private:
    QSize m_screen;
};

} // namespace platform
