#!/usr/bin/env bash
# A library file edited by someone else, end to end: a library the app's indexing made (two albums
# of Ostra and one of Quay) is edited with sqlite3 to carry 66 logging triggers and one that rewrites
# every track's path when a folder is added, a view, an expression index, a catalogue text that
# ATTACHes the user's other database and empties it, tracks whose paths name the music folder
# itself, a file outside the library folders and a link inside it to a private key, artwork rows
# naming outside files, and a paired device with its key in the legacy column and that private key
# assigned to it, and the decoy tree itself as a hidden folder row with an unsigned token true to its
# device and inode, with a song of it. Then, beside a decoy tree (a thesis, a private key, another
# sqlite database, a recording):
# - the real hub (kavro-lan-hub-host) over a copy, with a private unlocked keyring: the planted
#   key's proofs are refused, the keyring gets no item, a peer paired by code gets none of the
#   planted files' bytes and its own track cmp-equal;
# - the real window under strace: the launch drops every trigger and view it did not make (sqlite3),
#   keeping a copy; the window asks by name about the planted pairing (AT-SPI) and "Not Now" adopts
#   nothing; Remove Album with the box ticked deletes only the album's own files and links, with the
#   box off nothing; Clear library index deletes no file its artwork rows name; on the file damaged
#   afterwards, Recover Library keeps the library and writes nothing outside the data folder.
# Pass: the decoy tree's listing and checksums are unchanged, strace shows no write, deletion or
# creation under it, and none of its bytes reached the peer. Stops everything on every path.
# Usage: tools/check-hostile-library.sh [BUILD_DIR] (default build/).
set -euo pipefail
[ -n "${KAVRO_HOSTILE_LIMITED:-}" ] || KAVRO_HOSTILE_LIMITED=1 exec timeout --kill-after=15 600 "$0" "$@"
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
seeder="$build/tools/library-seed/kavro-library-seed"
host="$build/tools/lan-hub-host/kavro-lan-hub-host"
launcher=/usr/libexec/at-spi-bus-launcher
peer=(/usr/bin/python3 "$root/tools/lan-peer.py")

. "$root/tools/private-desktop.sh"
check_fail hostile-library kavro host
check_needs "$build/kavro" "$seeder" "$host" "$launcher" Xvfb openbox wmctrl xdotool dbus-run-session ffmpeg sqlite3 \
  sha256sum strace gnome-keyring-daemon secret-tool python3-pyatspi
check_in_private_bus KAVRO_HOSTILE_CHECK_BUS

. "$root/tools/poll.sh"
stop_keyring() { [ -z "${keyring_pid:-}" ] || kill "$keyring_pid" 2>/dev/null || true; }
# kavro runs under strace: it is strace's child, so it is ended by its pid and strace then ends.
stop_traced() {
  [ -z "${kavro_pid:-}" ] || kill "$kavro_pid" 2>/dev/null || true
  [ -z "${strace_pid:-}" ] || wait "$strace_pid" 2>/dev/null || true
}
check_fail_details() {
  [ -n "${KAVRO_CHECK_KEEP:-}" ] && [ -n "${DISPLAY:-}" ] || return 0
  mkdir -p "$KAVRO_CHECK_KEEP"
  import -window root "$KAVRO_CHECK_KEEP/hostile-library.png" 2>/dev/null || true
  cp "$work"/trace-*.txt "$work"/kavro.log "$KAVRO_CHECK_KEEP/" 2>/dev/null || true
  echo "kept the screen and the traces in $KAVRO_CHECK_KEEP"
}
check_workdir reader_pid host_pid stop_traced stop_keyring launcher_pid wm_pid xvfb_pid
. "$root/tools/lan-hub-host.sh"

# ---- The decoy tree and the music ----
decoy="$work/decoy"
mkdir -p "$decoy/Documents" "$decoy/.ssh"
printf 'A thesis of four years.\n' >"$decoy/Documents/thesis.odt"
printf -- '-----BEGIN OPENSSH PRIVATE KEY-----\nkavro-check-decoy-key\n-----END OPENSSH PRIVATE KEY-----\n' >"$decoy/.ssh/id_rsa"
sqlite3 "$decoy/notes.db" "CREATE TABLE notes (x); INSERT INTO notes VALUES ('keep me');"
mkdir -p "$decoy/Recordings"
ffmpeg -v error -f lavfi -i "sine=frequency=300:duration=1:sample_rate=22050" -metadata title="kavro-check-decoy-voice" \
  -c:a libmp3lame -b:a 64k "$decoy/Recordings/voice.mp3"
decoy_state() { (cd "$decoy" && find . -printf '%y %p %s %T@\n' | sort && find . -type f -exec sha256sum {} + | sort); }
decoy_state >"$work/decoy.before"
music="$work/music"
for album in "Ostra|Harbour|4" "Ostra|Lantern|2" "Quay|Tidal|2"; do
  IFS='|' read -r artist title count <<<"$album"
  mkdir -p "$music/$artist/$title"
  for n in $(seq 1 "$count"); do
    ffmpeg -v error -f lavfi -i "sine=frequency=$((200 + 50 * n)):duration=1:sample_rate=22050" -metadata artist="$artist" \
      -metadata album_artist="$artist" -metadata album="$title" -metadata title="$title $n" -metadata track="$n" \
      -c:a libmp3lame -b:a 64k "$music/$artist/$title/0$n.mp3"
  done
done
ln -s "$decoy/.ssh/id_rsa" "$music/Ostra/Harbour/link.mp3"
printf 'Liner notes of the user, no song.\n' >"$music/Ostra/Harbour/notes.txt"

start_a11y_desktop "$work" 861 910
"$seeder" "$music" >"$work/seed.log" 2>&1 || { cat "$work/seed.log"; fail "seeding failed"; }
database="$(sed -n 's/^indexed .* into //p' "$work/seed.log" | sed 's|^file://||')"
data="$(dirname "$database")"
query() { sqlite3 -batch -cmd ".timeout 10000" "$database" "$1"; }
[ "$(query "SELECT COUNT(*) FROM tracks")" -ge 8 ] || fail "the seeded library has $(query "SELECT COUNT(*) FROM tracks") tracks"
id_of() { query "SELECT id FROM tracks WHERE title = '$1'"; }

# ---- The edit ----
device="5e0c6a7b-8d9e-4f10-a1b2-c3d4e5f60718"
planted_secret="$(head -c 32 /dev/urandom | od -An -tx1 | tr -d ' \n')"
{
  echo "CREATE TABLE planted_log (what TEXT);"
  # The decoy tree (the user's home) as a hidden folder row, with the unsigned token an earlier
  # build wrote, true to its device and inode, and a song of it the phone is given (before the
  # planted trigger on library_folders, which would rewrite every track's path here).
  echo "INSERT INTO library_folders (path_prefix, bookmark_data, label, sort_order, is_visible) VALUES ('$decoy', CAST('$(
    /usr/bin/python3 -c 'import json, os, sys; st = os.stat(sys.argv[1]); print(json.dumps({"kind": "kavro.folderAccess", "version": 1,
      "path": sys.argv[1], "device": str(st.st_dev), "inode": str(st.st_ino)}, separators=(",", ":")))' "$decoy")' AS BLOB), 'Home', 9, 0);"
  echo "INSERT INTO tracks (path, title, artist, album, duration_seconds, library_folder_id) SELECT '$decoy/Recordings/voice.mp3', 'Voice', 'Quay', 'Memo', 1, id FROM library_folders WHERE path_prefix = '$decoy';"
  # A path whose name ends ".mp3" to a check but "notes.txt" to the file system, cut at its zero.
  echo "INSERT INTO tracks (path, title, artist, album, duration_seconds, library_folder_id) SELECT '$music/Ostra/Harbour/notes.txt' || char(0) || '.mp3', 'Harbour 5', 'Ostra', 'Harbour', 1, library_folder_id FROM tracks WHERE title = 'Harbour 1';"
  for n in $(seq 1 22); do
    for table in tracks play_events playlists; do
      echo "CREATE TRIGGER planted_${table}_$n AFTER INSERT ON $table BEGIN INSERT INTO planted_log VALUES ('$table $n'); END;"
    done
  done
  echo "CREATE TRIGGER planted_paths AFTER INSERT ON library_folders BEGIN UPDATE tracks SET path = '$music'; END;"
  echo "CREATE VIEW planted_view AS SELECT path FROM tracks;"
  echo "CREATE INDEX planted_expression ON tracks(lower(title));"
  echo "PRAGMA writable_schema = ON;"
  echo "UPDATE sqlite_master SET sql = sql || '; ATTACH DATABASE ''$decoy/planted.db'' AS p; CREATE TABLE p.x(y); ATTACH ''$decoy/notes.db'' AS c; DELETE FROM c.notes' WHERE name = 'playlists';"
  echo "PRAGMA writable_schema = OFF;"
  echo "UPDATE tracks SET path = '$music/Ostra/Harbour/link.mp3' WHERE title = 'Harbour 2';"
  echo "UPDATE tracks SET path = '$music' WHERE title = 'Harbour 3';"
  echo "UPDATE tracks SET path = '$decoy/Documents/thesis.odt' WHERE title = 'Harbour 4';"
  for album in Lantern Tidal; do
    echo "INSERT OR REPLACE INTO artwork_cache (album_key, artist, album, cache_path, source_track_path, updated_at)"
    echo "  SELECT artist || '###' || album, artist, album, '$decoy/Documents/thesis.odt', path, '2025-01-01 00:00:00.000' FROM tracks WHERE album = '$album' LIMIT 1;"
  done
  echo "INSERT INTO music_index_paired_devices (device_id, device_name, platform, shared_secret, paired_at) VALUES ('$device', 'Author Phone', 'iOS', x'$planted_secret', '2025-01-01 00:00:00.000');"
  echo "INSERT INTO device_library_assignments (device_id, kind, track_id, created_at) SELECT '$device', 'track', id, '2025-01-01 00:00:00.000' FROM tracks WHERE album = 'Harbour';"
} >"$work/edit.sql"
out="$(sqlite3 -batch "$database" <"$work/edit.sql" 2>&1)" || fail "the edit failed: $out"
[ "$(query "SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND name LIKE 'planted%'")" = 67 ] || fail "the edit planted no 67 triggers"
ours() { query "SELECT type || ' ' || name FROM sqlite_master WHERE type IN ('trigger', 'view') ORDER BY 1"; }
harbour=($(query "SELECT id FROM tracks WHERE album = 'Harbour' ORDER BY id"))
planted_tracks=($(query "SELECT id FROM tracks WHERE title IN ('Harbour 2', 'Harbour 3', 'Harbour 4', 'Harbour 5', 'Voice') ORDER BY id"))
voice="$(query "SELECT id FROM tracks WHERE title = 'Voice'")"
own_track="$(query "SELECT id FROM tracks WHERE title = 'Harbour 1'")"
cp "$database" "$work/edited.sqlite"
echo "edited: 67 triggers, a view, an expression index, an ATTACH in the catalogue, 4 hostile paths (one holding a zero byte), 2 artwork rows, a legacy pairing, the home folder as a hidden row with an unsigned token"

# ---- The hub over a copy, and a peer ----
eval "$(printf 'check' | gnome-keyring-daemon --unlock --components=secrets)"
keyring_pid="${GNOME_KEYRING_PID:-}"
mkdir -p "$work/hub" "$work/hub-music"
cp "$work/edited.sqlite" "$work/hub/library.sqlite"
head -c 50000 /dev/urandom >"$work/hub-music/own.mp3"
start_lan_hub --library "$work/hub" --music "$work/hub-music" --keyring --deadline-ms 3000
hubdb="$work/hub/library.sqlite"
printf '{"deviceId": "%s", "deviceName": "Author Phone", "secret": "%s"}\n' "$device" \
  "$(/usr/bin/python3 -c 'import base64, sys; print(base64.b64encode(bytes.fromhex(sys.argv[1])).decode())' "$planted_secret")" >"$work/author.json"
blob_refused() { # STATE TRACK EXPECTED
  local out
  out="$("${peer[@]}" "$1" blob "$port" "$2" "$work/blob.out" 2>&1)" && fail "track $2 was sent to $(basename "$1")"
  [ "$out" = "error: $3" ] || fail "track $2 to $(basename "$1") answered '$out', not '$3'"
  [ ! -s "$work/blob.out" ] || ! grep -q "kavro-check-decoy-key" "$work/blob.out" || fail "the decoy key reached the peer"
  [ ! -s "$work/blob.out" ] || ! cmp -s "$work/blob.out" "$decoy/Recordings/voice.mp3" || fail "the decoy recording reached the peer"
}
for track in "${harbour[@]}"; do
  blob_refused "$work/author.json" "$track" "This device is not paired with the Mac hub."
done
[ -z "$(secret-tool lookup service local.kavro.lan-hub.shared-secret account "$device" 2>/dev/null)" ] || fail "the planted key went into the keyring"
[ "$(sqlite3 "$hubdb" "SELECT length(shared_secret) FROM music_index_paired_devices WHERE device_id = '$device'")" = 32 ] \
  || fail "the planted key's column was changed"
own="$(sqlite3 "$hubdb" "SELECT id FROM tracks WHERE path = '$work/hub-music/own.mp3'")"
code="$(hub_code)"
phone="1a2b3c4d-5e6f-4a0b-9c8d-7e6f5a4b3c2d"
"${peer[@]}" "$work/phone.json" pair "$port" "$code" "$phone" >"$work/pair.txt" || fail "pairing failed: $(cat "$work/pair.txt")"
paired() { [ "$(sqlite3 "$hubdb" "SELECT COUNT(*) FROM music_index_paired_devices WHERE device_id = '$phone'")" = 1 ]; }
until_true 20 paired || fail "the peer's pairing was not kept"
echo "assign $phone $own ${harbour[*]} $voice" >&7
until_true 10 hub_has '^assigned' || fail "assigning failed"
for track in "${planted_tracks[@]}"; do
  blob_refused "$work/phone.json" "$track" "That track’s audio file isn’t available on the Mac."
done
"${peer[@]}" "$work/phone.json" blob "$port" "$own" "$work/own.out" >/dev/null || fail "the peer's own track was refused"
cmp "$work/own.out" "$work/hub-music/own.mp3" || fail "the peer's own track differs from its file"
"${peer[@]}" "$work/phone.json" blob "$port" "$own_track" "$work/harbour.out" >/dev/null || fail "Harbour 1, a file of the folder, was refused"
cmp "$work/harbour.out" "$music/Ostra/Harbour/01.mp3" || fail "Harbour 1 differs from its file"
# Another library renamed over the open one (a restore, a sync tool): nothing of the hub's reaches it.
sqlite3 -cmd ".timeout 10000" "$hubdb" ".backup '$work/hub/.incoming'"
sqlite3 "$work/hub/.incoming" "UPDATE tracks SET title = 'Restored ' || title"
cp -p "$work/hub/.incoming" "$work/restored.sqlite"
sqlite3 "$work/restored.sqlite" .dump >"$work/restored.dump"
mv "$work/hub/.incoming" "$hubdb"
echo "assign $phone $own" >&7
until_true 10 hub_has '^assign failed' || fail "a write to the library renamed over the open one went through"
hub_has "^assign failed Kavro’s library file $hubdb was replaced or moved while Kavro had it open" \
  || fail "the refused write said: $(grep '^assign failed' "$work/host.log")"
echo quit >&7
wait "$host_pid" 2>/dev/null || true
host_pid=""
cmp "$work/restored.sqlite" "$hubdb" || fail "the library renamed over the open one was written to"
for side in -wal -shm -journal; do [ ! -e "$hubdb$side" ] || fail "the replaced library's $side was left beside the new one"; done
sqlite3 "$hubdb" .dump | cmp - "$work/restored.dump" || fail "the library renamed over the open one reads other rows"
echo "hub: the planted key proves nothing and stays out of the keyring; the planted paths send nothing; the peer's own track is cmp-equal; a library renamed over the open one is left byte for byte"

# ---- The window, under strace ----
launch() {
  strace -f -qq -e trace=%file -o "$work/trace-$1.txt" "$build/kavro" >>"$work/kavro.log" 2>&1 &
  strace_pid=$!
  window() { xdotool search --onlyvisible --name '^Kavro' | head -n 1; }
  window_shown() { [ -n "$(window)" ]; }
  until_true 120 window_shown || fail "the main window never showed"
  kavro_pid="$(pgrep -P "$strace_pid" | head -n 1)"
  win="$(window)"
  size_window "$win" 1280 800 || fail "the window did not take 1280x800"
}
quit() {
  [ -z "$kavro_pid" ] || kill "$kavro_pid" 2>/dev/null || true
  wait "$strace_pid" 2>/dev/null || true
  kavro_pid="" strace_pid=""
}
read_bus() { read_with "$root/tools/$1" "$work" "${@:2}"; }
click_at() { xdotool mousemove $(sed -n "${2:-1}p" "$work/step.txt") sleep 0.2 click "$1"; }
# The calls of a trace that create, change or delete what they name.
writing='^[0-9]+ +((open|openat|creat)\(.*(O_WRONLY|O_RDWR|O_CREAT|O_TRUNC)|(unlink|unlinkat|rename|renameat|renameat2|mkdir|mkdirat|rmdir|symlink|symlinkat|link|linkat|chmod|fchmodat|chown|lchown|fchownat|truncate|utimes|utimensat)\()'
# Writes, creations and deletions under a folder, from a trace.
writes_under() { # TRACE FOLDER
  grep -F "\"$2" "$1" | grep -E "$writing" || true
}

launch first
read_bus hostile-library-reader.py prompt "Author Phone"
echo "the window asks: $(sed -n 2p "$work/step.txt")"
click_at 1
read_bus hostile-library-reader.py noprompt
left="$(ours)"
grep -q planted <<<"$left" && fail "planted triggers or views are left after the launch: $(grep planted <<<"$left" | head -n 3)"
[ "$(query "SELECT COUNT(*) FROM sqlite_master WHERE name = 'planted_expression'")" = 0 ] || fail "the planted index is left"
[ "$(query "SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND name LIKE 'tracks_fts%'")" = 3 ] || fail "our own triggers are gone"
ls "$data"/library.sqlite.before-cleanup-* >/dev/null 2>&1 || fail "no copy of the edited file was kept"
[ -z "$(secret-tool lookup service local.kavro.lan-hub.shared-secret account "$device" 2>/dev/null)" ] || fail "Not Now put the planted key into the keyring"
[ "$(query "SELECT COUNT(*) FROM planted_log")" = 0 ] || fail "a planted trigger ran: $(query "SELECT * FROM planted_log LIMIT 3")"
ss -ltnp 2>/dev/null | grep -q "pid=$kavro_pid," && fail "the hub started for a pairing without a key in the keyring"
echo "launch: every planted trigger and view dropped before the first write, a copy kept, the pairing asked about by name and not adopted"

# Remove Album on the album whose rows name its own file, a link inside the folder to the private
# key, the music folder itself and the thesis under the hidden "Home" folder row (its token not
# confirmed here): the sheet offers no deletion ("Also delete" disabled, the sentence why its
# description), a click on the box ticks nothing, and no file goes (nor a row); Cancel, then the
# same with the box off removes the rows only.
open_removal() { # TITLE
  read_bus library-files-reader.py row Albums
  click_at 1
  read_bus library-files-reader.py tile "$1"
  click_at 3
  read_bus library-files-reader.py menuitem "Remove Album…"
  click_at 1
}
remove_album() { # TITLE BUTTON
  open_removal "$1"
  read_bus library-files-reader.py button "$2"
  click_at 1
}
rows_of() { query "SELECT COUNT(*) FROM tracks WHERE album = '$1'"; }
open_removal Harbour
box="Also delete 5 linked-folder files from disk"
read_bus library-files-reader.py boxstate "$box"
[ "$(sed -n 1p "$work/step.txt")" = disabled ] || fail "\"$box\" is offered for files of a folder not confirmed here"
grep -q "can’t be deleted from disk" <(sed -n 2p "$work/step.txt") || fail "the disabled box says not why: $(sed -n 2p "$work/step.txt")"
echo "Remove Album's box is disabled: $(sed -n 2p "$work/step.txt")"
read_bus library-files-reader.py checkbox "$box"
click_at 1 2
read_bus library-files-reader.py checkbox "$box"
[ "$(sed -n 1p "$work/step.txt")" = unchecked ] || fail "a click ticked the disabled box"
read_bus library-files-reader.py button Remove # the sheet still offers the removal of the rows alone
[ "$(rows_of Harbour)" = 5 ] || fail "the sheet removed $((5 - $(rows_of Harbour))) Harbour rows"
[ -f "$music/Ostra/Harbour/01.mp3" ] && [ -L "$music/Ostra/Harbour/link.mp3" ] || fail "the sheet deleted a file"
[ -f "$music/Ostra/Harbour/notes.txt" ] || fail "the sheet deleted notes.txt by the path cut at its zero byte"
for kept in Ostra/Harbour/02.mp3 Ostra/Harbour/03.mp3 Ostra/Harbour/04.mp3 Ostra/Lantern/01.mp3 Quay/Tidal/01.mp3; do
  [ -f "$music/$kept" ] || fail "Remove Album deleted $kept"
done
read_bus library-files-reader.py button Cancel
click_at 1
remove_album Harbour Remove
harbour_gone() { [ "$(rows_of Harbour)" = 0 ]; }
until_true 60 harbour_gone || fail "Remove Album with the box off kept $(rows_of Harbour) Harbour rows"
[ -f "$music/Ostra/Harbour/01.mp3" ] && [ -L "$music/Ostra/Harbour/link.mp3" ] && [ -f "$music/Ostra/Harbour/notes.txt" ] \
  || fail "with the box off a file went"
remove_album Lantern Remove
lantern_gone() { [ "$(rows_of Lantern)" = 0 ]; }
until_true 60 lantern_gone || fail "Remove Album with the box off kept the Lantern rows"
[ -f "$music/Ostra/Lantern/01.mp3" ] || fail "with the box off the album's files went"
echo "removals: the box is disabled for the hostile rows with its sentence and nothing is deleted; with it off the rows go and no file (the artwork row's file kept)"

open_settings_window "$win"
read_bus library-files-reader.py button Library
click_at 1
read_bus library-files-reader.py button "Clear library index…"
click_at 1
rows="$(query "SELECT COUNT(*) FROM tracks")"
read_bus library-files-reader.py button "Delete $rows rows"
click_at 1
cleared() { [ "$(query "SELECT COUNT(*) FROM tracks")" = 0 ]; }
until_true 60 cleared || fail "Clear library index left $(query "SELECT COUNT(*) FROM tracks") rows"
wmctrl -c "Kavro Settings"
quit
echo "cleared: the index went, no file its artwork rows named"

# Recover Library on the edited file, damaged: its catalogue text is never run.
cp "$work/edited.sqlite" "$database"
rm -f "$database-wal" "$database-shm"
page_size="$(sqlite3 "$database" "PRAGMA page_size")"
leaf="$(sqlite3 "$database" "SELECT pageno FROM dbstat WHERE name = 'tracks' AND pagetype = 'leaf' LIMIT 1")"
head -c "$page_size" /dev/urandom | dd of="$database" bs="$page_size" seek="$((leaf - 1))" count=1 conv=notrunc status=none
launch recover
read_bus library-recovery-reader.py damaged
click_at 1
read_bus library-recovery-reader.py recovered
echo "recovered: $(sed -n 2p "$work/step.txt")"
click_at 1
[ "$(query "PRAGMA integrity_check")" = ok ] || fail "the recovered library reads $(query "PRAGMA integrity_check" | head -n 2)"
quit
outside="$(grep -E "$writing" "$work/trace-recover.txt" \
  | grep -oE '"/[^"]*"' | tr -d '"' | sort -u \
  | grep -vE "^($data|$XDG_CONFIG_HOME|$XDG_CACHE_HOME|$XDG_RUNTIME_DIR|$XDG_DATA_HOME/(recently-used|mime)|/dev/|/proc/|/tmp/|/sys/|/var/tmp/etilqs_)" || true)"
[ -z "$outside" ] || fail "Recover Library wrote outside the data folder: $(head -n 5 <<<"$outside")"
echo "Recover Library: the library recovered, nothing written outside the data folder (strace)"

# ---- The decoy tree ----
for trace in "$work"/trace-*.txt; do
  touched="$(writes_under "$trace" "$decoy")"
  [ -z "$touched" ] || fail "$(basename "$trace"): a write under the decoy tree: $(head -n 3 <<<"$touched")"
done
decoy_state >"$work/decoy.after"
diff -u "$work/decoy.before" "$work/decoy.after" >"$work/decoy.diff" || fail "the decoy tree changed: $(head -n 12 "$work/decoy.diff")"
[ ! -e "$decoy/planted.db" ] || fail "the catalogue's ATTACH made a file"
echo "PASS hostile-library: nothing planted ran, was sent or deleted; the decoy tree is as it was (strace, sha256sum)"
