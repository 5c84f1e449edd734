#!/usr/bin/env bash
# End-to-end check of bulk album selection in the Albums grid, driven with real pointer and key
# events: on a private X server with a window manager (Xvfb + openbox), a private session bus
# (dbus-run-session) with a private accessibility bus, a private PulseAudio server with a null sink
# and a stand-in file manager (kavro-reveal-probe --file-manager), the real kavro opens a seeded
# library of eight two-song albums at 1280x800. xdotool drags a rubber band over the background
# across the first row; the accessibility bus (tools/album-selection-reader.py) must read exactly
# that row's tiles as selected. With Songs in front the selection's chords (Ctrl+Backspace, then
# Ctrl+Return) act on nothing: sqlite3 counts the same rows; Return plays the clicked Songs row, and
# playerctl names that song. Back on
# Albums, Ctrl+Return plays the selection: playerctl names the first of them
# as the album playing. Escape clears the selection; a right-click on the first tile opens the
# album's menu, whose "Show in File Manager" must reach the file manager with the album's folder;
# the clicked tile then has the keys: Right and Return open the next album in place. A track removed
# from that open panel (its row's menu, Remove…, Remove) drops its row at once; sqlite3 counts one less.
# Where to press comes from the app itself (KAVRO_GEOMETRY_PROBE_FILE). Runs with a private home;
# stops everything it started on every path.
# Usage: tools/check-album-selection.sh [BUILD_DIR] (default build/).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
launcher=/usr/libexec/at-spi-bus-launcher
probe_tool="$build/tools/file-manager-reveal-probe/kavro-reveal-probe"

. "$root/tools/private-desktop.sh"
check_fail "album selection" geometry=geometry.sh kavro "file manager=file-manager.log"
check_needs "$build/kavro" "$build/tools/library-seed/kavro-library-seed" "$probe_tool" \
  "$launcher" Xvfb openbox wmctrl xdotool dbus-run-session playerctl pulseaudio pactl ffmpeg \
  sqlite3 python3-mutagen python3-pyatspi
check_in_private_bus KAVRO_ALBUM_SELECTION_CHECK_BUS

. "$root/tools/poll.sh"
. "$root/tools/pulse-private.sh"
check_workdir reader_pid kavro_pid files_pid wm_pid launcher_pid pulse_private_stop xvfb_pid

# Eight albums of two songs, each in a folder of its own; long enough to still play when asked.
albums=(Amber Birch Cedar Dune Ember Fjord Grove Heath)
for name in "${albums[@]}"; do
  mkdir -p "$work/music/$name"
  for n in 1 2; do
    ffmpeg -v error -f lavfi -i "sine=frequency=$((200 * n)):duration=30:sample_rate=22050" -ac 1 "$work/music/$name/$n.flac"
  done
done
/usr/bin/python3 - "$work/music" "${albums[@]}" <<'EOF'
import sys
from mutagen.flac import FLAC
music, names = sys.argv[1], sys.argv[2:]
for name in names:
    for n in (1, 2):
        audio = FLAC("%s/%s/%d.flac" % (music, name, n))
        audio.update({"TITLE": "%s %d" % (name, n), "ARTIST": "Probe Artist", "ALBUMARTIST": "Probe Artist",
                      "ALBUM": name, "TRACKNUMBER": str(n), "TRACKTOTAL": "2", "DATE": "2020"})
        audio.save()
EOF

start_private_desktop "$work" 291 340 --sound kavro_selection --a11y || fail "$desktop_failure"
"$build/tools/library-seed/kavro-library-seed" "$work/music" >"$work/seed.log" 2>&1 || { cat "$work/seed.log"; fail "seeding the library failed"; }

geometry="$work/geometry.sh"

probe() {
  [ -f "$geometry" ] || return 1
  unset SIDEBAR_WIDTH SIDEBAR_ALBUMS_X TILE_SHOWN ROW0_TILES
  . "$geometry"
  (( $1 ))
}
need() { local what=$1; shift; until_true 20 probe "$@" || fail "$what"; }
set +u # the conditions name values that are only there once their widgets are shown

start_kavro_window "$build" "$work" KAVRO_GEOMETRY_PROBE_FILE="$geometry"
until_true 30 playerctl -p kavro status || fail "the player never appeared on the bus"

for attempt in 1 2 3 4; do
  need "the sidebar shows no Albums row" 'SIDEBAR_WIDTH > 0 && SIDEBAR_ALBUMS_X > 0'
  xdotool mousemove "$SIDEBAR_ALBUMS_X" "$SIDEBAR_ALBUMS_Y" sleep 0.2 click 1
  try_for 5 probe 'TILE_SHOWN == 1' && break
done
need "a click on Albums showed no album tile" 'TILE_SHOWN == 1 && ROW0_TILES > 1 && ROW0_TILES < 8'

# A band from the background above the first tile, across the whole first row, in steps as a hand moves.
count=$ROW0_TILES
band() {
  xdotool mousemove "$GRID_BACKGROUND_X" "$GRID_BACKGROUND_Y" sleep 0.2 mousedown 1 \
    mousemove_relative 20 4 sleep 0.05 mousemove_relative 40 10 sleep 0.05 \
    mousemove "$(( (GRID_BACKGROUND_X + ROW0_END_X) / 2 ))" "$ROW0_END_Y" sleep 0.05 \
    mousemove "$ROW0_END_X" "$ROW0_END_Y" sleep 0.3 mouseup 1
}
band
read_selection() { /usr/bin/python3 "$root/tools/album-selection-reader.py" "$@" >"$work/reader.log" 2>&1 & reader_pid=$!; wait "$reader_pid"; }
read_selection selected Kavro "$count" || { reader_pid=""; cat "$work/reader.log"; fail "the band over row 1 did not select its $count tiles"; }
reader_pid=""
first="$(sed -n 's/^first=//p' "$work/reader.log")"
[ -n "$first" ] || fail "the reader named no first tile"

# With Songs in front, a row clicked there, the selection stays behind the grid: Ctrl+Backspace,
# Return and Ctrl+Return act on nothing, so sqlite3 counts the same rows and nothing plays.
database="$(sed -n 's/^indexed .* into //p' "$work/seed.log" | sed 's|^file://||')"
[ -f "$database" ] || fail "the seed named no library database"
counts() { sqlite3 -batch "$database" "SELECT (SELECT count(*) FROM tracks) || '/' || (SELECT count(*) FROM playlist_tracks);"; }
counts_before="$(counts)"
/usr/bin/python3 "$root/tools/songs-table-reader.py" Kavro >"$work/cells.sh" 2>"$work/cells.log" & reader_pid=$!
wait "$reader_pid" || { reader_pid=""; cat "$work/cells.sh" "$work/cells.log"; fail "Songs' table could not be read"; }
reader_pid=""
. "$work/cells.sh"
xdotool mousemove "$TITLE2_X" "$TITLE2_Y" sleep 0.2 click 1 sleep 0.3 key --clearmodifiers ctrl+BackSpace sleep 0.5 \
  key Return sleep 0.3 key --clearmodifiers ctrl+Return
# The app handles the keys before the click on Albums after them, and that before the reader sees
# the grid again: what the keys did has been done by then.
for attempt in 1 2 3 4; do
  xdotool mousemove "$SIDEBAR_ALBUMS_X" "$SIDEBAR_ALBUMS_Y" sleep 0.2 click 1
  try_for 5 probe 'TILE_SHOWN == 1' && break
done
read_selection selected Kavro "$count" || { reader_pid=""; cat "$work/reader.log"; fail "back on Albums the band's $count albums are no longer selected"; }
reader_pid=""
# Return is the clicked row's own key: it plays that song, and only that (not the hidden albums).
title_is() { [ "$(playerctl -p kavro metadata xesam:title 2>&1)" = "$1" ]; }
until_true 10 title_is "$TITLE2_TEXT" || fail "Return on the clicked Songs row did not play '$TITLE2_TEXT': the player has '$(playerctl -p kavro metadata xesam:title 2>&1)' ($(playerctl -p kavro status 2>&1))"
[ "$(counts)" = "$counts_before" ] || fail "the keys over Songs changed the library: tracks/playlist rows $counts_before became $(counts)"
echo "over Songs, Ctrl+Backspace and Ctrl+Return left the library at $counts_before; Return played the clicked '$TITLE2_TEXT'"
# The same band again gives the grid the keys back (the sidebar's click took them).
band
read_selection selected Kavro "$count" || { reader_pid=""; cat "$work/reader.log"; fail "the band over row 1 did not select its $count tiles again"; }
reader_pid=""

# Ctrl+Return plays the selection from its first album.
xdotool key --clearmodifiers ctrl+Return
album_is() { [ "$(playerctl -p kavro metadata xesam:album)" = "$1" ]; }
until_true 20 album_is "$first" || fail "after Ctrl+Return the player plays album '$(playerctl -p kavro metadata xesam:album 2>&1)', not '$first'"

# The album's own menu (Escape clears the selection first) reveals its folder. The stand-in file
# manager comes on the bus only now: it would take the player's bus name too.
"$probe_tool" --file-manager >"$work/file-manager.log" 2>&1 &
files_pid=$!
until_true 10 grep -qx ready "$work/file-manager.log" || fail "the stand-in file manager did not start"
xdotool key Escape
read_selection selected Kavro 0 || { reader_pid=""; cat "$work/reader.log"; fail "Escape did not clear the selection"; }
reader_pid=""
xdotool mousemove "$TILE_X" "$TILE_Y" sleep 0.2 click 3
read_selection activate Kavro "Show in File Manager" || { reader_pid=""; cat "$work/reader.log"; fail "the album's menu offers no Show in File Manager"; }
reader_pid=""
shown() { grep -q "^ShowItems file://$work/music/$first\(/\|$\)" "$work/file-manager.log"; }
until_true 10 shown || fail "Show in File Manager did not reach the file manager with the folder of '$first'"

# A clicked tile has the keys: Right rings the next one, Return opens it as a click on its cover
# does (in place once the rows are wide enough, so the window widens first).
xdotool windowsize "$win" 1700 800
need "at 1700 wide the grid still opens no album in place" 'TILE_OPENS_IN_PLACE == 1'
need "the first tile is not in view at 1700 wide" 'TILE_SHOWN == 1'
# The click opens the first album once the double-click time has passed; the keys come after that.
# (Escape first: the menu run over the bus above may still be open, and would take the click.)
xdotool key Escape mousemove "$TILE_X" "$TILE_Y" sleep 0.2 click 1
read_selection only Kavro 0 || { reader_pid=""; cat "$work/reader.log"; fail "a click on the first tile did not open it in place"; }
reader_pid=""
xdotool key Right key Return
read_selection only Kavro 1 || { reader_pid=""; cat "$work/reader.log"; fail "after a click on the first tile, Right and Return did not open the second album"; }
reader_pid=""
opened="$(sed -n 's/^album=//p' "$work/reader.log")"
[ "$opened" != "$first" ] || fail "Right and Return opened the clicked album '$first' itself"
echo "after a click on '$first', Right and Return opened '$opened' in place"

# A track removed from the open panel leaves it at once: its row goes, the other stays.
# The selection moves before the panel's rows do: on a busy machine the rows read right after Return
# can still be the first album's, so the rows are taken only once both are the opened album's songs.
opened_ids=($(sqlite3 -batch "$database" "SELECT id FROM tracks WHERE album = '$opened' ORDER BY id;"))
[ "${#opened_ids[@]}" = 2 ] || fail "sqlite3 holds ${#opened_ids[@]} songs of '$opened', not 2"
of_opened() { echo "($1 == ${opened_ids[0]} || $1 == ${opened_ids[1]})"; }
need "the panel of '$opened' does not show its two rows" \
  "ROWS == 2 && ROW0_SHOWN == 1 && $(of_opened ROW0_TRACK) && $(of_opened ROW1_TRACK)"
removed="$ROW0_TRACK"
kept="$ROW1_TRACK"
tracks() { sqlite3 -batch "$database" "SELECT count(*) FROM tracks;"; }
tracks_before="$(tracks)"
# The panel may still be settling from its opening: the click waits until the row stands still
# between two reads, and the menu is asked for again from where the row is now. (No Escape between
# tries: with no menu open it would close the panel; a late menu closes at the next click.)
row_still() {
  local x="$ROW0_TITLE_X" y="$ROW0_TITLE_Y"
  probe "ROWS == 2 && ROW0_SHOWN == 1 && ROW0_TRACK == $removed" && [ "$ROW0_TITLE_X" = "$x" ] && [ "$ROW0_TITLE_Y" = "$y" ]
}
menu_opened=false
for attempt in 1 2 3; do
  need "the panel of '$opened' lost its rows" "ROWS == 2 && ROW0_SHOWN == 1 && ROW0_TRACK == $removed"
  until_true 10 row_still || fail "the panel of '$opened' did not settle: its first row is at $ROW0_TITLE_X,$ROW0_TITLE_Y"
  xdotool mousemove "$ROW0_TITLE_X" "$ROW0_TITLE_Y" sleep 0.2 click 3
  if read_selection activate Kavro "Remove…"; then menu_opened=true; reader_pid=""; break; fi
  reader_pid=""
done
$menu_opened || { cat "$work/reader.log"; fail "the panel row's menu offers no Remove… (right-clicked at $ROW0_TITLE_X,$ROW0_TITLE_Y)"; }
read_selection press Kavro "Remove" || { reader_pid=""; cat "$work/reader.log"; fail "the removal asked for no confirmation with a Remove button"; }
reader_pid=""
gone() { [ "$(tracks)" = "$((tracks_before - 1))" ] && [ -z "$(sqlite3 -batch "$database" "SELECT id FROM tracks WHERE id = $removed;")" ]; }
until_true 20 gone || fail "Remove did not take track $removed out of the library: $(tracks) tracks, $tracks_before before"
need "the open panel still shows the removed track $removed ($ROWS rows)" "ROWS == 1 && ROW0_TRACK == $kept"
echo "a track removed from the open panel of '$opened' left it at once: 1 row, sqlite3 counts $(tracks) tracks"

kill "$kavro_pid"
wait "$kavro_pid" 2>/dev/null || true
kavro_pid=""
echo "PASS album selection: a band over row 1 selected its $count albums, Ctrl+Return played '$first', its menu showed its folder, Right and Return opened '$opened', a removal from its panel dropped the row at once"
