#!/usr/bin/env bash
# End-to-end check of the Playlists surface under real input: on a private X server (Xvfb) with
# openbox, a private session bus (dbus-run-session) and a private accessibility bus, the real kavro
# opens a seeded library in its 1280x800 window and shows Playlists (the sidebar's "All Playlists"
# pressed over the bus). xdotool opens the title row's "New Playlist" menu, chooses "New Playlist",
# types a name into the prompt and presses Return: sqlite3 then reads the new row. A right click on
# the new card and "Delete Playlist" remove the row and its entries. Then the same from a playlist's
# own page: "Road Trip" opened from the sidebar and playing (playerctl reads "Playing" from the
# private sound server's null sink), and a live smart playlist with nothing playing, each deleted
# from the page's "⋯" menu: the app runs on, the sidebar reads All Playlists as selected, and
# sqlite3 reads neither the row nor its entries. Where to click comes from
# tools/playlists-reader.py; every wait is on a state, so it holds with the machine's cores busy.
# Runs with a private home; stops everything it started on every path.
# Usage: tools/check-playlists.sh [BUILD_DIR] (default build/).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
launcher=/usr/libexec/at-spi-bus-launcher

. "$root/tools/private-desktop.sh"
check_fail playlists reader kavro
check_needs "$build/kavro" "$build/tools/library-seed/kavro-library-seed" "$launcher" Xvfb openbox \
  wmctrl xdotool dbus-run-session ffmpeg sqlite3 playerctl pulseaudio pactl python3-pyatspi \
  python3-mutagen
check_in_private_bus KAVRO_PLAYLISTS_CHECK_BUS

. "$root/tools/poll.sh"
. "$root/tools/pulse-private.sh"
check_workdir reader_pid kavro_pid wm_pid launcher_pid xvfb_pid pulse_private_stop

# artist|album|title: two albums of one song each.
songs=("Aalto|North|Glass" "Brecker|South|Stone")
one_song_albums "$work/music" "${songs[@]}" || fail "making the songs failed"
# A long one, so that a playlist of it is still playing when its page deletes it.
ffmpeg -v error -f lavfi -i "sine=frequency=400:duration=300:sample_rate=22050" -ac 1 -metadata title="Long Road" \
  -metadata artist="Calder" -metadata album="West" -metadata track=1 "$work/music/long.flac" || fail "making the long song failed"

start_sound_desktop "$work" 493 540 kavro_playlists || fail "$desktop_failure"
"$build/tools/library-seed/kavro-library-seed" "$work/music" >"$work/seed.log" 2>&1 || { cat "$work/seed.log"; fail "seeding the library failed"; }
database="$(sed -n 's/^indexed .* into //p' "$work/seed.log" | sed 's|^file://||')"
[ -f "$database" ] || fail "the seeded library file is not at '$database'"
# A live smart playlist (every track is from 2020), there when the app starts.
sqlite3 -batch "$database" "INSERT INTO playlists (name, created_at, sort_order, kind, rules_json, is_live)
  VALUES ('Everything Live', '2026-01-01 00:00:00', 1, 'smart',
          '{\"version\":1,\"match\":\"all\",\"rules\":[{\"id\":\"0B6E3B0A-2F4C-4D7E-9A11-0C3D5E7F9B21\",\"field\":\"year\",\"op\":\"gte\",\"value\":{\"int\":{\"_0\":2000}}}],\"sort\":{\"field\":\"title\",\"ascending\":true}}', 1);"

start_kavro_window "$build" "$work"

# read_bus MODE ARGS...: one step of tools/playlists-reader.py (read_with, tools/private-desktop.sh).
read_bus() { read_with "$root/tools/playlists-reader.py" "$work" "$@"; }
query() { sqlite3 -batch "$database" "$1"; }

# new_playlist NAME: "New Playlist" → "New Playlist" on the Playlists surface, NAME typed; sets id.
new_playlist() {
  local name="$1"
  read_bus button "New Playlist"
  xdotool mousemove $(tail -n 1 "$work/step.txt") sleep 0.2 click 1
  read_bus menuitem "New Playlist"
  xdotool mousemove $(tail -n 1 "$work/step.txt") sleep 0.2 click 1
  prompt_shown() { xdotool search --onlyvisible --name '^New Playlist$' >/dev/null; }
  until_true 30 prompt_shown || fail "the name prompt never showed"
  xdotool type --delay 20 "$name"
  xdotool key Return
  row_stored() { [ "$(query "SELECT COUNT(*) FROM playlists WHERE name = '$name';")" = 1 ]; }
  until_true 30 row_stored || fail "sqlite3 reads playlists '$(query "SELECT group_concat(name) FROM playlists;")', no '$name'"
  id="$(query "SELECT id FROM playlists WHERE name = '$name';")"
}

read_bus open "All Playlists"
new_playlist "Road Trip"
echo "sqlite3 reads the new playlist 'Road Trip'"

query "INSERT INTO playlist_tracks (playlist_id, track_id, position) SELECT $id, id, 0 FROM tracks LIMIT 1;"
[ "$(query "SELECT COUNT(*) FROM playlist_tracks WHERE playlist_id = $id;")" = 1 ] || fail "the entry was not written"

read_bus button "Road Trip"
xdotool mousemove $(tail -n 1 "$work/step.txt") sleep 0.2 click 3
read_bus menuitem "Delete Playlist"
xdotool mousemove $(tail -n 1 "$work/step.txt") sleep 0.2 click 1
# gone ID: sqlite3 reads neither the playlist ID nor an entry of it.
gone() { [ "$(query "SELECT (SELECT COUNT(*) FROM playlists WHERE id = $1) + (SELECT COUNT(*) FROM playlist_tracks WHERE playlist_id = $1);")" = 0 ]; }
until_true 30 gone "$id" || fail "after Delete Playlist sqlite3 still reads playlist $id or its entries"
echo "sqlite3 reads no playlist and no entry after Delete Playlist"

kavro_runs() { local state; state="$(ps -o stat= -p "$kavro_pid" 2>/dev/null)" && [ "${state:0:1}" != Z ]; }
# delete_from_page NAME: opens NAME from the sidebar, chooses "⋯" → "Delete Playlist" on its page,
# and waits for the app to show Playlists with the row and its entries gone.
delete_from_page() {
  local doomed
  doomed="$(query "SELECT id FROM playlists WHERE name = '$1';")"
  [ -n "$doomed" ] || fail "sqlite3 reads no playlist '$1'"
  read_bus button "Playlist actions"
  xdotool mousemove $(tail -n 1 "$work/step.txt") sleep 0.2 click 1
  read_bus menuitem "Delete Playlist"
  xdotool mousemove $(tail -n 1 "$work/step.txt") sleep 0.2 click 1
  until_true 30 gone "$doomed" || fail "after the page's Delete Playlist sqlite3 still reads '$1' or its entries"
  read_bus selected "All Playlists"
  kavro_runs || fail "the app ended after deleting '$1' from its page"
}

# A manual playlist, playing: its one entry is the long song.
new_playlist "Road Trip"
query "INSERT INTO playlist_tracks (playlist_id, track_id, position) SELECT $id, id, 0 FROM tracks WHERE title = 'Long Road';"
read_bus open "Road Trip"
read_bus topbutton "Play"
xdotool mousemove $(tail -n 1 "$work/step.txt") sleep 0.2 click 1
playing() { [ "$(playerctl -p kavro status 2>/dev/null)" = Playing ] && [ "$(playerctl -p kavro metadata xesam:title 2>/dev/null)" = "Long Road" ]; }
until_true 30 playing || fail "the page's Play did not play 'Long Road' (playerctl: $(playerctl -p kavro status 2>&1))"
delete_from_page "Road Trip"
echo "the playing 'Road Trip' deleted from its page: the app runs on Playlists, sqlite3 reads no row or entry"

playerctl -p kavro stop
stopped() { local status; status="$(playerctl -p kavro status 2>/dev/null)" && [ "$status" != Playing ]; }
until_true 30 stopped || fail "playerctl stop left the player $(playerctl -p kavro status 2>&1)"
read_bus open "Everything Live"
delete_from_page "Everything Live"
echo "the live 'Everything Live' deleted from its page: the app runs on Playlists, sqlite3 reads no row"

kill "$kavro_pid"
wait "$kavro_pid" 2>/dev/null || true
kavro_pid=""
echo "PASS playlists: New Playlist with a typed name stored the row; Delete Playlist from a card and from a playing and a live playlist's page removed them and their entries"
