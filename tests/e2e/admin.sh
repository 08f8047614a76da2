#!/usr/bin/env bash
# The administration pages with the real program against the sandbox: the demo account signs
# in and skips the PIN; from the drawer the integrations page regenerates the API key (shown in
# full afterwards) and opens the plug-in's portal page in the browser (a stand-in that records
# it); the system users page adds a user up to the account's limit of five, refuses a sixth
# before asking the service, and gives kasun a phone number. A screenshot of each page, form and
# dialog lands in $VORNIX_OUT/admin/.
source "$(dirname "$0")/lib.bash"

portal="http://127.0.0.1:$port/portal"

record_browser

# Whether two screenshots differ in an area: name, name, width, height, left, top.
area_differs() {
  local a="$out/$1.png" b="$out/$2.png" geometry="$3x$4+$5+$6" pixels
  pixels="$(compare -metric AE <(convert "$a" -crop "$geometry" +repage png:-) \
    <(convert "$b" -crop "$geometry" +repage png:-) null: 2>&1 || true)"
  [ "${pixels%% *}" != 0 ]
}

# Whether an area of a screenshot is mostly red or mostly green: name, width, height, left, top.
channel() {  # name, channel (r, g), width, height, left, top
  convert "$out/$1.png" -crop "$3x$4+$5+$6" +repage -format "%[fx:int(mean.$2*100)]" info:
}
is_red() { [ "$(channel "$1" r "$2" "$3" "$4" "$5")" -gt "$(($(channel "$1" g "$2" "$3" "$4" "$5") + 25))" ]; }
is_green() { [ "$(channel "$1" g "$2" "$3" "$4" "$5")" -gt "$(($(channel "$1" r "$2" "$3" "$4" "$5") + 25))" ]; }

# Places in a 480 x 860 window; the screenshots show where the clicks went.
menu_button() { click_at 28 30; sleep 0.8; }
skip_pin_y=680
drawer_administration=426    # the section rows, all collapsed on the home page
drawer_settings_section=474
drawer_integrations=518      # the Settings section's first item once it is open
drawer_system_users=508      # the Administration section's second item once it is open
regenerate_y=347             # "Generate New Key"
dialog_yes_x=300             # "Yes, Regenerate"
dialog_yes_y=520
api_key_box="260 40 40 296"  # width, height, left, top of the API key's value
download_y=532               # "Download Plugin"
add_user_x=380               # the floating "Add user (n/5)"
add_user_y=818
form_name_y=140              # the form's first field
search_y=373                 # the users page's search field
first_edit_y=615             # the first card's "Edit" once the search leaves one
message_area="400 40 40 790" # the floating message at the window's foot

start_display
start_sandbox
start_app
win="$(wait_window)"
sign_in_demo
click_at 240 "$skip_pin_y"
sleep 1.5
screenshot "$win" 02-home

# ---- integrations: Settings → "SMS Integrations" ----
menu_button
click_at 150 "$drawer_settings_section"
sleep 0.8
screenshot "$win" 03-drawer-settings
click_at 150 "$drawer_integrations"
check "credentials read" wait_log '^GET /api/app/v1/integration 200'
sleep 1.5
screenshot "$win" 04-integrations

click_at 240 "$regenerate_y"
sleep 0.8
screenshot "$win" 05-regenerate-dialog
click_at "$dialog_yes_x" "$dialog_yes_y"
check "key regenerated" wait_log '^POST /api/app/v1/integration/regenerate-key 200'
sleep 1
screenshot "$win" 06-new-key
# shellcheck disable=SC2086
check "the new key shows in full" area_differs 04-integrations 06-new-key $api_key_box
# shellcheck disable=SC2086
check "green success message" is_green 06-new-key $message_area

click_at 240 "$download_y"
check "plug-in page opened" wait_opened "$portal/settings/sms-integrations"

# ---- notifications ----
# (the notifications steps go here: the list from the drawer, a notice opens its page, back)

# ---- system users: Administration → "System Users" ----
menu_button
click_at 150 "$drawer_administration"
sleep 0.8
click_at 150 "$drawer_system_users"
check "users read" wait_log '^GET /api/app/v1/system-users 200'
sleep 1.5
screenshot "$win" 10-system-users

# Add a fifth user: Enter moves from field to field and saves on the last.
click_at "$add_user_x" "$add_user_y"
sleep 1
click_at 240 "$form_name_y"
sleep 0.3
for value in "Dilani Wickrama" "dilani@lankaspice.lk" "dilani" "0719876543" "welcome12" "welcome12"; do
  xdotool type --delay 20 "$value"
  xdotool key Return
done
screenshot "$win" 11-add-user-saving
check "user created" wait_log '^POST /api/app/v1/system-users 201'
sleep 1.5
screenshot "$win" 12-five-of-five

# The sixth is refused on the page; the service is not asked. The success message lies over
# the floating button until it goes.
sleep 3
click_at "$add_user_x" "$add_user_y"
sleep 0.6
screenshot "$win" 13-limit-reached
# shellcheck disable=SC2086
check "red limit message" is_red 13-limit-reached $message_area
check "no sixth request" test "$(count_log '^POST /api/app/v1/system-users')" -eq 1

# Edit kasun: found by the search, a phone number added, the password left as it is.
click_at 240 "$search_y"
xdotool type --delay 20 "kasun"
sleep 0.8
screenshot "$win" 14-search-kasun
click_at 240 "$first_edit_y"
sleep 1
screenshot "$win" 15-edit-kasun
click_at 240 "$form_name_y"
sleep 0.3
xdotool key Return Return Return
xdotool type --delay 20 "0774445566"
xdotool key Return Return Return
check "kasun updated" wait_log '^PUT /api/app/v1/system-users/[0-9]+ 200'
sleep 1
screenshot "$win" 16-kasun-updated
# shellcheck disable=SC2086
check "green updated message" is_green 16-kasun-updated $message_area

close_window "$win"
check "the program ends cleanly" wait_exit 0
finish
