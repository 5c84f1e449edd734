#!/usr/bin/env bash
# Times adding a large folder in the running app on two cores, alone and beside another busy program,
# the way a user adds music: kavro under a private X server (Xvfb, openbox, its own home and
# accessibility bus) pinned to CORES, "Choose a folder…" on the empty library's Home clicked and the
# folder typed into the picker (xdotool), timed from the picker's Return to the moment sqlite3 counts
# every file's row. Three rounds on idle cores alternate with three beside "stress-ng --cpu 1" pinned
# to the same cores; each round's library is new, and after each its count must equal the files and
# PRAGMA integrity_check read ok. Prints "live_scan_idle_s", "live_scan_beside_hog_s" (medians) and
# "live_scan_beside_hog_to_idle_ratio" (goal <= 1.3); each round on stderr.
# A timing run, not a check: run it by hand, one at a time with the other benches, the rest of the
# script off the app's cores, e.g.
#   flock /tmp/kavro-bench.lock taskset -c 2-14 tools/live-scan-beside-hog.sh build 20000 0,1
# Usage: tools/live-scan-beside-hog.sh [BUILD_DIR] [FILES] [CORES]   (default build/, 20000, 0,1)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
# Kept in the environment: the private bus runs the script again with the build folder alone.
export LIVE_SCAN_FILES="${LIVE_SCAN_FILES:-${2:-20000}}" LIVE_SCAN_CORES="${LIVE_SCAN_CORES:-${3:-0,1}}"
files="$LIVE_SCAN_FILES"
cores="$LIVE_SCAN_CORES"

. "$root/tools/private-desktop.sh"
check_fail live-scan-beside-hog kavro reader
check_needs "$build/kavro" Xvfb openbox xdotool wmctrl sqlite3 stress-ng taskset python3-pyatspi python3-mutagen ffmpeg
check_in_private_bus LIVE_SCAN_IN_BUS
check_workdir kavro_pid hog_pid reader_pid launcher_pid wm_pid xvfb_pid
. "$root/tools/poll.sh"

music="$work/music/Added"
echo "making $files files…" >&2
/usr/bin/python3 "$root/tools/make-tag-fixtures.py" --library "$music" "$files" >"$work/fixtures.log" 2>&1 \
  || fail "the files could not be made: $(tail -n 3 "$work/fixtures.log")"
start_a11y_desktop "$work" 1251 1300

window() { xdotool search --onlyvisible --name '^Kavro' | head -n 1; }
window_shown() { [ -n "$(window)" ]; }
picker_focused() {
  local dialog
  dialog="$(xdotool search --onlyvisible --name '^Choose a Folder$' 2>/dev/null | head -n 1)"
  [ -n "$dialog" ] && [ "$(xdotool getwindowfocus 2>/dev/null)" = "$dialog" ]
}
# The button's centre through the accessibility bus (the library files check's reader).
button_centre() {
  /usr/bin/python3 "$root/tools/library-files-reader.py" button Kavro "$1" >"$work/step.txt" 2>>"$work/reader.log" &
  reader_pid=$!
  wait "$reader_pid" || { reader_pid=""; fail "no button '$1' in the window: $(tail -n 3 "$work/step.txt")"; }
  reader_pid=""
  tail -n 1 "$work/step.txt"
}
now() { date +%s.%N; }

# add_folder idle|hog: one add into a new library; sets seconds.
add_folder() {
  rm -rf "$XDG_DATA_HOME" "$XDG_CACHE_HOME"
  seed_private_settings "firstLibraryFolderImportChoiceRecorded=true:bool" "libraryImportCopyToMediaFolder=false:bool"
  taskset -c "$cores" "$build/kavro" >>"$work/kavro.log" 2>&1 &
  kavro_pid=$!
  until_true 90 window_shown || fail "the main window never showed"
  size_window "$(window)" 1280 800 || fail "the window did not take 1280x800"
  local at
  at="$(button_centre "Choose a folder…")"
  if [ "$1" = hog ]; then
    # Another program on the app's cores, at the same priority, as a user's would be.
    taskset -c "$cores" stress-ng --cpu 1 --taskset "$cores" --timeout 600 >/dev/null 2>&1 &
    hog_pid=$!
  fi
  # shellcheck disable=SC2086 # "X Y"
  xdotool mousemove $at click 1
  until_true 30 picker_focused || fail "no folder picker opened from Choose a folder…"
  xdotool type --delay 10 "$music"
  local database="" started stored
  started="$(now)"
  xdotool key Return
  library_made() { database="$(find "$XDG_DATA_HOME" -name library.sqlite 2>/dev/null | head -n 1)"; [ -n "$database" ]; }
  until_true 60 library_made || fail "no library file appeared under $XDG_DATA_HOME"
  all_stored() { [ "$(sqlite3 -batch "$database" "SELECT COUNT(*) FROM tracks" 2>/dev/null)" = "$files" ]; }
  until_true 600 all_stored || fail "the $1 add stored $(sqlite3 -batch "$database" "SELECT COUNT(*) FROM tracks") of $files tracks"
  stored="$(now)"
  stop_started "$hog_pid"
  hog_pid=""
  kill -TERM "$kavro_pid"
  wait "$kavro_pid" 2>/dev/null || true
  kavro_pid=""
  [ "$(sqlite3 -batch "$database" "SELECT COUNT(*) FROM tracks")" = "$files" ] || fail "after the $1 add the library holds $(sqlite3 -batch "$database" "SELECT COUNT(*) FROM tracks") tracks, not $files"
  [ "$(sqlite3 -batch "$database" "PRAGMA integrity_check")" = ok ] || fail "after the $1 add the library fails its integrity check"
  seconds="$(awk "BEGIN { print $stored - $started }")"
}

idle=()
hog=()
for round in 1 2 3; do
  add_folder idle
  idle+=("$seconds")
  echo "idle round $round: $files tracks stored in ${idle[-1]} s" >&2
  add_folder hog
  hog+=("$seconds")
  echo "hog round $round: $files tracks stored in ${hog[-1]} s beside stress-ng --cpu 1 on cores $cores" >&2
done
median() { printf '%s\n' "$@" | sort -g | sed -n 2p; }
idle_s="$(median "${idle[@]}")"
hog_s="$(median "${hog[@]}")"
printf 'live_scan_idle_s: %.2f (%d files, cores %s)\n' "$idle_s" "$files" "$cores"
printf 'live_scan_beside_hog_s: %.2f (%d files, beside stress-ng --cpu 1 on the same cores)\n' "$hog_s" "$files"
printf 'live_scan_beside_hog_to_idle_ratio: %.2f (%d files)\n' "$(awk "BEGIN { print $hog_s / $idle_s }")" "$files"
