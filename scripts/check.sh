#!/usr/bin/env bash
# The everyday loop while changing the code: builds build/ (GCC, RelWithDebInfo, the tests
# included) and runs its tests with ctest on the offscreen platform. It installs nothing and
# builds no sanitizer, clang, fuzz or package tree: scripts/test.sh is the whole check.
#   scripts/check.sh           every test but the one-million-frame soak
#   scripts/check.sh REGEX     only the tests whose names match REGEX (ctest -R)
# TX9_JOBS=N sets the parallel build and test jobs (default: one per processor).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${TX9_JOBS:-$(nproc)}
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON >/dev/null
cmake --build build -j "$jobs"
select=(-LE soak)
[ $# -eq 0 ] || select=(-R "$1")
QT_QPA_PLATFORM=offscreen ctest --test-dir build --output-on-failure -j "$jobs" "${select[@]}"
