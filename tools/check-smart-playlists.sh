#!/usr/bin/env bash
# End-to-end check of the smart playlist composer under real input: on a private X server (Xvfb)
# with openbox, a private session bus (dbus-run-session) and a private accessibility bus, the real
# kavro opens a small demo library (tools/make-demo-library.py) in its 1280x800 window and shows
# Playlists. xdotool clicks the "Smart Playlist" tile, types a name into the prompt and presses
# Return; in the composer it clicks the "Genre" card, types "Rock" into the picker's field, clicks
# "Add filter" and then "Create". sqlite3 then reads a smart row, jq its one rule genre/contains/Rock,
# and the playlist page's count line equals sqlite3's count of the library's Rock tracks. Where to
# click comes from tools/playlists-reader.py; every wait is on a state, so it holds with the
# machine's cores busy. Runs with a private home; stops everything it started on every path.
# Usage: tools/check-smart-playlists.sh [BUILD_DIR] (default build/).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
launcher=/usr/libexec/at-spi-bus-launcher

. "$root/tools/private-desktop.sh"
check_fail "smart playlists" reader kavro
check_needs "$build/kavro" "$build/tools/library-seed/kavro-library-seed" "$launcher" Xvfb openbox \
  wmctrl xdotool dbus-run-session ffmpeg sqlite3 jq python3-pyatspi python3-mutagen
check_in_private_bus KAVRO_SMART_PLAYLISTS_CHECK_BUS

. "$root/tools/poll.sh"
check_workdir reader_pid kavro_pid wm_pid launcher_pid xvfb_pid

# Nine albums: two of them Indie Rock, the others of other genres.
/usr/bin/python3 "$root/tools/make-demo-library.py" "$work/music" 9 >"$work/demo.log" 2>&1 || { cat "$work/demo.log"; fail "making the demo library failed"; }

start_a11y_desktop "$work" 541 590
"$build/tools/library-seed/kavro-library-seed" "$work/music" >"$work/seed.log" 2>&1 || { cat "$work/seed.log"; fail "seeding the library failed"; }
database="$(sed -n 's/^indexed .* into //p' "$work/seed.log" | sed 's|^file://||')"
[ -f "$database" ] || fail "the seeded library file is not at '$database'"
query() { sqlite3 -batch "$database" "$1"; }
rock="$(query "SELECT COUNT(*) FROM tracks WHERE genre LIKE '%Rock%';")"
[ "$rock" -gt 0 ] || fail "the demo library has no Rock tracks"

start_kavro_window "$build" "$work"

# read_bus MODE ARGS...: one step of tools/playlists-reader.py (read_with, tools/private-desktop.sh).
read_bus() { read_with "$root/tools/playlists-reader.py" "$work" "$@"; }
click_at_step() { xdotool mousemove $(tail -n 1 "$work/step.txt") sleep 0.2 click 1; }

read_bus open "All Playlists"
read_bus button "Smart Playlist"
click_at_step
prompt_shown() { xdotool search --onlyvisible --name '^New Smart Playlist$' >/dev/null; }
until_true 30 prompt_shown || fail "the name prompt never showed"
xdotool type --delay 20 "Rock Picks"
xdotool key Return

read_bus button "Genre"
click_at_step
picker_shown() { xdotool search --onlyvisible --name '^Add Filter$' >/dev/null; }
until_true 30 picker_shown || fail "the filter picker never showed"
read_bus field "Or type a genre"
click_at_step
xdotool type --delay 20 "Rock"
read_bus button "Add filter"
click_at_step
picker_gone() { ! picker_shown; }
until_true 30 picker_gone || fail "the filter picker stayed open after Add filter"
read_bus button "Create"
click_at_step

row_stored() { [ "$(query "SELECT name || '|' || kind FROM playlists;")" = "Rock Picks|smart" ]; }
until_true 30 row_stored || fail "sqlite3 reads playlists '$(query "SELECT group_concat(name || '|' || kind) FROM playlists;")', not a smart 'Rock Picks'"
rule="$(query "SELECT rules_json FROM playlists;" | jq -r '.rules | length, (.[0] | .field + "/" + .op + "/" + .value.string._0)' | paste -sd' ')"
[ "$rule" = "1 genre/contains/Rock" ] || fail "jq reads the stored rules as '$rule', not one genre/contains/Rock rule"
echo "sqlite3 reads the smart playlist 'Rock Picks'; jq its rule genre/contains/Rock"

read_bus label '[0-9]+ tracks? · live'
shown="$(tail -n 1 "$work/step.txt" | sed 's/ track.*//')"
[ "$shown" = "$rock" ] || fail "the playlist page counts $shown tracks; sqlite3 counts $rock Rock tracks"
echo "the playlist page counts $shown tracks, as sqlite3 counts the library's Rock tracks"

kill "$kavro_pid"
wait "$kavro_pid" 2>/dev/null || true
kavro_pid=""
echo "PASS smart playlists: the tile, a name, the Genre card with Rock and Create stored a live smart playlist whose page counts the library's Rock tracks"
