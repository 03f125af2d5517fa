#!/usr/bin/env bash
# The run catalogue's whole-process figures (scripts/catalogue_bench.py): the catalogue made from
# 10,000 run folders, listings of 10,000 runs filtered and sorted, tx9 runs on 500 runs; then the
# in-process cost of entering a kept run (bench/bench_catalogue). Builds in build/ (or
# BENCH_BUILD_DIR) first. Not part of scripts/test.sh: figures depend on the machine.
#   scripts/catalogue-bench.sh [RUNS [SMALL]]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BENCH_BUILD_DIR:-build}
cmake --build "$build" -j 4 --target tx9 bench_catalogue >/dev/null
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tx9-catalogue-bench-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
python3 scripts/catalogue_bench.py "$build/tools/tx9" "$scratch" "${1:-10000}" "${2:-500}"
"$build/bench/bench_catalogue" --benchmark_repetitions="${BENCH_REPETITIONS:-3}" \
    --benchmark_report_aggregates_only=true
