#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it; arguments go to the program.
# The program runs in the caller's working folder, so relative paths given to it (--app-dir,
# --com, --drive-root) mean what they mean where it was called.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh" run
# A first configuration leaves out the tests and benchmarks (their libraries are the test
# command's); a build folder the test command configured keeps its settings.
options=()
[ -f "$root/build/CMakeCache.txt" ] || options=(-DBUILD_TESTING=OFF -DTX9_BENCHMARKS=OFF)
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${options[@]}" >/dev/null
cmake --build "$root/build" -j "${TX9_JOBS:-$(nproc)}" --target kavra-tx9-data tx9
exec "$root/build/src/app/kavra-tx9-data" "$@"
