# Shared steps of the end-to-end tests: a virtual display, the sandbox, the program.
# Needs VORNIX_BIN (the build's bin folder), VORNIX_SANDBOX, VORNIX_OUT and VORNIX_E2E_PORT.
set -euo pipefail

e2e_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
out="${VORNIX_OUT:?}/$(basename "$0" .sh)"
mkdir -p "$out"
# The logs of this run only: what a failure prints is about this run.
: >"$out/vornix.log"
: >"$out/xvfb.log"
port="${VORNIX_E2E_PORT:?}"
pids=()

# Only what still runs as this shell's child is stopped: a pid already waited for may belong to
# another program by now.
own_child() { [ "$(ps -o ppid= -p "$1" 2>/dev/null | tr -d ' ')" = "$$" ]; }
e2e_cleanup() {
  for p in "${pids[@]}"; do own_child "$p" && kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  [ -n "${e2e_home:-}" ] && rm -rf "$e2e_home"
}
trap e2e_cleanup EXIT

# A home of its own, so the machine's user is never touched.
e2e_home="$(mktemp -d)"
export HOME="$e2e_home" XDG_DATA_HOME="$e2e_home/data" XDG_CONFIG_HOME="$e2e_home/config" \
  XDG_CACHE_HOME="$e2e_home/cache" XDG_RUNTIME_DIR="$e2e_home/run"
mkdir -m 700 -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
unset WAYLAND_DISPLAY QT_QPA_PLATFORM

# Xvfb picks a free display itself and writes its number once it takes connections: tests that
# start at the same time never share a display (and each other's windows and keystrokes). The
# number comes through a pipe, whole: a file could be read between the digits and the newline.
# No reset when the last client leaves (between two runs of the program): the server stays as it
# started. Its log stays beside the screenshots, so a display that fails leaves its reason; one
# that fails to start or to take a connection is tried again, twice at most, each time said.
start_display() {
  local fifo="$e2e_home/display.fifo" n try
  for try in 1 2 3; do
    n=""
    rm -f "$fifo"
    mkfifo "$fifo"
    echo "---- display, try $try" >>"$out/xvfb.log"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$fifo" >>"$out/xvfb.log" 2>&1 &
    xvfb_pid=$!
    pids+=($xvfb_pid)
    if read -r -t 30 n <"$fifo" && [[ "$n" =~ ^[0-9]+$ ]]; then
      export DISPLAY=":$n"
      display_up && return 0
    fi
    echo "e2e: the virtual display${n:+ :$n} failed to start (try $try); its log:" >&2
    cat "$out/xvfb.log" >&2
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  done
  exit 1
}

# True while the display runs (the test's own Xvfb, where it started one) and takes connections.
display_up() {
  { [ -z "${xvfb_pid:-}" ] || kill -0 "$xvfb_pid" 2>/dev/null; } && xdotool getdisplaygeometry >/dev/null 2>&1
}

start_sandbox() {
  local log="$out/sandbox.log"
  "$VORNIX_SANDBOX" --port "$port" "$@" >"$log" 2>&1 &
  sandbox_pid=$!
  pids+=($sandbox_pid)
  for _ in $(seq 100); do
    grep -q '^demo login:' "$log" && break
    sleep 0.1
  done
  grep -q "^listening on http://127.0.0.1:$port" "$log" || { echo "e2e: sandbox did not start" >&2; cat "$log" >&2; exit 1; }
  demo_user="$(sed -n 's/^demo login: \([^ ]*\) .*/\1/p' "$log")"
  demo_password="$(sed -n 's/^demo login: [^ ]* \(.*\)/\1/p' "$log")"
}

stop_sandbox() {
  kill "$sandbox_pid" 2>/dev/null || true
  wait "$sandbox_pid" 2>/dev/null || true
}

# Starts the program on the display; sets app_pid.
start_app() {
  if ! display_up; then
    # Not the program's doing: say so, and give it a display that runs.
    echo "e2e: the display $DISPLAY had gone before the program started; its log:" >&2
    cat "$out/xvfb.log" >&2
    start_display
  fi
  VORNIX_PRIVATE_KEYRING=1 VORNIX_KEYRING_HOME="$e2e_home/keyring" \
    "$e2e_root/scripts/with-keyring" "$VORNIX_BIN/vornix" "$@" >>"$out/vornix.log" 2>&1 &
  app_pid=$!
  pids+=($app_pid)
}

# Waits for the program's window (30 s at most: a loaded machine starts it slowly) and prints its
# id. A program that ends before its window shows fails at once, with its log and the display's.
wait_window() {
  local id=""
  for _ in $(seq 300); do
    id="$(xdotool search --onlyvisible --name '^Vornix$' 2>/dev/null | head -n 1 || true)"
    [ -n "$id" ] && { echo "$id"; return 0; }
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$app_pid" 2>/dev/null; then
    echo "e2e: the window did not appear" >&2
  else
    echo "e2e: the program ended before its window appeared" >&2
  fi
  display_up || { echo "e2e: the display $DISPLAY is gone; its log:" >&2; cat "$out/xvfb.log" >&2 2>/dev/null; }
  cat "$out/vornix.log" >&2 || true
  return 1
}

close_window() {
  /usr/bin/python3 "$e2e_root/tests/e2e/close_window.py" "$1"
}

# Waits for the program to end and checks its exit code.
wait_exit() {
  local code=0
  for _ in $(seq 200); do
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.1
  done
  # A program that does not end fails here, with its threads' stacks, instead of holding the
  # test until its time runs out.
  if kill -0 "$app_pid" 2>/dev/null; then
    local program
    program="$(app_process || true)"
    echo "e2e: the program did not end within 20 s; its stacks are in $out/hang-stacks.txt" >&2
    if [ -n "$program" ]; then
      gdb -batch -p "$program" -ex "thread apply all bt 30" >"$out/hang-stacks.txt" 2>&1 || true
      kill -KILL "$program" 2>/dev/null || true
    else
      echo "no vornix process under $app_pid" >"$out/hang-stacks.txt"
    fi
    tail -n 20 "$out/vornix.log" >&2 || true
    display_up || { echo "e2e: the display $DISPLAY is gone; its log:" >&2; cat "$out/xvfb.log" >&2; }
    kill -KILL "$app_pid" 2>/dev/null || true
    wait "$app_pid" 2>/dev/null || true
    return 1
  fi
  wait "$app_pid" || code=$?
  if [ "$code" -ne "${1:-0}" ]; then
    echo "e2e: the program ended with $code" >&2
    tail -n 20 "$out/vornix.log" >&2 || true
    display_up || { echo "e2e: the display $DISPLAY is gone; its log:" >&2; cat "$out/xvfb.log" >&2; }
    return 1
  fi
}

screenshot() {
  import -window "$1" "$out/$2.png"
}

# ---- checks and input shared by the tests that drive the program ----
failed=0
passed=0

check() {  # name, then a command that must succeed
  local name="$1"
  shift
  if "$@"; then
    passed=$((passed + 1))
  else
    echo "$(basename "$0" .sh): FAILED: $name" >&2
    failed=$((failed + 1))
  fi
}

# Prints the tally and fails when a check failed.
finish() {
  echo "$(basename "$0" .sh): $passed passed, $failed failed"
  [ "$failed" -eq 0 ]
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

# True when a line matching $2 follows the last line matching $1 in the sandbox log.
read_after() {
  awk -v w="$1" -v r="$2" '$0 ~ w { seen = 1; ok = 0 } seen && $0 ~ r { ok = 1 } END { exit !(seen && ok) }' \
    "$out/sandbox.log"
}
wait_read_after() {
  for _ in $(seq 50); do
    read_after "$1" "$2" && return 0
    sleep 0.1
  done
  return 1
}

# Waits until the sandbox log has more lines matching $1 than $2: a list read before the step
# counts only when another read comes after it.
wait_more() {
  for _ in $(seq 100); do
    [ "$(count_log "$1")" -gt "$2" ] && return 0
    sleep 0.1
  done
  return 1
}

# Mean brightness of a screenshot, 0 (black) to 100 (white): the unlock page and the splash
# are dark, the other pages light.
brightness() { convert "$out/$1.png" -colorspace Gray -format "%[fx:int(mean*100)]" info:; }
is_dark() { [ "$(brightness "$1")" -lt 35 ]; }
is_light() { [ "$(brightness "$1")" -gt 65 ]; }
# Brightness of a part of a screenshot: name, width, height, left, top.
area_brightness() { convert "$out/$1.png" -crop "$2x$3+$4+$5" +repage -colorspace Gray -format "%[fx:int(mean*100)]" info:; }
# The dashboard with its figures: the dark blue balance card under the top bar (the loader,
# like the other light pages, is bright there).
shows_dashboard() { [ "$(area_brightness "$1" 400 120 40 110)" -lt 45 ]; }

# The unlock page: dark like the splash before it, with the white "Welcome back" heading.
shows_unlock() { is_dark "$1" && [ "$(area_brightness "$1" 300 30 90 205)" -gt 27 ]; }

# Takes screenshot $1 until the test $3 (given the screenshot's name) holds, at most $2 seconds,
# then lets the page's fade (220 ms) end and takes it again, so it shows the page at rest.
wait_shot() {  # name, seconds, test...
  local name="$1" seconds="$2"
  shift 2
  for _ in $(seq $((seconds * 4))); do
    screenshot "$win" "$name"
    "$@" "$name" && { sleep 0.3; screenshot "$win" "$name"; return 0; }
    sleep 0.25
  done
  return 1
}

# Takes screenshot $1 until its area $2 x $3 at ($4, $5) is dark (a card has been drawn there),
# at most 10 s.
wait_dark_area() {
  for _ in $(seq 20); do
    screenshot "$win" "$1"
    [ "$(area_brightness "$1" "$2" "$3" "$4" "$5")" -lt 45 ] && return 0
    sleep 0.5
  done
  return 1
}

click_at() { xdotool mousemove --window "$win" "$1" "$2" click 1; }

# Puts a stand-in browser first on PATH: each address it is asked to open goes on a line of
# $out/opened-urls.txt; with "fetch" it also fetches it, as a browser would.
record_browser() {
  mkdir -p "$out/bin"
  rm -f "$out/opened-urls.txt"
  {
    echo '#!/bin/sh'
    echo "echo \"\$1\" >>\"$out/opened-urls.txt\""
    [ "${1:-}" = fetch ] && echo 'curl -s -o /dev/null "$1"'
  } >"$out/bin/xdg-open"
  chmod +x "$out/bin/xdg-open"
  export PATH="$out/bin:$PATH"
}

# Waits until the stand-in browser was asked to open the address.
wait_opened() {
  for _ in $(seq 50); do
    grep -qxF "$1" "$out/opened-urls.txt" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}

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

# On the sign-in page of window $win (or the splash before it): signs in as the sandbox's demo
# user (sign_in_as: as the username $1 with the password $2). The splash stays until the session
# store answers, which takes seconds on a loaded machine: keys typed before the sign-in page is
# up are lost or land half in the username, and the service answers 401.
sign_in_demo() { sign_in_as "$demo_user" "$demo_password"; }
sign_in_as() {
  check "sign-in page" wait_light 01-sign-in
  # The username field sits under the card's heading; Enter moves on to the password.
  click_at 240 434
  sleep 0.3
  xdotool type --delay 25 "$1"
  xdotool key Return
  xdotool type --delay 25 "$2"
  xdotool key Return
  check "sign-in request" wait_log '^POST /api/app/v1/auth/login 200'
  signed_in_ms="$(date +%s%3N)"
  wait_shot 01-signed-in 10 left_sign_in || true
}
# The sign-in page has gone: its dark "Sign In" button no longer sits where the next page
# (the PIN set-up's keypad) is light.
left_sign_in() { [ "$(area_brightness "$1" 200 30 140 590)" -gt 60 ]; }

# On the PIN set-up page: "Skip for now", under the keypad.
skip_pin() {
  click_at 240 680
  wait_shot 02-pin-skipped 10 shows_dashboard || true
}

# Starts the display, the sandbox and the program, signs in as the demo account and skips the PIN;
# sets win.
start_signed_in() {
  start_display
  start_sandbox
  start_app
  win="$(wait_window)"
  sign_in_demo
  skip_pin
  # The sign-in's warm-up stored every page's answers, and a page opened less than 4 s after it
  # shows them without asking the service again: the tests that wait for a page's read start later.
  local left=$((4500 - ($(date +%s%3N) - signed_in_ms)))
  [ "$left" -gt 0 ] && sleep "$((left / 1000)).$(printf '%03d' $((left % 1000)))"
  return 0
}

# On the PIN set-up page: enters the PIN twice (screenshots $1-pin-setup and $1-pin-confirm)
# and waits for the device registration.
set_up_pin() {
  local pin="$1" prefix="$2"
  screenshot "$win" "$prefix-pin-setup"
  tap_pin "$setup_row" "$pin"
  sleep 1
  screenshot "$win" "$prefix-pin-confirm"
  tap_pin "$setup_row" "$pin"
  check "device registered" wait_log '^POST /api/app/v1/device 20[01]'
  sleep 2
}

# Takes screenshots until one is light (a page after the dark splash), at most `seconds`.
wait_light() {  # name, seconds
  for _ in $(seq $((${2:-10} * 2))); do
    screenshot "$win" "$1"
    is_light "$1" && return 0
    sleep 0.5
  done
  return 1
}

# The service's view through a client of its own (see service_client.py), signed in as the demo
# account; service_as takes a username and password first.
service_as() {
  /usr/bin/python3 "$e2e_root/tests/e2e/service_client.py" "$port" "$out/sandbox.log" "$@"
}
service() { service_as "$demo_user" "$demo_password" "$@"; }

# The drawer's button at the top left of a 480 x 860 window.
menu_button() { click_at 28 30; sleep 0.8; }

# Picks `path` in the program's file dialog (Qt's own, a window of its own named "Open"): waits
# for it, types the full path into its file-name field, accepts it and checks that it closed. With
# no window manager the keyboard goes only where it is sent, so it goes to the dialog first and
# back to the program's window after. Screenshot of the dialog with the typed path: $2, if given.
choose_file() {
  local path="$1" shot="${2:-}" dialog=""
  for _ in $(seq 150); do
    dialog="$(xdotool search --onlyvisible --name '^Open$' 2>/dev/null | grep -vx "$win" | head -n 1 || true)"
    [ -n "$dialog" ] && break
    sleep 0.1
  done
  if [ -z "$dialog" ]; then
    echo "e2e: no file dialog opened" >&2
    import -window root "$out/${shot:-file-dialog}-none.png"
    return 1
  fi
  xdotool windowfocus --sync "$dialog"
  sleep 0.3
  # The file-name field has the focus: select what it holds and type over it.
  xdotool key ctrl+a
  xdotool type --delay 15 "$path"
  sleep 0.3
  [ -n "$shot" ] && import -window "$dialog" "$out/$shot.png"
  xdotool key Return
  for _ in $(seq 50); do
    if ! xdotool search --onlyvisible --name '^Open$' 2>/dev/null | grep -cx "$dialog" >/dev/null; then
      xdotool windowfocus --sync "$win"
      sleep 0.3
      return 0
    fi
    sleep 0.1
  done
  echo "e2e: the file dialog stayed open after choosing $path" >&2
  import -window root "$out/${shot:-file-dialog}-stuck.png"
  return 1
}

# The program's own process below the wrapper that start_app runs (keyring, session bus).
app_process() {
  local queue=("$app_pid") p child
  while [ ${#queue[@]} -gt 0 ]; do
    p="${queue[0]}"
    queue=("${queue[@]:1}")
    if [ "$(readlink "/proc/$p/exe" 2>/dev/null)" = "$VORNIX_BIN/vornix" ]; then
      echo "$p"
      return 0
    fi
    for child in $(ps -o pid= --ppid "$p" 2>/dev/null); do queue+=("$child"); done
  done
  return 1
}

# The program's preference store in the test's home.
store_path="$XDG_DATA_HOME/Vornix/Vornix/preferences.sqlite"

# Waits until the store holds at least $1 cached answers.
wait_stored() {
  for _ in $(seq 100); do
    [ -f "$store_path" ] && [ "$(/usr/bin/python3 "$e2e_root/tests/e2e/store_check.py" "$store_path" count)" -ge "$1" ] \
      && return 0
    sleep 0.1
  done
  return 1
}

# ---- a send and a payment hand-off, each from the dashboard of a 480 x 860 window ----

# The drawer's Send SMS page sends a transactional SMS from the first sender ID (LankaSpice) to
# `number` and waits for the service's answer; screenshots $3-send and $3-sent.
send_from_drawer() {  # number, message, screenshot prefix
  menu_button
  click_at 150 234                    # the SMS section
  sleep 0.8
  click_at 150 278                    # Send SMS
  sleep 1.2
  screenshot "$win" "$3-send"
  click_at 240 258                    # recipient number
  xdotool type --delay 15 "$1"
  click_at 240 335                    # sender ID: LankaSpice is the first of two
  sleep 0.5
  click_at 100 768
  sleep 0.3
  click_at 240 448                    # message
  xdotool type --delay 12 "$2"
  click_at 240 565                    # "Send Transactional SMS"
  sleep 0.5
  click_at 240 778                    # "Send now" in the confirmation sheet
  check "sent" wait_log '^POST /api/app/v1/sms/send/transactional 200'
  sleep 0.5
  screenshot "$win" "$3-sent"
}

# Billing's "Recharge balance" pays LKR 2,500 online: waits for the checkout and for the browser
# (record_browser, set up before the program starts) to be handed the payment page; screenshot
# $1-waiting.
start_online_recharge() {  # screenshot prefix
  menu_button
  click_at 150 378                    # the Finance section
  sleep 0.8
  click_at 150 422                    # Billing
  sleep 2
  click_at 150 226                    # "Recharge balance"
  sleep 2
  click_at 392 273                    # the LKR 2,500 tile
  sleep 0.5
  click_at 240 536                    # "Pay LKR 2,500.00 with PayHere"
  check "checkout made" wait_log '^POST /api/app/v1/billing/recharge/checkout 200'
  check "payment page handed to the browser" wait_handed_off
  sleep 0.5
  screenshot "$win" "$1-waiting"
}
wait_handed_off() {
  for _ in $(seq 50); do
    grep -q "^http://127.0.0.1:$port/payhere-redirect.html#." "$out/opened-urls.txt" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}
