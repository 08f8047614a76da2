#!/usr/bin/env bash
# The analytics page with the real program against the sandbox: the demo account signs in and
# sets a PIN, opens Analytics from the drawer and switches 30 → 7 → 90 days, scrolls to the usage,
# send-time and finance panels; back on the dashboard the daily delivery chart shows "Problems
# only" and a top reference is read in its sheet and copied. Screenshots land in
# $VORNIX_OUT/analytics/.
source "$(dirname "$0")/lib.bash"

api="http://127.0.0.1:$port/api/app/v1"
differ() { [ "$(compare -metric AE "$out/$1.png" "$out/$2.png" null: 2>&1 || true)" -gt 500 ]; }
scroll_by() {
  local n="$1" button=5
  [ "$n" -lt 0 ] && { button=4; n=$((-n)); }
  xdotool mousemove --window "$win" 240 500
  for _ in $(seq "$n"); do xdotool click "$button"; sleep 0.04; done
  sleep 0.6
}
drawer_dashboard=186
drawer_analytics_section=330
drawer_analytics=374
# The days toggle beside "Charts show the …", under the snapshot card.
days_y=448
days_7=333
days_90=426

start_display
start_sandbox
app_key="$(sed -n 's/^app key: //p' "$out/sandbox.log")"
start_app
win="$(wait_window)"
sleep 3.5
sign_in_demo
set_up_pin 2468 00
check "dashboard figures requested" wait_log '^GET /api/app/v1/dashboard/delivery-status 200'
sleep 1.5

# ---- Analytics from the drawer ----
menu_button
click_at 150 "$drawer_analytics_section"
sleep 0.6
screenshot "$win" 00-drawer
click_at 150 "$drawer_analytics"
sleep 2.5
screenshot "$win" 01-analytics-30
check "the analytics page replaced the drawer" differ 00-drawer 01-analytics-30
click_at "$days_7" "$days_y"
sleep 2
screenshot "$win" 02-analytics-7
click_at "$days_90" "$days_y"
sleep 2
screenshot "$win" 03-analytics-90
check "7 days differ from 30" differ 01-analytics-30 02-analytics-7
check "90 days differ from 7" differ 02-analytics-7 03-analytics-90
scroll_by 40
screenshot "$win" 04-usage
scroll_by 30
screenshot "$win" 05-send-times
scroll_by 60
screenshot "$win" 06-finance
check "the panels differ" differ 04-usage 06-finance

# ---- the dashboard's delivery charts ----
menu_button
click_at 150 "$drawer_dashboard"
sleep 2.5
scroll_by 26
screenshot "$win" 07-daily-chart
click_at 135 700
sleep 0.8
screenshot "$win" 08-problems-only
check "problems only changes the chart" differ 07-daily-chart 08-problems-only
scroll_by 22
click_at 240 490
sleep 1
screenshot "$win" 09-reference-sheet
click_at 240 810
sleep 1
screenshot "$win" 10-reference-copied

# The sandbox's top reference, read with a sign-in of this test's own.
login="$(curl -s -H "X-App-Key: $app_key" -H 'Content-Type: application/json' \
  --data "{\"username\":\"$demo_user\",\"password\":\"$demo_password\",\"device_id\":\"analytics-test-01\"}" \
  "$api/auth/login")"
token="$(printf %s "$login" | /usr/bin/python3 -c 'import json,sys; print(json.load(sys.stdin)["token"])')"
top="$(curl -s -H "X-App-Key: $app_key" -H "Authorization: Bearer $token" "$api/dashboard/delivery-status?days=30" \
  | /usr/bin/python3 -c 'import json,sys; d=json.load(sys.stdin); d=d.get("data",d); print(d["top_references"][0]["reference"])')"
copied="$(xclip -selection clipboard -o 2>/dev/null || true)"
check "the clipboard holds the top reference" test -n "$top" -a "$copied" = "$top"
close_window "$win"
check "run ends cleanly" wait_exit 0

finish
