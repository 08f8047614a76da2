# Shared steps of the Windows end-to-end tests: the real vornix.exe under Wine against the
# sandbox, on the Wine session's display, in a prefix of each test's own (a copy of the session's
# untouched one), so nothing a test stores reaches another test. Builds on tests/e2e/lib.bash
# (sandbox, checks, screenshots). Needs VORNIX_WINE_DIR, VORNIX_BIN (the Windows program's
# folder), VORNIX_SANDBOX, VORNIX_OUT, VORNIX_E2E_PORT and VORNIX_ROOT.
source "${VORNIX_ROOT:?}/tests/e2e/lib.bash"

wine_dir="${VORNIX_WINE_DIR:?}"
export DISPLAY=":$(cat "$wine_dir/display")"
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver64
[ -x "$wine" ] || wine="$(command -v wine64 || command -v wine)"
[ -x "$wineserver" ] || wineserver="$(command -v wineserver)"
export WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPREFIX="$e2e_home/prefix"
# Linked: the files Wine changes in place are the registry's, and those are copied.
cp -al "$wine_dir/pristine" "$WINEPREFIX"
for reg in "$wine_dir"/pristine/*.reg; do cp --remove-destination "$reg" "$WINEPREFIX/"; done

win_cleanup() {
  "$wineserver" -k 2>/dev/null || true
  e2e_cleanup
}
trap win_cleanup EXIT

# The prefix's own folders, as Windows names them and as this computer sees them.
local_appdata="$(ls -d "$WINEPREFIX"/drive_c/users/*/AppData/Local | head -n 1)"
roaming_appdata="$(ls -d "$WINEPREFIX"/drive_c/users/*/AppData/Roaming | head -n 1)"

# Runs a Windows program of the prefix; sets app_pid. Its exit code is the program's.
start_win_app() {
  "$wine" "$@" >>"$out/vornix.log" 2>&1 &
  app_pid=$!
  pids+=($app_pid)
}

# The program's window "Vornix" (Wine gives the client area the window's title); a first start
# in a new prefix also starts Wine's own services, so this waits longer than on Linux.
wait_win_window() {
  local id=""
  for _ in $(seq 600); do
    id="$(xdotool search --onlyvisible --name '^Vornix$' 2>/dev/null | head -n 1 || true)"
    [ -n "$id" ] && { echo "$id"; return 0; }
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "e2e: the window did not appear" >&2
  cat "$out/vornix.log" >&2 || true
  return 1
}

# Waits up to $1 s for the program to end with code $2 (default 0).
wait_win_exit() {
  local code=0
  for _ in $(seq $(($1 * 10))); do
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.1
  done
  # One that has not ended fails here instead of holding the test until its time runs out.
  if kill -0 "$app_pid" 2>/dev/null; then
    echo "e2e: the program did not end within $1 s" >&2
    kill -KILL "$app_pid" 2>/dev/null || true
    wait "$app_pid" 2>/dev/null || true
    return 1
  fi
  wait "$app_pid" || code=$?
  if [ "$code" -ne "${2:-0}" ]; then
    echo "e2e: the program ended with $code" >&2
    tail -n 20 "$out/vornix.log" >&2 || true
    return 1
  fi
}

# The pages in the window's 472 x 833 client area (the 480 x 860 window less Wine's frame).
win_sign_in_field=(236 420)
win_setup_row=379     # centre of the keypad's "1 2 3" row on the PIN set-up page
win_unlock_row=460    # the same on the unlock page
win_skip_pin=(235 667)

# Taps a PIN on the keypad whose "1 2 3" row is centred at y = $1 (cells 92 x 76 about x = 235).
win_tap_pin() {
  local row0="$1" digits="$2" d x y i
  for d in $(echo "$digits" | grep -o .); do
    if [ "$d" = 0 ]; then
      x=235
      y=$((row0 + 3 * 76))
    else
      i=$((d - 1))
      x=$((143 + (i % 3) * 92))
      y=$((row0 + (i / 3) * 76))
    fi
    click_at "$x" "$y"
    sleep 0.2
  done
}

# The dark "Sign In" button has gone from where the next page is light.
win_left_sign_in() { [ "$(area_brightness "$1" 200 30 140 575)" -gt 60 ]; }

# On the sign-in page: signs in as the sandbox's demo user; screenshots $1-sign-in, $1-signed-in.
win_sign_in_demo() {
  check "sign-in page" wait_light "$1-sign-in" 60
  click_at "${win_sign_in_field[@]}"
  sleep 0.5
  xdotool type --delay 40 "$demo_user"
  xdotool key Return
  xdotool type --delay 40 "$demo_password"
  xdotool key Return
  check "sign-in request" wait_log '^POST /api/app/v1/auth/login 200' 200
  wait_shot "$1-signed-in" 20 win_left_sign_in || true
}
