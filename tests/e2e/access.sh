#!/usr/bin/env bash
# Sign-in and quick sign-in with the real program against the sandbox: the splash hands over
# to the sign-in page, the demo account signs in, a PIN is set, the program is closed and
# started again, the unlock page opens and takes the PIN, and with the sandbox stopped the PIN
# unlocks offline against this computer's verifier. A screenshot of each page lands in
# $VORNIX_OUT/access/.
source "$(dirname "$0")/lib.bash"

pin=2468

start_display
start_sandbox

# ---- first run: sign in and set a PIN ----
start_app
win="$(wait_window)"
sleep 0.7
screenshot "$win" 01-splash
check "splash is dark" is_dark 01-splash
# The window carries the logo as its icon (one or more ARGB images).
# Written whole first: grep -q ending early in a pipe made tee fail on a broken pipe (pipefail).
has_icon() {
  xprop -id "$win" _NET_WM_ICON >"$out/window-icon.txt" && grep -qE 'Icon \([0-9]+ x [0-9]+\)|= [0-9]' "$out/window-icon.txt"
}
check "window icon" has_icon
wait_shot 02-sign-in 15 is_light || true
screenshot "$win" 02-sign-in
check "sign-in page after the splash" is_light 02-sign-in

sign_in_demo
set_up_pin "$pin" 03
screenshot "$win" 05-dashboard
check "dashboard after set-up" shows_dashboard 05-dashboard
close_window "$win"
check "first run ends cleanly" wait_exit 0

# ---- second run: unlock with the PIN ----
start_app
win="$(wait_window)"
wait_shot 06-unlock 15 shows_unlock || true
screenshot "$win" 06-unlock
check "unlock page after the splash" is_dark 06-unlock
tap_pin "$unlock_row" "$pin"
check "online unlock" wait_log '^POST /api/app/v1/auth/unlock 200'
wait_shot 07-dashboard-online 10 shows_dashboard || true
screenshot "$win" 07-dashboard-online
check "dashboard after the online unlock" shows_dashboard 07-dashboard-online
close_window "$win"
check "second run ends cleanly" wait_exit 0

# ---- third run: the service is gone, the PIN unlocks offline ----
stop_sandbox
unlocks="$(count_log '^POST /api/app/v1/auth/unlock')"
start_app
win="$(wait_window)"
wait_shot 08-unlock-offline 15 shows_unlock || true
screenshot "$win" 08-unlock-offline
check "unlock page with the service down" is_dark 08-unlock-offline
tap_pin "$unlock_row" "$pin"
wait_shot 09-dashboard-offline 10 shows_dashboard || true
screenshot "$win" 09-dashboard-offline
check "dashboard from the cache after the offline unlock" shows_dashboard 09-dashboard-offline
check "no request reached a service" test "$(count_log '^POST /api/app/v1/auth/unlock')" = "$unlocks"
close_window "$win"
check "third run ends cleanly" wait_exit 0

finish
