"""The lab guest from the host: QEMU started and stopped, its monitor (QMP) for keys, the pointer and
screenshots, its guest agent for commands, a 9p share for files in and out."""
import base64, json, os, socket, subprocess, time

from PIL import Image, ImageChops

GUEST_LIB = "/usr/local/lib/zord-oc-lab"
KEYBOARD = "kbd"


class Hang(Exception):
    """A condition that did not come about within the generous guard against a hung guest."""


def until(what, probe, guard=600, every=1.0):
    """Polls probe until it gives something true; the guard only keeps a hung guest from hanging
    the rig and is no judgement of speed."""
    end = time.monotonic() + guard
    while True:
        got = probe()
        if got:
            return got
        if time.monotonic() > end:
            raise Hang(f"not seen within {guard} s: {what}")
        time.sleep(every)


class JsonSocket:
    def __init__(self, path, timeout=10):
        self.path = path
        self.timeout = timeout
        self.s = None
        self.buf = b""

    def connect(self):
        self.s = socket.socket(socket.AF_UNIX)
        self.s.settimeout(self.timeout)
        self.s.connect(self.path)
        self.buf = b""

    def send(self, obj, prefix=b""):
        self.s.sendall(prefix + json.dumps(obj).encode() + b"\n")

    def recv(self):
        while b"\n" not in self.buf:
            chunk = self.s.recv(65536)
            if not chunk:
                raise ConnectionError(self.path + " closed")
            self.buf += chunk
        line, _, self.buf = self.buf.partition(b"\n")
        line = line.lstrip(b"\xff").strip()
        return json.loads(line) if line else None

    def close(self):
        if self.s:
            self.s.close()
            self.s = None


class Qmp(JsonSocket):
    def connect(self):
        super().connect()
        self.recv()  # the greeting
        self.cmd("qmp_capabilities")

    def cmd(self, name, **args):
        self.send({"execute": name, "arguments": args})
        while True:
            r = self.recv()
            if r is None or "event" in r:
                continue
            if "error" in r:
                raise RuntimeError(f"QMP {name}: {r['error']}")
            return r.get("return")


class Agent(JsonSocket):
    """The guest agent; guest-sync-delimited resynchronises after a reconnect."""

    def __init__(self, path):
        super().__init__(path, timeout=5)
        self.n = int(time.time()) % 100000

    def sync(self):
        try:
            self.close()
            self.connect()
            self.n += 1
            self.send({"execute": "guest-sync-delimited", "arguments": {"id": self.n}}, prefix=b"\xff")
            while True:
                r = self.recv()
                if r and r.get("return") == self.n:
                    return True
        except (OSError, ConnectionError, ValueError):
            return False

    def cmd(self, name, **args):
        self.send({"execute": name, "arguments": args})
        while True:
            r = self.recv()
            if r is None:
                continue
            if "error" in r:
                raise RuntimeError(f"guest agent {name}: {r['error']}")
            return r.get("return")

    def spawn(self, argv, capture=True):
        return self.cmd("guest-exec", path=argv[0], arg=argv[1:], **{"capture-output": capture})["pid"]

    def status(self, pid):
        return self.cmd("guest-exec-status", pid=pid)

    def run(self, argv, guard=600):
        pid = self.spawn(argv)
        st = until(f"{argv} to end", lambda: (lambda s: s if s["exited"] else None)(self.status(pid)),
                   guard, every=0.3)
        out = base64.b64decode(st.get("out-data", "")).decode(errors="replace")
        err = base64.b64decode(st.get("err-data", "")).decode(errors="replace")
        return st.get("exitcode", -1), out, err

    def sh(self, script, guard=600):
        return self.run(["/bin/sh", "-c", script], guard)

    def user(self, script, guard=600):
        """A shell command as the desktop's user, in its session's environment."""
        return self.run([f"{GUEST_LIB}/in-session", "--", "/bin/sh", "-c", script], guard)


# US key positions of the characters typed; the Russian layout's letters by the key they lie on.
US = {c: (c, False) for c in "abcdefghijklmnopqrstuvwxyz0123456789"}
US.update({c.upper(): (c, True) for c in "abcdefghijklmnopqrstuvwxyz"})
US.update({" ": ("spc", False), "-": ("minus", False), ".": ("dot", False), ",": ("comma", False),
           "/": ("slash", False), ";": ("semicolon", False), "'": ("apostrophe", False),
           "[": ("bracket_left", False), "]": ("bracket_right", False), "`": ("grave_accent", False)})
RU_KEYS = dict(zip("йцукенгшщзхъфывапролджэячсмитьбюё",
                   "qwertyuiop[]asdfghjkl;'zxcvbnm,.`"))
QCODE = {"[": "bracket_left", "]": "bracket_right", ";": "semicolon", "'": "apostrophe",
         ",": "comma", ".": "dot", "`": "grave_accent"}


def ru_key(ch):
    """The key and shift that give ch on the Russian layout (its full stop lies on the US slash)."""
    if ch == ".":
        return ("slash", False)
    if ch == " ":
        return ("spc", False)
    lower = ch.lower()
    k = RU_KEYS[lower]
    return (QCODE.get(k, k), ch != lower)


# Registration's line on the keyboard layout, right of the name box (logical pixels).
LAYOUT_LINE = (656, 328, 1028, 376)


def layout_line(im, scale=1):
    """What the registration's layout line says: "ru" (green, one line: the desktop is on Russian),
    "ru-by-key" (green, two lines: another layout, the name box types Russian letters by key
    position), "other" (red), "none" (not shown)."""
    crop = im.convert("RGB").crop(tuple(v * scale for v in LAYOUT_LINE))
    red = green = 0
    lowest = 0
    for i, (r, g, b) in enumerate(crop.getdata()):
        if r > 200 and g < 80 and b < 80:
            red += 1
        elif r < 80 and 90 < g < 170 and b < 80:
            green += 1
            lowest = max(lowest, i // crop.width)
    if green > 20 and red == 0:
        # A 12-point line is about 20 pixels high: ink below that is a second line.
        return "ru-by-key" if lowest > 24 * scale else "ru"
    return "other" if red > 20 else "none"


def russian_name_line(line):
    """The name box gives Russian letters: the desktop's Russian layout or the box's own by key position."""
    return line in ("ru", "ru-by-key")


class Vm:
    def __init__(self, image, run_dir, session, share, smp=4, mem="2560M", size=(1280, 1024), scale=None,
                 sound=True, qemu_args=(), kernel_args=""):
        self.image, self.dir, self.session, self.share = image, run_dir, session, share
        self.smp, self.mem, self.size, self.scale, self.sound = smp, mem, size, scale, sound
        # A lab of several guests adds its network and the services each boots with.
        self.qemu_args, self.kernel_args = list(qemu_args), kernel_args
        self.proc = None
        self.sent = []  # every key combination sent, in order
        self.qmp = Qmp(os.path.join(run_dir, "qmp.sock"))
        self.agent = Agent(os.path.join(run_dir, "qga.sock"))
        self.wav = os.path.join(run_dir, "sound.wav")

    def start(self):
        d = self.dir
        overlay = os.path.join(d, "overlay.qcow2")
        subprocess.run(["qemu-img", "create", "-q", "-f", "qcow2", "-F", "raw", "-b",
                        os.path.join(self.image, "disk.raw"), overlay], check=True)
        append = f"root=/dev/vda rw console=ttyS0 zord_lab.session={self.session}"
        if self.scale:
            append += f" zord_lab.scale={self.scale}"
        if self.kernel_args:
            append += " " + self.kernel_args
        # No emulated PS/2 controller: the USB keyboard is the only keyboard, as unplugging it shows.
        argv = [
            "qemu-system-x86_64", "-machine", "q35,i8042=off", "-accel", "tcg,thread=multi", "-cpu", "max",
            "-smp", str(self.smp), "-m", self.mem, "-nodefaults", "-display", "none",
            "-kernel", os.path.join(self.image, "vmlinuz"), "-initrd", os.path.join(self.image, "initrd.img"),
            "-append", append,
            "-drive", f"file={overlay},if=virtio,format=qcow2,cache=unsafe",
            "-device", f"virtio-vga,xres={self.size[0]},yres={self.size[1]}",
            "-device", "qemu-xhci", "-device", f"usb-kbd,id={KEYBOARD}", "-device", "usb-tablet",
            "-chardev", f"socket,id=qmp,path={self.qmp.path},server=on,wait=off",
            "-mon", "chardev=qmp,mode=control",
            "-chardev", f"socket,id=qga,path={self.agent.path},server=on,wait=off",
            "-device", "virtio-serial", "-device", "virtserialport,chardev=qga,name=org.qemu.guest_agent.0",
            "-virtfs", f"local,path={self.share},mount_tag=lab,security_model=none,id=lab",
            "-serial", f"file:{os.path.join(d, 'console.log')}", "-nic", "none",
        ] + self.qemu_args
        if self.sound:
            argv += ["-audiodev", f"wav,id=snd,path={self.wav}", "-device", "intel-hda",
                     "-device", "hda-output,audiodev=snd"]
        self.log = open(os.path.join(d, "qemu.log"), "w")
        self.proc = subprocess.Popen(argv, stdout=self.log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        self.started = time.monotonic()
        until("the monitor socket", lambda: os.path.exists(self.qmp.path) or self.proc.poll() is not None, 30, 0.2)
        if self.proc.poll() is not None:
            raise RuntimeError("qemu did not start: " + open(os.path.join(d, "qemu.log")).read())
        self.qmp.connect()

    def stop(self):
        if self.proc and self.proc.poll() is None:
            try:
                self.qmp.cmd("quit")
            except Exception:
                pass
            try:
                self.proc.wait(30)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.qmp.close()
        self.agent.close()
        overlay = os.path.join(self.dir, "overlay.qcow2")
        if os.path.exists(overlay):
            os.remove(overlay)

    # --- input ---
    def keys(self, *combos, gap=0.08):
        """Each combo is keys joined by '+', pressed in order and let go in reverse."""
        for combo in combos:
            self.sent.append(combo)
            ks = combo.split("+")
            for k in ks:
                self._key(k, True)
                time.sleep(gap)
            for k in reversed(ks):
                self._key(k, False)
                time.sleep(gap)

    def _key(self, qcode, down):
        self.qmp.cmd("input-send-event", events=[{"type": "key", "data": {"down": down, "key": {"type": "qcode", "data": qcode}}}])

    def unplug_keyboard(self):
        self.qmp.cmd("device_del", id=KEYBOARD)

    def plug_keyboard(self):
        self.qmp.cmd("device_add", driver="usb-kbd", id=KEYBOARD)

    def type_keys(self, pairs):
        for qcode, shift in pairs:
            self.keys("shift+" + qcode if shift else qcode)

    def type_us(self, text):
        self.type_keys(US[c] for c in text)

    def type_ru(self, text):
        self.type_keys(ru_key(c) if c not in "0123456789" else (c, False) for c in text)

    def point(self, x, y):
        w, h = self.size
        self.qmp.cmd("input-send-event", events=[
            {"type": "abs", "data": {"axis": "x", "value": int(x * 32767 / (w - 1))}},
            {"type": "abs", "data": {"axis": "y", "value": int(y * 32767 / (h - 1))}}])

    def click(self, x, y, button="left"):
        self.point(x, y)
        time.sleep(0.2)
        for down in (True, False):
            self.qmp.cmd("input-send-event", events=[{"type": "btn", "data": {"down": down, "button": button}}])
            time.sleep(0.1)

    # --- screen ---
    def grab(self):
        path = os.path.join(self.dir, "grab.png")
        self.qmp.cmd("screendump", filename=path, format="png")
        with Image.open(path) as im:
            return im.convert("RGB")

    def settled(self, previous=None, guard=300):
        """The screen once three grabs a second apart agree (an animation under TCG can pause for a
        second), and (given one) it differs from previous."""
        def alike(a, b):
            # A text caret's blink is no change of screen: a grab of a dense screen under load can take
            # long enough for three grabs to fall in different phases of it.
            box = ImageChops.difference(a, b).getbbox()
            return box is None or (box[2] - box[0] <= 8 and box[3] - box[1] <= 96)

        grabs = [self.grab()]

        def probe():
            time.sleep(1)
            grabs.append(self.grab())
            del grabs[:-3]
            same = len(grabs) == 3 and all(alike(g, grabs[-1]) for g in grabs[:2])
            now = grabs[-1]
            if same and (previous is None or ImageChops.difference(now, previous).getbbox() is not None):
                return now
            return None
        return until("a settled screen", probe, guard, every=0)
