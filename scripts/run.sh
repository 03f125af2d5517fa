#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it; arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh run
# A first configuration leaves out the tests and benchmarks (their libraries are the test
# command's); a build folder the test command configured keeps its settings.
options=()
[ -f build/CMakeCache.txt ] || options=(-DBUILD_TESTING=OFF -DTX9_BENCHMARKS=OFF)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${options[@]}" >/dev/null
cmake --build build -j "$(nproc)" --target kavra-tx9-data tx9
exec build/src/app/kavra-tx9-data "$@"
