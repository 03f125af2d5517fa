#!/usr/bin/env bash
# Installs what is missing, builds the programs, puts them in place under build/run/ as an
# install does (cmake --install: build/run/bin/kavra-tx9-data, build/run/bin/tx9, ...) and starts
# the recording program from there; arguments go to it. Started so, it keeps its runs where the
# installed program does, in the per-user data folder ($XDG_DATA_HOME/kavra-tx9-data, by default
# ~/.local/share/kavra-tx9-data), not in the build folder that `rm -rf build` deletes; --app-dir
# DIR chooses another folder as ever. build/run/bin/tx9 (tx9 runs, tx9 label) and the curves
# window find the same folder.
# --curves (taken out of them) also starts the curves window beside it, on the same folder.
# The program runs in the caller's working folder, so relative paths given to it (--app-dir,
# --com, --drive-root) mean what they mean where it was called.
set -euo pipefail
curves=0
args=()
for arg in "$@"; do
    if [ "$arg" = --curves ]; then curves=1; else args+=("$arg"); fi
done
set -- ${args[@]+"${args[@]}"}
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh" run
# A first configuration leaves out the tests and benchmarks (their libraries are the test
# command's); a build folder the test command configured keeps its settings.
options=()
[ -f "$root/build/CMakeCache.txt" ] || options=(-DBUILD_TESTING=OFF -DTX9_BENCHMARKS=OFF)
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${options[@]}" >/dev/null
cmake --build "$root/build" -j "${TX9_JOBS:-$(nproc)}"
cmake --install "$root/build" --prefix "$root/build/run" >/dev/null
bin="$root/build/run/bin"
if [ "$curves" = 1 ]; then
    folder=()
    while [ $# -gt 0 ] && [ ${#folder[@]} -eq 0 ]; do
        case "$1" in
            --app-dir) [ $# -lt 2 ] || folder=(--app-dir "$2") ;;
            --app-dir=*) folder=("$1") ;;
        esac
        shift
    done
    set -- ${args[@]+"${args[@]}"}
    "$bin/kavra-tx9-curves" ${folder[@]+"${folder[@]}"} &
fi
exec "$bin/kavra-tx9-data" "$@"
