#!/usr/bin/python3
"""One lab run on one desktop: boots the guest, installs the package offline, starts the program from
its desktop entry and runs a session as a psychologist does it, through the emulated USB keyboard and
tablet; checks the record, the sessions table, the exit status, the sounds and the timing trace, and
keeps a screenshot of every screen.
  run.py IMAGE DEB OUT_DIR DESKTOP      DESKTOP: gnome (Wayland), gnome-xorg, openbox"""
import csv, json, os, re, shutil, signal, sys, time, wave

import lab
from PIL import Image, ImageChops
from lab import Hang, russian_name_line, until

IMAGE, DEB, OUT, DESKTOP = sys.argv[1:5]
# DESKTOP@2x: a screen twice as dense (2560 x 2048), the desktop scaled to 200 % (192 dpi).
DESKTOP, _, DENSITY = DESKTOP.partition("@")
SCALE = 2 if DENSITY == "2x" else 1
RECORDS = "/home/lab/.local/share/zord-oc/records"
GUEST_OUT = "/mnt/lab/out"
MAIN_TITLE = "Devazezavez irar"
ABOUT_TITLE = "О программе"
CODE, NAME = "105", "Иванов И.И."
# Variant A's test runs on content set 1, whose keys these are.
ANSWERS = ["-17", "10", "-1", "6", "18"]

results = []  # (check, ok, evidence)
figures = {}


def check(name, ok, evidence=""):
    results.append((name, bool(ok), evidence))
    print(f"{'ok  ' if ok else 'FAIL'} {name}" + (f": {evidence}" if evidence else ""), flush=True)
    return ok


class Screens:
    def __init__(self, vm):
        self.vm, self.n, self.last = vm, 0, None

    def take(self, name, changed=True):
        """Waits for the screen to settle (and to differ from the last one kept, when asked) and keeps it."""
        im = self.vm.settled(self.last if changed else None)
        self.n += 1
        path = os.path.join(OUT, f"{self.n:02d}-{name}.png")
        im.save(path)
        self.last = im
        print(f"     screen {path}", flush=True)
        return im


def windows(vm):
    """The X windows: id, title, viewable, geometry."""
    rc, out, _ = vm.agent.user("xwininfo -root -tree 2>/dev/null")
    found = []
    for line in out.splitlines():
        m = re.match(r'\s*(0x[0-9a-f]+) "(.*)": \(.*\)\s+(\d+)x(\d+)\+(-?\d+)\+(-?\d+)\s+\+(-?\d+)\+(-?\d+)', line)
        if m:
            found.append({"id": m[1], "title": m[2], "w": int(m[3]), "h": int(m[4]),
                          "x": int(m[7]), "y": int(m[8])})
    return found


def viewable(vm, title):
    for w in windows(vm):
        if title in w["title"]:
            rc, out, _ = vm.agent.user(f"xwininfo -id {w['id']} 2>/dev/null")
            if "IsViewable" in out:
                return w
    return None


def active_window(vm):
    rc, out, _ = vm.agent.user("xprop -root _NET_ACTIVE_WINDOW 2>/dev/null")
    m = re.search(r"(0x[0-9a-f]+)", out)
    return int(m[1], 16) if m else None


def sound_bursts(path):
    """Stretches of the host-side WAV whose level stands above silence: (start s, length s)."""
    with wave.open(path) as w:
        rate, ch, width, frames = w.getframerate(), w.getnchannels(), w.getsampwidth(), w.readframes(w.getnframes())
    if width != 2:
        return []
    import array
    a = array.array("h", frames)
    step = rate // 20 * ch  # 50 ms windows
    bursts, start = [], None
    for i in range(0, len(a), step):
        loud = max((abs(v) for v in a[i:i + step]), default=0) > 300
        t = i / ch / rate
        if loud and start is None:
            start = t
        if not loud and start is not None:
            bursts.append((round(start, 2), round(t - start, 2)))
            start = None
    if start is not None:
        bursts.append((round(start, 2), round(len(a) / ch / rate - start, 2)))
    return bursts


def main():
    # Stopped from outside, the guest is still stopped.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    os.makedirs(OUT, exist_ok=True)
    for boot, sound in (("main", True), ("silent", False)):
        cases = boot_cases(boot)
        if cases:
            run_boot(boot, sound, cases)
    with open(os.path.join(OUT, "results.json"), "w") as f:
        json.dump({"desktop": DESKTOP, "figures": figures,
                   "checks": [{"check": c, "ok": o, "evidence": e} for c, o, e in results]}, f, ensure_ascii=False, indent=1)
    failed = [c for c, o, _ in results if not o]
    print(f"{len(results) - len(failed)} passed, {len(failed)} failed")
    sys.exit(1 if failed else 0)


def run_boot(boot, sound, cases):
    run_dir = os.path.join(OUT, "vm" if boot == "main" else f"vm-{boot}")
    share = os.path.join(run_dir, "share")
    os.makedirs(os.path.join(share, "out"), exist_ok=True)
    os.chmod(os.path.join(share, "out"), 0o777)
    shutil.copy(DEB, share)
    shutil.copytree(os.path.join(os.path.dirname(os.path.abspath(__file__)), "tools"), os.path.join(share, "tools"))
    # GNOME on Xorg takes its scaling factor at login only: the guest sets it before the session starts.
    vm = lab.Vm(IMAGE, run_dir, DESKTOP, share, size=(1280 * SCALE, 1024 * SCALE),
                scale=SCALE if DESKTOP == "gnome-xorg" and SCALE > 1 else None, sound=sound)
    vm.start()
    try:
        session(vm, boot, cases)
    except Hang as e:
        check(f"{boot} boot: the sessions ran to their end", False, str(e))
        try:
            vm.grab().save(os.path.join(OUT, f"hang-{boot}.png"))
        except Exception:
            pass
    finally:
        vm.stop()
    super_space = [k for k in vm.sent if k == "meta_l+spc"]
    if DESKTOP == "gnome":
        check(f"{boot} boot: no Super+Space was sent (the name box gives Russian letters on its own)",
              not super_space, f"{len(vm.sent)} key combinations sent, {len(super_space)} of them Super+Space")


# The cases, one program start each, in order; those of the "main" boot in one boot, "silent" in a
# guest without a sound device. The second case leaves the keyboard group to the desktop's own key
# where the line asks for it, reads the instruction without a key for over the idle delay, and leaves
# the test through the desktop's keys. The later ones each take the subject away once during task 2
# (away: a lock and unlock, a text console and back, a critical notification, the keyboard unplugged
# and plugged again) and close the program in one of the ways a lab does.
def case(name, away=None, close="menu", boot="main", desktop_switch=False, quiet=False, interrupt=False,
         desktops=("gnome", "gnome-xorg", "openbox")):
    return {"name": name, "away": away, "close": close, "boot": boot, "desktop_switch": desktop_switch,
            "quiet": quiet, "interrupt": interrupt, "desktops": desktops}


CASES = [
    case("program-switch"),
    case("desktop-switch", desktop_switch=True, quiet=True, interrupt=True),
    # openbox has no locker and no notification service.
    case("lock", away="lock", desktops=("gnome", "gnome-xorg")),
    case("console", away="console", close="alt-f4"),
    case("notification", away="notification", desktops=("gnome", "gnome-xorg")),
    case("keyboard-replug", away="keyboard"),
    # Last in its boot: the session ends with it.
    case("logout", close="logout"),
    case("no-sound", close="sigterm", boot="silent"),
]
AWAY_S = 20  # how long each absence lasts


def boot_cases(boot):
    """The cases of a boot on this desktop; ZORD_OC_LAB_CASES=a,b picks some by name."""
    picked = os.environ.get("ZORD_OC_LAB_CASES")
    cases = [c for c in CASES if DESKTOP in c["desktops"] and (not picked or c["name"] in picked.split(","))]
    if SCALE == 2:
        cases = cases[:1]
    return [c for c in cases if c["boot"] == boot]


QUIET_S = 100  # past a one-minute idle delay and GNOME's fade


def xstate(vm):
    rc, out, _ = vm.agent.user("/mnt/lab/tools/xstate")
    m = re.search(r"pointer=(-?\d+),(-?\d+) group=(\d+) cursor_blank=(\S+)", out)
    return ({"pointer": (int(m[1]), int(m[2])), "group": int(m[3]), "cursor_blank": m[4]} if m
            else {"error": out.strip()})


def layout_line(im):
    return lab.layout_line(im, SCALE)


def near(p, q):
    """Within a device pixel per logical one: the park goes through the window system's 0..65535
    scale, which truncates, and at 200 % names a logical pixel."""
    q = (q[0] * SCALE, q[1] * SCALE)
    return p is not None and abs(p[0] - q[0]) <= SCALE and abs(p[1] - q[1]) <= SCALE


def gnome():
    return DESKTOP in ("gnome", "gnome-xorg")


def overview(vm):
    rc, out, _ = vm.agent.user("gdbus call --session --dest org.gnome.Shell --object-path /org/gnome/Shell"
                               " --method org.freedesktop.DBus.Properties.Get org.gnome.Shell OverviewActive")
    return "true" in out


def scale_wayland_monitor(vm):
    """Mutter's own display settings: the one monitor in its current mode at scale 2, as GNOME's
    Settings would apply it."""
    dc = ("gdbus call --session --dest org.gnome.Mutter.DisplayConfig --object-path /org/gnome/Mutter/DisplayConfig"
          " --method org.gnome.Mutter.DisplayConfig.")
    rc, out, _ = vm.agent.user(dc + "GetCurrentState")
    serial = re.match(r"\(uint32 (\d+)", out)
    connector = re.search(r"\(\('([^']+)', '[^']*', '[^']*', '[^']*'\), \[", out)
    mode = re.search(r"\('([^']+)', \d+, \d+, [\d.]+, [\d.]+, \[[^\]]*\], \{[^}]*'is-current': <true>", out)
    if not (serial and connector and mode):
        figures["scale_error"] = out[:400]
        return
    config = f"[(0, 0, 2.0, uint32 0, true, [('{connector[1]}', '{mode[1]}', @a{{sv}} {{}})])]"
    rc, out, err = vm.agent.user(dc + f'ApplyMonitorsConfig {serial[1]} 1 "{config}" "@a{{sv}} {{}}"')
    figures["scale_apply"] = (out + err).strip()


def saver_active(vm):
    if gnome():
        rc, out, _ = vm.agent.user("gdbus call --session --dest org.gnome.Shell.ScreenShield --object-path /org/gnome/ScreenSaver"
                                   " --method org.gnome.ScreenSaver.GetActive")
        return "true" in out
    rc, out, _ = vm.agent.user("xset q")
    return "Monitor is Off" in out or "Monitor is in" in out


def overview_shown(im):
    """GNOME's overview on the screen: its plain grey where the desktop shows its wallpaper."""
    r, g, b = im.convert("RGB").crop(tuple(v * SCALE for v in (10, 80, 50, 120))).resize((1, 1), Image.BOX).getpixel((0, 0))
    return max(r, g, b) - min(r, g, b) < 8 and 20 < r < 60


def overview_gone(vm):
    for _ in range(6):
        if overview(vm) or overview_shown(vm.grab()):
            vm.keys("esc")
            return False
        time.sleep(0.5)
    return True


def dark(im):
    small = im.convert("L").resize((160, 128))
    return sum(1 for p in small.getdata() if p < 16) / (160 * 128)


def set_idle_delay(vm, seconds):
    if gnome():
        vm.agent.user(f"gsettings set org.gnome.desktop.session idle-delay {seconds}")
    else:
        vm.agent.user(f"xset s {seconds} {seconds}; xset +dpms; xset dpms {seconds} {seconds} {seconds}")


def wake(vm, screens, label):
    """A key that no stage of the program acts on; where the desktop locked, the lock screen kept and
    the session unlocked through logind, standing in for the psychologist's password."""
    vm.keys("shift")
    if gnome() and saver_active(vm):
        screens.take(label + "-locked", changed=False)
        vm.agent.sh("loginctl unlock-sessions")
        until("the lock screen gone", lambda: not saver_active(vm), 120)
    until("the screen back", lambda: dark(vm.grab()) < 0.9, 120)


def quiet(vm, screens, label):
    """No key for QUIET_S seconds; the screen as it is then, and whether the desktop's saver came on."""
    time.sleep(QUIET_S)
    im = vm.grab()
    path = os.path.join(OUT, f"{label}.png")
    im.save(path)
    print(f"     screen {path}", flush=True)
    blanked = dark(im) > 0.98 or saver_active(vm)
    return blanked, (f"{dark(im):.0%} of the screen black, saver {'on' if saver_active(vm) else 'off'}, {path}"
                     + ("" if blanked or not gnome() else f"; idle inhibitors: {inhibitors(vm)}"))


def inhibitors(vm):
    """Who holds GNOME's session inhibitors now: app id and flags (8 is idle)."""
    gsm = ("gdbus call --session --dest org.gnome.SessionManager --object-path {} --method org.gnome.SessionManager{}")
    rc, out, _ = vm.agent.user(gsm.format("/org/gnome/SessionManager", ".GetInhibitors"))
    held = []
    for path in re.findall(r"'(/org/gnome/SessionManager/Inhibitor\d+)'", out):
        app = vm.agent.user(gsm.format(path, ".Inhibitor.GetAppId"))[1].strip()
        flags = vm.agent.user(gsm.format(path, ".Inhibitor.GetFlags"))[1].strip()
        reason = vm.agent.user(gsm.format(path, ".Inhibitor.GetReason"))[1].strip()
        held.append(f"{app} {flags} {reason}")
    return held or out.strip()


def session(vm, boot, cases):
    until("the guest agent", vm.agent.sync, 900, 2)
    # The desktop is up once its window manager announces itself to X clients.
    until("the desktop", lambda: vm.agent.user("xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null")[1].find("window id") >= 0, 900, 2)
    figures["boot_s" if boot == "main" else f"boot_s_{boot}"] = round(time.monotonic() - vm.started, 1)
    screens = Screens(vm)
    rc, out, err = vm.agent.sh("mountpoint -q /mnt/lab || mount /mnt/lab; dpkg -i /mnt/lab/" + os.path.basename(DEB))
    check("the package installs offline", rc == 0, (out + err).strip().splitlines()[-1] if (out + err).strip() else "")
    rc, out, _ = vm.agent.user("echo $XDG_SESSION_TYPE $DESKTOP_SESSION; setxkbmap -query 2>/dev/null | grep layout")
    figures["session"] = " ".join(out.split())
    if gnome():
        # GNOME opens its overview after login; one Esc closes it before the program starts (Esc on
        # the program's first screen would end it).
        try:
            until("GNOME's overview after login", lambda: overview(vm) and dark(vm.grab()) < 0.9, 180, 1)
            screens.take("desktop-overview", changed=False)
        except Hang:
            pass
        # On Xorg the shell may say the overview is open before it takes keys, and under load say it is
        # closed while its login animation still brings it in: Esc until the shell and the screen
        # both say closed for 3 s on end.
        until("the overview closed", lambda: overview_gone(vm), 180, 1)
    screens.take("desktop", changed=False)
    vm.agent.sh(f"mkdir -p {GUEST_OUT} && chmod 777 {GUEST_OUT}")
    # No auto-repeat: under emulation a key's release can reach the desktop late or (its USB queue
    # full) not at all, and a digit would repeat into the field until the next key.
    if gnome():
        vm.agent.user("gsettings set org.gnome.desktop.peripherals.keyboard repeat false")
    else:
        vm.agent.user("xset r off")
    if SCALE == 2:
        if DESKTOP == "gnome":
            scale_wayland_monitor(vm)
        elif gnome():
            # Set before the login (see lab.Vm's scale); the X resources stay as GNOME makes them.
            pass
        else:
            vm.agent.user("echo 'Xft.dpi: 192' | xrdb -merge")
        rc, out, _ = vm.agent.user("xrdb -query | grep -i dpi; xdpyinfo 2>/dev/null | grep -i resolution")
        figures["scaled"] = " ".join(out.split())
        screens.take("desktop-scaled", changed=False)
    for n, c in enumerate(cases, 1):
        run_case(vm, screens, n, c)
    vm.agent.sh(f"cp -r {RECORDS} {GUEST_OUT}/records-{boot}; chmod -R a+rX {GUEST_OUT}; sync")
    collect(vm, boot, cases)


def record_files(vm):
    rc, out, _ = vm.agent.sh(f"ls {RECORDS}/oc-*.txt 2>/dev/null")
    return sorted(out.split())


def record_lines(vm, path):
    rc, out, _ = vm.agent.sh(f"cat {path} 2>/dev/null")
    return out.splitlines()


def wait_lines(vm, path, n):
    return until(f"{n} record lines", lambda: (lambda l: l if len(l) >= n else None)(record_lines(vm, path)))


def net_wm_state(vm, wid):
    return vm.agent.user(f"xprop -id {wid} _NET_WM_STATE 2>/dev/null")[1]


def until_full_screen(vm, c, t0):
    """From the moment the window maps until the window manager has it full screen: every poll's
    geometry, state and screen, kept with its time since the launch. Any grab of the window at less
    than the screen's size is a frame a subject could see."""
    w, h = vm.size
    samples = []

    def probe():
        win = viewable(vm, MAIN_TITLE)
        if not win:
            return None
        state = net_wm_state(vm, win["id"])
        t = time.monotonic() - t0
        full = "_NET_WM_STATE_FULLSCREEN" in state
        covers = (win["x"], win["y"]) <= (0, 0) and win["w"] >= w and win["h"] >= h
        sample = {"t": round(t, 2), "geometry": f"{win['w']}x{win['h']}+{win['x']}+{win['y']}", "fullscreen": full}
        if not covers or len(samples) < 2:
            im = vm.grab()
            path = os.path.join(OUT, f"map-{c}-{t:06.2f}s.png")
            im.save(path)
            sample["screen"] = os.path.basename(path)
            if not covers:
                # The window's geometry is read before the grab: what the frame shows beside the window's
                # rectangle is the judge, the desktop there or the window grown over it.
                sample["desktop_beside"] = beside_window(im, win)
        samples.append(sample)
        return win if full and covers else None

    win = until("the main window full screen", probe, 300, 0.1)
    figures[f"map_{c}"] = samples
    small = [s for s in samples if s.get("desktop_beside", 0) > 0.01]
    check(f"{c}: from its first frame the window covers the screen and the panel (full-screen state awaited;"
          " no frame shows the desktop beside a smaller window)", not small, json.dumps(samples))
    return win


def beside_window(im, win):
    """The share of the screen outside the window's rectangle that is not the window's own background
    (its top left pixel's colour)."""
    own = im.getpixel((max(win["x"], 0) + 4, max(win["y"], 0) + 4))
    x0, y0, x1, y1 = win["x"], win["y"], win["x"] + win["w"], win["y"] + win["h"]
    small = im.resize((im.width // 8, im.height // 8), Image.NEAREST)
    outside = other = 0
    for i, p in enumerate(small.getdata()):
        x, y = (i % small.width) * 8, (i // small.width) * 8
        if x0 <= x < x1 and y0 <= y < y1:
            continue
        outside += 1
        other += p != own
    return round(other / outside, 3) if outside else 0.0


def go_away(vm, screens, c, how, main_id):
    """Takes the subject away from the test for AWAY_S s and back; what was done, with the host's times."""
    log = {"how": how}
    t = time.monotonic()
    if how == "lock":
        vm.keys("meta_l+l")
        until("the lock screen", lambda: saver_active(vm), 60, 0.5)
        log["locked_after_s"] = round(time.monotonic() - t, 1)
        time.sleep(AWAY_S)
        screens.take(f"{c}-locked", changed=False)
        # Standing in for the psychologist's password.
        vm.agent.sh("loginctl unlock-sessions")
        until("the lock screen gone", lambda: not saver_active(vm), 120)
    elif how == "console":
        home = vm.agent.sh("cat /sys/class/tty/tty0/active")[1].strip()
        log["session_vt"] = home
        vm.keys("ctrl+alt+f3")
        until("the text console", lambda: vm.agent.sh("cat /sys/class/tty/tty0/active")[1].strip() == "tty3", 60, 0.5)
        log["on_console_after_s"] = round(time.monotonic() - t, 1)
        time.sleep(AWAY_S)
        vm.keys(f"ctrl+alt+f{home[3:]}")
        until("the session's console again",
              lambda: vm.agent.sh("cat /sys/class/tty/tty0/active")[1].strip() == home, 60, 0.5)
    elif how == "notification":
        rc, out, err = vm.agent.user("notify-send -p -u critical 'Батарея разряжена' 'Осталось 5 %'")
        log["notify_send"] = (out + err).strip()
        screens.take(f"{c}-notification")
        time.sleep(AWAY_S)
        if rc == 0 and out.strip().isdigit():
            # Closed by the desktop as the psychologist would, so that it does not cover the next session.
            vm.agent.user("gdbus call --session --dest org.freedesktop.Notifications --object-path"
                          f" /org/freedesktop/Notifications --method org.freedesktop.Notifications.CloseNotification {out.strip()}")
    elif how == "keyboard":
        kbd = "grep -l 'QEMU USB Keyboard' /sys/class/input/input*/name 2>/dev/null"
        vm.unplug_keyboard()
        until("the keyboard gone", lambda: vm.agent.sh(kbd)[0] != 0, 60, 0.5)
        log["unplugged_after_s"] = round(time.monotonic() - t, 1)
        time.sleep(AWAY_S)
        vm.plug_keyboard()
        until("the keyboard back", lambda: vm.agent.sh(kbd)[0] == 0, 60, 0.5)
        # The desktop takes the new keyboard's keymap once it has opened it.
        time.sleep(2)
    log["back_after_s"] = round(time.monotonic() - t, 1)
    until("the main window active after the absence", lambda: active_window(vm) == main_id, 120)
    screens.take(f"{c}-back", changed=False)
    return log


def logout(vm):
    if gnome():
        vm.agent.user("gnome-session-quit --logout --no-prompt")
    else:
        vm.agent.user("openbox --exit")


def run_case(vm, screens, n, case):
    c = case["name"]
    before = record_files(vm)
    t0 = time.monotonic()
    vm.agent.spawn([f"{lab.GUEST_LIB}/in-session", "--env", "QT_LOGGING_RULES=zord.timing.debug=true",
                    "--out", f"{GUEST_OUT}/stdout-{c}.txt", "--err", f"{GUEST_OUT}/stderr-{c}.txt",
                    "--status", f"{GUEST_OUT}/status-{c}.json", "--",
                    "gio", "launch", "/usr/share/applications/zord-oc.desktop"], capture=False)
    main_win = until_full_screen(vm, c, t0)
    main_id = int(main_win["id"], 16)
    until("the main window active", lambda: active_window(vm) == main_id, 120)
    w, h = vm.size
    screens.take(f"{c}-start", changed=False)
    states = {"start": xstate(vm)}
    figures[f"xkb_{c}"] = " ".join(vm.agent.user("xprop -root _XKB_RULES_NAMES")[1].split())

    def menu(label, *keys):
        # A move first, so that the desktop passes the pointer's place on before the right-click.
        cx, cy = w // 2 + 40 * (n % 4), h // 2
        vm.point(cx - 20, cy - 20)
        vm.click(cx, cy, "right")
        screens.take(label)
        vm.keys(*keys)

    # The window menu by a right-click, its last item "О программе".
    menu(f"{c}-window-menu", "up", "ret")
    until("the About box", lambda: viewable(vm, ABOUT_TITLE), 120)
    screens.take(f"{c}-about")
    vm.keys("ret")
    until("the About box gone", lambda: viewable(vm, ABOUT_TITLE) is None, 120)
    until("the main window active again", lambda: active_window(vm) == main_id, 120)
    screens.take(f"{c}-registration")
    vm.type_us(CODE)
    vm.keys("tab")
    # GNOME on Xorg puts its own group back within 2 s of the program's switch.
    time.sleep(3)
    states["name field"] = xstate(vm)
    line = {"at the name field": layout_line(screens.take(f"{c}-name-field", changed=False))}
    if case["desktop_switch"] and not russian_name_line(line["at the name field"]):
        # The psychologist's own key, as the red line asks.
        vm.keys("meta_l+spc" if gnome() else "alt+shift")
        try:
            until("the layout line green after the desktop's switch", lambda: russian_name_line(layout_line(vm.grab())), 60)
        except Hang:
            pass
        line["after the desktop's switch"] = layout_line(screens.take(f"{c}-name-field-switched", changed=False))
        states["after the desktop's switch"] = xstate(vm)
    vm.type_ru(NAME)
    states["name typed"] = xstate(vm)
    screens.take(f"{c}-registration-filled")
    vm.keys("ret")
    record = until("the session's record file", lambda: (lambda f: f[-1] if f and f[-1] not in before else None)(record_files(vm)), 120)
    figures[f"record_{c}"] = os.path.basename(record)
    lines = wait_lines(vm, record, 4)
    figures[f"layout_line_{c}"] = line
    said = list(line.values())[-1]
    cyrillic = NAME in lines[1]
    check(f"{c}: the layout line said {said!r} and the name reached the record {'in Cyrillic' if cyrillic else 'in Latin'}",
          russian_name_line(said) == cyrillic, lines[1])
    check(f"{c}: the name typed on the Russian keys reaches the record in Cyrillic", cyrillic, lines[1])
    screens.take(f"{c}-instruction")
    states["instruction"] = xstate(vm)
    if case["quiet"]:
        set_idle_delay(vm, 60)
        blanked, ev = quiet(vm, screens, f"{screens.n:02d}-{c}-instruction-after-{QUIET_S}s-quiet")
        check(f"{c}: the screen stays on through a quiet instruction (idle delay 60 s)", not blanked, ev)
        wake(vm, screens, f"{c}-instruction")
        until("the main window active after the quiet", lambda: active_window(vm) == main_id, 120)
    vm.keys("f1")
    screens.take(f"{c}-example")
    vm.keys("f1")
    screens.take(f"{c}-familiarisation")
    vm.keys("f1")
    wait_lines(vm, record, 5)
    test_screen = screens.take(f"{c}-test")
    states["test"] = xstate(vm)
    if SCALE == 2:
        # The gauges' area of the test screen (logical 100..410 x 0..240): drawn at device
        # resolution, not the ratio-1 drawing with every pixel doubled.
        box = (200, 0, 820, 480)
        crop = test_screen.crop(box)
        half = crop.resize((crop.width // 2, crop.height // 2), Image.NEAREST)
        doubled = ImageChops.difference(crop, half.resize(crop.size, Image.NEAREST)).getbbox() is None
        inked = sum(1 for p in crop.convert("L").getdata() if p < 100)
        # An Xorg session at 192 dpi says so in its resources; GNOME on Xorg scales by its own factor.
        scaled = "192" in figures.get("scaled", "") or DESKTOP == "gnome-xorg"
        # The layout line found where a window at ratio 2 has it: the program is at the desktop's scale.
        at_scale = figures.get(f"layout_line_{c}", {}).get("at the name field") != "none"
        check(f"{c}: at device pixel ratio 2 the gauges are drawn at device resolution",
              scaled and at_scale and inked and not doubled,
              ("" if scaled else "the desktop is not at 192 dpi; ") +
              ("" if at_scale else "the window is at ratio 1 (no layout line where ratio 2 puts it); ") +
              f"{inked} dark pixels in {box}, {'every pixel doubled' if doubled else 'not pixel-doubled'}")
    for i, a in enumerate(ANSWERS):
        vm.type_us(a)
        if case["interrupt"] and i == 1:
            # The subject's Super during task 2: GNOME's overview; digits typed then; back by Esc.
            vm.keys("meta_l")
            if gnome():
                try:
                    until("GNOME's overview on Super", lambda: overview(vm), 60, 1)
                    states["overview on Super"] = True
                except Hang:
                    states["overview on Super"] = False
            screens.take(f"{c}-test-super")
            states["active after Super"] = hex(active_window(vm) or 0)
            if gnome() and states["overview on Super"]:
                # Digits typed while the overview has the keyboard: where do they go?
                vm.type_us("12")
                screens.take(f"{c}-test-super-typed")
                vm.keys("esc", "esc")
            screens.take(f"{c}-test-after-super", changed=False)
            until("the main window active after Super", lambda: active_window(vm) == main_id, 120)
            # And Alt+Tab during task 2.
            vm.keys("alt+tab")
            screens.take(f"{c}-test-after-alt-tab", changed=False)
            states["after Super, Alt+Tab"] = xstate(vm)
            states["active after Alt+Tab"] = hex(active_window(vm) or 0)
        if case["away"] and i == 1:
            figures[f"away_{c}"] = go_away(vm, screens, c, case["away"], main_id)
        if case["close"] == "logout" and i == 1:
            # Mid-test: the psychologist logs out with the subject at task 2.
            figures[f"session_s_{c}"] = round(time.monotonic() - t0, 1)
            logout(vm)
            exit_status(vm, c, record, 5)
            figures[f"x_state_{c}"] = states
            return
        if i < len(ANSWERS) - 1:
            vm.keys("ret")
    screens.take(f"{c}-test-answered")
    vm.keys("f1")
    lines = wait_lines(vm, record, 17)
    figures[f"session_s_{c}"] = round(time.monotonic() - t0, 1)
    screens.take(f"{c}-closing")
    states["closing"] = xstate(vm)
    figures[f"x_state_{c}"] = states
    check(f"{c}: the record has 17 lines", len(lines) == 17, f"{len(lines)} lines")
    check(f"{c}: N+ = 5 with set 1's keys typed", "N+ = 5 (из 5)" in lines[6], lines[6])
    pdf = record[:-len(".txt")] + ".pdf"
    protocol = until(f"{c}: the protocol beside the record",
                     lambda: vm.agent.sh(f"stat -c '%a %s' {pdf} 2>/dev/null && head -c 5 {pdf}")[1].split(), 60)
    check(f"{c}: the session's protocol is beside its record, 0600, a PDF",
          len(protocol) == 3 and protocol[0] == "600" and protocol[2] == "%PDF-", f"{pdf}: {' '.join(protocol)}")
    figures[f"task_times_{c}"] = [l.split()[1] for l in lines[12:17]]
    evidence = (f"X server's pointer: before {states['name typed'].get('pointer')}, instruction {states['instruction'].get('pointer')},"
                f" test {states['test'].get('pointer')}, closing {states['closing'].get('pointer')}; cursor blank:"
                f" instruction {states['instruction'].get('cursor_blank')}, test {states['test'].get('cursor_blank')}")
    if DESKTOP == "gnome":
        # Wayland lets no program move the pointer: it stays, hidden over the window until moved.
        check(f"{c}: the pointer, which Wayland lets no program move, is hidden where it was at registration's end and the test start",
              states["instruction"].get("pointer") == states["name typed"].get("pointer")
              and states["instruction"].get("cursor_blank") == "yes" and states["test"].get("cursor_blank") == "yes",
              evidence)
    else:
        check(f"{c}: the pointer parked at 1000,120 by registration and 0,0 by the test start and end",
              near(states["instruction"].get("pointer"), (1000, 120)) and states["test"].get("pointer") == (0, 0)
              and states["closing"].get("pointer") == (0, 0), evidence)
    if case["quiet"]:
        blanked, ev = quiet(vm, screens, f"{screens.n:02d}-{c}-closing-after-{QUIET_S}s-quiet")
        check(f"{c}: the screen blanks again after the test end", blanked, ev)
        wake(vm, screens, f"{c}-closing")
        until("the main window active after the quiet", lambda: active_window(vm) == main_id, 120)
        set_idle_delay(vm, 300)
    if case["close"] == "menu":
        # The psychologist closes the window from its menu: Up twice from the top is "Закрыть".
        menu(f"{c}-window-menu-at-close", "up", "up", "ret")
    elif case["close"] == "alt-f4":
        vm.keys("alt+f4")
    elif case["close"] == "sigterm":
        vm.agent.sh("pkill -TERM -x zord-oc")
    exit_status(vm, c, record, 17)


def exit_status(vm, c, record, lines):
    """The program's exit status as the subreaper saw it, and the record it left, whole to the line."""
    until("the program's exit status", lambda: vm.agent.sh(f"test -f {GUEST_OUT}/status-{c}.json")[0] == 0, 300)
    rc, out, _ = vm.agent.sh(f"cat {GUEST_OUT}/status-{c}.json")
    status = json.loads(out)
    prog = [s for s in status if s["name"].startswith("zord-oc")]
    how = next(k["close"] for k in CASES if k["name"] == c)
    check(f"{c}: the program exits with status 0 ({how})", prog and prog[0]["exit"] == 0, json.dumps(status))
    got = record_lines(vm, record)
    check(f"{c}: the record kept its {lines} lines to the close", len(got) >= lines and all(got[:lines]),
          f"{len(got)} lines in {os.path.basename(record)}")


def collect(vm, boot, cases):
    out = os.path.join(vm.share, "out")
    for f in os.listdir(out):
        src = os.path.join(out, f)
        (shutil.copytree if os.path.isdir(src) else shutil.copy)(src, os.path.join(OUT, f))
    table = os.path.join(OUT, f"records-{boot}", "sessions.csv")
    rows = {}
    if os.path.exists(table):
        with open(table, newline="", encoding="utf-8") as f:
            rows = {os.path.basename(r["record_file"]): r for r in csv.DictReader(f)}
    ended = [k for k in cases if k["close"] != "logout"]
    # A session closed before the test end has its row too, marked incomplete.
    whole = [r for r in rows.values() if r.get("complete", "1") == "1"]
    check(f"{boot} boot: sessions.csv has a row per session, N+ 5 on set 1 for each that reached the test end",
          len(rows) == len(cases) and len(whole) == len(ended)
          and all(r["n_plus"] == "5" and r["content_set"] == "1" and r["code"] == CODE for r in whole),
          " | ".join(f"{r['name']} complete={r.get('complete')} n_plus={r['n_plus']} set={r['content_set']}" for r in rows.values()))
    for k in cases:
        c = k["name"]
        trace = open(os.path.join(OUT, f"stderr-{c}.txt"), encoding="utf-8", errors="replace").read().splitlines()
        figures[f"stderr_{c}"] = [l for l in trace if not l.startswith("reading ")][:30]
        losses_noted = [l for l in trace if "focus" in l.lower()]
        row = rows.get(figures.get(f"record_{c}"))
        if row is not None:
            losses, lost = row.get("focus_losses"), row.get("focus_lost_sec")
            figures[f"focus_{c}"] = f"{losses} losses, {lost} s"
            if k["interrupt"] and figures.get(f"x_state_{c}", {}).get("overview on Super"):
                check(f"{c}: the sessions row tells the test was interrupted (GNOME's overview on Super) and for how long",
                      losses not in (None, "", "0") and float(lost or 0) > 1, f"focus_losses={losses} focus_lost_sec={lost}")
            elif k["away"] in ("lock", "console"):
                # One absence of AWAY_S, counted once and for about its length (the way back is counted too).
                check(f"{c}: the sessions row counts the one absence ({k['away']}) once, for its time",
                      losses == "1" and AWAY_S <= float(lost or 0) < AWAY_S + 60,
                      f"focus_losses={losses} focus_lost_sec={lost}; {json.dumps(figures.get(f'away_{c}'))}")
                check(f"{c}: the absence ({k['away']}) is in the timing trace", losses_noted,
                      losses_noted[0] if losses_noted else f"no line of {len(trace)} mentions the focus")
            elif k["away"] == "notification":
                # Noted as one loss of no length: the subject stays at the keys under it.
                seen = [l for l in trace if "critical notification" in l or "notifications" in l]
                check(f"{c}: the sessions row counts the critical notification once",
                      losses == "1" and lost == "0.000",
                      f"focus_losses={losses} focus_lost_sec={lost}; {json.dumps(figures.get(f'away_{c}'))}")
                check(f"{c}: the critical notification is in the timing trace",
                      any("desktop critical notification" in l for l in trace), " | ".join(seen) or "no line on notifications")
            elif k["close"] == "logout":
                # The logout takes the window before it ends the display: at most that one loss, never
                # given back, counted up to the close; the row says the test was under way.
                lost_lines = [l for l in losses_noted if "focus lost" in l]
                back = [l for l in losses_noted if "focus lost" not in l]
                check(f"{c}: the logout's row: complete 0, ended_at test, no loss but the logout's own, up to the close",
                      row.get("complete") == "0" and row.get("ended_at") == "test"
                      and (losses == "0" or (losses == "1" and len(lost_lines) == 1 and not back)),
                      f"complete={row.get('complete')} ended_at={row.get('ended_at')} focus_losses={losses} "
                      f"focus_lost_sec={lost}; " + " | ".join(losses_noted))
            elif not k["interrupt"]:
                # The keyboard's unplugging takes nobody away from the test.
                check(f"{c}: the sessions row of an uninterrupted test says no loss of focus", losses == "0" and lost == "0.000",
                      f"focus_losses={losses} focus_lost_sec={lost}")
        elif k["close"] != "logout":
            check(f"{c}: the session has its row in sessions.csv", False, f"no row for {figures.get(f'record_{c}')}")
        sources = {}
        for l in trace:
            # A reading that marks a screen takes the handler's time by design.
            if " event=" in l and "reason=screen" not in l:
                m = re.search(r"source=(\w+)", l)
                sources[m[1] if m else "?"] = sources.get(m[1] if m else "?", 0) + 1
        same = [l for l in trace if "event clock" in l]
        # Only where the desktop took the keyboard (openbox leaves it to the field on Super and on
        # Alt+Tab with one window).
        if k["interrupt"] and figures.get(f"x_state_{c}", {}).get("overview on Super"):
            check(f"{c}: the loss of focus to Super and Alt+Tab during the test is in the timing trace", losses_noted,
                  losses_noted[0] if losses_noted else f"no line of {len(trace)} mentions the focus")
        check(f"{c}: every reading of a key event says source=event, the event clock check same=yes",
              sources and set(sources) == {"event"} and same and "same=yes" in same[0],
              json.dumps(sources) + " " + (same[0] if same else "no event clock line"))
    vm.stop()
    if vm.sound:
        bursts = sound_bursts(vm.wav)
        figures["sound_bursts"] = bursts
        check("a start and an end sound per session reached the sound card", len(bursts) >= 2 * len(ended), json.dumps(bursts))


if __name__ == "__main__":
    main()
