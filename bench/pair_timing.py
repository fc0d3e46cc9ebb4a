#!/usr/bin/env python3
"""Times two commands pair by pair and prints one line of medians.

    bench/pair_timing.py [--pairs N] [--cpus 0,1] [--label TEXT] -- A ... --vs B ...

A and B run in turn, A B A B ..., after one pair that is not counted (files
and libraries come into the cache). Each run is one whole process: its wall
time (a monotonic clock around it), its processor time (user + system, the
kernel's accounting of the finished child, in microseconds) and its peak
memory (the child's largest resident set). The line holds the median of each
figure for A and for B and the median of the ratios A/B taken within each
pair, so that a ratio holds while the machine's speed drifts, with the range
of the wall ratios and the load average before and after. --cpus pins both
commands to those processors (as `taskset -c` does). Their output is thrown
away; a command that fails stops the measurement with its error output.
"""
import argparse
import os
import statistics
import subprocess
import sys
import time


def run_once(command, cpus):
    def pin():
        if cpus:
            os.sched_setaffinity(0, cpus)

    with open(os.devnull, "wb") as null:
        start = time.perf_counter()
        child = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=null,
                                 stderr=subprocess.PIPE, preexec_fn=pin)
        errors = child.stderr.read()
        _, status, usage = os.wait4(child.pid, 0)
        wall = time.perf_counter() - start
    child.returncode = os.waitstatus_to_exitcode(status)
    if child.returncode != 0:
        sys.stderr.write(errors.decode(errors="replace"))
        sys.exit(f"failed ({child.returncode}): {' '.join(command)}")
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss / 1024.0


def load():
    with open("/proc/loadavg") as f:
        return f.read().split()[0]


def main():
    argv = sys.argv[1:]
    if "--" not in argv or "--vs" not in argv:
        sys.exit(__doc__)
    split = argv.index("--")
    options, commands = argv[:split], argv[split + 1:]
    vs = commands.index("--vs")
    first, second = commands[:vs], commands[vs + 1:]
    parser = argparse.ArgumentParser()
    parser.add_argument("--pairs", type=int, default=7)
    parser.add_argument("--cpus", default="")
    parser.add_argument("--label", default="")
    args = parser.parse_args(options)
    if args.pairs < 1 or not first or not second:
        sys.exit(__doc__)
    cpus = {int(c) for c in args.cpus.split(",")} if args.cpus else set()

    load_before = load()
    run_once(first, cpus)
    run_once(second, cpus)
    a, b = [], []
    for _ in range(args.pairs):
        a.append(run_once(first, cpus))
        b.append(run_once(second, cpus))

    def median(runs, figure):
        return statistics.median(run[figure] for run in runs)

    def ratio(figure):
        return statistics.median(x[figure] / y[figure] for x, y in zip(a, b) if y[figure] > 0)

    walls = sorted(x[0] / y[0] for x, y in zip(a, b) if y[0] > 0)
    print(f"{args.label:<10} {median(a, 0):7.3f} {median(b, 0):7.3f}   {ratio(0):5.2f}x "
          f"({walls[0]:.2f}-{walls[-1]:.2f})   {median(a, 1):7.3f} {median(b, 1):7.3f}   "
          f"{ratio(1):5.2f}x   {median(a, 2):7.1f} {median(b, 2):7.1f}   {ratio(2):5.2f}x   "
          f"{load_before}-{load()}")


def header():
    return (f"{'':<10} {'wall s':>7} {'ffmpeg':>7}   {'wall ratio (range)':<18}   {'cpu s':>7} "
            f"{'ffmpeg':>7}   {'ratio':>6}   {'peak MB':>7} {'ffmpeg':>7}   {'ratio':>6}   load")


if __name__ == "__main__":
    if sys.argv[1:] == ["--header"]:
        print(header())
    else:
        main()
