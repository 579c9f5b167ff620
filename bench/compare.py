#!/usr/bin/env python3
"""Times quorvel-menu against ripgrep, grep and cat on generated catalogs and checks the targets.

    compare.py BUILD_DIR

Run by bench/run.sh, which builds BUILD_DIR in Release and installs the tools. Every ratio comes
from one hyperfine run of the commands it compares. Prints the medians, the ratios and the match
counts, and appends a dated table to bench/RESULTS.md. QUORVEL_BENCH_RUNS sets the runs of each
command (10; a third of it, at least 3, on the catalog of 10,000,000 records).
"""
import datetime
import json
import os
import platform
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
DATA = os.path.join(HERE, "data")
BIG, HUGE = 1000000, 10000000
KEYWORDS = [("no hit", "存在"), ("rare kanji", "鬱蒼"), ("common ASCII", "file"), ("one letter", "a")]
RUNS = int(os.environ.get("QUORVEL_BENCH_RUNS", "10"))
TWO_CORES = ["taskset", "-c", "0,1"]


def catalog(size):
    folder = os.path.join(DATA, str(size))
    if not os.path.exists(os.path.join(folder, "twin-utf8.csv")):
        print(f"generating the catalog of {size:,} records", flush=True)
        subprocess.run([sys.executable, os.path.join(HERE, "make_catalog.py"), str(size), DATA],
                       check=True)
    return folder


def medians(commands, runs=RUNS):
    """The median time in seconds of each command (a list of arguments), from one hyperfine run
    over all of them."""
    with tempfile.NamedTemporaryFile(suffix=".json") as out:
        # Output to a pipe: GNU grep stops at its first match when it writes to /dev/null.
        subprocess.run(["hyperfine", "-N", "-i", "--style", "none", "--output", "pipe",
                        "--warmup", "1", "--runs", str(runs), "--export-json", out.name] +
                       [" ".join(c) for c in commands], check=True, stdout=subprocess.DEVNULL)
        results = json.load(open(out.name))["results"]
    return [r["median"] for r in results]


def run(command):
    """The standard output and the peak resident memory (MB) of one run.

    /usr/bin/time measures it: a child of this script would count the script's own memory
    from before the program started."""
    with tempfile.TemporaryFile() as out, tempfile.NamedTemporaryFile("r") as memory:
        subprocess.run(["/usr/bin/time", "-f", "%M", "-o", memory.name] + command, stdout=out,
                       stderr=subprocess.DEVNULL)
        out.seek(0)
        return out.read(), int(memory.read().split()[-1]) / 1024


def count_lines(command):
    return run(command)[0].count(b"\n")


def count_reported(command):
    """The count a tool prints with -c (0 when it prints nothing for no match)."""
    text = run(command)[0].strip()
    return int(text) if text else 0


def load():
    return open("/proc/loadavg").read().split()[0]


def main():
    build = sys.argv[1]
    ours = os.path.join(build, "window", "quorvel-menu")
    window_bench = os.path.join(build, "bench", "quorvel-window-bench")
    minimal_window = os.path.join(build, "bench", "quorvel-minimal-window")
    demo = os.path.join(ROOT, "examples", "demo")
    os.environ["LC_ALL"] = "C.UTF-8"  # grep folds case in UTF-8 only under a UTF-8 locale
    big, huge = catalog(BIG), catalog(HUGE)
    sjis = os.path.join(big, "quorvelitiran.csv")
    twin = os.path.join(big, "twin-utf8.csv")
    load_before = load()
    rows, peers = [], []
    ok = True

    def target(name, value, limit, detail=""):
        nonlocal ok
        passed = value <= limit
        ok = ok and passed
        rows.append(f"| {name} | {value:.2f} | {limit:.2f} | {'met' if passed else 'MISSED'} | {detail} |")

    print(f"\n== --search on {BIG:,} records ({RUNS} runs each, medians)")
    search_time = {}
    for label, word in KEYWORDS:
        commands = [[ours, "--search", word, big], ["rg", "-E", "sjis", "-F", "-i", word, sjis],
                    ["rg", "-F", "-i", word, twin], ["grep", "-F", "-i", word, twin],
                    ["cat", sjis]]
        times = medians(commands)
        counts = [count_lines([ours, "--search", word, big]),
                  count_reported(["rg", "-E", "sjis", "-F", "-i", "-c", word, sjis]),
                  count_reported(["rg", "-F", "-i", "-c", word, twin]),
                  count_reported(["grep", "-F", "-i", "-c", word, twin])]
        search_time[word] = times[0]
        print(f"{label} ({word}): ours {times[0]:.3f} s, {counts[0]:,} lines")
        for name, t in zip(["rg -E sjis", "rg UTF-8", "grep UTF-8", "cat"], times[1:]):
            print(f"    {name:12} {t:.3f} s  ratio ours/peer {times[0] / t:.2f}")
        peers.append(f"| --search {word} | {times[0]:.3f} | {times[1]:.3f} | {times[2]:.3f} | "
                     f"{times[3]:.3f} | {times[4]:.3f} | {counts[0]:,} / {counts[1]:,} / "
                     f"{counts[2]:,} / {counts[3]:,} |")
        target(f"--search {word} / rg -E sjis", times[0] / times[1], 0.2,
               f"ours {times[0]:.3f} s, rg -E sjis {times[1]:.3f} s")
        target(f"--search {word} / rg UTF-8", times[0] / times[2], 1.5,
               f"ours {times[0]:.3f} s, rg UTF-8 {times[2]:.3f} s")
        # The width and kana forms that the peers miss are found too.
        if counts[0] < max(counts[1:]):
            ok = False
            rows.append(f"| --search {word} finds what the peers find | | | MISSED | "
                        f"{counts[0]:,} against {max(counts[1:]):,} |")

    print(f"\n== --list on {BIG:,} records")
    times = medians([[ours, "--list", big], ["rg", "-E", "sjis", "-c", "''", sjis],
                     ["rg", "-c", "''", twin], ["grep", "-c", "''", twin], ["cat", sjis]])
    list_time = times[0]
    list_lines = count_lines([ours, "--list", big])
    print(f"ours {times[0]:.3f} s ({list_lines:,} lines), rg -E sjis -c '' {times[1]:.3f} s")
    peers.append(f"| --list (rg, grep: -c '') | {times[0]:.3f} | {times[1]:.3f} | {times[2]:.3f} | "
                 f"{times[3]:.3f} | {times[4]:.3f} | {list_lines:,} lines |")
    target("--list / rg -E sjis -c ''", times[0] / times[1], 0.2,
           f"ours {times[0]:.3f} s, rg {times[1]:.3f} s")

    print("\n== pinned to 2 cores (taskset -c 0,1)")
    for word in [word for _, word in KEYWORDS] + [None]:
        if word:
            pair = [TWO_CORES + [ours, "--search", word, big],
                    TWO_CORES + ["rg", "-E", "sjis", "-F", "-i", word, sjis]]
        else:
            pair = [TWO_CORES + [ours, "--list", big],
                    TWO_CORES + ["rg", "-E", "sjis", "-c", "''", sjis]]
        what = f"--search {word}" if word else "--list"
        t = medians(pair)
        print(f"{what:16} ours {t[0]:.3f} s, rg -E sjis {t[1]:.3f} s, ratio {t[0] / t[1]:.2f}")
        target(f"2 cores: {what} / rg -E sjis", t[0] / t[1], 0.5,
               f"ours {t[0]:.3f} s, rg {t[1]:.3f} s")

    print("\n== start-up on the demo catalog")
    t = medians([[ours, "--search", "存在", demo], [ours, "--version"]], runs=max(RUNS, 20))
    print(f"--search {t[0] * 1000:.1f} ms, --version {t[1] * 1000:.1f} ms")
    target("start-up: --search demo / --version", t[0] / t[1], 1.3,
           f"{t[0] * 1000:.1f} ms against {t[1] * 1000:.1f} ms")
    t = medians([[window_bench, "-platform", "offscreen", demo, "-"],
                 [minimal_window, "-platform", "offscreen"]], runs=max(RUNS, 20))
    print(f"window on the demo {t[0] * 1000:.1f} ms, minimal Qt list {t[1] * 1000:.1f} ms")
    target("start-up: window shows the demo / minimal Qt list", t[0] / t[1], 1.3,
           f"{t[0] * 1000:.1f} ms against {t[1] * 1000:.1f} ms")

    print("\n== the window on the offscreen platform")
    window = json.loads(run([window_bench, "-platform", "offscreen", big, "file"])[0])
    print(window)
    target("window load / --list", window["load_s"] / list_time, 1.2,
           f"{window['load_s']:.3f} s for {window['catalog_lines']:,} lines")
    target("window search / --search file", window["search_s"] / search_time["file"], 1.2,
           f"{window['search_s']:.3f} s for {window['result_lines']:,} lines")
    limit = 1.5 * window["utf16_mb"] + 60
    target("window peak memory (MB) / limit", window["peak_rss_mb"] / limit, 1.0,
           f"{window['peak_rss_mb']:.1f} MB against 1.5 × {window['utf16_mb']:.1f} MB + 60 MB")

    print(f"\n== growth from {BIG:,} to {HUGE:,} records, and memory of --search")
    huge_runs = max(3, RUNS // 3)
    for args in [["--list"], ["--search", "存在"], ["--search", "file"]]:
        t = medians([[ours] + args + [big], [ours] + args + [huge]], runs=huge_runs)
        print(f"{' '.join(args):16} 1M {t[0]:.3f} s, 10M {t[1]:.3f} s, x{t[1] / t[0]:.1f}")
        target(f"growth {' '.join(args)}", t[1] / t[0], 11.0, f"{t[0]:.3f} s → {t[1]:.3f} s")
    for word in ["存在", "file"]:
        rss = [run([ours, "--search", word, folder])[1] for folder in (big, huge)]
        print(f"--search {word} peak memory: 1M {rss[0]:.1f} MB, 10M {rss[1]:.1f} MB")
        target(f"--search {word} peak memory (MB) / 64", max(rss) / 64, 1.0,
               f"1M {rss[0]:.1f} MB, 10M {rss[1]:.1f} MB")

    cpu = platform.processor() or platform.machine()
    table = [f"\n## {datetime.date.today().isoformat()}: {BIG:,} records, "
             f"{os.path.getsize(sjis) / 1e6:.0f} MB of CP932, {os.cpu_count()} cores ({cpu}), "
             f"{RUNS} runs, medians; load average {load_before} before, {load()} after\n",
             "| command | ours | rg -E sjis | rg UTF-8 | grep UTF-8 | cat | lines: ours / rg -E sjis / "
             "rg UTF-8 / grep |", "|---|---|---|---|---|---|---|"] + peers + [
             "", "| target | ratio | limit | | figures |", "|---|---|---|---|---|"] + rows
    print("\n".join(table))
    with open(os.path.join(HERE, "RESULTS.md"), "a") as results:
        results.write("\n".join(table) + "\n")
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
