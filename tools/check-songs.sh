#!/usr/bin/env bash
# End-to-end check of the Songs table the window shows, driven with real pointer events: on a
# private X server (Xvfb), a private session bus (dbus-run-session) and a private accessibility
# bus, the real kavro opens a seeded demo library; tools/songs-table-reader.py opens Songs and
# reads where the table's cells are (AT-SPI), and xdotool clicks them: the fifth star of a row
# stores a rating of 5 (read back with sqlite3), a double click on a heart starts no playback while
# a double click on a title does (the session's breadcrumbs), and a right-click opens the track
# menu (its window, found by name). Runs with a private home; stops everything on every path.
# Usage: tools/check-songs.sh [BUILD_DIR] (default build/).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
launcher=/usr/libexec/at-spi-bus-launcher

. "$root/tools/private-desktop.sh"
check_fail songs kavro
check_needs "$build/kavro" "$build/tools/library-seed/kavro-library-seed" "$launcher" Xvfb xdotool \
  dbus-run-session sqlite3 jq ffmpeg python3-pyatspi python3-mutagen
check_in_private_bus KAVRO_SONGS_CHECK_BUS

. "$root/tools/poll.sh"
check_workdir reader_pid kavro_pid launcher_pid xvfb_pid

library="$(demo_library "$build" 12)"
start_private_xvfb 191 240 "$work/xvfb.log" || fail "$desktop_failure"
use_private_home "$work"
start_private_a11y_bus "$work/launcher.log" || fail "$desktop_failure"

"$build/tools/library-seed/kavro-library-seed" "$library" >"$work/seed.log" 2>&1 || { cat "$work/seed.log"; fail "seeding the library failed"; }
database="$(sed -n 's/^indexed .* into //p' "$work/seed.log" | sed 's|^file://||')"
[ -f "$database" ] || fail "the seeded database '$database' is not there"
diagnostics="$XDG_DATA_HOME/Kavro/Diagnostics"
# The play requests the session has recorded so far, one line each: "startAt trackId".
play_requests() {
  [ -f "$diagnostics/breadcrumbs.json" ] || return 0
  jq -r '.[] | select(.name == "playback.playAlbumTracks") | "\(.details.startAt) \(.details.trackId)"' \
    "$diagnostics/breadcrumbs.json"
}

start_kavro_window "$build" "$work" --unsized
/usr/bin/python3 "$root/tools/songs-table-reader.py" Kavro >"$work/cells.sh" 2>"$work/reader.log" &
reader_pid=$!
if ! wait "$reader_pid"; then
  reader_pid=""
  cat "$work/cells.sh" "$work/reader.log"; fail "the Songs table could not be read"
fi
reader_pid=""
. "$work/cells.sh"
echo "row 0 is '$ROW0_TITLE'"
rating() { sqlite3 "$database" "SELECT IFNULL(rating, 'none') FROM tracks WHERE title = '${ROW0_TITLE//\'/\'\'}' LIMIT 1;"; }
[ "$(rating)" = none ] || fail "'$ROW0_TITLE' is rated before any click: $(rating)"
rated() { [ "$(rating)" = "$1" ]; }

# The fifth star: the rating reaches the library.
xdotool mousemove "$STAR5_X" "$STAR5_Y" sleep 0.2 click 1
until_true 10 rated 5 || fail "a click on the fifth star left the rating at $(rating)"

# A double click on a heart plays nothing; one on a title plays that row. Both are handled in
# order, so once the title's request is recorded the heart's would be there before it.
before="$(play_requests | wc -l)"
xdotool mousemove "$HEART1_X" "$HEART1_Y" sleep 0.2 click --repeat 2 --delay 60 1
xdotool mousemove "$TITLE2_X" "$TITLE2_Y" sleep 0.2 click --repeat 2 --delay 60 1
requested_more_than() { [ "$(play_requests | wc -l)" -gt "$1" ]; }
until_true 10 requested_more_than "$before" || fail "a double click on a title started no playback"
requests="$(play_requests | tail -n +$((before + 1)))"
[ "$(echo "$requests" | wc -l)" = 1 ] || fail "a double click on a heart started playback: $requests"
[ "${requests%% *}" = 2 ] || fail "the title's double click played from '${requests%% *}', not row 2"

# A right-click opens the track menu, a window of its own.
menu_open() { xdotool search --onlyvisible --name '^Track menu$' | grep -q .; }
menu_open && fail "a track menu is open before the right-click"
xdotool mousemove "$TITLE3_X" "$TITLE3_Y" sleep 0.2 click 3
until_true 10 menu_open || fail "a right-click on a row opened no track menu"
xdotool key Escape
until_true 10 bash -c "! xdotool search --onlyvisible --name '^Track menu\$' | grep -q ." || fail "Escape did not close the track menu"

kill "$kavro_pid"
wait "$kavro_pid" 2>/dev/null || true
kavro_pid=""
echo "PASS songs: the fifth star stored rating 5 for '$ROW0_TITLE', a heart's double click played nothing, a title's played row 2, a right-click opened the track menu"
