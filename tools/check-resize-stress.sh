#!/usr/bin/env bash
# End-to-end check of the resize stress run (KAVRO_GRID_RESIZE_STRESS=1) on a private X server
# (Xvfb 1280x800x24, an ordinary screen; KAVRO_XVFB_SCREEN=1512x944x24 runs it on the larger one by
# hand) with openbox, a private session bus and a seeded 200-album library. Each suite is one launch
# of kavro-support under timeout 600 that must end by itself: full (Albums, few steps), corners
# (Favourites, STEPS=0: the suite's default), section-jump, livemorph, sidebar and realdrag (Albums),
# then corners on the Test3 grid and on Albums with the detail bisect " Bare " (its begin line must
# name bare). A Python checker reads each run's standard error and album-grid-live.log: the begin
# line and its fields, the pass lines, exactly one verdict and that last, the exit status matching
# it; the park report's frame= is one the window manager gave the window (xev); configparser finds
# the user's saved window frame and "favouritesBrowseKindRaw" as they were before the runs. A FAIL of
# geometry in any line fails the check; one of pacing alone (hitches, budgets, settle times) is
# reported and tolerated, as is a real drag the screen has no room for ("NOT RUN").
# --plant-anchor-fault: while each real drag lasts the scroll anchor holds the grid 300 px off its
# pin; the check must then fail (a test of the check itself).
# Usage: tools/check-resize-stress.sh [--plant-anchor-fault] [BUILD_DIR] (default build/).
set -Eeuo pipefail
if [ "${1:-}" = --plant-anchor-fault ]; then export KAVRO_REALDRAG_PLANT_SLIP=300; shift; fi
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
here="$root/tools/resize-stress"

. "$root/tools/private-desktop.sh"
check_fail "resize stress"
check_needs "$build/kavro-support" "$build/tools/library-seed/kavro-library-seed" Xvfb openbox \
  wmctrl xdotool xprop xev dbus-run-session
check_in_private_bus KAVRO_RESIZE_CHECK_BUS

. "$root/tools/poll.sh"
check_workdir xev_pid kavro_pid wm_pid xvfb_pid
# A run that died leaves the report of the app's fatal-signal handler: shown, its frames in the app
# resolved to functions and lines.
check_fail_details() {
  local report
  while IFS= read -r report; do
    echo "--- $report"
    cat "$report"
    grep -o 'kavro-support(+0x[0-9a-f]*)' "$report" | sed 's/.*(+\(0x[0-9a-f]*\))/\1/' \
      | xargs -r addr2line -f -C -i -p -e "$build/kavro-support" | sed 's/^/    /'
  done < <(find "$work/home" -name '*.crash.txt' 2>/dev/null)
}

KAVRO_XVFB_SCREEN="${KAVRO_XVFB_SCREEN:-1280x800x24}" start_private_desktop "$work" 751 800 || fail "$desktop_failure"

library="$(demo_library "$build" 200)"
"$build/tools/library-seed/kavro-library-seed" --support "$library" >"$work/seed.log" 2>&1 || { cat "$work/seed.log"; fail "seeding the library failed"; }
live="$XDG_DATA_HOME/Kavro-Support/Support/album-grid-live.log"

# The user's own placement and Favourites kind, which no run may change.
settings="$XDG_CONFIG_HOME/Kavro/Kavro Support.conf"
mkdir -p "$(dirname "$settings")"
printf '[General]\nkavro.mainWindow.frame=100 60 1000 700\nfavouritesBrowseKindRaw=tracks\n' >"$settings"
cp "$settings" "$work/settings-before.conf"

# run SUITE SECTION [VAR=VALUE...]: one launch; its standard error and live log go to the checker.
# Its files are named by run_name when set (two runs of one suite), else by the suite.
run() {
  local suite=$1 section=$2 name="${run_name:-$1}"
  shift 2
  # Each run starts the live log afresh: the log keeps only its last 4000 lines, and once the runs
  # before fill it, cutting it back moves this run's lines below a line count taken at its start.
  rm -f "$live"
  env KAVRO_GRID_RESIZE_STRESS=1 KAVRO_GRID_RESIZE_STRESS_SUITE="$suite" KAVRO_GRID_RESIZE_STRESS_SECTION="$section" "$@" \
    timeout 600 "$build/kavro-support" >"$work/$name.err" 2>&1 &
  kavro_pid=$!
  # The frames the window manager gives the window, as it gives them (its synthetic
  # ConfigureNotify carries the root position): a reading taken after the begin line would race
  # the sweeps that follow it.
  local win
  shown() { [ -n "$(xdotool search --onlyvisible --classname '^kavro-support$' | head -n 1)" ]; }
  until_true 60 shown || { tail -n 20 "$work/$name.err"; fail "$name: no window"; }
  win="$(xdotool search --onlyvisible --classname '^kavro-support$' | head -n 1)"
  watch_frames "$win" "$work/$name.xev" || fail "$name: no frame extents"
  local status=0
  wait "$kavro_pid" || status=$?
  kavro_pid=""
  stop_started "$xev_pid"
  xev_pid=""
  [ "$status" != 124 ] || fail "$name did not end by itself within 600 s"
  grep -A1 '^ConfigureNotify event, .* synthetic YES' "$work/$name.xev" | grep -o '([0-9-]*,[0-9-]*), width [0-9]*, height [0-9]*' \
    | sed -E 's/\((-?[0-9]+),(-?[0-9]+)\), width ([0-9]+), height ([0-9]+)/\1 \2 \3 \4/' \
    | awk -v l="$frame_left" -v r="$frame_right" -v t="$frame_top" -v b="$frame_bottom" '{ print $1 - l, $2 - t, $3 + l + r, $4 + t + b }' \
    >"$work/$name.frame"
  cp "$live" "$work/$name.live" 2>/dev/null || : >"$work/$name.live"
  /usr/bin/python3 "$here/stress-check.py" "$suite" "$status" "$work/$name.err" "$work/$name.live" "$work/$name.frame" "$@" \
    || { tail -n 30 "$work/$name.err"; fail "$name: the run's lines do not hold (exit status $status$([ "$status" -gt 128 ] && echo ", signal $((status - 128))"))"; }
}

# KAVRO_RESIZE_CHECK_SUITES narrows the runs (while working on one).
suites="${KAVRO_RESIZE_CHECK_SUITES:-full corners section-jump livemorph sidebar realdrag test3 bare}"
for suite in $suites; do
  case "$suite" in
    full) run full albums KAVRO_GRID_RESIZE_STRESS_STEPS=6 ;;
    corners) run corners favourites KAVRO_GRID_RESIZE_STRESS_STEPS=0 ;;
    section-jump) run section-jump albums ;;
    livemorph) run livemorph test KAVRO_GRID_RESIZE_STRESS_STEPS=24 ;;
    sidebar) run sidebar albums ;;
    # The window's right and bottom edges dragged as a user would, Albums scrolled: the anchor holds.
    realdrag) run realdrag albums ;;
    # The Test3 grid as the section, and the detail column without its layers: a few corners each.
    test3) run_name=test3 run corners test3 KAVRO_GRID_RESIZE_STRESS_STEPS=4 ;;
    bare) run_name=bare run corners albums KAVRO_GRID_RESIZE_STRESS_STEPS=4 KAVRO_GRID_RESIZE_STRESS_DETAIL_BISECT=" Bare " ;;
  esac
done

/usr/bin/python3 - "$work/settings-before.conf" "$settings" <<'PY' || fail "a run changed the user's saved frame or Favourites kind"
import configparser, sys
def read(path):
    c = configparser.ConfigParser(interpolation=None)
    c.optionxform = str
    c.read(path, encoding="utf-8")
    g = c["General"]
    return g.get("kavro.mainWindow.frame"), g.get("favouritesBrowseKindRaw")
before, after = read(sys.argv[1]), read(sys.argv[2])
print("settings after the runs: frame=%s favouritesBrowseKindRaw=%s" % after)
sys.exit(0 if before == after else 1)
PY
echo "PASS resize stress"
