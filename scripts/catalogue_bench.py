#!/usr/bin/env python3
"""Whole-process figures of the run catalogue, as a user meets them with `tx9 runs`.

    catalogue_bench.py TX9 SCRATCH [RUNS [SMALL]]

Records one simulated bench run with `tx9 sim` and `tx9 replay`, lists it once (so its figures
are kept in its run.json), then makes an archive of RUNS (default 10,000) kept runs from it: each
folder a copy of its run.json with its own identity, label, motor, tags and peaks, its Temp.dat
and save.csv hard links to the recorded run's (the same stamps, so the figures kept hold). Then:

  - the catalogue made from the folders (runs/catalogue.sqlite removed first);
  - listings of every run, filtered, sorted and limited, with the catalogue up to date (the
    median of 7 runs each);
  - an archive of SMALL (default 500) such runs without figures: the first listing, which
    analyses every run, and the next ones, which read the figures kept.

What keeping a run costs the recorder more is bench/bench_catalogue (in process).

Prints one line a figure and writes them as JSON to SCRATCH/catalogue-bench.json.
"""

import json
import os
import statistics
import subprocess
import sys
import time
import uuid


def run(args, **kw):
    return subprocess.run(args, check=True, stdout=subprocess.PIPE, stderr=subprocess.PIPE, **kw)


def timed(args, repeat=1):
    times = []
    for _ in range(repeat):
        start = time.perf_counter()
        run(args)
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def make_archive(tx9, scratch, name, count, template, keep_figures):
    app = os.path.join(scratch, name)
    runs = os.path.join(app, "runs")
    os.makedirs(runs)
    with open(os.path.join(template, "run.json"), encoding="utf-8") as f:
        base = json.load(f)
    motors = ["2207 1750Kv", "2306 2450Kv", "2806 1300Kv", "1404 3800Kv"]
    for i in range(count):
        folder = os.path.join(runs, "2026-%02d-%02d_%02d-%02d-%02d" % (
            1 + i % 12, 1 + i % 28, i // 3600 % 24, i // 60 % 60, i % 60))
        if os.path.exists(folder):
            folder += "-%d" % i
        os.mkdir(folder)
        for name_ in ("Temp.dat", "save.csv"):
            os.link(os.path.join(template, name_), os.path.join(folder, name_))
        j = dict(base)
        j["id"] = str(uuid.UUID(int=i + 1, version=4))
        j["start"] = "2026-%02d-%02dT%02d:%02d:%02d+00:00" % (
            1 + i % 12, 1 + i % 28, i // 3600 % 24, i // 60 % 60, i % 60)
        j["label"] = "pull %d" % i
        j["motor"] = motors[i % len(motors)]
        j["tags"] = ["bench %d" % (i % 8)] + (["race"] if i % 5 == 0 else [])
        if keep_figures:
            figures = dict(base["figures"])
            figures["peak_power_W"] = 300.0 + (i * 37) % 400
            figures["kv_rpm_per_V"] = 1000.0 + (i * 13) % 3000
            j["figures"] = figures
        else:
            j.pop("figures", None)
        with open(os.path.join(folder, "run.json"), "w", encoding="utf-8") as f:
            json.dump(j, f, indent=2)
    return app


def main():
    tx9, scratch = sys.argv[1], sys.argv[2]
    count = int(sys.argv[3]) if len(sys.argv) > 3 else 10000
    small = int(sys.argv[4]) if len(sys.argv) > 4 else 500
    os.makedirs(scratch, exist_ok=True)
    one = os.path.join(scratch, "one")
    os.makedirs(one)
    run([tx9, "sim", "--capture", "bench.bin", "--seconds", "30"], cwd=one)
    run([tx9, "replay", "bench.bin", "--app-dir", "."], cwd=one)
    run([tx9, "runs", "--app-dir", one])
    template = os.path.join(one, "runs", sorted(
        n for n in os.listdir(os.path.join(one, "runs")) if not n.startswith(("catalogue", ".")))[0])
    figures = {}

    big = make_archive(tx9, scratch, "big", count, template, True)
    catalogue = os.path.join(big, "runs", "catalogue.sqlite")
    figures["catalogue made from %d folders (s)" % count] = timed(
        [tx9, "runs", "--app-dir", big, "--limit", "1"])
    listings = {
        "every run listed": [],
        "filtered by motor and tag, sorted by peak power, first 20":
            ["--motor", "2207", "--tag", "race", "--sort", "peak_power", "--limit", "20"],
        "filtered by label, sorted by Kv": ["--label", "pull 99", "--sort", "kv"],
        "since a date, sorted by label, as JSON":
            ["--since", "2026-11-01", "--sort", "label", "--json"],
        "every run as CSV": ["--csv"],
    }
    for what, extra in listings.items():
        figures["%d runs: %s (s)" % (count, what)] = timed(
            [tx9, "runs", "--app-dir", big] + extra, repeat=7)
    assert os.path.exists(catalogue)

    few = make_archive(tx9, scratch, "few", small, template, False)
    figures["%d runs never analysed: first listing (s)" % small] = timed(
        [tx9, "runs", "--app-dir", few])
    figures["%d runs: next listings (s)" % small] = timed([tx9, "runs", "--app-dir", few], repeat=7)

    for what, value in figures.items():
        print("%-75s %8.3f" % (what, value))
    with open(os.path.join(scratch, "catalogue-bench.json"), "w", encoding="utf-8") as f:
        json.dump(figures, f, indent=2)


if __name__ == "__main__":
    main()
