#!/usr/bin/env bash
# Installs what is missing, builds the benchmarks and prints one table of every figure:
#   - Decimal against decimal128 (bench_numbers), the receive handler against the line rate
#     (bench_receive), the export against plain I/O of the same bytes (bench_export), each a
#     Google Benchmark program run with --benchmark_format=json, the median of
#     BENCH_REPETITIONS (default 3) repetitions;
#   - launch to window shown of kavra-tx9-data (bench/startup_probe) on the offscreen platform,
#     and on xcb under Xvfb when Xvfb is installed, BENCH_LAUNCHES launches (default 20);
#   - kavra-tx9-data recording under Xvfb, Start clicked with xdotool, fed over a pseudo-terminal
#     at the line rate (one-frame and 64-byte writes) and at 100 frames a second: CPU time of
#     the whole process over 20 s of each;
#   - the analysis of the longest run read from its run log and its report, and the default
#     smoothing's accuracy on simulated runs (bench_analysis); keeping the longest run in the run
#     archive against a plain copy (bench_archive); the curves window on the longest run:
#     opening it, pan and zoom over eight, memory, following a live run (bench_curves);
#   - `tx9 analyse` of the longest run's run log as a whole process: peak resident size and wall
#     time, BENCH_PICTURE_RUNS rounds;
#   - the picture of the longest run (555,008 records): in process (bench_plot), and as whole
#     processes, `tx9 plot` beside the same picture made by a matplotlib script
#     (bench/plot_matplotlib.py), BENCH_PICTURE_RUNS rounds (default 5);
#   - the printed test report of the longest run, `tx9 report` as a whole process from its run
#     folder and from its save.csv, BENCH_PICTURE_RUNS rounds;
#   - memory: peak resident size of `tx9 replay` of a 600 s and of an 11,000 s simulated run, and
#     the resident size of the run stack over the real serial backend (live_harness) early and
#     late in a run of BENCH_LIVE_FRAMES frames (default 1,000,000) fed through a pseudo-terminal.
# The build folder is build/ (RelWithDebInfo, the project's default, as scripts/test.sh builds
# it); BENCH_BUILD_DIR names another. The JSON files and the table are kept in
# BUILD/bench-results/. Not part of scripts/test.sh: figures depend on the machine.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test

build=${BENCH_BUILD_DIR:-build}
repetitions=${BENCH_REPETITIONS:-3}
launches=${BENCH_LAUNCHES:-20}
live_frames=${BENCH_LIVE_FRAMES:-1000000}
picture_runs=${BENCH_PICTURE_RUNS:-5}
results="$build/bench-results"
tools=scripts/bench_tools.py

scratch=$(mktemp -d "${TMPDIR:-/tmp}/tx9-bench-XXXXXX")
trap 'rm -rf "$scratch"' EXIT

echo "-- build ($build, RelWithDebInfo)" >&2
if ! { cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON \
    -DTX9_BENCHMARKS=ON &&
    cmake --build "$build" -j "$(nproc)" --target benchmarks tx9 live_harness kavra-tx9-data; } \
    >"$scratch/build.log" 2>&1; then
    tail -60 "$scratch/build.log" >&2
    echo "bench.sh: the build failed (above)" >&2
    exit 1
fi

rm -rf "$results"
mkdir -p "$results"

for program in bench_numbers bench_receive bench_export bench_analysis bench_archive bench_plot bench_curves; do
    [ -x "$build/bench/$program" ] || continue # bench_plot, bench_curves: only in a build with Qt
    echo "-- $program" >&2
    "$build/bench/$program" --benchmark_format=json --benchmark_repetitions="$repetitions" \
        --benchmark_report_aggregates_only=true >"$results/$program.json"
done

echo "-- launch to window shown" >&2
# The application folder holds the two companion files start-up requires, nothing else.
mkdir -p "$scratch/app"
cp src/app/companion/RCS.dat src/app/companion/RTA.dat "$scratch/app/"
python3 "$tools" startup "$build/bench/startup_probe" "$scratch/app" "$launches" \
    "$results/startup_offscreen.json"
if command -v Xvfb >/dev/null; then
    python3 "$tools" startup "$build/bench/startup_probe" "$scratch/app" "$launches" \
        "$results/startup_xcb.json" --xvfb
fi

if [ -x "$build/bench/bench_plot" ] && [ -x /usr/bin/python3 ]; then
    echo "-- the longest run's picture: tx9 plot and a matplotlib script" >&2
    python3 "$tools" picture "$build/tools/tx9" "$build/bench/longest_run_files" \
        bench/plot_matplotlib.py "$scratch" "$picture_runs" "$results/picture.json"
fi

echo "-- the longest run's analysis: tx9 analyse as a whole process" >&2
python3 "$tools" analyse "$build/tools/tx9" "$build/bench/longest_run_files" "$scratch" \
    "$picture_runs" "$results/analyse.json"

if [ -x "$build/tools/tx9-report" ]; then
    echo "-- the longest run's printed test report: tx9 report" >&2
    python3 "$tools" report "$build/tools/tx9" "$build/bench/longest_run_files" "$scratch" \
        "$picture_runs" "$results/report.json"
fi

if command -v Xvfb >/dev/null && command -v xdotool >/dev/null; then
    echo "-- the recording window at the line rate (Xvfb)" >&2
    python3 "$tools" recording "$build/src/app/kavra-tx9-data" "$scratch" 20 \
        "$results/recording.json"
fi

echo "-- memory" >&2
python3 "$tools" replay "$build/tools/tx9" "$scratch" "$results/replay.json" 600 11000
python3 "$tools" live "$build/tests/faults/live_harness" "$scratch" "$live_frames" \
    "$results/live.json"

{
    cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1)
    echo "Machine: $(nproc) processors (${cpu:-$(uname -m)}), $(date -u '+%Y-%m-%d %H:%M UTC')," \
        "build $build (RelWithDebInfo)"
    echo
    python3 "$tools" table "$results"
} | tee "$results/table.md"
