#!/usr/bin/env bash
# Sign-in and quick sign-in with the real program against the sandbox: the splash hands over
# to the sign-in page, the demo account signs in, a PIN is set, the program is closed and
# started again, the unlock page opens and takes the PIN, and with the sandbox stopped the PIN
# unlocks offline against this computer's verifier. A screenshot of each page lands in
# $VORNIX_OUT/access/.
source "$(dirname "$0")/lib.bash"

pin=2468
failed=0
passed=0

check() {  # name, then a command that must succeed
  local name="$1"
  shift
  if "$@"; then
    passed=$((passed + 1))
  else
    echo "access: FAILED: $name" >&2
    failed=$((failed + 1))
  fi
}

# Waits until the sandbox log has a line matching the pattern.
wait_log() {
  local pattern="$1"
  for _ in $(seq "${2:-100}"); do
    grep -qE "$pattern" "$out/sandbox.log" && return 0
    sleep 0.1
  done
  return 1
}

count_log() { grep -cE "$1" "$out/sandbox.log" || true; }

# Mean brightness of a screenshot, 0 (black) to 100 (white): the unlock page and the splash
# are dark, the other pages light.
brightness() { convert "$out/$1.png" -colorspace Gray -format "%[fx:int(mean*100)]" info:; }
is_dark() { [ "$(brightness "$1")" -lt 35 ]; }
is_light() { [ "$(brightness "$1")" -gt 65 ]; }

click_at() { xdotool mousemove --window "$win" "$1" "$2" click 1; }

# The keypad in a 480 x 860 window: cells of 92 x 76 around the middle column at x = 240;
# `row0` is the centre of the row "1 2 3" on the page at hand.
tap_pin() {
  local row0="$1" digits="$2" d x y i
  for d in $(echo "$digits" | grep -o .); do
    if [ "$d" = 0 ]; then
      x=240
      y=$((row0 + 3 * 76))
    else
      i=$((d - 1))
      x=$((148 + (i % 3) * 92))
      y=$((row0 + (i / 3) * 76))
    fi
    click_at "$x" "$y"
    sleep 0.15
  done
}

# Centre of the "1 2 3" row in a 480 x 860 window: the set-up page (light) and the unlock page
# of an account with a name (dark). Both columns are centred, so these stay put until the
# pages change; the screenshots show where the taps went.
setup_row=392
unlock_row=473

start_display
start_sandbox

# ---- first run: sign in and set a PIN ----
start_app
win="$(wait_window)"
sleep 0.7
screenshot "$win" 01-splash
check "splash is dark" is_dark 01-splash
# The window carries the logo as its icon (one or more ARGB images).
has_icon() { xprop -id "$win" _NET_WM_ICON | tee "$out/window-icon.txt" | grep -qE 'Icon \([0-9]+ x [0-9]+\)|= [0-9]'; }
check "window icon" has_icon
sleep 3
screenshot "$win" 02-sign-in
check "sign-in page after the splash" is_light 02-sign-in

# The username field sits under the card's heading; Enter moves on to the password.
click_at 240 434
sleep 0.3
xdotool type --delay 25 "$demo_user"
xdotool key Return
xdotool type --delay 25 "$demo_password"
xdotool key Return
check "sign-in request" wait_log '^POST /api/app/v1/auth/login 200'
sleep 1.5
screenshot "$win" 03-pin-setup
tap_pin "$setup_row" "$pin"
sleep 1
screenshot "$win" 04-pin-confirm
tap_pin "$setup_row" "$pin"
check "device registered" wait_log '^POST /api/app/v1/device 20[01]'
sleep 2
screenshot "$win" 05-home
check "home after set-up" is_light 05-home
close_window "$win"
check "first run ends cleanly" wait_exit 0

# ---- second run: unlock with the PIN ----
start_app
win="$(wait_window)"
sleep 3.5
screenshot "$win" 06-unlock
check "unlock page after the splash" is_dark 06-unlock
tap_pin "$unlock_row" "$pin"
check "online unlock" wait_log '^POST /api/app/v1/auth/unlock 200'
sleep 2
screenshot "$win" 07-home-online
check "home after the online unlock" is_light 07-home-online
close_window "$win"
check "second run ends cleanly" wait_exit 0

# ---- third run: the service is gone, the PIN unlocks offline ----
stop_sandbox
unlocks="$(count_log '^POST /api/app/v1/auth/unlock')"
start_app
win="$(wait_window)"
sleep 3.5
screenshot "$win" 08-unlock-offline
check "unlock page with the service down" is_dark 08-unlock-offline
tap_pin "$unlock_row" "$pin"
sleep 3
screenshot "$win" 09-home-offline
check "home after the offline unlock" is_light 09-home-offline
check "no request reached a service" test "$(count_log '^POST /api/app/v1/auth/unlock')" = "$unlocks"
close_window "$win"
check "third run ends cleanly" wait_exit 0

echo "access: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
