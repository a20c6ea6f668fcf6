"""Idle cost and slide smoothness of tessel on a private virtual desktop.

Run through bench/idle/run.sh.  Measures on one desktop, each program with
its own fresh HOME and XDG folders (so an empty store):

- CPU time (utime + stime) and context switches over a quiet window, for
  the baseline (an empty Qt program with a tray icon), for tessel closed and
  for tessel open.  A timer left running shows up as switches: 1/120 s is
  about 1200 in 10 s;
- resident memory (VmRSS, and Pss / private from smaps_rollup) at rest;
- the slide: every change of the panel window's rectangle, timestamped from
  outside by tessel_bench_geometry_probe, while the panel opens and closes.

Anything that cannot be measured yet (no panel window, a panel that does not
move) is reported as such; no figure is ever filled in.
"""

import argparse
import os
import re
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(REPO, "tests", "e2e"))

from desktop import Desktop, DesktopError, SCREEN_SIZE, wait_until  # noqa: E402

CLOCK_TICKS = os.sysconf("SC_CLK_TCK")
TRAY_HEIGHT = 32            # the tint2 panel of Desktop, along the bottom edge
TICK_S = 1 / 120
SLIDE_S = 0.38              # opening by click and closing
# "No timer at rest": fewer than one extra wakeup per second than the baseline.
EXTRA_SWITCHES_PER_S = 1.0
CPU_AT_REST_S = 0.02        # over the whole window
RSS_RATIO_GOAL = 1.3


# --- /proc -------------------------------------------------------------------

def _read(path):
    with open(path, encoding="ascii", errors="replace") as f:
        return f.read()


def cpu_seconds(pid):
    stat = _read(f"/proc/{pid}/stat")
    fields = stat[stat.rindex(")") + 2:].split()
    # fields[0] is field 3 (state); utime and stime are fields 14 and 15.
    return (int(fields[11]) + int(fields[12])) / CLOCK_TICKS


def _switches(status_text):
    values = dict(re.findall(r"^(\w+):\s+(\d+)", status_text, re.M))
    return int(values["voluntary_ctxt_switches"]) + int(values["nonvoluntary_ctxt_switches"])


def context_switches(pid):
    """(main thread, every thread alive now, number of threads)."""
    main = _switches(_read(f"/proc/{pid}/status"))
    total, threads = 0, 0
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            total += _switches(_read(f"/proc/{pid}/task/{tid}/status"))
            threads += 1
        except OSError:
            pass  # the thread ended while we looked
    return main, total, threads


def memory_kb(pid):
    status = dict(re.findall(r"^(\w+):\s+(\d+) kB", _read(f"/proc/{pid}/status"), re.M))
    rollup = dict(re.findall(r"^(\w+):\s+(\d+) kB", _read(f"/proc/{pid}/smaps_rollup"), re.M))
    return {
        "rss": int(status["VmRSS"]),
        "pss": int(rollup.get("Pss", 0)),
        # Written pages only this process holds: its own heap, stacks and
        # relocations.  Private_Clean and Pss depend on which other programs
        # on the machine map the same libraries, so they are not compared.
        "own": int(rollup.get("Private_Dirty", 0)),
    }


class Sample:
    def __init__(self, proc, seconds):
        self.seconds = seconds
        cpu0, (main0, all0, threads0) = cpu_seconds(proc.pid), context_switches(proc.pid)
        time.sleep(seconds)
        if not proc.alive():
            raise DesktopError(f"{proc.name} exited during the measurement")
        cpu1, (main1, all1, threads1) = cpu_seconds(proc.pid), context_switches(proc.pid)
        self.cpu = cpu1 - cpu0
        self.main_switches = main1 - main0
        # Threads that ended in between take their counts with them; say so.
        self.all_switches = all1 - all0
        self.threads = (threads0, threads1)

    def describe(self):
        threads = (f"{self.threads[1]} threads" if self.threads[0] == self.threads[1]
                   else f"threads {self.threads[0]} -> {self.threads[1]}, total approximate")
        return (f"{self.cpu:.3f} s / {self.seconds:g} s, {self.main_switches} context switches "
                f"(main thread; {self.all_switches} over {threads})")


def rest_verdict(sample, baseline):
    allowed = baseline.all_switches + EXTRA_SWITCHES_PER_S * sample.seconds
    if sample.cpu <= CPU_AT_REST_S and sample.all_switches <= allowed:
        return "ok"
    rate = (sample.all_switches - baseline.all_switches) / sample.seconds
    return f"NOT MET: {rate:.0f} wakeups/s above the baseline"


# --- programs on the desktop -------------------------------------------------

def private_env(desk, name):
    """HOME and XDG folders of one program, fresh and empty."""
    root = os.path.join(desk.root, "programs", name)
    env = {}
    for var, rel in (("HOME", ""), ("XDG_CONFIG_HOME", ".config"),
                     ("XDG_DATA_HOME", ".local/share"), ("XDG_CACHE_HOME", ".cache"),
                     ("XDG_STATE_HOME", ".local/state")):
        path = os.path.join(root, rel)
        os.makedirs(path, mode=0o700, exist_ok=True)
        env[var] = path
    return env


def windows_of(desk, pid, visible=True):
    return desk.find_windows(pid=pid, visible=visible)


def in_tray(rect):
    return rect.y >= SCREEN_SIZE[1] - TRAY_HEIGHT


def settle(proc, desk, wait_windows=10.0, minimum=3.0, quiet=1.0, limit=15.0):
    """Waits until proc has a window (or wait_windows passed), at least
    minimum seconds after its start, and until it used no CPU for quiet
    seconds (giving up after limit).  Returns a note of what happened."""
    started = time.monotonic()
    notes = []
    try:
        wait_until(lambda: not proc.alive() or windows_of(desk, proc.pid, visible=False),
                   wait_windows, 0.1, f"a window of {proc.name}")
    except TimeoutError:
        notes.append(f"no window after {wait_windows:g} s")
    if not proc.alive():
        raise DesktopError(f"{proc.name} exited at start (status {proc.poll()}):\n"
                           + proc.stderr_text()[-2000:])
    time.sleep(max(0.0, minimum - (time.monotonic() - started)))
    last = cpu_seconds(proc.pid)
    quiet_since = time.monotonic()
    while time.monotonic() - quiet_since < quiet:
        if time.monotonic() - started > limit:
            notes.append(f"still using CPU after {limit:g} s")
            break
        time.sleep(0.1)
        now = cpu_seconds(proc.pid)
        if now != last:
            last, quiet_since = now, time.monotonic()
    notes.append(f"settled after {time.monotonic() - started:.1f} s")
    return "; ".join(notes)


def park_pointer(desk):
    # Away from every window we look at, so that no hover or leave event
    # falls into a measuring window.
    desk.xdotool("mousemove", SCREEN_SIZE[0] // 3, SCREEN_SIZE[1] // 3)
    time.sleep(1.0)


def describe_windows(desk, pid):
    found = []
    for w in windows_of(desk, pid, visible=False):
        try:
            r = desk.window_geometry(w)
        except DesktopError:
            continue
        found.append(f"0x{w:x} {r.width}x{r.height}+{r.x}+{r.y}")
    return ", ".join(found) or "none"


def find_panel(desk, pid):
    """The panel: a visible window of tessel on the right screen edge, not
    the tray icon.  None when there is no such window."""
    candidates = set(windows_of(desk, pid))
    candidates |= set(desk.find_windows(class_name="^tessel$"))
    best = None
    for w in candidates:
        try:
            r = desk.window_geometry(w)
        except DesktopError:
            continue
        if in_tray(r) or r.x + r.width != SCREEN_SIZE[0]:
            continue
        if best is None or r.width * r.height > best[1].width * best[1].height:
            best = (w, r)
    return best


def find_tray_icon(desk, pid):
    for w in windows_of(desk, pid):
        try:
            r = desk.window_geometry(w)
        except DesktopError:
            continue
        if in_tray(r) and r.width <= TRAY_HEIGHT:
            return w, r
    return None


# --- the slide ---------------------------------------------------------------

class GeometryWatch:
    """What the geometry probe saw of a window while an action ran: each new
    rectangle with its time, each paint (when asked for) and how the watch
    ended."""

    def __init__(self, probe_bin, desk, probe_args, action, timeout_s):
        proc = subprocess.Popen([probe_bin, *probe_args], env=desk.env,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        ready = proc.stdout.readline().split()
        if not ready or ready[0] != "ready":
            proc.kill()
            raise DesktopError("geometry probe did not start: " + proc.stderr.read().strip())
        self.start_rect = tuple(map(int, ready[1:5]))
        self.action_ns = time.monotonic_ns()
        action()
        out, _err = proc.communicate(timeout=timeout_s)
        self.changes = []   # (ns, (x, y, w, h))
        self.paints = []    # ns
        self.end = "?"
        for line in out.splitlines():
            parts = line.split()
            if parts and parts[0] == "change":
                self.changes.append((int(parts[1]), tuple(map(int, parts[2:6]))))
            elif parts and parts[0] == "paint":
                self.paints.append(int(parts[1]))
            elif parts and parts[0] == "end":
                self.end = " ".join(parts[1:])

    @property
    def end_rect(self):
        return self.changes[-1][1] if self.changes else self.start_rect

    def frames(self):
        """Times of the frames.  One new rectangle reaches us as several
        notices (the window manager moves its frame, then resizes the
        client, then sends a synthetic notice), up to about a millisecond
        apart: changes within 2 ms of a frame's first one belong to it."""
        times = []
        for ns, _ in self.changes:
            if not times or ns - times[-1] > 2_000_000:
                times.append(ns)
        return times


class Slide(GeometryWatch):
    """The rectangles the probe saw while an action ran, with timestamps."""

    def __init__(self, probe_bin, desk, window, action):
        super().__init__(probe_bin, desk, [str(window), "4", "0.6"], action, 10)

    def report(self, label, trace=False):
        if not self.changes:
            print(f"slide, {label}: the panel did not move "
                  f"(stayed {fmt_rect(self.start_rect)})")
            return
        frames = self.frames()
        intervals = [(b - a) / 1e6 for a, b in zip(frames, frames[1:])]
        first = (frames[0] - self.action_ns) / 1e6
        span = (frames[-1] - frames[0]) / 1e9
        print(f"slide, {label}: {fmt_rect(self.start_rect)} -> {fmt_rect(self.end_rect)}, "
              f"{len(frames)} frames over {span:.3f} s (goal {SLIDE_S} s, about "
              f"{round(SLIDE_S / TICK_S)} frames at 120 Hz); first frame {first:.1f} ms after "
              f"the action was sent")
        print("  (the span runs from the first to the last visible change; the eased "
              "slide's first and last ticks move the panel by less than a pixel)")
        if intervals:
            ordered = sorted(intervals)
            p95 = ordered[min(len(ordered) - 1, max(0, round(0.95 * len(ordered)) - 1))]
            worst = intervals.index(ordered[-1])
            print(f"  frame interval: median {statistics.median(ordered):.1f} ms, "
                  f"95th percentile {p95:.1f} ms, max {ordered[-1]:.1f} ms "
                  f"(before frame {worst + 2}), min {ordered[0]:.1f} ms "
                  f"(target {TICK_S * 1000:.1f} ms)")
        if trace:
            for ns, r in self.changes:
                print(f"    {(ns - self.action_ns) / 1e6:8.1f} ms  {fmt_rect(r)}")


def fmt_rect(r):
    x, y, w, h = r
    return f"{w}x{h}+{x}+{y}"


# --- the run -----------------------------------------------------------------

def mb(kb):
    return kb / 1024


def run(build, seconds, compositor, trace):
    tessel_bin = os.path.join(build, "app", "tessel")
    baseline_bin = os.path.join(build, "bench", "idle", "tessel_bench_empty_tray")
    probe_bin = os.path.join(build, "bench", "idle", "tessel_bench_geometry_probe")
    for path in (baseline_bin, probe_bin):
        if not os.access(path, os.X_OK):
            sys.exit(f"run.sh: build {os.path.basename(path)} first ({path} missing)")
    if not os.access(tessel_bin, os.X_OK):
        sys.exit(f"run.sh: build tessel first ({tessel_bin} missing)")

    print(f"desktop: Xvfb {SCREEN_SIZE[0]}x{SCREEN_SIZE[1]}, openbox, tint2 tray, "
          + ("picom (xrender)" if compositor else "no compositor"))
    with Desktop(compositor=compositor) as desk:
        # The baseline, measured alone, then left running beside tessel so
        # that the two memory figures are read with the same neighbours.
        base = desk.spawn([baseline_bin], name="baseline", env=private_env(desk, "baseline"))
        note = settle(base, desk)
        tray = find_tray_icon(desk, base.pid)
        print(f"baseline: {note}; tray icon "
              + ("docked" if tray else "NOT docked (windows: "
                 + describe_windows(desk, base.pid) + ")"))
        park_pointer(desk)
        base_rest = Sample(base, seconds)
        print(f"cpu at rest:               baseline {base_rest.describe()}")

        # tessel, closed.
        tessel = desk.spawn([tessel_bin], name="tessel", env=private_env(desk, "tessel"))
        try:
            note = settle(tessel, desk)
        except DesktopError as e:
            print(f"tessel: {e}")
            return 1
        panel = find_panel(desk, tessel.pid)
        tray = find_tray_icon(desk, tessel.pid)
        print(f"tessel: {note}; tray icon {'docked' if tray else 'not found'}; panel "
              + (f"0x{panel[0]:x} {panel[1].width}x{panel[1].height}+{panel[1].x}+{panel[1].y}"
                 if panel else "not found"))
        if not panel:
            print(f"  tessel's windows: {describe_windows(desk, tessel.pid)}")
        park_pointer(desk)
        closed = Sample(tessel, seconds)
        # Both read at the same moment, with the same neighbours.
        mem, base_mem = memory_kb(tessel.pid), memory_kb(base.pid)
        label = "closed:      " if panel else "(no panel window found):"
        print(f"cpu at rest, {label} tessel {closed.describe()} (goal: no ticks: "
              f"{rest_verdict(closed, base_rest)})")
        print(f"memory idle: tessel {mb(mem['rss']):.1f} MB RSS, baseline {mb(base_mem['rss']):.1f} MB, "
              f"ratio {mem['rss'] / base_mem['rss']:.2f} (goal <= {RSS_RATIO_GOAL}: "
              f"{'ok' if mem['rss'] <= RSS_RATIO_GOAL * base_mem['rss'] else 'NOT MET'})"
              + ("" if panel else " [no panel window found]"))
        print(f"  own (private dirty): tessel {mb(mem['own']):.1f} MB, baseline "
              f"{mb(base_mem['own']):.1f} MB; pss: tessel {mb(mem['pss']):.1f} MB, "
              f"baseline {mb(base_mem['pss']):.1f} MB")

        if not panel:
            print("cpu at rest, open:         no panel window found, so it cannot be opened")
            print("slide: no panel window found, nothing to measure")
            return 0

        # Open it: a click on the tab (flush with the panel's right edge,
        # vertically centred), else "Toggle Shelf" from the tray menu.
        window, rect = panel
        tab = (rect.x + rect.width - 10, rect.y + rect.height // 2)
        opening = Slide(probe_bin, desk, window,
                        lambda: desk.xdotool("mousemove", *tab, "click", "1"))
        how = "click on the tab"
        if not opening.changes and tray:
            print("open: a click on the tab did not move the panel; trying the tray menu")
            opening = Slide(probe_bin, desk, window, lambda: toggle_from_menu(desk, tray))
            how = "\"Toggle Shelf\" from the tray menu"
        opening.report(f"opening ({how})", trace)
        opened = opening.changes and opening.end_rect[2] > rect.width
        if not opened:
            print("cpu at rest, open:         the panel could not be opened "
                  f"(it is {fmt_rect(opening.end_rect)})")
            return 0
        park_pointer(desk)
        after = desk.window_geometry(window)
        if (after.x, after.y, after.width, after.height) != opening.end_rect:
            print(f"  note: panel moved again after the slide: now {fmt_rect((after.x, after.y, after.width, after.height))}")
        is_open = Sample(tessel, seconds)
        print(f"cpu at rest, open:         tessel {is_open.describe()} (goal: no ticks: "
              f"{rest_verdict(is_open, base_rest)})")
        mem_open, base_mem = memory_kb(tessel.pid), memory_kb(base.pid)
        print(f"memory open: tessel {mb(mem_open['rss']):.1f} MB RSS "
              f"(ratio {mem_open['rss'] / base_mem['rss']:.2f} to the baseline), "
              f"own {mb(mem_open['own']):.1f} MB")

        # Close it again with Escape, which the shelf holds while open.
        closing = Slide(probe_bin, desk, window, lambda: desk.xdotool("key", "Escape"))
        closing.report("closing (Escape)", trace)
        if not closing.changes:
            print("  (Escape did not close the panel)")
            return 0
        # The slide's timer must stop at the end of every slide, not only
        # of the first one.
        park_pointer(desk)
        again = Sample(tessel, seconds)
        print(f"cpu at rest, closed again: tessel {again.describe()} (goal: no ticks: "
              f"{rest_verdict(again, base_rest)})")
        return 0


def toggle_from_menu(desk, tray):
    window, rect = tray
    before = set(desk.find_windows(class_name="^tessel$"))
    desk.xdotool("mousemove", *rect.center, "click", "3")
    try:
        wait_until(lambda: set(desk.find_windows(class_name="^tessel$")) - before, 3, 0.05,
                   "the tray menu")
    except TimeoutError:
        print("  the tray menu did not appear")
        return
    # About, then Toggle Shelf: the menu's own keyboard grab takes the keys.
    desk.xdotool("key", "--delay", "80", "Down", "Down", "Return")


def main(argv=None):
    parser = argparse.ArgumentParser(prog="bench/idle/run.sh")
    parser.add_argument("build", nargs="?", default=os.path.join(REPO, "build"))
    parser.add_argument("--seconds", type=float, default=10.0,
                        help="length of each measuring window (default 10)")
    parser.add_argument("--compositor", action="store_true",
                        help="run picom as well (default: no compositor)")
    parser.add_argument("--trace", action="store_true",
                        help="also list every rectangle the slides went through")
    args = parser.parse_args(argv)
    try:
        return run(os.path.abspath(args.build), args.seconds, args.compositor, args.trace)
    except DesktopError as e:
        print(f"run.sh: {e}", file=sys.stderr)
        return 1


if __name__ == "__main__":
    sys.exit(main())
