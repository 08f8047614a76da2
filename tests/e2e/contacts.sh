#!/usr/bin/env bash
# Contacts with the real program against the sandbox: the demo account signs in and skips the PIN;
# from the drawer the contacts page adds a number and bulk-uploads a CSV file chosen in the file
# dialog (a header, three new numbers, a bad line); the contact-groups page makes a group of two
# ticked contacts, shows its members and deletes it. Each contact write is followed by a read of
# the list; a deleted group leaves the shown list without one.
# A screenshot of each page and sheet lands in $VORNIX_OUT/contacts/; a client of its own, signed
# in as the demo account, checks what the service holds.
source "$(dirname "$0")/lib.bash"

# Places in a 480 x 860 window; the screenshots show where the clicks went.
drawer_contacts=282          # the Contacts section, under the collapsed SMS section
drawer_contacts_first=326    # its items when expanded
drawer_contacts_second=364
left_button_x=125            # the two action buttons of both pages
right_button_x=355
buttons_y=111
file_box_y=712               # the upload sheet's file tile
upload_now_y=815
group_name_y=133             # the new-group page
first_check_y=300
check_step=44
save_group_y=818
first_group_y=225            # the groups page's first row
view_x=383
delete_x=429
confirm_delete_x=320
confirm_delete_y=490

start_signed_in
screenshot "$win" 02-home
# The sign-in's warm-up read the contacts; for 4 s that answer counts as fresh and the page
# would open on it without asking again.
sleep 4.5

# ---- the contacts page from the drawer ----
menu_button
click_at 150 "$drawer_contacts"
sleep 0.8
screenshot "$win" 03-drawer-contacts
reads="$(count_log '^GET /api/app/v1/contacts 200')"
click_at 150 "$drawer_contacts_first"
check "contacts read" wait_more '^GET /api/app/v1/contacts 200' "$reads"
sleep 1.5
screenshot "$win" 04-contacts

# Add one number; the sheet's input has the focus.
click_at "$left_button_x" "$buttons_y"
sleep 0.8
xdotool type --delay 25 "0779876501"
sleep 0.3
screenshot "$win" 05-add-sheet
xdotool key Return
check "number added" wait_log '^POST /api/app/v1/contacts 201'
check "contacts read after the add" wait_read_after '^POST /api/app/v1/contacts 201' '^GET /api/app/v1/contacts 200'
sleep 1
screenshot "$win" 06-added

# Upload a CSV file chosen in the file dialog.
csv="$e2e_home/new-numbers.csv"
printf 'phone_number\n0779876502\n0779876503\n0779876504\nnot a number\n' >"$csv"
click_at "$right_button_x" "$buttons_y"
sleep 0.8
screenshot "$win" 07-upload-sheet
click_at 240 "$file_box_y"
check "CSV chosen in the file dialog" choose_file "$csv" 08-file-dialog
screenshot "$win" 09-file-picked
click_at 240 "$upload_now_y"
check "file uploaded" wait_log '^POST /api/app/v1/contacts/bulk 200'
check "contacts read after the upload" wait_read_after '^POST /api/app/v1/contacts/bulk 200' '^GET /api/app/v1/contacts 200'
sleep 1
screenshot "$win" 10-uploaded
check "the service holds the four numbers" service has-numbers 0779876501 0779876502 0779876503 0779876504

# ---- a group of two ticked contacts ----
menu_button
screenshot "$win" 11-drawer-from-contacts
reads="$(count_log '^GET /api/app/v1/contact-groups 200')"
click_at 150 "$drawer_contacts_second"
check "groups read" wait_more '^GET /api/app/v1/contact-groups 200' "$reads"
sleep 1.5
screenshot "$win" 12-groups
click_at "$left_button_x" "$buttons_y"
sleep 1.5
click_at 240 "$group_name_y"
xdotool type --delay 25 "E2E Friends"
click_at 60 "$first_check_y"
click_at 60 "$((first_check_y + check_step))"
sleep 0.3
screenshot "$win" 13-new-group
click_at 240 "$save_group_y"
check "group created" wait_log '^POST /api/app/v1/contact-groups 201'
check "groups read after the creation" wait_read_after '^POST /api/app/v1/contact-groups 201' '^GET /api/app/v1/contact-groups 200'
sleep 1
screenshot "$win" 14-group-created
check "the group holds two numbers" service group-size "E2E Friends" 2

# The newest group is the first row.
group_id="$(service group-id "E2E Friends" || true)"
click_at "$view_x" "$first_group_y"
sleep 1
screenshot "$win" 15-members
xdotool key Escape
sleep 0.6
click_at "$delete_x" "$first_group_y"
sleep 0.8
screenshot "$win" 16-delete-dialog
click_at "$confirm_delete_x" "$confirm_delete_y"
check "group deleted" wait_log "^DELETE /api/app/v1/contact-groups/${group_id:-none} 200"
sleep 1
screenshot "$win" 17-group-deleted
check "the group is gone" service no-group "E2E Friends"

close_window "$win"
check "the program ends cleanly" wait_exit 0
finish
