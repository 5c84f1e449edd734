#!/usr/bin/env bash
# The paired-device shelf end to end, on a private X server with private session and accessibility
# buses, an unlocked private gnome-keyring and a private home. Home's "Sync Device" opens the pairing
# sheet of the app's own hub: its QR code, cut from a screenshot of the screen, reads with zbarimg as
# the offer's kavro://lan-pair URL, and a peer written from the protocol alone (tools/lan-peer.py)
# pairs with the code it holds on the port the app listens on. The sheet names the phone and closes
# itself; the phone's row appears in the sidebar, and an xdotool drag of an album tile onto it adds
# the album's device_library_assignments row (sqlite3). Then, read by AT-SPI, pixels and sqlite3:
# the row's track count and the open shelf follow a sync and a hover-trash removal; "Remove" with
# nothing selected is faded; a compilation of three artists shows its embedded cover on each of its
# tiles; a forgotten phone's refusal shows no error on the sheet; Settings → Sync's red line of the
# failed announcement (no discovery service: the system bus is out of reach) goes when Hub is
# unticked; five wrong codes withdraw the sheet's code, which then offers "New QR" (never "Preparing
# QR…") and gives a code with no red line; five phones paired, the keyring locked, start lists them
# under one unlock prompt, and while it waits a paired phone's sync hears within 2 s that the
# keyring is locked and a stranger's that it is not paired; a SIGTERM while that prompt waits ends Kavro.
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
# No system bus within reach: the hub's announcement fails, as on a computer without a discovery service.
export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$work/no-system-bus"
eval "$(printf 'check' | gnome-keyring-daemon --unlock --components=secrets)"
keyring_pid="${GNOME_KEYRING_PID:-}"

one_song_albums "$work/music" "Aalto|North|One" "Brecker|South|Two" "Coltrane|East|Three" || fail "the songs were not made"
# A compilation: three artists under one album artist, each song with the same red cover embedded.
convert -size 96x96 'xc:rgb(220,20,20)' "$work/red.png" || fail "the cover was not made"
for artist in Ann Bo Cy; do
  ffmpeg -v error -f lavfi -i "sine=frequency=440:duration=1:sample_rate=22050" -ac 1 "$work/music/mix-$artist.flac" \
    || fail "the compilation's songs were not made"
done
/usr/bin/python3 - "$work/music" "$work/red.png" <<'PY' || fail "the compilation's tags were not written"
import sys
from mutagen.flac import FLAC, Picture
music, cover = sys.argv[1], sys.argv[2]
for number, artist in enumerate(["Ann", "Bo", "Cy"], 1):
    audio = FLAC("%s/mix-%s.flac" % (music, artist))
    audio.update({"TITLE": artist + " Song", "ARTIST": artist, "ALBUMARTIST": "Various Artists", "ALBUM": "Summer Mix",
                  "TRACKNUMBER": str(number), "DATE": "2021"})
    picture = Picture()
    picture.type, picture.mime, picture.width, picture.height, picture.depth = 3, "image/png", 96, 96, 24
    picture.data = open(cover, "rb").read()
    audio.add_picture(picture)
    audio.save()
PY
"$seeder" "$work/music" >"$work/seed.log" 2>&1 || { cat "$work/seed.log"; fail "seeding failed"; }
database="$(sed -n 's/^indexed .* into //p' "$work/seed.log" | sed 's|^file://||')"
[ -f "$database" ] || fail "the seeded library file is not at '$database'"
query() { sqlite3 -batch "$database" "$1"; }
seed_private_settings "firstLibraryFolderImportChoiceRecorded=true:bool"

start_kavro_window "$build" "$work" --append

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
# The code is drawn once the hub has an offer; the screenshot is read until it holds one.
qr_reads() {
  import -window root "$work/screen.png" 2>/dev/null || return 1
  convert "$work/screen.png" -crop "$((qw + 16))x$((qh + 16))+$((qx - 8))+$((qy - 8))" +repage "$work/qr.png" || return 1
  zbarimg --raw -q "$work/qr.png" >"$work/qr.txt" 2>/dev/null
}
# open_sheet: Home's "Sync Device", until its QR code reads into $work/qr.txt.
open_sheet() {
  read_bus named "Home"
  click_found
  read_bus named "Sync Device"
  click_found
  read_bus extents "Pairing QR code"
  read -r qx qy qw qh < <(tail -n 1 "$work/step.txt")
  until_true 30 qr_reads || fail "zbarimg read no QR code in the sheet's ${qw}x$qh at $qx,$qy"
}
open_sheet
url="$(head -n 1 "$work/qr.txt")"
uuid='[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}'
[[ "$url" =~ ^kavro://lan-pair\?v=1\&code=([0-9]{6})\&hub=[^\&]+\&hubId=$uuid$ ]] || fail "the QR code reads '$url'"
code="${BASH_REMATCH[1]}"
listening() { port="$(ss -Hltnp | grep "pid=$kavro_pid," | awk '{print $4}' | sed 's/.*://' | head -n 1)"; [ -n "$port" ]; }
listening || fail "kavro listens on no TCP port"
device="6a1f0c2e-9d3b-4e5f-8a7b-0c1d2e3f4a5b"
/usr/bin/python3 "$root/tools/lan-peer.py" "$work/phone.json" pair "$port" "$code" "$device" >"$work/pair.txt" 2>&1 \
  || fail "pairing with the code from the QR failed: $(cat "$work/pair.txt")"
# The row is written once the app knows its reply arrived: the phone's acknowledgement, a moment later.
paired_row() { [ "$(query "SELECT device_name FROM music_index_paired_devices WHERE device_id = '$device'")" = "Check Phone" ]; }
until_true 10 paired_row || fail "sqlite3 has no paired row for the phone"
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
drag_to_phone() {
  xdotool mousemove "$1" "$2" sleep 0.3 mousedown 1 sleep 0.2
  for step in 1 2 3 4 5 6 7 8 9 10 11 12; do
    xdotool mousemove "$(($1 + (rx - $1) * step / 12))" "$(($2 + (ry - $2) * step / 12))" sleep 0.08
  done
  xdotool sleep 0.3 mouseup 1
}
drag_to_phone "$tx" "$ty"
assigned() { [ "$(query "SELECT album_title FROM device_library_assignments WHERE device_id = '$device' AND kind = 'album'")" = North ]; }
until_true 30 assigned || fail "sqlite3 reads '$(query "SELECT kind, album_title FROM device_library_assignments")', not the dropped album North"
[ "$(query "SELECT count(*) FROM device_library_assignments")" = 1 ] || fail "the drop assigned more than the album"
echo "dragged: the album tile dropped on the phone's row is assigned to it"

# ---- The phone's row and its open shelf follow what changes ----
read_bus tile "South"
read -r tx ty < <(tail -n 1 "$work/step.txt")
drag_to_phone "$tx" "$ty"
two_assigned() { [ "$(query "SELECT count(*) FROM device_library_assignments WHERE device_id = '$device'")" = 2 ]; }
until_true 30 two_assigned || fail "the second drop was not assigned"
# The row's second line is its accessible description.
read_bus describes "Check Phone=2 tracks"
read_bus named "Check Phone"
click_found
read_bus named "Waiting for first Sync on the phone"
# The phone syncs: the open shelf shows the storage it reported, and its last sync follows the clock.
/usr/bin/python3 "$root/tools/lan-peer.py" "$work/phone.json" library "$port" 64000000000 13200000 >"$work/sync.txt" 2>&1 \
  || fail "the phone's sync failed: $(cat "$work/sync.txt")"
read_bus named "13.2 MB"
read_bus follows "Last synced "
echo "synced: the open shelf shows the phone's 13.2 MB without Refresh; '$(tail -n 1 "$work/step.txt")'"
# A removal by the row's hover trash: the sidebar row reads the shelf's new count.
read_bus inside "View=Songs"
click_found
read_bus row "One"
read -r sx sy sw sh < <(tail -n 1 "$work/step.txt")
# The trash sits at the row's trailing end, 30 px in, 28 px wide; it shows while the row is hovered.
xdotool mousemove "$((sx + sw / 2))" "$((sy + sh / 2))" sleep 0.3 mousemove "$((sx + sw - 44))" "$((sy + sh / 2))" sleep 0.3 click 1
read_bus describes "Check Phone=1 track"
echo "removed: after the hover trash the phone's row reads '1 track', as the shelf"
# Select with nothing selected: "Remove" does nothing, and looks it: its contrast (the standard
# deviation of its grey levels) stays well under the same button's once a row is selected.
remove_contrast() {
  read_bus extents "Remove"
  read -r bx by bw bh < <(tail -n 1 "$work/step.txt")
  import -window root "$work/screen.png" 2>/dev/null || fail "no screenshot of the Remove button"
  convert "$work/screen.png" -crop "${bw}x${bh}+${bx}+${by}" +repage -colorspace Gray \
    -format '%[fx:round(standard_deviation*1000)]' info:
}
read_bus named "Select"
click_found
read_bus named "No tracks selected"
idle="$(remove_contrast)"
read_bus row "Two"
read -r sx sy sw sh < <(tail -n 1 "$work/step.txt")
xdotool mousemove "$((sx + sw / 2))" "$((sy + sh / 2))" sleep 0.2 click 1
read_bus named "1 track selected"
ready="$(remove_contrast)"
[ "$((idle * 10))" -lt "$((ready * 6))" ] || fail "\"Remove\" with nothing selected looks as it does with a row selected (contrast $idle vs $ready per mille)"
read_bus named "Done"
click_found
echo "select: \"Remove\" with nothing selected is faded (contrast $idle vs $ready per mille with a row selected)"

# ---- A compilation's tiles show its cover at first sight ----
read_bus inside "Sidebar=Albums"
click_found
read_bus tile "Summer Mix"
read -r tx ty < <(tail -n 1 "$work/step.txt")
drag_to_phone "$tx" "$ty"
mix_assigned() { [ "$(query "SELECT count(*) FROM device_library_assignments WHERE device_id = '$device' AND album_title = 'Summer Mix'")" = 1 ]; }
until_true 30 mix_assigned || fail "the compilation was not assigned"
read_bus named "Check Phone"
click_found
read_bus inside "View=Albums"
click_found
# The shelf keys its tiles by each track's artist: three tiles, each the cover's red. Nothing else on
# the screen is a red square that large. No Refresh is pressed.
red_tiles() {
  import -window root "$work/screen.png" 2>/dev/null || return 1
  convert "$work/screen.png" -fill black -opaque white -fuzz 12% -fill white -opaque 'rgb(220,20,20)' -fuzz 0 \
    -fill black +opaque white -define connected-components:verbose=true -define connected-components:area-threshold=2500 \
    -connected-components 8 null: 2>/dev/null | grep -cE ' (srgb\(255,255,255\)|gray\(255\)|white)$'
}
three_red_tiles() { [ "$(red_tiles)" -ge 3 ]; }
until_true 10 three_red_tiles || fail "the compilation's tiles show $(red_tiles) red covers, not 3"
echo "compilation: the shelf's three Summer Mix tiles show the embedded cover's red"

# ---- A forgotten phone's refused sync is the phone's to show, not this computer's ----
read_bus named "Check Phone"
read -r fx fy < <(tail -n 1 "$work/step.txt")
xdotool mousemove "$fx" "$fy" sleep 0.2 click 3
read_bus named "Forget Device…"
click_found
read_bus named "Forget Device"
click_found
forgotten() { [ "$(query "SELECT count(*) FROM music_index_paired_devices")" = 0 ]; }
until_true 30 forgotten || fail "sqlite3 still lists the forgotten phone"
if /usr/bin/python3 "$root/tools/lan-peer.py" "$work/phone.json" library "$port" 64000000000 >"$work/refused.txt" 2>&1; then
  fail "the forgotten phone's sync was served"
fi
grep -q "not paired" "$work/refused.txt" || fail "the forgotten phone was told '$(cat "$work/refused.txt")'"

# ---- Settings → Sync: the announcement's failure is not said of a hub that is off ----
open_settings_window "$win"
read_bus inside "Kavro Settings=Sync"
click_found
# The phone's pairing and the forgotten phone's refusal left the line said while the announcement
# still fails; the hub switched off and on announces (and fails) anew.
toggle_hub() {
  read_bus checkbox "Hub"
  click_found
}
read_bus holds "Network discovery is off"
toggle_hub
read_bus gone "Network discovery is off"
toggle_hub
read_bus holds "Network discovery is off"
toggle_hub
read_bus gone "Network discovery is off"
toggle_hub
until_true 30 listening || fail "the hub switched on again listens on no TCP port"
wmctrl -c "Kavro Settings"
settings_gone() { ! settings_window_shown; }
until_true 30 settings_gone || fail "Settings did not close"
echo "settings: the red discovery line stayed through a pairing and went with the hub"

open_sheet
read_bus absent "not paired"
echo "forgotten: the phone was refused ('$(cat "$work/refused.txt")'), the sheet's new code shows no error"

# ---- Five wrong codes withdraw the code on show; "New QR" gives one with nothing said against it ----
[[ "$(head -n 1 "$work/qr.txt")" =~ code=([0-9]{6}) ]] || fail "the QR code reads '$(head -n 1 "$work/qr.txt")'"
withdrawn_code="${BASH_REMATCH[1]}"
wrong="$([ "$withdrawn_code" = 000000 ] && echo 000001 || echo 000000)"
for attempt in 1 2 3 4 5; do
  if /usr/bin/python3 "$root/tools/lan-peer.py" "$work/guess.json" pair "$port" "$wrong" >"$work/guess.txt" 2>&1; then
    fail "wrong code $attempt paired"
  fi
done
read_bus named "The pairing code was withdrawn after 5 wrong codes. Show a new code to pair a device."
# The withdrawal says its own sentence; the announcement's failure is still said beside it.
read_bus holds "Network discovery is off"
read_bus absent "Preparing QR"
read_bus named "New QR"
click_found
read_bus extents "Pairing QR code"
read -r qx qy qw qh < <(tail -n 1 "$work/step.txt")
new_code_reads() { qr_reads && [[ "$(head -n 1 "$work/qr.txt")" =~ code=([0-9]{6}) ]] && [ "${BASH_REMATCH[1]}" != "$withdrawn_code" ]; }
until_true 30 new_code_reads || fail "\"New QR\" gave no new code to read"
read_bus absent "withdrawn"
echo "withdrawn: five wrong codes showed the withdrawal with \"New QR\", not \"Preparing QR…\"; its new code shows no red line"

# ---- Five paired phones, the keyring locked: rows by name, one prompt ----
# The sheet on show holds a code: five phones pair, each by the code of a sheet opened again.
for i in 1 2 3 4 5; do
  if [ "$i" -gt 1 ]; then
    until_true 30 sheet_gone || fail "the sheet did not close after phone $((i - 1)) paired"
    open_sheet
  fi
  [[ "$(head -n 1 "$work/qr.txt")" =~ code=([0-9]{6}) ]] || fail "the QR code reads '$(head -n 1 "$work/qr.txt")'"
  /usr/bin/python3 "$root/tools/lan-peer.py" "$work/phone$i.json" pair "$port" "${BASH_REMATCH[1]}" "$(cat /proc/sys/kernel/random/uuid)" "Phone $i" \
    >"$work/pair.txt" 2>&1 || fail "phone $i did not pair: $(cat "$work/pair.txt")"
done
five_rows() { [ "$(query "SELECT count(*) FROM music_index_paired_devices")" = 5 ]; }
until_true 10 five_rows || fail "sqlite3 lists $(query "SELECT count(*) FROM music_index_paired_devices") paired phones, not 5"
kill "$kavro_pid"
wait "$kavro_pid" 2>/dev/null || true
kavro_pid=""
dbus-send --session --print-reply --dest=org.freedesktop.secrets /org/freedesktop/secrets \
  org.freedesktop.Secret.Service.Lock array:objpath:/org/freedesktop/secrets/collection/login >/dev/null || fail "the keyring did not lock"
# The keyring's prompter is started by the bus: it draws on this display.
dbus-update-activation-environment DISPLAY || fail "the bus did not take the display"
prompts() { xdotool search --onlyvisible --name '^Unlock Login Keyring$' 2>/dev/null || true; }
start_kavro_window "$build" "$work" --append --unsized
prompt_shown() { [ -n "$(prompts)" ]; }
until_true 60 prompt_shown || fail "the locked keyring raised no prompt"
prompt="$(prompts | head -n 1)"
# Listed from the library alone while the prompt waits for an answer.
for i in 1 2 3 4 5; do read_bus listed "Phone $i"; done
[ "$(prompts | wc -l)" = 1 ] || fail "$(prompts | wc -l) prompts show at once"
# Answered meanwhile: a paired phone hears the keyring is locked, a stranger that it is not paired.
until_true 30 listening || fail "kavro started again listens on no TCP port"
ask_locked() { # STATE: the error the hub answers that phone's sync with, and its milliseconds
  local begun out
  begun="$(date +%s%N)"
  out="$(timeout 10 /usr/bin/python3 "$root/tools/lan-peer.py" "$1" library "$port" 64000000000 2>&1)" && fail "a sync was served while the keyring is locked"
  echo "$out in $((($(date +%s%N) - begun) / 1000000)) ms"
}
locked="$(ask_locked "$work/phone3.json")"
[[ "$locked" =~ ^"error: The Mac hub’s keyring is locked. Unlock it on the computer, then sync again. in "([0-9]+)" ms"$ ]] \
  || fail "a paired phone's sync while the prompt waits was answered '$locked'"
[ "${BASH_REMATCH[1]}" -le 2000 ] || fail "the locked keyring's answer took ${BASH_REMATCH[1]} ms"
printf '{"deviceId": "%s", "secret": "%s"}' "$(cat /proc/sys/kernel/random/uuid)" "$(head -c 32 /dev/urandom | base64 -w0)" >"$work/stranger.json"
stranger="$(ask_locked "$work/stranger.json")"
[[ "$stranger" == "error: This device is not paired with the Mac hub. in "* ]] || fail "a stranger's sync while the prompt waits was answered '$stranger'"
xdotool windowactivate --sync "$prompt" type --delay 50 check
xdotool key Return
prompt_gone() { [ -z "$(prompts)" ]; }
until_true 30 prompt_gone || fail "the prompt took no answer"
# The hub holds the keys the one answer unlocked: a phone is served, and no prompt follows.
served() { /usr/bin/python3 "$root/tools/lan-peer.py" "$work/phone3.json" library "$port" 64000000000 >"$work/sync.txt" 2>&1; }
until_true 30 served || fail "phone 3 was not served after the unlock: $(cat "$work/sync.txt")"
[ -z "$(prompts)" ] || fail "another prompt shows after the first was answered"
echo "locked: five phones listed by name under the one unlock prompt; meanwhile '$locked', a stranger '$stranger'; phone 3 served after it, no second prompt"

# ---- Quitting while the keyring's prompt waits ----
kill "$kavro_pid"
wait "$kavro_pid" 2>/dev/null || true
kavro_pid=""
dbus-send --session --print-reply --dest=org.freedesktop.secrets /org/freedesktop/secrets \
  org.freedesktop.Secret.Service.Lock array:objpath:/org/freedesktop/secrets/collection/login >/dev/null || fail "the keyring did not lock again"
start_kavro_window "$build" "$work" --append --unsized
until_true 60 prompt_shown || fail "the keyring locked again raised no prompt"
kill "$kavro_pid"
kavro_gone() { ! kill -0 "$kavro_pid" 2>/dev/null; }
if ! try_for 20 kavro_gone; then
  gdb -batch -p "$kavro_pid" -ex "thread apply all bt 12" >"$work/quit-stacks.txt" 2>&1 || true
  grep -E '^Thread|^#' "$work/quit-stacks.txt" | head -n 80
  fail "kavro did not quit within 20 s of SIGTERM while the keyring prompt waited"
fi
wait "$kavro_pid" 2>/dev/null || true
kavro_pid=""
until_true 20 prompt_gone || fail "the keyring prompt stayed after kavro quit"
echo "quit: SIGTERM while the unlock prompt waited ended kavro, and the prompt went with it"
echo "PASS device-shelf: paired by the QR code's URL; dragged tiles assigned; the row and the open shelf follow a sync and a removal; an empty selection's Remove is faded; a compilation's tiles show its cover; a forgotten phone's refusal shows no error here; the discovery line stays through a pairing and goes with the hub; a withdrawn code offers New QR; five phones listed under one keyring prompt, answered while it waits; a quit while it waits ends"
