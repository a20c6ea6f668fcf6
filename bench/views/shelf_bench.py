"""The shelf with many items on a real X server, against the empty shelf.

Run through bench/views/run.sh.  On one private desktop, for each number of
items, in rounds that take the numbers in turn (so that a slower spell of
the machine falls on all of them alike), each with its own HOME and a store
filled beforehand with that many items (text files, some pictures, some
folders):

- start-up: from starting the program to its panel (the tab) being mapped,
  seen from outside by tessel_bench_map_probe;
- opening: from a click on the tab to the last change of the panel's
  rectangle or the last drawing into it, whichever is later, seen from
  outside by tessel_bench_geometry_probe --paints;
- the first screenful: from starting the program to its open card showing
  its first row of tiles as the fully listed shelf draws it, the tab
  clicked as soon as it is mapped (a separate start; the pixels of that row
  are recorded once per number after the warming start, and
  tessel_bench_tiles_probe waits for them);
- the slide's frame intervals: the share within 1/120 s +- 2 ms;
- resident memory once the program has settled, closed and open;
- with the shelf open, one add (an Add call on the session bus, as a
  second `tessel FILE` makes it) to the last drawing into the panel, and
  one removal (another program moving the newest container out of the
  store, which the shelf follows) to the same; the quickest of three of
  each per round.

Each figure of each number is divided by the empty shelf's (the adds and
removals by the --add-base shelf's) of the same round, and the ratios are
given as min/median/max over the rounds.  With --other BIN a second build
of the program is measured in the same rounds, each number right after the
first program's, and each of its figures is also given against the first
program's of the same round.

Every start is preceded, once per number, by an unmeasured start that fills
the thumbnail cache, as a shelf that has run before has it.  Figures that
cannot be measured are reported as such, never filled in.
"""

import argparse
import os
import statistics
import struct
import subprocess
import sys
import time
import uuid
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(REPO, "tests", "e2e"))
sys.path.insert(0, os.path.join(REPO, "bench", "idle"))

from desktop import Desktop, DesktopError, SCREEN_SIZE, wait_until  # noqa: E402
import idle_bench  # noqa: E402
from session_bus import Bus  # noqa: E402
from gi.repository import GLib  # noqa: E402

TICK_MS = 1000 / 120
ADD_SPREAD_GOAL = 0.2  # the same at any size, +- 20 %
SHELF_BUS_NAME = "org.tessel.Tessel"
SHELF_BUS_PATH = "/org/tessel/Tessel"
FRAME_SLACK_MS = 2.0
TIME_RATIO_GOAL = 1.5
RSS_RATIO_GOAL = 1.5
SMOOTH_SHARE_GOAL = 0.85
CLOSED_WIDTH = 26


def tiny_png(width=48, height=32):
    """A small two-colour PNG, written without any imaging library."""
    rows = b""
    for _ in range(height):
        row = b"\x00" + b"\xd0\x40\x30" * (width // 2) + b"\x30\x60\xd0" * (width - width // 2)
        rows += row

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xffffffff)

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows))
            + chunk(b"IEND", b""))


def store_of(env):
    return os.path.join(env["XDG_DATA_HOME"], "Tessel", "Items")


def fill_store(env, count):
    """`count` items in the store as Tessel keeps them: one container each,
    named by a stamp and an upper-case UUID; one in ten a picture, one in
    twenty a folder, the rest text, notes and tables."""
    store = os.path.join(env["XDG_DATA_HOME"], "Tessel", "Items")
    os.makedirs(store, mode=0o700, exist_ok=True)
    png = tiny_png()
    for i in range(count):
        container = os.path.join(store, f"{1700000000000000 + i:016d}-{str(uuid.uuid4()).upper()}")
        os.mkdir(container)
        if i % 20 == 7:
            folder = os.path.join(container, f"Folder {i}")
            os.mkdir(folder)
            with open(os.path.join(folder, "inside.txt"), "w") as f:
                f.write("inside\n")
        elif i % 10 == 3:
            with open(os.path.join(container, f"photo {i}.png"), "wb") as f:
                f.write(png)
        else:
            name = (f"note {i}.txt", f"table {i}.csv", f"script {i}.sh", f"notes {i}.md")[i % 4]
            with open(os.path.join(container, name), "w") as f:
                f.write(f"item {i}\n")


class Opening(idle_bench.GeometryWatch):
    """What the probe saw of the panel after the click on its tab."""

    def __init__(self, probe_bin, desk, window, action, timeout_s):
        super().__init__(probe_bin, desk, ["--paints", str(window), str(timeout_s), "1.0"],
                         action, timeout_s + 10)

    def opened(self):
        return bool(self.changes) and self.end_rect[2] > CLOSED_WIDTH

    def done_ms(self):
        """From the click to the last move or drawing of the panel."""
        last = max([ns for ns, _ in self.changes] + self.paints)
        return (last - self.action_ns) / 1e6

    def intervals_ms(self):
        frames = self.frames()
        return [(b - a) / 1e6 for a, b in zip(frames, frames[1:])]


def smooth_share(intervals):
    if not intervals:
        return None
    within = [i for i in intervals if abs(i - TICK_MS) <= FRAME_SLACK_MS]
    return len(within) / len(intervals)


def start_tessel(desk, tessel_bin, map_probe_bin, env, name):
    """Starts tessel; returns (process, ms from start to the mapped panel or None)."""
    probe = subprocess.Popen([map_probe_bin, "tessel", "60"], env=desk.env,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if probe.stdout.readline().strip() != "ready":
        probe.kill()
        raise DesktopError("map probe did not start: " + probe.stderr.read().strip())
    started = time.monotonic_ns()
    proc = desk.spawn([tessel_bin], name=name, env=env)
    line = probe.stdout.readline().split()
    probe.wait(timeout=10)
    if len(line) == 3 and line[0] == "mapped":
        return proc, (int(line[1]) - started) / 1e6
    return proc, None


# The band of the panel window that the first screenful is recognised by:
# the card's first row of tiles, below the header with its count (which
# changes while the rest of the store is read).
BAND_Y, BAND_H = 96, 90


def open_card(desk, window):
    """Clicks the closed panel's tab and parks the pointer away."""
    rect = desk.window_geometry(window)
    desk.xdotool("mousemove", rect.x + rect.width - 10, rect.y + rect.height // 2, "click", "1",
                 "mousemove", SCREEN_SIZE[0] // 3, SCREEN_SIZE[1] // 3)


def record_first_row(desk, tiles_bin, window, reference):
    """The open card's first row of tiles once everything is listed."""
    open_card(desk, window)
    time.sleep(2.0)
    out = subprocess.run([tiles_bin, "record", str(window), str(BAND_Y), str(BAND_H), reference],
                         env=desk.env, capture_output=True, text=True, timeout=10)
    if out.returncode != 0:
        raise DesktopError("tiles probe could not record: " + out.stderr.strip())


def first_screenful(desk, bins, env, name, reference, timeout_s):
    """Starts tessel, clicks its tab as soon as it is mapped; ms from the
    start until the card shows its first row as recorded, or None."""
    tessel_bin, map_probe_bin, _geometry, tiles_bin = bins
    probe = subprocess.Popen([map_probe_bin, "tessel", "60"], env=desk.env,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if probe.stdout.readline().strip() != "ready":
        probe.kill()
        raise DesktopError("map probe did not start: " + probe.stderr.read().strip())
    started = time.monotonic_ns()
    proc = desk.spawn([tessel_bin], name=name, env=env)
    try:
        line = probe.stdout.readline().split()
        probe.wait(timeout=10)
        if len(line) != 3 or line[0] != "mapped":
            return None
        window = int(line[2])
        tiles = subprocess.Popen([tiles_bin, "wait", str(window), str(BAND_Y), str(BAND_H),
                                  reference, str(timeout_s)], env=desk.env,
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        if tiles.stdout.readline().strip() != "ready":
            tiles.kill()
            raise DesktopError("tiles probe did not start: " + tiles.stderr.read().strip())
        open_card(desk, window)
        shown = tiles.stdout.readline().split()
        tiles.wait(timeout=10)
        if len(shown) == 2 and shown[0] == "shown":
            return (int(shown[1]) - started) / 1e6
        return None
    finally:
        stop(proc)


def stop(proc):
    proc.terminate()
    if proc.wait(10) is None:
        proc.stop(0.1)


def one_run(desk, bins, env, count, timeout_s, adds=True, reference=None):
    tessel_bin, map_probe_bin, geometry_bin, _tiles = bins
    result = {}
    proc, result["start"] = start_tessel(desk, tessel_bin, map_probe_bin, env, f"tessel-{count}")
    try:
        idle_bench.settle(proc, desk, minimum=1.0, quiet=0.5, limit=30.0)
        result["rss_closed"] = idle_bench.memory_kb(proc.pid)["rss"]
        panel = idle_bench.find_panel(desk, proc.pid)
        if not panel:
            result["note"] = "no panel window found"
            return result
        window, rect = panel
        idle_bench.park_pointer(desk)
        tab = (rect.x + rect.width - 10, rect.y + rect.height // 2)
        opening = Opening(geometry_bin, desk, window,
                          lambda: desk.xdotool("mousemove", *tab, "click", "1"), timeout_s)
        if not opening.opened():
            result["note"] = f"the click did not open the panel (it is {opening.end_rect})"
            return result
        result["open"] = opening.done_ms()
        result["intervals"] = opening.intervals_ms()
        result["open_rect"] = opening.end_rect
        time.sleep(0.5)
        result["rss_open"] = idle_bench.memory_kb(proc.pid)["rss"]
        if adds:
            result["add"], result["remove"] = add_and_remove(desk, geometry_bin, window, env,
                                                             count)
    finally:
        stop(proc)
    if reference:
        result["first"] = first_screenful(desk, bins, env, f"first-{count}", reference, timeout_s)
    return result


class Drawing(idle_bench.GeometryWatch):
    """The panel's drawing after an action: done at the last paint that
    QUIET_S of no drawing follow (a stray paint early on does not end the
    watch before a slow shelf has drawn the change)."""

    QUIET_S = 3.0

    def __init__(self, probe_bin, desk, window, action):
        super().__init__(probe_bin, desk, ["--paints", str(window), "15", str(self.QUIET_S)],
                         action, 25)

    def done_ms(self):
        if not self.paints:
            return None
        return (max(self.paints) - self.action_ns) / 1e6


ADDS_PER_ROUND = 3


def add_and_remove(desk, geometry_bin, window, env, count):
    """The quickest of ADDS_PER_ROUND adds and removals, each measured alone:
    an add's durable copy waits for the disk, which other work on the
    machine can hold up for tens of milliseconds, and the quickest of a few
    is what the shelf itself costs."""
    adds, removals = [], []
    for k in range(ADDS_PER_ROUND):
        added, removed = add_and_remove_once(desk, geometry_bin, window, env, f"{count}-{k}")
        adds.append(added)
        removals.append(removed)
    adds = [a for a in adds if a is not None]
    removals = [r for r in removals if r is not None]
    return (min(adds) if adds else None), (min(removals) if removals else None)


def add_and_remove_once(desk, geometry_bin, window, env, count):
    """One add through the bus, then one removal by another program, each to
    the panel's last drawing; None where nothing was drawn."""
    bus = Bus(desk.env["DBUS_SESSION_BUS_ADDRESS"])
    source = os.path.join(env["HOME"], f"added {count}.txt")
    with open(source, "w") as f:
        f.write("added\n")
    store = store_of(env)
    before = set(os.listdir(store))
    idle_bench.park_pointer(desk)  # no tile under it lights up meanwhile
    time.sleep(0.3)

    def add():
        taken = bus.call(SHELF_BUS_NAME, SHELF_BUS_PATH, SHELF_BUS_NAME, "Add",
                         GLib.Variant("(aay)", ([os.fsencode(source)],)), "(b)")[0]
        if not taken:
            raise DesktopError("the shelf did not take the add")
    added = Drawing(geometry_bin, desk, window, add).done_ms()
    new = sorted(set(os.listdir(store)) - before)
    time.sleep(0.5)  # the store watch's own settling after the add
    if not new:
        return added, None
    outside = os.path.join(env["HOME"], "removed")
    removed = Drawing(geometry_bin, desk, window,
                      lambda: os.rename(os.path.join(store, new[-1]), outside)).done_ms()
    subprocess.run(["rm", "-rf", outside], check=True)
    os.unlink(source)
    return added, removed


def spread(values):
    """min/median/max of the values there are."""
    values = [v for v in values if v is not None]
    if not values:
        return "n/a"
    return f"{min(values):.2f}/{statistics.median(values):.2f}/{max(values):.2f}x"


def paired(runs, base_runs, key):
    """Each round's figure against the baseline's in the same round."""
    ratios = []
    for r, b in zip(runs, base_runs):
        if r.get(key) is not None and b.get(key):
            ratios.append(r[key] / b[key])
    return ratios


def median(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None


def fmt(value, unit, digits=1):
    return "n/a" if value is None else f"{value:.{digits}f} {unit}"


def verdict(value, base, goal):
    if value is None or base is None or base == 0:
        return "n/a"
    ratio = value / base
    return f"{ratio:.2f}x ({'ok' if ratio <= goal else 'NOT MET'}, goal <= {goal}x)"


def run(args):
    build = os.path.abspath(args.build)
    tessel_bin = os.path.abspath(args.tessel) if args.tessel else os.path.join(build, "app", "tessel")
    map_probe_bin = os.path.join(build, "bench", "views", "tessel_bench_map_probe")
    geometry_bin = os.path.join(build, "bench", "idle", "tessel_bench_geometry_probe")
    tiles_bin = os.path.join(build, "bench", "views", "tessel_bench_tiles_probe")
    programs = [tessel_bin] + ([os.path.abspath(args.other)] if args.other else [])
    for path in programs + [map_probe_bin, geometry_bin, tiles_bin]:
        if not os.access(path, os.X_OK):
            sys.exit(f"run.sh: {path} is missing; build it first")
    counts = [int(c) for c in args.counts.split(",")]
    if counts[0] != 0:
        counts.insert(0, 0)

    print(f"desktop: Xvfb {SCREEN_SIZE[0]}x{SCREEN_SIZE[1]}, openbox, tint2 tray, no compositor")
    for k, program in enumerate(programs):
        print(f"program {k + 1}: {program}")
    results = {(k, count): [] for k in range(len(programs)) for count in counts}
    with Desktop() as desk:
        envs = {}
        references = {}
        for count in counts:
            envs[count] = idle_bench.private_env(desk, f"shelf-{count}")
            began = time.monotonic()
            fill_store(envs[count], count)
            for k, program in enumerate(programs):
                # Unmeasured: fills the thumbnail cache, as an earlier run
                # would have, and records the first row of the fully listed
                # card.
                proc, _ = start_tessel(desk, program, map_probe_bin, envs[count],
                                       f"warm-{k}-{count}")
                try:
                    idle_bench.settle(proc, desk, minimum=1.0, quiet=1.0, limit=60.0)
                    if args.first:
                        panel = idle_bench.find_panel(desk, proc.pid)
                        if panel:
                            references[k, count] = os.path.join(desk.root, f"row-{k}-{count}")
                            record_first_row(desk, tiles_bin, panel[0], references[k, count])
                finally:
                    stop(proc)
            print(f"  {count} items: store filled and warmed in {time.monotonic() - began:.1f} s")
        for round_ in range(args.rounds):
            for count in counts:
                for k, program in enumerate(programs):
                    bins = (program, map_probe_bin, geometry_bin, tiles_bin)
                    results[k, count].append(one_run(desk, bins, envs[count], count, args.timeout,
                                                     adds=not args.no_adds,
                                                     reference=references.get((k, count))))
            print(f"  round {round_ + 1} of {args.rounds} done")

    print()
    print(f"medians of {args.rounds} rounds; [min/median/max over the rounds of each round's "
          f"ratio against the empty shelf of the same round]"
          + ("; {min/median/max of each round's ratio against program 1 of the same round}"
             if len(programs) > 1 else ""))
    add_base = args.add_base if args.add_base in counts else counts[0]
    for k, program in enumerate(programs):
        if len(programs) > 1:
            print(f"program {k + 1}: {program}")
        for count in counts:
            report(results, k, count, add_base, len(programs) > 1)
    return 0


def report(results, k, count, add_base, compare):
    runs = results[k, count]
    base_runs = results[k, 0]
    add_runs = results[k, add_base]
    first_runs = results[0, count]
    notes = sorted({r["note"] for r in runs if "note" in r})
    start = median(r.get("start") for r in runs)
    opened = median(r.get("open") for r in runs)
    first = median(r.get("first") for r in runs)
    rss_closed = median(r.get("rss_closed") for r in runs)
    rss_open = median(r.get("rss_open") for r in runs)
    added = median(r.get("add") for r in runs)
    removed = median(r.get("remove") for r in runs)
    intervals = [i for r in runs for i in r.get("intervals", [])]
    share = smooth_share(intervals)
    sizes = sorted({r["open_rect"][2:] for r in runs if "open_rect" in r})

    def against(key, base=base_runs, skip=0):
        own = "" if count == skip else f" [{spread(paired(runs, base, key))}]"
        other = (f" {{{spread(paired(runs, first_runs, key))}}}" if compare and k > 0 else "")
        return own + other
    print(f"{count:6d} items: start-up to the mapped tab {fmt(start, 'ms')}" + against("start")
          + f" (goal <= {1.2 if count <= 10000 else TIME_RATIO_GOAL}x)")
    if any(r.get("first") is not None for r in runs) or any("first" in r for r in runs):
        print(f"              start-up to the first screenful in the card opened at once "
              f"{fmt(first, 'ms')}" + against("first"))
    print(f"              click to the fully drawn open card {fmt(opened, 'ms')}"
          + against("open")
          + (f", open size {', '.join(f'{w}x{h}' for w, h in sizes)}" if sizes else ""))
    print(f"              RSS closed {fmt(rss_closed and rss_closed / 1024, 'MB')}"
          + against("rss_closed") + f", open {fmt(rss_open and rss_open / 1024, 'MB')}"
          + against("rss_open") + f" (goal <= {RSS_RATIO_GOAL}x)")
    if added is not None or removed is not None:
        print(f"              one add to its drawing {fmt(added, 'ms')}"
              + against("add", add_runs, add_base)
              + f"; one removal {fmt(removed, 'ms')}" + against("remove", add_runs, add_base)
              + ("" if count == add_base else
                 f" (against {add_base} items; goal 1 +- {ADD_SPREAD_GOAL})"))
    if intervals:
        ordered = sorted(intervals)
        print(f"              slide: {len(intervals)} frame intervals over the rounds, "
              f"{share * 100:.0f} % within {TICK_MS:.1f} +- {FRAME_SLACK_MS:g} ms "
              f"(median {statistics.median(ordered):.1f} ms, max {ordered[-1]:.1f} ms)"
              + (f" [goal >= {SMOOTH_SHARE_GOAL * 100:.0f} %: "
                 f"{'ok' if share >= SMOOTH_SHARE_GOAL else 'NOT MET'}]" if count == 1000 else ""))
    else:
        print("              slide: no frames seen")
    each = [(r.get("start"), r.get("first"), r.get("rss_closed")) for r in runs]
    print("              each round: start-up, first screenful, RSS: "
          + "; ".join(f"{fmt(a, 'ms', 0)}, {fmt(f, 'ms', 0)}, {fmt(m and m / 1024, 'MB', 1)}"
                      for a, f, m in each))
    for note in notes:
        print(f"              note: {note}")


def main(argv=None):
    parser = argparse.ArgumentParser(prog="bench/views/run.sh")
    parser.add_argument("build", nargs="?", default=os.path.join(REPO, "build"))
    parser.add_argument("--tessel", help="the program to measure (default: build/app/tessel)")
    parser.add_argument("--other", help="a second build of the program, measured in the same "
                        "rounds and compared with the first")
    parser.add_argument("--no-adds", action="store_true",
                        help="leave out the adds and removals (they take most of a round)")
    parser.add_argument("--no-first", dest="first", action="store_false",
                        help="leave out the start-up to the first screenful")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--counts", default="0,1000,10000,100000,300000")
    parser.add_argument("--add-base", type=int, default=1000,
                        help="the shelf the adds and removals are measured against (default 1000)")
    parser.add_argument("--timeout", type=float, default=20.0,
                        help="longest wait for an opening, in seconds (default 20)")
    args = parser.parse_args(argv)
    try:
        return run(args)
    except DesktopError as e:
        print(f"run.sh: {e}", file=sys.stderr)
        return 1


if __name__ == "__main__":
    sys.exit(main())
