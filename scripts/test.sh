#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test; fails when any test fails.
#   1. the normal build (build/) and all its tests;
#   2. the same tests under AddressSanitizer and UndefinedBehaviorSanitizer (build-asan/);
#   3. each fuzz target briefly on its seed corpus (clang and libFuzzer, build-fuzz/).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen

echo "== normal build and tests"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

echo "== AddressSanitizer + UndefinedBehaviorSanitizer build and tests"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTX9_SANITIZE=ON -DTX9_BENCHMARKS=OFF
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
    ctest --test-dir build-asan --output-on-failure -j "$jobs" -LE soak

echo "== fuzz targets on their seed corpora"
scripts/fuzz.sh --brief
