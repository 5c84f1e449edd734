#!/usr/bin/env bash
# End-to-end check of the keyboard over the real window: on a private X server (Xvfb) with
# openbox, a private session bus (dbus-run-session), a private accessibility bus and a private
# PulseAudio server with a null sink, the real kavro opens a library of four two-minute songs.
# tools/menubar-reader.py opens Songs and finds the rows and the search field (AT-SPI); a double
# click on a row plays it, then xdotool types on the window as a user would: Space flips playerctl's
# status between Playing and Paused; a held Space (key down, one second, key up) flips it once, as
# playerctl --follow records; a space typed into the Songs search lands in the field (read back
# through AT-SPI; a held one repeats there, so the X server does send auto-repeats) while playback
# goes on; Ctrl+Right moves playerctl's xesam:title on. Runs with a private home; stops
# everything on every path.
# Usage: tools/check-menubar.sh [BUILD_DIR] (default build/).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
launcher=/usr/libexec/at-spi-bus-launcher

. "$root/tools/private-desktop.sh"
check_fail "menu bar" reader kavro statuses=statuses.txt
check_needs "$build/kavro" "$build/tools/library-seed/kavro-library-seed" "$launcher" Xvfb openbox \
  wmctrl xdotool dbus-run-session playerctl pulseaudio pactl ffmpeg python3-pyatspi
check_in_private_bus KAVRO_MENUBAR_CHECK_BUS

. "$root/tools/poll.sh"
. "$root/tools/pulse-private.sh"
check_workdir follow_pid reader_pid kavro_pid launcher_pid wm_pid xvfb_pid pulse_private_stop

start_sound_desktop "$work" 291 340 kavro_menubar || fail "$desktop_failure"

# Four songs long enough that nothing ends while the check types.
music="$work/music/Menubar Album"
mkdir -p "$music"
for i in 1 2 3 4; do
  ffmpeg -v error -f lavfi -i "sine=frequency=$((220 * i)):duration=120:sample_rate=22050" \
    -metadata title="Menubar Song $i" -metadata artist="Menubar Artist" -metadata album="Menubar Album" \
    -metadata track="$i" "$music/song-$i.flac"
done
"$build/tools/library-seed/kavro-library-seed" "$work/music" >"$work/seed.log" 2>&1 \
  || { cat "$work/seed.log"; fail "seeding the library failed"; }

start_kavro_window "$build" "$work"

ctl() { playerctl -p kavro "$@"; }
status_is() { [ "$(ctl status)" = "$1" ]; }
until_true 30 ctl status || fail "the player never appeared on the bus"
# Every status the player reports, in order: counts the flips a held key makes.
ctl --follow status >"$work/statuses.txt" 2>/dev/null &
follow_pid=$!
flips() { grep -cE '^(Playing|Paused)$' "$work/statuses.txt" || true; }

# read_ui MODE: one step of tools/menubar-reader.py, its output on standard output.
read_ui() {
  /usr/bin/python3 "$root/tools/menubar-reader.py" "$1" Kavro 2>>"$work/reader.log" &
  reader_pid=$!
  if ! wait "$reader_pid"; then
    reader_pid=""
    fail "the reader's '$1' step failed"
  fi
  reader_pid=""
}
read_ui open >"$work/places.sh"
. "$work/places.sh"
search_is() { [ "$(read_ui search)" = "[$1]" ]; }

# A double click on the first row plays it; the table keeps the focus.
xdotool mousemove "$TITLE0_X" "$TITLE0_Y" sleep 0.2 click --repeat 2 --delay 60 1
until_true 20 status_is Playing || fail "a double click on a row did not start playback"

xdotool key space
until_true 10 status_is Paused || fail "Space did not pause"
xdotool key space
until_true 10 status_is Playing || fail "Space did not resume"

# Held for a second: one flip, however many times the key repeats.
before="$(flips)"
xdotool keydown space
sleep 1
xdotool keyup space
until_true 10 status_is Paused || fail "a held Space did not pause"
# The last repeats reach the player after the key-up on a busy machine: one more turn of Space
# must still find the state that the single flip left.
xdotool key space
until_true 10 status_is Playing || fail "Space after the held one did not resume"
flipped_at_least() { [ "$(flips)" -ge "$1" ]; }
until_true 10 flipped_at_least $((before + 2)) || fail "the player did not report the flips"
held_flips=$(( $(flips) - before ))
[ "$held_flips" = 2 ] || fail "a held Space and one more press flipped the status $held_flips times, not 2"
echo "a held Space flipped the status once"

# Typed into the search field, space is text: the field takes it, playback goes on.
xdotool mousemove "$SEARCH_X" "$SEARCH_Y" sleep 0.2 click 1
xdotool key space
until_true 10 search_is " " || fail "a space typed into the search field did not land there: $(read_ui search)"
status_is Playing || fail "a space typed into the search field paused playback"
# Held there, it repeats into the field: the X server sends the auto-repeats the check above needs.
before="$(flips)"
xdotool keydown space
sleep 1
xdotool keyup space
# One space was there, the press adds one: any more are the X server's repeats (after 660 ms, every 40 ms).
repeated() { [ "$(read_ui search | tr -cd ' ' | wc -c)" -gt 2 ]; }
until_true 10 repeated || fail "a held space in the field did not repeat: $(read_ui search)"
[ "$(flips)" = "$before" ] && status_is Playing || fail "a held space in the search field changed playback"
echo "spaces typed into the search field stayed there and playback went on"
xdotool key ctrl+a BackSpace
until_true 10 search_is "" || fail "the search field did not empty: $(read_ui search)"

# Out of the field (a click on a row selects it), Ctrl+Right moves to the next song.
title="$(ctl metadata xesam:title)"
xdotool mousemove "$TITLE1_X" "$TITLE1_Y" sleep 0.2 click 1
xdotool key ctrl+Right
moved_on() { local now; now="$(ctl metadata xesam:title)"; [ -n "$now" ] && [ "$now" != "$title" ]; }
until_true 10 moved_on || fail "Ctrl+Right did not move on from '$title'"
echo "Ctrl+Right moved from '$title' to '$(ctl metadata xesam:title)'"

kill "$kavro_pid"
wait "$kavro_pid" 2>/dev/null || true
kavro_pid=""
echo "PASS menu bar: Space plays and pauses, a held Space flips once, spaces in the search field are text, Ctrl+Right skips on"
