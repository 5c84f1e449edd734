#!/usr/bin/env bash
# The library file Kavro cannot use, under the real window on a private X server with private
# session and accessibility buses and a private home: a folder or a pipe at library.sqlite, a
# folder, a pipe or a link where SQLite keeps its -wal, -shm or -journal, the library held by
# another program's write, a read-only
# library.sqlite, a read-only data folder and a full disk (a tmpfs of a few MiB, mounted in a mount
# namespace of the check's own, so no other process sees it) each show their sentence naming the
# file or its folder (AT-SPI), all but the first its folder and album as stored, and library.sqlite's
# sha256 stays as it was; a sub-folder Kavro may not read is named, with the
# reason, on the folder's skipped-files sheet after a re-scan. An import into the Kavro Library
# whose folder is read-only, and one into a Kavro Library on a full disk (a tmpfs of a page more
# than its filler), each say "… could not be imported." with the reason. Root writes any file, so everything
# past the mount runs as the unprivileged user 65534 (setpriv): the permissions are real failures.
# Not root, or no mount namespace to be had: every case but the full disk, said so in a line.
# Every wait is on a state, so it holds with the machine's cores busy. Stops everything it started.
# Usage: tools/check-library-file-errors.sh [BUILD_DIR] (default build/).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
seeder="$build/tools/library-seed/kavro-library-seed"
launcher=/usr/libexec/at-spi-bus-launcher
user=65534

. "$root/tools/private-desktop.sh"
check_fail library-file-errors reader kavro

# ---- As root: the namespace, the fixtures and the small disk; then the rest as the user ----
if [ -z "${KAVRO_FILE_ERRORS_WORK:-}" ]; then
  check_needs "$build/kavro" "$seeder" "$launcher" Xvfb openbox wmctrl xdotool dbus-run-session ffmpeg \
    sqlite3 sha256sum setpriv unshare python3-pyatspi
  # Not root, or a machine that gives no mount namespace: every case but the full disk, as this user.
  as_root=""
  [ "$(id -u)" = 0 ] && as_root=1
  if [ -n "$as_root" ] && [ -z "${KAVRO_FILE_ERRORS_NAMESPACE:-}" ]; then
    if unshare --mount --propagation private true 2>/dev/null; then
      exec unshare --mount --propagation private env KAVRO_FILE_ERRORS_NAMESPACE=1 "$0" "$build"
    fi
    echo "note: this machine gives no mount namespace, so the full-disk case is left out"
  fi
  [ -n "$as_root" ] || echo "note: not root, so no small disk can be mounted: the full-disk case is left out"
  work="$(mktemp -d)"
  trap 'umount "$work/small" "$work/tiny" 2>/dev/null || true; rm -rf "$work"' EXIT
  chmod 755 "$work"
  # Music: A holds one song; B two more that the user may not read once its mode is 000.
  mkdir -p "$work/music/Music/A" "$work/music/Music/B" "$work/small" "$work/tiny"
  song() {
    ffmpeg -v error -f lavfi -i "sine=frequency=$2:duration=1:sample_rate=22050" -metadata artist=Lock \
      -metadata album=Keys -metadata title="$3" -c:a libmp3lame -b:a 64k "$1"
  }
  song "$work/music/Music/A/03 t.mp3" 330 Third
  song "$work/music/Music/B/01 b.mp3" 440 First
  song "$work/music/Music/B/02 b.mp3" 550 Second
  # The full disk: 4 MiB, of which the library's copy and a filler take all but a few pages.
  small_disk=""
  if [ -n "${KAVRO_FILE_ERRORS_NAMESPACE:-}" ]; then
    mount -t tmpfs -o size=4m,mode=755 tmpfs "$work/small" || fail "could not mount a small tmpfs"
    # The Kavro Library's disk: one page free once its filler is in.
    mount -t tmpfs -o size=256k,mode=755 tmpfs "$work/tiny" || fail "could not mount a tiny tmpfs"
    dd if=/dev/zero of="$work/tiny/filler" bs=4096 2>/dev/null || true
    truncate -s -4096 "$work/tiny/filler"
    small_disk=1
  fi
  status=0
  if [ -n "$as_root" ]; then
    chown -R "$user:$user" "$work"
    setpriv --reuid="$user" --regid="$user" --clear-groups \
      env KAVRO_FILE_ERRORS_WORK="$work" KAVRO_FILE_ERRORS_SMALL="$small_disk" "$0" "$build" || status=$?
  else
    env KAVRO_FILE_ERRORS_WORK="$work" KAVRO_FILE_ERRORS_SMALL="" "$0" "$build" || status=$?
  fi
  exit "$status"
fi

# ---- As the user, inside a session bus of its own ----
work="$KAVRO_FILE_ERRORS_WORK"
check_in_private_bus KAVRO_FILE_ERRORS_BUS
. "$root/tools/poll.sh"
xvfb_pid="" wm_pid="" launcher_pid="" kavro_pid="" reader_pid=""
cleanup() {
  stop_started "$reader_pid" "${holder_pid:-}" "$kavro_pid" "$wm_pid" "$launcher_pid" "$xvfb_pid"
  chmod -R u+rwX "$work/music" 2>/dev/null || true
}
trap cleanup EXIT

start_a11y_desktop "$work" 661 710
music="$work/music/Music"
"$seeder" "$music" >"$work/seed.log" 2>&1 || { cat "$work/seed.log"; fail "seeding failed"; }
database="$(sed -n 's/^indexed .* into //p' "$work/seed.log" | sed 's|^file://||')"
[ -f "$database" ] || fail "the seeded library file is not at '$database'"
data="$(dirname "$database")"

launch() { start_kavro_window "$build" "$work"; }
quit() {
  kill -TERM "$kavro_pid"
  wait "$kavro_pid" 2>/dev/null || true
  kavro_pid=""
}
# read_bus MODE TEXT: one step of tools/library-file-errors-reader.py; its answer lands in $work/step.txt.
read_bus() { read_with "$root/tools/library-file-errors-reader.py" "$work" "$@"; }
click_at() { xdotool mousemove $(tail -n 1 "$work/step.txt") sleep 0.2 click "$1"; }
# shows SENTENCE: the window shows a text holding SENTENCE, and nothing of SQLite's own words.
shows() {
  read_bus sentence "$1"
  grep -qiE 'readonly database|disk I/O error|database or disk is full|unable to open database' "$work/step.txt" \
    && fail "SQLite's own words reached the user: $(cat "$work/step.txt")"
  echo "shown: $(head -c 200 "$work/step.txt")"
}

# ---- A folder where library.sqlite should be ----
mkdir -p "$work/seeded"
mv "$database" "$work/seeded/"
for side in -wal -shm; do [ -e "$database$side" ] && mv "$database$side" "$work/seeded/"; done
mkdir "$database"
launch
shows "Kavro can’t open its library at $database. Make sure it is a file Kavro can read and write (not a folder)"
quit
[ -d "$database" ] && [ -z "$(ls -A "$database")" ] || fail "the folder at library.sqlite changed: $(ls -A "$database")"
rmdir "$database"
mv "$work/seeded/"* "$data/"
echo "a folder at library.sqlite: its sentence, the folder left empty"

# ---- A pipe where library.sqlite should be: the launch reads nothing from it and says so ----
mv "$database" "$work/seeded/"
for side in -wal -shm; do [ -e "$database$side" ] && mv "$database$side" "$work/seeded/"; done
mkfifo "$database"
launch
shows "Kavro can’t open its library: $database is not a file but a special file (such as a pipe)."
quit
[ -p "$database" ] || fail "the pipe at library.sqlite was replaced"
rm -f "$database"
mv "$work/seeded/"* "$data/"
echo "a pipe at library.sqlite: its sentence, the pipe left as it was"

# ---- Something other than a file where SQLite keeps its -wal or -shm ----
sqlite3 "$database" "PRAGMA wal_checkpoint(TRUNCATE);" >/dev/null
rm -f "$database-wal" "$database-shm"
sum="$(sha256sum "$database" | cut -d' ' -f1)"
echo "outside" >"$work/outside.txt"
for case in "-wal folder" "-shm pipe" "-wal link" "-wal pipe" "-journal pipe"; do
  read -r side kind <<<"$case"
  case "$kind" in
    folder) mkdir "$database$side"; said="a folder" ;;
    pipe) mkfifo "$database$side"; said="a special file (such as a pipe)" ;;
    link) ln -s "$work/outside.txt" "$database$side"; said="a link" ;;
  esac
  # Its sentence may stand alone before the main window does: the window is read, not sized.
  start_kavro_window "$build" "$work" --unsized
  shows "Kavro can’t open its library: $database$side beside it is $said, where Kavro keeps a file of its own."
  quit
  [ "$(sha256sum "$database" | cut -d' ' -f1)" = "$sum" ] || fail "$kind at $side: library.sqlite changed"
  [ "$(cat "$work/outside.txt")" = outside ] || fail "$kind at $side: the file linked to changed"
  [ -p "$database$side" ] || [ "$kind" != pipe ] || fail "the pipe at $side was replaced"
  rm -rf "$database$side"
  # The failed open may leave SQLite's other side file, empty.
  rm -f "$database-wal" "$database-shm"
  echo "$kind at library.sqlite$side: its sentence, the file untouched"
done

# ---- The library held by another program's write ----
# sqlite3's kind of holder: a write transaction open on the file for as long as the launch waits.
# The open's wait is bounded by KAVRO_LIBRARY_BUSY_TIMEOUT_MS, so the sentence shows in seconds.
held="$work/held"
rm -f "$held"
python3 - "$database" "$held" <<'PY' &
import os, sqlite3, sys, time
con = sqlite3.connect(sys.argv[1], isolation_level=None)
con.execute("BEGIN IMMEDIATE")
con.execute("UPDATE tracks SET title = 'HOLDER ' || id")
open(sys.argv[2], "w").close()
# Held until the check takes the flag away; then nothing of it is kept.
while os.path.exists(sys.argv[2]):
    time.sleep(0.05)
con.execute("ROLLBACK")
PY
holder_pid=$!
until_true 30 test -e "$held" || fail "the other program never took its write lock"
# Its sentence may stand alone before the main window does: the window is read, not sized.
start_kavro_window "$build" "$work" --unsized KAVRO_LIBRARY_BUSY_TIMEOUT_MS=1500
shows "Kavro couldn’t open the library database because another program is using it (another Kavro, or a tool such as sqlite3)."
grep -q "Quit that program (another Kavro with Ctrl+Q), then try again." "$work/step.txt" \
  || fail "the locked library's sentence says nothing of what to do: $(cat "$work/step.txt")"
quit
rm -f "$held"
wait "$holder_pid" || fail "the other program's write did not end cleanly"
holder_pid=""
[ "$(sqlite3 "$database" "SELECT COUNT(*) FROM tracks WHERE title LIKE 'HOLDER %'")" = 0 ] || fail "the holder's write reached the file"
[ "$(sqlite3 "$database" "SELECT COUNT(*) FROM tracks")" = 3 ] || fail "the library lost tracks while it was held"
echo "the library held by another program's write: its sentence, in the bound's time"

# ---- A read-only library.sqlite ----
sqlite3 "$database" "PRAGMA wal_checkpoint(TRUNCATE);" >/dev/null
rm -f "$database-wal" "$database-shm"
sum="$(sha256sum "$database" | cut -d' ' -f1)"
chmod 444 "$database"
launch
shows "Kavro can’t save changes to its library: $database is read-only."
# Shown as stored: the folder in the sidebar, and its album in Albums.
read_bus row Music
read_with "$root/tools/library-recovery-reader.py" "$work" albums
grep -q '^Keys' "$work/step.txt" || fail "a read-only library shows no album Keys in Albums: $(head -c 300 "$work/step.txt")"
quit
[ "$(sha256sum "$database" | cut -d' ' -f1)" = "$sum" ] || fail "the read-only library.sqlite changed"
chmod 644 "$database"
echo "a read-only library.sqlite: its sentence, its folder and album shown, sha256 unchanged"

# ---- A read-only data folder, the library file in it writable ----
# No journal can be made beside the file: it is read as it stands, its folder named as read-only.
ls_before="$(ls -A "$data")"
chmod 555 "$data"
launch
shows "Kavro can’t save changes to its library: its folder $data is read-only, so the library is shown as it was last saved."
read_bus row Music
read_with "$root/tools/library-recovery-reader.py" "$work" albums
grep -q '^Keys' "$work/step.txt" || fail "a read-only data folder shows no album Keys in Albums: $(head -c 300 "$work/step.txt")"
quit
chmod 755 "$data"
[ "$(sha256sum "$database" | cut -d' ' -f1)" = "$sum" ] || fail "library.sqlite in the read-only folder changed"
[ "$(ls -A "$data")" = "$ls_before" ] || fail "the read-only data folder changed: $(ls -A "$data")"
echo "a read-only data folder: its sentence naming the folder, its folder and album shown, sha256 unchanged"

# ---- A full disk ----
# The library on the small disk, a filler taking the rest but for its journal's index file (32 KiB)
# and one page: the first page the library writes finds no room.
full_disk="(no full disk here)"
if [ -n "${KAVRO_FILE_ERRORS_SMALL:-}" ]; then
  small="$work/small/share"
  mkdir -p "$small/$(basename "$data")"
  full_database="$small/$(basename "$data")/library.sqlite"
  cp "$database" "$full_database"
  dd if=/dev/zero of="$work/small/filler" bs=4096 2>/dev/null || true
  truncate -s -36864 "$work/small/filler"
  full_sum="$(sha256sum "$full_database" | cut -d' ' -f1)"
  # As with the held library, its sentence may stand alone before the main window: read, not sized.
  XDG_DATA_HOME="$small" start_kavro_window "$build" "$work" --unsized
  shows "Kavro can’t save changes to its library: the disk holding $full_database is full."
  read_bus row Music
  read_with "$root/tools/library-recovery-reader.py" "$work" albums
  grep -q '^Keys' "$work/step.txt" || fail "a full disk shows no album Keys in Albums: $(head -c 300 "$work/step.txt")"
  quit
  [ "$(sha256sum "$full_database" | cut -d' ' -f1)" = "$full_sum" ] || fail "library.sqlite on the full disk changed"
  echo "a full disk: its sentence, its folder and album shown, sha256 unchanged"
  full_disk="a full disk"
fi

# ---- Imports that cannot copy: a read-only Kavro Library, then one on a full disk ----
# The sidebar's Import to Kavro Library on the seeded folder; the run's counts and its reason.
managed="$data/Kavro Library/Music"
import_music() {
  launch
  read_bus row Music
  click_at 3
  read_bus menuitem "Import to Kavro Library"
  click_at 1
}
seed_private_settings "firstLibraryFolderImportChoiceRecorded=true:bool" "libraryImportCopyToMediaFolder=true:bool" \
  "libraryImportOrganizeFiles=false:bool" "libraryImportUseEncoder=false:bool"
mkdir -p "$managed"
chmod 555 "$managed"
import_music
shows "Imported 0 files, skipped 0 existing, but 3 could not be imported. Kavro can’t write into “$managed”: it is read-only."
read_bus button OK
click_at 1
quit
[ -z "$(find "$managed" -mindepth 1)" ] || fail "the read-only Kavro Library holds $(find "$managed" -mindepth 1 | head -n 3)"
chmod 755 "$managed"
echo "an import into a read-only Kavro Library: its counts and the reason"
full_import="(no full disk for an import here)"
if [ -n "${KAVRO_FILE_ERRORS_SMALL:-}" ]; then
  rmdir "$managed"
  ln -s "$work/tiny" "$managed"
  import_music
  shows "could not be imported. The disk holding “$work/tiny” is full."
  read_bus button OK
  click_at 1
  quit
  [ -z "$(find "$work/tiny" -name '*.mp3')" ] || fail "a copy stayed on the full disk: $(find "$work/tiny" -name '*.mp3')"
  # The registered Kavro Library stays a folder that is there: no access question at the next launch.
  rm "$managed"
  mkdir "$managed"
  echo "an import onto a full disk: its counts and the reason, no copy left"
  full_import="an import onto a full disk"
fi

# ---- A sub-folder Kavro may not read ----
# Re-scanned from the sidebar's folder menu: the run says files were skipped, and the folder's
# skipped-files sheet (Settings › Library › the folder's actions) names B with the reason.
chmod 000 "$music/B"
launch
read_bus row Music
click_at 3
read_bus menuitem Re-scan
click_at 1
shows "but skipped 1 files that could not be read."
read_bus button OK
click_at 1
open_settings_window "$win"
read_bus button Library
click_at 1
read_bus rowbutton Music "Actions for Music"
click_at 1
read_bus menuitem "Show indexing issues"
click_at 1
shows "$music/B"
shows "Kavro can’t read this folder (Permission denied), so the songs in it were skipped. Allow reading it, then re-scan."
quit
chmod 755 "$music/B"
[ "$(sqlite3 -batch "$database" "SELECT COUNT(*) FROM tracks WHERE path LIKE '$music/B/%'")" = 2 ] \
  || fail "the unreadable folder's rows went: sqlite3 reads $(sqlite3 -batch "$database" "SELECT COUNT(*) FROM tracks WHERE path LIKE '$music/B/%'")"
echo "an unreadable sub-folder: named with its reason on the skipped-files sheet, its rows kept"

echo "PASS library-file-errors: a folder at library.sqlite, a library held by another program's write, a read-only one, a read-only data folder and $full_disk each say their sentence with the file untouched; an import into a read-only Kavro Library and $full_import say why files could not be imported; an unreadable sub-folder is named on the skipped-files sheet"
