#!/usr/bin/env bash
# Photographs every registered surface of the main window: makes the fixed demo library (cached
# under the build folder), then runs kavro-screenshots on a private Xvfb (screen 1920x1080x24) and
# checks each PNG with ImageMagick: 1280x800 and not one flat colour. The tool also walks each
# surface's live widgets at 1280x800 and 780x520, light and dark, and fails on a FAULT line: a
# control not drawn by the theme, text cut without "…", a child past its window, a control over
# another's hit area, a disabled control drawn as an enabled one (or the reverse).
# Usage: tools/screenshots.sh OUT [SURFACE...]
#        tools/screenshots.sh --smoke OUT [SURFACE...]   (3 albums, offscreen, no X server: the CTest
#        run; the albums grid and Songs unless surfaces are named, photographed without the walk: the
#        full set and the walk stay with the plain run)
# KAVRO_BUILD_DIR picks the build folder (default build/). The walk also compares each surface
# switched light/dark while open with the same surface made afresh in the new scheme
# (KAVRO_WALK_SCHEME_SWITCH=0 leaves that out); KAVRO_WALK_SCHEME_SWITCH_DUMP=DIR keeps both pictures
# of each one that differs. KAVRO_SHOTS_LIBRARY=messy photographs the named surfaces (all but the Fix metadata
# ones) over a few albums of very long names, other scripts, emoji and missing tags instead.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${KAVRO_BUILD_DIR:-$root/build}" && pwd)"
tool="$build/tools/kavro-screenshots"

fail() { echo "FAIL screenshots: $*" >&2; exit 1; }
# Runs the tool into LOG: a run that wrote its pictures but found faults in the widgets (exit 3)
# keeps its FAULT lines for the end and lets the other runs go on; any other failure fails now.
faults_seen=false
shoot() {
  local log="$1" what="$2"; shift 2
  local rc=0
  "$@" >"$log" 2>&1 || rc=$?
  if [ "$rc" = 3 ]; then grep '^FAULT' "$log" >&2; faults_seen=true; return 0; fi
  [ "$rc" = 0 ] || { cat "$log"; fail "$what"; }
}
smoke=false
if [ "${1:-}" = --smoke ]; then smoke=true; shift; fi
[ $# -ge 1 ] || fail "usage: tools/screenshots.sh [--smoke] OUT [SURFACE...]"
out="$1"; shift
# The smoke run proves the tool indexes a library and photographs it: two surfaces, not the set.
if $smoke && [ $# -eq 0 ]; then set -- albums songs; fi
[ -x "$tool" ] || fail "$tool is not built (it is built with the tests)"
for command in ffmpeg identify; do command -v "$command" >/dev/null || fail "$command is not installed"; done

albums=48
$smoke && albums=3
# Made once and kept; a half-made library (interrupted run) has no stamp and is made again.
. "$root/tools/private-desktop.sh"
library="$(demo_library "$build" "$albums")" || fail "the demo library was not made"
case "${KAVRO_SHOTS_LIBRARY:-}" in
  "") ;;
  messy) library="$(demo_library "$build" "$albums" --messy)" || fail "the messy demo library was not made" ;;
  *) fail "KAVRO_SHOTS_LIBRARY is ${KAVRO_SHOTS_LIBRARY}: the only variant is messy" ;;
esac

# The Fix metadata and Metadata Review shots photograph a variant with planted tag faults, in a run of their own.
fix_surfaces=(fix-metadata fix-metadata-scanning fix-metadata-musicbrainz fix-metadata-musicbrainz-paused fix-metadata-suggestions fix-metadata-preflight
              metadata-review metadata-review-scanning metadata-review-duplicates metadata-review-duplicates-dark metadata-review-empty
              fix-metadata-table)
named_fix=()
named_rest=()
for surface in "$@"; do
  if [[ " ${fix_surfaces[*]} " == *" $surface "* ]]; then named_fix+=("$surface"); else named_rest+=("$surface"); fi
done
if [ $# -eq 0 ] && ! $smoke; then named_fix=("${fix_surfaces[@]}"); fi
if [ ${#named_fix[@]} -gt 0 ]; then
  faulty="$(demo_library "$build" "$albums" --faults)" || fail "the demo library with tag faults was not made"
fi
# Only the Fix metadata shots named: the plain run has nothing to do.
if [ $# -gt 0 ] && [ ${#named_rest[@]} -eq 0 ]; then skip_plain=true; else skip_plain=false; fi
set -- "${named_rest[@]+"${named_rest[@]}"}"

mkdir -p "$out"
# A smoke run checks only the pictures it wrote now.
$smoke && rm -f "$out"/*.png
surface_args=()
for surface in "$@"; do surface_args+=(--surface "$surface"); done
# Browse artwork off is read once per process: named alone, the switch is on for the whole run.
no_artwork=()
[[ " $* " == *" browse-artwork-off-badge "* ]] && no_artwork=(env KAVRO_NO_BROWSE_ARTWORK=1)
# A private home: settings and caches of the run never reach the user's.
home="$(mktemp -d)"
xvfb_pid=""
trap 'if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null; fi; rm -rf "$home"' EXIT
run_env=(env HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache" XDG_RUNTIME_DIR="$home"
         PULSE_SERVER="unix:$home/no-pulse" DBUS_SESSION_BUS_ADDRESS="unix:path=$home/no-bus")
chmod 700 "$home"
if $smoke; then
  shoot "$home/run.log" "kavro-screenshots failed" \
    "${run_env[@]}" "${no_artwork[@]}" QT_QPA_PLATFORM=offscreen "$tool" --library "$library" --out "$out" "${surface_args[@]}" --no-walk
else
  command -v Xvfb >/dev/null || fail "Xvfb is not installed"
  # One private X server for the run's processes, on a display that no run beside it takes.
  . "$root/tools/poll.sh"
  start_private_xvfb 1401 1500 "$home/xvfb.log" || fail "$desktop_failure"
  # Chromium keeps WebGL 2 from Mesa's software renderer unless told to: the visualizer page needs it.
  # llvmpipe draws on the calling thread.
  x_run=("${run_env[@]}" QT_QPA_PLATFORM=xcb QTWEBENGINE_CHROMIUM_FLAGS="--ignore-gpu-blocklist" LP_NUM_THREADS=0)
  if ! $skip_plain; then
    shoot "$home/run.log" "kavro-screenshots failed" \
      "${x_run[@]}" "${no_artwork[@]}" "$tool" --library "$library" --out "$out" "${surface_args[@]}"
  fi
  if [ ${#named_fix[@]} -gt 0 ]; then
    fix_args=()
    for surface in "${named_fix[@]}"; do fix_args+=(--surface "$surface"); done
    shoot "$home/fix-metadata.log" "the Fix metadata shots failed" "${x_run[@]}" "$tool" --library "$faulty" --out "$out" "${fix_args[@]}"
  fi
  # The full set takes the no-artwork shot in a process of its own, with the switch on.
  if [ $# -eq 0 ] && ! $skip_plain; then
    shoot "$home/no-artwork.log" "the no-artwork shot failed" \
      "${x_run[@]}" env KAVRO_NO_BROWSE_ARTWORK=1 "$tool" --library "$library" --out "$out" --surface browse-artwork-off-badge
  fi
  # The full set leaves the visualizer's shots out of the run above: their GL flush can hang on
  # llvmpipe now and then, so they get a process of their own, a time limit and two more tries.
  if [ $# -eq 0 ] && ! $skip_plain; then
    for attempt in 1 2 3; do
      rc=0
      timeout -k 10 240 "${x_run[@]}" "$tool" --library "$library" --out "$out" --surface visualizer \
        --surface visualizer-page >"$home/visualizer.log" 2>&1 || rc=$?
      if [ "$rc" = 3 ]; then grep '^FAULT' "$home/visualizer.log" >&2; faults_seen=true; fi
      [ "$rc" = 0 ] || [ "$rc" = 3 ] && break
      [ "$attempt" = 3 ] && { cat "$home/visualizer.log"; fail "the visualizer's shots failed three times"; }
      echo "the visualizer's shots did not finish (try $attempt of 3); trying again" >&2
    done
  fi
fi

shopt -s nullglob
pictures=("$out"/*.png)
[ ${#pictures[@]} -gt 0 ] || fail "no picture was written"
for picture in "${pictures[@]}"; do
  read -r width height colours < <(identify -format '%w %h %k\n' "$picture")
  [ "$width" = 1280 ] && [ "$height" = 800 ] || fail "$picture is ${width}x${height}, not 1280x800"
  [ "$colours" -gt 8 ] || fail "$picture is blank ($colours colours)"
  echo "ok $picture ${width}x${height} $colours colours"
done
$faults_seen && fail "the widgets of the shots have faults (the FAULT lines above)"
exit 0
