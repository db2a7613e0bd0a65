#include "XTestDriver.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <thread>
#include <vector>

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/record.h>
#include <X11/keysym.h>

namespace e2e {

namespace {

using Clock = std::chrono::steady_clock;

void pause(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

std::u32string decodeUtf8(const std::string &s)
{
    std::u32string out;
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        const int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : 3;
        char32_t cp = extra == 0 ? c : extra == 1 ? c & 0x1F : extra == 2 ? c & 0x0F : c & 0x07;
        for (int k = 1; k <= extra && i + k < s.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out.push_back(cp);
        i += 1 + extra;
    }
    return out;
}

// Latin-1 characters are their own keysyms; every other character has the Unicode keysym.
KeySym keysymOf(char32_t cp)
{
    if ((cp >= 0x20 && cp <= 0x7E) || (cp >= 0xA0 && cp <= 0xFF))
        return KeySym(cp);
    return KeySym(0x01000000 | cp);
}

} // namespace

struct XTestDriver::Impl
{
    Display *dpy = nullptr;
    Window root = 0;
    Atom wmProtocols = 0, netWmPing = 0, netWmPid = 0, takenCodes = 0;
    int minCode = 0, maxCode = 0;
    unsigned long pingSerial = 0;

    struct Key
    {
        KeyCode code = 0;
        bool shift = false;
    };

    // A key of the keyboard map that gives the keysym alone or with Shift, in the first group and in the
    // second where there is one (with us and ru, "." is "ю" in the second); with `layoutKeys` false,
    // only a key code of the driver's own.
    Key existing(KeySym ks, bool layoutKeys)
    {
        int perCode = 0;
        KeySym *map = XGetKeyboardMapping(dpy, KeyCode(minCode), maxCode - minCode + 1, &perCode);
        Key found;
        // Columns 0 and 1 are the first group's two levels, 2 and 3 the second's.
        auto inBothGroups = [&](const KeySym *row, int level) {
            return row[level] == ks
                && (perCode <= 2 + level || row[2 + level] == ks || row[2 + level] == NoSymbol);
        };
        for (int c = minCode; c <= maxCode && !found.code; ++c) {
            const KeySym *row = map + (c - minCode) * perCode;
            // One of ours: every column the same keysym.
            bool ours = true;
            for (int k = 0; k < perCode; ++k)
                ours = ours && row[k] == ks;
            if (ours || (layoutKeys && perCode > 0 && inBothGroups(row, 0)))
                found = { KeyCode(c), false };
            else if (layoutKeys && perCode > 1 && inBothGroups(row, 1) && row[0] != NoSymbol)
                found = { KeyCode(c), true };
        }
        XFree(map);
        return found;
    }

    // The key codes drivers have given keysyms of their own, oldest first.
    std::vector<KeyCode> codesTaken()
    {
        std::vector<KeyCode> codes;
        Atom type = 0;
        int format = 0;
        unsigned long n = 0, after = 0;
        unsigned char *data = nullptr;
        if (XGetWindowProperty(dpy, root, takenCodes, 0, 1024, False, XA_INTEGER, &type, &format, &n, &after,
                               &data)
                == Success
            && data) {
            if (format == 8)
                codes.assign(data, data + n);
            XFree(data);
        }
        return codes;
    }

    // Nothing on it, or only multimedia keys that no test presses.
    static bool spare(const KeySym *row, int perCode)
    {
        for (int k = 0; k < perCode; ++k)
            if (row[k] != NoSymbol && !(row[k] >= 0x1008FE00 && row[k] <= 0x1008FFFF))
                return false;
        return true;
    }

    // Gives every keysym that the map lacks a key code of its own (all columns, so neither Shift nor
    // the group changes it), never moved again; whether the map was changed. Without `layoutKeys`,
    // every keysym gets one, a key of the layout's though it has one.
    bool mapOnce(const std::vector<KeySym> &wanted, bool &ok, bool layoutKeys)
    {
        std::map<KeySym, Key> &keys = layoutKeys ? this->keys : ownKeys;
        bool changed = false;
        ok = true;
        for (KeySym ks : wanted) {
            if (keys.count(ks))
                continue;
            if (const Key k = existing(ks, layoutKeys); k.code) {
                keys[ks] = k;
                continue;
            }
            int perCode = 0;
            KeySym *map = XGetKeyboardMapping(dpy, KeyCode(minCode), maxCode - minCode + 1, &perCode);
            int free = 0;
            for (int c = maxCode; c >= minCode && !free; --c)
                if (spare(map + (c - minCode) * perCode, perCode))
                    free = c;
            // One Xvfb serves the whole run and keeps every driver's keys: once the spare codes are
            // gone, take back a code a driver took (the root window lists them) whose keysym this
            // text does not need.
            for (const KeyCode c : codesTaken()) {
                if (free)
                    break;
                if (c < minCode || c > maxCode)
                    continue;
                const KeySym held = map[(c - minCode) * perCode];
                if (std::find(wanted.begin(), wanted.end(), held) == wanted.end()) {
                    free = c;
                    this->keys.erase(held);
                    ownKeys.erase(held);
                }
            }
            XFree(map);
            if (!free) {
                std::fprintf(stderr, "XTestDriver: no spare key code left for keysym 0x%lx\n", ks);
                ok = false;
                return changed;
            }
            std::vector<KeySym> row(std::size_t(perCode), ks);
            XChangeKeyboardMapping(dpy, free, perCode, row.data(), 1);
            const auto code = static_cast<unsigned char>(free);
            XChangeProperty(dpy, root, takenCodes, XA_INTEGER, 8, PropModeAppend, &code, 1);
            XSync(dpy, False);
            keys[ks] = { KeyCode(free), false };
            changed = true;
        }
        return changed;
    }

    Window focusClient()
    {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(dpy, &focus, &revert);
        // Up from the focus to the window whose client speaks the window-manager protocols.
        while (focus != 0 && focus != PointerRoot && focus != root) {
            Atom *protocols = nullptr;
            int n = 0;
            bool pings = false;
            if (XGetWMProtocols(dpy, focus, &protocols, &n)) {
                for (int i = 0; i < n; ++i)
                    pings = pings || protocols[i] == netWmPing;
                XFree(protocols);
            }
            if (pings)
                return focus;
            Window r = 0, parent = 0, *children = nullptr;
            unsigned count = 0;
            if (!XQueryTree(dpy, focus, &r, &parent, &children, &count))
                return 0;
            if (children)
                XFree(children);
            focus = parent;
        }
        return 0;
    }

    bool ping(Window w, int timeoutMs)
    {
        const unsigned long serial = ++pingSerial;
        XEvent e {};
        e.xclient.type = ClientMessage;
        e.xclient.window = w;
        e.xclient.message_type = wmProtocols;
        e.xclient.format = 32;
        e.xclient.data.l[0] = long(netWmPing);
        e.xclient.data.l[1] = long(serial); // the timestamp field, echoed back
        e.xclient.data.l[2] = long(w);
        XSendEvent(dpy, w, False, NoEventMask, &e);
        XFlush(dpy);
        const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (Clock::now() < end) {
            while (XPending(dpy)) {
                XEvent got;
                XNextEvent(dpy, &got);
                if (got.type == ClientMessage && got.xclient.message_type == wmProtocols
                    && Atom(got.xclient.data.l[0]) == netWmPing
                    && (unsigned long)got.xclient.data.l[1] == serial)
                    return true;
            }
            pause(2);
        }
        return false;
    }

    Clock::time_point fake(KeyCode code, bool down)
    {
        XTestFakeKeyEvent(dpy, code, down ? True : False, CurrentTime);
        XSync(dpy, False);
        return Clock::now();
    }

    // The keys that type each keysym: any key of the map that does, and only the driver's own.
    std::map<KeySym, Key> keys, ownKeys;
    bool type(const std::string &utf8, bool layoutKeys);
    KeyCode shiftCode = 0;

    // What passed between the server and the program's connection, seen through the RECORD extension
    // on a second connection: the key events delivered to it and its reads of the keymap, with this
    // driver's keymap changes, in the order the server handled them. (XKB's notices of a change bypass
    // RECORD, so the change is seen as the driver's request.)
    Display *recordDpy = nullptr;
    XRecordContext recording = 0;
    int xkbOpcode = 0;
    bool recordChecked = false, recordAvailable = false;
    enum class Wire { Key, KeymapChange, KeymapRead, Started, Ended };
    Window own = 0; // names this connection to RECORD
    struct Seen
    {
        Wire what;
        int type = 0, detail = 0;
        XID client = 0; // its resource base
    };
    std::vector<Seen> seen;

    static void onRecorded(XPointer self, XRecordInterceptData *data)
    {
        auto *impl = reinterpret_cast<Impl *>(self);
        const unsigned char *b = data->data;
        const std::size_t len = std::size_t(data->data_len) * 4;
        if (data->category == XRecordStartOfData)
            impl->seen.push_back({ Wire::Started });
        else if (data->category == XRecordEndOfData)
            impl->seen.push_back({ Wire::Ended });
        else if (data->category == XRecordFromServer && len >= 32) {
            const int type = b[0] & 0x7F;
            if (type == KeyPress || type == KeyRelease)
                impl->seen.push_back({ Wire::Key, type, b[1] });
        } else if (data->category == XRecordFromClient && len >= 4) {
            if (b[0] == X_ChangeKeyboardMapping)
                impl->seen.push_back({ Wire::KeymapChange, 0, 0, data->id_base });
            else if ((b[0] == impl->xkbOpcode && b[1] == X_kbGetMap) || b[0] == X_GetKeyboardMapping)
                impl->seen.push_back({ Wire::KeymapRead, 0, 0, data->id_base });
        }
        XRecordFreeData(data);
    }

    bool recordable()
    {
        if (!recordChecked) {
            recordChecked = true;
            int major = 0, minor = 0, ev = 0, err = 0, ma = XkbMajorVersion, mi = XkbMinorVersion;
            recordAvailable = XRecordQueryVersion(dpy, &major, &minor)
                && (recordDpy = XOpenDisplay(DisplayString(dpy))) != nullptr;
            if (!XkbQueryExtension(dpy, &xkbOpcode, &ev, &err, &ma, &mi))
                xkbOpcode = 0;
            if (recordAvailable)
                own = XCreateWindow(dpy, root, 0, 0, 1, 1, 0, 0, InputOnly, CopyFromParent, 0, nullptr);
            else
                std::fprintf(stderr,
                             "XTestDriver: no RECORD extension; what the program got goes unchecked\n");
        }
        return recordAvailable;
    }

    bool saw(Wire what) const
    {
        for (const Seen &e : seen)
            if (e.what == what)
                return true;
        return false;
    }

    // Reads what was recorded until `done` holds or the time is up.
    template<typename Done> bool drain(Done done, int timeoutMs)
    {
        const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            XRecordProcessReplies(recordDpy);
            if (done())
                return true;
            if (Clock::now() >= end)
                return false;
            pause(1);
        }
    }

    // Records the client that owns `w`; returns once the server records it.
    bool startRecording(Window w)
    {
        if (!w || !recordable())
            return false;
        XRecordRange *ranges[3] = { XRecordAllocRange(), XRecordAllocRange(), XRecordAllocRange() };
        ranges[0]->delivered_events = { KeyPress, KeyRelease };
        ranges[1]->core_requests = { X_ChangeKeyboardMapping, X_GetKeyboardMapping };
        ranges[2]->ext_requests.ext_major = { (unsigned char)xkbOpcode, (unsigned char)xkbOpcode };
        ranges[2]->ext_requests.ext_minor = { X_kbGetMap, X_kbGetMap };
        XRecordClientSpec clients[2] = { w, own };
        // A window whose client is just gone is no error of the test's: nothing is checked then.
        static bool failed;
        failed = false;
        const auto previous = XSetErrorHandler([](Display *, XErrorEvent *) {
            failed = true;
            return 0;
        });
        recording = XRecordCreateContext(dpy, 0, clients, 2, ranges, xkbOpcode ? 3 : 2);
        XSync(dpy, False);
        XSetErrorHandler(previous);
        for (auto *r : ranges)
            XFree(r);
        if (failed)
            recording = 0;
        seen.clear();
        if (!recording || !XRecordEnableContextAsync(recordDpy, recording, onRecorded, XPointer(this))
            || !drain([this] { return saw(Wire::Started); }, 5000)) {
            stopRecording();
            return false;
        }
        return true;
    }

    void stopRecording()
    {
        if (!recording)
            return;
        XRecordDisableContext(dpy, recording);
        XSync(dpy, False);
        drain([this] { return saw(Wire::Ended); }, 5000);
        XRecordFreeContext(dpy, recording);
        XSync(dpy, False);
        recording = 0;
    }

    std::size_t count(Wire what) const
    {
        std::size_t n = 0;
        for (const Seen &e : seen)
            n += e.what == what;
        return n;
    }

    // Whether the program read the keymap since the driver's last change to it (the driver reads it
    // too, as the client that changes it). Keys sent after that read reach the program after its
    // reply, so they mean to it what they mean to the server.
    bool keymapReadSinceChange() const
    {
        bool read = false;
        XID driver = 0;
        for (const Seen &e : seen)
            if (e.what == Wire::KeymapChange) {
                read = false;
                driver = e.client;
            } else if (e.what == Wire::KeymapRead && e.client != driver)
                read = true;
        return read && driver;
    }

    // Presses and releases each key, with Shift around those that need it; with `checked` (recording
    // since before), whether every key reached the program's connection as sent. `what` names the
    // keys in the trace.
    bool send(const std::vector<Key> &toPress, bool ok, bool checked, const std::string &what, bool changed)
    {
        std::vector<std::pair<int, KeyCode>> sent;
        auto press = [&](KeyCode code, bool down) {
            fake(code, down);
            sent.emplace_back(down ? KeyPress : KeyRelease, code);
        };
        for (std::size_t i = 0; ok && i < toPress.size(); ++i) {
            const Key k = toPress[i];
            if (k.shift)
                press(shiftCode, true);
            press(k.code, true);
            pause(8);
            press(k.code, false);
            if (k.shift)
                press(shiftCode, false);
            pause(8);
        }
        if (!checked)
            return ok;
        // Every key as sent, in order, and nothing else: a key lost or changed on the way is the
        // driver's or the server's, and tells nothing of the program.
        drain([&] { return count(Wire::Key) >= sent.size(); }, 5000);
        std::vector<std::pair<int, KeyCode>> delivered;
        for (const auto &e : seen)
            if (e.what == Wire::Key)
                delivered.emplace_back(e.type, KeyCode(e.detail));
        stopRecording();
        const bool same = delivered == sent;
        const char *trace = std::getenv("ZORD_E2E_KEYTRACE");
        if (!same || trace) {
            // The trace goes to the file ZORD_E2E_KEYTRACE names, or stderr; keys as +code (press), -code.
            FILE *out = trace && trace[0] == '/' ? std::fopen(trace, "a") : nullptr;
            auto keyList = [](const std::vector<std::pair<int, KeyCode>> &events) {
                std::string s;
                for (const auto &[type, code] : events)
                    s += (type == KeyPress ? " +" : " -") + std::to_string(code);
                return s;
            };
            std::fprintf(out ? out : stderr, "XTestDriver: %s (%s keymap): %s\n  sent:%s\n  got:%s\n",
                         what.c_str(), changed ? "changed" : "same",
                         same ? "delivered as sent" : "NOT delivered as sent", keyList(sent).c_str(),
                         keyList(delivered).c_str());
            if (out)
                std::fclose(out);
        }
        return ok && same;
    }
};

XTestDriver &XTestDriver::instance()
{
    static XTestDriver driver;
    return driver;
}

XTestDriver::XTestDriver() : d(new Impl)
{
    d->dpy = XOpenDisplay(nullptr);
    int ev = 0, err = 0, major = 0, minor = 0;
    if (!d->dpy || !XTestQueryExtension(d->dpy, &ev, &err, &major, &minor)) {
        std::fprintf(stderr, "XTestDriver: no X display with XTest\n");
        std::abort();
    }
    d->root = DefaultRootWindow(d->dpy);
    d->wmProtocols = XInternAtom(d->dpy, "WM_PROTOCOLS", False);
    d->netWmPing = XInternAtom(d->dpy, "_NET_WM_PING", False);
    d->netWmPid = XInternAtom(d->dpy, "_NET_WM_PID", False);
    d->takenCodes = XInternAtom(d->dpy, "_ZORD_OC_XTEST_CODES", False);
    XDisplayKeycodes(d->dpy, &d->minCode, &d->maxCode);
    d->shiftCode = XKeysymToKeycode(d->dpy, XK_Shift_L);
    // A client answers a ping at the root window, to those who listen for its structure's changes.
    XSelectInput(d->dpy, d->root, StructureNotifyMask);
}

XTestDriver::~XTestDriver()
{
    if (d->recordDpy)
        XCloseDisplay(d->recordDpy);
    XCloseDisplay(d->dpy);
    delete d;
}

bool XTestDriver::type(const std::string &utf8)
{
    return d->type(utf8, true);
}

bool XTestDriver::typeAsGiven(const std::string &utf8)
{
    return d->type(utf8, false);
}

bool XTestDriver::Impl::type(const std::string &utf8, bool layoutKeys)
{
    const std::u32string text = decodeUtf8(utf8);
    std::vector<KeySym> wanted;
    for (char32_t cp : text)
        wanted.push_back(keysymOf(cp));
    const Window client = focusClient();
    // Recorded from before the keymap changes, to see the program read the map they leave.
    const bool checked = startRecording(client);
    bool ok = true;
    const bool changed = mapOnce(wanted, ok, layoutKeys);
    if (ok && changed) {
        // The client reads the new map when it handles the mapping change; seen on the wire where RECORD
        // shows it, then a ping behind it for every event before.
        if (checked && !drain([&] { return keymapReadSinceChange(); }, 5000)) {
            std::fprintf(stderr, "XTestDriver: the program did not read the keymap after it changed\n");
            ok = false;
        } else if (!client || !ping(client, 5000)) {
            std::fprintf(stderr, "XTestDriver: the program did not answer after the keymap changed\n");
            ok = false;
        }
    }
    std::vector<Impl::Key> presses;
    for (KeySym ks : wanted)
        presses.push_back((layoutKeys ? keys : ownKeys)[ks]);
    return send(presses, ok, checked, "typed \"" + utf8 + "\"", changed);
}

unsigned XTestDriver::keyCode(const std::string &xkbKeyName)
{
    unsigned code = 0;
    XkbDescPtr desc = XkbGetMap(d->dpy, 0, XkbUseCoreKbd);
    if (!desc)
        return 0;
    if (XkbGetNames(d->dpy, XkbKeyNamesMask, desc) == Success && desc->names && desc->names->keys)
        for (int c = desc->min_key_code; c <= desc->max_key_code && !code; ++c)
            if (std::string(desc->names->keys[c].name, strnlen(desc->names->keys[c].name, XkbKeyNameLength))
                == xkbKeyName)
                code = unsigned(c);
    XkbFreeKeyboard(desc, 0, True);
    return code;
}

bool XTestDriver::pressKey(const std::string &xkbKeyName, bool shift)
{
    const unsigned code = keyCode(xkbKeyName);
    if (!code) {
        std::fprintf(stderr, "XTestDriver: no key <%s>\n", xkbKeyName.c_str());
        return false;
    }
    const bool checked = d->startRecording(d->focusClient());
    return d->send({ { KeyCode(code), shift } }, true, checked, (shift ? "shift+<" : "<") + xkbKeyName + ">",
                   false);
}

XTestDriver::Locks XTestDriver::locks()
{
    XkbStateRec state {};
    XkbGetState(d->dpy, XkbUseCoreKbd, &state);
    return { state.locked_group, state.locked_mods };
}

void XTestDriver::setLocks(const Locks &locks)
{
    XkbLockGroup(d->dpy, XkbUseCoreKbd, locks.group);
    XkbLockModifiers(d->dpy, XkbUseCoreKbd, 0xFF, locks.modifiers);
    XSync(d->dpy, False);
}

bool XTestDriver::locked(const std::string &keysymName)
{
    const unsigned mask = XkbKeysymToModifiers(d->dpy, XStringToKeysym(keysymName.c_str()));
    return mask && (locks().modifiers & mask) == mask;
}

void XTestDriver::keymapReplaced()
{
    d->keys.clear();
    d->ownKeys.clear();
    // Xlib renews its copy of the map, which XKeysymToKeycode reads, as it reads the server's notice.
    XSync(d->dpy, False);
    while (XPending(d->dpy)) {
        XEvent e;
        XNextEvent(d->dpy, &e);
    }
}

bool XTestDriver::keys(const std::string &spec)
{
    std::istringstream in(spec);
    std::string chord;
    while (in >> chord) {
        std::vector<KeyCode> codes;
        std::istringstream parts(chord);
        std::string part;
        while (std::getline(parts, part, '+')) {
            static const std::map<std::string, std::string> modifiers = {
                { "alt", "Alt_L" }, { "ctrl", "Control_L" }, { "shift", "Shift_L" }, { "super", "Super_L" }
            };
            const auto m = modifiers.find(part);
            const KeySym ks = XStringToKeysym((m != modifiers.end() ? m->second : part).c_str());
            const KeyCode code = ks == NoSymbol ? 0 : XKeysymToKeycode(d->dpy, ks);
            if (!code) {
                std::fprintf(stderr, "XTestDriver: no key \"%s\"\n", part.c_str());
                return false;
            }
            codes.push_back(code);
        }
        for (KeyCode c : codes) {
            d->fake(c, true);
            pause(8);
        }
        for (auto it = codes.rbegin(); it != codes.rend(); ++it) {
            d->fake(*it, false);
            pause(8);
        }
    }
    return true;
}

XTestDriver::Instant XTestDriver::keyDown(const std::string &name)
{
    return d->fake(XKeysymToKeycode(d->dpy, XStringToKeysym(name.c_str())), true);
}

XTestDriver::Instant XTestDriver::keyUp(const std::string &name)
{
    return d->fake(XKeysymToKeycode(d->dpy, XStringToKeysym(name.c_str())), false);
}

void XTestDriver::moveTo(int x, int y)
{
    XTestFakeMotionEvent(d->dpy, -1, x, y, CurrentTime);
    XSync(d->dpy, False);
}

XTestDriver::Point XTestDriver::pointer()
{
    Window r, child;
    int rx = 0, ry = 0, wx, wy;
    unsigned mask;
    XQueryPointer(d->dpy, d->root, &r, &child, &rx, &ry, &wx, &wy, &mask);
    return { rx, ry };
}

bool XTestDriver::cursorBlank()
{
    int event = 0, error = 0;
    if (!XFixesQueryExtension(d->dpy, &event, &error))
        return false;
    XFixesCursorImage *image = XFixesGetCursorImage(d->dpy);
    if (!image)
        return false;
    bool blank = true;
    for (int i = 0; i < int(image->width) * int(image->height); ++i)
        if ((image->pixels[i] >> 24) & 0xff)
            blank = false;
    XFree(image);
    return blank;
}

void XTestDriver::click(int button)
{
    XTestFakeButtonEvent(d->dpy, unsigned(button), True, CurrentTime);
    XSync(d->dpy, False);
    pause(20);
    XTestFakeButtonEvent(d->dpy, unsigned(button), False, CurrentTime);
    XSync(d->dpy, False);
}

bool XTestDriver::roundTrip(int timeoutMs)
{
    const Window w = d->focusClient();
    return w && d->ping(w, timeoutMs);
}

bool XTestDriver::waitForFocus(unsigned long window, int timeoutMs)
{
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    do {
        if (keysReach(window))
            return true;
        pause(10);
    } while (Clock::now() < end);
    return false;
}

bool XTestDriver::keysReach(unsigned long window)
{
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(d->dpy, &focus, &revert);
    if (focus == Window(window))
        return true;
    // With the focus on the root (its window gone) or following the pointer, keys go to the window
    // under the pointer.
    if (focus != PointerRoot && focus != d->root)
        return false;
    Window r = 0, child = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    return XQueryPointer(d->dpy, d->root, &r, &child, &rx, &ry, &wx, &wy, &mask) && child == Window(window);
}

std::string XTestDriver::describeFocus()
{
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(d->dpy, &focus, &revert);
    Window r = 0, child = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    XQueryPointer(d->dpy, d->root, &r, &child, &rx, &ry, &wx, &wy, &mask);
    return "focus " + std::to_string(focus) + " (root " + std::to_string(d->root) + "), pointer over "
        + std::to_string(child) + " at " + std::to_string(rx) + "," + std::to_string(ry);
}

bool XTestDriver::waitForPopup(pid_t pid, int timeoutMs)
{
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < end) {
        Window r = 0, parent = 0, *children = nullptr;
        unsigned n = 0;
        bool shown = false;
        if (XQueryTree(d->dpy, d->root, &r, &parent, &children, &n)) {
            for (unsigned i = 0; i < n && !shown; ++i) {
                XWindowAttributes a;
                if (!XGetWindowAttributes(d->dpy, children[i], &a) || a.map_state != IsViewable
                    || !a.override_redirect)
                    continue;
                Atom type = 0;
                int format = 0;
                unsigned long items = 0, after = 0;
                unsigned char *data = nullptr;
                if (XGetWindowProperty(d->dpy, children[i], d->netWmPid, 0, 1, False, XA_CARDINAL, &type,
                                       &format, &items, &after, &data)
                        == Success
                    && data && items == 1)
                    shown = pid_t(*reinterpret_cast<unsigned long *>(data)) == pid;
                if (data)
                    XFree(data);
            }
            if (children)
                XFree(children);
        }
        // Shown; the grab of the keyboard was asked for before the client answers.
        if (shown)
            return roundTrip(
                int(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count()));
        pause(10);
    }
    return false;
}

} // namespace e2e
