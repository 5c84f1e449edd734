#!/usr/bin/env bash
# End-to-end check of the Playlists surface under real input: on a private X server (Xvfb) with
# openbox, a private session bus (dbus-run-session) and a private accessibility bus, the real kavro
# opens a seeded library in its 1280x800 window and shows Playlists (the sidebar's "All Playlists"
# pressed over the bus). xdotool opens the title row's "New Playlist" menu, chooses "New Playlist",
# types a name into the prompt and presses Return: sqlite3 then reads the new row. A right click on
# the new card and "Delete Playlist" remove the row and its entries. Where to click comes from
# tools/playlists-reader.py; every wait is on a state, so it holds with the machine's cores busy.
# Runs with a private home; stops everything it started on every path.
# Usage: tools/check-playlists.sh [BUILD_DIR] (default build/).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
launcher=/usr/libexec/at-spi-bus-launcher

fail() {
  echo "FAIL playlists: $*"
  for log in reader kavro; do
    [ -f "${work:-}/$log.log" ] && { echo "--- $log"; tail -n 30 "$work/$log.log"; }
  done
  exit 1
}
for program in "$build/kavro" "$build/tools/library-seed/kavro-library-seed" "$launcher"; do
  [ -x "$program" ] || fail "$program is not built or installed"
done
for tool in Xvfb openbox wmctrl xdotool dbus-run-session ffmpeg sqlite3; do
  command -v "$tool" >/dev/null || fail "$tool is not installed"
done
/usr/bin/python3 -c 'import pyatspi, mutagen' 2>/dev/null || fail "python3-pyatspi or python3-mutagen is not installed"

# The rest runs inside a bus of its own, which dbus-run-session stops when the script ends.
if [ -z "${KAVRO_PLAYLISTS_CHECK_BUS:-}" ]; then
  exec dbus-run-session --config-file=/usr/share/dbus-1/session.conf -- \
    env KAVRO_PLAYLISTS_CHECK_BUS=1 "$0" "$build" 2> >(grep -Ev 'Failed to set fd limit' >&2)
fi

. "$root/tools/poll.sh"
. "$root/tools/private-desktop.sh"
trap 'echo "FAIL playlists: command at line $LINENO failed"' ERR
work="$(mktemp -d)"
xvfb_pid="" wm_pid="" launcher_pid="" kavro_pid="" reader_pid=""
cleanup() {
  stop_started "$reader_pid" "$kavro_pid" "$wm_pid" "$launcher_pid" "$xvfb_pid"
  rm -rf "$work"
}
trap cleanup EXIT

# artist|album|title: two albums of one song each.
songs=("Aalto|North|Glass" "Brecker|South|Stone")
one_song_albums "$work/music" "${songs[@]}" || fail "making the songs failed"

start_a11y_desktop "$work" 493 540
"$build/tools/library-seed/kavro-library-seed" "$work/music" >"$work/seed.log" 2>&1 || { cat "$work/seed.log"; fail "seeding the library failed"; }
database="$(sed -n 's/^indexed .* into //p' "$work/seed.log" | sed 's|^file://||')"
[ -f "$database" ] || fail "the seeded library file is not at '$database'"

start_kavro_window "$build" "$work"

# read_bus MODE ARGS...: one step of tools/playlists-reader.py (read_with, tools/private-desktop.sh).
read_bus() { read_with "$root/tools/playlists-reader.py" "$work" "$@"; }
query() { sqlite3 -batch "$database" "$1"; }

read_bus open "All Playlists"
read_bus button "New Playlist"
xdotool mousemove $(tail -n 1 "$work/step.txt") sleep 0.2 click 1
read_bus menuitem "New Playlist"
xdotool mousemove $(tail -n 1 "$work/step.txt") sleep 0.2 click 1
prompt_shown() { xdotool search --onlyvisible --name '^New Playlist$' >/dev/null; }
until_true 30 prompt_shown || fail "the name prompt never showed"
xdotool type --delay 20 "Road Trip"
xdotool key Return
row_stored() { [ "$(query "SELECT name FROM playlists;")" = "Road Trip" ]; }
until_true 30 row_stored || fail "sqlite3 reads playlists '$(query "SELECT group_concat(name) FROM playlists;")', not 'Road Trip'"
echo "sqlite3 reads the new playlist 'Road Trip'"

id="$(query "SELECT id FROM playlists WHERE name = 'Road Trip';")"
query "INSERT INTO playlist_tracks (playlist_id, track_id, position) SELECT $id, id, 0 FROM tracks LIMIT 1;"
[ "$(query "SELECT COUNT(*) FROM playlist_tracks WHERE playlist_id = $id;")" = 1 ] || fail "the entry was not written"

read_bus button "Road Trip"
xdotool mousemove $(tail -n 1 "$work/step.txt") sleep 0.2 click 3
read_bus menuitem "Delete Playlist"
xdotool mousemove $(tail -n 1 "$work/step.txt") sleep 0.2 click 1
row_gone() { [ "$(query "SELECT COUNT(*) FROM playlists;")" = 0 ] && [ "$(query "SELECT COUNT(*) FROM playlist_tracks;")" = 0 ]; }
until_true 30 row_gone || fail "after Delete Playlist sqlite3 still reads $(query "SELECT COUNT(*) FROM playlists;") playlists, $(query "SELECT COUNT(*) FROM playlist_tracks;") entries"
echo "sqlite3 reads no playlist and no entry after Delete Playlist"

kill "$kavro_pid"
wait "$kavro_pid" 2>/dev/null || true
kavro_pid=""
echo "PASS playlists: New Playlist with a typed name stored the row; Delete Playlist removed it and its entries"
