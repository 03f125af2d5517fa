#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test; fails when any test fails.
# Warnings are errors in every build here (TX9_WERROR).
#   1. the normal build (build/, GCC, RelWithDebInfo) and all its tests;
#   2. the same tests under AddressSanitizer and UndefinedBehaviorSanitizer (build-asan/, GCC,
#      Debug);
#   3. the whole tree again with clang, the Qt window, tests and benchmarks included, and all its
#      tests (build-clang/, clang, Debug: it is there for what clang says of the code, and builds
#      in half the time of an optimised build);
#   4. each fuzz target briefly on its seed corpus (clang and libFuzzer, build-fuzz/);
#   5. clang-tidy over the tree (scripts/tidy.sh, on build-clang's compile_commands.json);
#   6. the Debian package (build-package/, GCC, Release, no tests), lintian, and the package
#      installed and tried on a clean Debian 12 system (scripts/package-test.sh; it says clearly
#      when this machine cannot make such a system and skips that part).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test

began=$(date +%s)
# Each step says when it began, so that a slow machine's log shows where the time went.
step() { echo "== $* (at $(($(date +%s) - began)) s)"; }
jobs=${TX9_JOBS:-$(nproc)}   # TX9_JOBS: parallel build and test jobs (default: one per processor)
export QT_QPA_PLATFORM=offscreen

step "normal build and tests (GCC, RelWithDebInfo)"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTX9_WERROR=ON \
    -DBUILD_TESTING=ON -DTX9_BENCHMARKS=ON
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

step "AddressSanitizer + UndefinedBehaviorSanitizer build and tests (GCC, Debug)"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTX9_WERROR=ON -DTX9_SANITIZE=ON \
    -DBUILD_TESTING=ON -DTX9_BENCHMARKS=OFF
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}" LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
    ctest --test-dir build-asan --output-on-failure -j "$jobs" -LE soak

step "the whole tree with clang and its tests (clang, Debug)"
cmake -S . -B build-clang -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ \
    -DTX9_WERROR=ON -DBUILD_TESTING=ON -DTX9_BENCHMARKS=ON -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
cmake --build build-clang -j "$jobs"
ctest --test-dir build-clang --output-on-failure -j "$jobs"

step "fuzz targets on their seed corpora"
scripts/fuzz.sh --brief

step "clang-tidy"
TIDY_BUILD=build-clang TIDY_JOBS="$jobs" scripts/tidy.sh

step "the Debian package on a clean Debian 12 system"
scripts/package-test.sh

step "all passed"
