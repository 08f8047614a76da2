#!/usr/bin/env bash
# No secret leaves the program: with every Qt logging category on, it signs in, sets up a PIN
# and hands an online recharge to the browser; it is closed, unlocked with the PIN, checks for an
# update and sends an SMS. Then its standard output and error, every file it wrote under its home
# and the addresses the browser was handed are searched for the password, the bearer token, the
# device secret, the PIN (also as JSON "pin":"…"), the account's API key and the app key. The
# keyring folder is the Secret Service's, which keeps it encrypted; it is left out.
source "$(dirname "$0")/lib.bash"

pin=7315
export QT_LOGGING_RULES="*.debug=true"

start_display
start_sandbox
record_browser fetch
app_key="$(sed -n 's/^app key: //p' "$out/sandbox.log")"
api="http://127.0.0.1:$port/api/app/v1"

# ---- first run: sign in, set a PIN, hand a payment to the browser ----
start_app
win="$(wait_window)"
check "sign-in page" wait_light 00-sign-in 15
sleep 0.5
sign_in_demo
set_up_pin "$pin" 00
screenshot "$win" 01-home
start_online_recharge 02
check "the browser fetched the payment page" wait_log '^GET /payhere-redirect.html 200'
close_window "$win"
check "first run ends cleanly" wait_exit 0

# ---- second run: unlock with the PIN, the update check, a send ----
feeds="$(count_log '^GET /windows/latest.json 200')"
update_checked() { [ "$(count_log '^GET /windows/latest.json 200')" -gt "$feeds" ]; }
start_app
win="$(wait_window)"
wait_shot 02-unlock 15 shows_unlock || true
tap_pin "$unlock_row" "$pin"
check "online unlock" wait_log '^POST /api/app/v1/auth/unlock 200'
for _ in $(seq 150); do update_checked && break; sleep 0.1; done
check "update check" update_checked
sleep 1.5
screenshot "$win" 03-home
send_from_drawer 0771234599 "Your order is ready" 04
close_window "$win"
check "second run ends cleanly" wait_exit 0

# The account's API key, read here with a sign-in of this test's own.
login="$(curl -s -H "X-App-Key: $app_key" -H 'Content-Type: application/json' \
  --data "{\"username\":\"$demo_user\",\"password\":\"$demo_password\",\"device_id\":\"secrets-test-0001\"}" \
  "$api/auth/login")"
test_token="$(printf %s "$login" | /usr/bin/python3 -c 'import json,sys; print(json.load(sys.stdin)["token"])')"
api_key="$(curl -s -H "X-App-Key: $app_key" -H "Authorization: Bearer $test_token" "$api/integration" \
  | /usr/bin/python3 -c 'import json,sys; d=json.load(sys.stdin); d=d.get("data",d); print(d.get("api_key") or d.get("key") or "")')"
feed_sha="$(curl -s "http://127.0.0.1:$port/windows/latest.json" \
  | /usr/bin/python3 -c 'import json,sys; print(json.load(sys.stdin)["sha256"])')"
check "the API key is known" test -n "$api_key"

# Everything the program wrote: its output, the files under its home and what it handed the
# browser.
files=("$out/vornix.log" "$out/opened-urls.txt")
while IFS= read -r -d '' f; do files+=("$f"); done \
  < <(find "$e2e_home" -path "$e2e_home/keyring" -prune -o -type f -print0)
echo "secrets: searching ${#files[@]} files"

absent() {  # what, extended regular expression, files...
  local what="$1" pattern="$2" hits
  shift 2
  hits="$(grep -alE -- "$pattern" "$@" 2>/dev/null || true)"
  if [ -n "$hits" ]; then
    echo "secrets: $what found in: $(echo "$hits" | sed "s|$e2e_home|~|" | tr '\n' ' ')" >&2
    return 1
  fi
}
# 64 hexadecimal characters, other than the release's published checksum: the device secret
# (the app key is searched on its own).
device_secret_like() {
  local f hits=""
  for f in "$@"; do
    if grep -aoE '[0-9a-f]{64}' "$f" 2>/dev/null | grep -vxF -e "$feed_sha" -e "$app_key" | grep -c . >/dev/null; then
      hits+="$f "
    fi
  done
  [ -z "$hits" ] || { echo "secrets: a device secret found in: ${hits//$e2e_home/~}" >&2; return 1; }
}

check "no password" absent password "$demo_password" "${files[@]}"
check "no bearer token" absent "bearer token" 'vx_[0-9a-f]{48}' "${files[@]}"
check "no device secret" device_secret_like "${files[@]}"
check "no app key" absent "app key" "$app_key" "${files[@]}"
check "no API key" absent "API key" "$api_key|(lsk|key)_[0-9a-f]{32}" "${files[@]}"
check "no PIN as JSON" absent PIN "\"pin\" *: *\"$pin\"" "${files[@]}"
# Not inside a hex word: Qt's debug lines print object addresses, which may hold the digits.
check "no PIN in the output" absent PIN "(^|[^0-9a-fx])$pin([^0-9a-f]|$)" "$out/vornix.log"

finish
