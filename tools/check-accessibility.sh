#!/usr/bin/env bash
# End-to-end check of the Albums grid as assistive technology reads it: on a private X server
# (Xvfb), a private session bus (dbus-run-session) and a private accessibility bus (at-spi2-core's
# bus launcher and registry), the real kavro opens a seeded demo library and
# tools/accessibility-reader.py (pyatspi) walks to the grid: its tiles are buttons named
# "title, artist" as the files' tags say, and selected while selected; a right click on one opens
# the album menu, read with its items. Then the support
# flavour, whose settings can force the skeleton, must read as "Loading albums". Runs with a private
# home, so the user's settings and library are never touched.
# Usage: tools/check-accessibility.sh [BUILD_DIR] (default build/).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
launcher=/usr/libexec/at-spi-bus-launcher

fail() { echo "FAIL accessibility: $*"; exit 1; }
for program in "$build/kavro" "$build/kavro-support" "$build/tools/library-seed/kavro-library-seed" "$launcher"; do
  [ -x "$program" ] || fail "$program is not built or installed"
done
for tool in Xvfb xdotool dbus-run-session ffmpeg; do
  command -v "$tool" >/dev/null || fail "$tool is not installed"
done
/usr/bin/python3 -c 'import pyatspi, mutagen' 2>/dev/null || fail "python3-pyatspi or python3-mutagen is not installed"

# The rest runs inside a bus of its own, which dbus-run-session stops when the script ends.
if [ -z "${KAVRO_A11Y_CHECK_BUS:-}" ]; then
  exec dbus-run-session --config-file=/usr/share/dbus-1/session.conf -- \
    env KAVRO_A11Y_CHECK_BUS=1 "$0" "$build" 2> >(grep -Ev 'Failed to set fd limit' >&2)
fi

. "$root/tools/poll.sh"
. "$root/tools/private-desktop.sh"
trap 'echo "FAIL accessibility: command at line $LINENO failed"' ERR
work="$(mktemp -d)"
xvfb_pid="" launcher_pid="" kavro_pid="" reader_pid=""
cleanup() {
  stop_started "$reader_pid" "$kavro_pid" "$launcher_pid" "$xvfb_pid"
  rm -rf "$work"
}
trap cleanup EXIT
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
read_with kavro-support skeleton "Kavro Support"
echo "PASS accessibility: album tiles read as buttons named from their tags and follow selection; a tile's right click opens the album menu on the bus; the skeleton reads \"Loading albums\""
