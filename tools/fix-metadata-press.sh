# Sourced by the checks that click through the Fix metadata window (after poll.sh and
# private-desktop.sh; they set root and work and define fail).
# press MODE ARGS...: finds the control with tools/fix-metadata-reader.py (scrolling the column, or
# a repair table sideways, with the wheel until it is in view) and clicks its centre.
press() {
  local tries=0 place
  while :; do
    read_with "$root/tools/fix-metadata-reader.py" "$work" "$@"
    place="$(tail -n 1 "$work/step.txt")"
    case "$place" in
      scroll\ *) xdotool mousemove ${place#scroll } click --repeat 5 5 ;;
      scrollup\ *) xdotool mousemove ${place#scrollup } click --repeat 5 4 ;;
      scrollright\ *) xdotool mousemove ${place#scrollright } click --repeat 5 7 ;;
      scrollleft\ *) xdotool mousemove ${place#scrollleft } click --repeat 5 6 ;;
      *) xdotool mousemove $place sleep 0.2 click 1; return 0 ;;
    esac
    tries=$((tries + 1))
    [ "$tries" -lt 60 ] || fail "'$*' never came into view"
  done
}

# open_fix_metadata: Home's "Fix metadata", the window moved wholly onto the screen's top left.
open_fix_metadata() {
  press named "Home"
  press named "Fix metadata"
  fix_window() { xdotool search --onlyvisible --name '^Fix Metadata$' | head -n 1; }
  fix_shown() { [ -n "$(fix_window)" ]; }
  until_true 30 fix_shown || fail "Home's Fix metadata opened no Fix Metadata window"
  xdotool windowmove "$(fix_window)" 0 0
  fix_placed() { xdotool getwindowgeometry --shell "$(fix_window)" | grep -qx "Y=[0-9]\{1,2\}"; }
  until_true 30 fix_placed || fail "the Fix Metadata window did not move to the top of the screen"
}
