"""The first opening of a shelf just started, for several builds of the
program in the same rounds: from the click on the tab to the fully drawn
open card (the last change of the panel's rectangle or the last drawing
into it, seen from outside by tessel_bench_geometry_probe --paints).

Run through bench/views/first_open.sh.  Each round starts every program
afresh (in an order that turns from round to round), twice, each time with
a HOME of its own for that program and way, a store of --items items and a
thumbnail cache filled by an unmeasured opening beforehand:

- click: the pointer comes onto the tab and clicks at once (one xdotool
  command), so nothing the program does when the pointer arrives can be
  done before the click;
- hover: the pointer rests on the tab for --hover seconds before the click,
  as a person's does; the time is taken from the click.

Each figure is given as min/median/max over the rounds, and for every
program after the first as each round's ratio to the first program's.
Figures that cannot be measured are reported as such, never filled in.
"""

import argparse
import os
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(REPO, "tests", "e2e"))
sys.path.insert(0, os.path.join(REPO, "bench", "idle"))

from desktop import Desktop, DesktopError  # noqa: E402
import idle_bench  # noqa: E402
import shelf_bench  # noqa: E402

WAYS = ("click", "hover")


def first_open(desk, bins, tessel_bin, env, way, hover_s, timeout_s):
    """(ms from the click to the fully drawn card, ms from the click to the
    slide's first step), or (None, None)."""
    _, map_probe_bin, geometry_bin = bins
    proc, _ = shelf_bench.start_tessel(desk, tessel_bin, map_probe_bin, env, f"tessel-{way}")
    try:
        idle_bench.settle(proc, desk, minimum=1.0, quiet=0.5, limit=30.0)
        panel = idle_bench.find_panel(desk, proc.pid)
        if not panel:
            return None, None
        window, rect = panel
        idle_bench.park_pointer(desk)
        tab = (rect.x + rect.width - 10, rect.y + rect.height // 2)
        if way == "hover":
            desk.xdotool("mousemove", *tab)
            time.sleep(hover_s)
            action = lambda: desk.xdotool("click", "1")  # noqa: E731
        else:
            action = lambda: desk.xdotool("mousemove", *tab, "click", "1")  # noqa: E731
        opening = shelf_bench.Opening(geometry_bin, desk, window, action, timeout_s)
        if not opening.opened():
            return None, None
        return opening.done_ms(), (opening.frames()[0] - opening.action_ns) / 1e6
    finally:
        shelf_bench.stop(proc)


def three(values, fmt="{:.1f}"):
    values = [v for v in values if v is not None]
    if not values:
        return "n/a"
    return "/".join(fmt.format(v) for v in (min(values), statistics.median(values), max(values)))


def run(args):
    build = os.path.abspath(args.build)
    tessels = [os.path.abspath(t) for t in (args.tessel or [os.path.join(build, "app", "tessel")])]
    map_probe_bin = os.path.join(build, "bench", "views", "tessel_bench_map_probe")
    geometry_bin = os.path.join(build, "bench", "idle", "tessel_bench_geometry_probe")
    for path in tessels + [map_probe_bin, geometry_bin]:
        if not os.access(path, os.X_OK):
            sys.exit(f"first_open.sh: {path} is missing; build it first")
    bins = (None, map_probe_bin, geometry_bin)
    print(f"desktop: Xvfb, openbox, tint2 tray, no compositor; {args.items} items; "
          f"hover {args.hover:g} s")
    for i, t in enumerate(tessels):
        print(f"program {i + 1}: {t}")
    # results[way][program] = ms per round; first[way][program] the same
    # to the slide's first step
    results = {way: [[] for _ in tessels] for way in WAYS}
    first = {way: [[] for _ in tessels] for way in WAYS}
    with Desktop() as desk:
        # One HOME per program and way, its store filled once and opened
        # once unmeasured: the thumbnail cache is then full, as it is for a
        # shelf that has run before.
        envs = {}
        for p, tessel in enumerate(tessels):
            for way in WAYS:
                envs[p, way] = idle_bench.private_env(desk, f"open-{way}-{p}")
                shelf_bench.fill_store(envs[p, way], args.items)
                first_open(desk, bins, tessel, envs[p, way], "click", args.hover, args.timeout)
        for round_ in range(args.rounds):
            order = list(range(len(tessels)))
            order = order[round_ % len(order):] + order[:round_ % len(order)]
            for p in order:
                for way in WAYS:
                    env = envs[p, way]
                    done, step = first_open(desk, bins, tessels[p], env, way, args.hover,
                                            args.timeout)
                    results[way][p].append(done)
                    first[way][p].append(step)
            print(f"  round {round_ + 1} of {args.rounds} done", flush=True)

    print()
    print("first open, click to the fully drawn card, ms, min/median/max over the rounds; "
          "ratio: each round's against program 1's")
    for way in WAYS:
        for label, table in (("fully drawn", results), ("first step of the slide", first)):
            print(f"{way}, to the {label}:")
            for p, times in enumerate(table[way]):
                line = f"  program {p + 1}: {three(times)} ms"
                if p > 0:
                    ratios = [a / b for a, b in zip(times, table[way][0]) if a and b]
                    line += f"; ratio {three(ratios, '{:.2f}')} (n={len(ratios)})"
                print(line)
    return 0


def main(argv=None):
    parser = argparse.ArgumentParser(prog="bench/views/first_open.sh")
    parser.add_argument("build", nargs="?", default=os.path.join(REPO, "build"))
    parser.add_argument("--tessel", action="append",
                        help="a program to measure (repeat for several; default build/app/tessel)")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--items", type=int, default=0)
    parser.add_argument("--hover", type=float, default=0.3,
                        help="how long the pointer rests on the tab before the click (default 0.3 s)")
    parser.add_argument("--timeout", type=float, default=20.0)
    args = parser.parse_args(argv)
    try:
        return run(args)
    except DesktopError as e:
        print(f"first_open.sh: {e}", file=sys.stderr)
        return 1


if __name__ == "__main__":
    sys.exit(main())
