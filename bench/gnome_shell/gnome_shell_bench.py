"""Start-up to the mapped tab: GNOME Shell (with Tessel's extension) against
sway, in paired rounds, each on a fresh headless desktop started before the
clock runs.

The clock runs from the spawn of tessel to the moment its first surface is
on an output: the compositor's wl_surface.enter, which both send when they
map a surface, read from tessel's own protocol log (WAYLAND_DEBUG=1, the
same overhead under both). Under GNOME Shell the extension moves the window
to the edge before the frame that shows it.

Beside it, from the same log: when tessel commits its first buffer (tessel's
own start-up, up to the compositor's answer to the first commit, which
xdg-shell makes it wait for) and how long the compositor takes from there
to show it (sway at once; mutter at its next frame).
"""

import argparse
import os
import re
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(SOURCE, "tests", "e2e"))
os.environ["TESSEL_SOURCE_DIR"] = SOURCE  # where the desktop finds Tessel's extension

import gnome_shell_desktop  # noqa: E402
from gnome_shell_desktop import GnomeShellDesktop  # noqa: E402
from wayland_desktop import SwayDesktop  # noqa: E402


SETTLE = 3.0  # seconds

class BareSway(SwayDesktop):
    """sway without the tests' input devices: nothing is clicked here."""

    def _start_input(self):
        pass


PROTOCOL_LINE = re.compile(r"^\[\s*(\d+)\.(\d+)\]\s*(.*)$", re.M)


def log_times(text, spawned):
    """Milliseconds from the spawn to tessel's first buffer and to the
    compositor's enter, from WAYLAND_DEBUG's stamps (the wall clock's
    microseconds, kept to 32 bits, printed as milliseconds)."""
    base = (int(spawned * 1e6) % 2**32) / 1000
    first_buffer = enter = None
    for m in PROTOCOL_LINE.finditer(text):
        at = int(m.group(1)) + int(m.group(2)) / 1000 - base
        if at < -2**31 / 1000:
            at += 2**32 / 1000
        if first_buffer is None and ".attach(wl_buffer@" in m.group(3):
            first_buffer = at
        if ".enter(wl_output@" in m.group(3):
            enter = at
            break
    return first_buffer, enter


def mapped_after(desktop, tessel_bin, extra_env, timeout=30.0):
    copy = desktop.runnable_tessel(tessel_bin)
    spawned = time.time()
    start = time.monotonic()
    proc = desktop.spawn([copy], name="tessel", env={"WAYLAND_DEBUG": "1", **extra_env})
    deadline = start + timeout
    while time.monotonic() < deadline:
        text = proc.stderr_text()
        if ".enter(wl_output@" in text:
            elapsed = time.monotonic() - start
            proc.stop()
            first_buffer, enter = log_times(text, spawned)
            return elapsed, first_buffer, enter
        if not proc.alive():
            break
        time.sleep(0.002)
    raise RuntimeError(f"tessel's surface was not mapped:\n{proc.stderr_text()[-2000:]}")


def source_of(build):
    """The checkout a build was made from: its extension goes with it."""
    with open(os.path.join(build, "CMakeCache.txt")) as cache:
        for line in cache:
            if line.startswith("CMAKE_HOME_DIRECTORY:"):
                return line.split("=", 1)[1].strip()
    return SOURCE


def one(kind, tessel_bin, extra_env, attempts=2):
    build = os.path.dirname(os.path.dirname(tessel_bin))
    gnome_shell_desktop.SOURCE = source_of(build)
    for attempt in range(attempts):
        desktop = GnomeShellDesktop() if kind == "gnome-shell" else BareSway()
        try:
            with desktop:
                # A session a user starts a program in has finished starting: the
                # Shell's first banners and animations are over (the same wait for both).
                time.sleep(SETTLE)
                return mapped_after(desktop, tessel_bin, extra_env)
        except RuntimeError as e:
            # Said, not hidden: a desktop that lost its start is taken again once.
            print(f"{kind}: not measured ({str(e).splitlines()[-1][:200]})", file=sys.stderr, flush=True)
            if attempt + 1 == attempts:
                raise


def summary(values, unit=1000):
    return (f"min {min(values) * unit:7.1f} ms  median {statistics.median(values) * unit:7.1f} ms  "
            f"max {max(values) * unit:7.1f} ms")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default=os.path.join(SOURCE, "build"))
    parser.add_argument("--rounds", type=int, default=7)
    # Another build (e.g. main's) measured in the same rounds, each of its
    # pairs beside this build's, so that two versions compare on one load.
    parser.add_argument("--against", metavar="BUILD")
    # As a user's machine has it: Debian installs Qt's GTK 3 theme plugin
    # with Qt (a recommended package), e.g. QT_PLUGIN_PATH=<its unpacked
    # plugins folder>; given to tessel under both desktops.
    parser.add_argument("--env", action="append", default=[], metavar="NAME=VALUE")
    args = parser.parse_args()
    extra_env = dict(item.split("=", 1) for item in args.env)
    builds = {"this": args.build}
    if args.against:
        builds["against"] = args.against
    binaries = {name: os.path.join(os.path.abspath(path), "app", "tessel")
                for name, path in builds.items()}
    missing = GnomeShellDesktop.missing() + BareSway.missing()
    if missing:
        sys.exit(f"not installed: {', '.join(missing)}")
    kinds = ("gnome-shell", "sway")
    times = {name: {kind: [] for kind in kinds} for name in builds}
    buffers = {name: {kind: [] for kind in kinds} for name in builds}
    showing = {name: {kind: [] for kind in kinds} for name in builds}
    ratios = {name: [] for name in builds}
    for round_ in range(args.rounds):
        # Alternate which goes first, so neither always meets a warm cache.
        order = list(kinds) if round_ % 2 == 0 else list(reversed(kinds))
        names = list(builds) if round_ % 2 == 0 else list(reversed(builds))
        for name in names:
            pair = {kind: one(kind, binaries[name], extra_env) for kind in order}
            for kind, (elapsed, first_buffer, enter) in pair.items():
                times[name][kind].append(elapsed)
                if first_buffer is not None and enter is not None:
                    buffers[name][kind].append(first_buffer)
                    showing[name][kind].append(enter - first_buffer)
            ratios[name].append(pair["gnome-shell"][0] / pair["sway"][0])
            label = f" {name}" if len(builds) > 1 else ""
            detail = ", ".join(
                f"{kind} {value[0] * 1000:.1f} ms" +
                (f" (first buffer {value[1]:.1f})" if value[1] is not None else "")
                for kind, value in pair.items())
            print(f"round {round_ + 1}{label}: {detail}, ratio {ratios[name][-1]:.2f}", flush=True)
    for name, path in builds.items():
        print(f"start-up to the mapped tab, {path}, {args.rounds} paired rounds:")
        print(f"  gnome-shell  {summary(times[name]['gnome-shell'])}")
        print(f"  sway         {summary(times[name]['sway'])}  (baseline)")
        r = ratios[name]
        print(f"  ratio        min {min(r):.2f}  median {statistics.median(r):.2f}  "
              f"max {max(r):.2f}  (goal: at most 1.3)")
        for kind in kinds:
            if buffers[name][kind]:
                print(f"  {kind:11s}  first buffer {summary(buffers[name][kind], 1)}; "
                      f"then shown after {summary(showing[name][kind], 1)}")


if __name__ == "__main__":
    main()
