"""Start-up to the mapped tab: GNOME Shell (with Tessel's extension) against
sway, in paired rounds, each on a fresh headless desktop started before the
clock runs.

The clock runs from the spawn of tessel to the moment its first surface is
on an output: the compositor's wl_surface.enter, which both send when they
map a surface, read from tessel's own protocol log (WAYLAND_DEBUG=1, the
same overhead under both). Under GNOME Shell the extension moves the window
to the edge before the frame that shows it.
"""

import argparse
import os
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(SOURCE, "tests", "e2e"))
os.environ["TESSEL_SOURCE_DIR"] = SOURCE  # where the desktop finds Tessel's extension

from gnome_shell_desktop import GnomeShellDesktop  # noqa: E402
from wayland_desktop import SwayDesktop  # noqa: E402


SETTLE = 3.0  # seconds

class BareSway(SwayDesktop):
    """sway without the tests' input devices: nothing is clicked here."""

    def _start_input(self):
        pass


def mapped_after(desktop, tessel_bin, extra_env, timeout=30.0):
    copy = desktop.runnable_tessel(tessel_bin)
    start = time.monotonic()
    proc = desktop.spawn([copy], name="tessel", env={"WAYLAND_DEBUG": "1", **extra_env})
    deadline = start + timeout
    while time.monotonic() < deadline:
        text = proc.stderr_text()
        if ".enter(wl_output@" in text:
            elapsed = time.monotonic() - start
            proc.stop()
            return elapsed
        if not proc.alive():
            break
        time.sleep(0.002)
    raise RuntimeError(f"tessel's surface was not mapped:\n{proc.stderr_text()[-2000:]}")


def one(kind, tessel_bin, extra_env):
    desktop = GnomeShellDesktop() if kind == "gnome-shell" else BareSway()
    with desktop:
        # A session a user starts a program in has finished starting: the
        # Shell's first banners and animations are over (the same wait for both).
        time.sleep(SETTLE)
        return mapped_after(desktop, tessel_bin, extra_env)


def summary(values):
    return (f"min {min(values) * 1000:7.1f} ms  median {statistics.median(values) * 1000:7.1f} ms  "
            f"max {max(values) * 1000:7.1f} ms")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default=os.path.join(SOURCE, "build"))
    parser.add_argument("--rounds", type=int, default=7)
    # As a user's machine has it: Debian installs Qt's GTK 3 theme plugin
    # with Qt (a recommended package), e.g. QT_PLUGIN_PATH=<its unpacked
    # plugins folder>; given to tessel under both desktops.
    parser.add_argument("--env", action="append", default=[], metavar="NAME=VALUE")
    args = parser.parse_args()
    extra_env = dict(item.split("=", 1) for item in args.env)
    tessel_bin = os.path.join(os.path.abspath(args.build), "app", "tessel")
    missing = GnomeShellDesktop.missing() + BareSway.missing()
    if missing:
        sys.exit(f"not installed: {', '.join(missing)}")
    times = {"gnome-shell": [], "sway": []}
    ratios = []
    for round_ in range(args.rounds):
        # Alternate which goes first, so neither always meets a warm cache.
        order = ["gnome-shell", "sway"] if round_ % 2 == 0 else ["sway", "gnome-shell"]
        pair = {kind: one(kind, tessel_bin, extra_env) for kind in order}
        for kind, value in pair.items():
            times[kind].append(value)
        ratios.append(pair["gnome-shell"] / pair["sway"])
        print(f"round {round_ + 1}: gnome-shell {pair['gnome-shell'] * 1000:.1f} ms, "
              f"sway {pair['sway'] * 1000:.1f} ms, ratio {ratios[-1]:.2f}", flush=True)
    print(f"start-up to the mapped tab, {args.rounds} paired rounds:")
    print(f"  gnome-shell  {summary(times['gnome-shell'])}")
    print(f"  sway         {summary(times['sway'])}  (baseline)")
    print(f"  ratio        min {min(ratios):.2f}  median {statistics.median(ratios):.2f}  "
          f"max {max(ratios):.2f}  (goal: at most 1.3)")


if __name__ == "__main__":
    main()
