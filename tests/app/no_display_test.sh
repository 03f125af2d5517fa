#!/bin/sh
# The program on a machine without a screen, and with a display that cannot be opened: one line
# on standard error that says so and how to run headless, and exit status 1 (not the toolkit's
# abort). $1: the program.
program=$1
# A display number that no X server on this machine holds (no socket, no lock file).
unused=77
while [ -e "/tmp/.X11-unix/X$unused" ] || [ -e "/tmp/.X$unused-lock" ]; do
    unused=$((unused + 1))
done
for display in "" ":$unused"; do
    if [ -z "$display" ]; then
        said=$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "$program" 2>&1 >/dev/null)
    else
        said=$(env -u WAYLAND_DISPLAY DISPLAY="$display" QT_QPA_PLATFORM=xcb "$program" 2>&1 >/dev/null)
    fi
    status=$?
    echo "DISPLAY='$display': status $status: $said"
    [ "$status" -eq 1 ] || exit 1
    [ "$(printf '%s\n' "$said" | wc -l)" -eq 1 ] || exit 1
    printf '%s' "$said" | grep -q "no display to show the window on.*QT_QPA_PLATFORM=offscreen" || exit 1
done
