#!/usr/bin/env python3
"""The window's load and search against --list and --search file, in alternating rounds.

    window_rounds.py BUILD_DIR [BUILD_DIR...]

On a machine shared with others one run of each says little: each round times --list and
--search file of every build in one hyperfine run (3 runs each), then the window bench of every
build once, and the medians over all rounds give the two ratios the window's targets are about
(load / --list, search / --search file). QUORVEL_BENCH_ROUNDS sets the rounds (10). The catalog
is the 1,000,000 records bench/run.sh generates in bench/data/, or QUORVEL_BENCH_CATALOG.
"""
import json
import os
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
BIG = os.environ.get("QUORVEL_BENCH_CATALOG", os.path.join(HERE, "data", "1000000"))
ROUNDS = int(os.environ.get("QUORVEL_BENCH_ROUNDS", "10"))


def times(commands, runs=3):
    with tempfile.NamedTemporaryFile(suffix=".json") as out:
        subprocess.run(["hyperfine", "-N", "-i", "--style", "none", "--output", "pipe",
                        "--warmup", "1", "--runs", str(runs), "--export-json", out.name] + commands,
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return [r["times"] for r in json.load(open(out.name))["results"]]


def load():
    return open("/proc/loadavg").read().split()[0]


def main():
    builds = sys.argv[1:]
    got = {}
    before = load()
    for _ in range(ROUNDS):
        commands = []
        for build in builds:
            program = os.path.join(build, "window", "quorvel-menu")
            commands += [f"{program} --list {BIG}", f"{program} --search file {BIG}"]
        measured = times(commands)
        for i, build in enumerate(builds):
            got.setdefault((build, "list"), []).extend(measured[2 * i])
            got.setdefault((build, "search"), []).extend(measured[2 * i + 1])
        for build in builds:
            bench = os.path.join(build, "bench", "quorvel-window-bench")
            window = json.loads(subprocess.run([bench, "-platform", "offscreen", BIG, "file"],
                                               check=True, capture_output=True, text=True).stdout)
            got.setdefault((build, "load"), []).append(window["load_s"])
            got.setdefault((build, "window search"), []).append(window["search_s"])
    print(f"{ROUNDS} rounds; load average {before} before, {load()} after")
    print("| build | --list (s) | window load (s) | load / --list | --search file (s) | "
          "window search (s) | search / --search file |")
    print("|---|---|---|---|---|---|---|")
    for build in builds:
        m = {key: statistics.median(got[(build, key)])
             for key in ("list", "load", "search", "window search")}
        print(f"| {build} | {m['list']:.3f} | {m['load']:.3f} | {m['load'] / m['list']:.2f} | "
              f"{m['search']:.3f} | {m['window search']:.3f} | "
              f"{m['window search'] / m['search']:.2f} |")


if __name__ == "__main__":
    main()
