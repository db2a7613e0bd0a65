#include "desktop/Desktop.h"

#include "desktop/DesktopSession.h"
#include "desktop/KeepAwake.h"
#include "desktop/Notice.h"
#include "desktop/ShellOverview.h"
#include "desktop/SoundPlayer.h"
#include "desktop/core/KeyboardGroup.h"
#include "desktop/core/PointerPosition.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QMessageBox>
#include <QMouseEvent>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

// Xlib, and our header that includes it, after every Qt header: its macros (Bool, None, Status) would
// break them.
#include "desktop/X11Display.h"
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/sync.h>

namespace platform {

struct X11Desktop::Sounds
{
    SoundPlayer player;
    // Read once per resource name; nothing for a resource that is not a wave we can play.
    QHash<QString, std::optional<WaveSound>> waves;
};

X11Desktop::X11Desktop() : m_sounds(new Sounds) { }

X11Desktop::~X11Desktop()
{
    delete m_overview;
    delete m_session;
    delete m_keepAwake;
    delete m_sounds;
}

void X11Desktop::keepAwake(bool on)
{
    // Made at the first use: a start that never registers anyone asks nothing of the session.
    if (!m_keepAwake)
        m_keepAwake = new KeepAwake;
    QWidget *window = mainWindow();
    m_keepAwake->set(on, window ? static_cast<unsigned long>(window->winId()) : 0);
}

void X11Desktop::playSound(const char *name)
{
    if (!name)
        return;
    // Resource names match without regard to case.
    const QString wanted = QString::fromUtf8(name).toUpper();
    // Looked up and read at its first play only; the test end plays its sound from a handler.
    auto found = m_sounds->waves.find(wanted);
    if (found == m_sounds->waves.end()) {
        QString file;
        const QStringList entries = QDir(QStringLiteral(":/sounds")).entryList(QDir::Files);
        for (const QString &e : entries)
            if (QFileInfo(e).completeBaseName().toUpper() == wanted)
                file = QStringLiteral(":/sounds/") + e;
        QFile f(file);
        found = m_sounds->waves.insert(
            wanted, !file.isEmpty() && f.open(QIODevice::ReadOnly) ? parseWave(f.readAll()) : std::nullopt);
    }
    if (*found)
        m_sounds->player.play(**found);
}

namespace {

// The keyboard's groups: their names ("English (US)", "Russian") and layouts ("us", "ru"), in order.
struct KeyboardGroups
{
    QStringList names;
    QStringList symbols;
};

std::optional<KeyboardGroups> readKeyboardGroups(Display *dpy)
{
    int major = XkbMajorVersion, minor = XkbMinorVersion, opcode = 0, event = 0, error = 0;
    if (!dpy || !XkbQueryExtension(dpy, &opcode, &event, &error, &major, &minor))
        return std::nullopt;
    XkbDescPtr desc = XkbAllocKeyboard();
    if (!desc)
        return std::nullopt;
    KeyboardGroups groups;
    if (XkbGetNames(dpy, XkbGroupNamesMask | XkbSymbolsNameMask, desc) == Success && desc->names) {
        // The groups' names and the symbols' in one round trip.
        std::vector<Atom> atoms;
        for (int i = 0; i < XkbNumKbdGroups && desc->names->groups[i]; ++i)
            atoms.push_back(desc->names->groups[i]);
        const std::size_t groupCount = atoms.size();
        if (desc->names->symbols)
            atoms.push_back(desc->names->symbols);
        std::vector<char *> texts(atoms.size(), nullptr);
        if (!atoms.empty() && !XGetAtomNames(dpy, atoms.data(), static_cast<int>(atoms.size()), texts.data()))
            std::fill(texts.begin(), texts.end(), nullptr);
        const auto text = [&](std::size_t i) { return QString::fromUtf8(texts[i] ? texts[i] : ""); };
        for (std::size_t i = 0; i < groupCount; ++i)
            groups.names << text(i);
        if (desc->names->symbols) {
            // "pc+us+ru:2+inet(evdev)": the layouts in group order.
            const QStringList parts = text(groupCount).split(QLatin1Char('+'));
            for (const QString &p : parts) {
                if (p.startsWith(QLatin1String("pc")) || p.startsWith(QLatin1String("inet"))
                    || p.startsWith(QLatin1String("group")) || p.isEmpty())
                    continue;
                QString layout = p.section(QLatin1Char(':'), 0, 0).section(QLatin1Char('('), 0, 0);
                const int group = p.contains(QLatin1Char(':')) ? p.section(QLatin1Char(':'), 1).toInt() : 1;
                if (group < 1 || group > XkbNumKbdGroups)
                    continue;
                while (groups.symbols.size() < group)
                    groups.symbols << QString();
                groups.symbols[group - 1] = layout;
            }
        }
        for (char *t : texts)
            if (t)
                XFree(t);
    }
    XkbFreeKeyboard(desc, 0, True);
    return groups;
}

// Blank over the program's windows from the park on, until the subject moves the pointer, presses a
// button or turns the wheel.
class PointerHiddenUntilMoved final : public QObject
{
public:
    PointerHiddenUntilMoved() : QObject(qApp), m_at(QCursor::pos())
    {
        QGuiApplication::setOverrideCursor(Qt::BlankCursor);
        qApp->installEventFilter(this);
    }
    ~PointerHiddenUntilMoved() override
    {
        // Still hidden at the close, it goes with the application's children, after qApp is gone.
        if (!QCoreApplication::instance())
            return;
        qApp->removeEventFilter(this);
        QGuiApplication::restoreOverrideCursor();
    }
    PointerHiddenUntilMoved(const PointerHiddenUntilMoved &) = delete;
    PointerHiddenUntilMoved &operator=(const PointerHiddenUntilMoved &) = delete;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // The toolkit's own moves (a widget shown under a still pointer) are no subject's.
        if (!event->spontaneous())
            return false;
        switch (event->type()) {
        case QEvent::MouseMove:
            if (static_cast<QMouseEvent *>(event)->globalPosition().toPoint() == m_at)
                break;
            [[fallthrough]];
        case QEvent::MouseButtonPress:
        case QEvent::Wheel:
            deleteLater();
            break;
        default:
            break;
        }
        return false;
    }

private:
    QPoint m_at;
};

std::optional<unsigned> activeGroup(Display *dpy)
{
    XkbStateRec state = {};
    if (!dpy || XkbGetState(dpy, XkbUseCoreKbd, &state) != Success)
        return std::nullopt;
    return state.group;
}

} // namespace

// The extension names the server from version 23.1 on; before it, a Wayland session's own variable.
// Asked once: the pointer's park runs in handlers whose readings time the tasks.
bool X11Desktop::underXWayland()
{
    if (!m_underXWayland) {
        Display *dpy = x11Display();
        int opcode = 0, event = 0, error = 0;
        m_underXWayland = (dpy && XQueryExtension(dpy, "XWAYLAND", &opcode, &event, &error))
            || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    }
    return *m_underXWayland;
}

void X11Desktop::lockKeyboardLayout(const char *layoutId)
{
    Display *dpy = x11Display();
    // Under XWayland the compositor owns the group and sends it with every change of modifiers: a
    // lock here would only make the program's own layout line say Russian until the first Shift.
    if (!dpy || !layoutId || underXWayland())
        return;
    const std::optional<KeyboardGroups> groups = readKeyboardGroups(dpy);
    if (!groups)
        return;
    const int group = chooseXkbGroup(groups->names, groups->symbols, QString::fromUtf8(layoutId));
    if (group < 0)
        return;
    if (!m_groupFound)
        m_groupFound = activeGroup(dpy);
    XkbLockGroup(dpy, XkbUseCoreKbd, static_cast<unsigned>(group));
    XFlush(dpy);
}

QString X11Desktop::activeKeyboardLayout()
{
    Display *dpy = x11Display();
    const std::optional<unsigned> group = activeGroup(dpy);
    const std::optional<KeyboardGroups> groups = group ? readKeyboardGroups(dpy) : std::nullopt;
    if (!groups)
        return {};
    const auto i = static_cast<qsizetype>(*group);
    if (i < groups->symbols.size() && !groups->symbols[i].isEmpty())
        return groups->symbols[i];
    return i < groups->names.size() ? groups->names[i] : QString();
}

void X11Desktop::watchDesktopOverview(std::function<void(bool open)> changed)
{
    if (!m_overview)
        m_overview = new ShellOverview;
    QObject::disconnect(m_overview, &ShellOverview::changed, nullptr, nullptr);
    QObject::connect(m_overview, &ShellOverview::changed, m_overview, std::move(changed));
    m_overview->watch();
}

void X11Desktop::watchDesktopSession(SessionEvents events)
{
    if (!m_session)
        m_session = new DesktopSession;
    QObject::disconnect(m_session, nullptr, nullptr, nullptr);
    QObject::connect(m_session, &DesktopSession::sessionActiveChanged, m_session,
                     std::move(events.sessionActive));
    QObject::connect(m_session, &DesktopSession::lockedChanged, m_session, std::move(events.screenLocked));
    QObject::connect(m_session, &DesktopSession::criticalNotification, m_session,
                     [notified = std::move(events.criticalNotification)](const QString &) { notified(); });
    m_session->watch();
}

void X11Desktop::restoreKeyboardLayout()
{
    Display *dpy = x11Display();
    if (!dpy || !m_groupFound)
        return;
    XkbLockGroup(dpy, XkbUseCoreKbd, *m_groupFound);
    XFlush(dpy);
}

void X11Desktop::fillScreen(bool on)
{
    m_fillScreen = on;
    QWidget *w = mainWindow();
    if (w && w->isVisible()) {
        if (on)
            applyFullScreen();
        else
            w->showMaximized();
    }
}

void X11Desktop::applyFullScreen()
{
    QWidget *w = mainWindow();
    if (!w)
        return;
    // Without a window manager nobody honours the full-screen state, so place the window over the
    // whole primary screen ourselves as well.
    if (QScreen *s = QGuiApplication::primaryScreen())
        w->setGeometry(s->geometry());
    w->showFullScreen();
}

void X11Desktop::showMainWindow(QWidget *window)
{
    setMainWindow(window);
    if (m_fillScreen) {
        applyFullScreen();
    } else {
        if (QScreen *s = QGuiApplication::primaryScreen())
            window->setGeometry(s->availableGeometry());
        window->showMaximized();
    }
}

void X11Desktop::movePointer(std::uint16_t x, std::uint16_t y)
{
    if (!x11Display())
        return;
    // The compositor moves the pointer the subject sees, and lets no program do it: a warp would move
    // only XWayland's idea of it, where the next click without a move would land. Out of the subject's
    // way there means out of sight.
    if (underXWayland()) {
        if (!m_pointerHidden)
            m_pointerHidden = new PointerHiddenUntilMoved;
        return;
    }
    QScreen *s = QGuiApplication::primaryScreen();
    if (!s)
        return;
    const QRect g = s->geometry();
    // Through the 0..65535 coordinates the park was written in, so it lands where it always did.
    const NormalisedPoint p = normalisedPointerPosition(x, y, g.size());
    const int px
        = std::clamp(static_cast<int>(static_cast<qint64>(p.nx) * g.width() / 65536), 0, g.width() - 1);
    const int py
        = std::clamp(static_cast<int>(static_cast<qint64>(p.ny) * g.height() / 65536), 0, g.height() - 1);
    QCursor::setPos(s, g.x() + px, g.y() + py);
}

void X11Desktop::messageBox(QWidget *owner, const QString &text)
{
    // Nobody could see it there, and nobody could answer it.
    const QString name = QGuiApplication::platformName();
    if (name == QLatin1String("offscreen") || name == QLatin1String("minimal"))
        return;
    QMessageBox box(QMessageBox::Warning, QStringLiteral("ZORD.OC"), text, QMessageBox::Ok, owner);
    box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    closeOnlyByClick(&box);
    box.show();
    // Above the full-screen window even without a window manager.
    box.raise();
    box.activateWindow();
    box.exec();
}

void X11Desktop::beep()
{
    QApplication::beep();
}

QSize X11Desktop::screenSize()
{
    QScreen *s = QGuiApplication::primaryScreen();
    return s ? s->geometry().size() : QSize(1024, 768);
}

std::optional<std::uint32_t> X11Desktop::windowSystemTimeMs()
{
    // The SYNC extension's SERVERTIME counter is the server's millisecond clock, the one it stamps
    // input events with; one round trip, no event to wait for.
    Display *dpy = x11Display();
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (!dpy || !XSyncQueryExtension(dpy, &eventBase, &errorBase) || !XSyncInitialize(dpy, &major, &minor))
        return std::nullopt;
    int n = 0;
    XSyncSystemCounter *counters = XSyncListSystemCounters(dpy, &n);
    std::optional<std::uint32_t> result;
    for (int i = 0; i < n && !result; ++i) {
        XSyncValue value;
        if (std::strcmp(counters[i].name, "SERVERTIME") == 0
            && XSyncQueryCounter(dpy, counters[i].counter, &value))
            result = static_cast<std::uint32_t>(XSyncValueLow32(value));
    }
    if (counters)
        XSyncFreeSystemCounterList(counters);
    return result;
}

const QList<QByteArray> &X11Desktop::keyNames()
{
    if (m_keyNames)
        return *m_keyNames;
    m_keyNames.emplace();
    Display *dpy = x11Display();
    int major = XkbMajorVersion, minor = XkbMinorVersion, opcode = 0, event = 0, error = 0;
    if (!dpy || !XkbQueryExtension(dpy, &opcode, &event, &error, &major, &minor))
        return *m_keyNames;
    // The map's key code range first: the names come for that range.
    XkbDescPtr desc = XkbGetMap(dpy, 0, XkbUseCoreKbd);
    if (!desc)
        return *m_keyNames;
    if (XkbGetNames(dpy, XkbKeyNamesMask, desc) == Success && desc->names && desc->names->keys) {
        m_firstKeyCode = desc->min_key_code;
        for (int code = desc->min_key_code; code <= desc->max_key_code; ++code) {
            const char *name = desc->names->keys[code].name;
            m_keyNames->append(QByteArray(name, static_cast<qsizetype>(strnlen(name, XkbKeyNameLength))));
        }
    }
    XkbFreeKeyboard(desc, 0, True);
    return *m_keyNames;
}

SeparatorKeys X11Desktop::separatorKeys()
{
    if (!m_separatorKeys) {
        const QList<QByteArray> &names = keyNames(); // before the first code it sets
        m_separatorKeys = SeparatorKeys::fromKeyNames(m_firstKeyCode, names);
    }
    return *m_separatorKeys;
}

KeyPosition X11Desktop::keyPosition(const QKeyEvent &event)
{
    const QList<QByteArray> &names = keyNames();
    // Qt's xcb events carry the X key code and the core state, where Lock is Caps Lock.
    const std::uint32_t code = event.nativeScanCode();
    const bool capsLock = (event.nativeModifiers() & LockMask) != 0;
    if (code < m_firstKeyCode || code - m_firstKeyCode >= static_cast<std::uint32_t>(names.size()))
        return { QByteArray(), capsLock };
    return { names[static_cast<qsizetype>(code - m_firstKeyCode)], capsLock };
}

} // namespace platform
