#!/usr/bin/env bash
# Contacts with the real program against the sandbox: the demo account signs in and sets a PIN;
# from the drawer the contacts page adds a number, and the page reads the list again after it.
# A screenshot of each page and sheet lands in $VORNIX_OUT/contacts/. A small client of its own,
# signed in as the demo account, checks what the service holds.
source "$(dirname "$0")/lib.bash"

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
if what == 'has-numbers':
    have = {str(c.get('phone_number')) for c in call('GET', '/contacts', token=token)}
    sys.exit(0 if all(n in have for n in args) else 1)
PY
}

# Places in a 480 x 860 window; the screenshots show where the clicks went.
menu_button() { click_at 28 30; sleep 0.8; }
drawer_contacts=282          # the Contacts section, under the collapsed SMS section
drawer_contacts_first=326    # its items when expanded
left_button_x=125            # "Add Contact"
buttons_y=111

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

check "the service holds the number" service has-numbers 0779876501

close_window "$win"
check "the program ends cleanly" wait_exit 0
finish
