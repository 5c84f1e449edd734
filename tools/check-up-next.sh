#!/usr/bin/env bash
# End-to-end check of the Up Next band under real pointer events: on a private X server (Xvfb) with
# openbox, a private session bus (dbus-run-session), a private accessibility bus and a private
# PulseAudio server with a null sink, the real kavro opens a seeded library of eight two-minute
# tones. tools/up-next-reader.py finds the click points through AT-SPI; a double click on Songs'
# first title plays the list, xdotool clicks the bar's queue button, which opens the band, and
# drags chip 5's artwork onto the left half of chip 1. Then `playerctl next` must play the moved
# track, named by `playerctl metadata xesam:title`, and a second click on the queue button must
# close the band. With the equaliser not offered, "Playback options" shows the Equalizer tile dimmed,
# its hint read through AT-SPI. Runs with a private home; stops everything on every path. Usage: tools/check-up-next.sh [BUILD_DIR] (default build/).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
launcher=/usr/libexec/at-spi-bus-launcher

. "$root/tools/private-desktop.sh"
check_fail "up next" reader kavro
check_needs "$build/kavro" "$build/tools/library-seed/kavro-library-seed" "$launcher" Xvfb openbox \
  wmctrl xdotool dbus-run-session playerctl pulseaudio pactl ffmpeg python3-pyatspi
check_in_private_bus KAVRO_UP_NEXT_CHECK_BUS

. "$root/tools/poll.sh"
. "$root/tools/pulse-private.sh"
check_workdir reader_pid kavro_pid launcher_pid wm_pid xvfb_pid pulse_private_stop

# Eight tones of one album, long enough that nothing advances while the check drives the band.
library="$work/music"
mkdir -p "$library"
names=(Alder Birch Cedar Dogwood Elm Fir Ginkgo Hazel)
for i in "${!names[@]}"; do
  ffmpeg -nostdin -loglevel error -y -f lavfi -i "sine=frequency=$((300 + 40 * i)):duration=120:sample_rate=22050" \
    -metadata title="Tone $((i + 1)) ${names[$i]}" -metadata artist="Queue Check" -metadata album="Queue Tones" \
    -metadata track="$((i + 1))" "$library/$((i + 1)).flac"
done

start_sound_desktop "$work" 601 650 kavro_up_next || fail "$desktop_failure"
"$build/tools/library-seed/kavro-library-seed" "$library" >"$work/seed.log" 2>&1 || { cat "$work/seed.log"; fail "seeding the library failed"; }

start_kavro_window "$build" "$work"

# read MODE: one step of tools/up-next-reader.py, its assignments taken into this shell.
read_points() {
  /usr/bin/python3 "$root/tools/up-next-reader.py" "$1" Kavro "${@:2}" >"$work/points.sh" 2>>"$work/reader.log" &
  reader_pid=$!
  if ! wait "$reader_pid"; then
    reader_pid=""
    cat "$work/points.sh" >>"$work/reader.log"
    fail "the reader's '$1' step failed"
  fi
  reader_pid=""
  . "$work/points.sh"
}

ctl() { playerctl -p kavro "$@"; }
title() { ctl metadata xesam:title 2>/dev/null || true; }
title_is() { [ "$(title)" = "$1" ]; }

read_points songs
echo "row 0 at $ROW0_X,$ROW0_Y; row 5 is '$ROW5_TITLE'"
xdotool mousemove "$ROW0_X" "$ROW0_Y" sleep 0.2 click --repeat 2 --delay 60 1
until_true 20 ctl status || fail "the player never appeared on the bus"
first="$(cd "$work" && until_true 20 bash -c '[ -n "$(playerctl -p kavro metadata xesam:title 2>/dev/null)" ]' && title)"
[ "$first" = "Tone 1 Alder" ] || fail "the double click on row 0 played '$first'"

read_points queue
xdotool mousemove "$QUEUE_X" "$QUEUE_Y" sleep 0.2 click 1
read_points band
echo "the band at $BAND_X,$BAND_Y ${BAND_W}x$BAND_H"
# The strip sits 16 in and 8 down; chips start 80 into it, 104 apart, 76 high from its 2nd point;
# the 36-point artwork is centred at the chip's top plus 23.
strip_x=$((BAND_X + 16 + 80)) strip_y=$((BAND_Y + 8 + 2))
art5_x=$((strip_x + 5 * 104 + 46)) art5_y=$((strip_y + 23))
left1_x=$((strip_x + 104 + 20)) left1_y=$((strip_y + 38))
xdotool mousemove "$art5_x" "$art5_y" sleep 0.3 mousedown 1 sleep 0.2
# A drag starts past the drag distance and moves in steps, as a hand would.
for step in 1 2 3 4 5 6 7 8 9 10; do
  xdotool mousemove "$((art5_x + (left1_x - art5_x) * step / 10))" "$((art5_y + (left1_y - art5_y) * step / 10))" sleep 0.08
done
xdotool sleep 0.3 mouseup 1
read_points next "$ROW5_TITLE"

ctl next
until_true 10 title_is "$ROW5_TITLE" || fail "after the drag, next played '$(title)', not the moved '$ROW5_TITLE'"

# The queue button toggles: a second click closes the band (and no release opens it again).
read_points queue
xdotool mousemove "$QUEUE_X" "$QUEUE_Y" sleep 0.2 click 1
read_points closed

# The extras strip's Equalizer tile, with the equaliser not offered, reads as dimmed and says why.
read_points options
xdotool mousemove "$OPTIONS_X" "$OPTIONS_Y" sleep 0.2 click 1
read_points eqtile
[ "$EQ_HINT" = "Enable Parametric EQ in Settings → Playback" ] || fail "the Equalizer tile's hint reads '$EQ_HINT'"
[ "$EQ_ENABLED" = 0 ] || fail "the dimmed Equalizer tile reads as enabled"
echo "AT-SPI reads the dimmed Equalizer tile's hint: '$EQ_HINT'"

kill "$kavro_pid"
wait "$kavro_pid" 2>/dev/null || true
kavro_pid=""
echo "PASS up next: the queue button opened the band, chip 5's artwork dropped on chip 1's left half, next played the moved '$ROW5_TITLE', a second click on the button closed the band, and the dimmed Equalizer tile read its hint"
