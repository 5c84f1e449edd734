#!/usr/bin/env bash
# End-to-end check of the artist page under real clicks: on a private X server (Xvfb) with openbox,
# a private session bus (dbus-run-session), a private accessibility bus and a private PulseAudio
# server with a null sink, the real kavro opens a seeded demo library in its 1280x800 window.
# tools/artist-page-reader.py finds the click points through AT-SPI and xdotool clicks them: an
# artist cell on Home opens that artist's page (its headline, its back button "Home") and back
# returns; on Search, the name typed and its artist cell clicked open the page with "Search" as the
# way back. Runs with a private home; stops everything on every path.
# Usage: tools/check-artist-page.sh [BUILD_DIR] (default build/).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
launcher=/usr/libexec/at-spi-bus-launcher

fail() {
  echo "FAIL artist page: $*"
  for log in reader kavro; do
    [ -f "${work:-}/$log.log" ] && { echo "--- $log"; tail -n 40 "$work/$log.log"; }
  done
  exit 1
}
for program in "$build/kavro" "$build/tools/library-seed/kavro-library-seed" "$launcher"; do
  [ -x "$program" ] || fail "$program is not built or installed"
done
for tool in Xvfb openbox wmctrl xdotool dbus-run-session pulseaudio pactl sqlite3 ffmpeg; do
  command -v "$tool" >/dev/null || fail "$tool is not installed"
done
/usr/bin/python3 -c 'import pyatspi, mutagen' 2>/dev/null || fail "python3-pyatspi or python3-mutagen is not installed"

# The rest runs inside a bus of its own, which dbus-run-session stops when the script ends.
if [ -z "${KAVRO_ARTIST_CHECK_BUS:-}" ]; then
  exec dbus-run-session --config-file=/usr/share/dbus-1/session.conf -- \
    env KAVRO_ARTIST_CHECK_BUS=1 "$0" "$build" 2> >(grep -Ev 'Failed to set fd limit' >&2)
fi

. "$root/tools/poll.sh"
. "$root/tools/private-desktop.sh"
. "$root/tools/pulse-private.sh"
trap 'echo "FAIL artist page: command at line $LINENO failed"' ERR
work="$(mktemp -d)"
xvfb_pid="" wm_pid="" launcher_pid="" kavro_pid="" reader_pid=""
cleanup() {
  stop_started "$reader_pid" "$kavro_pid" "$launcher_pid" "$wm_pid" "$xvfb_pid"
  pulse_private_stop
  rm -rf "$work"
}
trap cleanup EXIT

library="$(demo_library "$build" 12)"
start_private_xvfb 341 390 "$work/xvfb.log" || fail "no private X server started"
openbox >"$work/openbox.log" 2>&1 &
wm_pid=$!
until_true 10 wmctrl -m || fail "openbox did not start"
use_private_home "$work"
pulse_private_env "$work/pulse"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work/run"
pulse_private_start "$work/pulseaudio.log" "module-null-sink sink_name=kavro_artist"
pactl set-default-sink kavro_artist
start_private_a11y_bus "$work/launcher.log" || fail "the accessibility bus did not start"

"$build/tools/library-seed/kavro-library-seed" "$library" >"$work/seed.log" 2>&1 || { cat "$work/seed.log"; fail "seeding the library failed"; }
database="$(sed -n 's/^indexed .* into //p' "$work/seed.log" | sed 's|^file://||')"
[ -f "$database" ] || fail "the seeded database '$database' is not there"
# Every performer of the library, as an independent reader of the database sees them.
artists="$(sqlite3 "$database" "SELECT DISTINCT artist FROM tracks WHERE artist <> 'Various Artists' ORDER BY artist;" | paste -sd '|')"
[ -n "$artists" ] || fail "the library has no artists"

"$build/kavro" >"$work/kavro.log" 2>&1 &
kavro_pid=$!
window() { xdotool search --onlyvisible --name '^Kavro$' | head -n 1; }
window_shown() { [ -n "$(window)" ]; }
until_true 30 window_shown || fail "the main window never showed"
size() { xdotool getwindowgeometry --shell "$(window)" | grep -E '^(WIDTH|HEIGHT)=' | tr '\n' ' '; }
at_1280() { [ "$(size)" = "WIDTH=1280 HEIGHT=800 " ]; }
at_1280 || wmctrl -r Kavro -e 0,0,0,1280,800
until_true 10 at_1280 || fail "the window is not 1280x800: $(size)"

# drive MODE ARTISTS: one step of tools/artist-page-reader.py.
drive() {
  /usr/bin/python3 "$root/tools/artist-page-reader.py" "$1" Kavro "$2" >>"$work/reader.log" 2>&1 &
  reader_pid=$!
  if ! wait "$reader_pid"; then
    reader_pid=""
    fail "the reader's '$1' step failed"
  fi
  reader_pid=""
}
drive home "$artists"
drive search "${artists%%|*}"
cat "$work/reader.log"

kill "$kavro_pid"
wait "$kavro_pid" 2>/dev/null || true
kavro_pid=""
echo "PASS artist page: Home's and Search's artist cells opened the artist page, and its back button returned"
