#!/usr/bin/env bash
# Builds the Debian package and tries it on a clean Debian 12 system:
#   1. a Release build without tests (build-package/, warnings as errors), `cpack -G DEB`, and
#      lintian, which must find no error;
#   2. a minimal Debian 12 system made with mmdebstrap in a temporary folder, the package
#      installed there with apt-get (its dependencies come from the package archive alone,
#      without recommended packages), then scripts/package-test-inside.sh in it: --version,
#      the tx9 round trip, and the recording program clicked through Start and Stop under Xvfb.
# Step 2 needs root (mmdebstrap's root mode) or user namespaces (its unshare mode) and the
# package archive over the network; where the machine has neither, it is skipped with a message
# that says why (exit status 0; TX9_PACKAGE_TEST_REQUIRED=1 makes a skip a failure).
# The package archive is the one this machine's apt uses; TX9_DEBIAN_MIRROR and
# TX9_DEBIAN_SECURITY_MIRROR name others.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh package

began=$(date +%s)
elapsed() { echo "$(($(date +%s) - began)) s"; }
build=build-package
# The package archive this machine's apt already uses: the first URI of its sources that carries
# the suite (one-line sources.list entries and deb822 .sources files alike).
apt_archive() {
    local suite=$1
    cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
        awk -v s="$suite" '$1 == "deb" { for (i = 2; i <= NF; i++) if ($i !~ /^\[/) { if ($(i + 1) == s) print $i; break } }'
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] || continue
        awk -v s="$suite" '
            /^[ \t]*$/ { if (uri != "" && hit) print uri; uri = ""; hit = 0; next }
            $1 == "URIs:" { uri = $2 }
            $1 == "Suites:" { for (i = 2; i <= NF; i++) if ($i == s) hit = 1 }
            END { if (uri != "" && hit) print uri }' "$f"
    done
}
mirror=${TX9_DEBIAN_MIRROR:-$(apt_archive bookworm | head -n 1)}
security=${TX9_DEBIAN_SECURITY_MIRROR:-$(apt_archive bookworm-security | head -n 1)}

echo "-- package: build ($build, GCC, Release, no tests)"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DTX9_WERROR=ON -DBUILD_TESTING=OFF -DTX9_BENCHMARKS=OFF >/dev/null
cmake --build "$build" -j "${TX9_JOBS:-$(nproc)}"
rm -f "$build"/*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/*.deb)
version=$(dpkg-deb -f "$deb" Version)
echo "-- package: $deb, $(stat -c %s "$deb") bytes, version $version"
echo "Depends: $(dpkg-deb -f "$deb" Depends)"

echo "-- package: lintian"
lintian_out=$(lintian --pedantic "$deb" 2>&1 | grep -v '^running with root privileges' || true)
[ -z "$lintian_out" ] || echo "$lintian_out"
if echo "$lintian_out" | grep -q '^E:'; then
    echo "package-test.sh: lintian found errors (above)" >&2
    exit 1
fi

skip() {
    echo "SKIPPED: the clean-system package test: $*"
    if [ "${TX9_PACKAGE_TEST_REQUIRED:-0}" = 1 ]; then exit 1; fi
    exit 0
}
if [ "$(id -u)" -eq 0 ]; then
    mode=root
elif unshare --user --map-root-user true 2>/dev/null && command -v newuidmap >/dev/null &&
    grep -q "^$(id -un):" /etc/subuid 2>/dev/null; then
    mode=unshare
else
    skip "neither root nor user namespaces with subordinate ids (mmdebstrap needs one of them)"
fi
if [ -z "$mirror" ] || [ -z "$security" ]; then
    skip "this machine's apt sources name no Debian 12 (bookworm) archive; set TX9_DEBIAN_MIRROR and TX9_DEBIAN_SECURITY_MIRROR"
fi
host=$(echo "$mirror" | sed -E 's|^[a-z]+://([^/:]+).*|\1|')
if ! timeout 15 bash -c "exec 3<>/dev/tcp/$host/80" 2>/dev/null; then
    skip "the package archive $mirror cannot be reached"
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/tx9-package-test-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
cp "$deb" "$scratch/kavra-tx9-data.deb"
cp scripts/package-test-inside.sh scripts/package-test-window.sh "$scratch/"

echo "-- package: a clean Debian 12 system (mmdebstrap, $mode mode, $mirror) at $(elapsed)"
# The system lives only as long as mmdebstrap: every step runs in its customize hooks, and the
# finished system is thrown away (target /dev/null). mmdebstrap mounts the system's own
# pseudo-terminals with uid=5, which leaves a user's terminals unopenable to that user: the
# user's steps run in a mount namespace of their own where they are mounted afresh as a Debian
# system has them (group tty, 620), leaving mmdebstrap's mounts as they were.
# Bounded, so that nothing in the clean system can hold the test command up for good: making
# the system and trying the package take about two minutes.
timeout --kill-after=30 1200 mmdebstrap --mode="$mode" --variant=apt --quiet \
    --customize-hook="copy-in $scratch/kavra-tx9-data.deb $scratch/package-test-inside.sh $scratch/package-test-window.sh /tmp" \
    --customize-hook='chroot "$1" sh -c "DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends /tmp/kavra-tx9-data.deb >/tmp/install.log 2>&1 || { tail -30 /tmp/install.log; exit 1; }"' \
    --customize-hook="echo \"-- package: the system made and the package installed at \$((\$(date +%s) - $began)) s\"" \
    --customize-hook="unshare --mount --propagation private sh -c 'umount \"\$1/dev/pts\" && mount -t devpts -o nosuid,noexec,gid=5,mode=620,ptmxmode=666 devpts \"\$1/dev/pts\" && chroot \"\$1\" sh /tmp/package-test-inside.sh $version' sh \"\$1\"" \
    bookworm /dev/null \
    "deb $mirror bookworm main" \
    "deb $mirror bookworm-updates main" \
    "deb $security bookworm-security main"

echo "-- package: passed in $(elapsed)"
