#!/bin/sh
# Runs under xvfb-run as a fresh user of the clean system (scripts/package-test-inside.sh): the
# installed recording program on its demo controller, clicked through Start and Stop with
# xdotool as a person would, its per-user application folder checked after each step.
set -eu

folder="${XDG_DATA_HOME:-$HOME/.local/share}/kavra-tx9-data"
log="$HOME/kavra-tx9-data.err"
fail() {
    echo "FAILED (window): $*" >&2
    echo "-- the program's standard error:" >&2
    cat "$log" >&2 || true
    exit 1
}
# Waits up to $1 seconds for the test in the remaining arguments to hold.
wait_for() {
    limit=$(($1 * 10))
    shift
    n=0
    until "$@"; do
        n=$((n + 1))
        [ "$n" -lt "$limit" ] || return 1
        sleep 0.1
    done
}
alive() { kill -0 "$pid" 2>/dev/null; }
has_records() { [ -s "$folder/Temp.dat" ]; }
has_report() { [ -s "$folder/save.csv" ]; }

[ ! -e "$folder" ] || fail "$folder exists before the first start"
kavra-tx9-data --demo 2>"$log" &
pid=$!
# The caption starts with the program's name (and goes on with a reminder about the adaptor).
# A loaded machine (the test command builds four trees before this) can take a while to map it.
window=$(timeout 90 xdotool search --sync --onlyvisible --name '^Kavra TX9 Data' | head -1)
[ -n "$window" ] || fail "no window within 90 s"
[ -f "$folder/RCS.dat" ] && [ -f "$folder/RTA.dat" ] ||
    fail "the companion files were not placed in $folder"
echo "window $window up; application folder $folder"

# Command1 (Start/Stop) lies at 840,2400 twips, 492 twips square: its middle is pixel 72,176.
click_command1() { xdotool mousemove --window "$window" 72 176 click 1; }

click_command1
wait_for 30 has_records || fail "Start: no record reached Temp.dat within 30 s"
sleep 3
alive || fail "the program ended during the run"
click_command1
wait_for 30 has_report || fail "Stop: no save.csv within 30 s"
head -c 17 "$folder/save.csv" | grep -q '^"Run Time (sec)"' || fail "save.csv is no run report"
sleep 1
alive || fail "the program ended after Stop"
! grep -q "Error" "$log" || fail "an error was reported"
records=$(wc -l <"$folder/Temp.dat")
kept=$(find "$folder/runs" -mindepth 1 -maxdepth 1 -type d ! -name '.*' 2>/dev/null | wc -l)
echo "recorded $records records through Start and Stop; kept runs: $kept; still up after Stop"

kill -TERM "$pid"
wait "$pid" 2>/dev/null || true
