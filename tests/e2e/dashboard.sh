#!/usr/bin/env bash
# The dashboard with the real program against the sandbox: the demo account signs in and sets a
# PIN, the dashboard shows its figures, the delivery status switches from 30 to 7 days, and the
# statistics and live activity are scrolled into view; then the pending account "newco" sees the
# locked panel with its setup fee. Screenshots land in $VORNIX_OUT/dashboard/.
source "$(dirname "$0")/lib.bash"

differ() { [ "$(compare -metric AE "$out/$1.png" "$out/$2.png" null: 2>&1 || true)" -gt 500 ]; }
# Scrolls the page under the pointer by `n` wheel notches (down, or up when negative).
scroll_by() {
  local n="$1" button=5
  [ "$n" -lt 0 ] && { button=4; n=$((-n)); }
  xdotool mousemove --window "$win" 240 500
  for _ in $(seq "$n"); do xdotool click "$button"; sleep 0.05; done
  sleep 0.6
}

start_display
start_sandbox

# ---- the demo account ----
start_app
win="$(wait_window)"
sign_in_demo
set_up_pin 2468 00
check "dashboard figures requested" wait_log '^GET /api/app/v1/dashboard/delivery-status 200'
wait_shot 01-dashboard 10 shows_dashboard || true
screenshot "$win" 01-dashboard
check "figures, not the loader" shows_dashboard 01-dashboard

scroll_by 15
screenshot "$win" 02-delivery-30
asked="$(count_log '^GET /api/app/v1/dashboard/delivery-status 200')"
click_at 333 322
check "7-day delivery status asked" wait_more '^GET /api/app/v1/dashboard/delivery-status 200' "$asked"
sleep 0.8  # the chart eases to the new figures
screenshot "$win" 03-delivery-7
check "the 7-day figures differ from the 30-day ones" differ 02-delivery-30 03-delivery-7

scroll_by 15
screenshot "$win" 04-statistics
scroll_by 40
screenshot "$win" 05-activity
check "statistics and activity differ" differ 04-statistics 05-activity
close_window "$win"
check "demo run ends cleanly" wait_exit 0

# ---- the account awaiting approval ----
start_app
win="$(wait_window)"
wait_shot 05-unlock 15 shows_unlock || true
# This computer now has the demo account's quick sign-in: its unlock page leads to the sign-in
# page, whose username field (at 240, 413 there) holds "demo".
logins="$(count_log '^POST /api/app/v1/auth/login 200')"
click_at 240 763
wait_shot 05-sign-in 10 is_light || true
click_at 240 413
xdotool key ctrl+a
xdotool type --delay 25 newco
xdotool key Return
xdotool type --delay 25 newco1234
xdotool key Return
check "pending account signs in" wait_more '^POST /api/app/v1/auth/login 200' "$logins"
wait_shot 05-signed-in 10 left_sign_in || true
set_up_pin 1357 05
check "setup fee asked" wait_log '^GET /api/app/v1/setup-fee 200'
sleep 1.5
screenshot "$win" 06-locked
check "the locked page is light" is_light 06-locked
close_window "$win"
check "pending run ends cleanly" wait_exit 0

finish
