#!/usr/bin/env bash
# The side drawer and the web-portal page with the real program against the sandbox: the demo
# account signs in and sets a PIN; from the home page the drawer opens "Campaign Reports",
# whose page opens the portal address in the browser (a stand-in that records and fetches it);
# from there the drawer replaces it by "Send SMS", goes back to the dashboard and signs out
# after the confirmation. A screenshot of each page, the drawer and the dialog lands in
# $VORNIX_OUT/frame/.
source "$(dirname "$0")/lib.bash"

portal="http://127.0.0.1:$port/portal"

# The browser: records each address and fetches it, as a browser would.
record_browser fetch

# Places in a 480 x 860 window; the screenshots show where the clicks went.
drawer_sms=234          # the SMS section's row, under the dashboard tile
drawer_sms_send=278     # its first item when expanded
drawer_sms_campaigns=392
drawer_dashboard=186
drawer_sign_out=826
open_in_portal_y=475

start_display
start_sandbox
start_app
win="$(wait_window)"
sign_in_demo
set_up_pin 2468 01
screenshot "$win" 02-home
check "dashboard after set-up" shows_dashboard 02-home

# Home: the drawer, SMS expanded, "Campaign Reports" pushed over the home page.
menu_button
screenshot "$win" 03-drawer
click_at 150 "$drawer_sms"
sleep 0.8
screenshot "$win" 04-drawer-sms
click_at 150 "$drawer_sms_campaigns"
sleep 1
screenshot "$win" 05-portal-page
click_at 240 "$open_in_portal_y"
check "portal address opened" wait_opened "$portal/sms/campaigns"
check "portal page fetched" wait_log '^GET /portal/sms/campaigns 200'

# The portal page's own drawer opens with its section expanded and the entry marked.
menu_button
screenshot "$win" 06-drawer-marked
click_at 150 "$drawer_sms_send"
sleep 1
screenshot "$win" 07-send-sms

# Dashboard tile, then sign out with the confirmation.
menu_button
click_at 150 "$drawer_dashboard"
check "dashboard again" wait_shot 08-home-again 10 is_light
menu_button
click_at 150 "$drawer_sign_out"
sleep 0.8
screenshot "$win" 09-sign-out-dialog
click_at 330 470
check "sign-out request" wait_log '^POST /api/app/v1/auth/logout'
sleep 1.5
screenshot "$win" 10-unlock
check "unlock page after signing out" is_dark 10-unlock

close_window "$win"
check "the program ends cleanly" wait_exit 0
finish
