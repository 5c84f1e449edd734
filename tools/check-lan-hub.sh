#!/usr/bin/env bash
# End-to-end check of the sync hub: the real hub (kavro-lan-hub-host, over a temporary library) on
# 127.0.0.1 against a real peer written from the protocol alone (tools/lan-peer.py). Under a private
# session bus with an unlocked gnome-keyring the peer pairs by the code on show: secret-tool finds its
# secret in the keyring, while neither the host's output nor sqlite3's .dump holds it. A device-library
# sync returns the snapshot and the storage cap, and an empty one marked unchanged only to a peer that
# takes it while the tracks are as they were, full-corpus pages come 500/500/200, a blob is
# byte-equal (cmp) to the file; then everything the hub must refuse is sent, and after each refusal
# sqlite3 shows the change log and the device settings unchanged. A fake usbmuxd (tools/fake-usbmuxd.py)
# bridges the hub's tunnel to the peer: three requests share it, a forged proof closes it, and
# stopping the hub closes a live one; the hub started again over the same library holds every row
# once and serves the peer as before. Then the phone's side, tools/lan-client's kavro-lan-client:
# it pairs by the QR code the hub wrote as a PNG (read with zbarimg), a reused code is refused, the
# hub assigns three albums, a sync over the USB tunnel (the fake usbmuxd bridging the hub to the
# tool's 127.0.0.1 listener) runs its requests in order on one tunnel, and a sync over 127.0.0.1
# leaves the phone's tracks (sqlite3) equal to the hub's resolved ones with audio files cmp-equal
# to the originals; a second phone's pairing leaves the first one's, syncs back to back (answered
# unchanged, the library kept) and after a killed run are served, and a file moved away on the hub
# is skipped and named while the rest come, also when the sync is answered unchanged; after Forget on the hub the next sync asks the user to unpair, unpair --clear
# empties the phone library and the keyring, and no settings file or log holds the secret. A hub
# with two releases of one title leaves the phone's library (sqlite3) with them as two albums, as
# the hub's holds them. Last, in a network namespace with its own system
# bus and avahi-daemon, avahi-browse finds the announced name and port, the client's browse lists
# the same name and pairs with it by name, and a same-named avahi-publish moves it. A fifth hub
# under load: a reset pair request leaves no row and its code still pairs a half-closed one, a blob
# refused before its assignment is served when retried, two requests proven in one second are
# served, fifteen stalled readers of a 40 MB blob grow the hub by at most that file (/proc), sixteen
# one-byte connections from one address leave another device's sync answered, as do nine of ten sent
# while sixty-four connections from sixteen addresses send whole 1 MiB frames back to back, and one
# sent during a 20,000-change sync (answered while that one is in flight), and with the keyring
# locked a request is still answered.
# Every wait is on a state; everything started is stopped on every path.
# Usage: tools/check-lan-hub.sh [BUILD_DIR] (default build/).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
host="$build/tools/lan-hub-host/kavro-lan-hub-host"
client="$build/tools/lan-client/kavro-lan-client"
peer=("/usr/bin/python3" "$root/tools/lan-peer.py")

. "$root/tools/private-desktop.sh"
check_fail "lan hub"
check_fail_details() {
  local log
  for log in host.log usbmuxd.log phone.log avahi.log hub4.log hub6.log client.log tunnel.log usbmuxd2.log hub5.log; do
    [ -f "${work:-}/$log" ] && { echo "--- $log"; tail -n 20 "$work/$log"; }
  done
}
check_needs "$host" "$client" zbarimg dbus-run-session gnome-keyring-daemon secret-tool sqlite3 cmp \
  base64 unshare ip avahi-daemon avahi-browse avahi-publish dbus-daemon
# The keyring part runs inside a session bus of its own.
check_in_private_bus KAVRO_LAN_HUB_CHECK_BUS

. "$root/tools/poll.sh"
. "$root/tools/lan-hub-host.sh"
work="$(mktemp -d)"
host_pid="" keyring_pid="" usbmuxd_pid="" phone_pid="" ns_pid="" hub4_pid="" hub6_pid="" tunnel_pid="" hub5_pid="" stall_pid="" flood_pid="" corpus_pid=""
# Only this shell's children: a failure right after a wait leaves a reaped pid behind, which by the
# cleanup may name another check's process (own_child, as stop_started).
stop_pids() { for pid in "$@"; do [ -n "$pid" ] && own_child "$pid" && kill "$pid" 2>/dev/null || true; done; for pid in "$@"; do [ -n "$pid" ] && wait "$pid" 2>/dev/null || true; done; }
cleanup() {
  [ -n "$host_pid" ] && { echo quit >&7 || true; } 2>/dev/null
  stop_pids "$stall_pid" "$flood_pid" "$corpus_pid" "$hub5_pid" "$hub6_pid" "$tunnel_pid" "$hub4_pid" "$phone_pid" "$usbmuxd_pid" "$host_pid" "$ns_pid"
  [ -n "$keyring_pid" ] && kill "$keyring_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A private keyring, unlocked, for this bus only.
export HOME="$work/home" XDG_DATA_HOME="$work/home/data" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
eval "$(printf 'check' | gnome-keyring-daemon --unlock --components=secrets)"
keyring_pid="${GNOME_KEYRING_PID:-}"

# Three "audio" files of known bytes.
mkdir -p "$work/music"
head -c 300000 /dev/urandom >"$work/music/a.mp3"
head -c 200000 /dev/urandom >"$work/music/b.mp3"
head -c 100000 /dev/urandom >"$work/music/c.flac"

start_lan_hub --library "$work/library" --music "$work/music" --keyring --usbmux "$work/usbmuxd" --deadline-ms 1500
database="$work/library/library.sqlite"
echo tracks >&7
until_true 10 hub_has '^tracks ' || fail "the host did not list its tracks"
read -r first second third <<<"$(sed -n 's/^tracks //p' "$work/host.log")"

state="$work/phone.json"
device="0f8e6c1a-3b2d-4c5e-8f90-a1b2c3d4e5f6"
# Pairing, and where its secret went.
code="$(hub_code)"
"${peer[@]}" "$state" pair "$port" "$code" "$device" >"$work/pair.txt" || fail "pairing failed: $(cat "$work/pair.txt")"
# The row is written once the hub knows its reply arrived: the peer's acknowledgement, a moment later.
paired_row() { [ "$(sqlite3 "$database" "SELECT count(*) FROM music_index_paired_devices")" = 1 ]; }
until_true 10 paired_row || fail "sqlite3 has no paired row for the peer"
secret="$(/usr/bin/python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["secret"])' "$state")"
[ "$(secret-tool lookup service local.kavro.lan-hub.shared-secret account "$device" | base64 -w0)" = "$secret" ] \
  || fail "the keyring does not hold the peer's secret"
[ "$(sqlite3 "$database" "SELECT length(shared_secret) FROM music_index_paired_devices")" = 0 ] || fail "the secret column is not empty"
secret_hex="$(printf '%s' "$secret" | base64 -d | od -An -tx1 | tr -d ' \n')"
sqlite3 "$database" .dump >"$work/dump.sql"
for needle in "$secret" "${secret_hex^^}" "$secret_hex"; do
  ! grep -qF "$needle" "$work/dump.sql" "$work/host.log" || fail "the secret is in the database dump or the host's output"
done

# Device library, full corpus and a blob.
echo "assign $device $first $second" >&7
until_true 10 hub_has '^assigned' || fail "assigning failed"
reply="$("${peer[@]}" "$state" library "$port" 3000000000)" || fail "device-library sync: $reply"
[ "$reply" = "changes=2 effectiveMaxBytes=2463129088 assignedBytes=500000" ] || fail "device-library sync answered '$reply'"
# The "unchanged" answer: only to a peer that takes it, at the cursor of the last snapshot it was
# sent, while its tracks and their metadata are as they were (sqlite3 changes them beside the hub).
library_again() { # EXPECTED [takes] [FREE_BYTES]
  reply="$("${peer[@]}" "$state" library-again "$port" "${3:-3000000000}" ${2:-})" || fail "device-library sync again: $reply"
  [ "$reply" = "$1" ] || fail "device-library sync again (${2:-without the key}) answered '$reply', not '$1'"
}
library_again "changes=2 effectiveMaxBytes=2463129088 assignedBytes=500000"
library_again "changes=0 unchanged=true effectiveMaxBytes=1463129088 assignedBytes=500000" takes 2000000000
sqlite3 "$database" "UPDATE tracks SET title = 'Renamed' WHERE id = $first"
library_again "changes=2 effectiveMaxBytes=2463129088 assignedBytes=500000" takes
library_again "changes=0 unchanged=true effectiveMaxBytes=2463129088 assignedBytes=500000" takes
sqlite3 "$database" "DELETE FROM device_library_assignments WHERE track_id = $second"
library_again "changes=1 effectiveMaxBytes=2463129088 assignedBytes=300000" takes
echo "assign $device $second" >&7
assigned_again() { [ "$(grep -c '^assigned' "$work/host.log")" = 2 ]; }
until_true 10 assigned_again || fail "assigning again failed"
library_again "changes=2 effectiveMaxBytes=2463129088 assignedBytes=500000" takes
library_again "changes=0 unchanged=true effectiveMaxBytes=2463129088 assignedBytes=500000" takes
[ "$("${peer[@]}" "$state" corpus "$port" 0 1200)" = "changes=500 cursor=500" ] || fail "the first full-corpus page"
[ "$("${peer[@]}" "$state" corpus "$port" 500)" = "changes=500 cursor=1000" ] || fail "the second full-corpus page"
[ "$("${peer[@]}" "$state" corpus "$port" 1000)" = "changes=200 cursor=1200" ] || fail "the third full-corpus page"
"${peer[@]}" "$state" blob "$port" "$first" "$work/blob.out" >/dev/null || fail "the blob request failed"
cmp "$work/blob.out" "$work/music/a.mp3" || fail "the blob differs from the file"

# Refusals, each leaving the change log and the device's settings as they were.
rows() { sqlite3 "$database" "SELECT count(*), max(id) FROM music_index_changes; SELECT * FROM device_library_settings; SELECT count(*) FROM music_index_paired_devices"; }
refused() { # CASE EXPECTED [ARG]
  local before after out
  before="$(rows)"
  out="$("${peer[@]}" "$state" refuse "$port" "$1" ${3:-})" || fail "case $1 was not refused: $out"
  [[ "$out" == "refused: $2"* ]] || fail "case $1 answered '$out'"
  after="$(rows)"
  [ "$before" = "$after" ] || fail "case $1 changed the rows: $before -> $after"
}
refused non-json "The data isn't valid JSON"
refused zero "Invalid LAN frame length (0)."
refused big-prefix "Invalid LAN frame length (5242880)."
refused half-frame "The request took too long to reach the Mac hub."
"${peer[@]}" "$state" capture "$port" "$work/captured.json" >/dev/null || fail "the request to replay was not answered"
refused replay "The Mac hub already answered this request." "$work/captured.json"
refused forged "This device is not paired with the Mac hub."
refused old "This device’s clock is more than 5 minutes off"
refused unassigned "That item is not in the device library." "$third"
refused bad-id "This device is not paired with the Mac hub."
code="$(hub_code)"
wrong="$([ "$code" = 000000 ] && echo 000001 || echo 000000)"
for attempt in 1 2 3 4 5; do
  out="$("${peer[@]}" "$work/other.json" pair "$port" "$wrong" 2>&1)" && fail "a wrong code paired"
  [[ "$out" == "error: That pairing code is invalid or expired." ]] || fail "wrong code $attempt answered '$out'"
done
before="$(rows)"
out="$("${peer[@]}" "$work/other.json" pair "$port" "$code" 2>&1)" && fail "the sixth code paired after five wrong ones"
[[ "$out" == "error: That pairing code is invalid or expired." ]] || fail "the sixth code answered '$out'"
[ "$(rows)" = "$before" ] || fail "the sixth code changed the rows"

# USB: the fake daemon bridges the hub's tunnel to the peer playing the phone, on a port no other
# program holds (another check, or another run of this one, may be listening on any fixed one).
phone_port="$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
/usr/bin/python3 "$root/tools/fake-usbmuxd.py" "$work/usbmuxd" "$phone_port" >"$work/usbmuxd.log" 2>&1 &
usbmuxd_pid=$!
"${peer[@]}" "$state" phone "$phone_port" three >"$work/phone.log" 2>&1 &
phone_pid=$!
wait "$phone_pid" || fail "the phone's tunnel session failed"
phone_pid=""
grep -q "^connect PortNumber 7114$" "$work/usbmuxd.log" || fail "the daemon did not see PortNumber 7114"
[ "$(grep -c '^tunnel answered' "$work/phone.log")" = 3 ] || fail "three requests were not answered over one tunnel"
grep -q "^tunnel refused: This device is not paired with the Mac hub." "$work/phone.log" || fail "the forged proof was not refused"
grep -q "^tunnel closed" "$work/phone.log" || fail "the forged proof did not close the tunnel"
usb_count_is() { [ "$(sed -n 's/^usb //p' "$work/host.log" | tail -n 1)" = "$1" ]; }
until_true 10 usb_count_is 0 || fail "the tunnel count did not return to 0"
"${peer[@]}" "$state" phone "$phone_port" hold >"$work/phone.log" 2>&1 &
phone_pid=$!
until_true 20 usb_count_is 1 || fail "no second tunnel"
has_answer() { grep -q '^tunnel answered' "$work/phone.log"; }
until_true 20 has_answer || fail "the second tunnel was not served"
echo stop >&7
wait "$phone_pid" || fail "the phone's second session failed"
phone_pid=""
grep -q "^tunnel closed" "$work/phone.log" || fail "stopping the hub left the tunnel open"
echo quit >&7
wait "$host_pid" || true
host_pid=""
stop_pids "$usbmuxd_pid"
usbmuxd_pid=""

# Started again over the same library and folder (named with a trailing slash this time), the hub
# opens, holds every row once (sqlite3 before and after) and serves the paired peer as before.
library_rows() {
  sqlite3 "$database" "SELECT count(*), count(DISTINCT path) FROM tracks; SELECT count(*) FROM library_folders;
    SELECT device_id FROM music_index_paired_devices; SELECT kind, track_id FROM device_library_assignments ORDER BY id;
    SELECT count(*) FROM music_index_sync_state WHERE key LIKE 'file_stamp.%'"
}
rows_before="$(library_rows)"
exec 7>&-
rm -f "$work/host.in"
mv "$work/host.log" "$work/host-first.log"
start_lan_hub --library "$work/library" --music "$work/music/" --keyring --deadline-ms 1500
[ "$(library_rows)" = "$rows_before" ] || fail "the hub started again changed the rows: $rows_before -> $(library_rows)"
echo tracks >&7
until_true 10 hub_has '^tracks ' || fail "the hub started again did not list its tracks"
[ "$(sed -n 's/^tracks //p' "$work/host.log")" = "$first $second $third" ] || fail "the hub started again lists other tracks"
reply="$("${peer[@]}" "$state" library "$port" 3000000000)" || fail "device-library sync after the start again: $reply"
[ "$reply" = "changes=2 effectiveMaxBytes=2463129088 assignedBytes=500000" ] || fail "the hub started again answered '$reply'"
"${peer[@]}" "$state" blob "$port" "$first" "$work/blob-again.out" >/dev/null || fail "the blob request after the start again failed"
cmp "$work/blob-again.out" "$work/music/a.mp3" || fail "the blob after the start again differs from the file"
[ "$(library_rows)" = "$rows_before" ] || fail "serving after the start again changed the rows: $rows_before -> $(library_rows)"
echo quit >&7
wait "$host_pid" || true
host_pid=""

# The phone's side: kavro-lan-client against a hub of three albums and one more.
for album in North South East West Noon; do mkdir -p "$work/albums/$album"; done
head -c 250000 /dev/urandom >"$work/albums/North/n1.mp3"
head -c 150000 /dev/urandom >"$work/albums/North/n2.mp3"
head -c 120000 /dev/urandom >"$work/albums/South/s1.flac"
head -c 90000 /dev/urandom >"$work/albums/East/e1.m4a"
head -c 80000 /dev/urandom >"$work/albums/West/w1.mp3"
head -c 70000 /dev/urandom >"$work/albums/Noon/Wake Up.flac"
head -c 60000 /dev/urandom >"$work/albums/Noon/Sea.mp3"
mkfifo "$work/hub4.in"
"$host" --library "$work/library4" --music "$work/albums" --keyring --usbmux "$work/usbmuxd2" --qr-png "$work/offer.png" \
  <"$work/hub4.in" >"$work/hub4.log" 2>&1 &
hub4_pid=$!
exec 6>"$work/hub4.in"
hub4_has() { grep -q "$1" "$work/hub4.log"; }
until_true 30 hub4_has '^port ' || fail "the second hub did not start listening"
port4="$(sed -n 's/^port //p' "$work/hub4.log" | tail -n 1)"
hub4="$work/library4/library.sqlite"
phone="$work/phone4"
run_client() { "$client" --state "$phone" "$@" 2>>"$work/client.log" | tee -a "$work/client.out"; }
echo code >&6
until_true 10 hub4_has '^qr ' || fail "the hub wrote no QR code"
until_true 10 hub4_has '^code ' || fail "no pairing code for the phone"
code4="$(sed -n 's/^code //p' "$work/hub4.log" | tail -n 1)"
scanned="$(zbarimg --raw -q "$work/offer.png" 2>/dev/null)" || fail "zbarimg could not read the offer's QR code"
[[ "$scanned" == "kavro://lan-pair?v=1&code=$code4&hub=kavro-check-hub&hubId="* ]] || fail "the QR code reads '$scanned'"
out="$(run_client pair --qr "$scanned" --endpoint "127.0.0.1:$port4")" || fail "pairing by the QR code failed: $out"
[ "$out" = "paired kavro-check-hub" ] || fail "pairing by the QR code answered '$out'"
out="$("$client" --state "$work/phone5" pair --code "$code4" --endpoint "127.0.0.1:$port4" 2>>"$work/client.log")" \
  && fail "a reused code paired"
[ "$out" = "error That pairing code is invalid or expired." ] || fail "the reused code answered '$out'"
device4="$(run_client status | sed -n 's/^device //p')"
phone_secret="$(secret-tool lookup service local.kavro.lan-client.shared-secret account "paired-hub $device4" | base64 -w0)"
[ -n "$phone_secret" ] || fail "the keyring holds no secret for the phone"
for album in North South East; do echo "assign-album $device4 $album" >&6; done
assigned_three() { [ "$(grep -c '^assigned' "$work/hub4.log")" = 3 ]; }
until_true 10 assigned_three || fail "the hub did not assign three albums"

# Over USB: the hub dials the tool's listener through the fake usbmuxd; one tunnel carries the sync
# and each download in turn. The daemon shows the phone only once the tool listens: a dial before
# would be refused and made again, a second connect that carried nothing.
mkfifo "$work/tunnel.in"
# Port 0: a fixed port would meet another suite's listener on the same machine.
"$client" --state "$phone" usb-listen 0 <"$work/tunnel.in" >"$work/tunnel.log" 2>>"$work/client.log" &
tunnel_pid=$!
exec 5>"$work/tunnel.in"
tunnel_has() { grep -q "$1" "$work/tunnel.log"; }
until_true 60 tunnel_has '^listening [1-9][0-9]*$' || fail "the tool did not listen"
tunnel_port="$(sed -n 's/^listening \([0-9]*\)$/\1/p' "$work/tunnel.log" | head -n 1)"
/usr/bin/python3 "$root/tools/fake-usbmuxd.py" "$work/usbmuxd2" "$tunnel_port" >"$work/usbmuxd2.log" 2>&1 &
usbmuxd_pid=$!
until_true 30 tunnel_has '^usb connected' || fail "the hub did not dial the phone's tunnel listener"
hub4_usb() { [ "$(sed -n 's/^usb //p' "$work/hub4.log" | tail -n 1)" = "$1" ]; }
until_true 10 hub4_usb 1 || fail "the hub counts no tunnel"
echo sync >&5
until_true 60 tunnel_has '^tunnel requests' || fail "the sync over the tunnel did not end"
grep -q '^status Device library synced (4 tracks, downloaded 4 audio files)$' "$work/tunnel.log" \
  || fail "the sync over the tunnel: $(grep '^status\|^error' "$work/tunnel.log")"
[ "$(sed -n 's/^tunnel requests //p' "$work/tunnel.log")" = 5 ] || fail "the tunnel did not carry the sync and four downloads"
grep -q 'lan sync begin trigger=explicit transport=usb' "$work/client.log" || fail "the run did not go over usb"
[ "$(grep -c '^connect PortNumber' "$work/usbmuxd2.log")" = 1 ] || fail "the requests did not share one tunnel"
echo quit >&5
wait "$tunnel_pid" || fail "the tunnel listener failed"
tunnel_pid=""
until_true 20 hub4_usb 0 || fail "quitting the tool left the hub's tunnel count above 0"
stop_pids "$usbmuxd_pid"
usbmuxd_pid=""

# Over 127.0.0.1: a fourth album comes; the phone's tracks are the hub's resolved ones, and each
# file is the original's bytes.
echo "assign-album $device4 West" >&6
assigned_four() { [ "$(grep -c '^assigned' "$work/hub4.log")" = 4 ]; }
until_true 10 assigned_four || fail "the hub did not assign the fourth album"
out="$(run_client sync --endpoint "127.0.0.1:$port4")" || fail "the sync failed: $out"
[ "$out" = "status Device library synced (5 tracks, downloaded 1 audio file)" ] || fail "the sync answered '$out'"
echo "resolved $device4" >&6
until_true 10 hub4_has '^resolved ' || fail "the hub did not list the resolved tracks"
resolved="$(sed -n 's/^resolved //p' "$work/hub4.log" | tail -n 1)"
[ "$(wc -w <<<"$resolved")" = 5 ] || fail "the hub resolved '$resolved'"
phone_rows="$(sqlite3 "$phone/library.sqlite" "SELECT path || '|' || title FROM tracks" \
  | sed -E 's#^.*/DeviceLibraryMedia/audio/([0-9]+)\.[a-z0-9]+\|#\1|#' | sort -n)"
hub_rows="$(sqlite3 "$hub4" "SELECT id || '|' || title FROM tracks WHERE id IN ($(tr ' ' ',' <<<"$resolved")) ORDER BY id")"
[ "$phone_rows" = "$hub_rows" ] || fail "the phone's tracks ($phone_rows) are not the hub's ($hub_rows)"
for id in $resolved; do
  original="$(sqlite3 "$hub4" "SELECT path FROM tracks WHERE id = $id")"
  copy="$(ls "$phone/DeviceLibraryMedia/audio/$id".*)"
  cmp "$copy" "$original" || fail "track $id's audio differs from $original"
done

# A second phone on the same keyring: its pairing leaves the first one's alone.
codes4() { grep -c '^code ' "$work/hub4.log" || true; }
before_codes="$(codes4)"
echo code >&6
more_codes() { [ "$(codes4)" -gt "$before_codes" ]; }
until_true 10 more_codes || fail "no code for the second phone"
out="$("$client" --state "$work/phoneB" --device-name "Second Phone" pair --code "$(sed -n 's/^code //p' "$work/hub4.log" | tail -n 1)" \
  --endpoint "127.0.0.1:$port4" 2>>"$work/client.log")" || fail "the second phone did not pair: $out"
out="$(run_client sync --endpoint "127.0.0.1:$port4")" || fail "after a second phone paired, the first one's sync: $out"
[ "$(sqlite3 "$phone/library.sqlite" "SELECT count(*) FROM tracks")" = 5 ] || fail "the first phone's library changed after the second paired"

# Syncs back to back, and one straight after a killed run: none proves a second used before.
# With nothing changed on the hub they are answered "unchanged", and the library stays (sqlite3).
for attempt in 1 2; do
  out="$(run_client sync --endpoint "127.0.0.1:$port4")" || fail "back-to-back sync $attempt: $out"
  [ "$out" = "status Device library synced (no changes, 5 audio on device)" ] || fail "back-to-back sync $attempt answered '$out'"
done
[ "$(sqlite3 "$phone/library.sqlite" "SELECT count(*) FROM tracks")" = 5 ] || fail "an unchanged answer changed the phone library"
answers4() { grep -c '^answered' "$work/hub4.log" || true; }
before_answers="$(answers4)"
"$client" --state "$phone" sync --endpoint "127.0.0.1:$port4" >/dev/null 2>>"$work/client.log" &
killed=$!
answered_more() { [ "$(answers4)" -gt "$before_answers" ]; }
until_true 20 answered_more || fail "the hub did not answer the run to be killed"
kill -9 "$killed" 2>/dev/null || true
wait "$killed" 2>/dev/null || true
out="$(run_client sync --endpoint "127.0.0.1:$port4")" || fail "the sync after a killed run: $out"

# One assigned file moved away: every other file still comes, and the sync names it.
echo "assign-album $device4 Noon" >&6
assigned_five() { [ "$(grep -c '^assigned' "$work/hub4.log")" = 5 ]; }
until_true 10 assigned_five || fail "the hub did not assign Noon"
mv "$work/albums/Noon/Wake Up.flac" "$work/Wake Up.flac"
out="$(run_client sync --endpoint "127.0.0.1:$port4")" || fail "the sync with a file missing failed: $out"
[[ "$out" == "status Device library synced ("*"downloaded 1 audio file, 1 pending) — not on the Mac: Wake Up"* ]] \
  || fail "the sync with a file missing answered '$out'"
grep -q '^error The audio of “Wake Up” isn’t available on the Mac; the other tracks synced.$' <<<"$out" || fail "the missing file was not named: $out"
# Answered unchanged, the next sync still asks for the missing file and names it.
out="$(run_client sync --endpoint "127.0.0.1:$port4")" || fail "the sync with a file still missing failed: $out"
[[ "$out" == "status Device library synced (no changes, "*") — not on the Mac: Wake Up"* ]] \
  || fail "the unchanged sync with a file missing answered '$out'"
sea="$(sqlite3 "$hub4" "SELECT id FROM tracks WHERE title = 'Sea'")"
cmp "$(ls "$phone/DeviceLibraryMedia/audio/$sea".*)" "$work/albums/Noon/Sea.mp3" || fail "the other Noon file differs"
mv "$work/Wake Up.flac" "$work/albums/Noon/Wake Up.flac"

# Forgotten on the hub: the next sync says so and asks the user to unpair (the hub's refusal
# cannot be proven, so it unpairs nothing); the library (its plays and ratings are nowhere else)
# stays until the user clears it.
echo "forget $device4" >&6
until_true 10 hub4_has '^forgotten' || fail "the hub did not forget the phone"
out="$(run_client sync --endpoint "127.0.0.1:$port4")" && fail "a forgotten phone synced"
grep -q '^error This phone is no longer recognized by your Mac hub. Unpair here' <<<"$out" || fail "the forgotten phone answered '$out'"
[ "$(sqlite3 "$phone/library.sqlite" "SELECT count(*) FROM tracks")" = 7 ] || fail "the phone library was not kept"
out="$(run_client unpair --clear)" || fail "unpair --clear failed: $out"
[ -z "$(secret-tool lookup service local.kavro.lan-client.shared-secret account "paired-hub $device4")" ] || fail "the keyring kept the phone's secret"
[ "$(sqlite3 "$phone/library.sqlite" "SELECT count(*) FROM tracks")" = 0 ] || fail "the phone library was not emptied"
[ -z "$(ls -A "$phone/DeviceLibraryMedia/audio")" ] || fail "the phone kept audio files"
phone_hex="$(printf '%s' "$phone_secret" | base64 -d | od -An -tx1 | tr -d ' \n')"
for needle in "$phone_secret" "$phone_hex" "${phone_hex^^}"; do
  ! grep -rqF "$needle" "$phone/settings.ini" "$work/phone5" "$work/client.log" "$work/client.out" "$work/tunnel.log" "$work/hub4.log" \
    || fail "the phone's secret is in a settings file or a log"
done
echo quit >&6
wait "$hub4_pid" || true
hub4_pid=""

# Two releases of one artist and title, each in a folder of its year: the phone's own library
# holds them as two albums with their own years and counts, as the hub's does (sqlite3 on both).
for year in 1973 2004; do mkdir -p "$work/releases/$year - Velvet"; done
for song in 1 2; do head -c 3000 /dev/urandom >"$work/releases/1973 - Velvet/$song.mp3"; done
for song in 1 2 3; do head -c 4000 /dev/urandom >"$work/releases/2004 - Velvet/$song.flac"; done
mkfifo "$work/hub6.in"
"$host" --library "$work/library6" --music "$work/releases" <"$work/hub6.in" >"$work/hub6.log" 2>&1 &
hub6_pid=$!
exec 8>"$work/hub6.in"
hub6_has() { grep -q "$1" "$work/hub6.log"; }
until_true 30 hub6_has '^port ' || fail "the releases' hub did not start listening"
port6="$(sed -n 's/^port //p' "$work/hub6.log" | tail -n 1)"
echo code >&8
until_true 10 hub6_has '^code ' || fail "no pairing code from the releases' hub"
phone6="$work/phone6"
out="$("$client" --state "$phone6" pair --code "$(sed -n 's/^code //p' "$work/hub6.log" | tail -n 1)" \
  --endpoint "127.0.0.1:$port6" 2>>"$work/client.log")" || fail "pairing with the releases' hub failed: $out"
device6="$("$client" --state "$phone6" status 2>>"$work/client.log" | sed -n 's/^device //p')"
echo tracks >&8
until_true 10 hub6_has '^tracks ' || fail "the releases' hub listed no tracks"
echo "assign $device6 $(sed -n 's/^tracks //p' "$work/hub6.log" | tail -n 1)" >&8
until_true 10 hub6_has '^assigned' || fail "the releases' hub did not assign its tracks"
out="$("$client" --state "$phone6" sync --endpoint "127.0.0.1:$port6" 2>>"$work/client.log")" || fail "the releases' sync failed: $out"
[ "$out" = "status Device library synced (5 tracks, downloaded 5 audio files)" ] || fail "the releases' sync answered '$out'"
releases_of() {
  sqlite3 "$1" "SELECT browse_album_release || ':' || count(*) || ':' || min(year) FROM tracks WHERE album = 'Velvet'
                GROUP BY browse_album_release ORDER BY browse_album_release" | tr '\n' ' '
}
[ "$(releases_of "$work/library6/library.sqlite")" = ":2:1973 2004:3:2004 " ] || fail "the hub holds '$(releases_of "$work/library6/library.sqlite")'"
[ "$(releases_of "$phone6/library.sqlite")" = ":2:1973 2004:3:2004 " ] || fail "the phone holds its releases as '$(releases_of "$phone6/library.sqlite")'"
echo quit >&8
wait "$hub6_pid" || true
hub6_pid=""

# Discovery, in a network namespace of its own with a private system bus and Avahi daemon.
cat >"$work/system-bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN" "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig><type>system</type><listen>unix:path=$work/system_bus_socket</listen><auth>EXTERNAL</auth>
<policy context="default"><allow user="*"/><allow own="*"/><allow send_destination="*"/><allow receive_sender="*"/></policy></busconfig>
CONF
cat >"$work/avahi.conf" <<CONF
[server]
use-ipv4=yes
use-ipv6=no
allow-interfaces=kv0
[wide-area]
enable-wide-area=no
[publish]
publish-hinfo=no
publish-workstation=no
CONF
cat >"$work/discovery.sh" <<'INNER'
set -euo pipefail
work="$1" host="$2" root="$3" client="$4"
. "$root/tools/poll.sh"
mount -t tmpfs tmpfs /run 2>/dev/null || true
mkdir -p /run/avahi-daemon
ip link set lo up
# A link of its own for multicast DNS (a veth pair: this kernel may lack the dummy driver).
ip link add kv0 type dummy 2>/dev/null || ip link add kv0 type veth peer name kv1
ip link set kv0 multicast on
ip addr add 10.73.0.1/24 dev kv0
ip link set kv0 up
ip link set kv1 up 2>/dev/null || true
dbus-daemon --config-file="$work/system-bus.conf" --fork --print-pid >"$work/bus.pid"
export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$work/system_bus_socket"
pids=("$(cat "$work/bus.pid")")
trap 'kill "${pids[@]}" 2>/dev/null || true' EXIT
avahi-daemon -f "$work/avahi.conf" --no-chroot --no-drop-root --no-rlimits >"$work/avahi.log" 2>&1 &
pids+=($!)
started() { grep -q "Server startup complete" "$work/avahi.log"; }
until_true 30 started || { echo "avahi-daemon did not start"; exit 1; }
mkfifo "$work/hub2.in"
"$host" --library "$work/library2" --music "$work/music" --avahi --any-address --name "kavro-check-hub" <"$work/hub2.in" >"$work/host2.log" 2>&1 &
pids+=($!)
exec 8>"$work/hub2.in"
listening() { grep -q '^port ' "$work/host2.log"; }
until_true 30 listening || { echo "the hub did not listen"; exit 1; }
port="$(sed -n 's/^port //p' "$work/host2.log" | tail -n 1)"
announced() { avahi-browse -rpt _kavro-hub._tcp 2>/dev/null | grep -q "^=;kv0;IPv4;kavro-check-hub;_kavro-hub._tcp;local;.*;$port;"; }
until_true 30 announced || { echo "avahi-browse did not find kavro-check-hub on port $port"; avahi-browse -rpt _kavro-hub._tcp; exit 1; }
# The phone's browse lists what avahi-browse shows, and pairs with it by name.
shown="$(avahi-browse -rpt _kavro-hub._tcp 2>/dev/null | awk -F';' '$1 == "=" {print $4}' | sort -u)"
listed="$("$client" --state "$work/nsphone" browse --seconds 20 2>>"$work/nsclient.log" | sed -n 's/^hub \([^ ]*\) .*/\1/p' | sort -u)"
[ -n "$listed" ] && [ "$listed" = "$shown" ] || { echo "the client's browse listed '$listed', avahi-browse '$shown'"; exit 1; }
echo code >&8
coded() { grep -q '^code ' "$work/host2.log"; }
until_true 10 coded || { echo "the namespaced hub showed no code"; exit 1; }
paired="$("$client" --state "$work/nsphone" pair --code "$(sed -n 's/^code //p' "$work/host2.log" | tail -n 1)" --hub kavro-check-hub 2>>"$work/nsclient.log")" \
  || { echo "pairing by name failed: $paired"; cat "$work/nsclient.log"; exit 1; }
[ "$paired" = "paired kavro-check-hub" ] || { echo "pairing by name answered '$paired'"; exit 1; }
echo quit >&8
# Another publisher holds the name first: the hub takes Avahi's alternative.
avahi-publish -s "kavro-check-hub-2" _kavro-hub._tcp 9 >"$work/publish.log" 2>&1 &
pids+=($!)
holding() { avahi-browse -rpt _kavro-hub._tcp 2>/dev/null | grep -q ";kavro-check-hub-2;_kavro-hub._tcp;local;.*;9;"; }
until_true 30 holding || { echo "avahi-publish did not take the name"; exit 1; }
mkfifo "$work/hub3.in"
"$host" --library "$work/library3" --music "$work/music" --avahi --name "kavro-check-hub-2" <"$work/hub3.in" >"$work/host3.log" 2>&1 &
pids+=($!)
exec 9>"$work/hub3.in"
moved() { grep -q '^name kavro-check-hub-' "$work/host3.log" && ! grep -qx 'name kavro-check-hub-2' "$work/host3.log"; }
until_true 30 moved || { echo "the hub's name did not move: $(cat "$work/host3.log")"; exit 1; }
echo "moved to $(sed -n 's/^name //p' "$work/host3.log" | tail -n 1)"
echo quit >&9
INNER
# Unprivileged runs take a user namespace of their own to own the network one.
userns=()
[ "$(id -u)" -eq 0 ] || userns=(--user --map-root-user)
unshare "${userns[@]}" --net --mount bash "$work/discovery.sh" "$work" "$host" "$root" "$client" >"$work/discovery.log" 2>&1 &
ns_pid=$!
wait "$ns_pid" || { cat "$work/discovery.log"; fail "discovery in the network namespace failed"; }
ns_pid=""
# A hub under load: pairing by a reset, a closed and a half-closed request, a blob retried once assigned,
# two requests in one second, a flood of one address, stalled readers of a 40 MB blob, a
# 20,000-change sync beside another device's, and a locked keyring.
mkdir -p "$work/big"
head -c 41943040 /dev/urandom >"$work/big/Big.flac"
mkfifo "$work/hub5.in"
"$host" --library "$work/library5" --music "$work/big" --keyring <"$work/hub5.in" >"$work/hub5.log" 2>&1 &
hub5_pid=$!
exec 4>"$work/hub5.in"
hub5_has() { grep -q "$1" "$work/hub5.log"; }
until_true 30 hub5_has '^port ' || fail "the fifth hub did not start listening"
port5="$(sed -n 's/^port //p' "$work/hub5.log" | tail -n 1)"
hub5="$work/library5/library.sqlite"
echo tracks >&4
until_true 10 hub5_has '^tracks ' || fail "the fifth hub did not list its tracks"
big="$(sed -n 's/^tracks //p' "$work/hub5.log")"
count5() { grep -c "$1" "$work/hub5.log" || true; }
code5() {
  local before; before="$(count5 '^code ')"
  echo code >&4
  more5() { [ "$(count5 '^code ')" -gt "$before" ]; }
  until_true 10 more5 || fail "no pairing code on the fifth hub"
  sed -n 's/^code //p' "$work/hub5.log" | tail -n 1
}
answered5() { local before="$1"; more_answers5() { [ "$(count5 '^answered')" -gt "$before" ]; }; until_true 20 more_answers5; }
code="$(code5)"
before="$(count5 '^answered')"
"${peer[@]}" "$work/a.json" pair-reset "$port5" "$code" >/dev/null || fail "the reset pairing was not sent"
answered5 "$before" || fail "the hub did not take up the reset pairing"
before="$(count5 '^answered')"
"${peer[@]}" "$work/a.json" pair-reset "$port5" "$code" close >/dev/null || fail "the closed pairing was not sent"
answered5 "$before" || fail "the hub did not take up the closed pairing"
# The pool's next turn is after the undelivered pairing was dropped.
out="$("${peer[@]}" "$work/a.json" pair-half "$port5" "$code" 2>&1)" || fail "the half-closed pairing: $out"
# The reset and the closed pairings were settled before this one was served.
one_row5() { [ "$(sqlite3 "$hub5" "SELECT count(*) FROM music_index_paired_devices")" = 1 ]; }
until_true 10 one_row5 || fail "the reset or the closed pairing left a row"
"${peer[@]}" "$work/b.json" pair "$port5" "$(code5)" >/dev/null || fail "the second peer did not pair"
device_a="$(/usr/bin/python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["deviceId"])' "$work/a.json")"
device_b="$(/usr/bin/python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["deviceId"])' "$work/b.json")"

# A blob refused before its assignment is served when sent again after it; two requests proven in
# one second are both served.
out="$("${peer[@]}" "$work/a.json" blob-keep "$port5" "$big" "$work/early.json")" || fail "the early blob: $out"
[ "$out" = "refused: That item is not in the device library." ] || fail "the early blob answered '$out'"
echo "assign $device_a $big" >&4
until_true 10 hub5_has '^assigned' || fail "the fifth hub did not assign"
out="$("${peer[@]}" "$work/a.json" send-blob "$port5" "$work/early.json" "$work/early.out")" || fail "the retried blob: $out"
cmp "$work/early.out" "$work/big/Big.flac" || fail "the retried blob differs from the file"
out="$("${peer[@]}" "$work/a.json" same-second "$port5" "$big")" || fail "two requests in one second: $out"

# Fifteen readers that take nothing of a 40 MB blob: the hub holds no copy of it per reader.
rss5() { sed -n 's/^VmRSS:[[:space:]]*\([0-9]*\) kB/\1/p' "/proc/$hub5_pid/status"; }
rss_before="$(rss5)"
before="$(count5 '^answered ok')"
"${peer[@]}" "$work/a.json" stall "$port5" "$big" 15 20 >"$work/stall.log" 2>&1 &
stall_pid=$!
all_stalled() { [ "$(count5 '^answered ok')" -ge $((before + 15)) ]; }
until_true 30 all_stalled || fail "the hub did not answer the fifteen blob requests: $(cat "$work/stall.log")"
rss_peak="$rss_before"
for sample in 1 2 3 4 5; do
  now_rss="$(rss5)"; [ "$now_rss" -gt "$rss_peak" ] && rss_peak="$now_rss"
  sleep 0.2
done
[ $((rss_peak - rss_before)) -le 40960 ] || fail "fifteen stalled readers grew the hub by $((rss_peak - rss_before)) kB"
stop_pids "$stall_pid"
stall_pid=""

# Sixteen one-byte connections from one address leave a paired device's sync answered.
"${peer[@]}" "$work/b.json" flood "$port5" 127.0.0.9 16 20 >"$work/flood.log" 2>&1 &
flood_pid=$!
holding() { grep -q '^holding 16' "$work/flood.log"; }
until_true 20 holding || fail "the flood did not connect: $(cat "$work/flood.log")"
out="$("${peer[@]}" "$work/b.json" library "$port5" 3000000000)" || fail "a sync during the flood: $out"
stop_pids "$flood_pid"
flood_pid=""

# Sixty-four connections from sixteen addresses, four each, sending whole 1 MiB frames back to back:
# every place is a whole request waiting for the pool, and a paired device's address still gets one.
"${peer[@]}" "$work/b.json" storm "$port5" heavy 20 35 4 40 >"$work/heavy.log" 2>&1 &
flood_pid=$!
heavy_storming() { grep -q '^storming 64' "$work/heavy.log"; }
until_true 30 heavy_storming || fail "the heavy frames did not start: $(cat "$work/heavy.log")"
served=0
for attempt in $(seq 10); do
  if out="$(timeout 10 "${peer[@]}" "$work/b.json" library "$port5" 3000000000 2>&1)"; then
    served=$((served + 1))
  else
    echo "heavy flood, sync $attempt: $out" >>"$work/heavy-syncs.log"
  fi
done
stop_pids "$flood_pid"
flood_pid=""
[ "$served" -ge 9 ] || fail "through the heavy frames only $served of 10 syncs were served: $(cat "$work/heavy-syncs.log")"

# Another device's sync sent during a 20,000-change one is answered while that one is still in
# flight: its peer reads its reply only once the other sync is back. How long the other waits is
# bench_lan_hub's figure.
mkfifo "$work/corpus.in"
LAN_PEER_SAY_SENT=1 LAN_PEER_HOLD_REPLY=1 "${peer[@]}" "$work/a.json" corpus "$port5" 0 20000 \
  <"$work/corpus.in" >"$work/corpus.log" 2>&1 &
corpus_pid=$!
exec 6>"$work/corpus.in"
corpus_sent() { grep -q '^sent' "$work/corpus.log"; }
until_true 30 corpus_sent || fail "the 20,000-change sync was not sent: $(cat "$work/corpus.log")"
out="$("${peer[@]}" "$work/b.json" library "$port5" 3000000000)" || fail "a sync beside the 20,000 changes: $out"
kill -0 "$corpus_pid" 2>/dev/null && ! grep -q '^changes=' "$work/corpus.log" \
  || fail "the 20,000-change sync ended before the other device's was answered: $(cat "$work/corpus.log")"
echo >&6
exec 6>&-
wait "$corpus_pid" || fail "the 20,000-change sync failed: $(cat "$work/corpus.log")"
corpus_pid=""
grep -q '^changes=500 cursor=500$' "$work/corpus.log" || fail "the 20,000-change sync answered $(cat "$work/corpus.log")"
[ "$(sqlite3 "$hub5" "SELECT count(*) FROM music_index_changes")" = 20000 ] || fail "the 20,000 changes were not all kept"

# The hub started again reads the secrets once; with the keyring then locked, a request naming a
# paired device is answered from memory and asks for no unlock.
echo stop >&4
until_true 10 hub5_has '^stopped' || fail "the fifth hub did not stop"
echo start >&4
ports5() { [ "$(count5 '^port ')" -ge 2 ]; }
until_true 20 ports5 || fail "the fifth hub did not start again"
port5="$(sed -n 's/^port //p' "$work/hub5.log" | tail -n 1)"
out="$("${peer[@]}" "$work/a.json" library "$port5" 3000000000)" || fail "a sync after the restart: $out"
dbus-send --session --print-reply --dest=org.freedesktop.secrets /org/freedesktop/secrets \
  org.freedesktop.Secret.Service.Lock array:objpath:/org/freedesktop/secrets/collection/login >/dev/null || fail "the keyring did not lock"
out="$(timeout 10 "${peer[@]}" "$work/b.json" library "$port5" 3000000000)" || fail "a sync with the keyring locked: $out"
echo quit >&4
wait "$hub5_pid" || true
hub5_pid=""

echo "PASS lan hub: paired (secret in the keyring only), synced, served, refused, tunnelled, announced, and the phone's client paired by QR and by name, synced over USB and 127.0.0.1, and told to unpair when forgotten ($(tail -n 1 "$work/discovery.log")); under load: stalled readers +$((rss_peak - rss_before)) kB, another device served while a 20,000-change sync was in flight"
