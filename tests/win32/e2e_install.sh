#!/usr/bin/env bash
# The installer under Wine, in a fresh prefix: VornixSetup /S installs the program for this user
# (folder, Start-menu entry, uninstall entry), the installed program starts and shows the
# sign-in page, and the uninstaller removes it all. Then the update path for real: the sandbox
# offers a newer release whose installer is that same file, the update dialog downloads it, its
# digest matches, the installer starts and the program ends with 0; the installer puts the
# program back and starts it. Screenshots in $VORNIX_OUT/e2e_install/.
source "$(dirname "$0")/e2e_lib.bash"

installer="${VORNIX_INSTALLER:?}"
appdir="$local_appdata/Programs/Vornix"
shortcut="$roaming_appdata/Microsoft/Windows/Start Menu/Programs/Vornix.lnk"
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Vornix'
registered() { timeout 30 "$wine" reg query "$key" /v UninstallString >/dev/null 2>&1; }
not_registered() {
  local code=0
  timeout 30 "$wine" reg query "$key" /v UninstallString >/dev/null 2>&1 || code=$?
  [ "$code" -eq 1 ]
}
installed() { [ -f "$appdir/vornix.exe" ] && [ -f "$appdir/data/app.so" ] && [ -f "$appdir/platforms/qwindows.dll" ] && [ -f "$appdir/Uninstall.exe" ]; }
removed() { [ ! -e "$appdir" ] && [ ! -e "$shortcut" ]; }
wait_for() {  # seconds, test...: by the clock, since a test under Wine may itself take seconds
  local end=$((SECONDS + $1))
  shift
  while [ "$SECONDS" -lt "$end" ]; do
    "$@" && return 0
    sleep 0.25
  done
  "$@"
}

# ---- silent install ----
code=0
timeout 120 "$wine" "$installer" /S >>"$out/installer.log" 2>&1 || code=$?
check "installer ends with 0" test "$code" -eq 0
check "program installed under Programs\\Vornix" wait_for 30 installed
check "Start-menu entry" test -f "$shortcut"
check "uninstall entry" registered

# ---- the installed program ----
start_sandbox
start_win_app "$appdir/vornix.exe"
win="$(wait_win_window)"
check "installed program shows the sign-in page" wait_light 01-installed-sign-in 60
close_window "$win"
check "installed program ends with 0" wait_win_exit 30 0

# ---- uninstall (the uninstaller runs on from a copy of itself and returns at once) ----
timeout 60 "$wine" "$appdir/Uninstall.exe" /S >>"$out/installer.log" 2>&1 || true
check "uninstaller removes the program and its Start-menu entry" wait_for 60 removed
check "uninstall entry removed" wait_for 30 not_registered
removed || import -window root "$out/uninstall-stuck.png" || true

# ---- the update path: a newer release whose installer is this one ----
stop_sandbox
start_sandbox --newer-release --installer "$installer"
# The updater's download, in its own folder under the prefix's temporary folder.
downloaded_is_served() {
  local file
  file="$(find "$WINEPREFIX/drive_c/users" -path '*vornix-update-*' -name 'Vornix-Setup-*.exe' | head -n 1)"
  [ -n "$file" ] && cmp -s "$file" "$installer"
}
start_win_app "$VORNIX_BIN/vornix.exe"
win="$(wait_win_window)"
# The root component looks 8 s after start.
check "release feed read" wait_log '^GET /windows/latest.json 200' 300
# The dialog's scrim darkens the page around it.
dialog_shown() { [ "$(area_brightness "$1" 100 60 0 760)" -lt 70 ]; }
check "update dialog" wait_shot 02-update-dialog 30 dialog_shown
click_at 337 499                      # "Update now"
sleep 1
screenshot "$win" 03-downloading
check "installer downloaded" wait_log '^GET /windows/Vornix-Setup-[0-9.]+-[0-9]+\.exe 200' 300
check "program ends with 0 once the installer started" wait_win_exit 60 0
check "installer ran: the program is installed again" wait_for 120 installed
check "installer ran: uninstall entry again" wait_for 30 registered
check "the downloaded installer is the one served" downloaded_is_served
# Started by the updater, the installer starts the updated program again.
app_pid=""
relaunched() { xdotool search --onlyvisible --name '^Vornix$' >/dev/null 2>&1; }
check "updated program started again" wait_for 60 relaunched
if relaunched; then
  win="$(xdotool search --onlyvisible --name '^Vornix$' | head -n 1)"
  wait_light 04-after-update 60 || true
  close_window "$win"
fi

finish
