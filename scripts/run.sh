#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it; arguments go to the program.
# The program runs in the caller's working folder, so relative paths given to it (--app-dir,
# --com, --drive-root) mean what they mean where it was called.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" -j "$(nproc)" --target kavra-tx9-data tx9
exec "$root/build/src/app/kavra-tx9-data" "$@"
