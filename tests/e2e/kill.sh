#!/usr/bin/env bash
# Kill-safety of the preference store. The program is killed with SIGKILL in the middle of the
# warm-up after sign-in: the sandbox holds the dashboard's paths unanswered, and each of the
# warm-up's first four groups of four requests has one of them, so the warm-up cannot end before
# the client's time-out has run out four times. Then the store passes SQLite's integrity check,
# every answer stored before the kill is there unchanged, and the next start, with the service
# gone, unlocks offline with the PIN. Last, a store with a garbage header is moved aside at start,
# with one log line; the unlock page shows and the fresh store is a sound database.
source "$(dirname "$0")/lib.bash"

pin=1357

start_display
start_sandbox --fault-path /dashboard --hold

# ---- first run: sign in, set a PIN, killed while the warm-up is under way ----
start_app
win="$(wait_window)"
check "sign-in page" wait_light 00-sign-in 15
sleep 0.5
sign_in_demo
set_up_pin "$pin" 00
screenshot "$win" 01-before-kill
check "warm-up held at the dashboard" wait_log '^GET /api/app/v1/dashboard/overview held'
check "answers before the held one stored" wait_stored 3
before="$(/usr/bin/python3 "$e2e_root/tests/e2e/store_check.py" "$store_path" snapshot "$out/snapshot.json")"
victim="$(app_process)"
kill -KILL "$victim"
wait "$app_pid" 2>/dev/null || true
echo "kill: killed with $before cached answers"
check "killed in the middle of the warm-up" test "$before" -ge 3 -a "$before" -lt 26
check "store intact after the kill" /usr/bin/python3 "$e2e_root/tests/e2e/store_check.py" "$store_path" verify \
  "$out/snapshot.json"

# ---- second run: the service is gone, the PIN unlocks offline ----
stop_sandbox
start_app
win="$(wait_window)"
wait_shot 02-unlock-offline 15 shows_unlock || true
screenshot "$win" 02-unlock-offline
check "unlock page after the kill" is_dark 02-unlock-offline
tap_pin "$unlock_row" "$pin"
wait_shot 03-home-offline 10 is_light || true
screenshot "$win" 03-home-offline
check "home after the offline unlock" is_light 03-home-offline
close_window "$win"
check "offline run ends cleanly" wait_exit 0

# ---- third run: a damaged store is moved aside and started afresh ----
printf 'this is not a database at all, only garbage over its header......................' \
  | dd of="$store_path" bs=1 seek=0 conv=notrunc status=none
logged="$(wc -l <"$out/vornix.log")"
start_app
win="$(wait_window)"
wait_shot 04-after-damage 15 shows_unlock || true
screenshot "$win" 04-after-damage
# The quick sign-in data lives in the secure store, so the unlock page opens.
check "unlock page after a damaged store" is_dark 04-after-damage
check "damaged store moved aside" test -n "$(ls "$store_path".corrupt-* 2>/dev/null)"
check "one log line about it" \
  test "$(tail -n +$((logged + 1)) "$out/vornix.log" | grep -c 'preference store: .*moved aside')" = 1
close_window "$win"
check "run after the damage ends cleanly" wait_exit 0
echo '{}' >"$out/empty.json"
check "fresh store is sound" /usr/bin/python3 "$e2e_root/tests/e2e/store_check.py" "$store_path" verify "$out/empty.json"

finish
