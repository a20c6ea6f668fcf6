"""Idle resident memory of tessel (empty store, tab closed) against an empty
Qt tray program, paired: each round starts both afresh on the same private
desktop, lets both settle and reads both at the same moment.

    bench/idle/memory.sh [build-dir] [--tessel PROGRAM]... [--rounds N] [--detail]

Prints each round's ratio of VmRSS and min/median/max over the rounds; with
--detail, where the difference lies in the last round, by mapping (smaps):
anonymous heap, thread stacks, each library's and each file's pages.
"""

import argparse
import collections
import os
import re
import statistics
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(REPO, "tests", "e2e"))

from desktop import Desktop, DesktopError  # noqa: E402
from idle_bench import memory_kb, private_env, settle  # noqa: E402


RSS_RATIO_GOAL = 1.2


def smaps_by_mapping(pid):
    """{name: {"rss": kB, "dirty": private dirty kB}}; anonymous mappings as
    [anon], thread stacks (anonymous, with a guard page) are not told apart
    by the kernel and count as [anon] too."""
    out = collections.defaultdict(lambda: {"rss": 0, "dirty": 0})
    name = None
    header = re.compile(r"^[0-9a-f]+-[0-9a-f]+ \S+ \S+ \S+ \d+\s*(.*)$")
    with open(f"/proc/{pid}/smaps", encoding="utf-8", errors="replace") as f:
        for line in f:
            m = header.match(line)
            if m:
                name = m.group(1).strip() or "[anon]"
                name = os.path.basename(name) if name.startswith("/") else name
                continue
            key, _, rest = line.partition(":")
            if key == "Rss":
                out[name]["rss"] += int(rest.split()[0])
            elif key == "Private_Dirty":
                out[name]["dirty"] += int(rest.split()[0])
    return out


def threads(pid):
    return len(os.listdir(f"/proc/{pid}/task"))


def detail(tessel_pid, base_pid):
    t, b = smaps_by_mapping(tessel_pid), smaps_by_mapping(base_pid)
    rows = []
    for name in set(t) | set(b):
        tr, br = t.get(name, {"rss": 0, "dirty": 0}), b.get(name, {"rss": 0, "dirty": 0})
        rows.append((tr["rss"] - br["rss"], name, tr, br))
    rows.sort(reverse=True)
    print(f"threads: tessel {threads(tessel_pid)}, baseline {threads(base_pid)}")
    print(f"{'mapping':40s} {'tessel rss':>10s} {'dirty':>6s} {'base rss':>9s} {'dirty':>6s} {'diff':>6s}")
    for diff, name, tr, br in rows:
        if abs(diff) < 64:
            continue
        print(f"{name[:40]:40s} {tr['rss']:10d} {tr['dirty']:6d} {br['rss']:9d} {br['dirty']:6d} {diff:6d}")


def run(build, tessels, rounds, show_detail):
    tessels = tessels or [os.path.join(build, "app", "tessel")]
    baseline_bin = os.path.join(build, "bench", "idle", "tessel_bench_empty_tray")
    for path in tessels + [baseline_bin]:
        if not os.access(path, os.X_OK):
            sys.exit(f"memory.sh: build {os.path.basename(path)} first ({path} missing)")
    # per program: (tessel MB, baseline MB, ratio) per round
    results = [[] for _ in tessels]
    with Desktop() as desk:
        for i in range(rounds):
            for p, tessel_bin in enumerate(tessels):
                base = desk.spawn([baseline_bin], name=f"baseline{p}-{i}",
                                  env=private_env(desk, f"baseline{p}-{i}"))
                tessel = desk.spawn([tessel_bin], name=f"tessel{p}-{i}",
                                    env=private_env(desk, f"tessel{p}-{i}"))
                settle(base, desk)
                settle(tessel, desk)
                # Both read at the same moment, with the same neighbours.
                mem, base_mem = memory_kb(tessel.pid), memory_kb(base.pid)
                ratio = mem["rss"] / base_mem["rss"]
                results[p].append((mem["rss"] / 1024, base_mem["rss"] / 1024, ratio))
                print(f"round {i + 1}, program {p + 1}: tessel {mem['rss'] / 1024:.1f} MB RSS "
                      f"(own {mem['own'] / 1024:.1f}), baseline {base_mem['rss'] / 1024:.1f} MB "
                      f"(own {base_mem['own'] / 1024:.1f}), ratio {ratio:.3f}", flush=True)
                if show_detail and i == rounds - 1:
                    detail(tessel.pid, base.pid)
                tessel.stop()
                base.stop()

    def three(values, fmt):
        return "/".join(fmt.format(v) for v in (min(values), statistics.median(values), max(values)))

    print(f"idle RSS, {rounds} paired rounds, min/median/max:")
    for p, rows in enumerate(results):
        ratios = [r for _, _, r in rows]
        print(f"  program {p + 1} ({tessels[p]}): tessel {three([t for t, _, _ in rows], '{:.1f}')} MB, "
              f"baseline {three([b for _, b, _ in rows], '{:.1f}')} MB, ratio {three(ratios, '{:.3f}')} "
              f"(goal <= {RSS_RATIO_GOAL}: "
              f"{'ok' if statistics.median(ratios) <= RSS_RATIO_GOAL else 'NOT MET'})")
    return 0


def main(argv=None):
    parser = argparse.ArgumentParser(prog="bench/idle/memory.sh")
    parser.add_argument("build", nargs="?", default=os.path.join(REPO, "build"))
    parser.add_argument("--tessel", action="append",
                        help="a program to measure (repeat for several; default build/app/tessel)")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--detail", action="store_true")
    args = parser.parse_args(argv)
    try:
        return run(os.path.abspath(args.build), [os.path.abspath(t) for t in args.tessel or []],
                   args.rounds, args.detail)
    except DesktopError as e:
        print(f"memory.sh: {e}", file=sys.stderr)
        return 1


if __name__ == "__main__":
    sys.exit(main())
