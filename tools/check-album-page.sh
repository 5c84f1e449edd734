#!/usr/bin/env bash
# End-to-end check of the album page under real clicks: on a private X server (Xvfb) with openbox,
# a private session bus (dbus-run-session), a private accessibility bus and a private PulseAudio
# server with a null sink, the real kavro opens a seeded demo library in its 1280x800 window.
# tools/album-page-reader.py finds the click points through AT-SPI and xdotool clicks them: a tile
# opens the album page and its Play starts the album's first track (playerctl's xesam:title). On
# the album kept in FLAC and MP3, choosing MP3 in the format menu and Play plays the MP3 copy
# (xesam:url), and the settings file holds one override per song naming that copy (read with
# configparser and json, the track ids checked with sqlite3). Runs with a private home; stops
# everything on every path.
# Usage: tools/check-album-page.sh [BUILD_DIR] (default build/).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
launcher=/usr/libexec/at-spi-bus-launcher
album="Harbour Avenues"

. "$root/tools/private-desktop.sh"
check_fail "album page" reader kavro
check_needs "$build/kavro" "$build/tools/library-seed/kavro-library-seed" "$launcher" Xvfb openbox \
  wmctrl xdotool dbus-run-session playerctl pulseaudio pactl sqlite3 ffmpeg python3-pyatspi \
  python3-mutagen
check_in_private_bus KAVRO_PAGE_CHECK_BUS

. "$root/tools/poll.sh"
. "$root/tools/pulse-private.sh"
check_workdir follow_pid reader_pid kavro_pid launcher_pid wm_pid xvfb_pid pulse_private_stop

library="$(demo_library "$build" 12)"
start_sound_desktop "$work" 241 290 kavro_page || fail "$desktop_failure"
# The album is to play out and stop: the next album would follow it (the setting is on by default).
seed_private_settings "playbackPlayNextAlbumAfterAlbum=false:bool"

"$build/tools/library-seed/kavro-library-seed" "$library" >"$work/seed.log" 2>&1 || { cat "$work/seed.log"; fail "seeding the library failed"; }
database="$(sed -n 's/^indexed .* into //p' "$work/seed.log" | sed 's|^file://||')"
[ -f "$database" ] || fail "the seeded database '$database' is not there"

start_kavro_window "$build" "$work"

# Every title the player reports, in order: the tracks are a second long, so a poll could miss one.
until_true 30 playerctl -p kavro status || fail "the player never appeared on the bus"
playerctl -p kavro --follow metadata --format '{{xesam:title}}|{{xesam:url}}' >"$work/played.txt" 2>/dev/null &
follow_pid=$!
# played_since LINE: the first non-empty title reported after line LINE of the record.
played_since() { tail -n "+$(($1 + 1))" "$work/played.txt" | grep -v '^|' | head -n 1; }

# drive MODE ARGUMENT: one step of tools/album-page-reader.py.
drive() {
  /usr/bin/python3 "$root/tools/album-page-reader.py" "$1" Kavro "$2" >>"$work/reader.log" 2>&1 &
  reader_pid=$!
  if ! wait "$reader_pid"; then
    reader_pid=""
    fail "the reader's '$1' step failed"
  fi
  reader_pid=""
}

first_title="$(sqlite3 "$database" "SELECT title FROM tracks WHERE album = '$album' ORDER BY track_number, title LIMIT 1;")"
[ -n "$first_title" ] || fail "the library has no album '$album'"
before="$(wc -l <"$work/played.txt")"
drive open "$album"
reported() { [ -n "$(played_since "$before")" ]; }
until_true 20 reported || fail "Play on the page reported no track"
played="$(played_since "$before")"
[ "${played%%|*}" = "$first_title" ] || fail "Play started '${played%%|*}', not the album's first track '$first_title'"
# The library's default picks the better copy, FLAC: the MP3 below is the menu's doing.
case "${played#*|}" in *.flac) ;; *) fail "Play before any format choice played '${played#*|}', not the FLAC copy" ;; esac
echo "Play on the page of '$album' started '$first_title' (${played#*|})"
# The album is two one-second tracks: once it has played out, every title reported later is the next Play's.
played_out() { [ "$(playerctl -p kavro status)" != Playing ]; }
until_true 30 played_out || fail "the album never finished playing"

before="$(wc -l <"$work/played.txt")"
drive format MP3
until_true 20 reported || fail "Play after choosing MP3 reported no track"
played="$(played_since "$before")"
[ "${played%%|*}" = "$first_title" ] || fail "Play after choosing MP3 started '${played%%|*}', not '$first_title'"
case "${played#*|}" in *.mp3) ;; *) fail "after choosing MP3, Play played '${played#*|}'" ;; esac
echo "after choosing MP3, Play started '${played#*|}'"

# The settings file: one override per song of the album, each naming its MP3 copy.
mp3_ids="$(sqlite3 "$database" "SELECT id FROM tracks WHERE album = '$album' AND path LIKE '%.mp3' ORDER BY id;")"
until_true 10 /usr/bin/python3 - "$XDG_CONFIG_HOME" "$mp3_ids" <<'EOF' || fail "the settings file does not hold the MP3 overrides"
import configparser, glob, json, sys
config, wanted = sys.argv[1], sorted(int(i) for i in sys.argv[2].split())
for path in glob.glob(config + "/Kavro/*.conf"):
    parser = configparser.RawConfigParser(strict=False)
    parser.optionxform = str
    parser.read(path)
    raw = parser.get("General", "playbackFormatVariantOverrides", fallback=None)
    if raw is None:
        continue
    # QSettings writes bytes as @ByteArray(...), with its own backslash escapes.
    if raw.startswith("@ByteArray(") and raw.endswith(")"):
        raw = raw[len("@ByteArray("):-1]
    raw = raw.encode().decode("unicode_escape")
    overrides = json.loads(raw)
    print(path, overrides)
    sys.exit(0 if sorted(overrides.values()) == wanted else 1)
sys.exit(1)
EOF

kill "$kavro_pid"
wait "$kavro_pid" 2>/dev/null || true
kavro_pid=""
echo "PASS album page: a tile click opened '$album' and Play started '$first_title'; choosing MP3 played the .mp3 copy and stored one override per song"
