#!/usr/bin/env bash
# The real vornix.exe with the real app under Wine against the sandbox: the sign-in page appears
# in the window "Vornix"; the demo account signs in, skips the PIN and reaches the dashboard
# with its balance, then pastes a message in Sinhala, Tamil and Latin with symbols into Send SMS;
# on the next start it signs in again and sets a PIN, and the start after that
# opens the unlock page, which takes the PIN (the secrets lived in the prefix's Credential
# Manager in between); every close ends the program with 0. Screenshots in
# $VORNIX_OUT/e2e_app/.
source "$(dirname "$0")/e2e_lib.bash"

pin=2468
start_sandbox

# ---- first start: sign in, skip the PIN, the dashboard ----
start_win_app "$VORNIX_BIN/vornix.exe"
win="$(wait_win_window)"
check "window titled Vornix" test "$(xdotool getwindowname "$win")" = "Vornix"
win_sign_in_demo 01
screenshot "$win" 02-pin-setup
click_at "${win_skip_pin[@]}"
check "dashboard with the balance" wait_shot 03-dashboard 30 shows_dashboard
check "balance read from the service" wait_log '^GET /api/app/v1/dashboard/overview 200'

# ---- Send SMS: a message in Sinhala, Tamil and Latin with symbols, pasted; Wine has no font
# for the first two, so they draw with the program's own ----
menu_button
click_at 150 234                    # the SMS section
sleep 0.8
click_at 150 278                    # Send SMS
sleep 1.5
screenshot "$win" 03-send
click_at 236 448                    # message
# xclip serves the clipboard until the test ends.
printf '%s' 'Hello from Windows ශ්‍රී ලංකා இலங்கை ✓ café' | xclip -quiet -selection clipboard >/dev/null 2>&1 &
pids+=($!)
sleep 0.5
xdotool key ctrl+v
# The field's first line: the light placeholder gives way to the dark text.
message_in() { [ "$(area_brightness "$1" 340 20 46 400)" -lt 92 ]; }
check "message pasted" wait_shot 03-send-sinhala-tamil 10 message_in
close_window "$win"
check "first start ends with 0" wait_win_exit 30 0

# ---- second start: no quick sign-in was set up, so sign in again and set a PIN ----
start_win_app "$VORNIX_BIN/vornix.exe"
win="$(wait_win_window)"
win_sign_in_demo 04
screenshot "$win" 05-pin-setup
win_tap_pin "$win_setup_row" "$pin"
sleep 1
screenshot "$win" 05-pin-confirm
win_tap_pin "$win_setup_row" "$pin"
check "device registered" wait_log '^POST /api/app/v1/device 20[01]' 200
check "dashboard after the PIN set-up" wait_shot 06-dashboard 30 shows_dashboard
# The device's secrets went to the Credential Manager of the prefix, through the host.
saved() { grep -q 'Credential Manager\\\\Generic: vornix\.' "$WINEPREFIX/user.reg"; }
close_window "$win"
check "second start ends with 0" wait_win_exit 30 0
"$wineserver" -k 2>/dev/null || true
sleep 1
check "secrets in the Credential Manager" saved

# ---- third start: the unlock page takes the PIN ----
start_win_app "$VORNIX_BIN/vornix.exe"
win="$(wait_win_window)"
check "unlock page" wait_shot 07-unlock 60 shows_unlock
win_tap_pin "$win_unlock_row" "$pin"
check "online unlock" wait_log '^POST /api/app/v1/auth/unlock 200' 200
check "dashboard after the unlock" wait_shot 08-dashboard 30 shows_dashboard
close_window "$win"
check "third start ends with 0" wait_win_exit 30 0

finish
