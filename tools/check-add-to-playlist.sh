#!/usr/bin/env bash
# End-to-end check of the "Add to Playlist" menus under real input: on a private X server (Xvfb)
# with openbox, a private session bus (dbus-run-session) and a private accessibility bus, the real
# kavro opens a library of two Rock albums that has three playlists: a manual "Salt & Pepper", a
# snapshot smart "Snapshot Mix" and a live smart "Live Mix" (sqlite3 writes them before the start).
# xdotool opens the menu of a Songs row, of an album tile, of the album page's "More" button and of
# a genre tile, and "Add to Playlist" in it. Each offers the manual and the snapshot playlist, the
# names read over AT-SPI as they are spelt ("Salt & Pepper", "Add to Salt & Pepper"), and never the
# live one; choosing one adds the tracks, which sqlite3 reads, and sqlite3 reads no row for the
# live playlist at the end. Where to click comes from tools/playlists-reader.py,
# tools/playlist-menus-reader.py and tools/track-table-reader.py; every
# wait is on a state. Runs with a private home; stops everything it started on every path.
# Usage: tools/check-add-to-playlist.sh [BUILD_DIR] (default build/).
set -euo pipefail
# A hard limit on the whole check (about 15 s on two cores); the signal reaches every process it started.
[ -n "${KAVRO_ADD_TO_PLAYLIST_LIMITED:-}" ] || KAVRO_ADD_TO_PLAYLIST_LIMITED=1 exec timeout --kill-after=15 300 "$0" "$@"
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
launcher=/usr/libexec/at-spi-bus-launcher

. "$root/tools/private-desktop.sh"
check_fail "add to playlist" reader kavro
check_needs "$build/kavro" "$build/tools/library-seed/kavro-library-seed" "$launcher" Xvfb openbox \
  wmctrl xdotool dbus-run-session ffmpeg sqlite3 python3-pyatspi python3-mutagen
check_in_private_bus KAVRO_ADD_TO_PLAYLIST_CHECK_BUS

. "$root/tools/poll.sh"
check_workdir reader_pid kavro_pid wm_pid launcher_pid xvfb_pid

# artist|album|title: "North" of two songs and "South" of one, all Rock from 2020.
one_song_albums "$work/music" "Aalto|North|Glass" "Aalto|North|Frost" "Brecker|South|Stone" || fail "making the songs failed"
/usr/bin/python3 - "$work/music" <<'EOF' || fail "tagging the songs failed"
import glob, sys
from mutagen.flac import FLAC
for number, path in enumerate(sorted(glob.glob(sys.argv[1] + "/*.flac"))):
    audio = FLAC(path)
    audio.update({"GENRE": "Rock", "TRACKNUMBER": str(number + 1)})
    audio.save()
EOF

start_a11y_desktop "$work" 1301 1350
"$build/tools/library-seed/kavro-library-seed" "$work/music" >"$work/seed.log" 2>&1 || { cat "$work/seed.log"; fail "seeding the library failed"; }
database="$(sed -n 's/^indexed .* into //p' "$work/seed.log" | sed 's|^file://||')"
[ -f "$database" ] || fail "the seeded library file is not at '$database'"
query() { sqlite3 -batch "$database" "$1"; }
rules='{"version":1,"match":"all","rules":[{"id":"3C9E2A41-7B5D-4F08-A6E1-9D2C4B7F0A35","field":"year","op":"gte","value":{"int":{"_0":2000}}}],"sort":{"field":"title","ascending":true}}'
query "INSERT INTO playlists (name, created_at, sort_order, kind, rules_json, is_live) VALUES
         ('Salt & Pepper', '2026-01-01 00:00:00', 1, 'manual', NULL, 1),
         ('Snapshot Mix', '2026-01-01 00:00:00', 2, 'smart', '$rules', 0),
         ('Live Mix', '2026-01-01 00:00:00', 3, 'smart', '$rules', 1);"
rows() { query "SELECT COUNT(*) FROM playlist_tracks JOIN playlists ON playlists.id = playlist_id WHERE playlists.name = '$1';"; }

start_kavro_window "$build" "$work"

read_bus() { read_with "$root/tools/playlists-reader.py" "$work" "$@"; }
read_menus() { read_with "$root/tools/playlist-menus-reader.py" "$work" "$@"; }
# click_step BUTTON: that mouse button at the point the last step printed.
click_step() { xdotool mousemove $(tail -n 1 "$work/step.txt") sleep 0.2 click "$1"; }
# add_from SURFACE PREFIX CHOICE COUNT: the menu just opened on SURFACE has "Add to Playlist" (or is
# the playlist menu itself when PREFIX is set and no such item shows); it must offer PREFIX
# "Salt & Pepper" and PREFIX "Snapshot Mix" but no PREFIX "Live Mix"; PREFIX CHOICE is chosen and
# sqlite3 must then read COUNT rows in CHOICE.
add_from() {
  local surface="$1" prefix="$2" choice="$3" count="$4"
  if [ "$surface" != "the album page" ]; then
    read_bus menuitem "Add to Playlist"
    click_step 1
  fi
  read_menus items "New Playlist…"
  cp "$work/step.txt" "$work/offered.txt"
  grep -qxF "${prefix}Salt & Pepper" "$work/offered.txt" || fail "$surface's menu offers no '${prefix}Salt & Pepper': $(tr '\n' '|' <"$work/offered.txt")"
  grep -qxF "${prefix}Snapshot Mix" "$work/offered.txt" || fail "$surface's menu offers no '${prefix}Snapshot Mix': $(tr '\n' '|' <"$work/offered.txt")"
  if grep -q "Live Mix" "$work/offered.txt"; then fail "$surface's menu offers the live smart playlist: $(tr '\n' '|' <"$work/offered.txt")"; fi
  read_bus menuitem "$prefix$choice"
  click_step 1
  added() { [ "$(rows "$choice")" = "$count" ]; }
  until_true 30 added || fail "after '$prefix$choice' from $surface sqlite3 reads $(rows "$choice") rows in '$choice', not $count"
  echo "$surface: the menu offers '${prefix}Salt & Pepper' and '${prefix}Snapshot Mix', no live playlist; '$prefix$choice' added, sqlite3 reads $count rows"
}

read_bus open "Songs"
read_with "$root/tools/track-table-reader.py" "$work" cell 0 "Title"
click_step 3
add_from "a Songs row" "" "Salt & Pepper" 1

read_bus open "Albums"
read_menus tile "North, Aalto"
click_step 3
add_from "an album tile" "Add to " "Snapshot Mix" 2

read_menus tile "North, Aalto"
click_step 1
read_bus button "More"
click_step 1
add_from "the album page" "Add to " "Salt & Pepper" 3

read_bus open "Genres"
read_menus widest "Rock"
click_step 3
add_from "a genre tile" "Add to " "Snapshot Mix" 5

[ "$(rows "Live Mix")" = 0 ] || fail "sqlite3 reads $(rows "Live Mix") rows for the live smart playlist"
kill "$kavro_pid"
wait "$kavro_pid" 2>/dev/null || true
kavro_pid=""
echo "PASS add to playlist: four menus offer the manual and the snapshot playlist by their names and no live one; sqlite3 reads the added rows and none for the live playlist"
