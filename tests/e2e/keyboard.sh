#!/usr/bin/env bash
# The real program driven by the keyboard alone: sign in, set a PIN on the pad (Tab to a key,
# Space presses it), start again and unlock with it, send an SMS from the drawer, and remove a
# contact (Down to a row, Delete, Enter on the sheet). A screenshot after each step shows where
# the focus ring is; they land in $VORNIX_OUT/keyboard/.
source "$(dirname "$0")/lib.bash"

pin=2468
number=0771234567

# Tab stops from the control a page change focuses, in the pages' focus order.
pad_first=0        # PIN pages: the focus lands on key 1; keys 1-9, then 0
drawer_sms=2       # drawer: Dashboard, then the SMS section
drawer_send=1      # SMS section expanded: Send SMS is its first item
drawer_contacts=3  # drawer: Dashboard, SMS, Schedule…, then the Contacts section
send_number=1      # Send SMS page: Menu, then the recipient number
contacts_list=3    # Contacts page: Menu, Refresh, search, then the list
send_back_to_menu=4  # Send SMS page: from the send button back over message, sender, number

keys() { xdotool key --delay 60 "$@"; sleep 0.4; }
tabs() {  # count
  local i
  for ((i = 0; i < $1; i++)); do xdotool key Tab; sleep 0.08; done
}

# Presses the digits of $1 on the pad: key k (1-9) is k-1 Tab stops after key 1, 0 the tenth.
# Each digit starts again from key 1 with Shift+Tab back over what the last one went.
pin_keys() {
  local d at=0 to
  tabs "$pad_first"
  for d in $(echo "$1" | grep -o .); do
    to=$(( d == 0 ? 9 : d - 1 ))
    while [ "$at" -lt "$to" ]; do xdotool key Tab; sleep 0.05; at=$((at + 1)); done
    while [ "$at" -gt "$to" ]; do xdotool key shift+Tab; sleep 0.05; at=$((at - 1)); done
    keys space
  done
}

start_display
start_sandbox
start_app
win="$(wait_window)"
check "sign-in page" wait_light 01-sign-in

# ---- sign in: the page focuses its first field ----
xdotool type --delay 25 "$demo_user"
keys Return
xdotool type --delay 25 "$demo_password"
screenshot "$win" 02-typed
keys Return
check "signed in by keys" wait_log '^POST /api/app/v1/auth/login 200'
sleep 1.5
screenshot "$win" 03-pin-setup
pin_keys "$pin"
sleep 1
pin_keys "$pin"
check "PIN set by keys" wait_log '^POST /api/app/v1/device 20[01]'
sleep 2
close_window "$win"
check "first run ends cleanly" wait_exit 0

# ---- unlock with the PIN ----
start_app
win="$(wait_window)"
wait_shot 04-unlock 15 shows_unlock || true
screenshot "$win" 04-unlock
pin_keys "$pin"
check "unlocked by keys" wait_log '^POST /api/app/v1/auth/unlock 200'
wait_shot 05-dashboard 10 shows_dashboard || true
screenshot "$win" 05-dashboard

# ---- send an SMS: the dashboard focuses its Menu button ----
keys space
tabs "$drawer_sms"
keys space
tabs "$drawer_send"
screenshot "$win" 06-drawer
keys space
sleep 1
tabs "$send_number"
xdotool type --delay 15 "$number"
keys Tab space            # the sender picker opens its sheet, focused on the first sender
keys space
keys Tab
xdotool type --delay 12 "Sent with the keyboard alone"
screenshot "$win" 07-send-filled
keys Tab space            # "Send Transactional SMS"; the sheet focuses its confirm button
screenshot "$win" 08-confirm
keys space
check "sent by keys" wait_log '^POST /api/app/v1/sms/send/transactional 200'
screenshot "$win" 09-sent

# ---- remove a contact ----
# The focus is back on the send button; Shift+Tab walks up to the Menu button.
for ((i = 0; i < send_back_to_menu; i++)); do xdotool key shift+Tab; sleep 0.08; done
keys space
tabs "$drawer_contacts"
keys space Tab space
sleep 1.5
tabs "$contacts_list"
keys Down
screenshot "$win" 10-contact-row
keys Delete
screenshot "$win" 11-remove-sheet
keys Return
check "contact removed by keys" wait_log '^DELETE /api/app/v1/contacts/[0-9]+ 200'
screenshot "$win" 12-removed

close_window "$win"
check "second run ends cleanly" wait_exit 0
finish
