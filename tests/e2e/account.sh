#!/usr/bin/env bash
# The account pages with the real program against the sandbox: the demo account signs in and
# skips the PIN, opens the settings from the drawer and changes the password there, signs out;
# the old password is refused and the new one signs in. Then the name is edited on the profile:
# the profile, the drawer and the settings' "Edit profile" show the new one. A screenshot of each
# page lands in $VORNIX_OUT/account/.
source "$(dirname "$0")/lib.bash"

new_password="fresh-pass-77"
new_name="Nadeesha Silva"

# Places in a 480 x 860 window; the screenshots show where the clicks went.
drawer_settings=${DRAWER_SETTINGS_Y:-636}
drawer_sign_out=826
drawer_profile=588
edit_button_x=440            # the profile page's "Edit", top right
name_field_y=133             # the edit page's first field
save_changes_y=432
settings_edit_profile=191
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
sign_in_demo
screenshot "$win" 01-pin-setup
skip_pin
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

# The name, edited from the profile page; the PIN is skipped again first.
skip_pin
menu_button
click_at 150 "$drawer_profile"
# The header card: dark once the profile is shown.
check "profile shown" wait_dark_area 12-profile 300 60 80 100
click_at "$edit_button_x" 30
sleep 1.2
screenshot "$win" 13-edit-profile
click_at 240 "$name_field_y"
xdotool key ctrl+a
xdotool type --delay 25 "$new_name"
click_at 240 "$save_changes_y"
check "profile saved" wait_log '^PUT /api/app/v1/profile 200'
sleep 1.2
screenshot "$win" 14-profile-updated
check "the service holds the new name" service_as "$demo_user" "$new_password" profile "$new_name" active
menu_button
screenshot "$win" 15-drawer-new-name
click_at 150 "$drawer_settings"
sleep 1.2
click_at 200 "$settings_edit_profile"
sleep 1.2
screenshot "$win" 16-edit-profile-from-settings

close_window "$win"
check "the program ends cleanly" wait_exit 0
finish
