#!/usr/bin/env bash
# End-to-end check of "Play next album automatically" on the real sound output: on a private X
# server (Xvfb) with openbox, a private session bus, accessibility bus and PulseAudio null sink, the
# real kavro opens a library of three albums of 2 s tones with the setting on: "Tin Roof" by album
# artist Ada Lune, whose tracks read "Ada Lune", "Ada Lune & Ben Marr" and "Ben Marr"; the
# compilation "Weather Mix" (album artist Various Artists) of Cleo and Dax; and "Zinc Hours" by Zoe
# Quill. Play on the page of "Tin Roof" (xdotool, where tools/playlist-menus-reader.py and
# tools/playlists-reader.py read the tile and the button) plays it to its end:
# playerctl must then read the compilation's first track Playing, and at the compilation's end the
# first track of "Zinc Hours" Playing. Every wait is on a state. Stops everything it started on
# every path.
# Usage: tools/check-next-album.sh [BUILD_DIR] (default build/).
set -euo pipefail
# A hard limit on the whole check (about 15 s on two cores); the signal reaches every process it started.
[ -n "${KAVRO_NEXT_ALBUM_LIMITED:-}" ] || KAVRO_NEXT_ALBUM_LIMITED=1 exec timeout --kill-after=15 300 "$0" "$@"
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
launcher=/usr/libexec/at-spi-bus-launcher

. "$root/tools/private-desktop.sh"
check_fail "next album" reader kavro
check_needs "$build/kavro" "$build/tools/library-seed/kavro-library-seed" "$launcher" Xvfb openbox \
  wmctrl xdotool dbus-run-session playerctl pulseaudio pactl ffmpeg python3-pyatspi python3-mutagen
check_in_private_bus KAVRO_NEXT_ALBUM_CHECK_BUS

. "$root/tools/poll.sh"
. "$root/tools/pulse-private.sh"
check_workdir follow_pid reader_pid kavro_pid launcher_pid wm_pid xvfb_pid pulse_private_stop

# file|album artist|album|track|artist|title
songs=("t1|Ada Lune|Tin Roof|1|Ada Lune|Rain Gutter" "t2|Ada Lune|Tin Roof|2|Ada Lune & Ben Marr|Tin Sky"
       "t3|Ada Lune|Tin Roof|3|Ben Marr|Porch Light" "w1|Various Artists|Weather Mix|1|Cleo|Drizzle"
       "w2|Various Artists|Weather Mix|2|Dax|Squall" "z1|Zoe Quill|Zinc Hours|1|Zoe Quill|First Frost"
       "z2|Zoe Quill|Zinc Hours|2|Zoe Quill|Thaw")
mkdir -p "$work/music"
hz=300
for song in "${songs[@]}"; do
  ffmpeg -v error -f lavfi -i "sine=frequency=$hz:duration=2:sample_rate=44100" -ac 1 "$work/music/${song%%|*}.flac" \
    || fail "making ${song%%|*} failed"
  hz=$((hz + 40))
done
/usr/bin/python3 - "$work/music" "${songs[@]}" <<'EOF' || fail "tagging the songs failed"
import sys
from mutagen.flac import FLAC
for song in sys.argv[2:]:
    name, album_artist, album, track, artist, title = song.split("|")
    audio = FLAC("%s/%s.flac" % (sys.argv[1], name))
    audio.update({"TITLE": title, "ARTIST": artist, "ALBUMARTIST": album_artist, "ALBUM": album,
                  "TRACKNUMBER": track, "DATE": "2021"})
    if album_artist == "Various Artists":
        audio["COMPILATION"] = "1"
    audio.save()
EOF

start_sound_desktop "$work" 1351 1400 kavro_next_album || fail "$desktop_failure"
seed_private_settings "playbackPlayNextAlbumAfterAlbum=true:bool"
"$build/tools/library-seed/kavro-library-seed" "$work/music" >"$work/seed.log" 2>&1 || { cat "$work/seed.log"; fail "seeding the library failed"; }

start_kavro_window "$build" "$work"
until_true 30 playerctl -p kavro status || fail "the player never appeared on the bus"
playerctl -p kavro --follow metadata --format '{{status}}|{{xesam:title}}' >"$work/played.txt" 2>/dev/null &
follow_pid=$!
read_bus() { read_with "$root/tools/playlists-reader.py" "$work" "$@"; }
click_step() { xdotool mousemove $(tail -n 1 "$work/step.txt") sleep 0.2 click 1; }
read_bus open "Albums"
read_with "$root/tools/playlist-menus-reader.py" "$work" tile "Tin Roof, Ada Lune"
click_step
# The page's Play, nearest the top (the bar's is below it).
read_bus topbutton "Play"
click_step

# playing TITLE: playerctl reads TITLE Playing.
playing() { [ "$(playerctl -p kavro status 2>/dev/null)" = Playing ] && [ "$(playerctl -p kavro metadata xesam:title 2>/dev/null)" = "$1" ]; }
# A 2 s song can end between two polls on two busy cores: the follower's record counts as well.
began() { playing "$1" || grep -qxF "Playing|$1" "$work/played.txt"; }
until_true 30 began "Rain Gutter" \
  || fail "Play on the page of 'Tin Roof' did not play 'Rain Gutter': playerctl reads '$(playerctl -p kavro metadata xesam:title 2>&1)' $(playerctl -p kavro status 2>&1); played: $(tr '\n' ';' <"$work/played.txt"); clicked at $(tail -n 1 "$work/step.txt")"
until_true 60 began "Drizzle" \
  || fail "after 'Tin Roof' (three track artists) playerctl reads '$(playerctl -p kavro metadata xesam:title 2>&1)' $(playerctl -p kavro status 2>&1), not the compilation's 'Drizzle' Playing; played: $(tr '\n' ';' <"$work/played.txt")"
echo "after the last track of 'Tin Roof' (Ada Lune, Ada Lune & Ben Marr, Ben Marr) playerctl reads 'Drizzle' of 'Weather Mix' Playing"
until_true 60 began "First Frost" \
  || fail "after the compilation playerctl reads '$(playerctl -p kavro metadata xesam:title 2>&1)' $(playerctl -p kavro status 2>&1), not 'First Frost' Playing; played: $(tr '\n' ';' <"$work/played.txt")"
echo "after the compilation's last track playerctl reads 'First Frost' of 'Zinc Hours' Playing"

kill "$kavro_pid"
wait "$kavro_pid" 2>/dev/null || true
kavro_pid=""
echo "PASS next album: an album of three track-artist strings and a compilation, each played to its end, went on to the next album's first track"
