#!/usr/bin/env bash
# The account pages with the real program against the sandbox: the demo account signs in and
# skips the PIN, opens the settings from the drawer and changes the password there, signs out;
# the old password is refused and the new one signs in. A screenshot of each page lands in
# $VORNIX_OUT/account/.
source "$(dirname "$0")/lib.bash"

new_password="fresh-pass-77"

# Places in a 480 x 860 window; the screenshots show where the clicks went.
skip_pin_y=${SKIP_PIN_Y:-680}
drawer_settings=${DRAWER_SETTINGS_Y:-636}
drawer_sign_out=826
settings_change_password=${SETTINGS_CHANGE_PASSWORD_Y:-247}
password_first_field=${PASSWORD_FIRST_FIELD_Y:-140}

type_sign_in() {  # username, password; on the sign-in page
  click_at 240 434
  sleep 0.3
  xdotool key ctrl+a BackSpace
  xdotool type --delay 25 "$1"
  xdotool key Return
  xdotool type --delay 25 "$2"
  xdotool key Return
}

start_display
start_sandbox
start_app
win="$(wait_window)"
sleep 3.5
sign_in_demo
screenshot "$win" 01-pin-setup
click_at 240 "$skip_pin_y"
sleep 1.5
screenshot "$win" 02-home
check "home after skipping the PIN" is_light 02-home

# Drawer → "App Settings".
menu_button
screenshot "$win" 03-drawer
click_at 150 "$drawer_settings"
sleep 1.2
screenshot "$win" 04-settings

# "Change password": the three fields, Enter on the last sends them.
click_at 200 "$settings_change_password"
sleep 1.2
screenshot "$win" 05-change-password
click_at 240 "$password_first_field"
sleep 0.3
xdotool type --delay 25 "$demo_password"
xdotool key Tab
xdotool type --delay 25 "$new_password"
xdotool key Tab
xdotool type --delay 25 "$new_password"
screenshot "$win" 06-change-password-filled
xdotool key Return
check "password changed" wait_log '^PUT /api/app/v1/profile/password 200'
sleep 1.2
screenshot "$win" 07-settings-after-change

# Sign out from the drawer, with the confirmation.
menu_button
click_at 150 "$drawer_sign_out"
sleep 0.8
screenshot "$win" 08-sign-out-dialog
click_at 330 470
check "sign-out request" wait_log '^POST /api/app/v1/auth/logout'
sleep 1.5
screenshot "$win" 09-sign-in

# The old password is refused, the new one signs in.
type_sign_in "$demo_user" "$demo_password"
check "old password refused" wait_log '^POST /api/app/v1/auth/login 401'
sleep 1.5
screenshot "$win" 10-old-password-refused
# The refusal's red box moves the fields down; the username stays filled in.
click_at 240 577
sleep 0.3
xdotool key ctrl+a BackSpace
xdotool type --delay 25 "$new_password"
xdotool key Return
sleep 1
for _ in $(seq 50); do
  [ "$(count_log '^POST /api/app/v1/auth/login 200')" -ge 2 ] && break
  sleep 0.1
done
check "new password signs in" test "$(count_log '^POST /api/app/v1/auth/login 200')" -ge 2
sleep 1.5
screenshot "$win" 11-after-new-password

close_window "$win"
check "the program ends cleanly" wait_exit 0
finish
