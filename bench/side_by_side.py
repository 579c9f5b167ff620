#!/usr/bin/env python3
"""Times two builds of quorvel-menu side by side on the benchmark catalog of 1,000,000 records.

    side_by_side.py BEFORE_BUILD_DIR AFTER_BUILD_DIR

For a change that must not move the speed: each row is one hyperfine run of both programs on the
same command (QUORVEL_BENCH_RUNS runs each, 10 by default), on every core and pinned to two, on
the Shift-JIS catalog and its UTF-8 twin (the check three runs, on every core), then the
window's load and search on the offscreen platform. Prints the medians and the ratio after/before as a Markdown table. The catalog is the
one bench/run.sh generates in bench/data/.
"""
import json
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
BIG = os.path.join(HERE, "data", "1000000")
RUNS = int(os.environ.get("QUORVEL_BENCH_RUNS", "10"))
TWO_CORES = ["taskset", "-c", "0,1"]


def medians(commands, runs=RUNS):
    with tempfile.NamedTemporaryFile(suffix=".json") as out:
        subprocess.run(["hyperfine", "-N", "-i", "--style", "none", "--output", "pipe",
                        "--warmup", "1", "--runs", str(runs), "--export-json", out.name] +
                       [" ".join(c) for c in commands], check=True, stdout=subprocess.DEVNULL)
        return [r["median"] for r in json.load(open(out.name))["results"]]


def window(build, keyword):
    bench = os.path.join(build, "bench", "quorvel-window-bench")
    out = subprocess.run([bench, "-platform", "offscreen", BIG, keyword], check=True,
                         capture_output=True, text=True).stdout
    return json.loads(out)


def main():
    before, after = (os.path.join(b, "window", "quorvel-menu") for b in sys.argv[1:3])
    utf8 = os.path.join(HERE, "data", "utf8-1000000")
    if not os.path.exists(os.path.join(utf8, "quorvelitiran.csv")):
        os.makedirs(utf8, exist_ok=True)
        os.symlink(os.path.join(BIG, "twin-utf8.csv"), os.path.join(utf8, "quorvelitiran.csv"))
    rows = ["| command | before (s) | after (s) | after / before |", "|---|---|---|---|"]
    for cores, prefix in (("all cores", []), ("2 cores", TWO_CORES)):
        for folder, name in ((BIG, "Shift-JIS"), (utf8, "UTF-8")):
            for args in (["--search", "存在"], ["--search", "鬱蒼"], ["--search", "file"],
                         ["--search", "a"], ["--list"], ["--check"]):
                # The check takes half a minute a run: three runs, on every core.
                if args == ["--check"] and prefix:
                    continue
                t = medians([prefix + [before] + args + [folder], prefix + [after] + args + [folder]],
                            runs=3 if args == ["--check"] else RUNS)
                row = f"| {' '.join(args)}, {name}, {cores} | {t[0]:.3f} | {t[1]:.3f} | {t[1] / t[0]:.2f} |"
                print(row, flush=True)
                rows.append(row)
    w = [window(b, "file") for b in sys.argv[1:3]]
    for key in ("load_s", "search_s", "peak_rss_mb"):
        rows.append(f"| window {key} | {w[0][key]:.3f} | {w[1][key]:.3f} | {w[1][key] / w[0][key]:.2f} |")
    print("\n".join(rows))


if __name__ == "__main__":
    main()
