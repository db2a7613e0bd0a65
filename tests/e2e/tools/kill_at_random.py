#!/usr/bin/python3
# Kills appenders of one sessions table at random and checks that no row written before a kill is lost.
#
#   kill_at_random.py SESSION_APPENDER [--rounds N] [--seed S] [--keep DIR]
#
# Each round starts from a table of the earlier columns, its rows hand-edited (quotes inside fields,
# quoted line breaks of another writer), and lets 20 session_appenders append to it at once. Some are
# killed at random moments; whichever holds an upgrade's new table open is killed there too, so that
# upgrades die before and after their rename. One more append then follows, and the table must hold,
# byte for byte, every row it had (with the new fields empty) and every row an appender reported as
# appended, each once and whole; read by Python's csv in strict mode and by pandas alike; nothing but
# the table and its cut-away tails beside it, each a part of one row. Prints the figures; exits 1 on the
# first round that breaks this, keeping its folder.
import argparse
import csv
import io
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time

import pandas as pd

APPENDERS = 20
ROWS_EACH = 3
KILLED_AT_RANDOM = 4
KILLED_IN_UPGRADES = 3
KILLED_AT_THE_LIMIT = 3

COLUMNS = (
    ["record_file", "complete", "program_version", "content_set", "code", "name", "variant",
     "registration_time", "study_time_sec", "test_end_time", "n_plus", "t_sec", "p", "tcp_sec", "sd_sec",
     "v_percent"]
    + [f"task{t}_{c}" for t in range(1, 6)
       for c in ["answer", "time_sec", "key", "gauges", "time_per_gauge_sec", "correct"]]
    + ["focus_losses", "focus_lost_sec", "station", "session_id", "ended_at"]
)
EARLIER = COLUMNS[:-5]


def earlier_row(n, rng):
    f = [f"/records/old-{n}.txt", "1", "3.2.0", "1", str(1000 + n), "Петров П.П.", "Вариант A",
         "2004-05-14 10:15:02", "192.250", "2004-05-14 10:20:47", "4", "152.743", "209.5", "8.6", "1.38",
         "16.03"] + ["-5", "24.456", "-5", "3", "8.152", "1"] * 5
    kind = n % 7
    if kind == 1:
        f[5] = 'Иванов "И.И.'  # a hand edit: a quote inside an unquoted field
    elif kind == 2:
        c = rng.randrange(len(f))
        f[c] = f[c][:1] + '"' + f[c][1:] if f[c] else 'a"b'
    elif kind == 3:
        f[5] = '"Сидоров\r\nС.С., ""Саша"""'  # another writer's quoted line break and quotes
    elif kind == 4:
        f[6] = '""'
    return ",".join(f).encode() + b"\r\n"


def strict_rows(data):
    text = data.decode("utf-8")
    return list(csv.reader(io.StringIO(text, newline=""), strict=True))


def holders(pids, path):
    """The appenders that have `path` open."""
    out = []
    for pid in pids:
        try:
            for fd in os.listdir(f"/proc/{pid}/fd"):
                if os.readlink(f"/proc/{pid}/fd/{fd}") == path:
                    out.append(pid)
                    break
        except OSError:
            pass
    return out


def one_round(appender, folder, rng, figures):
    table = os.path.join(folder, "t0.csv")
    rows = [earlier_row(n, rng) for n in range(rng.randrange(200, 3000))]
    original = ",".join(EARLIER).encode() + b"\r\n" + b"".join(rows)
    with open(table, "wb") as f:
        f.write(original)
    env = dict(os.environ, APPENDER_REPORT="1", LC_ALL="C.UTF-8")
    brought = ",".join(COLUMNS).encode() + b"\r\n" + b"".join(r[:-2] + b",,,,,\r\n" for r in rows)
    # These die in the write that would take the file past a size (SIGXFSZ), wherever it falls: in a
    # row, or in an upgrade's new table.
    limited = set(rng.sample(range(APPENDERS), KILLED_AT_THE_LIMIT))
    procs = []
    for i in range(APPENDERS):
        out = open(os.path.join(folder, f"out-{i}"), "wb")
        err = open(os.path.join(folder, f"err-{i}"), "wb")
        limit = {}
        if i in limited:
            limit = {"APPENDER_DIE_AT_LIMIT": "1",
                     "APPENDER_FILE_LIMIT": str(len(brought) + rng.randrange(-2000, 40000))}
        procs.append(subprocess.Popen(
            [appender, folder, "1", str(ROWS_EACH), str(rng.choice([10, 300, 5000])), f"A{i}", "--session"],
            stdout=out, stderr=err, env=dict(env, **limit)))
    victims = set(rng.sample(sorted(set(range(APPENDERS)) - limited), KILLED_AT_RANDOM))
    at = {i: time.monotonic() + rng.uniform(0, 0.4) for i in victims}
    open(os.path.join(folder, "go"), "w").close()
    upgrade_kills = 0
    killed = set()
    while any(p.poll() is None for p in procs):
        now = time.monotonic()
        for i in list(at):
            if now >= at[i]:
                procs[i].send_signal(signal.SIGKILL)
                killed.add(i)
                del at[i]
        if upgrade_kills < KILLED_IN_UPGRADES:
            for name in os.listdir(folder):
                if name.startswith(".t0.csv.new-"):
                    path = os.path.join(folder, name)
                    live = {p.pid: i for i, p in enumerate(procs) if p.poll() is None}
                    for pid in holders(live, path):
                        procs[live[pid]].send_signal(signal.SIGKILL)
                        procs[live[pid]].wait()
                        killed.add(live[pid])
                        upgrade_kills += 1
                        # Killed with its new table still unnamed: the copy it left.
                        if os.path.exists(path):
                            figures["upgrades killed before their rename"] += 1
        time.sleep(0.0005)
    figures["killed"] += len(killed)
    figures["upgraders killed"] += upgrade_kills

    reported = []
    for i in range(APPENDERS):
        with open(os.path.join(folder, f"out-{i}"), "rb") as f:
            reported += [line for line in f.read().split(b"\n") if line]
        status = procs[i].returncode
        with open(os.path.join(folder, f"err-{i}"), "rb") as f:
            err = f.read().decode(errors="replace")
        if status == -signal.SIGXFSZ:
            figures["killed at a size limit"] += 1
        elif status == 1 and "another program kept it locked" in err:
            # A loaded machine: the row is not written, and the appender says so.
            figures["gave up waiting for the lock"] += 1
        elif status not in (0, -signal.SIGKILL):
            return f"appender {i} ended with {status}: {err}"
    # The append after them all mends what they left.
    final = subprocess.run([appender, folder, "1", "1", "10", "Z", "--session"], env=env, capture_output=True)
    if final.returncode != 0:
        return f"the last append failed: {final.stderr.decode(errors='replace')}"
    reported += [line for line in final.stdout.split(b"\n") if line]

    with open(table, "rb") as f:
        data = f.read()
    # Every earlier row, byte for byte, with the two new fields empty.
    if not data.startswith(brought):
        return "the table's earlier rows are not as they were"
    lines = data[len(brought):].split(b"\r\n")
    if lines[-1] != b"":
        return "the table does not end in a line end"
    appended = lines[:-1]
    if len(set(appended)) != len(appended):
        return "a row is in the table twice"
    missing = [r for r in reported if r not in set(appended)]
    if missing:
        return f"{len(missing)} reported rows are missing, the first: {missing[0][:80]!r}"
    try:
        strict = strict_rows(data)
    except csv.Error as e:
        return f"Python's csv in strict mode refuses the table: {e}"
    if strict[0] != COLUMNS or any(len(r) != len(COLUMNS) for r in strict):
        return "a row has not the table's columns"
    frame = pd.read_csv(table, dtype=str, keep_default_na=False)
    if list(frame.columns) != COLUMNS or frame.values.tolist() != strict[1:]:
        return "pandas reads the table otherwise than Python's csv"
    for name in os.listdir(folder):
        path = os.path.join(folder, name)
        if name.startswith("t0.csv.cut-"):
            figures["tails cut and kept"] += 1
            with open(path, "rb") as f:
                tail = f.read()
            mine = b"/records/A"
            if b"\n" in tail or b"\r" in tail or tail in reported or not (
                    mine.startswith(tail) or tail.startswith(mine)):
                return f"{name} holds more than the start of an appender's unreported row: {tail[:80]!r}"
            if os.stat(path).st_mode & 0o777 != 0o600:
                return f"{name} is not private"
        elif name != "t0.csv" and name != "go" and not name.startswith(("out-", "err-")):
            return f"{name} is left beside the table"
    figures["rows kept"] += len(rows)
    figures["appended rows reported"] += len(reported)
    figures["appended rows in the table"] += len(appended)
    return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("appender")
    parser.add_argument("--rounds", type=int, default=25)
    parser.add_argument("--seed", type=int, default=None)
    parser.add_argument("--keep", default=None, help="the folder for the rounds (kept)")
    args = parser.parse_args()
    seed = args.seed if args.seed is not None else random.randrange(1 << 30)
    rng = random.Random(seed)
    figures = {k: 0 for k in ["killed", "killed at a size limit", "gave up waiting for the lock",
                              "upgraders killed", "upgrades killed before their rename", "tails cut and kept",
                              "rows kept", "appended rows reported", "appended rows in the table"]}
    base = args.keep or tempfile.mkdtemp(prefix="kill-at-random-")
    for n in range(args.rounds):
        folder = os.path.join(base, f"round-{n}")
        os.makedirs(folder)
        problem = one_round(args.appender, folder, rng, figures)
        if problem:
            print(f"round {n} (seed {seed}): {problem}; its folder is kept: {folder}")
            return 1
        if not args.keep:
            shutil.rmtree(folder)
    if not args.keep:
        os.rmdir(base)
    print(f"{args.rounds} rounds of {APPENDERS} appenders (seed {seed}): "
          + ", ".join(f"{v} {k}" for k, v in figures.items()))
    return 0


if __name__ == "__main__":
    sys.exit(main())
