#!/usr/bin/env bash
# End-to-end check of the floating widget's window: on a private X server (Xvfb) split into two
# monitors with `xrandr --setmonitor`, with openbox, a private session bus (dbus-run-session), a
# private accessibility bus and a PulseAudio null sink, the real kavro starts with the widget on,
# anchored bottom right of the second monitor and hidden until a track loads. A double click on
# Songs' first row (found through AT-SPI) plays it; then the widget must appear without taking the
# focus (`xdotool getactivewindow` still the main window), stay above (`_NET_WM_STATE_ABOVE`) on
# every desktop (`_NET_WM_DESKTOP` 4294967295), sit 8 px inside the second monitor's part of
# `_NET_WORKAREA` (`xwininfo`); the pointer on its peek opens it, its play button (found through
# AT-SPI) flips `playerctl status`, its volume button opens the volume panel and a click on the bare
# desktop closes it; and it moves to the main monitor once the second is taken away.
# Runs with a private home; stops everything on every path. Usage: tools/check-flow-widget.sh [BUILD_DIR].
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
launcher=/usr/libexec/at-spi-bus-launcher

. "$root/tools/private-desktop.sh"
check_fail "flow widget" reader kavro
check_needs "$build/kavro" "$build/tools/library-seed/kavro-library-seed" "$launcher" Xvfb openbox \
  wmctrl xdotool xprop xwininfo xrandr dbus-run-session playerctl pulseaudio pactl ffmpeg \
  python3-pyatspi
check_in_private_bus KAVRO_FLOW_WIDGET_CHECK_BUS

. "$root/tools/poll.sh"
. "$root/tools/pulse-private.sh"
check_workdir reader_pid kavro_pid launcher_pid wm_pid xvfb_pid pulse_private_stop

# Six tones of one album, long enough that nothing advances while the check looks.
library="$work/music"
mkdir -p "$library"
for i in 1 2 3 4 5 6; do
  ffmpeg -nostdin -loglevel error -y -f lavfi -i "sine=frequency=$((300 + 40 * i)):duration=120:sample_rate=22050" \
    -metadata title="Tone $i" -metadata artist="Widget Check" -metadata album="Widget Tones" \
    -metadata track="$i" "$library/$i.flac"
done

start_sound_desktop "$work" 651 700 kavro_flow_widget || fail "$desktop_failure"
# Two monitors side by side on the one 1920x1080 screen: the left one holds the output (and is
# the primary), the right one is virtual.
xrandr --output screen --primary
xrandr --setmonitor Left 960/254x1080/286+0+0 screen
xrandr --setmonitor Right 960/254x1080/286+960+0 none
xrandr --listmonitors >"$work/monitors.txt"
"$build/tools/library-seed/kavro-library-seed" "$library" >"$work/seed.log" 2>&1 || { cat "$work/seed.log"; fail "seeding the library failed"; }

# The display id the app gives the right monitor: FNV-1a of its name, a NUL and its serial (none here).
right_id="$(/usr/bin/python3 -c '
h = 2166136261
for b in b"Right\0":
    h = ((h ^ b) * 16777619) & 0xFFFFFFFF
print(h or 1)')"
# widget_settings INITIAL_BAR ALWAYS_EXPANDED DISPLAY_ID: the widget on, bottom right, as typed entries
# the way the settings store writes them.
widget_settings() {
  mkdir -p "$XDG_CONFIG_HOME/Kavro"
  /usr/bin/python3 - "$XDG_CONFIG_HOME/Kavro/Kavro.conf" "$@" <<'PY'
import configparser, sys
path, initial_bar, always_expanded, display = sys.argv[1:]
config = configparser.RawConfigParser(strict=False)
config.optionxform = str
config.read(path)
for group in ("General", "KavroValueTypes"):
    if not config.has_section(group):
        config.add_section(group)
for key, value, kind in (("playbackFlowWidgetEnabled", "true", "bool"),
                         ("playbackFlowWidgetAlwaysShowInitialBar", initial_bar, "bool"),
                         ("playbackFlowWidgetAlwaysExpanded", always_expanded, "bool"),
                         ("playbackFlowWidgetAnchor", "bottomTrailing", "string"),
                         ("playbackFlowWidgetDisplayID", display, "int")):
    config.set("General", key, value)
    config.set("KavroValueTypes", key, kind)
with open(path, "w") as out:
    config.write(out, space_around_delimiters=False)
PY
}
widget_settings false false "$right_id"

# The main window is titled by its section once one is restored ("Songs (6)").
main_title='^(Kavro($| — )|Songs)'
start_kavro_window "$build" "$work" --title "$main_title" --unsized
widget() { xdotool search --onlyvisible --name '^Kavro widget$' | head -n 1; }
widget_shown() { [ -n "$(widget)" ]; }
main="$win"
main_active() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$main" ]; }
until_true 10 main_active || fail "the main window is not active: $(xdotool getactivewindow 2>/dev/null || true)"
widget_shown && fail "the widget showed before a track loaded, with the initial bar off"

read_points() {
  /usr/bin/python3 "$root/tools/up-next-reader.py" "$1" Kavro >"$work/points.sh" 2>>"$work/reader.log" &
  reader_pid=$!
  if ! wait "$reader_pid"; then
    reader_pid=""
    cat "$work/points.sh" >>"$work/reader.log"
    fail "the reader's '$1' step failed"
  fi
  reader_pid=""
  . "$work/points.sh"
}
read_points songs
xdotool mousemove "$ROW0_X" "$ROW0_Y" sleep 0.2 click --repeat 2 --delay 60 1
until_true 20 widget_shown || fail "the widget never showed after a track loaded"
panel="$(widget)"
main_active || fail "the widget took the focus: active window $(xdotool getactivewindow 2>/dev/null || true), main $main"

xprop -id "$panel" _NET_WM_STATE | grep -q '_NET_WM_STATE_ABOVE' \
  || fail "the widget is not kept above: $(xprop -id "$panel" _NET_WM_STATE)"
xprop -id "$panel" _NET_WM_DESKTOP | grep -q '= 4294967295$' \
  || fail "the widget is not on every desktop: $(xprop -id "$panel" _NET_WM_DESKTOP)"

# geometry: "X Y W H" of the widget as the X server places it.
geometry() {
  xwininfo -id "$panel" | awk -F: '
    /Absolute upper-left X/ { x = $2 } /Absolute upper-left Y/ { y = $2 }
    /Width/ { w = $2 } /Height/ { h = $2 }
    END { gsub(/ /, "", x); gsub(/ /, "", y); gsub(/ /, "", w); gsub(/ /, "", h); print x, y, w, h }'
}
read -r wa_x wa_y wa_w wa_h < <(xprop -root _NET_WORKAREA | sed 's/.*= //; s/,//g' | awk '{ print $1, $2, $3, $4 }')
# at_bottom_right LEFT RIGHT: the widget's right edge 8 px inside min(RIGHT, the work area's) and
# its bottom 8 px above the work area's bottom.
at_bottom_right() {
  local right=$(( $2 < wa_x + wa_w ? $2 : wa_x + wa_w ))
  read -r x y w h < <(geometry)
  [ "$((x + w))" -eq "$((right - 8))" ] && [ "$((y + h))" -eq "$((wa_y + wa_h - 8))" ] && [ "$x" -ge "$1" ]
}
until_true 10 at_bottom_right 960 1920 \
  || fail "the widget is not bottom right of the right monitor in the work area $wa_x,$wa_y ${wa_w}x$wa_h: $(geometry) (monitors: $(tr '\n' ' ' <"$work/monitors.txt"))"
echo "on the right monitor at $(geometry)"

# The pointer on the peek opens the widget: its window grows, and stays open while the pointer rests.
settled() { local a b; a="$(geometry)"; sleep 0.3; b="$(geometry)"; [ "$a" = "$b" ]; }
until_true 10 settled || fail "the collapsed widget never settled: $(geometry)"
read -r px py pw ph < <(geometry)
xdotool mousemove "$((px + pw / 2))" "$((py + ph / 2))"
grown() { read -r _ _ w h < <(geometry); [ "$w" -gt "$pw" ] && [ "$h" -gt "$ph" ]; }
until_true 10 grown || fail "hovering the peek at ${pw}x$ph did not open the widget: $(geometry)"
until_true 10 settled || fail "the open widget never settled: $(geometry)"
grown || fail "the widget opened under the pointer and closed again: $(geometry), pointer $(xdotool getmouselocation)"
read -r ox oy ow oh < <(geometry)
echo "open at $ox $oy ${ow}x$oh"

# Its play/pause button pauses what plays; the widget never takes the focus.
bar_points() {
  /usr/bin/python3 "$root/tools/flow-widget-reader.py" bar Kavro "$ox" "$oy" "$ow" "$oh" >"$work/points.sh" 2>>"$work/reader.log" &
  reader_pid=$!
  if ! wait "$reader_pid"; then
    reader_pid=""
    fail "the reader found no bar row in the open widget"
  fi
  reader_pid=""
  . "$work/points.sh"
}
bar_points
ctl() { playerctl -p kavro "$@"; }
status_is() { [ "$(ctl status 2>/dev/null)" = "$1" ]; }
until_true 10 status_is Playing || fail "the double-clicked track is not playing: $(ctl status 2>&1 || true)"
xdotool mousemove "$PLAY_X" "$PLAY_Y" sleep 0.2 click 1
until_true 10 status_is Paused || fail "the widget's play button did not pause: $(ctl status 2>&1 || true)"
xdotool click 1
until_true 10 status_is Playing || fail "the widget's play button did not resume: $(ctl status 2>&1 || true)"
main_active || fail "a click in the widget took the focus: active window $(xdotool getactivewindow 2>/dev/null || true)"


# The chosen monitor goes away: the widget moves to the main one.
xrandr --delmonitor Right
until_true 10 at_bottom_right 0 960 || fail "the widget did not move to the left monitor when the right one went: $(geometry)"
echo "on the left monitor at $(geometry)"

kill "$kavro_pid"
wait "$kavro_pid" 2>/dev/null || true
kavro_pid=""

# Pinned open (hover no longer closes its volume panel), shown without a track, on the main monitor.
widget_settings true true 0
start_kavro_window "$build" "$work" --title "$main_title" --unsized
until_true 20 widget_shown || fail "the pinned widget never showed"
panel="$(widget)"
until_true 10 settled || fail "the pinned widget never settled: $(geometry)"
read -r ox oy ow oh < <(geometry)
[ "$ow" -gt 100 ] || fail "the pinned widget is not open: $(geometry)"
bar_points
# The volume button opens the volume panel over the bar (AT-SPI shows its "Volume" slider); a click
# on the bare desktop, seen only through XInput2, closes it.
volume_panel() {
  /usr/bin/python3 "$root/tools/flow-widget-reader.py" "$1" Kavro "$ox" "$oy" "$ow" "$oh" >/dev/null 2>>"$work/reader.log" &
  reader_pid=$!
  if ! wait "$reader_pid"; then
    reader_pid=""
    return 1
  fi
  reader_pid=""
}
xdotool mousemove "$VOLUME_X" "$VOLUME_Y" sleep 0.2 click 1
volume_panel shown || fail "the volume button opened no volume panel"
root_window="$(xwininfo -root | awk '/Window id:/ { print $4 }')"
# A point of the bare desktop: top right of the right monitor, far above the widget.
on_root() {
  eval "$(xdotool getmouselocation --shell)"
  [ "$WINDOW" = "$((root_window))" ]
}
xdotool mousemove 1900 10
on_root || fail "the check's desktop point 1900,10 is covered: $(xdotool getmouselocation)"
# The pointer left the widget: the panel must still be up before the click, so the click closes it.
volume_panel shown || fail "the volume panel closed when the pointer left, before the desktop click"
xdotool click 1
volume_panel hidden || fail "a click on the desktop left the volume panel open"
echo "a click on the desktop closed the volume panel"

kill "$kavro_pid"
wait "$kavro_pid" 2>/dev/null || true
kavro_pid=""
echo "PASS flow widget: shown on a track without taking the focus, above and on every desktop, bottom right 8 px inside the chosen monitor's work area; hover opened it, its play button paused and resumed, a desktop click closed its volume panel; moved to the main monitor when that one went"
