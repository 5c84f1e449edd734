#!/usr/bin/env bash
# End-to-end check of the Equalizer window under real input: on a private X server (Xvfb) with
# openbox, a private session bus (dbus-run-session) and a private accessibility bus, the real kavro
# starts with the equaliser offered and on (the settings file, as a user leaves it after switching
# both on). Ctrl+, opens Settings; its Playback row and "Open Parametric EQ…" are clicked where the
# bus (tools/equalizer-window-reader.py) reads them, and the reader then gives the screen point of
# band 4's handle (the default 1 kHz bell) on the window's curve. xdotool drags that handle right to 3 kHz; the settings
# file, read by python3 json, then holds band 4 above 1.5 kHz. At 760x740, on Band EQ, the plain wheel
# over the band strip brings band 8 wholly into the window (its extents, AT-SPI). Every wait is on a state, so it holds
# with the machine's cores busy. Runs with a private home; stops everything it started on every path.
# Usage: tools/check-equalizer-window.sh [BUILD_DIR] (default build/).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
launcher=/usr/libexec/at-spi-bus-launcher

. "$root/tools/private-desktop.sh"
check_fail "equalizer window" reader kavro
check_needs "$build/kavro" "$launcher" Xvfb openbox wmctrl xdotool dbus-run-session \
  python3-pyatspi
check_in_private_bus KAVRO_EQUALIZER_WINDOW_CHECK_BUS

. "$root/tools/poll.sh"
check_workdir reader_pid kavro_pid wm_pid launcher_pid xvfb_pid

start_a11y_desktop "$work" 651 700

# The equaliser offered and on; the bands are the defaults, band 4 a flat bell at 1 kHz. Typed
# entries, as the settings store writes them.
settings="$XDG_CONFIG_HOME/Kavro/Kavro.conf"
mkdir -p "$(dirname "$settings")"
cat >"$settings" <<'INI'
[General]
playback.parametricEQ.featureAvailable=true
playback.parametricEQ.enabled=true

[KavroValueTypes]
playback.parametricEQ.featureAvailable=bool
playback.parametricEQ.enabled=bool
INI

start_kavro_window "$build" "$work" --unsized

# read_bus MODE ARGS...: one step of tools/equalizer-window-reader.py; its output lands in $work/step.txt.
read_bus() {
  /usr/bin/python3 "$root/tools/equalizer-window-reader.py" "$1" Kavro "${@:2}" >"$work/step.txt" 2>&1 &
  reader_pid=$!
  if ! wait "$reader_pid"; then
    reader_pid=""
    cat "$work/step.txt" >>"$work/reader.log"
    fail "the reader's '$1' step failed: $(tail -n 3 "$work/step.txt")"
  fi
  reader_pid=""
  cat "$work/step.txt" >>"$work/reader.log"
}

settings_window() { xdotool search --onlyvisible --name '^Kavro Settings$' | head -n 1; }
settings_shown() { [ -n "$(settings_window)" ]; }
main_active() { [ "$(xdotool getactivewindow)" = "$win" ]; }
xdotool windowactivate "$win" 2>/dev/null || true
until_true 30 main_active || fail "the main window never took the focus"
xdotool key --clearmodifiers ctrl+comma
until_true 30 settings_shown || fail "Ctrl+, did not open Settings"
# click_button NAME: a real click on the centre of the showing button NAME.
click_button() {
  read_bus button "$1"
  xdotool mousemove $(tail -n 1 "$work/step.txt") click 1
}
click_button Playback
click_button "Open Parametric EQ…"
read_bus curve

eq_window() { xdotool search --onlyvisible --name '^Equalizer$' | head -n 1; }
eq_shown() { [ -n "$(eq_window)" ]; }
until_true 30 eq_shown || fail "no Equalizer window showed"
eq="$(eq_window)"
# Raised above Settings, so the drag lands on the curve and nowhere else.
xdotool windowactivate "$eq" 2>/dev/null || true
eq_active() { [ "$(xdotool getactivewindow)" = "$eq" ]; }
until_true 30 eq_active || fail "the Equalizer window never took the focus"

read_bus drag 1000 3000
read -r hx hy tx ty < <(tail -n 1 "$work/step.txt")
echo "dragging band 4's handle from $hx,$hy to $tx,$ty"
# Pressed on the handle, then moved in steps, as a hand drags.
xdotool mousemove "$hx" "$hy" mousedown 1 \
  mousemove $((hx + 4)) "$hy" mousemove $(((hx + tx) / 2)) "$hy" mousemove "$tx" "$ty" mouseup 1

# band4_hz: band 4's frequency in the settings file (QSettings writes bytes as @ByteArray(...)).
band4_hz() {
  /usr/bin/python3 - "$settings" <<'PY'
import configparser, json, sys
parser = configparser.RawConfigParser(strict=False)
parser.optionxform = str
parser.read(sys.argv[1])
raw = parser.get("General", "playback.parametricEQ.bandsJSON", fallback=None)
if raw is None:
    sys.exit(1)
if raw.startswith('"') and raw.endswith('"'):
    raw = raw[1:-1]
if raw.startswith("@ByteArray(") and raw.endswith(")"):
    raw = raw[len("@ByteArray("):-1]
bands = json.loads(raw.encode().decode("unicode_escape"))
print(bands[3]["frequencyHz"])
PY
}
band4_moved() { /usr/bin/python3 -c 'import sys; sys.exit(0 if float(sys.argv[1]) > 1500 else 1)' "$(band4_hz)"; }
until_true 30 band4_moved || fail "the settings file holds band 4 at '$(band4_hz 2>/dev/null || echo nothing)' Hz, not above 1500 Hz"
stored="$(band4_hz)"

# Band EQ at the window's 760x740: the eight columns do not fit, and the plain wheel over the strip
# brings band 8 wholly into the window.
eval "$(xdotool getwindowgeometry --shell "$eq")"
[ "$WIDTH" = 760 ] && [ "$HEIGHT" = 740 ] || fail "the Equalizer window is ${WIDTH}x$HEIGHT, not 760x740"
click_button "Band EQ"
read_bus label "Band 3"
xdotool mousemove $(tail -n 1 "$work/step.txt") click --repeat 20 --delay 30 5
read_bus inside "Band 8" "$X" "$Y" "$WIDTH" "$HEIGHT"
echo "the wheel over the band strip brought band 8 into the window at $(tail -n 1 "$work/step.txt")"

kill "$kavro_pid"
wait "$kavro_pid" 2>/dev/null || true
kavro_pid=""
echo "PASS equalizer window: band 4's handle dragged right on the real window stored ${stored} Hz (above 1.5 kHz); at 760x740 the wheel reached band 8"
