#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time.
#   scripts/fuzz.sh            each target for 60 s (FUZZ_SECONDS overrides), new inputs kept
#                              in fuzz-out/<target>/
#   scripts/fuzz.sh --brief    each target over its seed corpus and then 10 s more (the test run)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-60}
if [ "${1:-}" = "--brief" ]; then seconds=10; fi

cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++ -DTX9_FUZZ=ON -DTX9_WITH_QT=OFF -DTX9_BENCHMARKS=OFF >/dev/null
cmake --build build-fuzz -j "${TX9_JOBS:-$(nproc)}" --target fuzz_targets

status=0
for corpus in fuzz/corpus/*/; do
    target=$(basename "$corpus")
    if [ ! -x build-fuzz/fuzz/"$target" ]; then
        # fuzz_saved_ports needs Qt Core; a machine without it builds the others.
        echo "-- $target: not built here (skipped)"
        continue
    fi
    work="fuzz-out/$target"
    mkdir -p "$work"
    echo "-- $target (${seconds} s)"
    if ! build-fuzz/fuzz/"$target" -max_total_time="$seconds" -print_final_stats=1 \
            -artifact_prefix="$work/" "$work" "$corpus" 2>"$work/log.txt"; then
        echo "FAILED: $target; see $work/log.txt" >&2
        tail -40 "$work/log.txt" >&2
        status=1
    else
        grep -E "stat::number_of_executed_units|stat::new_units_added" "$work/log.txt" || true
    fi
done
exit "$status"
