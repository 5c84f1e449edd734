#!/usr/bin/env bash
# End-to-end check of the Albums grid as assistive technology reads it: on a private X server
# (Xvfb), a private session bus (dbus-run-session) and a private accessibility bus (at-spi2-core's
# bus launcher and registry), the real kavro opens a seeded demo library and
# tools/accessibility-reader.py (pyatspi) walks to the grid: its tiles are buttons named
# "title, artist" as the files' tags say, and selected while selected; a right click on one opens
# the album menu, read with its items; the compilation's tile reads "Various Artists", and Settings'
# V.A switch, clicked, makes it read "V.A" at once and back. Then the support
# flavour, whose settings can force the skeleton, must read as "Loading albums". Runs with a private
# home, so the user's settings and library are never touched.
# Usage: tools/check-accessibility.sh [BUILD_DIR] (default build/).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
launcher=/usr/libexec/at-spi-bus-launcher

. "$root/tools/private-desktop.sh"
check_fail accessibility
check_needs "$build/kavro" "$build/kavro-support" "$build/tools/library-seed/kavro-library-seed" \
  "$launcher" Xvfb xdotool dbus-run-session ffmpeg python3-pyatspi python3-mutagen
check_in_private_bus KAVRO_A11Y_CHECK_BUS

. "$root/tools/poll.sh"
check_workdir reader_pid kavro_pid launcher_pid xvfb_pid
show_log() { echo "--- $1"; tail -n 30 "$work/$1.log"; }

library="$(demo_library "$build" 12)"
start_private_xvfb 141 190 "$work/xvfb.log" || fail "$desktop_failure"
use_private_home "$work"
start_private_a11y_bus "$work/launcher.log" || fail "$desktop_failure"

"$build/tools/library-seed/kavro-library-seed" "$library" >"$work/seed.log" 2>&1 || { show_log seed; fail "seeding the library failed"; }
"$build/tools/library-seed/kavro-library-seed" --support "$library" >>"$work/seed.log" 2>&1 || { show_log seed; fail "seeding the support library failed"; }
# Only the support flavour reads this setting; a typed entry, as the settings store writes it.
seed_private_settings "browseForceSkeletonsVisible=true:bool"

# read_with BINARY READER-ARGS...: starts the app, reads it through the bus, stops it.
read_with() {
  local binary=$1; shift
  "$build/$binary" >"$work/$binary.log" 2>&1 &
  kavro_pid=$!
  # In the background so a signal to the script stops the reader at once, through cleanup.
  /usr/bin/python3 "$root/tools/accessibility-reader.py" "$@" >"$work/reader.log" 2>&1 &
  reader_pid=$!
  if ! wait "$reader_pid"; then
    reader_pid=""
    cat "$work/reader.log"; show_log "$binary"; fail "$binary as the bus reads it"
  fi
  reader_pid=""
  cat "$work/reader.log"
  kill "$kavro_pid"
  wait "$kavro_pid" 2>/dev/null || true
  kavro_pid=""
}
read_with kavro grid Kavro "$library"
read_with kavro album-menu Kavro
read_with kavro va-switch Kavro "$library"
read_with kavro-support skeleton "Kavro Support"
echo "PASS accessibility: album tiles read as buttons named from their tags and follow selection; a tile's right click opens the album menu on the bus; the V.A switch changes a compilation's caption; the skeleton reads \"Loading albums\""
