#!/bin/sh
# The Debian package of the build folder $1 (its CPack configuration), made into a fresh folder:
# every file it holds is under /usr and none under /usr/local, whatever prefix the build was
# configured with, and its man page names the data folder under /usr.
set -eu
build=$1
out=$(mktemp -d "${TMPDIR:-/tmp}/tx9-package-prefix-test-XXXXXX")
trap 'rm -rf "$out"' EXIT

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$out" >"$out/cpack.log" 2>&1 ||
    { cat "$out/cpack.log" >&2; exit 1; }
deb=$(ls "$out"/*.deb)
status=0
dpkg-deb -c "$deb" | awk '{ print $6 }' >"$out/files"
if grep -v '^\./usr/' "$out/files" | grep -q . || grep -q '^\./usr/local' "$out/files"; then
    echo "files outside /usr or under /usr/local in $deb:" >&2
    grep -v '^\./usr/' "$out/files" >&2 || true
    grep '^\./usr/local' "$out/files" >&2 || true
    status=1
fi
mkdir "$out/root"
dpkg-deb -x "$deb" "$out/root"
if ! gzip -dc "$out/root/usr/share/man/man1/kavra-tx9-data.1.gz" |
        grep -qF /usr/share/kavra-tx9-data; then
    echo "the packaged man page does not name /usr/share/kavra-tx9-data" >&2
    status=1
fi
exit "$status"
