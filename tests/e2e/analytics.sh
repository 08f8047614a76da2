#!/usr/bin/env bash
# The analytics page with the real program against the sandbox: the demo account signs in and
# skips the PIN, opens Analytics from the drawer and switches 30 → 7 → 90 days, scrolls to the
# usage, send-time and finance panels; back on the dashboard the daily delivery chart shows
# "Problems only" and a top reference is read in its sheet and copied. Each step waits for the
# reads it needs or for the window to change. Screenshots land in $VORNIX_OUT/analytics/.
source "$(dirname "$0")/lib.bash"

differ() { [ "$(compare -metric AE "$out/$1.png" "$out/$2.png" null: 2>&1 || true)" -gt 500 ]; }
# Pixels of the Delivered line's colour in the daily chart's plot of each screenshot given (scrolled
# as for 07-daily-chart), one count each: the plot under the chips, left of the Send SMS button.
# The moving background shows through the panels, so whole screenshots differ even when the chart
# does not.
delivered_pixels() {
  local files=() name
  for name in "$@"; do files+=("$out/$name.png"); done
  convert "${files[@]}" -crop 270x135+40+722 +repage -fuzz 8% -transparent '#059669' -alpha extract -negate \
    -format '%[fx:int(mean*w*h+0.5)] ' info:
}
# The Delivered line is drawn in screenshot $1 and gone in $2. The seeded traffic follows the
# date, so on some days only a peak or two of the line reaches into the crop (95 pixels seen).
delivered_hidden() {
  local before after
  read -r before after <<<"$(delivered_pixels "$1" "$2")"
  [ "${before:-0}" -gt 30 ] && [ "${after:-1000}" -lt 10 ]
}
# Pixels of the window that moved since screenshot $1 (taken as $2): the background's drift stays
# under the fuzz and far under a page or the drawer coming in.
moved() { compare -fuzz 10% -metric AE "$out/$1.png" "$out/$2.png" null: 2>&1 || true; }
# Taps ($1, $2) and takes screenshot $3 once the window changed much (the drawer, a page or a sheet
# came in), at most 10 s, and its slide ended.
tap_change() {
  screenshot "$win" before-tap
  click_at "$1" "$2"
  for _ in $(seq 50); do
    screenshot "$win" "$3"
    [ "$(moved before-tap "$3")" -gt 100000 ] && { sleep 0.3; screenshot "$win" "$3"; return 0; }
    sleep 0.1
  done
  return 1
}
scroll_by() {  # notches down (negative: up)
  local n="$1" button=5
  [ "$n" -lt 0 ] && { button=4; n=$((-n)); }
  xdotool mousemove --window "$win" 240 500
  xdotool click --repeat "$n" --delay 30 "$button"
  sleep 0.4
}
overview='^GET /api/app/v1/analytics/overview 200'
delivery='^GET /api/app/v1/dashboard/delivery-status 200'
# Taps ($1, $2), waits for new reads of the analytics and the delivery figures and takes
# screenshot $3 once they are drawn.
tap_reloads() {
  local overviews deliveries
  overviews="$(count_log "$overview")"
  deliveries="$(count_log "$delivery")"
  click_at "$1" "$2"
  check "$3: analytics read" wait_more "$overview" "$overviews"
  check "$3: delivery status read" wait_more "$delivery" "$deliveries"
  sleep 0.5
  screenshot "$win" "$3"
}
clipboard_is() { [ "$(xclip -selection clipboard -o 2>/dev/null || true)" = "$1" ]; }
wait_clipboard() {
  for _ in $(seq 50); do
    clipboard_is "$1" && return 0
    sleep 0.1
  done
  return 1
}

drawer_dashboard=186
drawer_analytics_section=330
drawer_analytics=374
# The days toggle beside "Charts show the …", under the snapshot card.
days_y=448
days_7=333
days_90=426

start_signed_in
check "dashboard figures requested" wait_log "$delivery"

# ---- Analytics from the drawer ----
menu_button
click_at 150 "$drawer_analytics_section"
sleep 0.4
screenshot "$win" 00-drawer
tap_reloads 150 "$drawer_analytics" 01-analytics-30
check "the analytics page replaced the drawer" differ 00-drawer 01-analytics-30
tap_reloads "$days_7" "$days_y" 02-analytics-7
tap_reloads "$days_90" "$days_y" 03-analytics-90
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
check "dashboard shown" tap_change 150 "$drawer_dashboard" 06-dashboard
scroll_by 26
screenshot "$win" 07-daily-chart
click_at 135 678
sleep 0.5
screenshot "$win" 08-problems-only
check "problems only changes the chart" delivered_hidden 07-daily-chart 08-problems-only
scroll_by 22
check "reference sheet opened" tap_change 240 490 09-reference-sheet

# The sandbox's top reference, read by a client of the test's own.
top="$(service top-reference || true)"
click_at 240 810
check "the clipboard holds the top reference" wait_clipboard "${top:-no reference}"
screenshot "$win" 10-reference-copied
rm -f "$out/before-tap.png"

close_window "$win"
check "run ends cleanly" wait_exit 0

finish
