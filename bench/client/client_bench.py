"""The command line, start-up and the copy paths, each against its baseline
measured in the same run, on one private desktop (Xvfb, openbox, tint2).

Run through bench/client/run.sh.  Every program given with --tessel (today's
and another build, say) is measured in the same rounds, in an order that
turns from round to round, each round against a baseline run right beside
it; each figure is given as min / median / max over the rounds, and so is
the ratio of each round's pair.

- client: `tessel FILE` to a running shelf until the item is stored (the
  call has returned and the published item is in the store), against a bare
  `gdbus call` of the same Add method to the same shelf, until stored too;
- start: start-up to the mapped tab with an empty store, against an empty Qt
  tray program that maps one tab-sized window (tessel_bench_empty_tab), both
  seen from outside by tessel_bench_map_probe;
- files: 2,000 separate 4 KiB files in one `tessel` call to a running shelf
  until all 2,000 are published in the store (seen by inotify, not by
  listing the store while it fills), against one process that
  makes a folder and copies into it per file, then one syncfs
  (tessel_bench_copy_each);
- export: 1 GiB written out as a drag-out writes it (tessel_bench_export,
  the store's copyForExport, built from each program's own tree) against
  `cp` then `sync`.

Stores, sources and destinations are on --work (default /var/tmp: a disk,
not tmpfs).  --busy keeps another writer on that disk for the whole run
(dd of 256 MiB again and again, each flushed), as a desktop with a download
or a build going on has.  Figures that cannot be measured are reported as
such, never filled in.
"""

import argparse
import ctypes
import os
import select
import struct
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(REPO, "tests", "e2e"))
sys.path.insert(0, os.path.join(REPO, "bench", "idle"))

from desktop import Desktop, DesktopError  # noqa: E402
import idle_bench  # noqa: E402

APP_ID = "org.tessel.Tessel"
GOALS = {"client": 1.5, "start": 1.3, "files": 1.2, "export": 1.1}
LABELS = {
    "client": ("`tessel FILE` until stored", "gdbus call"),
    "start": ("start-up to the mapped tab, empty store", "empty Qt tray + tab"),
    "files": ("2,000 x 4 KiB in one call until all stored", "mkdir + copy each, syncfs"),
    "export": ("export of 1 GiB (copyForExport)", "cp + sync"),
}
FILES = 2000


def now():
    return time.monotonic_ns()


class Work:
    """The work folder: sources made once, fresh stores and destinations."""

    def __init__(self, root, big=True):
        self.root = tempfile.mkdtemp(prefix="tessel-client-bench.", dir=root)
        self.small = os.path.join(self.root, "src", "small")
        os.makedirs(self.small)
        self.one = os.path.join(self.root, "src", "one.txt")
        with open(self.one, "wb") as f:
            f.write(b"one small file\n")
        self.files = []
        for i in range(FILES):
            path = os.path.join(self.small, f"f{i:04d}.bin")
            with open(path, "wb") as f:
                f.write(os.urandom(4096))
            self.files.append(path)
        # Only the export row reads it; 1 GiB is slow to make.
        self.big = os.path.join(self.root, "src", "big.bin")
        if big:
            with open(self.big, "wb") as f:
                for _ in range(1024):
                    f.write(os.urandom(1 << 20))
        subprocess.run(["sync"], check=True)
        self.count = 0

    def fresh(self, name):
        """An empty folder of its own, all earlier writes on the disk."""
        self.count += 1
        path = os.path.join(self.root, f"{name}-{self.count}")
        os.makedirs(path)
        return path

    def drop(self, path):
        shutil.rmtree(path, ignore_errors=True)

    def close(self):
        shutil.rmtree(self.root, ignore_errors=True)


class BusyDisk:
    """Another writer on the work folder's disk: 256 MiB, flushed, again."""

    def __init__(self, folder):
        self.proc = subprocess.Popen(
            ["sh", "-c", 'while :; do dd if=/dev/zero of="$1/busy" bs=1M count=256 '
                         'conv=fdatasync status=none; rm -f "$1/busy"; done', "sh", folder],
            start_new_session=True)

    def stop(self):
        os.killpg(self.proc.pid, 15)
        self.proc.wait()


def program_env(desk, work, name):
    """HOME and XDG folders of one program run; its store on the work disk."""
    env = idle_bench.private_env(desk, name)
    env["XDG_DATA_HOME"] = work.fresh(f"data-{name}")
    env["XDG_STATE_HOME"] = work.fresh(f"state-{name}")
    return env


def store_of(env):
    return os.path.join(env["XDG_DATA_HOME"], "Tessel", "Items")


def published(store):
    """How many items are published, and whether any copy is still staged."""
    try:
        names = os.listdir(store)
    except FileNotFoundError:
        return 0, False
    shown = sum(1 for n in names if not n.startswith("."))
    return shown, shown != len(names)


def wait_stored(store, count, proc, timeout_s=120):
    """Until `count` items are published, none staged, and `proc` (if any)
    has returned; the monotonic time then, or None."""
    deadline = time.monotonic() + timeout_s
    while time.monotonic() < deadline:
        done = proc is None or proc.poll() is not None
        shown, staged = published(store)
        if done and shown >= count and not staged:
            if proc is not None and proc.returncode != 0:
                return None
            return now()
        time.sleep(0.0002)
    return None


_libc = ctypes.CDLL(None, use_errno=True)
IN_MOVED_TO, IN_Q_OVERFLOW = 0x80, 0x4000
IN_NONBLOCK, IN_CLOEXEC = os.O_NONBLOCK, os.O_CLOEXEC


class Arrivals:
    """Items published in a store, as inotify reports their renames.

    Listing the store again and again to see them come would hold the
    folder's lock against the very renames waited for (each listing of
    thousands of entries takes it, thousands of times a second): the
    program measured would be slowed by its measurement, and the baseline,
    which nothing watches, would not.  A watch takes no such lock.
    """

    def __init__(self, store):
        self.store = store
        self.fd = _libc.inotify_init1(IN_NONBLOCK | IN_CLOEXEC)
        if self.fd < 0 or _libc.inotify_add_watch(self.fd, os.fsencode(store), IN_MOVED_TO) < 0:
            raise OSError(ctypes.get_errno(), f"cannot watch {store}")
        self.names = set()
        self.overflowed = False

    def _read(self):
        try:
            data = os.read(self.fd, 1 << 20)
        except BlockingIOError:
            return
        at = 0
        while at + 16 <= len(data):
            _wd, mask, _cookie, length = struct.unpack_from("iIII", data, at)
            name = data[at + 16:at + 16 + length].rstrip(b"\0")
            at += 16 + length
            if mask & IN_Q_OVERFLOW:
                self.overflowed = True
            elif name and not name.startswith(b"."):
                self.names.add(name)

    def wait(self, count, proc, timeout_s):
        """Until `count` items are published and `proc` has returned; the
        monotonic time then (checked against a listing), or None."""
        deadline = time.monotonic() + timeout_s
        while time.monotonic() < deadline:
            if select.select([self.fd], [], [], 0.001)[0]:
                self._read()
            done = proc.poll() is not None
            if done and (len(self.names) >= count or self.overflowed):
                if self.overflowed:  # events lost: only a listing can tell
                    return wait_stored(self.store, count, proc, deadline - time.monotonic())
                ended = now()
                shown, staged = published(self.store)
                if proc.returncode != 0 or shown < count or staged:
                    return None
                return ended
        return None

    def close(self):
        os.close(self.fd)


def on_bus(desk):
    return APP_ID in desk.bus_names()


class Shelf:
    """A shelf of one program, in the foreground, with an empty store."""

    def __init__(self, desk, tessel, work, name):
        self.env = program_env(desk, work, name)
        self.proc = desk.spawn([tessel], name=name, env=self.env)
        deadline = time.monotonic() + 20
        while not on_bus(desk):
            if time.monotonic() > deadline or not self.proc.alive():
                raise DesktopError(f"{tessel} did not come on the bus")
            time.sleep(0.02)
        idle_bench.settle(self.proc, desk, minimum=0.5, quiet=0.3, limit=20.0)

    def stop(self):
        self.proc.terminate()
        if self.proc.wait(30) is None:
            self.proc.stop(0.1)


def client_pair(desk, shelf, tessel, order):
    """One `tessel FILE` and one gdbus Add, in `order`; {who: ms}."""
    took = {}
    store = store_of(shelf.env)
    for who in order:
        before, _ = published(store)
        started = now()
        if who == "ours":
            argv = [tessel, "--", os.environ["TESSEL_BENCH_ONE"]]
        else:
            argv = ["gdbus", "call", "--session", "--dest", APP_ID, "--object-path",
                    "/org/tessel/Tessel", "--method", f"{APP_ID}.Add",
                    # Bytes one by one: b'...' would carry a NUL at its end.
                    "[[byte " + ", ".join(str(c) for c in os.fsencode(
                        os.environ["TESSEL_BENCH_ONE"])) + "]]"]
        proc = subprocess.Popen(argv, env=desk.env, stdout=subprocess.DEVNULL)
        ended = wait_stored(store, before + 1, proc, 30)
        took[who] = None if ended is None else (ended - started) / 1e6
        time.sleep(0.05)
    return took


def start_once(desk, argv, probe_bin, klass, env, name):
    """ms from starting argv to its window of WM_CLASS `klass` being mapped."""
    probe = subprocess.Popen([probe_bin, klass, "30"], env=desk.env, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, text=True)
    if probe.stdout.readline().strip() != "ready":
        probe.kill()
        raise DesktopError("map probe did not start: " + probe.stderr.read().strip())
    started = now()
    proc = desk.spawn(argv, name=name, env=env)
    line = probe.stdout.readline().split()
    probe.wait(timeout=10)
    result = (int(line[1]) - started) / 1e6 if len(line) == 3 and line[0] == "mapped" else None
    time.sleep(0.3)
    proc.terminate()
    if proc.wait(20) is None:
        proc.stop(0.1)
    return result


def files_once(desk, tessel, work, name):
    shelf = Shelf(desk, tessel, work, name)
    try:
        arrivals = Arrivals(store_of(shelf.env))
        try:
            started = now()
            proc = subprocess.Popen([tessel, "--", *work.files], env=desk.env)
            ended = arrivals.wait(FILES, proc, 300)
        finally:
            arrivals.close()
        return None if ended is None else (ended - started) / 1e6
    finally:
        shelf.stop()
        work.drop(shelf.env["XDG_DATA_HOME"])


def copy_each_once(copy_each_bin, work):
    dest = work.fresh("copy-each")
    try:
        started = now()
        subprocess.run([copy_each_bin, dest, *work.files], check=True)
        return (now() - started) / 1e6
    finally:
        work.drop(dest)


def export_once(export_bin, work):
    dest = work.fresh("export")
    state = work.fresh("export-state")
    try:
        started = now()
        subprocess.run([export_bin, state, work.big, os.path.join(dest, "big.bin")], check=True)
        return (now() - started) / 1e6
    finally:
        work.drop(dest)
        work.drop(state)


def cp_sync_once(work):
    dest = work.fresh("cp")
    try:
        started = now()
        subprocess.run(["cp", work.big, dest], check=True)
        subprocess.run(["sync"], check=True)
        return (now() - started) / 1e6
    finally:
        work.drop(dest)


def rotated(items, by):
    by %= len(items)
    return items[by:] + items[:by]


def spread(values):
    values = [v for v in values if v is not None]
    if not values:
        return "n/a"
    return f"{min(values):.1f} / {statistics.median(values):.1f} / {max(values):.1f}"


def ratio_spread(values):
    values = [v for v in values if v is not None]
    if not values:
        return "n/a", None
    return (f"{min(values):.2f} / {statistics.median(values):.2f} / {max(values):.2f}",
            statistics.median(values))


def run(args):
    build = os.path.abspath(args.build)
    tessels = [os.path.abspath(t) for t in (args.tessel or [os.path.join(build, "app", "tessel")])]
    exporters = [os.path.abspath(e) for e in (args.export or [])]
    if exporters and len(exporters) != len(tessels):
        sys.exit("run.sh: give one --export per --tessel (or none)")
    if not exporters:
        exporters = [os.path.join(build, "bench", "client", "tessel_bench_export")] * len(tessels)
    probe_bin = os.path.join(build, "bench", "views", "tessel_bench_map_probe")
    tab_bin = os.path.join(build, "bench", "client", "tessel_bench_empty_tab")
    copy_each_bin = os.path.join(build, "bench", "client", "tessel_bench_copy_each")
    for path in tessels + exporters + [probe_bin, tab_bin, copy_each_bin]:
        if not os.access(path, os.X_OK):
            sys.exit(f"run.sh: {path} is missing; build it first")
    rows = [r for r in args.rows.split(",") if r]
    for row in rows:
        if row not in GOALS:
            sys.exit(f"run.sh: unknown row {row} (client, start, files, export)")

    print("desktop: Xvfb, openbox, tint2 tray, no compositor")
    for i, t in enumerate(tessels):
        print(f"program {i + 1}: {t}" + (f" (export: {exporters[i]})" if "export" in rows else ""))
    work = Work(args.work, big="export" in rows)
    os.environ["TESSEL_BENCH_ONE"] = work.one
    print(f"work folder: {work.root}" + (" (kept busy by another writer)" if args.busy else ""))
    busy = BusyDisk(work.root) if args.busy else None
    # results[row][program index] = [(ours, baseline)] per round
    results = {row: [[] for _ in tessels] for row in rows}
    try:
        with Desktop() as desk:
            for round_ in range(args.rounds):
                for p in rotated(list(range(len(tessels))), round_):
                    tessel = tessels[p]
                    both = rotated(["ours", "theirs"], round_ + p)
                    if "client" in rows:
                        shelf = Shelf(desk, tessel, work, f"client-{p}-{round_}")
                        try:
                            for k in range(args.calls):
                                took = client_pair(desk, shelf, tessel, rotated(both, k))
                                results["client"][p].append((took["ours"], took["theirs"]))
                        finally:
                            shelf.stop()
                    if "start" in rows:
                        took = {}
                        for who in both:
                            env = program_env(desk, work, f"start-{who}-{p}-{round_}")
                            if who == "ours":
                                took[who] = start_once(desk, [tessel], probe_bin, "tessel", env,
                                                       "tessel")
                            else:
                                took[who] = start_once(desk, [tab_bin], probe_bin,
                                                       "tessel_bench_empty_tab", env, "tab")
                        results["start"][p].append((took["ours"], took["theirs"]))
                    if "files" in rows:
                        took = {}
                        for who in both:
                            took[who] = (files_once(desk, tessel, work, f"files-{p}-{round_}")
                                         if who == "ours" else copy_each_once(copy_each_bin, work))
                        results["files"][p].append((took["ours"], took["theirs"]))
                    if "export" in rows:
                        took = {}
                        for who in both:
                            took[who] = (export_once(exporters[p], work) if who == "ours"
                                         else cp_sync_once(work))
                        results["export"][p].append((took["ours"], took["theirs"]))
                print(f"  round {round_ + 1} of {args.rounds} done", flush=True)
    finally:
        if busy:
            busy.stop()
        work.close()

    print()
    print("min / median / max over the rounds, in ms; ratio: each round's pair")
    for row in rows:
        ours_label, base_label = LABELS[row]
        print(f"{ours_label} vs {base_label} (goal <= {GOALS[row]}x):")
        for p, pairs in enumerate(results[row]):
            ours = [a for a, _ in pairs]
            base = [b for _, b in pairs]
            ratios = [a / b for a, b in pairs if a is not None and b]
            shown, med = ratio_spread(ratios)
            verdict = "n/a" if med is None else ("ok" if med <= GOALS[row] else "NOT MET")
            print(f"  program {p + 1}: {spread(ours)} vs {spread(base)}; ratio {shown} "
                  f"(n={len(ratios)}, median {verdict})")
    return 0


def main(argv=None):
    parser = argparse.ArgumentParser(prog="bench/client/run.sh")
    parser.add_argument("build", nargs="?", default=os.path.join(REPO, "build"))
    parser.add_argument("--tessel", action="append",
                        help="a program to measure (repeat for several; default build/app/tessel)")
    parser.add_argument("--export", action="append",
                        help="the export driver built with each --tessel, in the same order "
                             "(default: this tree's)")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--calls", type=int, default=3, help="client pairs per round (default 3)")
    parser.add_argument("--rows", default="client,start,files,export")
    parser.add_argument("--work", default=os.environ.get("TESSEL_BENCH_DIR", "/var/tmp"))
    parser.add_argument("--busy", action="store_true", help="another writer on the disk meanwhile")
    args = parser.parse_args(argv)
    try:
        return run(args)
    except DesktopError as e:
        print(f"run.sh: {e}", file=sys.stderr)
        return 1


if __name__ == "__main__":
    sys.exit(main())
