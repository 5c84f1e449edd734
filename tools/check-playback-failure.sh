#!/usr/bin/env bash
# End-to-end check of the playback failure card on the real window: on a private X server with a
# window manager (Xvfb + openbox), a private session bus (dbus-run-session) and a private PulseAudio
# server with a null sink, the real kavro opens a seeded library of one two-song album whose first
# file has been overwritten with garbage. xdotool opens the album in place and double-clicks the
# broken song: the failure card must show, and a click on its "Show in File Manager" must reach a
# stand-in org.freedesktop.FileManager1 (kavro-reveal-probe --file-manager) with the broken file's
# URI, as dbus-monitor sees the call on the bus; the card then closes. Positions come from the app
# itself (KAVRO_GEOMETRY_PROBE_FILE). Stops everything it started on every path.
# Usage: tools/check-playback-failure.sh [BUILD_DIR] (default build/).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"

. "$root/tools/private-desktop.sh"
check_fail "playback failure card" geometry=geometry.sh
check_fail_details() {
  [ -f "${work:-}/kavro.log" ] && { echo "--- kavro"; grep -v "kavro.perf" "$work/kavro.log" | tail -n 40; }
  [ -f "${work:-}/monitor.log" ] && { echo "--- dbus-monitor"; tail -n 30 "$work/monitor.log"; }
}
check_needs "$build/kavro" "$build/tools/library-seed/kavro-library-seed" \
  "$build/tools/file-manager-reveal-probe/kavro-reveal-probe" Xvfb openbox wmctrl xdotool \
  dbus-run-session dbus-monitor playerctl pulseaudio pactl ffmpeg python3-mutagen
check_in_private_bus KAVRO_FAILURE_CHECK_BUS

. "$root/tools/poll.sh"
. "$root/tools/pulse-private.sh"
check_workdir kavro_pid wm_pid stand_in_pid monitor_pid pulse_private_stop xvfb_pid

# One album of two songs; the first file becomes garbage once the library holds it.
library="$work/music/Probe Album"
mkdir -p "$library"
titles=("Broken Song" "Good Song")
for n in 1 2; do
  ffmpeg -v error -f lavfi -i "sine=frequency=$((300 * n)):duration=30:sample_rate=22050" -ac 1 "$library/$n.flac"
done
/usr/bin/python3 - "$library" "${titles[@]}" <<'PY'
import sys
from mutagen.flac import FLAC
folder, titles = sys.argv[1], sys.argv[2:]
for n, title in enumerate(titles, 1):
    audio = FLAC("%s/%d.flac" % (folder, n))
    audio.update({"TITLE": title, "ARTIST": "Probe Artist", "ALBUMARTIST": "Probe Artist", "ALBUM": "Probe Album",
                  "TRACKNUMBER": str(n), "TRACKTOTAL": str(len(titles)), "DATE": "2020"})
    audio.save()
PY

start_private_desktop "$work" 291 340 --sound kavro_failure || fail "$desktop_failure"

"$build/tools/library-seed/kavro-library-seed" "$work/music" >"$work/seed.log" 2>&1 || { cat "$work/seed.log"; fail "seeding the library failed"; }
# Same size and name, no audio in it.
head -c "$(stat -c %s "$library/1.flac")" /dev/urandom >"$library/1.flac.garbage"
mv "$library/1.flac.garbage" "$library/1.flac"
broken_uri="file://$library/1.flac"
broken_uri="${broken_uri// /%20}"

# The stand-in file manager, and dbus-monitor watching calls to it.
"$build/tools/file-manager-reveal-probe/kavro-reveal-probe" --file-manager >"$work/file-manager.log" 2>&1 &
stand_in_pid=$!
until_true 10 grep -qx ready "$work/file-manager.log" || fail "the stand-in file manager did not start"
dbus-monitor --session "type='method_call',interface='org.freedesktop.FileManager1'" >"$work/monitor.log" 2>&1 &
monitor_pid=$!
until_true 10 grep -q NameAcquired "$work/monitor.log" || fail "dbus-monitor did not start"

geometry="$work/geometry.sh"

probe() {
  [ -f "$geometry" ] || return 1
  unset SIDEBAR_WIDTH SIDEBAR_ALBUMS_X TILE_SHOWN TILE_OPENS_IN_PLACE ROWS FAILURE_SHOWN FAILURE_REVEAL_SHOWN
  . "$geometry"
  (( $1 ))
}
need() { local what=$1; shift; until_true 20 probe "$@" || fail "$what"; }
set +u

start_kavro_window "$build" "$work" KAVRO_GEOMETRY_PROBE_FILE="$geometry"

for attempt in 1 2 3 4; do
  need "the sidebar shows no Albums row" 'SIDEBAR_WIDTH > 0 && SIDEBAR_ALBUMS_X > 0'
  xdotool mousemove "$SIDEBAR_ALBUMS_X" "$SIDEBAR_ALBUMS_Y" sleep 0.2 click 1
  try_for 5 probe 'TILE_SHOWN == 1' && break
done
need "a click on Albums showed no album tile" 'TILE_SHOWN == 1'
xdotool mousemove "$SIDEBAR_HANDLE_X" "$SIDEBAR_HANDLE_Y" mousedown 1 \
  mousemove_relative -- -40 0 mousemove_relative -- -80 0 mousemove 0 "$SIDEBAR_HANDLE_Y" sleep 0.1 mouseup 1
need "dragging the handle did not shut the sidebar" 'SIDEBAR_WIDTH == 0 && TILE_SHOWN == 1'
# The rows widen for the room a moment later (on busy cores, long after): before, the tile would
# open the album's page.
need "the rows did not widen for the album to open in place" 'SIDEBAR_WIDTH == 0 && TILE_SHOWN == 1 && TILE_OPENS_IN_PLACE == 1'
# A click the window missed on busy cores leaves the tile shut, and is made again.
for attempt in 1 2 3; do
  xdotool mousemove "$TILE_X" "$TILE_Y" sleep 0.2 click 1
  try_for 10 probe 'ROWS == 2' && break
  probe 'ROWS == 0 && TILE_SHOWN == 1 && TILE_OPENS_IN_PLACE == 1' || break
done
need "a click on the tile opened no panel with the album's two rows" 'ROWS == 2'
row=-1
for i in 0 1; do n="ROW${i}_NUMBER"; [ "${!n}" = 1 ] && row=$i; done
[ "$row" -ge 0 ] || fail "the panel shows no row numbered 1"
need "row 1 is not in view" "ROW${row}_SHOWN == 1"

# A double click on the broken song: the card shows it could not play. On a busy machine the two
# clicks can land too far apart to make a double click: it is made again.
x="ROW${row}_TITLE_X" y="ROW${row}_TITLE_Y"
for attempt in 1 2 3; do
  xdotool mousemove "${!x}" "${!y}" sleep 0.2 click --repeat 2 --delay 60 1
  try_for 10 probe 'FAILURE_SHOWN == 1 && FAILURE_REVEAL_SHOWN == 1' && break
done
need "no failure card after playing the broken file" 'FAILURE_SHOWN == 1 && FAILURE_REVEAL_SHOWN == 1'

# "Show in File Manager" reaches the file manager on the bus with the broken file, and closes the card.
xdotool mousemove "$FAILURE_REVEAL_X" "$FAILURE_REVEAL_Y" sleep 0.2 click 1
until_true 10 grep -q 'member=ShowItems' "$work/monitor.log" || fail "dbus-monitor saw no ShowItems call"
until_true 10 grep -qx "ShowItems $broken_uri" "$work/file-manager.log" || fail "the file manager got no ShowItems for $broken_uri: $(cat "$work/file-manager.log")"
grep -qF "\"$broken_uri\"" "$work/monitor.log" || fail "the ShowItems call on the bus did not carry $broken_uri"
until_true 10 probe 'FAILURE_SHOWN == 0' || fail "the card stayed open after Show in File Manager"

echo "PASS playback failure card: the broken file showed the card and Show in File Manager reached FileManager1 with $broken_uri"
