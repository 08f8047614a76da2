#!/usr/bin/env bash
# The real vornix.exe under Wine with the test engine as its data\app.so: two UTF-8 arguments
# and the five services reach the engine in order, the window "Vornix" appears and closing it
# ends the program with 0; without app.so the program ends with 1 and shows nothing.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
bin="${VORNIX_BIN:?}"
out="${VORNIX_OUT:?}/win32_host"
dir="${VORNIX_WINE_DIR:?}"
mkdir -p "$out"
export DISPLAY=":$(cat "$dir/display")"
pids=()
scratch="$(mktemp -d)"
cleanup() {
  # Only its own children: a pid already waited for may belong to another program by now.
  for p in "${pids[@]}"; do
    [ "$(ps -o ppid= -p "$p" 2>/dev/null | tr -d ' ')" = "$$" ] && kill "$p" 2>/dev/null || true
  done
  rm -rf "$scratch"
}
trap cleanup EXIT

find_window() {
  xdotool search --onlyvisible --name '^Vornix$' 2>/dev/null | head -n 1 || true
}

"$here/wine-run" "$bin/vornix.exe" "ünï" "a b" >"$out/vornix.log" 2>&1 &
app=$!
pids+=($app)
win=""
for _ in $(seq 300); do
  win="$(find_window)"
  [ -n "$win" ] && break
  kill -0 "$app" 2>/dev/null || break
  sleep 0.1
done
[ -n "$win" ] || { echo "e2e_win32_host: the window did not appear" >&2; cat "$out/vornix.log" >&2; exit 1; }
sleep 1
import -window "$win" "$out/window.png"
/usr/bin/python3 "$VORNIX_ROOT/tests/e2e/close_window.py" "$win"
code=0
wait "$app" || code=$?
[ "$code" -eq 0 ] || { echo "e2e_win32_host: the program ended with $code" >&2; cat "$out/vornix.log" >&2; exit 1; }
log="$(tr -d '\r' <"$out/vornix.log")"
expected="arguments: 2
argument: ünï
argument: a b
services: file_selector firebase_core secure_storage local_auth url_launcher"
case "$log" in
  *"$expected"*) ;;
  *) echo "e2e_win32_host: the engine was handed:" >&2; echo "$log" >&2; exit 1 ;;
esac
grep -qx 'awareness: 2' <<<"$log" || { echo "e2e_win32_host: not per-monitor aware: $log" >&2; exit 1; }

# Without the engine beside it: code 1, no window.
cp "$bin/vornix.exe" "$scratch/vornix.exe"
code=0
"$here/wine-run" "$scratch/vornix.exe" >"$out/no-engine.log" 2>&1 || code=$?
[ "$code" -eq 1 ] || { echo "e2e_win32_host: without app.so the program ended with $code" >&2; exit 1; }
[ -z "$(find_window)" ] || { echo "e2e_win32_host: a window appeared without app.so" >&2; exit 1; }
echo "e2e_win32_host: 2 passed, 0 failed"
