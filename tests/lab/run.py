#!/usr/bin/env python3
"""One lab run on one desktop: boots the guest, installs the package offline, starts the program from
its desktop entry and runs a session as a psychologist does it, through the emulated USB keyboard and
tablet; checks the record, the sessions table, the exit status, the sounds and the timing trace, and
keeps a screenshot of every screen.
  run.py IMAGE DEB OUT_DIR DESKTOP      DESKTOP: gnome (Wayland), gnome-xorg, openbox"""
import csv, io, json, os, re, shutil, sys, time, wave

import lab
from lab import Hang, until

IMAGE, DEB, OUT, DESKTOP = sys.argv[1:5]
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


def record_lines(vm):
    rc, out, _ = vm.agent.sh(f"cat {RECORDS}/oc-*.txt 2>/dev/null")
    return out.splitlines()


def wait_lines(vm, n):
    return until(f"{n} record lines", lambda: (lambda l: l if len(l) >= n else None)(record_lines(vm)))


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
    os.makedirs(OUT, exist_ok=True)
    run_dir = os.path.join(OUT, "vm")
    share = os.path.join(run_dir, "share")
    os.makedirs(os.path.join(share, "out"), exist_ok=True)
    os.chmod(os.path.join(share, "out"), 0o777)
    shutil.copy(DEB, share)
    vm = lab.Vm(IMAGE, run_dir, DESKTOP, share)
    vm.start()
    try:
        session(vm)
    except Hang as e:
        check("the session ran to its end", False, str(e))
        try:
            vm.grab().save(os.path.join(OUT, "hang.png"))
        except Exception:
            pass
    finally:
        vm.stop()
    with open(os.path.join(OUT, "results.json"), "w") as f:
        json.dump({"desktop": DESKTOP, "figures": figures,
                   "checks": [{"check": c, "ok": o, "evidence": e} for c, o, e in results]}, f, ensure_ascii=False, indent=1)
    failed = [c for c, o, _ in results if not o]
    print(f"{len(results) - len(failed)} passed, {len(failed)} failed")
    sys.exit(1 if failed else 0)


def session(vm):
    until("the guest agent", vm.agent.sync, 900, 2)
    # The desktop is up once its window manager announces itself to X clients.
    until("the desktop", lambda: vm.agent.user("xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null")[1].find("window id") >= 0, 900, 2)
    figures["boot_s"] = round(time.monotonic() - vm.started, 1)
    screens = Screens(vm)
    screens.take("desktop", changed=False)
    rc, out, err = vm.agent.sh("mountpoint -q /mnt/lab || mount /mnt/lab; dpkg -i /mnt/lab/" + os.path.basename(DEB))
    check("the package installs offline", rc == 0, (out + err).strip().splitlines()[-1] if (out + err).strip() else "")
    rc, out, _ = vm.agent.user("echo $XDG_SESSION_TYPE $DESKTOP_SESSION; setxkbmap -query 2>/dev/null | grep layout")
    figures["session"] = " ".join(out.split())
    if DESKTOP != "openbox":
        # GNOME shows its overview after login; Esc closes it (the program is not started yet).
        vm.keys("esc")
        screens.take("desktop-without-overview", changed=False)

    vm.agent.sh(f"mkdir -p {GUEST_OUT} && chmod 777 {GUEST_OUT}")
    t0 = time.monotonic()
    vm.agent.spawn([f"{lab.GUEST_LIB}/in-session", "--env", "QT_LOGGING_RULES=zord.timing.debug=true",
                    "--out", f"{GUEST_OUT}/stdout.txt", "--err", f"{GUEST_OUT}/stderr.txt",
                    "--status", f"{GUEST_OUT}/status.json", "--",
                    "gio", "launch", "/usr/share/applications/zord-oc.desktop"], capture=False)
    main_win = until("the main window", lambda: viewable(vm, MAIN_TITLE), 300, 1)
    w, h = vm.size
    check("the window covers the screen and the panel", (main_win["x"], main_win["y"]) <= (0, 0)
          and main_win["w"] >= w and main_win["h"] >= h, f"{main_win['w']}x{main_win['h']}+{main_win['x']}+{main_win['y']} on {w}x{h}")
    screens.take("start", changed=False)

    # The window menu by a right-click, its last item "О программе".
    cx, cy = main_win["x"] + main_win["w"] // 2, main_win["y"] + main_win["h"] // 2
    vm.click(cx, cy, "right")
    screens.take("window-menu")
    vm.keys("up", "ret")
    about = until("the About box", lambda: viewable(vm, ABOUT_TITLE), 120)
    screens.take("about")
    vm.keys("ret")
    until("the About box gone", lambda: viewable(vm, ABOUT_TITLE) is None, 120)
    until("the main window active", lambda: active_window(vm) == int(main_win["id"], 16), 120)
    screens.take("registration")
    rc, out, _ = vm.agent.user("setxkbmap -query 2>/dev/null | grep layout; xprop -root _XKB_RULES_NAMES 2>/dev/null")
    figures["xkb_at_registration"] = " ".join(out.split())

    # The psychologist types the name on the Russian keys, relying on the program's own switch.
    vm.type_us(CODE)
    vm.keys("tab")
    vm.type_ru(NAME)
    screens.take("registration-filled")
    vm.keys("ret")
    lines = wait_lines(vm, 4)
    check("registration: the name reaches the record in Cyrillic", NAME in lines[1], lines[1])
    screens.take("instruction")
    vm.keys("f1")
    screens.take("example")
    vm.keys("f1")
    screens.take("familiarisation")
    vm.keys("f1")
    wait_lines(vm, 5)
    screens.take("test")
    for i, a in enumerate(ANSWERS):
        vm.type_us(a)
        if i < len(ANSWERS) - 1:
            vm.keys("ret")
    screens.take("test-answered")
    vm.keys("f1")
    lines = wait_lines(vm, 17)
    figures["session_s"] = round(time.monotonic() - t0, 1)
    screens.take("closing")
    check("the record has 17 lines", len(lines) == 17, f"{len(lines)} lines")
    check("N+ = 5 with set 1's keys typed", "N+ = 5 (из 5)" in lines[6], lines[6])

    # The psychologist closes the window from its menu: Up twice from the top is "Закрыть".
    vm.click(cx, cy, "right")
    screens.take("window-menu-at-close")
    vm.keys("up", "up", "ret")
    until("the program's exit status", lambda: vm.agent.sh(f"test -f {GUEST_OUT}/status.json")[0] == 0, 300)
    rc, out, _ = vm.agent.sh(f"cat {GUEST_OUT}/status.json")
    status = json.loads(out)
    prog = [s for s in status if s["name"].startswith("zord-oc")]
    check("the program exits with status 0", prog and prog[0]["exit"] == 0, json.dumps(status))
    vm.agent.sh(f"cp -r {RECORDS} {GUEST_OUT}/records; chmod -R a+rX {GUEST_OUT}; sync")
    collect(vm)


def collect(vm):
    out = os.path.join(vm.share, "out")
    for f in os.listdir(out):
        src = os.path.join(out, f)
        (shutil.copytree if os.path.isdir(src) else shutil.copy)(src, os.path.join(OUT, f))
    rec_dir = os.path.join(OUT, "records")
    txt = [f for f in os.listdir(rec_dir) if f.endswith(".txt")]
    with open(os.path.join(rec_dir, "sessions.csv"), newline="", encoding="utf-8") as f:
        rows = list(csv.DictReader(f))
    check("sessions.csv has the session's row", len(rows) == 1 and rows[0]["name"] == NAME and rows[0]["n_plus"] == "5"
          and rows[0]["content_set"] == "1", json.dumps(rows[0], ensure_ascii=False)[:300] if rows else "no row")
    trace = open(os.path.join(OUT, "stderr.txt"), encoding="utf-8", errors="replace").read().splitlines()
    sources = {}
    for l in trace:
        m = re.search(r"source=(\w+)", l)
        if m:
            sources[m[1]] = sources.get(m[1], 0) + 1
    check("every reading of an input event says source=event", sources and set(sources) == {"event"}, json.dumps(sources))
    figures["trace_sources"] = sources
    vm.stop()
    bursts = sound_bursts(vm.wav)
    figures["sound_bursts"] = bursts
    check("the start and end sounds reached the sound card", len(bursts) >= 2, json.dumps(bursts))


if __name__ == "__main__":
    main()
