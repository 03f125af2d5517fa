#!/bin/sh
# cmake --install of the build folder $1 into a fresh prefix: every file named after it (paths
# under the prefix) is there, the man pages name the installed folders under that prefix, and the
# installed tx9 runs.
set -eu
build=$1
shift
prefix=$(mktemp -d "${TMPDIR:-/tmp}/tx9-install-test-XXXXXX")
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null
status=0
for file in "$@"; do
    if [ ! -f "$prefix/$file" ]; then
        echo "not installed: $file" >&2
        status=1
    fi
done
for page in "$prefix"/share/man/man1/kavra-tx9-data.1*; do
    if ! gzip -dcf "$page" | grep -qF "$prefix/share/kavra-tx9-data"; then
        echo "the man page $page does not name $prefix/share/kavra-tx9-data" >&2
        status=1
    fi
done
"$prefix/bin/tx9" --version | grep -q '^tx9 [0-9]' || { echo "the installed tx9 does not run" >&2; status=1; }
if [ "$status" -ne 0 ]; then
    echo "installed:" >&2
    (cd "$prefix" && find . -type f | sort) >&2
fi
exit "$status"
