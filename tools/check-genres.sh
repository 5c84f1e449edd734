#!/usr/bin/env bash
# End-to-end check of the Genres and Composers surfaces under real input: on a private X server
# (Xvfb) with openbox, a private session bus (dbus-run-session), a private accessibility bus and a
# private PulseAudio server with a null sink, the real kavro opens a seeded library of four albums
# (genres Rock, Jazz and Pop; composers Bach and Mozart) in its 1280x800 window. On Genres, xdotool
# types "ro" into the search field: the genre list beside the albums shows with "Rock" selected
# (read over AT-SPI by tools/genres-reader.py) and the settings file then holds
# genresBrowseViewMode=list; with the search emptied, a click on Jazz and Down select Pop in that
# list. On Composers, a click on the headline's Play starts the first
# composer's first track as sqlite3 orders it (artist, album, disc, track, title), read with
# playerctl. Every wait is on a state, so it holds with the machine's cores busy. Runs with a private
# home; stops everything it started on every path.
# Usage: tools/check-genres.sh [BUILD_DIR] (default build/).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
launcher=/usr/libexec/at-spi-bus-launcher

. "$root/tools/private-desktop.sh"
check_fail genres reader kavro
check_needs "$build/kavro" "$build/tools/library-seed/kavro-library-seed" "$launcher" Xvfb openbox \
  wmctrl xdotool dbus-run-session playerctl pulseaudio pactl sqlite3 ffmpeg python3-pyatspi \
  python3-mutagen
check_in_private_bus KAVRO_GENRES_CHECK_BUS

. "$root/tools/poll.sh"
. "$root/tools/pulse-private.sh"
check_workdir follow_pid reader_pid kavro_pid launcher_pid wm_pid xvfb_pid pulse_private_stop

# artist|album|track|title|genre|composer: the composer's tracks lie across artists so that the order
# is the database's, not the files'.
songs=(
  "Brandt|Partitas|2|Sarabande|Rock|Bach"
  "Brandt|Partitas|1|Allemande|Rock|Bach"
  "Albers|Cantatas|1|Wachet auf|Jazz|Bach"
  "Aaron|Requiem|1|Lacrimosa|Pop|Mozart"
  "Cole|Blue Rooms|1|Night Walk|Jazz|"
)
mkdir -p "$work/music"
for i in "${!songs[@]}"; do
  ffmpeg -v error -f lavfi -i "sine=frequency=300:duration=2:sample_rate=22050" -ac 1 "$work/music/song$i.flac"
done
/usr/bin/python3 - "$work/music" "${songs[@]}" <<'PY'
import sys
from mutagen.flac import FLAC
music = sys.argv[1]
for i, song in enumerate(sys.argv[2:]):
    artist, album, track, title, genre, composer = song.split("|")
    audio = FLAC("%s/song%d.flac" % (music, i))
    audio.update({"TITLE": title, "ARTIST": artist, "ALBUMARTIST": artist, "ALBUM": album,
                  "TRACKNUMBER": track, "DATE": "2020", "GENRE": genre})
    if composer:
        audio["COMPOSER"] = composer
    audio.save()
PY

start_sound_desktop "$work" 441 490 kavro_genres || fail "$desktop_failure"

"$build/tools/library-seed/kavro-library-seed" "$work/music" >"$work/seed.log" 2>&1 || { cat "$work/seed.log"; fail "seeding the library failed"; }
database="$(sed -n 's/^indexed .* into //p' "$work/seed.log" | sed 's|^file://||')"
[ -f "$database" ] || fail "the seeded database '$database' is not there"

start_kavro_window "$build" "$work"

# read_bus MODE ARGS...: one step of tools/genres-reader.py; its output lands in $work/step.txt.
read_bus() {
  /usr/bin/python3 "$root/tools/genres-reader.py" "$1" Kavro "${@:2}" >"$work/step.txt" 2>&1 &
  reader_pid=$!
  if ! wait "$reader_pid"; then
    reader_pid=""
    cat "$work/step.txt" >>"$work/reader.log"
    fail "the reader's '$1' step failed: $(tail -n 3 "$work/step.txt")"
  fi
  reader_pid=""
  cat "$work/step.txt" >>"$work/reader.log"
}
# click_at "X Y": a real click there.
click_at() { xdotool mousemove $1 sleep 0.2 click 1; }

# ---- Genres: a search typed in the grid continues in the list with its match selected ----
read_bus open Genres
read_bus field "Search in Genres"
click_at "$(tail -n 1 "$work/step.txt")"
xdotool sleep 0.2 type --delay 120 ro
read_bus selected Genres Rock
echo "typing 'ro' showed the genre list: $(tail -n 1 "$work/step.txt")"

stored_mode() {
  /usr/bin/python3 - "$XDG_CONFIG_HOME" <<'EOF'
import configparser, glob, sys
for path in glob.glob(sys.argv[1] + "/Kavro/*.conf"):
    parser = configparser.RawConfigParser(strict=False)
    parser.optionxform = str
    parser.read(path)
    value = parser.get("General", "genresBrowseViewMode", fallback=None)
    if value is not None:
        print(value)
        sys.exit(0)
sys.exit(1)
EOF
}
mode_is_list() { [ "$(stored_mode 2>/dev/null)" = list ]; }
until_true 30 mode_is_list || fail "the settings file holds genresBrowseViewMode='$(stored_mode 2>/dev/null || true)', not 'list'"
echo "the settings file holds genresBrowseViewMode=list"

# ---- The clicked genre list takes the arrow keys ----
# The search emptied, a click on Jazz, then Down: the next genre, Pop, reads as selected (AT-SPI),
# not the app's sidebar row below the one shown.
read_bus field "Search in Genres"
click_at "$(tail -n 1 "$work/step.txt")"
xdotool key --clearmodifiers ctrl+a BackSpace
read_bus item Genres Jazz
click_at "$(tail -n 1 "$work/step.txt")"
read_bus selected Genres Jazz
xdotool key Down
read_bus selected Genres Pop
echo "after a click on Jazz, Down selected Pop: $(tail -n 1 "$work/step.txt")"

# ---- Composers: the headline's Play starts the first composer's first track ----
composer="$(sqlite3 "$database" "SELECT composer FROM tracks WHERE composer IS NOT NULL AND composer != '' ORDER BY composer LIMIT 1;")"
first_title="$(sqlite3 "$database" "SELECT title FROM tracks WHERE composer = '$composer' ORDER BY artist, album, disc_number, track_number, title LIMIT 1;")"
[ -n "$first_title" ] || fail "the library has no composer's track"

until_true 60 playerctl -p kavro status || fail "the player never appeared on the bus"
# Every title the player reports, in order: a poll could miss a short track.
playerctl -p kavro --follow metadata --format '{{xesam:title}}' >"$work/played.txt" 2>/dev/null &
follow_pid=$!
played_first() { grep -v '^$' "$work/played.txt" | head -n 1; }

read_bus open Composers
read_bus button "Play Composers"
click_at "$(tail -n 1 "$work/step.txt")"
reported() { [ -n "$(played_first)" ]; }
until_true 60 reported || fail "the headline's Play on Composers reported no track"
[ "$(played_first)" = "$first_title" ] || fail "Play started '$(played_first)', not $composer's first track '$first_title'"
echo "the Composers headline's Play started '$first_title', $composer's first track"

kill "$kavro_pid"
wait "$kavro_pid" 2>/dev/null || true
kavro_pid=""
echo "PASS genres: 'ro' typed on Genres showed the list with Rock selected and stored the list mode; Composers' Play started '$first_title'"
