#!/usr/bin/env bash
# Billing and the online recharge with the real program against the sandbox: the demo account
# signs in and sets a PIN, the drawer opens Billing, "Recharge balance" pays LKR 2,500 through a
# stand-in browser that plays the gateway (paid), the success view shows the new balance and
# Billing shows it after "Done"; a second payment is declined, and "Try again" leads to the bank
# transfer with 2500 filled in, where a PNG slip chosen in the file dialog is uploaded and the page
# shows it under review. Screenshots land in $VORNIX_OUT/billing/.
source "$(dirname "$0")/lib.bash"

site="http://127.0.0.1:$port"

# The browser: records each address, fetches the redirect page, reads the checkout from the
# fragment, posts its fields to the gateway stand-in and then pays (first time) or declines.
mkdir -p "$out/bin"
rm -f "$out/opened-urls.txt" "$out/payments"
cat >"$out/bin/xdg-open" <<SCRIPT
#!/usr/bin/env python3
import json, sys, urllib.parse, urllib.request
url = sys.argv[1]
with open("$out/opened-urls.txt", "a") as f:
    f.write(url + "\n")
page, _, fragment = url.partition("#")
urllib.request.urlopen(page).read()
checkout = json.loads(urllib.parse.unquote(fragment))
target = checkout["checkout_url"]
if not target.startswith("$site/"):
    sys.exit("not the sandbox's gateway: " + target)
fields = {k: "" if v is None else (v if isinstance(v, str) else json.dumps(v)) for k, v in checkout["fields"].items()}
urllib.request.urlopen(target, urllib.parse.urlencode(fields).encode()).read()
with open("$out/payments", "a+") as f:
    f.seek(0)
    result = "failed" if f.read() else "paid"
    f.write(result + "\n")
done = urllib.parse.urlencode({"order_id": fields["order_id"], "result": result}).encode()
urllib.request.urlopen("$site/payhere/complete", done).read()
SCRIPT
chmod +x "$out/bin/xdg-open"
export PATH="$out/bin:$PATH"

# Waits until the browser was asked for `n` addresses in all.
wait_opened() {
  for _ in $(seq 100); do
    [ "$(cat "$out/opened-urls.txt" 2>/dev/null | wc -l)" -ge "$1" ] && return 0
    sleep 0.1
  done
  return 1
}
# Waits until the sandbox log has `n` lines matching the pattern.
wait_count() {
  for _ in $(seq 150); do
    [ "$(count_log "$2")" -ge "$1" ] && return 0
    sleep 0.1
  done
  return 1
}

# The amber heading of the review card at the top of the bank transfer page (the steps card there
# is white and blue).
amber_heading() {
  [ "$(convert "$out/$1.png" -crop 230x22+30+90 +repage -format '%[fx:int((mean.r-mean.b)*100)]' info:)" -gt 10 ]
}

# Places in a 480 x 860 window; the screenshots show where the clicks went.
menu_button() { click_at 28 30; sleep 0.8; }
drawer_finance=378
drawer_billing=422
recharge_button_y=226
tile_2500_y=273
pay_y=536
slip_box_y=700               # the bank transfer page
source_files_y=810           # "Choose a file" in the source sheet
upload_y=483                 # "Upload slip", the page scrolled to its end
scroll_by() {  # notches down, or up for a negative count
  local button=5 n="$1"
  [ "$n" -lt 0 ] && { button=4; n=$((-n)); }
  xdotool mousemove --window "$win" 240 500
  xdotool click --repeat "$n" --delay 30 "$button"
  sleep 0.6
}

start_display
start_sandbox
start_app
win="$(wait_window)"
sign_in_demo
set_up_pin 2468 01
screenshot "$win" 02-home

menu_button
click_at 150 "$drawer_finance"
sleep 0.8
screenshot "$win" 03-drawer-finance
click_at 150 "$drawer_billing"
check "billing read" wait_log '^GET /api/app/v1/billing 200'
sleep 1.5
screenshot "$win" 04-billing

# Online, paid.
click_at 150 "$recharge_button_y"
check "packages read" wait_log '^GET /api/app/v1/billing/recharge/packages 200'
sleep 1.2
screenshot "$win" 05-recharge
click_at 392 "$tile_2500_y"
sleep 0.5
screenshot "$win" 06-recharge-2500
click_at 240 "$pay_y"
check "checkout made" wait_log '^POST /api/app/v1/billing/recharge/checkout 200'
sleep 0.5
screenshot "$win" 07-waiting
check "payment page opened" wait_opened 1
check "redirect page fetched" wait_log '^GET /payhere-redirect.html 200'
check "paid at the gateway" wait_log '^POST /payhere/complete 200'
check "status asked" wait_count 1 '^GET /api/app/v1/billing/recharge/status/[^ ]+ 200'
sleep 1.5
screenshot "$win" 08-paid
reads="$(count_log '^GET /api/app/v1/billing 200')"
click_at 240 552
sleep 1.5
screenshot "$win" 09-billing-after
check "billing read again after Done" wait_count $((reads + 1)) '^GET /api/app/v1/billing 200'


# Online, declined; then the bank transfer with the amount.
click_at 150 "$recharge_button_y"
sleep 2
click_at 392 "$tile_2500_y"
sleep 0.4
click_at 240 "$pay_y"
check "second payment page opened" wait_opened 2
check "declined at the gateway" wait_count 2 '^POST /payhere/complete 200'
# The first tick comes 4 s after the checkout.
check "declined status read" wait_count 2 '^GET /api/app/v1/billing/recharge/status/[^ ]+ 200'
sleep 1
screenshot "$win" 10-failed
click_at 240 525
sleep 0.8
screenshot "$win" 11-choose-again
click_at 240 662
check "bank details read" wait_log '^GET /api/app/v1/billing/recharge/bank 200'
sleep 1.2
screenshot "$win" 12-bank-transfer

# A PNG slip through the file dialog, then the upload and the review state.
slip="$e2e_home/slip.png"
convert -size 400x240 xc:white -fill '#1E3A8A' -draw 'rectangle 20,20 380,60' \
  -fill black -draw 'rectangle 20,100 300,110' -draw 'rectangle 20,140 240,150' "$slip"
click_at 240 "$slip_box_y"
sleep 0.8
screenshot "$win" 13-source-sheet
click_at 240 "$source_files_y"
check "slip chosen in the file dialog" choose_file "$slip" 14-slip-dialog
scroll_by 15
screenshot "$win" 15-slip-chosen
click_at 240 "$upload_y"
check "slip uploaded" wait_log '^POST /api/app/v1/billing/recharge/slip 201'
check "bank details read after the upload" \
  wait_read_after '^POST /api/app/v1/billing/recharge/slip 201' '^GET /api/app/v1/billing/recharge/bank 200'
sleep 1.2
scroll_by -30
screenshot "$win" 16-under-review
check "the page shows the slip under review" amber_heading 16-under-review

close_window "$win"
check "the program ends cleanly" wait_exit 0
finish
