#!/usr/bin/env bash
# Contacts and groups with the real program against the sandbox: the demo account signs in and
# sets a PIN; from the drawer the contacts page adds a number and uploads a CSV file through the
# file dialog (a header, three new numbers and a bad line); on the groups page a group of two
# ticked contacts is saved, viewed and deleted. A screenshot of each page, sheet and dialog lands
# in $VORNIX_OUT/contacts/. A small client of its own, signed in as the demo account, checks
# what the service holds.
source "$(dirname "$0")/lib.bash"

# True when a line matching $2 follows the last line matching $1 in the sandbox log.
read_after() {
  awk -v w="$1" -v r="$2" '$0 ~ w { seen = 1; ok = 0 } seen && $0 ~ r { ok = 1 } END { exit !(seen && ok) }' \
    "$out/sandbox.log"
}
wait_read_after() {
  for _ in $(seq 50); do
    read_after "$1" "$2" && return 0
    sleep 0.1
  done
  return 1
}

# Waits until the sandbox log has more lines matching $1 than $2: sign-in's sync already read
# every list, so a read counts only when it comes after the step.
wait_more() {
  for _ in $(seq 100); do
    [ "$(count_log "$1")" -gt "$2" ] && return 0
    sleep 0.1
  done
  return 1
}

# The file dialog is a window of its own: with no window manager it takes the keyboard only
# when given it, and a screenshot of the program's window shows it black.
dialog_window() { xdotool search --onlyvisible --name '.' 2>/dev/null | grep -vx "$win" | tail -n 1 || true; }

# The service's view, through a client of its own signed in as the demo account.
service() {
  /usr/bin/python3 - "$port" "$out/sandbox.log" "$demo_user" "$demo_password" "$@" <<'PY'
import json, re, sys, urllib.request
port, log, user, password, what = sys.argv[1:6]
args = sys.argv[6:]
key = re.search(r'^app key: (\S+)', open(log).read(), re.M).group(1)
base = 'http://127.0.0.1:%s/api/app/v1' % port

def call(method, path, body=None, token=None):
    req = urllib.request.Request(base + path, method=method,
                                 data=None if body is None else json.dumps(body).encode())
    req.add_header('Accept', 'application/json')
    req.add_header('Content-Type', 'application/json')
    req.add_header('X-App-Key', key)
    if token:
        req.add_header('Authorization', 'Bearer ' + token)
    with urllib.request.urlopen(req, timeout=10) as answer:
        return json.loads(answer.read() or b'null')

token = call('POST', '/auth/login', {'username': user, 'password': password, 'device_id': 'e2e-contacts-check'})['token']
groups = lambda: [g for g in call('GET', '/contact-groups', token=token) if g.get('name') == args[0]]
if what == 'has-numbers':
    have = {str(c.get('phone_number')) for c in call('GET', '/contacts', token=token)}
    sys.exit(0 if all(n in have for n in args) else 1)
if what == 'group-size':  # name, member count
    rows = groups()
    members = call('GET', '/contact-groups/%s' % rows[0]['id'], token=token).get('members') if rows else None
    sys.exit(0 if members is not None and len(members) == int(args[1]) else 1)
if what == 'no-group':
    sys.exit(0 if not groups() else 1)
if what == 'group-id':
    rows = groups()
    print(rows[0]['id'] if rows else '')
PY
}

# Places in a 480 x 860 window; the screenshots show where the clicks went.
menu_button() { click_at 28 30; sleep 0.8; }
drawer_contacts=282          # the Contacts section, under the collapsed SMS section
drawer_contacts_first=326    # its items when expanded
drawer_contacts_second=364
left_button_x=125            # the two action buttons of both pages
right_button_x=355
buttons_y=111
file_box_y=712               # the upload sheet's file tile
upload_now_y=815
group_name_y=180             # the new-group page
first_check_y=300
check_step=44
save_group_y=818
first_group_y=205            # the groups page's first row
group_row_step=66
view_x=383
delete_x=429
confirm_delete_x=330
confirm_delete_y=470

start_display
start_sandbox
start_app
win="$(wait_window)"
sign_in_demo
set_up_pin 1357 01
screenshot "$win" 02-home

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

# Upload a CSV file through the file dialog.
csv="$e2e_home/new-numbers.csv"
printf 'phone_number\n0779876502\n0779876503\n0779876504\nnot a number\n' >"$csv"
click_at "$right_button_x" "$buttons_y"
sleep 0.8
screenshot "$win" 07-upload-sheet
click_at 240 "$file_box_y"
dialog=""
for _ in $(seq 100); do
  dialog="$(dialog_window)"
  [ -n "$dialog" ] && break
  sleep 0.1
done
check "file dialog" test -n "$dialog"
sleep 1
import -window root "$out/08-file-dialog.png"
xdotool windowfocus --sync "$dialog"
xdotool key ctrl+a
xdotool type --delay 15 "$csv"
xdotool key Return
sleep 1
xdotool windowfocus --sync "$win"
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

# The new group is the sixth row, under the demo account's five.
group_id="$(service group-id "E2E Friends")"
row_y=$((first_group_y + 5 * group_row_step))
click_at "$view_x" "$row_y"
sleep 1
screenshot "$win" 15-members
xdotool key Escape
sleep 0.6
click_at "$delete_x" "$row_y"
sleep 0.8
screenshot "$win" 16-delete-dialog
click_at "$confirm_delete_x" "$confirm_delete_y"
check "group deleted" wait_log "^DELETE /api/app/v1/contact-groups/$group_id 200"
sleep 1
screenshot "$win" 17-group-deleted
check "the group is gone" service no-group "E2E Friends"

close_window "$win"
check "the program ends cleanly" wait_exit 0
finish
