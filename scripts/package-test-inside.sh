#!/bin/sh
# Runs inside the clean Debian system that scripts/package-test.sh made, as root, after the
# package was installed there with apt-get. Tries the installed programs as a user would:
#   1. every program answers --version with the project's version (argument 1);
#   2. a simulated run captured, replayed and reported by tx9, then analysed and drawn when this
#      build's tx9 has the analyse and plot commands;
#   3. the recording program on the demo controller under Xvfb, in the per-user application
#      folder of a fresh user, through a Start and a Stop clicked with xdotool: it stays up, the
#      run log fills, Stop writes the run report.
# Exits non-zero at the first failure, with what was seen.
set -eu

version=$1
step() { echo "-- inside: $*"; }
fail() {
    echo "FAILED inside the clean system: $*" >&2
    exit 1
}

step "installed files"
echo "$(apt-mark showauto | wc -l) packages came in as dependencies"
for program in kavra-tx9-data tx9; do
    command -v "$program" >/dev/null || fail "$program is not on PATH"
done
test -f /usr/share/kavra-tx9-data/RCS.dat || fail "no /usr/share/kavra-tx9-data/RCS.dat"
test -f /usr/share/kavra-tx9-data/RTA.dat || fail "no /usr/share/kavra-tx9-data/RTA.dat"
test -f /usr/share/applications/com.kavra.TX9Data.desktop || fail "no desktop entry"
test -f /usr/share/icons/hicolor/scalable/apps/kavra-tx9-data.svg || fail "no icon"
test -f /usr/share/man/man1/tx9.1.gz || fail "no man page for tx9"

step "--version"
programs="kavra-tx9-data tx9"
if command -v kavra-tx9-curves >/dev/null; then programs="$programs kavra-tx9-curves"; fi
for program in $programs; do
    seen=$(env -u DISPLAY QT_QPA_PLATFORM=offscreen "$program" --version) ||
        fail "$program --version failed"
    [ "$seen" = "$program $version" ] || fail "$program --version says '$seen'"
    echo "$seen"
done

useradd --create-home --shell /bin/sh operator-tx9
home=/home/operator-tx9
as_user() { runuser -u operator-tx9 -- env HOME="$home" "$@"; }

step "tx9 sim --capture -> tx9 replay -> tx9 analyse"
work="$home/round-trip"
as_user mkdir -p "$work/app"
as_user tx9 sim --capture "$work/run.bin" --seconds 30
status=$(as_user tx9 replay "$work/run.bin" --app-dir "$work/app") || fail "tx9 replay: $status"
[ "$status" = "Now Ready" ] || fail "tx9 replay ended with '$status'"
head -c 17 "$work/app/save.csv" | grep -q '^"Run Time (sec)"' || fail "replay wrote no run report"
echo "replay: $status, $(wc -l <"$work/app/Temp.dat") records"
if tx9 analyse --help >/dev/null 2>&1; then
    as_user tx9 analyse "$work/app/save.csv" >"$work/analyse.txt" ||
        fail "tx9 analyse: $(cat "$work/analyse.txt")"
    cat "$work/analyse.txt"
else
    echo "SKIPPED: tx9 analyse (this build's tx9 has no analyse command yet)"
fi
if tx9 plot --help >/dev/null 2>&1; then
    as_user env -u DISPLAY tx9 plot "$work/app/save.csv" --out "$work/curves.png" ||
        fail "tx9 plot failed"
    head -c 8 "$work/curves.png" | od -An -c | grep -q 'P   N   G' || fail "tx9 plot wrote no PNG"
    echo "plot: $(stat -c %s "$work/curves.png") bytes of PNG"
fi

step "the recording program, --demo, Start and Stop under Xvfb"
DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends xvfb xauth xdotool \
    >/tmp/x-tools.log 2>&1 || { tail -20 /tmp/x-tools.log; fail "cannot install xvfb and xdotool"; }
cp /tmp/package-test-window.sh "$home/window.sh"
chown operator-tx9 "$home/window.sh"
# A display number that no X server of the machine around uses: besides the lock files in this
# system's /tmp, which xvfb-run -a looks at, X servers listen on abstract sockets, which a chroot
# shares with the machine.
display=99
while [ -e "/tmp/.X$display-lock" ] || grep -q "@/tmp/.X11-unix/X$display\$" /proc/net/unix 2>/dev/null; do
    display=$((display + 1))
done
# Its output goes to a file, shown afterwards: nothing left running in here can then hold the
# output of the test command open. The test command runs its own tests on the toolkit's offscreen
# platform; the program here must find the screen as a desktop user's would, so that setting is
# dropped (kept, the window is never shown on Xvfb and the program never ends with it).
if ! timeout --kill-after=10 600 runuser -u operator-tx9 -- env -u QT_QPA_PLATFORM HOME="$home" \
        xvfb-run -n "$display" -e "$home/xvfb.err" -s "-screen 0 1024x768x24" \
        sh "$home/window.sh" >"$home/window.out" 2>&1 </dev/null; then
    cat "$home/window.out"
    echo "-- Xvfb on :$display said:" >&2
    cat "$home/xvfb.err" >&2 || true
    fail "the recording program did not record through Start and Stop"
fi
cat "$home/window.out"
