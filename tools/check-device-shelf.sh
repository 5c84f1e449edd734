#!/usr/bin/env bash
# The paired-device shelf end to end, on a private X server with private session and accessibility
# buses, an unlocked private gnome-keyring and a private home. Home's "Sync Device" opens the pairing
# sheet of the app's own hub: its QR code, cut from a screenshot of the screen, reads with zbarimg as
# the offer's kavro://lan-pair URL, and a peer written from the protocol alone (tools/lan-peer.py)
# pairs with the code it holds on the port the app listens on. The sheet names the phone and closes
# itself; the phone's row appears in the sidebar, and an xdotool drag of an album tile onto it adds
# the album's device_library_assignments row (sqlite3).
# Every wait is on a state, so it holds with the machine's cores busy. Stops everything it started.
# Usage: tools/check-device-shelf.sh [BUILD_DIR] (default build/).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
seeder="$build/tools/library-seed/kavro-library-seed"
launcher=/usr/libexec/at-spi-bus-launcher

. "$root/tools/private-desktop.sh"
check_fail device-shelf reader kavro
check_needs "$build/kavro" "$seeder" "$launcher" Xvfb openbox wmctrl xdotool dbus-run-session \
  gnome-keyring-daemon sqlite3 zbarimg import convert ss ffmpeg python3-pyatspi python3-mutagen
check_in_private_bus KAVRO_DEVICE_SHELF_CHECK_BUS

. "$root/tools/poll.sh"
# The keyring daemon forks away from this shell: stopped by its pid, not as a child.
keyring_pid=""
stop_keyring() { [ -n "$keyring_pid" ] && kill "$keyring_pid" 2>/dev/null || true; }
check_workdir reader_pid kavro_pid wm_pid launcher_pid xvfb_pid stop_keyring

start_private_desktop "$work" 671 720 --a11y || fail "$desktop_failure"
eval "$(printf 'check' | gnome-keyring-daemon --unlock --components=secrets)"
keyring_pid="${GNOME_KEYRING_PID:-}"

one_song_albums "$work/music" "Aalto|North|One" "Brecker|South|Two" "Coltrane|East|Three" || fail "the songs were not made"
"$seeder" "$work/music" >"$work/seed.log" 2>&1 || { cat "$work/seed.log"; fail "seeding failed"; }
database="$(sed -n 's/^indexed .* into //p' "$work/seed.log" | sed 's|^file://||')"
[ -f "$database" ] || fail "the seeded library file is not at '$database'"
query() { sqlite3 -batch -cmd ".timeout 10000" "$database" "$1"; }
seed_private_settings "firstLibraryFolderImportChoiceRecorded=true:bool"

window() { xdotool search --onlyvisible --name '^Kavro' | head -n 1; }
window_shown() { [ -n "$(window)" ]; }
"$build/kavro" >>"$work/kavro.log" 2>&1 &
kavro_pid=$!
until_true 90 window_shown || fail "the main window never showed"
win="$(window)"
wmctrl -i -r "$win" -b remove,maximized_vert,maximized_horz
xdotool windowsize "$win" 1280 800

# read_bus MODE TEXT: one step of tools/device-shelf-reader.py; its answer lands in $work/step.txt.
read_bus() {
  /usr/bin/python3 "$root/tools/device-shelf-reader.py" "$1" Kavro "$2" >"$work/step.txt" 2>&1 &
  reader_pid=$!
  if ! wait "$reader_pid"; then
    reader_pid=""
    cat "$work/step.txt" >>"$work/reader.log"
    fail "the reader's '$1 $2' step failed: $(tail -n 3 "$work/step.txt")"
  fi
  reader_pid=""
  cat "$work/step.txt" >>"$work/reader.log"
}
click_found() { xdotool mousemove $(tail -n 1 "$work/step.txt") sleep 0.2 click 1; }

# ---- Pairing by the QR code ----
read_bus named "Home"
click_found
read_bus named "Sync Device"
click_found
read_bus extents "Pairing QR code"
read -r qx qy qw qh < <(tail -n 1 "$work/step.txt")
# The code is drawn once the hub has an offer; the screenshot is read until it holds one.
qr_reads() {
  import -window root "$work/screen.png" 2>/dev/null || return 1
  convert "$work/screen.png" -crop "$((qw + 16))x$((qh + 16))+$((qx - 8))+$((qy - 8))" +repage "$work/qr.png" || return 1
  zbarimg --raw -q "$work/qr.png" >"$work/qr.txt" 2>/dev/null
}
until_true 30 qr_reads || fail "zbarimg read no QR code in the sheet's ${qw}x$qh at $qx,$qy"
url="$(head -n 1 "$work/qr.txt")"
uuid='[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}'
[[ "$url" =~ ^kavro://lan-pair\?v=1\&code=([0-9]{6})\&hub=[^\&]+\&hubId=$uuid$ ]] || fail "the QR code reads '$url'"
code="${BASH_REMATCH[1]}"
port="$(ss -Hltnp | grep "pid=$kavro_pid," | awk '{print $4}' | sed 's/.*://' | head -n 1)"
[ -n "$port" ] || fail "kavro listens on no TCP port"
device="6a1f0c2e-9d3b-4e5f-8a7b-0c1d2e3f4a5b"
/usr/bin/python3 "$root/tools/lan-peer.py" "$work/phone.json" pair "$port" "$code" "$device" >"$work/pair.txt" 2>&1 \
  || fail "pairing with the code from the QR failed: $(cat "$work/pair.txt")"
[ "$(query "SELECT device_name FROM music_index_paired_devices WHERE device_id = '$device'")" = "Check Phone" ] \
  || fail "sqlite3 has no paired row for the phone"
sheet_gone() { [ -z "$(xdotool search --onlyvisible --name '^Sync Device$' 2>/dev/null)" ]; }
until_true 30 sheet_gone || fail "the sheet did not close itself after the phone paired"
echo "paired: the QR code reads '$url', the phone paired with its code, the sheet closed"

# ---- A drag of an album tile onto the phone's sidebar row ----
read_bus named "Albums"
click_found
read_bus tile "North"
read -r tx ty < <(tail -n 1 "$work/step.txt")
read_bus named "Check Phone"
read -r rx ry < <(tail -n 1 "$work/step.txt")
xdotool mousemove "$tx" "$ty" sleep 0.3 mousedown 1 sleep 0.2
for step in 1 2 3 4 5 6 7 8 9 10 11 12; do
  xdotool mousemove "$((tx + (rx - tx) * step / 12))" "$((ty + (ry - ty) * step / 12))" sleep 0.08
done
xdotool sleep 0.3 mouseup 1
assigned() { [ "$(query "SELECT album_title FROM device_library_assignments WHERE device_id = '$device' AND kind = 'album'")" = North ]; }
until_true 30 assigned || fail "sqlite3 reads '$(query "SELECT kind, album_title FROM device_library_assignments")', not the dropped album North"
[ "$(query "SELECT count(*) FROM device_library_assignments")" = 1 ] || fail "the drop assigned more than the album"

kill "$kavro_pid"
wait "$kavro_pid" 2>/dev/null || true
kavro_pid=""
echo "PASS device-shelf: paired by the QR code's URL, and the album tile dragged onto the phone's row is assigned to it"
