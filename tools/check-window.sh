#!/usr/bin/env bash
# End-to-end check of the main window under a private X server (Xvfb) with a real window manager
# (openbox): closing the window hides it and keeps the process, a second launch brings it back and
# exits (also when it was minimised: xwininfo reads it viewable again), a relaunch after Ctrl+Q puts
# the window where it was, and the session record tells a killed session from one ended by Ctrl+Q
# or SIGTERM. On a 48-album library the Albums grid's first row fills the window (the app's geometry
# probe against xdotool's frame) at 780x520, maximised, after a minimise and restore, at 1100 and
# after a move, and the Genres list's albums column is its viewport's width, inside the window,
# after a move and edge resizes. Runs with a private home, so the user's
# settings are never touched.
# Usage: tools/check-window.sh [BUILD_DIR] (default build/).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
kavro="$build/kavro"

. "$root/tools/private-desktop.sh"
check_fail window kavro
check_needs "$kavro" Xvfb openbox wmctrl xdotool xwininfo jq sqlite3

check_workdir kavro_pid wm_pid xvfb_pid

. "$root/tools/poll.sh"

# The X server and the window manager come from the harness; the homes are this check's own (no
# session bus, no settings seeded).
start_private_xvfb 91 140 "$work/xvfb.log" || fail "$desktop_failure"
start_private_wm "$work/openbox.log" || fail "$desktop_failure"

mkdir -p "$work/home" "$work/run"
chmod 700 "$work/run"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
export XDG_RUNTIME_DIR="$work/run" QT_QPA_PLATFORM=xcb
# No sound server and no session bus: the app warns and carries on.
export PULSE_SERVER="unix:$work/no-pulse" DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus"

launch() { "$kavro" >>"$work/kavro.log" 2>&1 & kavro_pid=$!; }
diagnostics="$XDG_DATA_HOME/Kavro/Diagnostics"
marker_clean() { jq -e '.cleanShutdown == true and has("cleanShutdownAt")' "$diagnostics/last_launch.json" >/dev/null; }
# The newest session start's detail KEY.
started_detail() { jq -r "[.[] | select(.name == \"app.sessionStarted\")] | last | .details.$1" "$diagnostics/breadcrumbs.json"; }
stop_with() {
  kill "-$1" "$kavro_pid"
  until_true 10 bash -c "! kill -0 $kavro_pid" || fail "SIG$1 did not end the process"
  wait "$kavro_pid" 2>/dev/null || true
  kavro_pid=""
}
visible_window() { xdotool search --onlyvisible --name '^Kavro($| — )' | head -n 1; }
is_visible() { [ -n "$(visible_window)" ]; }
is_hidden() { [ -z "$(visible_window)" ]; }
alive() { kill -0 "$kavro_pid" 2>/dev/null; }
geometry() { xdotool getwindowgeometry --shell "$(visible_window)" | grep -E '^(X|Y|WIDTH|HEIGHT)=' | tr '\n' ' '; }

launch
until_true 20 is_visible || fail "the main window never showed"
# The window's thread runs on the short scheduling slice it asks for (kept per thread from 6.12;
# the kernel shows it where it is built with its scheduler debug file).
sched="/proc/$kavro_pid/task/$kavro_pid/sched"
if printf '6.12\n%s\n' "$(uname -r | cut -d- -f1)" | sort -V -C && grep -q '^se\.slice' "$sched" 2>/dev/null; then
  slice="$(awk '$1 == "se.slice" { print $3 }' "$sched")"
  [ "$slice" = 300000 ] || fail "the window's thread runs on a scheduling slice of ${slice:-?} ns, not 300000"
fi

wmctrl -c Kavro
until_true 10 is_hidden || fail "closing the window did not hide it"
sleep 0.5
alive || fail "closing the window ended the process"

"$kavro" >>"$work/kavro.log" 2>&1 || fail "the second launch did not exit cleanly"
until_true 10 is_visible || fail "a second launch did not show the hidden window"
alive || fail "the first instance is gone"

# A minimised window is still "visible" to Qt: a second launch must map it again all the same.
window="$(visible_window)"
viewable() { xwininfo -id "$window" | grep -q 'Map State: IsViewable'; }
xdotool windowminimize "$window"
until_true 10 bash -c "! xwininfo -id $window | grep -q 'Map State: IsViewable'" || fail "the window did not minimise"
"$kavro" >>"$work/kavro.log" 2>&1 || fail "the second launch over a minimised window did not exit cleanly"
until_true 10 viewable || fail "a second launch left the minimised window unmapped: $(xwininfo -id "$window" | grep 'Map State')"

# Somewhere the window would not open by itself, then quit with Ctrl+Q.
wmctrl -r Kavro -e 0,160,120,1040,700
sleep 1
before="$(geometry)"
window="$(visible_window)"
# Keys go to the focused window through XTEST, as typed.
xdotool windowactivate --sync "$window" >/dev/null 2>&1 || xdotool windowfocus --sync "$window" >/dev/null 2>&1 || true
xdotool key ctrl+q
until_true 10 bash -c "! kill -0 $kavro_pid" || fail "Ctrl+Q did not quit"
wait "$kavro_pid" || fail "the quit did not end with status 0"
kavro_pid=""
grep -q 'kavro.mainWindow.frame' -r "$XDG_CONFIG_HOME" || fail "no frame was stored"
marker_clean || fail "Ctrl+Q left no clean-shutdown mark"

launch
until_true 20 is_visible || fail "the relaunched window never showed"
sleep 1
after="$(geometry)"
[ "$before" = "$after" ] || fail "the relaunch moved the window: before $before, after $after"

# SIGTERM takes the same terminate path.
kill -TERM "$kavro_pid"
until_true 10 bash -c "! kill -0 $kavro_pid" || fail "SIGTERM did not quit"
wait "$kavro_pid" || fail "SIGTERM did not end with status 0"
kavro_pid=""
marker_clean || fail "SIGTERM left no clean-shutdown mark"

# A killed session is reported unclean by the next launch, with how long it ran before.
launch
until_true 20 is_visible || fail "the window never showed before the kill"
[ "$(started_detail previousCleanShutdown)" = true ] || fail "the launch after SIGTERM saw an unclean session"
sleep 1
stop_with KILL
jq -e '.cleanShutdown == false' "$diagnostics/last_launch.json" >/dev/null || fail "the killed session's marker is not left running"
launch
until_true 20 is_visible || fail "the window never showed after the kill"
[ "$(started_detail previousCleanShutdown)" = false ] || fail "the launch after kill -9 did not see an unclean session"
duration="$(started_detail previousUncleanDurationSeconds)"
awk -v d="$duration" 'BEGIN { exit !(d >= 1 && d < 120) }' || fail "unclean duration '$duration' is not the killed session's run time"

# Another session of the same user (its own runtime folder) starts its own instance rather than
# raising this one's window.
mkdir -p "$work/home2" "$work/run2"
chmod 700 "$work/run2"
HOME="$work/home2" XDG_CONFIG_HOME="$work/home2/.config" XDG_DATA_HOME="$work/home2/.local/share" XDG_RUNTIME_DIR="$work/run2" \
  "$kavro" >>"$work/kavro2.log" 2>&1 &
second_pid=$!
kavro_pid="$kavro_pid $second_pid"
two_windows() { [ "$(xdotool search --onlyvisible --name '^Kavro($| — )' | wc -l)" -ge 2 ]; }
until_true 20 two_windows || fail "a launch under another runtime folder did not open its own window"
kill -0 "$second_pid" 2>/dev/null || fail "the launch under another runtime folder exited"
kill -TERM "$second_pid"
until_true 10 bash -c "! kill -0 $second_pid" || fail "SIGTERM did not end the second instance"
wait "$second_pid" || fail "the second instance did not end with status 0"
kavro_pid="${kavro_pid% $second_pid}"
stop_with TERM

# A library from before folders were registered: the settings hold only the old single-folder
# token (the folder's path, device and inode, as the settings store writes bytes). At launch the
# folder is registered and scanned, and the token goes.
library="$(demo_library "$build" 48)"
mkdir -p "$work/home3/.config/Kavro" "$work/run3"
chmod 700 "$work/run3"
export HOME="$work/home3" XDG_CONFIG_HOME="$work/home3/.config" XDG_DATA_HOME="$work/home3/.local/share" XDG_RUNTIME_DIR="$work/run3"
settings="$XDG_CONFIG_HOME/Kavro/Kavro.conf"
/usr/bin/python3 - "$library" "$settings" <<'PY'
import json, os, sys
folder, path = os.path.realpath(sys.argv[1]), sys.argv[2]
st = os.stat(folder)
token = json.dumps({"kind": "kavro.folderAccess", "version": 1, "path": folder,
                    "device": str(st.st_dev), "inode": str(st.st_ino)}, separators=(",", ":"))
value = "@ByteArray(" + token + ")"
with open(path, "w") as out:
    # The widget's first-launch card would cover the window the check clicks into.
    out.write("[General]\nfeatureSpotlightSeenIDs=playbackFlowWidget, trackAnalysis\ngenresBrowseViewMode=list\n")
    out.write("libraryFolderBookmarks=\"" + value.replace("\\", "\\\\").replace('"', '\\"') + "\"\n")
    out.write("\n[KavroValueTypes]\nfeatureSpotlightSeenIDs=stringList\nlibraryFolderBookmarks=bytes\n")
PY
database="$XDG_DATA_HOME/Kavro/library.sqlite"
geometry="$work/geometry.sh"
KAVRO_GEOMETRY_PROBE_FILE="$geometry" "$kavro" >>"$work/kavro3.log" 2>&1 &
kavro_pid=$!
label="$(basename "$library")"
# Not before kavro made the file: the shell would leave an empty one, which kavro sets aside as damaged.
folder_tracks() { [ -s "$database" ] && sqlite3 "$database" "SELECT COUNT(*) FROM tracks t JOIN library_folders f ON f.id = t.library_folder_id WHERE f.label = '$label';" 2>/dev/null; }
migrated() { [ "$(folder_tracks)" -ge 96 ] && ! grep -q '^libraryFolderBookmarks=' "$settings"; }
until_true 90 migrated || fail "the old folder token was not migrated: $(sqlite3 "$database" 'SELECT id, label, path_prefix FROM library_folders;' 2>&1); tracks $(folder_tracks); $(grep -c libraryFolderBookmarks "$settings") token lines left"
[ "$(sqlite3 "$database" "SELECT COUNT(*) FROM library_folders WHERE label = '$label';")" = 1 ] || fail "the old folder is registered more than once"

# The window title carries the status line: Albums, then Songs. (A scan no longer moves the user,
# so Albums is chosen from the sidebar.)
any_window() { xdotool search --onlyvisible --name '^Kavro($| — )' | head -n 1; }
until_true 20 any_window || fail "the migrated library's window never showed"
win="$(any_window)"
xdotool windowactivate --sync "$win" >/dev/null 2>&1 || true
active_title() { xdotool getactivewindow getwindowname 2>/dev/null; }
probe() { [ -f "$geometry" ] || return 1; unset SIDEBAR_SONGS_X SIDEBAR_GENRES_X SIDEBAR_ALBUMS_X SLIDER_SHOWN; . "$geometry"; (( $1 )); }
set +u
# click_row ROW COMMAND...: clicks the sidebar's ROW (ALBUMS, SONGS) where the probe last put it until
# COMMAND holds: on two busy cores a click can land while the window is still taking its activation
# or laying the sidebar out, and choosing the section shown again changes nothing.
click_row() {
  local row=$1 try; shift
  for try in 1 2 3 4 5; do
    until_true 20 probe "SIDEBAR_${row}_X > 0" || return 1
    local x="SIDEBAR_${row}_X" y="SIDEBAR_${row}_Y"
    xdotool mousemove "${!x}" "${!y}" sleep 0.2 click 1
    try_for 10 "$@" && return 0
  done
  return 1
}
titled() { [ "$(active_title)" = "$1" ]; }
click_row ALBUMS titled 'Kavro — 48 albums' || fail "the title of the Albums surface reads '$(active_title)'"
tracks="$(sqlite3 "$database" 'SELECT COUNT(*) FROM tracks;')"
songs_titled() { [[ "$(active_title)" == "Kavro — $tracks tracks"* ]]; }
click_row SONGS songs_titled || fail "the Songs title reads '$(active_title)', not $tracks tracks"

# Back on Albums, a drag of the tile-size slider is stored as the album tile size.
click_row ALBUMS probe 'SLIDER_SHOWN == 1' || fail "the tile-size slider never showed over the Albums grid"
before="$(sed -n 's/^albumGridPreferredTileSize=//p' "$settings")"
xdotool mousemove "$SLIDER_HANDLE_X" "$SLIDER_HANDLE_Y" mousedown 1 mousemove_relative 10 0 mousemove_relative 20 0 \
  mousemove_relative 20 0 sleep 0.2 mouseup 1
stored() { local now; now="$(sed -n 's/^albumGridPreferredTileSize=//p' "$settings")"; [ -n "$now" ] && [ "$now" != "$before" ]; }
until_true 20 stored || fail "dragging the slider stored no new album tile size (was '$before')"
size="$(sed -n 's/^albumGridPreferredTileSize=//p' "$settings")"
awk -v s="$size" 'BEGIN { exit !(s > 160 && s <= 400) }' || fail "the stored tile size $size is not a larger one"

# The grid packs to its own window's width whatever the window manager did to it: the first row
# ends less than a tile before the window's right edge (xdotool reads the frame), never past it.
unset X Y WIDTH HEIGHT
grid_fits() {
  [ -f "$geometry" ] || return 1
  unset TILE_SHOWN ROW0_END_X TILE_WIDTH
  . "$geometry"
  [ "${TILE_SHOWN:-0}" = 1 ] || return 1
  eval "$(xdotool getwindowgeometry --shell "$win")"
  gap=$(( X + WIDTH - (ROW0_END_X - 6) ))
  (( gap >= 0 && gap < TILE_WIDTH + 64 ))
}
grid_report() { echo "the first row ends at $((ROW0_END_X - 6)) with ${TILE_WIDTH}-px tiles in a window at x=$X, $WIDTH wide"; }
viewable() { xwininfo -id "$win" | grep -q 'Map State: IsViewable'; }
# width_is TEST: the window's width as xdotool reads it passes the arithmetic test, e.g. '> 1800'.
width_is() { eval "$(xdotool getwindowgeometry --shell "$win")"; (( WIDTH $1 )); }
wmctrl -i -r "$win" -b remove,maximized_vert,maximized_horz
xdotool windowsize "$win" 780 520
until_true 20 width_is '== 780' || fail "the window did not take 780 px: $(xdotool getwindowgeometry "$win")"
until_true 20 grid_fits || fail "at 780x520 $(grid_report)"
wmctrl -i -r "$win" -b add,maximized_vert,maximized_horz
until_true 20 width_is '> 1800' || fail "the window did not maximise: $(xdotool getwindowgeometry "$win")"
until_true 20 grid_fits || fail "after a maximise $(grid_report)"
maximised_width=$WIDTH
xdotool windowminimize "$win"
until_true 10 bash -c "! xwininfo -id $win | grep -q 'Map State: IsViewable'" || fail "the window did not minimise"
wmctrl -i -a "$win"
until_true 10 viewable || fail "the minimised window was not restored"
until_true 20 grid_fits || fail "after a minimise and restore $(grid_report)"
wmctrl -i -r "$win" -b remove,maximized_vert,maximized_horz
xdotool windowsize "$win" 1100 700
until_true 20 width_is '== 1100' || fail "the window did not take 1100 px: $(xdotool getwindowgeometry "$win")"
until_true 20 grid_fits || fail "at 1100x700 $(grid_report)"
left=$X
xdotool windowmove "$win" $((X + 40)) "$Y"
moved() { eval "$(xdotool getwindowgeometry --shell "$win")"; (( X != left )); }
until_true 20 moved || fail "the window did not move from x=$left"
until_true 20 grid_fits || fail "after a move by 40 px $(grid_report)"
echo "the grid fits the window at 780x520, maximised ($maximised_width), after a minimise and restore, at 1100 and after a move"

# Genres as a list: the albums column is exactly its viewport's width and ends inside the window,
# after a move and after edge resizes from 1000 to 1250 and back to 1100.
genres_fit() {
  [ -f "$geometry" ] || return 1
  unset GENRES_SHOWN GENRES_VIEWPORT_RIGHT GENRES_VIEWPORT_WIDTH GENRES_CONTENT_WIDTH
  . "$geometry"
  [ "${GENRES_SHOWN:-0}" = 1 ] || return 1
  eval "$(xdotool getwindowgeometry --shell "$win")"
  (( GENRES_VIEWPORT_WIDTH > 200 && GENRES_CONTENT_WIDTH == GENRES_VIEWPORT_WIDTH && GENRES_VIEWPORT_RIGHT <= X + WIDTH ))
}
genres_report() { echo "the Genres column is ${GENRES_CONTENT_WIDTH:-?} wide in a ${GENRES_VIEWPORT_WIDTH:-?}-px viewport ending at ${GENRES_VIEWPORT_RIGHT:-?}, the window at x=$X, $WIDTH wide"; }
# The probe's points can lag the move just made: a click that missed is made again where the row is.
genres_shown() { probe 'SIDEBAR_GENRES_X > 0' && [ "$(sed -n 's/^GENRES_SHOWN=//p' "$geometry")" = 1 ]; }
for attempt in 1 2 3 4; do
  until_true 20 probe 'SIDEBAR_GENRES_X > 0' || fail "the sidebar shows no Genres row"
  xdotool mousemove "$SIDEBAR_GENRES_X" "$SIDEBAR_GENRES_Y" sleep 0.2 click 1
  try_for 5 genres_shown && break
done
until_true 20 genres_fit || fail "on Genres $(genres_report)"
left=$X
xdotool windowmove "$win" $((X + 40)) "$Y"
until_true 20 moved || fail "the window did not move from x=$left"
until_true 20 genres_fit || fail "after a move $(genres_report)"
for width in 1000 1250 1100; do
  xdotool windowsize "$win" "$width" 700
  until_true 20 width_is "== $width" || fail "the window did not take $width px: $(xdotool getwindowgeometry "$win")"
  until_true 20 genres_fit || fail "at $width px $(genres_report)"
done
echo "the Genres column fits its viewport after a move and at 1000, 1250 and 1100 px"
set -u
stop_with TERM

# Every label's size is valid: Qt says so on standard error when one is not.
! grep -h 'QFont::setPointSize' "$work/kavro.log" "$work/kavro2.log" "$work/kavro3.log" || fail "a font was given an invalid size at start-up"
echo "PASS window: close hides, a second launch reopens, the frame survives a relaunch ($after); kill -9 reads unclean after ${duration} s, Ctrl+Q and SIGTERM clean; a second runtime folder runs its own instance; the old folder token migrated ($(folder_tracks) tracks), the title tells 48 albums and $tracks tracks, the slider stored $size"
