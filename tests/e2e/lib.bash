# Shared steps of the end-to-end tests: a virtual display, the sandbox, the program.
# Needs VORNIX_BIN (the build's bin folder), VORNIX_SANDBOX, VORNIX_OUT and VORNIX_E2E_PORT.
set -euo pipefail

e2e_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
out="${VORNIX_OUT:?}/$(basename "$0" .sh)"
mkdir -p "$out"
port="${VORNIX_E2E_PORT:?}"
pids=()

e2e_cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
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

start_display() {
  local n
  for n in $(seq 90 120); do
    [ -e "/tmp/.X11-unix/X$n" ] && continue
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    pids+=($!)
    export DISPLAY=":$n"
    for _ in $(seq 50); do
      xdpyinfo >/dev/null 2>&1 && return 0
      sleep 0.1
    done
  done
  echo "e2e: no virtual display could be started" >&2
  exit 1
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
  VORNIX_PRIVATE_KEYRING=1 VORNIX_KEYRING_HOME="$e2e_home/keyring" \
    "$e2e_root/scripts/with-keyring" "$VORNIX_BIN/vornix" "$@" >>"$out/vornix.log" 2>&1 &
  app_pid=$!
  pids+=($app_pid)
}

# Waits for the program's window and prints its id.
wait_window() {
  local id=""
  for _ in $(seq 150); do
    id="$(xdotool search --onlyvisible --name '^Vornix$' 2>/dev/null | head -n 1 || true)"
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  echo "e2e: the window did not appear" >&2
  cat "$out/vornix.log" >&2 || true
  return 1
}

close_window() {
  /usr/bin/python3 "$e2e_root/tests/e2e/close_window.py" "$1"
}

# Waits for the program to end and checks its exit code.
wait_exit() {
  local code=0
  for _ in $(seq 100); do
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.1
  done
  wait "$app_pid" || code=$?
  if [ "$code" -ne "${1:-0}" ]; then
    echo "e2e: the program ended with $code" >&2
    tail -n 20 "$out/vornix.log" >&2 || true
    return 1
  fi
}

screenshot() {
  import -window "$1" "$out/$2.png"
}
