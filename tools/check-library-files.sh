#!/usr/bin/env bash
# The library files end to end, on a private X server with private session and accessibility buses
# and a private home. First the Kavro Library page's Import music (xdotool, the folder typed into
# the file dialog) with copying off: three FLACs are copied (cmp) and indexed there, the folder not
# linked. A folder made with ffmpeg (a FLAC of noise, a CBR MP3 at 128 kbps, an AAC at
# 64 kbps and folder.png) is seeded as a linked folder and imported into the Kavro Library from its
# sidebar menu with AAC 256 re-encoding: ffprobe reads M4A AAC near 256 kbps for the FLAC and near
# 128 for the MP3, the AAC 64 copy is byte-identical (cmp), mutagen finds the cover in each
# re-encoded copy, cover.jpg is there, and sqlite3 gives each copy its source's origin_track_id.
# A second folder's long WAV is imported and kavro is killed (kill -9) the moment the part file of
# its copy appears, then of its export: every non-hidden audio file in the managed folder passes
# ffprobe -v error, sqlite3 lists no other, and a last import completes the set.
# Then Settings' "Clear library index…" and "Re-scan all folders" bring every row back, each copy
# tied to its source again (sqlite3). Then, through the real confirmation sheet (xdotool, found over
# AT-SPI): a linked album removed for good with the box ticked loses its songs only, its booklet,
# notes, cue sheet, scans and cover staying byte for byte (sha256sum); the imported album goes in
# one removal with its copies, files and folder, its linked files kept with the box off, no tile
# left, and nothing reaches the trash.
# Last, an import cancelled on its card while a copy is held (strace) takes back what it copied:
# every audio file under the Kavro Library has its row (find against sqlite3). Then a moved folder
# holding another registered folder is located from its page (the folder picker, typed into):
# sqlite3 lists every path once, under the new place, with the old ids, plays and ratings, the inner
# folder keeps its tracks' library_folder_id through the re-scan and its page lists its album.
# Every wait is on a state, so it holds with the machine's cores busy. Stops everything it started.
# Usage: tools/check-library-files.sh [BUILD_DIR] (default build/).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
seeder="$build/tools/library-seed/kavro-library-seed"
launcher=/usr/libexec/at-spi-bus-launcher

. "$root/tools/private-desktop.sh"
check_fail library-files reader kavro
check_fail_details() {
  [ -f "$work/core" ] && command -v gdb >/dev/null || return 0
  echo "--- kavro's core"
  gdb -batch -ex "thread apply all bt 30" "$build/kavro" "$work/core" 2>&1 | grep -v '^\[New LWP' | head -n 400
}
check_needs "$build/kavro" "$seeder" "$launcher" Xvfb openbox wmctrl xdotool dbus-run-session \
  ffmpeg ffprobe sqlite3 cmp sha256sum inotifywait strace python3-pyatspi python3-mutagen
check_in_private_bus KAVRO_LIBRARY_FILES_CHECK_BUS

. "$root/tools/poll.sh"
check_workdir strace_pid watch_pid reader_pid kavro_pid wm_pid launcher_pid xvfb_pid

# The folders: Source/North (three songs of one album and its cover) and Big/Long (one long WAV).
source_album="$work/music/Source/North"
mkdir -p "$source_album" "$work/music/Big/Long"
tags=(-metadata artist=Aalto -metadata album_artist=Aalto -metadata album=North)
ffmpeg -v error -f lavfi -i "anoisesrc=duration=6:sample_rate=44100:amplitude=0.5" -ac 2 "${tags[@]}" \
  -metadata title=Noise -metadata track=1 -c:a flac "$source_album/01 Noise.flac"
ffmpeg -v error -f lavfi -i "anoisesrc=duration=6:sample_rate=44100:amplitude=0.5" -ac 2 "${tags[@]}" \
  -metadata title=Static -metadata track=2 -c:a libmp3lame -b:a 128k "$source_album/02 Static.mp3"
ffmpeg -v error -f lavfi -i "sine=frequency=440:duration=6:sample_rate=44100" "${tags[@]}" \
  -metadata title=Tone -metadata track=3 -c:a aac -b:a 64k "$source_album/03 Tone.m4a"
ffmpeg -v error -f lavfi -i "color=c=orange:s=300x300" -frames:v 1 "$source_album/folder.png"
ffmpeg -v error -f lavfi -i "sine=frequency=220:duration=1500:sample_rate=44100" -ac 1 \
  -metadata artist=Brecker -metadata album=Long -metadata title=Long "$work/music/Big/Long/long.wav"
sha256sum "$source_album"/* >"$work/source.sha256"
# Keep/Quartz: a linked album of three songs with the things people keep beside them.
keep_album="$work/music/Keep/Quartz"
mkdir -p "$keep_album/scans"
for n in 1 2 3; do
  ffmpeg -v error -f lavfi -i "sine=frequency=$((300 + n * 100)):duration=2:sample_rate=22050" -metadata artist=Quarry \
    -metadata album_artist=Quarry -metadata album=Quartz -metadata title="Facet $n" -metadata track=$n \
    -c:a libmp3lame -b:a 96k "$keep_album/0$n Facet.mp3"
done
head -c 2048 /dev/urandom >"$keep_album/booklet.pdf"
echo "Recorded in one take." >"$keep_album/notes.txt"
printf 'FILE "01 Facet.mp3" MP3\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n' >"$keep_album/album.cue"
ffmpeg -v error -f lavfi -i "color=c=gray:s=64x64" -frames:v 1 "$keep_album/scans/back.jpg"
ffmpeg -v error -f lavfi -i "color=c=blue:s=64x64" -frames:v 1 "$keep_album/cover.jpg"
(cd "$keep_album" && sha256sum booklet.pdf notes.txt album.cue scans/back.jpg cover.jpg) >"$work/keep.sha256"

start_a11y_desktop "$work" 611 660
for folder in Source Big Keep; do
  "$seeder" "$work/music/$folder" >"$work/seed-$folder.log" 2>&1 || { cat "$work/seed-$folder.log"; fail "seeding $folder failed"; }
done
database="$(sed -n 's/^indexed .* into //p' "$work/seed-Source.log" | sed 's|^file://||')"
[ -f "$database" ] || fail "the seeded library file is not at '$database'"
managed="$(dirname "$database")/Kavro Library/Music"
query() { sqlite3 -batch "$database" "$1"; }

# settings REENCODE: copying on, the source's layout mirrored, re-encoding on or off (AAC 256 by default).
settings() {
  seed_private_settings "firstLibraryFolderImportChoiceRecorded=true:bool" "libraryImportCopyToMediaFolder=true:bool" \
    "libraryImportOrganizeFiles=false:bool" "libraryImportUseEncoder=$1:bool"
}
# kavro runs in the work folder with core dumps on: a crash leaves its core there, and a failure
# prints each thread's stack from it (check_fail_details).
launch() { start_kavro_window "$build" "$work" --append --core; }
# read_bus MODE TEXT: one step of tools/library-files-reader.py; its answer lands in $work/step.txt.
read_bus() {
  /usr/bin/python3 "$root/tools/library-files-reader.py" "$1" Kavro "$2" >"$work/step.txt" 2>&1 &
  reader_pid=$!
  if ! wait "$reader_pid"; then
    reader_pid=""
    cat "$work/step.txt" >>"$work/reader.log"
    fail "the reader's '$1 $2' step failed: $(tail -n 3 "$work/step.txt")"
  fi
  reader_pid=""
  cat "$work/step.txt" >>"$work/reader.log"
}
click_at() { xdotool mousemove $(tail -n 1 "$work/step.txt") sleep 0.2 click "$1"; }
import_folder() {
  read_bus row "$1"
  click_at 3
  read_bus menuitem "Import to Kavro Library"
  click_at 1
}

# ---- "Import music" on the Kavro Library page, copying off in the settings ----
# The file dialog takes the folder's path as typed; the copies are the files byte for byte, and the
# folder itself is not linked.
picked="$work/music/Picked"
mkdir -p "$picked"
for n in 1 2 3; do
  ffmpeg -v error -f lavfi -i "sine=frequency=$((500 + n * 50)):duration=2:sample_rate=44100" -metadata artist=Picker \
    -metadata album_artist=Picker -metadata album=Picks -metadata title="Pick $n" -metadata track=$n -c:a flac "$picked/0$n Pick.flac"
done
seed_private_settings "firstLibraryFolderImportChoiceRecorded=true:bool" "libraryImportCopyToMediaFolder=false:bool" \
  "libraryImportOrganizeFiles=false:bool" "libraryImportUseEncoder=false:bool"
launch
read_bus row "Kavro Library"
click_at 1
read_bus button "Import music"
click_at 1
# The folder picker ("Choose a Folder"); its name field has the focus once the dialog has it.
dialog_focused() {
  local dialog
  dialog="$(xdotool search --onlyvisible --name '^Choose a Folder$' 2>/dev/null | head -n 1)"
  [ -n "$dialog" ] && [ "$(xdotool getwindowfocus 2>/dev/null)" = "$dialog" ]
}
until_true 30 dialog_focused || fail "no focused folder dialog opened from Import music"
xdotool type --delay 20 "$picked"
xdotool key Return
picked_copied() { [ "$(query "SELECT COUNT(*) FROM tracks WHERE path LIKE '$managed/%Pick.flac'")" = 3 ]; }
until_true 120 picked_copied || fail "Import music left $(query "SELECT COUNT(*) FROM tracks WHERE path LIKE '$managed/%'") rows in the Kavro Library, not 3 copies; under it: $(find "$managed" -type f | head)"
for n in 1 2 3; do
  copy="$(query "SELECT path FROM tracks WHERE path LIKE '$managed/%0$n Pick.flac'")"
  cmp -s "$picked/0$n Pick.flac" "$copy" || fail "the copy $copy is not its source byte for byte"
done
[ "$(query "SELECT COUNT(*) FROM library_folders WHERE path_prefix LIKE '%/Picked%'")" = 0 ] || fail "Import music linked the folder"
[ "$(query "SELECT COUNT(*) FROM tracks WHERE path LIKE '$picked/%'")" = 0 ] || fail "Import music indexed the folder in place"
echo "Import music on the Kavro Library page: 3 copies, each cmp-equal to its source, the folder not linked"
kill -TERM "$kavro_pid"
wait "$kavro_pid" 2>/dev/null || true
kavro_pid=""

# ---- The import, re-encoding to AAC 256 ----
settings true
launch
import_folder Source
copies_linked() {
  [ "$(query "SELECT COUNT(*) FROM tracks WHERE path LIKE '$managed/North/%' AND origin_track_id IS NOT NULL")" = 3 ]
}
until_true 120 copies_linked || fail "sqlite3 reads $(query "SELECT COUNT(*) FROM tracks WHERE path LIKE '$managed/%'") managed rows, not three copies tied to their sources"
probe() { ffprobe -v error -select_streams a:0 -show_entries "$2" -of default=nw=1:nk=1 "$1"; }
for copy in "01 Noise" "02 Static"; do
  [ "$(probe "$managed/North/$copy.m4a" format=format_name)" = "mov,mp4,m4a,3gp,3g2,mj2" ] || fail "$copy.m4a is not an M4A"
  [ "$(probe "$managed/North/$copy.m4a" stream=codec_name)" = aac ] || fail "$copy.m4a is not AAC"
done
rate() { probe "$managed/North/$1.m4a" stream=bit_rate; }
flac_rate="$(rate "01 Noise")" mp3_rate="$(rate "02 Static")"
[ "$flac_rate" -gt 200000 ] && [ "$flac_rate" -lt 300000 ] || fail "the FLAC's copy runs at $flac_rate bit/s, not near 256 kbps"
[ "$mp3_rate" -gt 110000 ] && [ "$mp3_rate" -lt 145000 ] || fail "the MP3's copy runs at $mp3_rate bit/s, not near 128 kbps"
cmp -s "$source_album/03 Tone.m4a" "$managed/North/03 Tone.m4a" || fail "the AAC 64 copy is not byte for byte its source"
for copy in "01 Noise" "02 Static"; do
  covers="$(/usr/bin/python3 -c 'import mutagen,sys; print(len(mutagen.File(sys.argv[1]).tags.get("covr", [])))' "$managed/North/$copy.m4a")"
  [ "$covers" = 1 ] || fail "mutagen finds $covers covers in $copy.m4a"
done
[ -f "$managed/North/cover.jpg" ] || fail "no cover.jpg beside the copies"
for song in "01 Noise.flac:01 Noise.m4a" "02 Static.mp3:02 Static.m4a" "03 Tone.m4a:03 Tone.m4a"; do
  origin="$(query "SELECT c.origin_track_id = o.id FROM tracks AS c, tracks AS o WHERE c.path = '$managed/North/${song#*:}' AND o.path = '$source_album/${song%%:*}'")"
  [ "$origin" = 1 ] || fail "the copy ${song#*:} is not tied to ${song%%:*}"
done
echo "imported: AAC at $flac_rate and $mp3_rate bit/s, the AAC 64 copied as it was, covers embedded, each copy tied to its source"

# ---- Killed in the middle of a copy, then of an export ----
# Every audio file under the managed folder whose name is not hidden decodes, and the library lists
# no managed file that is not there.
managed_files_sound() {
  local file
  while IFS= read -r -d '' file; do
    ffprobe -v error -show_format -show_streams "$file" </dev/null >/dev/null 2>"$work/probe.err" \
      && ffmpeg -nostdin -v error -i "$file" -f null - </dev/null >/dev/null 2>>"$work/probe.err" \
      || fail "$file does not read after the kill: $(head -c 300 "$work/probe.err")"
    [ ! -s "$work/probe.err" ] || fail "$file reads with errors after the kill: $(head -c 300 "$work/probe.err")"
  done < <(find "$managed" -type f \( -name '*.wav' -o -name '*.m4a' -o -name '*.flac' -o -name '*.mp3' \) ! -name '.*' -print0)
  while IFS= read -r listed; do
    [ -f "$listed" ] || fail "sqlite3 lists $listed, which is not there"
    case "$(basename "$listed")" in .*) fail "sqlite3 lists the hidden $listed" ;; esac
  done < <(query "SELECT path FROM tracks WHERE path LIKE '$managed/%'")
}
# kill_at_part EXTENSION WORK: kill -9 kavro once its part file for the long WAV appears. A copy in
# the kernel ends within milliseconds of its start: each of its copy_file_range calls is held for
# three seconds (strace's fault injection) so the kill lands while the copy has not ended.
kill_at_part() {
  mkdir -p "$managed/Long"
  if [ "$2" = copy ]; then
    strace -f -e trace=copy_file_range -e inject=copy_file_range:delay_enter=3000000 -o /dev/null -p "$kavro_pid" \
      2>"$work/strace.log" &
    strace_pid=$!
    strace_attached() { grep -q "attached" "$work/strace.log"; }
    until_true 30 strace_attached || fail "strace did not attach to kavro"
  fi
  : >"$work/watch.err"
  inotifywait -e create --format %f "$managed/Long" >"$work/created.txt" 2>"$work/watch.err" &
  watch_pid=$!
  # The watch is set once inotifywait says so on stderr; an import before that would go unseen.
  watch_set() { grep -q "Watches established" "$work/watch.err"; }
  until_true 30 watch_set || fail "inotifywait set no watch on $managed/Long"
  import_folder Big
  wait "$watch_pid" || true
  kill -9 "$kavro_pid"
  wait "$kavro_pid" 2>/dev/null || true
  stop_started "$strace_pid"
  kavro_pid="" watch_pid="" strace_pid=""
  grep -q "^\.kavro-part-.*\.$1$" "$work/created.txt" || fail "the first file made was '$(cat "$work/created.txt")', not a part file"
  ls -a "$managed/Long" | grep -q '^\.kavro-part-' || fail "no part file was left: the kill came after the $2 had ended"
  [ ! -e "$managed/Long/long.$1" ] || fail "long.$1 is under its own name after a kill mid-$2"
  managed_files_sound
  echo "killed mid-$2: the part file is hidden, every managed audio file decodes, the library lists only those"
}
kill -TERM "$kavro_pid"
wait "$kavro_pid" 2>/dev/null || true
kavro_pid=""
settings false
launch
kill_at_part wav copy
settings true
launch
kill_at_part m4a export
settings false
launch
import_folder Big
long_copied() { [ -f "$managed/Long/long.wav" ] && [ "$(query "SELECT COUNT(*) FROM tracks WHERE path = '$managed/Long/long.wav'")" = 1 ]; }
until_true 180 long_copied || fail "the last import did not complete the set"
cmp -s "$work/music/Big/Long/long.wav" "$managed/Long/long.wav" || fail "the long WAV's copy differs from its source"
! ls -a "$managed/Long" | grep -q '^\.kavro-part-' || fail "the last import left part files: $(ls -a "$managed/Long")"
managed_files_sound
echo "a last import completed the set and removed what the killed ones left"

# ---- "Clear library index…", then "Re-scan all folders", in Settings › Library ----
# Every row goes and comes back from disk; each copy is tied to its source again (sqlite3), so the
# imported album's removal below still takes its copies.
rows_before="$(query "SELECT COUNT(*) FROM tracks")"
ties() { query "SELECT COUNT(*) FROM tracks AS c JOIN tracks AS o ON c.origin_track_id = o.id"; }
ties_before="$(ties)"
[ "$ties_before" -ge 4 ] || fail "only $ties_before copies are tied to their sources before the clear"
open_settings_window "$(main_window)"
read_bus button Library
click_at 1
read_bus button "Clear library index…"
click_at 1
read_bus button "Delete $rows_before rows"
click_at 1
cleared() { [ "$(query "SELECT COUNT(*) FROM tracks")" = 0 ]; }
until_true 60 cleared || fail "after the clear sqlite3 reads $(query "SELECT COUNT(*) FROM tracks") rows"
read_bus button "Re-scan all folders"
click_at 1
rebuilt() { [ "$(query "SELECT COUNT(*) FROM tracks")" = "$rows_before" ] && [ "$(ties)" = "$ties_before" ]; }
until_true 120 rebuilt || fail "after the re-scan sqlite3 reads $(query "SELECT COUNT(*) FROM tracks") rows (not $rows_before) and $(ties) ties (not $ties_before)"
for song in "01 Noise.flac:01 Noise.m4a" "02 Static.mp3:02 Static.m4a" "03 Tone.m4a:03 Tone.m4a"; do
  origin="$(query "SELECT c.origin_track_id = o.id FROM tracks AS c, tracks AS o WHERE c.path = '$managed/North/${song#*:}' AND o.path = '$source_album/${song%%:*}'")"
  [ "$origin" = 1 ] || fail "after the clear and re-scan the copy ${song#*:} is not tied to ${song%%:*}"
done
wmctrl -c "Kavro Settings"
settings_gone() { ! settings_window_shown; }
until_true 30 settings_gone || fail "Settings did not close"
echo "cleared and re-scanned: $rows_before rows back, each of the $ties_before copies tied to its source again"

# ---- Removal through the real sheet ----
trash="$XDG_DATA_HOME/Trash"
trash_count() { if [ -d "$trash" ]; then find "$trash" | wc -l; else echo 0; fi; }
trash_before="$(trash_count)"
# remove_album TITLE BUTTON [BOX]: Remove Album… from the tile's menu, the box ticked when named, then BUTTON.
remove_album() {
  read_bus row Albums
  click_at 1
  read_bus tile "$1"
  click_at 3
  read_bus menuitem "Remove Album…"
  click_at 1
  if [ -n "${3:-}" ]; then
    read_bus checkbox "$3"
    [ "$(head -n 1 "$work/step.txt")" = unchecked ] || fail "the box '$3' starts ticked"
    click_at 1
    box_ticked() { [ "$(/usr/bin/python3 "$root/tools/library-files-reader.py" checkbox Kavro "$1" 2>&1 | head -n 1)" = checked ]; }
    until_true 20 box_ticked "$3" || fail "the box '$3' did not tick: $(/usr/bin/python3 "$root/tools/library-files-reader.py" checkbox Kavro "$3" 2>&1 | head -n 3)"
  fi
  read_bus button "$2"
  click_at 1
}

# A linked album removed for good: its songs go, everything else in its folder stays.
keep_rows() { query "SELECT COUNT(*) FROM tracks WHERE path LIKE '$keep_album/%'"; }
[ "$(keep_rows)" = 3 ] || fail "the linked album Quartz has $(keep_rows) rows before its removal"
remove_album Quartz "Remove permanently" "Also delete 3 linked-folder files from disk"
keep_gone() { [ "$(keep_rows)" = 0 ] && [ -z "$(find "$keep_album" -name '*.mp3')" ]; }
until_true 60 keep_gone || fail "after Remove permanently sqlite3 reads $(keep_rows) rows; left: $(find "$keep_album" -name '*.mp3')"
(cd "$keep_album" && sha256sum -c --quiet "$work/keep.sha256") || fail "a file the user kept beside the songs changed or went"
echo "the linked album removed for good: its 3 songs gone, booklet, notes, cue sheet, scans and cover kept (sha256sum)"

# The imported album: one sheet covers the linked songs and their copies; with the box off the
# linked files stay, the copies go with their folder, and the album leaves the grid.
source_rows() { query "SELECT COUNT(*) FROM tracks WHERE path LIKE '$source_album/%'"; }
copy_rows() { query "SELECT COUNT(*) FROM tracks WHERE path LIKE '$managed/North/%'"; }
[ "$(source_rows)" = 3 ] || fail "the linked album has $(source_rows) rows before its removal"
remove_album North "Remove permanently"
album_gone() { [ "$(source_rows)" = 0 ] && [ "$(copy_rows)" = 0 ] && [ ! -e "$managed/North" ]; }
until_true 60 album_gone || fail "after one removal sqlite3 reads $(source_rows) linked and $(copy_rows) copy rows; left on disk: $(ls "$managed/North" 2>/dev/null | tr '\n' ' ')"
read_bus notile North
sha256sum -c --quiet "$work/source.sha256" || fail "a linked file changed or went with the box off"
[ -d "$managed" ] || fail "the Kavro Library music folder itself went"
[ -d "$managed/Long" ] || fail "another album's folder went too"
[ "$(trash_count)" = "$trash_before" ] || fail "something reached the trash: $(find "$trash")"
echo "the imported album: one removal, no tile, no row, its copies and their folder gone, every linked file kept, nothing in the trash"

# ---- Cancelled in the middle of an import ----
# Cancel on the import's card while the second song's copy is held (strace holds its first
# copy_file_range until the click is in, however long reading the card takes on a busy machine):
# what the run had copied is taken back, so every audio file under the Kavro Library has its row.
mkdir -p "$work/music/Many/Set"
for n in 1 2 3; do
  ffmpeg -v error -f lavfi -i "sine=frequency=$((200 + n * 30)):duration=3:sample_rate=22050" -metadata artist=Many \
    -metadata album=Set -metadata title="Part $n" "$work/music/Many/Set/0$n part.wav"
done
# Seeded with kavro stopped, as the other folders are: nothing but the seeder writes the library
# while it adds the folder.
kill -TERM "$kavro_pid"
wait "$kavro_pid" 2>/dev/null || true
kavro_pid=""
"$seeder" "$work/music/Many" >"$work/seed-Many.log" 2>&1 || { cat "$work/seed-Many.log"; fail "seeding Many failed"; }
settings false
launch
mkdir -p "$managed/Set"
# Each copy is two calls (the bytes, then the end): the third is the second song's first.
strace -f -e trace=copy_file_range -e inject=copy_file_range:delay_enter=120000000:when=3 -o /dev/null -p "$kavro_pid" \
  2>"$work/strace.log" &
strace_pid=$!
until_true 30 grep -q attached "$work/strace.log" || fail "strace did not attach to kavro"
import_folder Many
first_copied() { [ -f "$managed/Set/01 part.wav" ]; }
until_true 60 first_copied || fail "the first song was never copied"
read_bus button Cancel
click_at 1
stop_started "$strace_pid"
strace_pid=""
none_left() { [ -z "$(find "$managed/Set" -type f 2>/dev/null)" ]; }
until_true 60 none_left || fail "the cancelled import left $(find "$managed/Set" -type f | tr '\n' ' ')"
while IFS= read -r -d '' file; do
  [ "$(query "SELECT COUNT(*) FROM tracks WHERE path = '${file//\'/\'\'}'")" = 1 ] || fail "$file is in the Kavro Library without a row"
done < <(find "$managed" -type f \( -name '*.wav' -o -name '*.m4a' -o -name '*.flac' -o -name '*.mp3' \) ! -name '.*' -print0)
echo "a cancelled import: what it copied was taken back; every audio file under the Kavro Library has its row"

kill -TERM "$kavro_pid"
wait "$kavro_pid" 2>/dev/null || true
kavro_pid=""

# ---- A moved folder holding a registered folder, located again ----
# Outer and then Outer/Inner are registered; with the app closed Outer is moved to Moved. Its page's
# Locate Folder… takes the new place in the folder picker: every row moves there (the inner folder's
# too), no path is listed twice, and the ids keep their plays and ratings. The re-scan after it
# leaves the inner folder its tracks (sqlite3's library_folder_id), and the inner folder's page
# lists its album (AT-SPI): one of its files is retagged after the move, so the re-scan's write shows.
for album in "Outer/Alb O" "Outer/Inner/Alb I"; do
  mkdir -p "$work/music/$album"
  for n in 1 2; do
    ffmpeg -v error -f lavfi -i "sine=frequency=330:duration=2:sample_rate=22050" -ac 1 -metadata artist=Nest \
      -metadata album="${album##*/}" -metadata title="${album##*/} $n" -metadata track="$n" "$work/music/$album/$n.flac"
  done
done
for folder in Outer Outer/Inner; do
  "$seeder" "$work/music/$folder" >"$work/seed-nest.log" 2>&1 || { cat "$work/seed-nest.log"; fail "seeding $folder failed"; }
done
query "UPDATE tracks SET play_count = 4, rating = 5 WHERE path = '$work/music/Outer/Inner/Alb I/1.flac';"
nest_rows() { query "SELECT group_concat(id || ':' || IFNULL(play_count, 0) || ':' || IFNULL(rating, 0), ',') FROM (SELECT * FROM tracks WHERE path LIKE '%/Alb _/1.flac' ORDER BY id);"; }
rows_before="$(nest_rows)"
[ "$(query "SELECT COUNT(*) FROM library_folders WHERE path_prefix = '$work/music/Outer/Inner'")" = 1 ] || fail "the inner folder is not registered"
inner_id="$(query "SELECT id FROM library_folders WHERE path_prefix = '$work/music/Outer/Inner'")"
[ "$(query "SELECT group_concat(DISTINCT library_folder_id) FROM tracks WHERE path LIKE '$work/music/Outer/Inner/%'")" = "$inner_id" ] \
  || fail "the inner folder's tracks are not its own before the move"
mv "$work/music/Outer" "$work/music/Moved"
/usr/bin/python3 -c 'import sys; from mutagen.flac import FLAC; f = FLAC(sys.argv[1]); f["TITLE"] = "Alb I 2, retagged"; f.save()' \
  "$work/music/Moved/Inner/Alb I/2.flac"
launch
read_bus row Outer
click_at 1
read_bus button "Locate Folder…"
click_at 1
picker() { xdotool search --onlyvisible --name 'needs permission to read' | head -n 1; }
until_true 20 picker || fail "Locate Folder… opened no folder picker"
xdotool windowactivate --sync "$(picker)" >/dev/null 2>&1 || true
xdotool type --delay 20 "$work/music/Moved"
xdotool key Return
located() {
  [ "$(query "SELECT COUNT(*) FROM tracks WHERE path LIKE '$work/music/Outer/%'")" = 0 ] \
    && [ "$(query "SELECT COUNT(*) FROM library_folders WHERE path_prefix = '$work/music/Moved/Inner'")" = 1 ]
}
until_true 60 located || fail "after locating, sqlite3 reads $(query "SELECT group_concat(path, ' | ') FROM tracks WHERE path LIKE '%/Alb _/1.flac'") and folders $(query "SELECT group_concat(path_prefix, ' | ') FROM library_folders")"
[ "$(query "SELECT COUNT(*) - COUNT(DISTINCT path) FROM tracks")" = 0 ] || fail "a path is listed twice"
# The re-scan after the locate has had its say (the retagged title is stored) before the rows are
# read for the last time.
rescanned() { [ "$(query "SELECT COUNT(*) FROM tracks WHERE title = 'Alb I 2, retagged'")" = 1 ]; }
until_true 60 rescanned || fail "the re-scan after locating never stored the retagged title"
nest_count() { query "SELECT COUNT(*) FROM tracks WHERE path LIKE '%/Alb _/1.flac'"; }
two_rows() { [ "$(nest_count)" = 2 ]; }
until_true 60 two_rows || fail "sqlite3 reads $(nest_count) rows of the two files"
[ "$(nest_rows)" = "$rows_before" ] || fail "the moved rows changed ids, plays or ratings: $rows_before became $(nest_rows)"
inner_folders="$(query "SELECT group_concat(DISTINCT library_folder_id) FROM tracks WHERE path LIKE '$work/music/Moved/Inner/%'")"
[ "$inner_folders" = "$inner_id" ] || fail "after the re-scan the inner folder's tracks have library_folder_id $inner_folders, not its own $inner_id"
read_bus row Inner
click_at 1
read_bus tile "Alb I"
echo "a moved folder holding a registered one, located: both moved, no path twice, ids, plays and ratings kept ($rows_before), the inner folder keeps its tracks and its page lists Alb I"

kill -TERM "$kavro_pid"
wait "$kavro_pid" 2>/dev/null || true
kavro_pid=""
echo "PASS library-files: imports copy and re-encode with lineage, killed imports leave only whole files, removals keep or delete files as the sheet says, a moved folder with a registered one inside is located with its rows"
