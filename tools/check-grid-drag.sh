#!/usr/bin/env bash
# End-to-end check of the Albums grid keeping its place while the window narrows: on a private X
# server with openbox, a private session bus and accessibility bus, the regular kavro opens a
# seeded 200-album library in a 1120x800 window, Albums scrolled to half its range (the scroll
# bar's value, set over AT-SPI). xdotool takes openbox's right frame edge and drags it 240 px to
# the left in 10 px steps; once the tiles hold still, the tile that sat nearest the middle of the
# grid must still be in view with its top moved by at most one row's height, and no further than a
# quarter row from where the narrower rows put it (its distance below the grid's top edge scaled by
# the rows' new height over the old: the rows above it keep their albums). The tiles' extents are
# read over AT-SPI. Runs with a private home; stops everything it started on every path.
# Usage: tools/check-grid-drag.sh [BUILD_DIR] (default build/).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
launcher=/usr/libexec/at-spi-bus-launcher

. "$root/tools/private-desktop.sh"
check_fail "grid drag" reader=reader.log kavro
check_needs "$build/kavro" "$build/tools/library-seed/kavro-library-seed" "$launcher" Xvfb openbox \
  wmctrl xdotool xprop xwininfo dbus-run-session python3-pyatspi
check_in_private_bus KAVRO_GRID_DRAG_CHECK_BUS

. "$root/tools/poll.sh"
check_workdir reader_pid kavro_pid wm_pid launcher_pid xvfb_pid

start_a11y_desktop "$work" 811 860
library="$(demo_library "$build" 200)"
"$build/tools/library-seed/kavro-library-seed" "$library" >"$work/seed.log" 2>&1 || { cat "$work/seed.log"; fail "seeding the library failed"; }
start_kavro_window "$build" "$work"

# The frame's left edge at 0: the client's right edge is then the frame's left border plus its width.
size_window "$win" 1120 800 || fail "the window did not take 1120x800: $(xdotool getwindowgeometry "$win")"
wmctrl -i -r "$win" -e 0,0,0,1120,800
placed() { xdotool getwindowgeometry --shell "$win" | grep -qx WIDTH=1120; }
until_true 30 placed || fail "the window did not take 1120 wide: $(xdotool getwindowgeometry "$win")"
until_true 10 xprop -id "$win" _NET_FRAME_EXTENTS || fail "openbox gave the window no frame extents"
IFS=', ' read -r frame_left frame_right frame_top frame_bottom <<<"$(xprop -id "$win" _NET_FRAME_EXTENTS | sed 's/.*= //')"
[ "$frame_right" -ge 1 ] || fail "openbox's frame has no right border to drag"

read_with "$root/tools/grid-drag-reader.py" "$work" half
eval "$(grep -E '^(ANCHOR_NAME|ANCHOR_TOP|ROW_HEIGHT|GRID_TOP)=' "$work/step.txt")"
head -n 1 "$work/step.txt"

# The right border, at the window's middle height, dragged 240 px left in 10 px steps. The
# client's place on the screen is xwininfo's (xdotool's counts the frame in).
left="$(xwininfo -id "$win" | sed -n 's/^ *Absolute upper-left X: *//p')"
top="$(xwininfo -id "$win" | sed -n 's/^ *Absolute upper-left Y: *//p')"
edge=$((left + 1120 + frame_right - 1))
middle=$((top + 400))
xdotool mousemove --sync "$edge" "$middle" mousedown 1
for step in $(seq 1 24); do
  xdotool mousemove --sync $((edge - 10 * step)) "$middle"
done
xdotool mouseup 1
narrowed() { [ "$(xdotool getwindowgeometry --shell "$win" | sed -n 's/^WIDTH=//p')" -le 890 ]; }
until_true 10 narrowed || fail "the drag did not narrow the window: $(xdotool getwindowgeometry "$win")"

read_with "$root/tools/grid-drag-reader.py" "$work" top "$ANCHOR_NAME"
before_rows=$ROW_HEIGHT
eval "$(grep -E '^(TOP|ROW_HEIGHT)=' "$work/step.txt")"
moved=$((TOP - ANCHOR_TOP))
expected=$((GRID_TOP + (ANCHOR_TOP - GRID_TOP) * ROW_HEIGHT / before_rows))
off=$((TOP - expected))
echo "the tile '$ANCHOR_NAME' at y=$ANCHOR_TOP before the drag (rows $before_rows px apart), y=$TOP after (rows $ROW_HEIGHT px apart; expected y=$expected)"
[ "${moved#-}" -le "$before_rows" ] || fail "narrowing by 240 px moved the middle tile '$ANCHOR_NAME' by $moved px, more than a row ($before_rows px)"
[ $((4 * ${off#-})) -le "$ROW_HEIGHT" ] || fail "the middle tile '$ANCHOR_NAME' ended at y=$TOP, $off px from where the narrower rows put it (y=$expected): the grid lost its place"
echo "PASS grid drag: the window narrowed from 1120 to $(xdotool getwindowgeometry --shell "$win" | sed -n 's/^WIDTH=//p') px and the middle tile moved $moved px ($off px from its place in the narrower rows)"
