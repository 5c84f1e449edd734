#!/usr/bin/env bash
# End-to-end check of where windows open: on a private X server (Xvfb) with openbox, a private
# session bus (dbus-run-session) and a private accessibility bus, the real kavro runs on a seeded
# library at 1280x800 and again at 1920x1080. The main window, Settings, the Equalizer, Metadata
# Review, Fix metadata, Recent metadata changes, the Visualizer, the "New Playlist" prompt and the
# "Clear library index…" alert each open inside the root's _NET_WORKAREA (their frames, as xprop
# reads them) and centred within 4 px on the window they belong to, or against the area's edge
# where centring would leave it; the prompt and the alert are the theme's cards, in no frame of the
# window manager's (_NET_FRAME_EXTENTS). A frame of 1382x842 saved on 1920x1080 opens on 1280x800 with
# its whole frame, title bar included, inside the work area. A minimised main window is viewable again (xwininfo) after MPRIS
# Raise (dbus-send). After Settings' "Re-scan all folders" the Albums grid's first row still fills
# its window (the app's geometry probe against xdotool's frame). Where to click comes from the
# AT-SPI readers; every wait is on a state. Private home; stops everything it started on every path.
# Usage: tools/check-window-placement.sh [BUILD_DIR] (default build/).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"

fail() {
  echo "FAIL window placement: $*"
  [ -n "${DISPLAY:-}" ] && { echo "--- windows (active: $(xdotool getactivewindow 2>/dev/null))"; wmctrl -lG 2>/dev/null; }
  for log in reader kavro; do
    [ -f "${work:-}/$log.log" ] && { echo "--- $log"; tail -n 30 "$work/$log.log"; }
  done
  exit 1
}
for program in "$build/kavro" "$build/tools/library-seed/kavro-library-seed" /usr/libexec/at-spi-bus-launcher; do
  [ -x "$program" ] || fail "$program is not built or installed"
done
for tool in Xvfb openbox wmctrl xdotool xprop xwininfo dbus-run-session dbus-send; do
  command -v "$tool" >/dev/null || fail "$tool is not installed"
done
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || fail "python3-pyatspi is not installed"

# The rest runs inside a bus of its own, which dbus-run-session stops when the script ends.
if [ -z "${KAVRO_WINDOW_PLACEMENT_CHECK_BUS:-}" ]; then
  exec dbus-run-session --config-file=/usr/share/dbus-1/session.conf -- \
    env KAVRO_WINDOW_PLACEMENT_CHECK_BUS=1 "$0" "$build" 2> >(grep -Ev 'Failed to set fd limit' >&2)
fi

. "$root/tools/poll.sh"
. "$root/tools/private-desktop.sh"
trap 'echo "FAIL window placement: command at line $LINENO failed"' ERR
work=""
xvfb_pid="" wm_pid="" launcher_pid="" kavro_pid="" reader_pid=""
stop_desktop() {
  stop_started "$reader_pid" "$kavro_pid" "$wm_pid" "$launcher_pid" "$xvfb_pid"
  xvfb_pid="" wm_pid="" launcher_pid="" kavro_pid="" reader_pid=""
}
cleanup() {
  stop_desktop
  if [ -n "$work" ]; then rm -rf "$work"; fi
}
trap cleanup EXIT

# press READER MODE ARGS...: finds the control with the AT-SPI reader and clicks its centre.
press() {
  read_with "$root/tools/$1" "$work" "${@:2}"
  xdotool mousemove $(tail -n 1 "$work/step.txt") sleep 0.2 click 1
}
# frame WINDOW: "LEFT TOP RIGHT BOTTOM" of the window with the window manager's frame.
# The client's corner from xwininfo: xdotool's position of a framed window already counts the
# frame's left and top once.
frame() {
  local X Y WIDTH HEIGHT l r t b info
  info="$(xwininfo -id "$1")"
  X="$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")" Y="$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")"
  WIDTH="$(sed -n 's/^ *Width: *//p' <<<"$info")" HEIGHT="$(sed -n 's/^ *Height: *//p' <<<"$info")"
  IFS=', ' read -r l r t b <<<"$(xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= //p')"
  echo $((X - ${l:-0})) $((Y - ${t:-0})) $((X + WIDTH + ${r:-0})) $((Y + HEIGHT + ${b:-0}))
}
# placed WINDOW PARENT: the window's frame inside the work area and centred within 4 px on the
# parent's, in each direction where a centred frame would still fit the area.
placed() {
  local wl wt wr wb pl pt pr pb
  read -r wl wt wr wb <<<"$(frame "$1")"
  read -r pl pt pr pb <<<"$(frame "$2")"
  (( wl >= area_l && wt >= area_t && wr <= area_r && wb <= area_b )) || return 1
  centred_or_clamped $wl $wr $pl $pr $area_l $area_r && centred_or_clamped $wt $wb $pt $pb $area_t $area_b
}
# centred_or_clamped LOW HIGH PARENT_LOW PARENT_HIGH AREA_LOW AREA_HIGH (one axis).
centred_or_clamped() {
  local offset=$(( ($1 + $2) - ($3 + $4) )) half=$(( ($2 - $1) / 2 )) centre=$(( ($3 + $4) / 2 ))
  (( offset >= -8 && offset <= 8 )) && return 0
  # A centred frame would leave the area: it then stands against that edge.
  if (( centre - half < $5 )); then (( $1 == $5 )); elif (( centre + half > $6 )); then (( $2 == $6 )); else return 1; fi
}
report() { echo "'$1' at $(frame "$2") over $(frame "$3") in the work area $area_l $area_t $area_r $area_b"; }
# newest_window EXCEPT...: the newest shown window of the app that is none of the given ones.
newest_window() {
  local id
  for id in $(xdotool search --onlyvisible --pid "$kavro_first_pid" 2>/dev/null | tac); do
    [[ " $* " == *" $id "* ]] || { echo "$id"; return 0; }
  done
  return 1
}
# activate WINDOW: asks the window manager to make WINDOW the active window and waits until it says
# so: a click sent before that lands while focus is still moving (after a window closed, say).
activate() {
  is_active() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ]; }
  xdotool windowactivate "$1" 2>/dev/null || true
  until_true 30 is_active "$1" || fail "window $1 never became the active window (active: $(xdotool getactivewindow 2>/dev/null))"
}
# key_on WINDOW KEY: KEY once WINDOW is the active window, pressed and released through the keyboard
# device. Never `key --window`: xdotool presses through XTEST while the window has the focus but sends
# the release to the window itself once the press moved the focus (an alert closing on Escape), so
# the server holds the key down and repeats it into whatever opens next (a menu then shuts at once).
key_on() {
  activate "$1"
  xdotool key "$2"
}
# menu_item MENU ITEM: makes the main window active, opens its menu MENU and clicks ITEM once it shows.
menu_item() {
  activate "$main"
  press metadata-review-reader.py menu "$1"
  press metadata-review-reader.py named "$2"
}
named_window() { xdotool search --onlyvisible --name "^$1\$" | head -n 1; }
# expect_placed TITLE PARENT: waits for the window TITLE and its placement over PARENT; sets opened.
expect_placed() {
  window_up() { opened="$(named_window "$1")"; [ -n "$opened" ]; }
  until_true 30 window_up "$1" || fail "no '$1' window showed"
  if until_true 10 placed "$opened" "$2"; then
    echo "  '$1' opens inside the work area, centred on its window"
  else
    misplaced+=("at $screen $(report "$1" "$opened" "$2")")
    echo "  MISPLACED: ${misplaced[-1]}"
  fi
}
# Each misplaced window is told and the check goes on; the verdict at the end counts them.
misplaced=()
close_window() {
  xdotool windowactivate "$1" 2>/dev/null || true
  wmctrl -i -c "$1"
  gone() { ! xwininfo -id "$1" 2>/dev/null | grep -q IsViewable; }
  until_true 20 gone "$1" || fail "closing window $1 left it shown"
}

# dialog_card WINDOW NAME: a prompt or alert is the theme's own card, not a window in the window
# manager's frame, whose title bar has minimise and maximise (openbox draws them on every framed
# dialog, whatever hints it is given): no frame extents around it.
stock_frames=()
dialog_card() {
  local extents
  extents="$(xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= //p')"
  if [ -n "$extents" ] && [ "$extents" != "0, 0, 0, 0" ]; then
    stock_frames+=("at $screen $2: frame extents $extents")
    echo "  STOCK FRAME: $2 has the window manager's title bar and buttons"
  else
    echo "  $2 is the theme's card, with no title bar of the window manager's"
  fi
}

geometry_file=""
for screen in 1280x800 1920x1080; do
  work="$(mktemp -d)"
  KAVRO_XVFB_SCREEN="${screen}x24" start_a11y_desktop "$work" 1201 1250
  seed_private_settings "playback.parametricEQ.featureAvailable=true:bool"
  library="$(demo_library "$build" 12)" || fail "the demo library could not be made"
  "$build/tools/library-seed/kavro-library-seed" "$library" >"$work/seed.log" 2>&1 \
    || { cat "$work/seed.log"; fail "seeding the library failed"; }
  geometry_file="$work/geometry.sh"
  # Where kavro puts its window is what is checked: it keeps the size it opened with.
  start_kavro_window "$build" "$work" --unsized KAVRO_GEOMETRY_PROBE_FILE="$geometry_file"
  kavro_first_pid=$kavro_pid
  main="$win"
  IFS=', ' read -r area_l area_t area_w area_h <<<"$(xprop -root _NET_WORKAREA | sed -n 's/.*= //p')"
  area_r=$((area_l + area_w)) area_b=$((area_t + area_h))
  echo "at $screen (work area $area_l $area_t $area_r $area_b):"
  inside() { local l t r b; read -r l t r b <<<"$(frame "$main")"; (( l >= area_l && t >= area_t && r <= area_r && b <= area_b )); }
  until_true 10 inside || fail "the main window at $(frame "$main") is not inside the work area"
  activate "$main"

  # Settings, its alert and the Equalizer it opens.
  open_settings_window "$main"
  expect_placed "Kavro Settings" "$main"
  settings="$opened"
  press equalizer-window-reader.py button "Playback"
  press equalizer-window-reader.py button "Open Parametric EQ…"
  expect_placed "Equalizer" "$main"
  close_window "$opened"
  activate "$settings"
  press equalizer-window-reader.py button "Library"
  press equalizer-window-reader.py button "Clear library index…"
  alert_up() { alert="$(newest_window "$main" "$settings")"; [ -n "$alert" ]; }
  until_true 30 alert_up || fail "\"Clear library index…\" showed no alert"
  dialog_card "$alert" "the \"Clear library index…\" alert"
  if until_true 10 placed "$alert" "$settings"; then
    echo "  the \"Clear library index…\" alert opens inside the work area, centred on Settings"
  else
    misplaced+=("at $screen $(report "the Clear library index alert" "$alert" "$settings")")
    echo "  MISPLACED: ${misplaced[-1]}"
  fi
  key_on "$alert" Escape
  until_true 20 bash -c "! xwininfo -id $alert 2>/dev/null | grep -q IsViewable" || fail "Escape left the alert open"
  [ "$(sqlite3 "$(sed -n 's/^indexed .* into //p' "$work/seed.log" | sed 's|^file://||')" 'SELECT COUNT(*) FROM tracks;')" -gt 0 ] \
    || fail "Escape on the alert cleared the library"

  # A Settings Re-scan leaves the Albums grid packed to its own window, not to Settings'.
  press equalizer-window-reader.py button "Re-scan all folders"
  close_window "$settings"
  activate "$main"
  press playlists-reader.py open "Albums"
  grid_fits() {
    local TILE_SHOWN=0 ROW0_END_X=0 TILE_WIDTH=0 X Y WIDTH HEIGHT
    [ -f "$geometry_file" ] || return 1
    . "$geometry_file"
    (( TILE_SHOWN == 1 )) || return 1
    eval "$(xdotool getwindowgeometry --shell "$main" | grep -E '^(X|Y|WIDTH|HEIGHT)=')"
    local gap=$(( X + WIDTH - (ROW0_END_X - 6) ))
    (( gap >= 0 && gap < TILE_WIDTH + 64 ))
  }
  until_true 30 grid_fits || fail "after a Settings Re-scan the first row does not fill the window: $(cat "$geometry_file")"
  echo "  after a Settings Re-scan the Albums grid fills its window"

  # The Library menu's windows and the View menu's Visualizer.
  for entry in "Review Metadata…=Metadata Review" "Fix metadata…=Fix metadata" "Recent metadata changes…=Recent metadata changes"; do
    menu_item "Library" "${entry%%=*}"
    expect_placed "${entry#*=}" "$main"
    close_window "$opened"
  done
  menu_item "View" "Visualizer"
  expect_placed "Visualizer" "$main"
  close_window "$opened"

  # The name prompt of a new playlist.
  activate "$main"
  read_with "$root/tools/playlists-reader.py" "$work" open "All Playlists"
  press playlists-reader.py button "New Playlist"
  press playlists-reader.py menuitem "New Playlist"
  expect_placed "New Playlist" "$main"
  dialog_card "$opened" "the \"New Playlist\" prompt"
  key_on "$opened" Escape
  until_true 20 bash -c "! xwininfo -id $opened 2>/dev/null | grep -q IsViewable" || fail "Escape left the prompt open"

  # MPRIS Raise maps a minimised window again.
  xdotool windowminimize "$main"
  until_true 10 bash -c "! xwininfo -id $main | grep -q 'Map State: IsViewable'" || fail "the window did not minimise"
  until_true 30 dbus-send --session --print-reply --dest=org.mpris.MediaPlayer2.kavro /org/mpris/MediaPlayer2 \
    org.mpris.MediaPlayer2.Raise || fail "MPRIS Raise was not answered"
  until_true 10 bash -c "xwininfo -id $main | grep -q 'Map State: IsViewable'" \
    || fail "MPRIS Raise left the minimised window unmapped: $(xwininfo -id "$main" | grep 'Map State')"
  echo "  MPRIS Raise maps the minimised window again"

  stop_desktop
  rm -rf "$work"
  work=""
done
# A frame saved on a larger screen comes back inside a smaller one, title bar included: quit at
# 1382x842 on 1920x1080, start again on 1280x800 with the same settings.
work="$(mktemp -d)"
KAVRO_XVFB_SCREEN="1920x1080x24" start_a11y_desktop "$work" 1201 1250
library="$(demo_library "$build" 12)" || fail "the demo library could not be made"
"$build/tools/library-seed/kavro-library-seed" "$library" >"$work/seed.log" 2>&1 || { cat "$work/seed.log"; fail "seeding the library failed"; }
start_kavro_window "$build" "$work" --size 1382 842
main="$win"
saved() { grep -q '1382, 842' "$XDG_CONFIG_HOME/Kavro/Kavro.conf" 2>/dev/null; }
until_true 30 saved || fail "the 1382x842 frame was never saved: $(grep -i frame "$XDG_CONFIG_HOME/Kavro/Kavro.conf")"
kill -TERM "$kavro_pid"
wait "$kavro_pid" 2>/dev/null || true
kavro_pid=""
# The same home on a smaller screen: only the X server and its window manager change.
stop_started "$wm_pid" "$xvfb_pid"
wm_pid="" xvfb_pid=""
KAVRO_XVFB_SCREEN="1280x800x24" start_private_xvfb 1201 1250 "$work/xvfb-small.log" || fail "$desktop_failure"
start_private_wm "$work/openbox-small.log" || fail "$desktop_failure"
start_kavro_window "$build" "$work" --unsized --append
kavro_first_pid=$kavro_pid
main="$win"
IFS=', ' read -r area_l area_t area_w area_h <<<"$(xprop -root _NET_WORKAREA | sed -n 's/.*= //p')"
area_r=$((area_l + area_w)) area_b=$((area_t + area_h))
framed_inside() {
  local l t r b
  xprop -id "$main" _NET_FRAME_EXTENTS | grep -q '=' || return 1
  read -r l t r b <<<"$(frame "$main")"
  (( l >= area_l && t >= area_t && r <= area_r && b <= area_b ))
}
until_true 20 framed_inside \
  || misplaced+=("a 1382x842 frame restored on 1280x800 lies at $(frame "$main") (frame $(xprop -id "$main" _NET_FRAME_EXTENTS | sed 's/.*= //')) past the work area $area_l $area_t $area_r $area_b")
framed_inside && echo "a 1382x842 frame saved on 1920x1080 opens on 1280x800 inside the work area, title bar included: $(frame "$main")"
stop_desktop
rm -rf "$work"
work=""

faults=""
[ ${#stock_frames[@]} -eq 0 ] || faults+="${#stock_frames[@]} dialog(s) in the window manager's frame: $(printf '%s; ' "${stock_frames[@]}")"
[ ${#misplaced[@]} -eq 0 ] || faults+="${#misplaced[@]} window(s) misplaced: $(printf '%s; ' "${misplaced[@]}")"
[ -z "$faults" ] || fail "$faults"
echo "PASS window placement: at 1280x800 and 1920x1080 every window, the prompt and the alert open inside the work area centred on their window, the prompt and the alert drawn as the theme's cards; Raise restores a minimised window; a Settings Re-scan keeps the grid packed; a frame saved on a larger screen opens inside a smaller one, title bar included"
