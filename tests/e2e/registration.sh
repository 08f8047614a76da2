#!/usr/bin/env bash
# Registration and account deletion with the real program against the sandbox: a new company
# registers with the Business package from the sign-in page, the submitted view's "Sign in" leads
# back with the notice and the username filled in, the new account signs in (skipping the PIN) and
# its profile reads Pending; from the settings it deletes itself by ticking the box and dragging
# the knob, "Done" ends on the sign-in page, and the account no longer signs in. A screenshot of
# each page and the sheet lands in $VORNIX_OUT/registration/.
source "$(dirname "$0")/lib.bash"

company="E2E Traders"
username="e2e_kamal"
password="kamal-pass-9"

# Places in a 480 x 860 window; the screenshots show where the clicks went.
register_link_x=320          # "Register" under the sign-in card
register_link_y=651
business_tile_y=517          # the second package tile
company_field_y=845          # the first input, under the tiles
submitted_sign_in_y=688      # "Sign in" on the submitted view
notice_password_y=549        # the password field under the green notice
drawer_profile=588
drawer_settings=636
delete_row_y=800             # "Delete account", the settings scrolled to their end
tick_x=29                    # the sheet's tick box
tick_y=722
knob_y=775
done_y=520                   # "Done" on the done view

start_display
start_sandbox
start_app
win="$(wait_window)"
check "sign-in page" wait_light 01-sign-in

# ---- the application: Business, then every field; Enter moves on, the last one submits ----
click_at "$register_link_x" "$register_link_y"
sleep 1.2
click_at 240 "$business_tile_y"
sleep 0.3
screenshot "$win" 02-register
click_at 240 "$company_field_y"
sleep 0.3
for value in "$company" "Kamal Perera" "0771239876" "kamal@e2etraders.lk" "12 Temple Road" \
  "$username" "$password" "$password"; do
  xdotool type --delay 15 "$value"
  xdotool key Return
done
check "application sent" wait_log '^POST /api/app/v1/register 201'
sleep 1
screenshot "$win" 03-submitted
click_at 240 "$submitted_sign_in_y"
sleep 1.2
screenshot "$win" 04-sign-in-with-notice

# The username is filled in: only the password is typed.
click_at 240 "$notice_password_y"
xdotool type --delay 15 "$password"
xdotool key Return
check "the new account signs in" wait_log '^POST /api/app/v1/auth/login 200'
sleep 1.5
skip_pin
screenshot "$win" 05-home
menu_button
click_at 150 "$drawer_profile"
check "profile shown" wait_dark_area 06-profile 300 60 80 100
xdotool mousemove --window "$win" 240 500
xdotool click --repeat 15 --delay 30 5
sleep 0.6
screenshot "$win" 07-profile-company
check "the service has the company pending" service_as "$username" "$password" profile "Kamal Perera" pending

# ---- deletion: tick, then drag the knob to the end of its track ----
menu_button
click_at 150 "$drawer_settings"
sleep 1.2
xdotool mousemove --window "$win" 240 500
xdotool click --repeat 20 --delay 30 5
sleep 0.6
click_at 240 "$delete_row_y"
sleep 1.2
screenshot "$win" 08-delete-sheet
click_at "$tick_x" "$tick_y"
sleep 0.3
xdotool mousemove --window "$win" 50 "$knob_y" mousedown 1
for x in 120 200 280 360 440; do
  xdotool mousemove --window "$win" "$x" "$knob_y"
  sleep 0.05
done
screenshot "$win" 09-knob-at-the-end
xdotool mouseup 1
check "account deleted" wait_log '^POST /api/app/v1/account/delete 200'
sleep 1.2
screenshot "$win" 10-deleted
click_at 240 "$done_y"
sleep 1.5
screenshot "$win" 11-sign-in-after-delete
check "the sign-in page after Done" is_light 11-sign-in-after-delete

# The account is gone: the program's sign-in is refused, and so is the service's own.
refusals="$(count_log '^POST /api/app/v1/auth/login 4[0-9][0-9]')"
click_at 240 434
sleep 0.3
xdotool key ctrl+a BackSpace
xdotool type --delay 15 "$username"
xdotool key Return
xdotool type --delay 15 "$password"
xdotool key Return
check "the deleted account is refused" wait_more '^POST /api/app/v1/auth/login 4[0-9][0-9]' "$refusals"
sleep 1
screenshot "$win" 12-refused
code=0
service_as "$username" "$password" signs-in || code=$?
check "the service refuses it too" test "$code" -eq 3

close_window "$win"
check "the program ends cleanly" wait_exit 0
finish
