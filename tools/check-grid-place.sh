#!/usr/bin/env bash
# End-to-end check of the Albums grid keeping the tile that matters in its place through resizes of
# the real window: on a private 1920x1080 X server with openbox, a private session bus and
# accessibility bus, the regular kavro opens a seeded 200-album library, and xdotool resizes the
# window one size at a time (each waited for until the tiles hold still, read over AT-SPI):
# - reading: scrolled to half, the tile at the view's middle goes 1290 -> 1320 -> 1290 wide (a
#   column step) three times: wholly in view at 1320, at its own place again at 1290;
# - focused: a tile reached by Tab and arrows, below the middle, stays wholly in view through
#   1000, 1320, 1290, 1320, 1290, 1920 and is back at its place at 1290;
# - panel: at 1500 from the top, a click opens the album at the view's middle in place; its tile stays
#   wholly in view as the window narrows to 1320, 1290 (the same columns, smaller tiles), 1100 and
#   widens to 1500 again.
# Runs with a private home; stops everything it started on every path.
# Usage: tools/check-grid-place.sh [BUILD_DIR] (default build/).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
launcher=/usr/libexec/at-spi-bus-launcher

. "$root/tools/private-desktop.sh"
check_fail "grid place" reader=reader.log kavro
check_needs "$build/kavro" "$build/tools/library-seed/kavro-library-seed" "$launcher" Xvfb openbox \
  wmctrl xdotool xprop xwininfo dbus-run-session python3-pyatspi
check_in_private_bus KAVRO_GRID_PLACE_CHECK_BUS

. "$root/tools/poll.sh"
check_workdir reader_pid kavro_pid wm_pid launcher_pid xvfb_pid

start_a11y_desktop "$work" 862 911
library="$(demo_library "$build" 200)"
"$build/tools/library-seed/kavro-library-seed" "$library" >"$work/seed.log" 2>&1 || { cat "$work/seed.log"; fail "seeding the library failed"; }
start_kavro_window "$build" "$work"
size_window "$win" 1290 800 || fail "the window did not take 1290x800: $(xdotool getwindowgeometry "$win")"
wmctrl -i -r "$win" -e 0,0,0,1290,800

failed=()
for mode in ${KAVRO_GRID_PLACE_MODES:-reading focused panel}; do
  /usr/bin/python3 "$root/tools/grid-place-reader.py" "$mode" Kavro "$win" >"$work/step.txt" 2>&1 &
  reader_pid=$!
  status=0
  wait "$reader_pid" || status=$?
  reader_pid=""
  cat "$work/step.txt" | tee -a "$work/reader.log"
  [ "$status" = 0 ] || failed+=("$mode: $(grep '^FAIL' "$work/step.txt" | tail -n 1 | cut -c7-)")
done
[ "${#failed[@]}" = 0 ] || fail "$(printf '%s | ' "${failed[@]}")"
echo "PASS grid place: the tile read, the focused tile and the open album's tile kept their place through every resize"
