#!/usr/bin/env bash
# scripts/run refuses at once, before it installs, configures or compiles anything, when the
# sandbox's port is taken, the port is no number, there is no display to show the window on, or
# the sandbox options given on take the script's own.
set -uo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
work="$(mktemp -d)"
listener=""
cleanup() {
  [ -n "$listener" ] && kill "$listener" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# Something listening on a free loopback port, as another sandbox would.
python3 - "$work/port" <<'PY' &
import socket, sys
s = socket.socket()
s.bind(("127.0.0.1", 0))
s.listen()
open(sys.argv[1] + ".tmp", "w").write(str(s.getsockname()[1]))
import os; os.rename(sys.argv[1] + ".tmp", sys.argv[1])
while True:
    s.accept()[0].close()
PY
listener=$!
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.05; done
busy="$(cat "$work/port")"

passed=0
failed=0
# name | environment | message expected on stderr
cases=(
  "busy port|VORNIX_SANDBOX_PORT=$busy VORNIX_HEADLESS=1|port $busy is in use"
  "port not a number|VORNIX_SANDBOX_PORT=80a VORNIX_HEADLESS=1|must be a port number"
  "port out of range|VORNIX_SANDBOX_PORT=70000 VORNIX_HEADLESS=1|must be a port number"
  "no display|VORNIX_SANDBOX_PORT=$busy|no display found"
  "sandbox port in its options|VORNIX_SANDBOX_ARGS=--port=1|may not hold --port=1"
)
for c in "${cases[@]}"; do
  IFS='|' read -r name settings message <<<"$c"
  build="$work/build-${name// /-}"
  code=0
  # shellcheck disable=SC2086
  env -u DISPLAY -u WAYLAND_DISPLAY -u VORNIX_HEADLESS HOME="$work/home" XDG_DATA_HOME="$work/data" \
    VORNIX_RUN_BUILD_DIR="$build" $settings timeout 60 "$root/scripts/run" >"$work/out" 2>"$work/err" || code=$?
  if [ "$code" -ne 0 ] && [ "$code" -ne 124 ] && grep -qF "$message" "$work/err" && ! [ -e "$build" ] \
       && ! [ -e "$work/data" ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "run_checks: FAILED: $name (exit $code)" >&2
    cat "$work/out" "$work/err" >&2
  fi
done

echo "run_checks: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
