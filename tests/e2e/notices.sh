#!/usr/bin/env bash
# The notifications with the real program against the sandbox: the demo account signs in and
# skips the PIN, opens Notifications from the drawer, taps "Sender ID rejected", lands on the
# Sender IDs page and goes back to the list. The newest offer's picture is on a host the
# sandbox cannot serve: its card shows without it. Screenshots land in $VORNIX_OUT/notices/.
source "$(dirname "$0")/lib.bash"

# Places in a 480 x 860 window; the screenshots show where the clicks went.
drawer_notifications=540
# At the end of the list, "Sender ID rejected" is the fifth card from the bottom.
rejected_card_y=318

# The backdrop moves behind the cards: faint changes of colour don't count.
differ() { [ "$(compare -fuzz 15% -metric AE "$out/$1.png" "$out/$2.png" null: 2>&1 || true)" -gt 5000 ]; }
same() { ! differ "$1" "$2"; }
scroll_to_end() {
  xdotool mousemove --window "$win" 240 500
  for _ in $(seq 40); do xdotool click 5; sleep 0.03; done
  sleep 0.8
}

start_signed_in
screenshot "$win" 02-home
check "home after skipping the PIN" is_light 02-home

menu_button
screenshot "$win" 03-drawer
click_at 150 "$drawer_notifications"
check "notices asked" wait_log '^GET /api/app/v1/notifications 200'
sleep 1.5
screenshot "$win" 04-notifications
check "the list is light" is_light 04-notifications

scroll_to_end
screenshot "$win" 05-list-end
check "the list scrolled" differ 04-notifications 05-list-end

sender_ids="$(count_log '^GET /api/app/v1/sender-ids 200')"
click_at 240 "$rejected_card_y"
sleep 1.5
check "sender IDs asked" test "$(count_log '^GET /api/app/v1/sender-ids 200')" -gt "$sender_ids"
screenshot "$win" 06-sender-ids
check "another page" differ 05-list-end 06-sender-ids

# Back: the list as it was left.
xdotool key Escape
sleep 1.2
screenshot "$win" 07-back-to-list
check "back on the list" differ 06-sender-ids 07-back-to-list
check "the list where it was" same 05-list-end 07-back-to-list

close_window "$win"
check "the program ends cleanly" wait_exit 0
finish
