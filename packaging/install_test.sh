#!/bin/sh
# cmake --install of the build folder $1 into a fresh prefix: every file the install promises is
# there, under the prefix, and the installed tx9 runs. The files of the curves window are
# checked when the build has it ($2 = 1).
set -eu
build=$1
curves=$2
prefix=$(mktemp -d "${TMPDIR:-/tmp}/tx9-install-test-XXXXXX")
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null
expected="bin/kavra-tx9-data bin/tx9
share/kavra-tx9-data/RCS.dat share/kavra-tx9-data/RTA.dat
share/applications/com.kavra.TX9Data.desktop
share/icons/hicolor/scalable/apps/kavra-tx9-data.svg
share/metainfo/com.kavra.TX9Data.metainfo.xml
share/man/man1/kavra-tx9-data.1.gz share/man/man1/tx9.1.gz
share/doc/kavra-tx9-data/copyright share/doc/kavra-tx9-data/changelog.gz
share/doc/kavra-tx9-data/examples/60-kavra-tx9.rules"
if [ "$curves" = 1 ]; then
    expected="$expected bin/kavra-tx9-curves share/applications/com.kavra.TX9Curves.desktop
share/man/man1/kavra-tx9-curves.1.gz"
fi
status=0
for file in $expected; do
    if [ ! -f "$prefix/$file" ]; then
        echo "not installed: $file" >&2
        status=1
    fi
done
"$prefix/bin/tx9" --version | grep -q '^tx9 [0-9]' || { echo "the installed tx9 does not run" >&2; status=1; }
if [ "$status" -ne 0 ]; then
    echo "installed:" >&2
    (cd "$prefix" && find . -type f | sort) >&2
fi
exit "$status"
