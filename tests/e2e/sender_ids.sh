#!/usr/bin/env bash
# Sender IDs with the real program against the sandbox: the demo account signs in and skips the
# PIN; from the drawer the sender-ID list opens, two new IDs are requested (one free with the
# package, one charged) with a small PDF chosen in the file dialog, the payment page that takes the
# request page's place says "Request received", a slip chosen the same way is uploaded and the page
# shows it under review; back on the list both IDs are pending and "View NOC" hands the sandbox's
# NOC address to the browser. Screenshots land in $VORNIX_OUT/sender_ids/.
source "$(dirname "$0")/lib.bash"

# The browser: records each address it is given.
mkdir -p "$out/bin"
rm -f "$out/opened-urls.txt"
cat >"$out/bin/xdg-open" <<SCRIPT
#!/bin/sh
echo "\$1" >>"$out/opened-urls.txt"
SCRIPT
chmod +x "$out/bin/xdg-open"
export PATH="$out/bin:$PATH"
opened_noc() {  # sender-ID id
  for _ in $(seq 50); do
    grep -qx "http://127\.0\.0\.1:$port/storage/noc/$1\.pdf" "$out/opened-urls.txt" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}

# Places in a 480 x 860 window; the screenshots show where the clicks went.
# Wheel notches down at a point of the window (default 240, 500).
scroll_down() { xdotool mousemove --window "$win" 240 "${2:-500}"; xdotool click --repeat "$1" --delay 30 5; sleep 0.6; }
drawer_admin=426             # the Administration section
drawer_sender_ids=470        # its first item when expanded
fab_x=360                    # the list's "Request Sender ID" button
fab_y=820
first_input_y=262            # the request page, under the fee note
add_row_y=433
second_input_y=486
noc_box_y=790                # with two rows
source_files_y=810           # "Choose a file" in the source sheet
slip_box_y=787               # the payment page
upload_y=793                 # "Upload slip", the page scrolled to its end
pending_chip_x=250           # the list with four fee banners
pending_chip_y=495
free_view_noc_x=85           # the first new ID's card, the pending list scrolled to its end
free_view_noc_y=575

start_signed_in
# The sign-in's warm-up read the list; for 4 s that answer counts as fresh and the page would
# open on it without asking again.
sleep 4.5

menu_button
click_at 150 "$drawer_admin"
sleep 0.8
screenshot "$win" 02-drawer
reads="$(count_log '^GET /api/app/v1/sender-ids 200')"
click_at 150 "$drawer_sender_ids"
check "list read" wait_more '^GET /api/app/v1/sender-ids 200' "$reads"
sleep 1.5
screenshot "$win" 03-list

# Two IDs with one NOC letter; Enter in a sender-ID input submits.
reads="$(count_log '^GET /api/app/v1/sender-id-fees/info 200')"
click_at "$fab_x" "$fab_y"
check "fee terms read" wait_more '^GET /api/app/v1/sender-id-fees/info 200' "$reads"
sleep 1
click_at 240 "$first_input_y"
xdotool type --delay 25 "E2EFREE"
click_at 240 "$add_row_y"
sleep 0.5
click_at 240 "$second_input_y"
xdotool type --delay 25 "E2EPAID"
noc="$e2e_home/noc.pdf"
printf '%%PDF-1.4\n%% signed letter\n' >"$noc"
click_at 240 "$noc_box_y"
sleep 0.8
screenshot "$win" 04-source-sheet
click_at 240 "$source_files_y"
check "NOC letter chosen in the file dialog" choose_file "$noc" 05-file-dialog
screenshot "$win" 06-request-filled
click_at 240 "$second_input_y"
xdotool key Return
check "request sent" wait_log '^POST /api/app/v1/sender-ids 201'
check "invoice read" wait_log '^GET /api/app/v1/sender-id-fees/invoices/[0-9]+ 200'
invoice="$(sed -n 's|^GET /api/app/v1/sender-id-fees/invoices/\([0-9]*\) 200.*|\1|p' "$out/sandbox.log" | tail -n 1)"
sleep 1.2
screenshot "$win" 07-payment-request-received

# The bank slip, then the review state.
slip="$e2e_home/slip.pdf"
printf '%%PDF-1.4\n%% deposit slip\n' >"$slip"
click_at 240 "$slip_box_y"
sleep 0.8
click_at 240 "$source_files_y"
check "slip chosen in the file dialog" choose_file "$slip" 08-slip-dialog
scroll_down 15
screenshot "$win" 09-payment-slip-chosen
click_at 240 "$upload_y"
check "slip uploaded" wait_log "^POST /api/app/v1/sender-id-fees/invoices/$invoice/slip 200"
check "invoice read after the upload" wait_read_after "^POST /api/app/v1/sender-id-fees/invoices/$invoice/slip 200" \
  "^GET /api/app/v1/sender-id-fees/invoices/$invoice 200"
sleep 1.2
screenshot "$win" 10-payment-under-review

# Back on the list, which read the IDs again after the upload: both new IDs pending; "View NOC"
# of the free one.
check "list read after the upload" wait_read_after "^POST /api/app/v1/sender-id-fees/invoices/$invoice/slip 200" \
  '^GET /api/app/v1/sender-ids 200'
click_at 28 30
sleep 1.2
click_at "$pending_chip_x" "$pending_chip_y"
sleep 0.8
scroll_down 25 700                  # below the chip row, which takes the wheel over it itself
screenshot "$win" 11-pending
check "the free ID is pending" test "$(service sender-status E2EFREE)" = pending
check "the charged ID is pending" test "$(service sender-status E2EPAID)" = pending
free_id="$(service sender-id E2EFREE || true)"
click_at "$free_view_noc_x" "$free_view_noc_y"
check "View NOC opens the sandbox's NOC" opened_noc "${free_id:-none}"

close_window "$win"
check "the program ends cleanly" wait_exit 0
finish
