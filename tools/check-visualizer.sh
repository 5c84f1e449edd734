#!/usr/bin/env bash
# End-to-end check of the Visualizer window: on a private X server (Xvfb) with openbox, a private
# session bus, a private accessibility bus and a private PulseAudio server with a null sink, the real
# kavro plays a 220 Hz tone (a double click on its row, found over the accessibility bus) and
# Ctrl+Shift+V opens the Visualizer. Then:
#   - the page's "presets" message listed the butterchurn-presets package's presets: the settings
#     file stores the package's first preset (read by node from the pinned tarball) as visualizerPresetID;
#   - the picture moves with the tone playing: two grabs of the window (ImageMagick) differ and neither is blank;
#   - xdotool key n stores the package's second preset;
#   - F puts the window in full screen: xprop reads _NET_WM_STATE_FULLSCREEN;
#   - neither the web engine nor LLVM (the GL stack) was mapped before the Visualizer opened.
# Chromium keeps WebGL 2 from Mesa's software renderer unless told: QTWEBENGINE_CHROMIUM_FLAGS=--ignore-gpu-blocklist
# (and LP_NUM_THREADS=0 keeps llvmpipe on the calling thread).
# Every wait is on a state, so it holds with the machine's cores busy. Runs with a private home;
# stops everything it started on every path.
# Usage: tools/check-visualizer.sh [BUILD_DIR] (default build/).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
launcher=/usr/libexec/at-spi-bus-launcher
presets_tarball="$root/build-assets/cache/butterchurn-presets-2.4.7.tgz"

. "$root/tools/private-desktop.sh"
check_fail visualizer reader kavro
check_needs "$build/kavro" "$build/tools/library-seed/kavro-library-seed" "$launcher" Xvfb openbox \
  wmctrl xdotool xprop import compare dbus-run-session playerctl pulseaudio pactl ffmpeg node \
  python3-pyatspi
[ -f "$presets_tarball" ] || fail "$presets_tarball is missing (tools/fetch-ui-assets.sh fetches it)"
check_in_private_bus KAVRO_VISUALIZER_CHECK_BUS

. "$root/tools/poll.sh"
. "$root/tools/pulse-private.sh"
check_workdir reader_pid kavro_pid launcher_pid wm_pid xvfb_pid pulse_private_stop

# The package's preset names in the page's order (butterchurnPresets.getPresets()).
mkdir -p "$work/presets"
tar -xzf "$presets_tarball" -C "$work/presets" package/lib/butterchurnPresets.min.js
node -e 'global.window = global; global.self = global;
  const names = Object.keys(require(process.argv[1]).getPresets());
  for (const name of names) console.log(name);' "$work/presets/package/lib/butterchurnPresets.min.js" >"$work/presets.txt"
[ "$(wc -l <"$work/presets.txt")" -ge 2 ] || fail "the presets package lists fewer than two presets"
first="$(sed -n 1p "$work/presets.txt")"
second="$(sed -n 2p "$work/presets.txt")"

start_sound_desktop "$work" 701 750 kavro_visualizer || fail "$desktop_failure"
export QTWEBENGINE_CHROMIUM_FLAGS="--ignore-gpu-blocklist"
# llvmpipe draws on the calling thread (with worker threads the screenshot tool once hung in a flush).
export LP_NUM_THREADS=0

# Four songs, as the Songs table the reader looks for has; tones long enough to outlast the check.
music="$work/music/Visualizer Album"
mkdir -p "$music"
for i in 1 2 3 4; do
  ffmpeg -v error -f lavfi -i "sine=frequency=$((220 * i)):duration=300:sample_rate=22050" \
    -metadata title="Visualizer Tone $i" -metadata artist="Visualizer Artist" -metadata album="Visualizer Album" \
    -metadata track="$i" "$music/tone-$i.flac"
done
"$build/tools/library-seed/kavro-library-seed" "$work/music" >"$work/seed.log" 2>&1 \
  || { cat "$work/seed.log"; fail "seeding the library failed"; }

settings="$XDG_CONFIG_HOME/Kavro/Kavro.conf"
# Auto-cycle off: on a busy machine the waits below can outlast its period, and a cycled preset is
# no answer to N.
mkdir -p "$(dirname "$settings")"
printf '[General]\nvisualizerAutoCycleSeconds=0\n' >>"$settings"
start_kavro_window "$build" "$work"

ctl() { playerctl -p kavro "$@"; }
status_is() { [ "$(ctl status)" = "$1" ]; }
until_true 30 ctl status || fail "the player never appeared on the bus"
/usr/bin/python3 "$root/tools/menubar-reader.py" open Kavro >"$work/places.sh" 2>>"$work/reader.log" &
reader_pid=$!
wait "$reader_pid" || { reader_pid=""; cat "$work/places.sh" >>"$work/reader.log"; fail "the reader did not find the Songs table"; }
reader_pid=""
. "$work/places.sh"
xdotool mousemove "$TITLE0_X" "$TITLE0_Y" sleep 0.2 click --repeat 2 --delay 60 1
until_true 30 status_is Playing || fail "a double click on the tone's row did not start playback"

main_active() { [ "$(xdotool getactivewindow)" = "$win" ]; }
xdotool windowactivate "$win" 2>/dev/null || true
until_true 30 main_active || fail "the main window never took the focus"
# The web engine and the GL stack it sets up load with the Visualizer: a session that never opens
# it keeps ~80 MB less.
for lib in libQt6WebEngineCore libLLVM; do
  if grep -q "$lib" "/proc/$kavro_pid/maps"; then fail "$lib was mapped before the Visualizer opened"; fi
done
xdotool key --clearmodifiers ctrl+shift+v
viz_window() { xdotool search --onlyvisible --name '^Visualizer$' | head -n 1; }
viz_shown() { [ -n "$(viz_window)" ]; }
until_true 60 viz_shown || fail "Ctrl+Shift+V did not open the Visualizer"
viz="$(viz_window)"

# stored_preset: visualizerPresetID in the settings file, as the settings store wrote it.
stored_preset() {
  /usr/bin/python3 - "$settings" <<'PY'
import configparser, sys
parser = configparser.RawConfigParser(strict=False, interpolation=None)
parser.optionxform = str
parser.read(sys.argv[1], encoding="utf-8")
value = parser.get("General", "visualizerPresetID", fallback=None)
if value is None:
    sys.exit(1)
if len(value) >= 2 and value[0] == '"' and value[-1] == '"':
    value = value[1:-1].replace('\\"', '"').replace("\\\\", "\\")
print(value)
PY
}
stored_is() { [ "$(stored_preset)" = "$1" ]; }
until_true 90 stored_is "$first" \
  || fail "after the page's preset list the settings file holds '$(stored_preset 2>/dev/null || echo nothing)', not the package's first preset '$first'"
echo "the page listed the package's $(wc -l <"$work/presets.txt") presets; the first, '$first', is shown"

# Two grabs of the window while the tone plays: the picture moves and is not blank.
grab() { import -window "$viz" "$work/$1.png" 2>>"$work/import.log"; }
colours() { identify -format '%k' "$work/$1.png"; }
moved() {
  grab a && grab b || return 1
  [ "$(colours a)" -gt 8 ] && [ "$(colours b)" -gt 8 ] || return 1
  local differing
  differing="$(compare -metric AE "$work/a.png" "$work/b.png" null: 2>&1 || true)"
  [ "${differing%%.*}" -gt 1000 ] 2>/dev/null
}
# The app's web engine processes by type: a picture frozen with no renderer left is a renderer that died.
web_processes() {
  ps -eo pid=,ppid=,args= | awk -v root="$kavro_pid" '
    { parent[$1] = $2; type[$1] = match($0, /--type=[a-z-]+/) ? substr($0, RSTART + 7, RLENGTH - 7) : "" }
    END { for (p in parent) { q = parent[p]; while (q in parent && q != root) q = parent[q]
            if (q == root && type[p] != "") n[type[p]]++ }
          for (t in n) printf "%s%d %s", (s++ ? ", " : ""), n[t], t
          if (!s) printf "none" }'
}
# What the view did about its page: each renderer end, reload and give-up is a line of its own.
page_events() {
  local lines
  lines="$(grep 'kavro.visualizer' "$work/kavro.log" | tail -n 5 | tr '\n' ' ' || true)"
  echo "${lines:-no end or reload}"
}
status_is Playing || fail "the tone stopped before the grabs"
until_true 120 moved \
  || fail "two grabs of the Visualizer did not differ (or were blank) while the tone played (the app's web processes: $(web_processes); its page: $(page_events))"
echo "the picture moved between two grabs while the tone played"

viz_active() { [ "$(xdotool getactivewindow)" = "$viz" ]; }
xdotool windowactivate "$viz" 2>/dev/null || true
until_true 30 viz_active || fail "the Visualizer never took the focus"
xdotool key n
until_true 30 stored_is "$second" \
  || fail "after N the settings file holds '$(stored_preset 2>/dev/null || echo nothing)', not the second preset '$second'"
echo "N moved on to '$second'"

fullscreen() { xprop -id "$viz" _NET_WM_STATE | grep -q _NET_WM_STATE_FULLSCREEN; }
fullscreen && fail "the Visualizer was in full screen before F"
xdotool key f
until_true 30 fullscreen || fail "F did not set _NET_WM_STATE_FULLSCREEN: $(xprop -id "$viz" _NET_WM_STATE)"

kill "$kavro_pid"
wait "$kavro_pid" 2>/dev/null || true
kavro_pid=""
echo "PASS visualizer: the package's presets reached the window, the picture moved with the tone, N stored the next preset and F went full screen"
