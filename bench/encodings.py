#!/usr/bin/env python3
"""Times the search of the benchmark catalog of 1,000,000 records in each encoding against ripgrep,
for two builds of quorvel-menu side by side.

    encodings.py BEFORE_BUILD_DIR AFTER_BUILD_DIR [DATA_DIR]

DATA_DIR (bench/data by default, as bench/run.sh makes it) holds 1000000/quorvelitiran.csv
(CP932) and its twin-utf8.csv; the UTF-8 catalogs with and without a byte order mark are made
from the twin in DATA_DIR/utf8-1000000 and DATA_DIR/utf8bom-1000000 when missing. For each keyword,
QUORVEL_BENCH_ROUNDS rounds (3) of one hyperfine run over every command (QUORVEL_BENCH_RUNS runs
each, 5), so that the builds and ripgrep alternate while the load of the machine moves; the
medians of the rounds' medians are printed as Markdown tables: the times, then the ratios of the
targets, on every core and pinned to two cores. The catalogs are dropped from the page cache and
read back in order first (see cache_afresh). Needs hyperfine, ripgrep and taskset, which
bench/run.sh installs.
"""
import json
import os
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
RUNS = int(os.environ.get("QUORVEL_BENCH_RUNS", "5"))
ROUNDS = int(os.environ.get("QUORVEL_BENCH_ROUNDS", "3"))
KEYWORDS = ["存在", "鬱蒼", "file", "a"]
TWO_CORES = ["taskset", "-c", "0,1"]


def medians(commands):
    with tempfile.NamedTemporaryFile(suffix=".json") as out:
        # Output to a pipe, as a reader of the lines takes them.
        subprocess.run(["hyperfine", "-N", "-i", "--style", "none", "--output", "pipe",
                        "--warmup", "1", "--runs", str(RUNS), "--export-json", out.name] +
                       [" ".join(c) for c in commands], check=True, stdout=subprocess.DEVNULL)
        return [r["median"] for r in json.load(open(out.name))["results"]]


def folders(data):
    big = os.path.join(data, "1000000")
    twin = os.path.join(big, "twin-utf8.csv")
    plain, marked = (os.path.join(data, f"{name}-1000000") for name in ("utf8", "utf8bom"))
    for folder in (plain, marked):
        os.makedirs(folder, exist_ok=True)
    if not os.path.exists(os.path.join(plain, "quorvelitiran.csv")):
        os.symlink(twin, os.path.join(plain, "quorvelitiran.csv"))
    if not os.path.exists(os.path.join(marked, "quorvelitiran.csv")):
        with open(os.path.join(marked, "quorvelitiran.csv"), "wb") as out, open(twin, "rb") as src:
            out.write(b"\xEF\xBB\xBF")
            while chunk := src.read(1 << 24):
                out.write(chunk)
    return big, plain, marked, twin


def cache_afresh(paths):
    """Each file dropped from the page cache and read back in order. How the cache was filled
    decides how fast ripgrep, which maps the file, reads it: on a file whose pages came in by
    many threads' reads of 256 KiB it took 40 to 50 ms, on one read through in order 12 to 17 ms.
    The scan's reads fill no page that is cached, so the state holds for the whole run."""
    for path in paths:
        with open(path, "rb") as f:
            os.posix_fadvise(f.fileno(), 0, 0, os.POSIX_FADV_DONTNEED)
            while f.read(1 << 24):
                pass


def main():
    before, after = (os.path.join(b, "window", "quorvel-menu") for b in sys.argv[1:3])
    data = sys.argv[3] if len(sys.argv) > 3 else os.path.join(HERE, "data")
    big, plain, marked, twin = folders(data)
    sjis = os.path.join(big, "quorvelitiran.csv")
    cache_afresh([twin, sjis, os.path.join(marked, "quorvelitiran.csv")])
    load = open("/proc/loadavg").read().split()[0]
    times, targets = [], []
    for word in KEYWORDS:
        commands = {}
        for name, build in (("before", before), ("after", after)):
            for label, folder in (("UTF-8", plain), ("UTF-8 BOM", marked), ("CP932", big)):
                commands[f"{name} {label}"] = [build, "--search", word, folder]
            commands[f"{name} CP932 2 cores"] = TWO_CORES + [build, "--search", word, big]
        commands["rg UTF-8"] = ["rg", "-F", "-i", word, twin]
        commands["rg UTF-8 BOM"] = ["rg", "-F", "-i", word, os.path.join(marked, "quorvelitiran.csv")]
        commands["rg -E sjis 2 cores"] = TWO_CORES + ["rg", "-E", "sjis", "-F", "-i", word, sjis]
        rounds = [dict(zip(commands, medians(list(commands.values())))) for _ in range(ROUNDS)]
        t = {name: statistics.median(r[name] for r in rounds) for name in commands}
        times.append(f"| {word} | " + " | ".join(f"{t[n]:.3f}" for n in commands) + " |")
        for name in ("before", "after"):
            targets.append(
                f"| {word} | {name} | {t[name + ' UTF-8'] / t['rg UTF-8']:.2f} | "
                f"{t[name + ' UTF-8 BOM'] / t['rg UTF-8 BOM']:.2f} | "
                f"{t[name + ' UTF-8'] / t[name + ' UTF-8 BOM']:.2f} | "
                f"{t[name + ' CP932'] / t['rg UTF-8']:.2f} | "
                f"{t[name + ' CP932 2 cores'] / t['rg -E sjis 2 cores']:.2f} |")
        print(times[-1], flush=True)
    load_after = open("/proc/loadavg").read().split()[0]
    print(f"\nload average {load} before, {load_after} after; {ROUNDS} rounds of {RUNS} runs\n")
    print("| keyword | " + " | ".join(commands) + " |")
    print("|---" * (len(commands) + 1) + "|")
    print("\n".join(times))
    print("\n| keyword | build | UTF-8 / rg (≤ 1.5) | UTF-8 BOM / rg (≤ 1.5) | no BOM / BOM (≤ 1.15) "
          "| CP932 / rg UTF-8 (≤ 1.0) | 2 cores: CP932 / rg -E sjis (≤ 0.5) |")
    print("|---|---|---|---|---|---|---|")
    print("\n".join(targets))


if __name__ == "__main__":
    main()
