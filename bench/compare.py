#!/usr/bin/env python3
"""Times quorvel-menu against ripgrep and grep on generated catalogs and checks the targets.

    compare.py BUILD_DIR

Run by bench/run.sh, which builds BUILD_DIR in Release and installs the tools. Prints the
medians, the ratios ours/peer and the match counts, and appends a dated table to
bench/RESULTS.md.
"""
import datetime
import json
import os
import platform
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "data")
SIZES = [10000, 100000, 1000000]
KEYWORDS = [("no hit", "存在"), ("rare kanji", "鬱蒼"), ("common ASCII", "file")]
RUNS = int(os.environ.get("QUORVEL_BENCH_RUNS", "10"))


def catalog(size):
    folder = os.path.join(DATA, str(size))
    if not os.path.exists(os.path.join(folder, "twin-utf8.csv")):
        print(f"generating the catalog of {size} records", flush=True)
        subprocess.run([sys.executable, os.path.join(HERE, "make_catalog.py"), str(size), DATA],
                       check=True)
    return folder


def medians(commands):
    """The median time in seconds of each command, from one hyperfine run over all of them."""
    with tempfile.NamedTemporaryFile(suffix=".json") as out:
        # Output to a pipe: GNU grep stops at its first match when it writes to /dev/null.
        subprocess.run(["hyperfine", "-N", "-i", "--style", "none", "--output", "pipe", "--warmup", "1",
                        "--runs", str(RUNS), "--export-json", out.name] + commands,
                       check=True, stdout=subprocess.DEVNULL)
        results = json.load(open(out.name))["results"]
    return [r["median"] for r in results]


def run(command):
    """The standard output and the peak resident memory (KiB) of one run.

    /usr/bin/time measures it: a child of this script would count the script's own memory
    from before the program started."""
    with tempfile.TemporaryFile() as out, tempfile.NamedTemporaryFile("r") as memory:
        subprocess.run(["/usr/bin/time", "-f", "%M", "-o", memory.name] + command, stdout=out,
                       stderr=subprocess.DEVNULL)
        out.seek(0)
        return out.read(), int(memory.read().split()[-1])


def count_lines(command):
    return run(command)[0].count(b"\n")


def count_reported(command):
    """The count a tool prints with -c (0 when it prints nothing for no match)."""
    text = run(command)[0].strip()
    return int(text) if text else 0


def main():
    build = sys.argv[1]
    ours = os.path.join(build, "window", "quorvel-menu")
    window_bench = os.path.join(build, "bench", "quorvel-window-bench")
    os.environ["LC_ALL"] = "C.UTF-8"  # grep folds case in UTF-8 only under a UTF-8 locale
    folders = {size: catalog(size) for size in SIZES}
    big = folders[SIZES[-1]]
    sjis = os.path.join(big, "quorvelitiran.csv")
    twin = os.path.join(big, "twin-utf8.csv")
    rows = []
    ok = True

    def target(name, value, limit, detail=""):
        nonlocal ok
        passed = value <= limit
        ok = ok and passed
        rows.append(f"| {name} | {value:.2f} | {limit:.2f} | {'met' if passed else 'MISSED'} | {detail} |")

    print(f"\n== --search on {SIZES[-1]:,} records ({RUNS} runs each, medians)")
    search_time = {}
    for label, word in KEYWORDS:
        commands = [f"{ours} --search {word} {big}", f"rg -E sjis -F -i {word} {sjis}",
                    f"rg -F -i {word} {twin}", f"grep -F -i {word} {twin}"]
        times = medians(commands)
        counts = [count_lines([ours, "--search", word, big]),
                  count_reported(["rg", "-E", "sjis", "-F", "-i", "-c", word, sjis]),
                  count_reported(["rg", "-F", "-i", "-c", word, twin]),
                  count_reported(["grep", "-F", "-i", "-c", word, twin])]
        search_time[word] = times[0]
        print(f"{label} ({word}): ours {times[0]:.3f} s, {counts[0]:,} lines")
        for name, t, n in zip(["rg -E sjis (CP932)", "rg (UTF-8 twin)", "grep (UTF-8 twin)"],
                              times[1:], counts[1:]):
            print(f"    {name:20} {t:.3f} s  ratio ours/peer {times[0] / t:.2f}  {n:,} lines")
        target(f"--search {word} / rg -E sjis", times[0] / times[1], 1.0,
               f"ours {times[0]:.3f} s, rg {times[1]:.3f} s; lines ours {counts[0]:,}, "
               f"rg {counts[1]:,}, rg UTF-8 {counts[2]:,}, grep {counts[3]:,}")
        ok = ok and counts[0] >= max(counts[1:])

    print(f"\n== --list on {SIZES[-1]:,} records")
    list_times = medians([f"{ours} --list {big}", f"rg -E sjis -c '' {sjis}"])
    list_lines = count_lines([ours, "--list", big])
    print(f"ours {list_times[0]:.3f} s ({list_lines:,} lines), rg -E sjis -c '' "
          f"{list_times[1]:.3f} s, ratio {list_times[0] / list_times[1]:.2f}")
    target("--list / rg -E sjis -c ''", list_times[0] / list_times[1], 1.0,
           f"ours {list_times[0]:.3f} s, rg {list_times[1]:.3f} s")

    print("\n== growth from 100,000 to 1,000,000 records, and memory of --search")
    small = folders[100000]
    for word in ["--list"] + [word for _, word in KEYWORDS]:
        args = ["--list"] if word == "--list" else ["--search", word]
        t_small, t_big = medians([" ".join([ours] + args + [small]), " ".join([ours] + args + [big])])
        print(f"{' '.join(args):16} 100k {t_small:.3f} s, 1M {t_big:.3f} s, x{t_big / t_small:.1f}")
        target(f"growth {' '.join(args)}", t_big / t_small, 11.0, f"{t_small:.3f} s → {t_big:.3f} s")
    rss = [run([ours, "--search", "存在", folders[size]])[1] / 1024 for size in SIZES]
    print("--search peak memory: " + ", ".join(f"{s:,} records {m:.1f} MB" for s, m in zip(SIZES, rss)))
    target("--search memory 1M / 10k", rss[-1] / rss[0], 1.1,
           ", ".join(f"{m:.1f} MB" for m in rss))

    print("\n== the window on the offscreen platform")
    window = json.loads(run([window_bench, "-platform", "offscreen", big, "file"])[0])
    print(window)
    target("window load / --list", window["load_s"] / list_times[0], 1.5,
           f"{window['load_s']:.3f} s for {window['catalog_lines']:,} lines")
    target("window search / --search file", window["search_s"] / search_time["file"], 1.5,
           f"{window['search_s']:.3f} s for {window['result_lines']:,} lines")
    limit = 2 * window["utf16_mb"] + 80
    target("window peak memory (MB) / limit", window["peak_rss_mb"] / limit, 1.0,
           f"{window['peak_rss_mb']:.1f} MB against 2 × {window['utf16_mb']:.1f} MB + 80 MB")

    cpu = platform.processor() or platform.machine()
    table = [f"\n## {datetime.date.today().isoformat()}: {SIZES[-1]:,} records, "
             f"{os.path.getsize(sjis) / 1e6:.0f} MB of CP932, {os.cpu_count()} cores ({cpu}), "
             f"{RUNS} runs, medians\n",
             "| target | ratio | limit | | figures |", "|---|---|---|---|---|"] + rows
    print("\n".join(table))
    with open(os.path.join(HERE, "RESULTS.md"), "a") as results:
        results.write("\n".join(table) + "\n")
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
