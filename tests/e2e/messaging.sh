#!/usr/bin/env bash
# Messaging with the real program against the sandbox: the demo account signs in and sets a PIN;
# from the drawer it sends a transactional SMS, schedules a promotional one to a group on a later
# day at 7:30 PM, then finds the sent one in the message history and opens its details. A
# screenshot of each page and sheet lands in $VORNIX_OUT/messaging/. A small client of its own,
# signed in as the demo account, checks what the service holds; the widget tests check what the
# pages show.
source "$(dirname "$0")/lib.bash"

# Places in a 480 x 860 window; the screenshots show where the clicks went.
drawer_sms=234              # the SMS section; a page of its own opens the drawer with it expanded
drawer_send=278
drawer_schedule=316
drawer_history=354
sheet_first=599             # first item of a picker sheet of five or more
sheet_last_row=823          # the lowest line of a short picker sheet
confirm_button=778          # "Send now" / "Schedule" in the confirmation sheet

number=0771234599
word="hist$RANDOM$RANDOM"

start_display
start_sandbox
start_app
win="$(wait_window)"
sign_in_demo
set_up_pin 2468 01

# ---- send now: a transactional SMS to one number ----
menu_button
click_at 150 "$drawer_sms"
sleep 0.8
click_at 150 "$drawer_send"
sleep 1.2
screenshot "$win" 02-send
click_at 240 258                    # recipient number
xdotool type --delay 15 "$number"
click_at 240 335                    # sender ID: LankaSpice is the first of two
sleep 0.5
click_at 100 768
sleep 0.3
click_at 240 448                    # message
xdotool type --delay 12 "Your order is ready $word"
click_at 240 565                    # "Send Transactional SMS"
sleep 0.5
screenshot "$win" 03-send-confirm
click_at 240 "$confirm_button"
check "sent" wait_log '^POST /api/app/v1/sms/send/transactional 200'
sleep 0.5
screenshot "$win" 04-sent

# ---- schedule: a group, a later day by keyboard, 7:30 PM through the slot search ----
menu_button
click_at 150 "$drawer_schedule"
sleep 1.2
screenshot "$win" 05-schedule
click_at 240 245                    # recipient group
sleep 0.5
click_at 100 "$sheet_first"         # Wholesale Buyers
sleep 0.3
click_at 240 322                    # sender ID: SpiceDeals alone
sleep 0.5
click_at 100 "$sheet_last_row"
sleep 0.3
click_at 130 399                    # the date: the calendar opens on today
sleep 0.5
screenshot "$win" 06-calendar
xdotool key Right Return            # tomorrow
sleep 0.5
click_at 345 399                    # time: the sheet's search has the focus
sleep 0.5
xdotool type --delay 30 "7:30 PM"
sleep 0.5
screenshot "$win" 06-slot-search
click_at 100 "$sheet_last_row"
sleep 0.3
click_at 240 555                    # message
xdotool type --delay 12 "Weekend deal $word"
click_at 240 671                    # "Schedule SMS"
sleep 0.5
screenshot "$win" 07-schedule-confirm
click_at 240 "$confirm_button"
check "scheduled" wait_log '^POST /api/app/v1/sms/schedule 201'
check "schedule list read after it" wait_read_after '^POST /api/app/v1/sms/schedule 201' '^GET /api/app/v1/sms/schedule 200'
sleep 0.5
screenshot "$win" 08-scheduled

# ---- history: search the number, open the message ----
menu_button
click_at 150 "$drawer_history"
check "history read after the send" wait_read_after '^POST /api/app/v1/sms/send/transactional 200' '^GET /api/app/v1/sms/history 200'
sleep 1
screenshot "$win" 09-history
reads="$(count_log '^GET /api/app/v1/sms/history 200')"
click_at 240 393                    # search box
xdotool type --delay 15 "$number"
check "history searched" wait_more '^GET /api/app/v1/sms/history 200' "$reads"
sleep 1
screenshot "$win" 10-history-search
click_at 240 564                    # the first row
sleep 0.5
screenshot "$win" 11-history-details

check "the service holds the sent message" service sent "$number" LankaSpice "$word"
check "the service holds the schedule" service scheduled "Wholesale Buyers" SpiceDeals "$word" 19:30

close_window "$win"
check "the program ends cleanly" wait_exit 0
finish
