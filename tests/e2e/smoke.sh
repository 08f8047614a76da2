#!/usr/bin/env bash
# The program starts, opens one window titled "Vornix" of 480 x 860 and closes with code 0.
source "$(dirname "$0")/lib.bash"

start_display
start_sandbox
start_app
win="$(wait_window)"
sleep 1
geometry="$(xdotool getwindowgeometry "$win" | sed -n 's/.*Geometry: //p')"
[ "$geometry" = "480x860" ] || { echo "smoke: window is $geometry, not 480x860" >&2; exit 1; }
title="$(xdotool getwindowname "$win")"
[ "$title" = "Vornix" ] || { echo "smoke: window title is '$title'" >&2; exit 1; }
sleep 2
screenshot "$win" first-page
close_window "$win"
wait_exit 0
echo "smoke: 1 passed, 0 failed"
