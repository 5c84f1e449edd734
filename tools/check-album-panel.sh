#!/usr/bin/env bash
# End-to-end check of an album opening in place in the Albums grid, driven with real pointer events:
# on a private X server with a window manager (Xvfb + openbox), a private session bus
# (dbus-run-session) and a private PulseAudio server with a null sink, the real kavro opens a seeded
# library of one four-song album in a 1280x800 window. xdotool drags the sidebar shut (with it shown,
# 1280 leaves the tiles too narrow for the panel to open in place), clicks the album's tile, and
# double-clicks the panel's third row: playerctl names that song. A click on the second row's third
# star stores a rating of 3 (read back with sqlite3). The rows are painted, so where to click comes
# from the app itself: started with KAVRO_GEOMETRY_PROBE_FILE, it writes the live widgets' screen
# positions there. Runs with a private home; stops everything it started on every path.
# Usage: tools/check-album-panel.sh [BUILD_DIR] (default build/).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"

. "$root/tools/private-desktop.sh"
check_fail "album panel" geometry=geometry.sh kavro
check_needs "$build/kavro" "$build/tools/library-seed/kavro-library-seed" Xvfb openbox wmctrl \
  xdotool dbus-run-session playerctl pulseaudio pactl sqlite3 ffmpeg python3-mutagen
check_in_private_bus KAVRO_ALBUM_PANEL_CHECK_BUS

. "$root/tools/poll.sh"
. "$root/tools/pulse-private.sh"
check_workdir kavro_pid wm_pid pulse_private_stop xvfb_pid

# One album of four songs, tagged in order; long enough to still play when playerctl asks.
library="$work/music/Probe Album"
mkdir -p "$library"
titles=("First Light" "Second Wind" "Third Rail" "Fourth Wall")
for n in 1 2 3 4; do
  ffmpeg -v error -f lavfi -i "sine=frequency=$((200 * n)):duration=30:sample_rate=22050" -ac 1 "$library/$n.flac"
done
/usr/bin/python3 - "$library" "${titles[@]}" <<'EOF'
import sys
from mutagen.flac import FLAC
folder, titles = sys.argv[1], sys.argv[2:]
for n, title in enumerate(titles, 1):
    audio = FLAC("%s/%d.flac" % (folder, n))
    audio.update({"TITLE": title, "ARTIST": "Probe Artist", "ALBUMARTIST": "Probe Artist", "ALBUM": "Probe Album",
                  "TRACKNUMBER": str(n), "TRACKTOTAL": str(len(titles)), "DATE": "2020"})
    audio.save()
EOF

start_private_desktop "$work" 241 290 --sound kavro_panel || fail "$desktop_failure"

"$build/tools/library-seed/kavro-library-seed" "$work/music" >"$work/seed.log" 2>&1 || { cat "$work/seed.log"; fail "seeding the library failed"; }
database="$(sed -n 's/^indexed .* into //p' "$work/seed.log" | sed 's|^file://||')"
[ -f "$database" ] || fail "the seeded database '$database' is not there"

geometry="$work/geometry.sh"

# probe CONDITION: reads the positions the app wrote last, then tests the arithmetic condition on
# them (the file holds only NAME=integer lines; a name it lacks reads as 0).
probe() {
  [ -f "$geometry" ] || return 1
  unset SIDEBAR_WIDTH SIDEBAR_ALBUMS_X TILE_SHOWN TILE_OPENS_IN_PLACE ROWS
  . "$geometry"
  (( $1 ))
}
need() { local what=$1; shift; until_true 20 probe "$@" || fail "$what"; }
set +u # the conditions name values that are only there once their widgets are shown

start_kavro_window "$build" "$work" KAVRO_GEOMETRY_PROBE_FILE="$geometry"

# Albums opened from the sidebar, then the sidebar shut by dragging its handle to the window's edge.
# The sidebar's rows move while the library's own rows arrive: a click that landed on a row that moved
# away is made again at the row's new place.
for attempt in 1 2 3 4; do
  need "the sidebar shows no Albums row" 'SIDEBAR_WIDTH > 0 && SIDEBAR_ALBUMS_X > 0'
  xdotool mousemove "$SIDEBAR_ALBUMS_X" "$SIDEBAR_ALBUMS_Y" sleep 0.2 click 1
  try_for 5 probe 'TILE_SHOWN == 1' && break
done
need "a click on Albums showed no album tile" 'TILE_SHOWN == 1'
xdotool mousemove "$SIDEBAR_HANDLE_X" "$SIDEBAR_HANDLE_Y" mousedown 1 \
  mousemove_relative -- -40 0 mousemove_relative -- -80 0 mousemove 0 "$SIDEBAR_HANDLE_Y" sleep 0.1 mouseup 1
need "dragging the handle did not shut the sidebar" 'SIDEBAR_WIDTH == 0 && TILE_SHOWN == 1'
# The rows widen for the room a moment later (on busy cores, long after): before, the tile would
# open the album's page.
need "the rows did not widen for the album to open in place" 'SIDEBAR_WIDTH == 0 && TILE_SHOWN == 1 && TILE_OPENS_IN_PLACE == 1'

# The tile opens the album in place with its four rows. In two columns the drawing order is not the
# album's, so the rows are found by the number each shows.
# A click the window missed on busy cores leaves the tile shut, and is made again.
for attempt in 1 2 3; do
  xdotool mousemove "$TILE_X" "$TILE_Y" sleep 0.2 click 1
  try_for 10 probe 'ROWS == 4' && break
  probe 'ROWS == 0 && TILE_SHOWN == 1 && TILE_OPENS_IN_PLACE == 1' || break
done
need "a click on the tile opened no panel with the album's four rows" 'ROWS == 4'
row_of() { local i n; for i in 0 1 2 3; do n="ROW${i}_NUMBER"; [ "${!n}" = "$1" ] && { echo "$i"; return; }; done; echo -1; }
r3="$(row_of 3)" r2="$(row_of 2)"
[ "$r3" -ge 0 ] && [ "$r2" -ge 0 ] || fail "the panel shows no rows numbered 2 and 3"
need "rows 2 and 3 are not both in view" "ROW${r3}_SHOWN == 1 && ROW${r2}_SHOWN == 1 && ROW${r2}_STAR3_X > 0"
track="ROW${r3}_TRACK"
third="$(sqlite3 "$database" "SELECT title FROM tracks WHERE id = ${!track};")"
[ "$third" = "${titles[2]}" ] || fail "the panel's row 3 holds '$third', not '${titles[2]}'"

# A double click on row 3 plays it.
x="ROW${r3}_TITLE_X" y="ROW${r3}_TITLE_Y"
xdotool mousemove "${!x}" "${!y}" sleep 0.2 click --repeat 2 --delay 60 1
title_is() { [ "$(playerctl -p kavro metadata xesam:title)" = "$1" ]; }
until_true 20 title_is "$third" || fail "after a double click on row 3 the player names '$(playerctl -p kavro metadata xesam:title 2>&1)'"

# The third star of row 2 rates its song 3. Read again: playback may have moved the panel.
need "row 2 no longer shows after playback began" "ROWS == 4 && ROW${r2}_SHOWN == 1 && ROW${r2}_STAR3_X > 0"
track="ROW${r2}_TRACK"
second="${!track}"
rating() { sqlite3 "$database" "SELECT IFNULL(rating, 'none') FROM tracks WHERE id = $second;"; }
[ "$(rating)" = none ] || fail "row 2's song is rated before any click: $(rating)"
# The bar that playback brings in can still be moving the panel: the star is clicked again at its new
# place until the rating lands.
rated() { [ "$(rating)" = "$1" ]; }
# A click where the star was a moment ago lands on the grid's background and closes the panel: the
# star is clicked only once it has stood still for half a second.
star_at() { local sx="ROW${r2}_STAR3_X" sy="ROW${r2}_STAR3_Y"; echo "${!sx},${!sy}"; }
star_still() {
  probe "ROWS == 4 && ROW${r2}_SHOWN == 1 && ROW${r2}_STAR3_X > 0" || return 1
  local before; before="$(star_at)"
  sleep 0.5
  probe "ROWS == 4 && ROW${r2}_SHOWN == 1" && [ "$(star_at)" = "$before" ]
}
for attempt in 1 2 3 4; do
  need "row 2 no longer shows after playback began" "ROWS == 4 && ROW${r2}_SHOWN == 1 && ROW${r2}_STAR3_X > 0"
  until_true 20 star_still || fail "row 2's stars never stood still after playback began"
  x="ROW${r2}_TITLE_X" y="ROW${r2}_TITLE_Y" sx="ROW${r2}_STAR3_X" sy="ROW${r2}_STAR3_Y"
  xdotool mousemove "${!x}" "${!y}" sleep 0.2 mousemove "${!sx}" "${!sy}" sleep 0.2 click 1
  try_for 5 rated 3 && break
done
test "$(rating)" = 3 || fail "a click on row 2's third star left the rating at $(rating)"

kill "$kavro_pid"
wait "$kavro_pid" 2>/dev/null || true
kavro_pid=""
echo "PASS album panel: a tile click opened the album in place, a double click on row 3 played '$third', row 2's third star stored rating 3"
