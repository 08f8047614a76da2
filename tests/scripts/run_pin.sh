#!/usr/bin/env bash
# scripts/run, headless and outside a desktop session, keeps the PIN from one run to the next: the
# first run signs in as the demo account and sets a PIN and is stopped as Ctrl-C stops it, the
# second shows the unlock page and the PIN opens the dashboard. Both runs use a home of their own
# and the built tree VORNIX_RUN_BUILD_DIR on port VORNIX_E2E_PORT; CTest gives the test tree and
# its port, whose settings are the ones scripts/run asks for, so nothing is compiled again.
source "$(dirname "$0")/../e2e/lib.bash"

build="${VORNIX_RUN_BUILD_DIR:?}"
pin=3580
runs="$e2e_home/tmp"   # scripts/run's temporary folders (its sandbox log among them)
mkdir -p "$runs"

# scripts/run configures the tree with its own settings: a tree with others would be built again
# from scratch and left changed, so it is refused.
base="http://127.0.0.1:$port"
for setting in CMAKE_GENERATOR=Ninja CMAKE_BUILD_TYPE=RelWithDebInfo "VORNIX_API_BASE_URL=$base/api/app/v1"     "VORNIX_PORTAL_URL=$base/portal" "VORNIX_SITE_URL=$base"; do
  if [ "$(sed -n "s|^${setting%%=*}:[A-Z]*=||p" "$build/CMakeCache.txt" 2>/dev/null)" != "${setting#*=}" ]; then
    echo "run_pin: $build is not configured as scripts/run configures it ($setting)" >&2
    exit 1
  fi
done

# Starts scripts/run in a process group of its own, as a terminal runs it in the foreground; sets
# run_pid (and app_pid), DISPLAY and XAUTHORITY (from the lines it prints) and links its sandbox log to
# $out/sandbox.log for the lib's checks.
start_run() {  # name of the run
  local log="$out/$1.log" line
  rm -f "$out/sandbox.log"
  set -m
  env -u DBUS_SESSION_BUS_ADDRESS -u DISPLAY -u XAUTHORITY -u VORNIX_PRIVATE_KEYRING -u VORNIX_KEYRING_HOME \
    VORNIX_HEADLESS=1 VORNIX_SANDBOX_PORT="$port" VORNIX_RUN_BUILD_DIR="$build" VORNIX_JOBS=2 TMPDIR="$runs" \
    "$e2e_root/scripts/run" >"$log" 2>&1 &
  run_pid=$!
  app_pid=$run_pid  # what the lib's waits watch: scripts/run ends when the program does
  set +m
  pids+=("$run_pid")
  for _ in $(seq 900); do
    line="$(grep -m 1 ' import -window root ' "$log" || true)"
    [ -n "$line" ] && break
    kill -0 "$run_pid" 2>/dev/null || break
    sleep 0.1
  done
  if [ -z "$line" ]; then
    echo "run_pin: scripts/run did not start the program:" >&2
    cat "$log" >&2
    exit 1
  fi
  DISPLAY="$(sed -n 's/.*DISPLAY=\([^ ]*\) .*/\1/p' <<<"$line")"
  XAUTHORITY="$(sed -n 's/.*XAUTHORITY=\([^ ]*\) .*/\1/p' <<<"$line")"
  export DISPLAY XAUTHORITY
  ln -s "$(dirname "$XAUTHORITY")/sandbox.log" "$out/sandbox.log"
  demo_user="$(sed -n 's/^demo login: \([^ ]*\) .*/\1/p' "$log")"
  demo_password="$(sed -n 's/^demo login: [^ ]* \(.*\)/\1/p' "$log")"
}

alive() {
  local state
  state="$(ps -o stat= -p "$1" 2>/dev/null || true)"
  [ -n "$state" ] && [ "${state:0:1}" != Z ]
}

# Ctrl-C: SIGINT to the whole foreground group. scripts/run stops the program before its display
# (no X11 error on the way out), then the sandbox, and ends with 130.
interrupt_run() {  # name of the run
  local code=0 program
  program="$(xdotool getwindowpid "$win" 2>/dev/null || true)"
  cp "$out/sandbox.log" "$out/$1-sandbox.log" 2>/dev/null || true
  kill -INT -- "-$run_pid"
  for _ in $(seq 100); do
    kill -0 "$run_pid" 2>/dev/null || break
    sleep 0.1
  done
  wait "$run_pid" || code=$?
  [ "$code" -eq 130 ] || { echo "run_pin: scripts/run ended with $code" >&2; return 1; }
  grep -q '^run: stopped$' "$out/$1.log" || { echo "run_pin: scripts/run did not say it stopped" >&2; return 1; }
  if [ -z "$program" ] || alive "$program"; then
    echo "run_pin: the program (${program:-no process}) outlived scripts/run" >&2
    return 1
  fi
  if grep -q 'X11' "$out/$1.log"; then
    echo "run_pin: the display went before the program" >&2
    return 1
  fi
  if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
    echo "run_pin: the sandbox outlived scripts/run" >&2
    return 1
  fi
}

# scripts/run reused the built tree: its build step found nothing to do.
compiled_nothing() { grep -q '^ninja: no work to do\.$' "$out/$1.log"; }

# The unlock page, dark like the splash before it: the keypad's "0" key stands where the splash
# has only its background.
shows_unlock() { is_dark "$1" && [ "$(area_brightness "$1" 60 60 210 $((unlock_row + 3 * 76 - 30)))" -gt 14 ]; }
wait_unlock() {
  for _ in $(seq 30); do
    screenshot "$win" "$1"
    shows_unlock "$1" && { sleep 0.5; return 0; }
    sleep 0.5
  done
  return 1
}

# ---- first run: sign in and set a PIN, then Ctrl-C ----
start_run 1-run
check "first run: nothing compiled" compiled_nothing 1-run
win="$(wait_window)"
sign_in_demo
set_up_pin "$pin" 01
check "first run: the dashboard" wait_dark_area 02-home 400 120 40 110
check "the keyring is kept in the data folder" test -d "$XDG_DATA_HOME/Vornix/run/keyring"
check "first run: Ctrl-C stops everything" interrupt_run 1-run

# ---- second run: the unlock page, and the PIN opens the dashboard ----
start_run 2-run
check "second run: nothing compiled" compiled_nothing 2-run
win="$(wait_window)"
check "second run: the unlock page" wait_unlock 03-unlock
tap_pin "$unlock_row" "$pin"
check "unlocked with the PIN" wait_log '^POST /api/app/v1/auth/unlock 200'
check "second run: the dashboard" wait_dark_area 04-home 400 120 40 110
check "second run: Ctrl-C stops everything" interrupt_run 2-run

finish
