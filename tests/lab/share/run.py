#!/usr/bin/python3
"""The lab of many computers on real servers: a file server guest (no desktop) exporting one folder
over NFSv4 and SMB3, two station guests (openbox) on one virtual network with it, each logged in as a
user of its own, both in the lab group. Each station runs the installed package from its desktop entry
with the same lab settings file; both end their sessions at the same moment, again and again, on each
file system; the shared table is then read on the server with a strict CSV parser.
  run.py IMAGE DEB OUT_DIR [FS ...]     FS: nfs, smb"""
import csv, json, os, re, shutil, signal, statistics, sys, threading, time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import lab  # noqa: E402
from lab import Hang, russian_name_line, until  # noqa: E402

IMAGE, DEB, OUT = sys.argv[1:4]
FILESYSTEMS = sys.argv[4:] or ["nfs", "smb"]
ROUNDS = int(os.environ.get("ZORD_OC_LAB_ROUNDS", "20"))
HERE = os.path.dirname(os.path.abspath(__file__))

GROUP, GID = "zordlab", 3000
NET = "10.77.0"  # exists only between the three guests: their network is QEMU's Unix sockets
SERVER_IP = f"{NET}.1"
EXPORT = "/srv/lab"
SMALL = f"{EXPORT}/small"  # 8 MB, to be filled and made read-only
GUEST_OUT = "/mnt/lab/out"
MAIN_TITLE = "Devazezavez irar"
ABOUT_TITLE = "О программе"
NAME = "Иванов И.И."
ANSWERS = ["-17", "10", "-1", "6", "18"]  # content set 1's keys
# The services a station needs none of, kept from starting at its boot.
NO_SERVERS = " ".join(f"systemd.mask={u}" for u in
                      ("smbd.service", "nmbd.service", "samba-ad-dc.service", "nfs-server.service"))
# The lab's addresses are fixed, set by the rig: no network manager takes the links over.
FIXED_ADDRESSES = "systemd.mask=NetworkManager.service systemd.mask=ModemManager.service"

results = []  # (check, ok, evidence)
skipped = []  # (check, why)
figures = {}
lock = threading.Lock()


def check(name, ok, evidence=""):
    with lock:
        results.append((name, bool(ok), evidence))
        print(f"{'ok  ' if ok else 'FAIL'} {name}" + (f": {evidence}" if evidence else ""), flush=True)
    return ok


def skip(name, why):
    skipped.append((name, why))
    print(f"skip {name}: {why}", flush=True)


def sh(vm, script, what):
    rc, out, err = vm.agent.sh(script)
    if rc != 0:
        raise RuntimeError(f"{what}: status {rc}: {(out + err).strip()[-800:]}")
    return out


class Station:
    def __init__(self, letter, user, uid, host, ip, mac):
        self.letter, self.user, self.uid, self.host, self.ip, self.mac = letter, user, uid, host, ip, mac
        self.records = f"/home/{user}/.local/share/zord-oc/records"
        self.vm = None

    def as_user(self, script, guard=600):
        return self.vm.agent.run([f"{lab.GUEST_LIB}/in-session", "--user", self.user, "--", "/bin/sh", "-c", script],
                                 guard)


STATIONS = [Station("a", "lab", 1000, "room2-pc1", f"{NET}.10", "52:54:00:77:00:0a"),
            Station("b", "lab2", 1001, "room2-pc2", f"{NET}.11", "52:54:00:77:00:0b")]


def users_script(with_lab2):
    """The lab group and its users, the same ids on every guest (NFS with sec=sys goes by the ids)."""
    s = f"getent group {GROUP} >/dev/null || groupadd -g {GID} {GROUP}; usermod -aG {GROUP} lab; "
    if with_lab2:
        s += (f"id lab2 >/dev/null 2>&1 || useradd -m -s /bin/bash -u 1001 -G {GROUP},audio,video lab2; "
              "echo lab2:lab2 | chpasswd; ")
    return s


def address_script(ip, mac):
    return ("set -e; for i in /sys/class/net/*; do "
            f"if [ \"$(cat $i/address)\" = {mac} ]; then n=$(basename $i); fi; done; "
            f"ip addr add {ip}/24 dev $n; ip link set $n up")


def start_server(run_dir):
    os.makedirs(run_dir, exist_ok=True)
    share = os.path.join(run_dir, "share")
    os.makedirs(share, exist_ok=True)
    qemu = []
    for s in STATIONS:
        sock = os.path.join(run_dir, f"net-{s.letter}.sock")
        if os.path.exists(sock):
            os.remove(sock)
        qemu += ["-netdev", f"stream,id=n{s.letter},server=on,addr.type=unix,addr.path={sock}",
                 "-device", f"virtio-net-pci,netdev=n{s.letter},mac=52:54:00:77:00:{'01' if s.letter == 'a' else '02'}"]
    vm = lab.Vm(IMAGE, run_dir, "openbox", share, smp=2, mem="1024M", sound=False, qemu_args=qemu,
                kernel_args=f"systemd.unit=multi-user.target {FIXED_ADDRESSES}")
    vm.start()
    until("the server's network sockets", lambda: all(os.path.exists(os.path.join(run_dir, f"net-{s.letter}.sock"))
                                                      for s in STATIONS), 60, 0.2)
    return vm


def setup_server(vm):
    until("the server's guest agent", vm.agent.sync, 900, 2)
    sh(vm, users_script(True) + "echo server >/etc/hostname; echo server >/proc/sys/kernel/hostname", "the server's users")
    # One bridge over the two stations' links: one network of three.
    sh(vm, "set -e; ip link add br0 type bridge; for i in /sys/class/net/*; do n=$(basename $i); "
           "case $n in lo|br0) ;; *) ip link set $n master br0; ip link set $n up ;; esac; done; "
           f"ip addr add {SERVER_IP}/24 dev br0; ip link set br0 up", "the server's bridge")
    sh(vm, f"set -e; mkdir -p {EXPORT}; chgrp {GROUP} {EXPORT}; chmod 2770 {EXPORT}; "
           f"for fs in nfs smb; do for d in zord-oc-$fs zord-oc-$fs/records; do mkdir -p {EXPORT}/$d; "
           f"chgrp {GROUP} {EXPORT}/$d; chmod 2770 {EXPORT}/$d; done; done", "the lab's folder")
    # A small file system of its own in the folder, to fill and to make read-only.
    sh(vm, f"set -e; truncate -s 8M /srv/small.img; mkfs.ext4 -q -m 0 /srv/small.img; mkdir -p {SMALL}; "
           f"mount -o loop /srv/small.img {SMALL}; for d in . zord-oc zord-oc/records; do mkdir -p {SMALL}/$d; "
           f"chgrp {GROUP} {SMALL}/$d; chmod 2770 {SMALL}/$d; done", "the small file system")
    # NFSv4 only, as a lab's server has it; sync writes.
    sh(vm, f"set -e; printf '%s\\n' '{EXPORT} {NET}.0/24(rw,sync,no_subtree_check)' "
           f"'{SMALL} {NET}.0/24(rw,sync,no_subtree_check,fsid=7701)' >/etc/exports; "
           "nfsconf --set nfsd vers3 n || printf '[nfsd]\\nvers3=n\\n' >>/etc/nfs.conf; "
           "systemctl restart nfs-server; exportfs -ra; exportfs -v", "the NFS export")
    shutil.copy(os.path.join(HERE, "smb.conf"), os.path.join(vm.share, "smb.conf"))
    sh(vm, "set -e; mountpoint -q /mnt/lab || mount /mnt/lab; cp /mnt/lab/smb.conf /etc/samba/smb.conf; "
           "for u in lab lab2; do printf '%s\\n%s\\n' $u $u | smbpasswd -s -a $u; done; "
           "systemctl restart smbd; testparm -s 2>/dev/null | grep -i 'min protocol'", "the SMB share")
    figures["server_services"] = sh(vm, "systemctl is-active nfs-server smbd | tr '\\n' ' '; "
                                        "cat /proc/fs/nfsd/versions", "the server's services").strip()
    v = figures["server_services"]
    check("server: nfsd and smbd active, NFS version 4 alone", v.startswith("active active") and "-3" in v.split()
          and "+4.2" in v.split(), v)


def start_station(s, root):
    run_dir = os.path.join(root, f"station-{s.letter}")
    share = os.path.join(run_dir, "share")
    os.makedirs(os.path.join(share, "out"), exist_ok=True)
    os.chmod(os.path.join(share, "out"), 0o777)
    shutil.copy(DEB, share)
    shutil.copy(os.path.join(HERE, "..", "tools", "xstate"), share)
    sock = os.path.join(root, "server", f"net-{s.letter}.sock")
    # Both stations log in after the lab group is theirs: the desktop waits for the setup.
    s.vm = lab.Vm(IMAGE, run_dir, "openbox", share, smp=3, mem="2048M", sound=False,
                  qemu_args=["-netdev", f"stream,id=n0,server=off,addr.type=unix,addr.path={sock}",
                             "-device", f"virtio-net-pci,netdev=n0,mac={s.mac}"],
                  kernel_args=f"systemd.unit=multi-user.target {NO_SERVERS} {FIXED_ADDRESSES}")
    s.vm.start()


def setup_station(s):
    vm = s.vm
    until(f"station {s.letter}'s guest agent", vm.agent.sync, 900, 2)
    sh(vm, users_script(s.user == "lab2") + f"echo {s.host} >/etc/hostname; echo {s.host} >/proc/sys/kernel/hostname; "
           f"sed -i 's/127.0.1.1.*/127.0.1.1 {s.host}/' /etc/hosts", "the station's users")
    sh(vm, address_script(s.ip, s.mac), "the station's address")
    until(f"station {s.letter} reaching the server's NFS and SMB ports",
          lambda: vm.agent.sh(f"timeout 3 bash -c ': </dev/tcp/{SERVER_IP}/2049 && : </dev/tcp/{SERVER_IP}/445'")[0] == 0,
          120, 1)
    rc, out, err = vm.agent.sh("mountpoint -q /mnt/lab || mount /mnt/lab; dpkg -i /mnt/lab/" + os.path.basename(DEB))
    check(f"station {s.letter}: the package installs offline", rc == 0, (out + err).strip().splitlines()[-1])
    # The lab's two shares as a lab's stations mount them: NFS hard; SMB3 with the user's own
    # credentials, the folders shown as the lab group's (2770) and the files 0660.
    sh(vm, f"set -e; mkdir -p /mnt/nfs /mnt/smb; "
           f"mount -t nfs4 -o hard,vers=4.2 {SERVER_IP}:{EXPORT} /mnt/nfs; "
           f"printf 'username={s.user}\\npassword={s.user}\\n' >/etc/zord-oc-lab.cred; chmod 600 /etc/zord-oc-lab.cred; "
           f"mount -t cifs //{SERVER_IP}/lab /mnt/smb -o vers=3.1.1,hard,credentials=/etc/zord-oc-lab.cred,"
           f"uid={s.uid},gid={GID},file_mode=0660,dir_mode=02770", "the station's mounts")
    figures[f"mounts_{s.letter}"] = sh(vm, "grep -E ' /mnt/(nfs|smb) ' /proc/mounts", "the mounts").strip().splitlines()
    # The user's session, openbox, logged in by gdm.
    sh(vm, f"set -e; mkdir -p /var/lib/AccountsService/users /home/{s.user}/.config/openbox; "
           f": >/home/{s.user}/.config/openbox/autostart; chown -R {s.user}: /home/{s.user}/.config; "
           f"printf '[User]\\nSession=openbox\\nXSession=openbox\\nSystemAccount=false\\n' "
           f">/var/lib/AccountsService/users/{s.user}; "
           f"printf '[daemon]\\nAutomaticLoginEnable=true\\nAutomaticLogin={s.user}\\nWaylandEnable=false\\n' "
           ">/etc/gdm3/daemon.conf; systemctl start graphical.target --no-block", "the station's login")
    until(f"station {s.letter}'s desktop", lambda: "window id" in s.as_user("xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null")[1],
          900, 2)
    s.as_user("xset r off")
    # The keymap the session has: the name box's letters depend on a Russian group in it.
    figures[f"keymap_{s.letter}"] = " ".join(s.as_user("xprop -root _XKB_RULES_NAMES; pgrep -a ibus-daemon || echo no ibus-daemon")[1].split())
    rc, out, _ = s.as_user(f"id -Gn; test -w /mnt/nfs/zord-oc-nfs && echo nfs-writable; "
                           f"test -w /mnt/smb/zord-oc-smb && echo smb-writable")
    figures[f"user_{s.letter}"] = " ".join(out.split())
    check(f"station {s.letter}: the user {s.user} is in the lab group and can write in both shares",
          GROUP in out.split() and "nfs-writable" in out and "smb-writable" in out, " ".join(out.split()))


def settings_file(fs, folder):
    """The lab's settings, the same on every station; the station's name is its host name."""
    base = f"/mnt/{fs}/{folder}"
    return (f"lab_group = {GROUP}\nshared_sessions = {base}/sessions.csv\nshared_records = {base}/records\n")


def install_settings(s, fs, folder):
    sh(s.vm, f"set -e; mkdir -p /etc/zord-oc; printf '%s' '{settings_file(fs, folder)}' >/etc/zord-oc/zord-oc.conf; "
             "chmod 644 /etc/zord-oc/zord-oc.conf", "the lab's settings file")


# --- one session, as the psychologist and the subject go through it ---

def windows(s):
    rc, out, _ = s.as_user("xwininfo -root -tree 2>/dev/null")
    found = []
    for line in out.splitlines():
        m = re.match(r'\s*(0x[0-9a-f]+) "(.*)": \(.*\)\s+(\d+)x(\d+)\+(-?\d+)\+(-?\d+)', line)
        if m:
            found.append({"id": m[1], "title": m[2]})
    return found


def viewable(s, title):
    for w in windows(s):
        if title in w["title"] and "IsViewable" in s.as_user(f"xwininfo -id {w['id']} 2>/dev/null")[1]:
            return w
    return None


def active_window(s):
    m = re.search(r"(0x[0-9a-f]+)", s.as_user("xprop -root _NET_ACTIVE_WINDOW 2>/dev/null")[1])
    return int(m[1], 16) if m else None


def record_files(s):
    return {f for f in s.vm.agent.sh(f"ls {s.records} 2>/dev/null")[1].split() if re.fullmatch(r"oc-.*\.txt", f)}


def record_lines(s, name):
    return s.vm.agent.sh(f"cat {s.records}/{name} 2>/dev/null")[1].splitlines()


def wait_lines(s, name, n):
    return until(f"station {s.letter}: {n} record lines", lambda: (lambda l: l if len(l) >= n else None)(record_lines(s, name)))


def trace(s, tag):
    try:
        with open(os.path.join(s.vm.share, "out", f"stderr-{tag}.txt"), encoding="utf-8", errors="replace") as f:
            return f.read().splitlines()
    except OSError:
        return []


def still(vm):
    """Two grabs half a second apart agree: what was typed is on the screen."""
    a = vm.grab()
    time.sleep(0.5)
    return a.tobytes() == vm.grab().tobytes()


def menu(s, *keys):
    vm = s.vm
    before = vm.grab()
    # Low on the window, where no box the program shows over its middle is.
    vm.point(130, 880)
    vm.click(150, 900, "right")
    until("the window menu", lambda: vm.grab().tobytes() != before.tobytes(), 60, 0.3)
    until("the window menu drawn", lambda: still(vm), 60, 0)
    vm.keys(*keys)


def group(s):
    m = re.search(r"group=(\d+)", s.as_user("/mnt/lab/xstate")[1])
    return int(m[1]) if m else None


def launch(s, tag, late=None):
    """The program from its desktop entry, as the user, its trace and exit status kept: its window's id.
    late: called where no window has come in 120 s, before the window is awaited again."""
    s.vm.agent.spawn([f"{lab.GUEST_LIB}/in-session", "--user", s.user, "--env", "QT_LOGGING_RULES=zord.timing.debug=true",
                      "--out", f"{GUEST_OUT}/stdout-{tag}.txt", "--err", f"{GUEST_OUT}/stderr-{tag}.txt",
                      "--status", f"{GUEST_OUT}/status-{tag}.json", "--",
                      "gio", "launch", "/usr/share/applications/zord-oc.desktop"], capture=False)
    try:
        window = until("the main window", lambda: viewable(s, MAIN_TITLE), 120 if late else 300, 0.5)
    except Hang:
        if late is None:
            raise
        late()
        window = until("the main window", lambda: viewable(s, MAIN_TITLE), 300, 0.5)
    main_id = int(window["id"], 16)
    until("the main window active", lambda: active_window(s) == main_id, 120, 0.5)
    return main_id


def to_test(s, tag, code, late=None):
    """From the desktop entry to the test's start: the record's new file."""
    vm = s.vm
    known = record_files(s)
    main_id = launch(s, tag, late)
    record = until("the record's file", lambda: next(iter(record_files(s) - known), None), 120, 0.5)
    menu(s, "up", "ret")
    until("the About box", lambda: viewable(s, ABOUT_TITLE), 120, 0.5)
    vm.keys("ret")
    until("the About box gone", lambda: viewable(s, ABOUT_TITLE) is None, 120, 0.5)
    until("the main window active again", lambda: active_window(s) == main_id, 120, 0.5)
    vm.type_us(code)
    vm.keys("tab")
    # The name box gives Russian letters: the desktop's group switched to Russian by the program, or,
    # where the session's keymap has no Russian group (on today's image, with ibus, "us" alone), the
    # box's letters by key position. The green line says which; the keys are the Russian layout's either way.
    try:
        line = until("the layout line green for the name", lambda: (lambda l: l if russian_name_line(l) else None)(
            lab.layout_line(vm.grab())), 60, 0.3)
    except Hang:
        vm.grab().save(os.path.join(OUT, f"station-{s.letter}-{tag}-name-field.png"))
        raise
    said = f"{line}, group {group(s)}"
    with lock:
        counts = figures.setdefault("layout_line_at_the_name", {})
        counts[said] = counts.get(said, 0) + 1
    if f"keymap_at_the_name_{s.letter}" not in figures:
        figures[f"keymap_at_the_name_{s.letter}"] = " ".join(s.as_user("xprop -root _XKB_RULES_NAMES")[1].split())
    vm.type_ru(NAME)
    vm.keys("ret")
    wait_lines(s, record, 4)
    vm.keys("f1", "f1", "f1")
    wait_lines(s, record, 5)
    return record


def answer(s, tag):
    """The five answers, the last one left for the test-ending F1."""
    for i, a in enumerate(ANSWERS):
        s.vm.type_us(a)
        if i < len(ANSWERS) - 1:
            s.vm.keys("ret")
    until("the four answers taken", lambda: sum("charge: stretch ends" in l for l in trace(s, tag)) >= 4, 120, 0.3)
    until("the last answer on the screen", lambda: still(s.vm), 60, 0)


def to_answers(s, tag, code):
    record = to_test(s, tag, code)
    answer(s, tag)
    return record, None


def program_running(s):
    # The program itself, not the delivery process it may leave behind (/proc/self/exe --deliver-pending).
    return s.vm.agent.sh("for p in /proc/[0-9]*; do [ \"$(tr '\\0' ' ' <$p/cmdline 2>/dev/null)\" = 'zord-oc ' ] "
                         "&& exit 0; done; exit 1")[0] == 0


def close(s, tag, status_guard=120):
    """The window menu's "Закрыть"; Enter first to take a box, where the menu does not come. The exit
    status, once every process the program left has ended (None past status_guard)."""
    path = os.path.join(s.vm.share, "out", f"status-{tag}.json")
    for attempt in range(3):
        menu(s, "up", "up", "ret")
        try:
            until("the program's end", lambda: not program_running(s), 60, 0.5)
            break
        except Hang:
            s.vm.grab().save(os.path.join(OUT, f"station-{s.letter}-{tag}-close-{attempt + 1}.png"))
            s.vm.keys("ret")
    until("the program's end", lambda: not program_running(s), 120, 0.5)
    return exit_status(path, status_guard)


def exit_status(path, guard):
    try:
        until("the program's exit status", lambda: os.path.exists(path), guard, 0.5)
    except Hang:
        return None
    with open(path) as f:
        status = json.load(f)
    # gio's launcher execs the program: seen before its exec, it keeps the launcher's name. The
    # program ends before a delivery process it leaves.
    prog = [e for e in status if e["name"].startswith("zord-oc") or e["name"] == "gio-launch-desk"]
    return prog[0]["exit"] if prog else None


def round_of(fs, n, barrier, ends):
    def station(s):
        tag = f"{fs}-{n:02d}"
        code = f"{s.letter == 'a' and 1 or 2}{n:02d}"
        try:
            record, _ = to_answers(s, tag, code)
            barrier.wait(timeout=900)
            sent = time.monotonic()
            s.vm.keys("f1")
            lines = wait_lines(s, record, 17)
            ended = {"sent": sent, "lines": len(lines), "code": code, "record": record,
                     "n_plus": lines[6] if len(lines) > 6 else "", "exit": close(s, tag)}
            # What the program told the psychologist (stderr, as in its box).
            ended["told"] = [line for line in trace(s, tag) if line.startswith("zord-oc:")]
            ids = [m[1] for m in (re.search(r"session session_id=(\S+)", line) for line in trace(s, tag)) if m]
            ended["session_id"] = ids[0] if ids else None
            ends[s.letter] = ended
        except Exception as e:  # noqa: BLE001 (reported as the round's failure)
            barrier.abort()
            try:
                s.vm.grab().save(os.path.join(OUT, f"station-{s.letter}-{tag}-failed.png"))
            except Exception:  # noqa: BLE001 (the screenshot is only evidence)
                pass
            ends[s.letter] = {"error": f"{type(e).__name__}: {e}"}
    threads = [threading.Thread(target=station, args=(s,)) for s in STATIONS]
    for t in threads:
        t.start()
    for t in threads:
        t.join()


def run_fs(fs, server):
    for s in STATIONS:
        install_settings(s, fs, f"zord-oc-{fs}")
    table = f"{EXPORT}/zord-oc-{fs}/sessions.csv"
    skews, done, t0 = [], [], time.monotonic()
    for n in range(1, ROUNDS + 1):
        ends = {}
        round_of(fs, n, threading.Barrier(len(STATIONS)), ends)
        errors = {k: v["error"] for k, v in ends.items() if "error" in v}
        if errors:
            check(f"{fs}: round {n} ran to its end on both stations", False, json.dumps(errors, ensure_ascii=False))
            break
        skews.append(abs(ends["a"]["sent"] - ends["b"]["sent"]) * 1000)
        done.append(ends)
        print(f"     {fs} round {n}: both ended, keys {skews[-1]:.1f} ms apart", flush=True)
    figures[f"{fs}_rounds"] = len(done)
    figures[f"{fs}_minutes"] = round((time.monotonic() - t0) / 60, 1)
    if skews:
        figures[f"{fs}_end_key_skew_ms"] = {"max": round(max(skews), 1), "median": round(statistics.median(skews), 1)}
    ended = [e for r in done for e in r.values()]
    check(f"{fs}: {ROUNDS} rounds, every record 17 lines with N+ = 5, every program's exit status 0",
          len(done) == ROUNDS and all(e["lines"] == 17 and "N+ = 5" in e["n_plus"] and e["exit"] == 0 for e in ended),
          f"{len(done)} rounds; " + "; ".join(f"{e['code']}: {e['lines']} lines exit {e['exit']}"
                                             for e in ended if e["lines"] != 17 or e["exit"] != 0))
    told = {e["code"]: e["told"] for e in ended if e["told"]}
    check(f"{fs}: no program had anything to tell about the table", not told, json.dumps(told, ensure_ascii=False))
    read_table(server, fs, table, {e["code"]: e["session_id"] for e in ended})


def read_table(server, fs, table, sessions):
    """sessions: each session's code and the id its trace named."""
    codes = list(sessions)
    """The shared table as the server has it, by Python's csv in strict mode: whole rows, each once."""
    text = server.agent.sh(f"cat {table}")[1]
    local = os.path.join(OUT, f"sessions-{fs}.csv")
    with open(local, "w", encoding="utf-8", newline="") as f:
        f.write(text)
    figures[f"{fs}_table"] = {"bytes": len(text.encode()), "mode": sh(server, f"stat -c '%a %U:%G' {table}", "the table").strip()}
    try:
        rows = list(csv.reader(text.splitlines(keepends=True), strict=True))
        error = None
    except csv.Error as e:
        rows, error = [], str(e)
    check(f"{fs}: the shared table parses as strict CSV and ends with a line end", error is None and text.endswith("\n"),
          error or local)
    if not rows:
        return
    header, body = rows[0], rows[1:]
    short = [i + 2 for i, r in enumerate(body) if len(r) != len(header)]
    check(f"{fs}: every row has the header's {len(header)} fields", not short, f"rows of another width at lines {short}")
    col = {h: i for i, h in enumerate(header)}
    got = [r[col["code"]] for r in body if len(r) == len(header)]
    twice = sorted({c for c in got if got.count(c) > 1})
    missing = sorted(set(codes) - set(got))
    foreign = sorted(set(got) - set(codes))
    figures[f"{fs}_rows"] = len(body)
    # Which station's row of each round came first: both orders show the ends really met.
    first = {}
    for c in got:
        first.setdefault(c[1:], c[0])
    figures[f"{fs}_first_in_table_by_round"] = "".join(first[k] for k in sorted(first))
    check(f"{fs}: every session's row in the shared table, once ({len(codes)} sessions)",
          not twice and not missing and not foreign and len(body) == len(codes),
          f"{len(body)} rows; twice {twice}, missing {missing}, unknown {foreign}")
    whole = [r for r in body if len(r) == len(header) and r[col["n_plus"]] == "5" and r[col["name"]] == NAME]
    check(f"{fs}: every row carries its session's name and N+", len(whole) == len(body),
          f"{len(body) - len(whole)} rows without them")
    if "session_id" in col:
        ids = {r[col["code"]]: r[col["session_id"]] for r in body if len(r) == len(header)}
        wrong = sorted(c for c in codes if not sessions[c] or ids.get(c) != sessions[c])
        check(f"{fs}: every row's session_id is the one its session's trace named, each its own",
              not wrong and len(set(ids.values())) == len(ids), f"other than the trace's: {wrong}")
    if "station" not in col:
        skip(f"{fs}: both stations' station values in the rows", "this version's table has no station column")
        return
    stations = {}
    for r in body:
        stations.setdefault(r[col["station"]], set()).add(r[col["code"]][0])
    figures[f"{fs}_stations"] = {k: sorted(v) for k, v in stations.items()}
    check(f"{fs}: the rows name the station that made them", stations.get(STATIONS[0].host) == {"1"}
          and stations.get(STATIONS[1].host) == {"2"} and len(stations) == 2, json.dumps(figures[f"{fs}_stations"]))


# --- the share in trouble: one station, local first, delivered later ---

def on_server(server, folder, s, record, sid):
    """How many rows of the session the shared table has, and the fingerprint of the record's copy."""
    out = server.agent.sh(f"grep -c -- '{sid}' {EXPORT}/{folder}/sessions.csv 2>/dev/null; "
                          f"md5sum <{EXPORT}/{folder}/records/{s.host}/{record} 2>/dev/null || echo none")[1].split("\n")
    return int(out[0] or 0), out[1].split()[0] if len(out) > 1 and out[1] else "none"


def session_id(s, tag):
    ids = [m[1] for m in (re.search(r"session session_id=(\S+)", line) for line in trace(s, tag)) if m]
    return ids[0] if ids else None


def key_readings(s, tag):
    """Every reading a key made (a screen's takes the handler's time by design): its source and how
    late the handler read the clock after the event."""
    got = []
    for line in trace(s, tag):
        if " event=" in line and "reason=screen" not in line:
            src, late = re.search(r"source=(\w+)", line), re.search(r"diff_ms=(-?\d+)", line)
            got.append((src[1] if src else "?", int(late[1]) if late else None))
    return got


def end_and_close(s, tag, record, status_guard=120):
    """F1 ends the test; the box about what waits is awaited, taken, and the program closed; how long
    the close took."""
    s.vm.keys("f1")
    lines = wait_lines(s, record, 17)
    told = until("the program telling what waits for the share",
                 lambda: [l for l in trace(s, tag) if "wait for the lab's share" in l], 180, 0.5)
    until("the box drawn", lambda: still(s.vm), 60, 0)
    s.vm.grab().save(os.path.join(OUT, f"station-{s.letter}-{tag}-told.png"))
    # The box holds the window until its OK is clicked, as the psychologist does.
    box = until("the box", lambda: viewable(s, "ZORD.OC"), 60, 0.5)
    geo = s.as_user(f"xwininfo -id {box['id']}")[1]
    x, y, w, h = (int(re.search(rf"{k}:\s+(-?\d+)", geo)[1]) for k in
                  ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"))
    s.vm.click(x + w - 52, y + h - 24)
    until("the box gone", lambda: viewable(s, "ZORD.OC") is None, 60, 0.5)
    began = time.monotonic()
    status = close(s, tag, status_guard)
    return lines, told, status, round(time.monotonic() - began, 1)


def pending(s):
    # Bounded: the list must not wait for a share that does not answer.
    rc, out, err = s.as_user("timeout 20 zord-oc-records --pending")
    return rc, (out + err).strip()


def arrival(server, folder, s, record, sid, local, guard):
    began = time.monotonic()
    until("the row and the copy on the share", lambda: on_server(server, folder, s, record, sid)[0] >= 1
          and on_server(server, folder, s, record, sid)[1] == local, guard, 1)
    return round(time.monotonic() - began, 1)


def after_return(server, folder, s, tag, record):
    """With the server back: the session's id, how long the row and the copy took to arrive (None past
    10 min), how many rows it has, and the program's exit status."""
    sid = session_id(s, tag)
    local = s.vm.agent.sh(f"md5sum <{s.records}/{record}")[1].split()[0]
    try:
        after = arrival(server, folder, s, record, sid, local, 600)
    except Hang:
        after = None
    rows = on_server(server, folder, s, record, sid)[0]
    return sid, after, rows, exit_status(os.path.join(s.vm.share, "out", f"status-{tag}.json"), 300)


def next_start_delivers(server, folder, s, tag, record):
    """The program started again (and left at once): the session's id, how long its row and copy took
    to arrive (None past 5 min), and how many rows it has."""
    sid = session_id(s, tag)
    local = s.vm.agent.sh(f"md5sum <{s.records}/{record}")[1].split()[0]
    again = f"{tag}-next"
    launch(s, again)
    try:
        after = arrival(server, folder, s, record, sid, local, 300)
    except Hang:
        after = None
    s.vm.keys("esc")
    until("the next start's exit", lambda: os.path.exists(os.path.join(s.vm.share, "out", f"status-{again}.json")), 120, 0.5)
    return sid, after, on_server(server, folder, s, record, sid)[0]


def outage_case(fs, server):
    """The server stopped (its guest paused) from the test's start, for 60 s and until the program has
    closed (its close is awaited while the server is stopped: a slow guest only makes the stop longer),
    the mounts hard."""
    s, folder, tag = STATIONS[0], f"zord-oc-{fs}", f"{fs}-outage"
    name = f"{fs}: the server stopped for 60 s during a test"
    install_settings(s, fs, folder)
    record = to_test(s, tag, "301" if fs == "nfs" else "302")
    server.qmp.cmd("stop")
    stopped = time.monotonic()
    try:
        answer(s, tag)
        # The delivery process the program leaves waits on the share: the status comes after it.
        lines, told, _, close_s = end_and_close(s, tag, record, status_guard=0)
        waited = round(time.monotonic() - stopped, 1)
        rc, listed = pending(s)
        time.sleep(max(0.0, 60 - (time.monotonic() - stopped)))
    finally:
        server.qmp.cmd("cont")
    resumed = time.monotonic()
    sid, after, rows, status = after_return(server, folder, s, tag, record)
    readings = key_readings(s, tag)
    late = max((d for _, d in readings if d is not None), default=None)
    figures[f"{fs}_outage"] = {"stopped_s": round(resumed - stopped, 1), "test_end_and_close_within_s": waited,
                               "close_s": close_s, "told": told, "pending": listed,
                               "arrived_s_after_return": after, "rows": rows, "key_readings": len(readings),
                               "latest_handler_ms": late}
    check(f"{name}: the record whole locally (17 lines), the program told what waits and closed while the server was stopped (status 0)",
          len(lines) == 17 and told and status == 0,
          f"{len(lines)} lines, told {told}, exit {status}, ended {close_s} s after the close, {waited} s into the stop")
    check(f"{name}: every key's reading source=event, no key handled more than 50 ms after its event",
          readings and all(src == "event" for src, _ in readings) and late is not None and late <= 50,
          f"{len(readings)} readings, sources {sorted({src for src, _ in readings})}, latest {late} ms")
    check(f"{name}: the row and the copy arrived after the server returned, once",
          after is not None and rows == 1, f"after {after} s, {rows} row(s) with session_id {sid}")


def threads_of_program(s):
    """Each thread of the running program: its name, state and where the kernel holds it."""
    return s.vm.agent.sh("for p in /proc/[0-9]*; do [ \"$(tr '\\0' ' ' <$p/cmdline 2>/dev/null)\" = 'zord-oc ' ] || continue; "
                         "for t in $p/task/*; do echo \"$(basename $t) $(cat $t/comm) $(awk '{print $3}' $t/stat) "
                         "$(cat $t/wchan)\"; cat $t/stack | sed 's/^/    /'; done; done")[1].strip()


def prestart_outage_case(fs, server):
    """The server stopped before the program starts: the start checks the shares' folders, and reads
    the shared table for the history line on a thread, which the share holds while the session runs
    and at the close. The folders are read just before, as a station does all day: their attributes
    are fresh in the client's cache (NFS keeps a folder's for 30 s, CIFS for 1 s)."""
    s, folder, tag = STATIONS[0], f"zord-oc-{fs}", f"{fs}-outage-before-start"
    name = f"{fs}: the server stopped before the program's start"
    install_settings(s, fs, folder)
    s.as_user(f"ls /mnt/{fs}/{folder}/records >/dev/null")
    server.qmp.cmd("stop")
    stopped, resumed = time.monotonic(), None
    held, blocked, close_s, hung, told, waited = "", None, None, None, None, None

    def no_window():
        # Where the share holds the start; then the server back, and the start awaited.
        nonlocal blocked, resumed
        blocked = threads_of_program(s)
        s.vm.grab().save(os.path.join(OUT, f"station-{s.letter}-{tag}-no-window.png"))
        server.qmp.cmd("cont")
        resumed = time.monotonic()

    try:
        record = to_test(s, tag, "331" if fs == "nfs" else "332", no_window)
        at_test = round(time.monotonic() - stopped, 1)
        held = threads_of_program(s)
        answer(s, tag)
        if resumed is None:
            try:
                lines, told, _, close_s = end_and_close(s, tag, record, status_guard=0)
            except Hang as e:
                hung = {"hang": str(e), "threads": threads_of_program(s)}
                s.vm.grab().save(os.path.join(OUT, f"station-{s.letter}-{tag}-hung.png"))
                lines = record_lines(s, record)
            waited = round(time.monotonic() - stopped, 1)
            time.sleep(max(0.0, 60 - (time.monotonic() - stopped)))
        else:
            s.vm.keys("f1")
            lines = wait_lines(s, record, 17)
            began = time.monotonic()
            close(s, tag, 0)
            close_s = round(time.monotonic() - began, 1)
    finally:
        if resumed is None:
            server.qmp.cmd("cont")
            resumed = time.monotonic()
    stopped_s = round(resumed - stopped, 1)
    ended_after = None
    if hung:
        try:
            until("the program's end after the server's return", lambda: not program_running(s), 300, 0.5)
            ended_after = round(time.monotonic() - resumed, 1)
        except Hang:
            pass
    if blocked is None:
        # The share did not answer this run's start, so it only queued: the next start delivers.
        status = exit_status(os.path.join(s.vm.share, "out", f"status-{tag}.json"), 300)
        sid, after, rows = next_start_delivers(server, folder, s, tag, record)
    else:
        sid, after, rows, status = after_return(server, folder, s, tag, record)
    figures[f"{fs}_outage_before_start"] = {
        "stopped_s": stopped_s, "main_window_while_stopped": blocked is None, "threads_without_window": blocked,
        "test_screen_s_after_stop": at_test, "threads_during_test": held, "test_end_and_close_within_s": waited,
        "close_s": close_s, "told": told, "hung_at_close": hung, "ended_s_after_return": ended_after,
        "exit": status, "arrived_s_after_return": after, "rows": rows}
    check(f"{name}: its window came while the server was stopped", blocked is None,
          f"the test's screen {at_test} s into the stop" if blocked is None else
          f"no window in 120 s; the server back after {stopped_s} s, the test's screen {at_test} s after the stop; "
          f"the program's threads then: {blocked}")
    if blocked is None:
        check(f"{name}: the record whole locally, the program told what waits and closed promptly while the server was stopped (status 0)",
              len(lines) == 17 and told and not hung and status == 0,
              f"{len(lines)} lines, told {told}, exit {status}, ended {close_s} s after the close, {waited} s into the stop"
              + (f"; hung at the close: {json.dumps(hung, ensure_ascii=False)}, ended {ended_after} s after the return"
                 if hung else ""))
    else:
        check(f"{name}: once the server was back, the session whole and closed (status 0)",
              len(lines) == 17 and status == 0, f"{len(lines)} lines, exit {status}, the close {close_s} s")
    check(f"{name}: the row and the copy on the share after the server returned"
          + (", at the next start" if blocked is None else "") + ", once",
          after is not None and rows == 1, f"after {after} s, {rows} row(s) with session_id {sid}")


def blocked_case(fs, server, how):
    """The small file system full, or read-only, from before the test; then mended."""
    s, folder, tag = STATIONS[0], "small/zord-oc", f"{fs}-{how}"
    name = f"{fs}: the share {how}"
    install_settings(s, fs, folder)
    if how == "full":
        server.agent.sh(f"dd if=/dev/zero of={SMALL}/fill bs=64k 2>/dev/null; sync")
        mend = f"rm -f {SMALL}/fill; sync"
    else:
        # A read-only mount of the folder over it (the servers keep its files open, so no remount):
        # what the servers open from now on is read-only.
        sh(server, f"mount --bind {SMALL} {SMALL} && mount -o remount,bind,ro {SMALL} && exportfs -ra",
           "the share made read-only")
        mend = f"umount -l {SMALL} && exportfs -ra"
    figures[f"{fs}_{how}_df"] = server.agent.sh(f"df -k {SMALL} | tail -1; grep ' {SMALL} ' /proc/mounts")[1].split("\n")
    record = to_test(s, tag, "311" if how == "full" else "321")
    answer(s, tag)
    try:
        lines, told, status, close_s = end_and_close(s, tag, record)
    except Hang as e:
        s.vm.grab().save(os.path.join(OUT, f"station-{s.letter}-{tag}-stuck.png"))
        raise RuntimeError(f"{e}; {len(record_lines(s, record))} record lines; the program's threads: "
                           f"{threads_of_program(s)}; on the server: "
                           f"{server.agent.sh(f'df -k {SMALL} | tail -1; ls -l {SMALL}/zord-oc {SMALL}/zord-oc/records')[1]}") from e
    rc, listed = pending(s)
    sh(server, mend, "the share mended")
    sid, after, rows = next_start_delivers(server, folder, s, tag, record)
    rc_after, listed_after = pending(s)
    figures[f"{fs}_{how}"] = {"told": told, "pending": listed, "close_s": close_s,
                              "arrived_s_after_next_start": after, "rows": rows, "pending_after": listed_after}
    check(f"{name}: the record whole locally, told in the box, listed by --pending",
          len(lines) == 17 and told and status == 0 and record in listed, f"{len(lines)} lines, told {told}, --pending: {listed}")
    check(f"{name}: delivered at the next start once mended, once, the queue empty",
          after is not None and rows == 1 and record not in listed_after,
          f"after {after} s, {rows} row(s) with session_id {sid}; --pending then: {listed_after}")


def main():
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    os.makedirs(OUT, exist_ok=True)
    vms = []
    try:
        server = start_server(os.path.join(OUT, "server"))
        vms.append(server)
        for s in STATIONS:
            start_station(s, OUT)
            vms.append(s.vm)
        setup_server(server)
        def setup(s):
            try:
                setup_station(s)
            except (Hang, RuntimeError) as e:
                check(f"station {s.letter}: set up", False, str(e))
        setups = [threading.Thread(target=setup, args=(s,)) for s in STATIONS]
        for t in setups:
            t.start()
        for t in setups:
            t.join()
        if all(s.vm.agent.sh("mountpoint -q /mnt/nfs && mountpoint -q /mnt/smb")[0] == 0 for s in STATIONS):
            # ZORD_OC_LAB_ROUNDS=0: only the share in trouble.
            for fs in FILESYSTEMS if ROUNDS else []:
                run_fs(fs, server)
            for fs in FILESYSTEMS:
                cases = {"outage": lambda: outage_case(fs, server),
                 "outage-before-start": lambda: prestart_outage_case(fs, server),
                 "full": lambda: blocked_case(fs, server, "full"),
                         "read-only": lambda: blocked_case(fs, server, "read-only")}
                for name in os.environ.get("ZORD_OC_LAB_CASES", "outage full read-only outage-before-start").split():
                    try:
                        cases[name]()
                    except Exception as e:  # noqa: BLE001 (the case's failure; the next case runs)
                        check(f"{fs}: a case of the share in trouble ran to its end", False, f"{type(e).__name__}: {e}")
                        server.qmp.cmd("cont")
                        # The small file system as it was before the case, for the next.
                        server.agent.sh(f"rm -f {SMALL}/fill; grep -q ' {SMALL} [^ ]* ro,' /proc/mounts && umount -l {SMALL}; "
                                        "exportfs -ra")
                        # The next case's window must be its own program's.
                        STATIONS[0].vm.agent.sh("for p in /proc/[0-9]*; do [ \"$(tr '\\0' ' ' <$p/cmdline 2>/dev/null)\" "
                                                "= 'zord-oc ' ] && kill -9 ${p#/proc/}; done")
        else:
            check("both stations mounted both shares", False)
    except Exception as e:  # noqa: BLE001 (told as a check; the results are written all the same)
        check("the lab ran to its end", False, f"{type(e).__name__}: {e}")
    finally:
        for s in STATIONS:
            if s.vm:
                out = os.path.join(s.vm.share, "out")
                if os.path.isdir(out):
                    shutil.copytree(out, os.path.join(OUT, f"station-{s.letter}-out"), dirs_exist_ok=True)
        for vm in vms:
            vm.stop()
    with open(os.path.join(OUT, "results.json"), "w") as f:
        json.dump({"figures": figures, "checks": [{"check": c, "ok": o, "evidence": e} for c, o, e in results],
                   "not_run": [{"check": c, "why": w} for c, w in skipped]}, f, ensure_ascii=False, indent=1)
    failed = [c for c, o, _ in results if not o]
    print(f"{len(results) - len(failed)} passed, {len(failed)} failed, {len(skipped)} not run")
    sys.exit(1 if failed or not results else 0)


if __name__ == "__main__":
    main()
