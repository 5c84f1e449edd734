#!/usr/bin/env bash
# Library jobs killed with kill -9 at seeded moments, on the real kavro (private X server, session
# and accessibility buses, home): an import of a linked folder into the Kavro Library copied as it
# is or re-encoded to AAC, and a permanent removal of the imported album. Each seed picks the job
# and the moment: before the n-th copy takes its name (strace holds each rename a little so the
# kill lands inside the run), while the n-th re-encoded copy's cover is embedded, once the copies
# have rows but are not yet tied, or after the n-th file of a removal went. After the next launch:
#   - no hidden .kavro-part-* file nor a tag writer's kavro-metadata-* file is left under the
#     Kavro Library (find);
#   - every audio file under the Kavro Library has a row tied to its source (find against sqlite3),
#     or the launch names the import ("The import of “Field Notes” was interrupted: N of M songs
#     were copied.", AT-SPI) with N the copies on disk; the seed's Resume then ties all M, or its
#     Remove the copies leaves no copy and no row;
#   - no row lists a file that is gone, and a removal cut short says so (AT-SPI).
# A failure names its seed, job and moment; run the script with that seed to replay it.
# Usage: tools/library-damage-kills.sh [BUILD_DIR] [SEED...] (default build/, seeds 1 to 5). The
# whole run has 600 s (KAVRO_LIBRARY_KILLS_LIMIT), then everything it started is stopped.
set -euo pipefail
if [ -z "${KAVRO_LIBRARY_KILLS_TIMED:-}" ]; then
  KAVRO_LIBRARY_KILLS_TIMED=1 exec timeout -k 15 "${KAVRO_LIBRARY_KILLS_LIMIT:-600}" "$0" "$@"
fi
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
# The seeds reach the run inside the private bus, which is given the build folder alone.
[ "$#" -le 1 ] || export KAVRO_LIBRARY_KILLS_SEEDS="${*:2}"
read -r -a seeds <<<"${KAVRO_LIBRARY_KILLS_SEEDS:-1 2 3 4 5}"
seeder="$build/tools/library-seed/kavro-library-seed"
launcher=/usr/libexec/at-spi-bus-launcher
reader="$root/tools/fix-metadata-reader.py"
places="$root/tools/library-files-reader.py"

. "$root/tools/private-desktop.sh"
check_fail "library damage kills" reader kavro strace
check_needs "$build/kavro" "$seeder" "$launcher" Xvfb openbox wmctrl xdotool dbus-run-session ffmpeg sqlite3 \
  inotifywait strace python3-pyatspi
check_in_private_bus KAVRO_LIBRARY_KILLS_CHECK_BUS

. "$root/tools/poll.sh"
check_workdir killer_pid strace_pid watch_pid reader_pid kavro_pid wm_pid launcher_pid xvfb_pid

# Field Notes: six songs of one album and its cover, a linked folder of the seeded library.
songs=6
album="$work/music/Field Notes"
mkdir -p "$album"
for n in $(seq 1 "$songs"); do
  ffmpeg -nostdin -v error -f lavfi -i "sine=frequency=$((300 + n * 40)):duration=1.5:sample_rate=44100" \
    -metadata artist=Wren -metadata album_artist=Wren -metadata album="Field Notes" -metadata title="Note $n" \
    -metadata track="$n" -c:a libmp3lame -b:a 96k "$album/0$n Note.mp3"
done
ffmpeg -nostdin -v error -f lavfi -i "color=c=green:s=64x64" -frames:v 1 "$album/folder.jpg"

start_a11y_desktop "$work" 1251 1300
"$seeder" "$work/music/Field Notes" >"$work/seed.log" 2>&1 || { cat "$work/seed.log"; fail "seeding the library failed"; }
database="$(sed -n 's/^indexed .* into //p' "$work/seed.log" | sed 's|^file://||')"
[ -f "$database" ] || fail "the seeded library file is not at '$database'"
managed="$(dirname "$database")/Kavro Library/Music"
query() { sqlite3 -batch "$database" "$1"; }
mkdir -p "$managed"

current=""
# fail_seed REASON: the check's fail, naming the seed to replay.
fail_seed() { fail "seed $current: $1 (replay: tools/library-damage-kills.sh BUILD_DIR ${current%% *})"; }
# A copy's part file and the tag writer's temporary file (the cover embedded) are leftovers, never copies.
audio_under() {
  find "$managed" -type f \( -name '*.mp3' -o -name '*.m4a' \) ! -name '.*' ! -name 'kavro-metadata-*' ! -name 'kavro-mp3-id3-*' | sort
}
parts_under() { find "$managed" \( -name '.kavro-part-*' -o -name 'kavro-metadata-*' -o -name 'kavro-mp3-id3-*' \); }
no_parts() { [ -z "$(parts_under)" ]; }
# Files under the Kavro Library without a row tied to its source.
untied() {
  local file
  while IFS= read -r file; do
    [ "$(query "SELECT COUNT(*) FROM tracks WHERE path = '${file//\'/\'\'}' AND origin_track_id IS NOT NULL")" = 1 ] || echo "$file"
  done < <(audio_under)
}
all_tied() { [ -z "$(untied)" ]; }
# Rows whose file is not there.
rows_without_files() {
  local path
  while IFS= read -r path; do
    [ -z "$path" ] || [ -f "$path" ] || echo "$path"
  done < <(query "SELECT path FROM tracks ORDER BY path")
}
copies_rows() { query "SELECT COUNT(*) FROM tracks WHERE path LIKE '$managed/%'"; }

launch() {
  start_kavro_window "$build" "$work"
  cat "$work/kavro.log" >>"$work/kavro-all.log" 2>/dev/null || true
}
quit_kavro() {
  if [ -n "$kavro_pid" ]; then
    kill "$kavro_pid" 2>/dev/null || true
    wait "$kavro_pid" 2>/dev/null || true
  fi
  kavro_pid=""
}
# The state each seed starts from: the linked album alone, nothing in the Kavro Library.
reset_library() {
  quit_kavro
  find "$managed" -mindepth 1 -delete
  query "DELETE FROM tracks WHERE path LIKE '$managed/%'"
  rm -f "$(dirname "$database")/removal-journal.json"
}
settings() {
  seed_private_settings "firstLibraryFolderImportChoiceRecorded=true:bool" "libraryImportCopyToMediaFolder=true:bool" \
    "libraryImportOrganizeFiles=false:bool" "libraryImportUseEncoder=$1:bool"
}
# press READER MODE NAME BUTTON: finds the control over AT-SPI and clicks it with BUTTON.
press() {
  read_with "$1" "$work" "$2" "$3"
  xdotool mousemove $(tail -n 1 "$work/step.txt") sleep 0.2 click "$4"
}
import_album() {
  press "$places" row "Field Notes" 3
  press "$places" menuitem "Import to Kavro Library" 1
}
# hold SYSCALLS: strace holds each of kavro's SYSCALLS 0.3 s, so a kill lands between two files.
hold() {
  strace -f -e trace="$1" -e inject="$1":delay_enter=300000 -o /dev/null -p "$kavro_pid" 2>"$work/strace.log" &
  strace_pid=$!
  attached() { grep -q "attached" "$work/strace.log"; }
  until_true 30 attached || fail_seed "strace did not attach to kavro"
}
# watch_then_kill EVENTS COUNT: kill -9 kavro once COUNT EVENTS happened to songs under the Kavro
# Library (not to the journal, nor to the cover, which QFile::copy renames into place too). EVENTS
# "embed" kills once the COUNT-th copy's cover is being embedded (the tag writer's file made).
watch_then_kill() {
  : >"$work/watch.err"
  inotifywait -m -r -e "${1/embed/create}" --format '%e %f' "$managed" >"$work/events.txt" 2>"$work/watch.err" &
  watch_pid=$!
  watching() { grep -q "Watches established" "$work/watch.err"; }
  until_true 30 watching || fail_seed "inotifywait set no watch on the Kavro Library"
  (
    # A part file's creation starts a copy; a song's own name arriving ends one.
    songs_seen() {
      if [ "$1" = create ]; then grep -c '^CREATE \.kavro-part-' "$work/events.txt" || true
      elif [ "$1" = embed ]; then grep -c '^CREATE kavro-metadata-' "$work/events.txt" || true
      else grep -E ' [^.][^/]*\.(mp3|m4a)$' "$work/events.txt" | grep -c . || true; fi
    }
    until [ "$(songs_seen "$1")" -ge "$2" ]; do
      kill -0 "$kavro_pid" 2>/dev/null || exit 1
      sleep 0.002
    done
    kill -9 "$kavro_pid"
  ) &
  killer_pid=$!
}
# kill_when_rows_untied: kill -9 kavro once a copy has its row and none is tied yet.
kill_when_rows_untied() {
  /usr/bin/python3 - "$database" "$kavro_pid" "$managed/" <<'PY' &
import os, signal, sqlite3, sys, time
db = sqlite3.connect("file:" + sys.argv[1] + "?mode=ro", uri=True, timeout=5)
deadline = time.monotonic() + 120
while time.monotonic() < deadline:
    try:
        rows, tied = db.execute("SELECT COUNT(*), COUNT(origin_track_id) FROM tracks WHERE substr(path, 1, length(?)) = ?",
                                (sys.argv[3], sys.argv[3])).fetchone()
        if rows > 0 and tied == 0:
            os.kill(int(sys.argv[2]), signal.SIGKILL)
            sys.exit(0)
        if tied > 0:
            sys.exit(3)
    except sqlite3.OperationalError:
        pass
    time.sleep(0.001)
sys.exit(1)
PY
  killer_pid=$!
}
# after_kill: waits for kavro to be gone and stops the helpers.
after_kill() {
  local status=0
  wait "$killer_pid" || status=$?
  killer_pid=""
  wait "$kavro_pid" 2>/dev/null || true
  kavro_pid=""
  stop_started "$strace_pid" "$watch_pid"
  strace_pid="" watch_pid=""
  return "$status"
}

# judge_import: the launch after a killed import finishes it, or names it with the copies on disk.
judge_import() {
  launch
  # Either every copy gets its tied row, or the import is named: whichever comes first.
  /usr/bin/python3 "$reader" text Kavro "The import of " >"$work/named.txt" 2>&1 &
  reader_pid=$!
  settled() { all_tied && no_parts && [ -n "$(audio_under)" ]; }
  named() { ! kill -0 "$reader_pid" 2>/dev/null; }
  until_true 150 eval 'settled || named' || fail_seed "after the launch $(untied | wc -l) copies have no tied row and nothing names the import"
  if settled && ! named; then
    stop_started "$reader_pid"
    reader_pid=""
    echo "seed $current: the launch finished the import: $(audio_under | wc -l) copies, each tied to its source"
  else
    wait "$reader_pid" || fail_seed "after the launch $(untied | wc -l) of $(audio_under | wc -l) copies have no tied row and nothing names the import ($(tail -n 1 "$work/named.txt"))"
    reader_pid=""
    local sentence on_disk
    sentence="$(head -n 1 "$work/named.txt")"
    on_disk="$(audio_under | wc -l)"
    [ "$sentence" = "The import of “Field Notes” was interrupted: $on_disk of $songs songs $([ "$on_disk" = 1 ] && echo was || echo were) copied." ] \
      || fail_seed "the launch says '$sentence' with $on_disk copies on disk"
    until_true 60 no_parts || fail_seed "part files stay: $(parts_under)"
    echo "seed $current: the launch says: $sentence"
    if [ $((RANDOM % 2)) = 0 ]; then
      press "$reader" button "Resume" 1
      resumed() { all_tied && [ "$(audio_under | wc -l)" = "$songs" ]; }
      until_true 150 resumed || fail_seed "after Resume $(audio_under | wc -l) copies, untied: $(untied | head -n 3)"
      echo "seed $current: Resume copied the rest: $songs copies, each tied to its source"
    else
      press "$reader" button "Remove the copies" 1
      taken_back() { [ -z "$(audio_under)" ] && [ "$(copies_rows)" = 0 ]; }
      until_true 60 taken_back || fail_seed "after Remove the copies $(audio_under | wc -l) copies and $(copies_rows) rows stay"
      echo "seed $current: Remove the copies left no copy and no row"
    fi
  fi
  no_parts || fail_seed "part files stay: $(parts_under)"
  local missing
  missing="$(rows_without_files)"
  [ -z "$missing" ] || fail_seed "rows list files that are gone: $(head -n 3 <<<"$missing")"
}

run_import_seed() {
  local reencode="$1" moment="$2" embed="${3:-0}"
  settings "$reencode"
  launch
  if [ "$moment" -lt "$songs" ]; then
    hold renameat2,rename
    if [ "$moment" = 0 ]; then watch_then_kill create 1
    elif [ "$reencode" = true ] && [ "$embed" = 1 ]; then watch_then_kill embed "$moment"
    else watch_then_kill moved_to "$moment"; fi
    import_album
    after_kill || fail_seed "the kill never came"
  else
    kill_when_rows_untied
    import_album
    after_kill || fail_seed "the copies were tied before the kill could land"
  fi
  echo "seed $current: killed with $(audio_under | wc -l) copies on disk, $(copies_rows) rows, $(parts_under | wc -l) part files"
  judge_import
}

run_removal_seed() {
  local moment="$1"
  settings false
  launch
  import_album
  until_true 150 eval 'all_tied && [ "$(audio_under | wc -l)" = "$songs" ]' || fail_seed "the import before the removal did not complete"
  press "$places" row Albums 1
  press "$places" tile "Field Notes" 3
  press "$places" menuitem "Remove Album…" 1
  read_with "$places" "$work" button "Remove permanently"
  hold unlink,unlinkat
  watch_then_kill delete "$moment"
  xdotool mousemove $(tail -n 1 "$work/step.txt") sleep 0.2 click 1
  after_kill || fail_seed "the kill never came"
  echo "seed $current: killed with $(audio_under | wc -l) copies on disk and $(copies_rows) rows"
  launch
  gone_rows_dropped() { [ -z "$(rows_without_files)" ]; }
  until_true 60 gone_rows_dropped || fail_seed "rows list files the removal deleted: $(rows_without_files | head -n 3)"
  read_with "$reader" "$work" text "Kavro was closed while it removed songs"
  echo "seed $current: the launch says: $(head -n 1 "$work/step.txt")"
  press "$reader" button "OK" 1
  no_parts || fail_seed "part files stay: $(parts_under)"
}

for seed in "${seeds[@]}"; do
  RANDOM="$seed"
  case $(((seed - 1) % 3)) in
    0) moment=$((RANDOM % (songs + 1))); current="$seed (import, copied, moment $moment)"; run_import_seed false "$moment" ;;
    1) moment=$((RANDOM % (songs + 1))); embed=$((RANDOM % 2))
       if [ "$embed" = 1 ] && [ "$moment" -ge 1 ] && [ "$moment" -lt "$songs" ]; then
         current="$seed (import, re-encoded, killed embedding the cover of copy $moment)"
       else embed=0; current="$seed (import, re-encoded, moment $moment)"; fi
       run_import_seed true "$moment" "$embed" ;;
    2) moment=$((1 + RANDOM % (songs - 1))); current="$seed (removal, after file $moment)"; run_removal_seed "$moment" ;;
  esac
  reset_library
done
echo "PASS library damage kills: seeds ${seeds[*]}: after each kill -9 the next launch finished or named the job, find agrees with sqlite3, no part file stayed"
