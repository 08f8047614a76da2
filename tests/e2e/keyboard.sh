#!/usr/bin/env bash
# The real program driven by the keyboard alone: sign in, set a PIN on the pad (Tab to a key,
# Space presses it), start again and unlock with it, send an SMS from the drawer, and remove a
# contact (Down to a row, Delete, Tab to "Remove", Enter). A screenshot after each step shows
# where the focus ring is; they land in $VORNIX_OUT/keyboard/.
source "$(dirname "$0")/lib.bash"

pin=2468
number=0771234567

# Tab stops, counted from the control a page or overlay focuses when it opens. No hook tells
# which control has the focus, so the counts follow the pages' focus order; the screenshots
# show where each count landed.
drawer_sms=2       # drawer (focus on the account card): Dashboard, SMS
drawer_contacts=7  # drawer with SMS open: Dashboard, SMS, its four pages, Contacts
send_number=2      # Send SMS page (focus on Menu): the Transactional tab, the recipient number
send_to_menu=5     # Send SMS page, back from the send button: message, sender, number, tab, Menu
contacts_list=5    # Contacts page (focus on Menu): Refresh, Add Contact, Bulk Upload, search, the list

tabs() {  # count [shift]
  local i
  for ((i = 0; i < $1; i++)); do xdotool key "${2:+shift+}Tab"; done
}

# The pad's keys in Tab order from key 1: 1-9, the biometric key where there is one, 0, delete.
# pad_at is where the focus is: each page on which the pad appears focuses key 1 (pad_at=0);
# the confirm step keeps the focus where the first entry left it.
pad_at=0
pad_zero=9
pin_keys() {
  local d to
  for d in $(echo "$1" | grep -o .); do
    to=$(( d == 0 ? pad_zero : d - 1 ))
    while [ "$pad_at" -lt "$to" ]; do xdotool key Tab; pad_at=$((pad_at + 1)); done
    while [ "$pad_at" -gt "$to" ]; do xdotool key shift+Tab; pad_at=$((pad_at - 1)); done
    xdotool key space
  done
}

# What the screenshots show: a sheet, a dialog or the drawer dims the top bar; the drawer is dark
# on the left; the PIN set-up's confirm step has a shorter heading than its first step.
covered() { [ "$(area_brightness "$1" 480 60 0 0)" -lt 60 ]; }
uncovered() { [ "$(area_brightness "$1" 480 60 0 0)" -gt 85 ]; }
drawer_open() { [ "$(area_brightness "$1" 280 400 0 200)" -lt 30 ]; }
confirm_step() { [ "$(area_brightness "$1" 14 24 125 216)" -gt 88 ] && [ "$(area_brightness "$1" 14 24 342 216)" -gt 88 ]; }
step() {  # name, test: waits for the test on a screenshot (10 s at most), else fails
  check "$1" wait_shot "$1" 10 "$2"
}

start_display
start_sandbox
start_app
win="$(wait_window)"
check "sign-in page" wait_light 01-sign-in

# ---- sign in: the page focuses its first field ----
xdotool type --delay 25 "$demo_user"
xdotool key Return
xdotool type --delay 25 "$demo_password"
screenshot "$win" 02-typed
xdotool key Return
check "signed in by keys" wait_log '^POST /api/app/v1/auth/login 200'
step 03-pin-setup left_sign_in
pin_keys "$pin"
step 04-pin-confirm confirm_step
pin_keys "$pin"
check "PIN set by keys" wait_log '^POST /api/app/v1/device 20[01]'
step 05-pin-set shows_dashboard
close_window "$win"
check "first run ends cleanly" wait_exit 0

# ---- unlock with the PIN ----
start_app
win="$(wait_window)"
step 06-unlock shows_unlock
pad_at=0
pin_keys "$pin"
check "unlocked by keys" wait_log '^POST /api/app/v1/auth/unlock 200'
step 07-dashboard shows_dashboard

# ---- send an SMS: the dashboard focuses its Menu button ----
xdotool key space
step 08-drawer drawer_open
tabs "$drawer_sms"
xdotool key space Tab          # opens the SMS section; Send SMS is its first page
screenshot "$win" 09-drawer-sms
xdotool key space
step 10-send uncovered
tabs "$send_number"
xdotool type --delay 15 "$number"
xdotool key Tab space          # the sender picker's sheet, focused on the first sender
step 11-senders covered
xdotool key space
step 12-sender-picked uncovered
xdotool key Tab
xdotool type --delay 12 "Sent with the keyboard alone"
xdotool key Tab
screenshot "$win" 13-send-filled
xdotool key space              # the confirmation sheet, focused on "Send now"
step 14-confirm covered
xdotool key space
check "sent by keys" wait_log '^POST /api/app/v1/sms/send/transactional 200'
step 15-sent uncovered

# ---- remove a contact: the focus is back on the send button ----
tabs "$send_to_menu" shift
xdotool key space
step 16-drawer drawer_open
tabs "$drawer_contacts"
xdotool key space Tab          # opens the Contacts section; Contacts is its first page
screenshot "$win" 17-drawer-contacts
xdotool key space
step 18-contacts uncovered
tabs "$contacts_list"
xdotool key Down
screenshot "$win" 19-contact-row
xdotool key Delete             # the sheet, focused on "Cancel"
step 20-remove-sheet covered
xdotool key Tab
screenshot "$win" 21-remove-focused
xdotool key Return
check "contact removed by keys" wait_log '^DELETE /api/app/v1/contacts/[0-9]+ 200'
step 22-removed uncovered

close_window "$win"
check "second run ends cleanly" wait_exit 0
finish
