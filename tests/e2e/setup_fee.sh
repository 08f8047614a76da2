#!/usr/bin/env bash
# The setup fee with the real program against the sandbox: the pending account "newco" signs in
# and skips the PIN; the locked dashboard's setup-fee card says "Payment due", and its
# "Pay LKR 5,000.00" opens the setup-fee payment page, where a slip chosen in the file dialog is
# uploaded and the page shows it under review; back on the dashboard the card, read again, says
# "Under review" and offers "View payment". Screenshots land in $VORNIX_OUT/setup_fee/.
source "$(dirname "$0")/lib.bash"

# Pixels of colour $2 in the card's badge (screenshot $1), and in the payment page's state title.
colour_pixels() {  # name, colour, width, height, left, top
  convert "$out/$1.png" -crop "$3x$4+$5+$6" +repage -fuzz 12% -transparent "$2" -alpha extract -negate \
    -format '%[fx:int(mean*w*h+0.5)]' info:
}
badge_is() { [ "$(colour_pixels "$1" "$2" 120 22 308 288)" -gt 40 ]; }
amber='#D97706'   # "Payment due"; the page's "Bank slip under review"
blue='#0284C7'    # "Under review"
fee='^GET /api/app/v1/setup-fee 200'

# Places in a 480 x 860 window; the screenshots show where the clicks went.
pay_y=397            # the card's button
slip_box_y=680       # the payment page's upload box
source_files_y=810   # "Choose a file" in the source sheet
upload_y=793         # "Upload slip", the page scrolled to its end

start_display
start_sandbox
start_app
win="$(wait_window)"
sign_in_as newco newco1234
click_at 240 680     # "Skip for now" under the PIN keypad
check "setup fee read" wait_log "$fee"
sleep 1.5
screenshot "$win" 02-card-due
check "the card says Payment due" badge_is 02-card-due "$amber"
check "the card's button is filled" test "$(area_brightness 02-card-due 300 16 90 389)" -lt 45

# The payment page in setup-fee mode, the slip and its upload.
click_at 240 "$pay_y"
sleep 1.5
screenshot "$win" 03-payment
check "the payment page opened" test "$(area_brightness 03-payment 300 60 20 90)" -lt 45
slip="$e2e_home/slip.pdf"
printf '%%PDF-1.4\n%% deposit slip\n' >"$slip"
click_at 240 "$slip_box_y"
sleep 0.8
click_at 240 "$source_files_y"
check "slip chosen in the file dialog" choose_file "$slip" 04-slip-dialog
xdotool mousemove --window "$win" 240 500
xdotool click --repeat 15 --delay 30 5
sleep 0.6
screenshot "$win" 05-slip-chosen
click_at 240 "$upload_y"
check "slip uploaded" wait_log '^POST /api/app/v1/setup-fee/slip 200'
check "setup fee read after the upload" wait_read_after '^POST /api/app/v1/setup-fee/slip 200' "$fee"
sleep 1.2
screenshot "$win" 06-payment-under-review
check "the page shows the slip under review" \
  test "$(colour_pixels 06-payment-under-review "$amber" 300 24 60 243)" -gt 40

# Back on the dashboard: the card read again.
click_at 28 30
sleep 1.5
screenshot "$win" 07-card-under-review
check "the card says Under review" badge_is 07-card-under-review "$blue"
check "the card offers View payment, outlined" test "$(area_brightness 07-card-under-review 300 16 90 427)" -gt 65

close_window "$win"
check "the program ends cleanly" wait_exit 0
finish
