#!/bin/sh
# Runs under xvfb-run as a fresh user of the clean system (scripts/package-test-inside.sh): the
# installed recording program on its demo controller, clicked through Start and Stop with
# xdotool as a person would, its per-user application folder checked after each step.
set -eu

folder="${XDG_DATA_HOME:-$HOME/.local/share}/kavra-tx9-data"
log="$HOME/kavra-tx9-data.err"
began=$(date +%s)
pid=
# Ends the program too: left running, it would hold the test's output open after Xvfb is gone.
fail() {
    echo "FAILED (window) at $(($(date +%s) - began)) s: $*" >&2
    echo "-- the program's output:" >&2
    cat "$log" >&2 || true
    if [ -n "$pid" ]; then
        kill -TERM "$pid" 2>/dev/null || true
        sleep 2
        kill -KILL "$pid" 2>/dev/null || true
    fi
    exit 1
}
# Waits up to $1 seconds for the test in the remaining arguments to hold.
wait_for() {
    deadline=$(($(date +%s) + $1))
    shift
    until "$@"; do
        [ "$(date +%s)" -lt "$deadline" ] || return 1
        sleep 0.1
    done
}
alive() { kill -0 "$pid" 2>/dev/null; }
has_records() { [ -s "$folder/Temp.dat" ]; }
has_report() { [ -s "$folder/save.csv" ]; }

[ ! -e "$folder" ] || fail "$folder exists before the first start"
kavra-tx9-data --demo >"$log" 2>&1 &
pid=$!
# The caption starts with the program's name (and goes on with a reminder about the adaptor).
# Each search is a fresh xdotool: one that meets a window closing while it looks (the toolkit
# makes and drops helper windows as it starts) ends with an X error instead of waiting on.
find_window() {
    window=$(xdotool search --onlyvisible --name '^Kavra TX9 Data' 2>>"$HOME/xdotool.err" | head -1)
    [ -n "$window" ]
}
if ! wait_for 120 find_window; then
    alive || fail "the program ended before its window was shown"
    echo "-- xdotool said:" >&2
    tail -5 "$HOME/xdotool.err" >&2 || true
    echo "-- the windows on $DISPLAY:" >&2
    for w in $(xdotool search --name '.' 2>/dev/null | head -20); do
        echo "$w: $(xdotool getwindowname "$w" 2>&1)" >&2
    done
    echo "-- where the program's threads wait:" >&2
    for task in /proc/"$pid"/task/*; do
        echo "$(cat "$task/comm" 2>/dev/null): $(grep '^State' "$task/status" 2>/dev/null) in $(cat "$task/wchan" 2>/dev/null)" >&2
    done
    fail "no window within 120 s"
fi
[ -f "$folder/RCS.dat" ] && [ -f "$folder/RTA.dat" ] ||
    fail "the companion files were not placed in $folder"
echo "window $window up at $(($(date +%s) - began)) s; application folder $folder"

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
