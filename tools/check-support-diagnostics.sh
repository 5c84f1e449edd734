#!/usr/bin/env bash
# End-to-end check of Kavro Support explaining itself, on a private X server (Xvfb, see below) with
# openbox, a private session bus (dbus-run-session), a private accessibility bus and a private
# PulseAudio server with a null sink, on a seeded demo library:
# - the first launch writes HOW_TO_SEND_REPORT.txt, byte for byte the golden text with this home's
#   paths and no final line feed; the second launch leaves it as it was;
# - an xdotool click on a tile expands the album, and the live log holds its whole pipeline
#   (request → apply → tracksLoaded → panelAppear → pipelineComplete);
# - the General pane's browse stress check shows its summary, last-browse-stress-report.txt holds
#   exactly that text, and its Library: counts equal what sqlite3 counts in the database;
# - PIL measures a 24 px right gutter (±1.5) beside the grid's first row in a grab;
# - with KAVRO_GRID_RESIZE_STRESS=1 (under timeout 600) the realdrag suite gives eight [RealDrag]
#   verdicts (or NOT RUN where the screen has no room for a drag) whose start frames are sizes the X
#   server gave the window (xev), and exits by itself; the gutter suite gives [Gutter] OK for every
#   state; a FAIL line of either fails the check;
# - the regular kavro, started with the support build's switches, writes no support file or line.
# The screen is 1280x800x24, an ordinary one, where the sidebar is dragged shut for the rows to open
# an album in place; KAVRO_XVFB_SCREEN=1512x944x24 runs the check on the larger one by hand.
# --plant-anchor-fault: while each real drag lasts the scroll anchor holds the grid 300 px off its
# pin; the check must then fail (a test of the check itself).
# Usage: tools/check-support-diagnostics.sh [--plant-anchor-fault] [BUILD_DIR] (default build/).
set -euo pipefail
if [ "${1:-}" = --plant-anchor-fault ]; then export KAVRO_REALDRAG_PLANT_SLIP=300; shift; fi
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
here="$root/tools/support-diagnostics"

. "$root/tools/private-desktop.sh"
check_fail "support diagnostics" geometry=geometry.sh
check_fail_details() { [ -f "${work:-}/kavro.log" ] && { echo "--- kavro-support"; tail -n 40 "$work/kavro.log"; }; }
check_needs "$build/kavro-support" "$build/kavro" "$build/tools/library-seed/kavro-library-seed" Xvfb \
  openbox wmctrl xdotool xwininfo xprop xev import dbus-run-session pulseaudio pactl sqlite3 ffmpeg \
  python3-pyatspi python3-mutagen python3-pil
check_in_private_bus KAVRO_SUPPORT_CHECK_BUS

. "$root/tools/poll.sh"
. "$root/tools/pulse-private.sh"
check_workdir xev_pid kavro_pid wm_pid launcher_pid pulse_private_stop xvfb_pid

KAVRO_XVFB_SCREEN="${KAVRO_XVFB_SCREEN:-1280x800x24}" start_private_desktop "$work" 701 750 --sound kavro_support --a11y || fail "$desktop_failure"

library="$(demo_library "$build" 48)"
"$build/tools/library-seed/kavro-library-seed" --support "$library" >"$work/seed.log" 2>&1 || { cat "$work/seed.log"; fail "seeding the library failed"; }
database="$(sed -n 's/^indexed .* into //p' "$work/seed.log" | sed 's|^file://||')"
[ -f "$database" ] || fail "the seeded database '$database' is not there"
support="$XDG_DATA_HOME/Kavro-Support/Support"
live="$support/album-grid-live.log"
instructions="$support/HOW_TO_SEND_REPORT.txt"
report="$support/last-browse-stress-report.txt"
geometry="$work/geometry.sh"

# A large window, inside the screen: one past its edge is moved by the window manager after the
# geometry probe wrote where the sidebar's rows are.
read -r screen_w screen_h < <(xwininfo -root | awk '/^  Width/{w=$NF} /^  Height/{h=$NF} END{print w, h}')
launch() {
  start_kavro_window "$build" "$work" --program kavro-support KAVRO_GEOMETRY_PROBE_FILE="$geometry" \
    --size "$(( screen_w - 80 < 1400 ? screen_w - 80 : 1400 ))" "$(( screen_h - 80 < 880 ? screen_h - 80 : 880 ))"
}
quit_app() {
  kill -TERM "$kavro_pid" 2>/dev/null || true
  wait "$kavro_pid" 2>/dev/null || true
  kavro_pid=""
}
probe() {
  [ -f "$geometry" ] || return 1
  unset TILE_SHOWN ROW0_END_X SIDEBAR_ALBUMS_X SIDEBAR_WIDTH TILE_OPENS_IN_PLACE
  . "$geometry"
  (( $1 ))
}
logged() { [ -f "$live" ] && grep -q -- "$1" "$live"; }

# ---- First launch: instructions, one expansion's pipeline, the gutter in pixels, the stress check.
launch
until_true 20 test -f "$instructions" || fail "the first launch wrote no HOW_TO_SEND_REPORT.txt"
/usr/bin/python3 - "$here/HOW_TO_SEND_REPORT.golden" "$live" "$report" >"$work/expected.txt" <<'PY'
import sys
text = open(sys.argv[1], encoding="utf-8").read()
sys.stdout.write(text.replace("@LOG@", sys.argv[2]).replace("@REPORT@", sys.argv[3]))
PY
cmp "$work/expected.txt" "$instructions" || { diff "$work/expected.txt" "$instructions" | head; fail "HOW_TO_SEND_REPORT.txt is not the golden text"; }
[ "$(tail -c 1 "$instructions" | od -An -c | tr -d ' ')" != '\n' ] || fail "HOW_TO_SEND_REPORT.txt ends with a line feed"
stamp="$(stat -c '%Y.%i' "$instructions")"
grep -q "\[Session\] .* wrote instructions $instructions" "$live" || fail "the log does not say the instructions were written"

set +u
# Albums from the sidebar; a click on a row that moved while the library's rows arrived is made again.
for attempt in 1 2 3 4; do
  until_true 20 probe 'SIDEBAR_ALBUMS_X > 0' || fail "the sidebar shows no Albums row"
  xdotool mousemove "$SIDEBAR_ALBUMS_X" "$SIDEBAR_ALBUMS_Y" sleep 0.2 click 1
  try_for 5 probe 'TILE_SHOWN == 1 && ROW0_END_X > 0' && break
done
until_true 30 probe 'TILE_SHOWN == 1 && ROW0_END_X > 0' || fail "Albums never showed its first tile"
# Rows too narrow to open an album in place (a small screen) widen with the sidebar dragged shut.
# A drag the window missed on busy cores leaves the sidebar open, and is made again from where the
# handle is now.
if ! try_for 5 probe 'TILE_OPENS_IN_PLACE == 1'; then
  for attempt in 1 2 3; do
    probe 'SIDEBAR_WIDTH == 0' && break
    xdotool mousemove "$SIDEBAR_HANDLE_X" "$SIDEBAR_HANDLE_Y" mousedown 1 \
      mousemove_relative -- -40 0 mousemove_relative -- -80 0 mousemove 0 "$SIDEBAR_HANDLE_Y" sleep 0.1 mouseup 1
    try_for 10 probe 'SIDEBAR_WIDTH == 0' && break
  done
  until_true 20 probe 'SIDEBAR_WIDTH == 0 && TILE_SHOWN == 1 && TILE_OPENS_IN_PLACE == 1' \
    || fail "with the sidebar dragged shut the rows are still too narrow to open an album in place"
fi
# The gutter from pixels alone: the first row's middle, past its last tile, to the window's edge,
# grabbed again until the covers have filled in (a tile still painting reads as no gutter).
eval "$(xwininfo -id "$win" | awk '/Absolute upper-left X/{print "win_x=" $NF} /^  Width/{print "win_w=" $NF}')"
gutter_is_24() {
  import -window root "$work/grab.png" || return 1
  . "$geometry"
  gutter="$(/usr/bin/python3 "$here/gutter-grab.py" "$work/grab.png" "$ROW0_END_X" "$ROW0_END_Y" "$((win_x + win_w))")" || return 1
  /usr/bin/python3 -c "import sys; sys.exit(0 if abs($gutter - 24) <= 1.5 else 1)"
}
if ! until_true 30 gutter_is_24; then
  gutter="$(/usr/bin/python3 "$here/gutter-grab.py" "$work/grab.png" "$ROW0_END_X" "$ROW0_END_Y" "$((win_x + win_w))")" || fail "the grab shows no gutter: $gutter"
  fail "the right gutter in the grab is ${gutter} px, not 24"
fi
echo "right gutter in the grab: ${gutter} px"

# A click on the first tile expands its album in place.
xdotool mousemove "$TILE_X" "$TILE_Y" sleep 0.2 click 1
until_true 20 logged "expand.pipelineComplete" || fail "the click opened no album (no expand.pipelineComplete in the log)"
request="$(grep -m1 'AlbumGrid\] .* expand.request ' "$live")" || fail "no expand.request in the log"
artist="$(sed -E 's/.* artist=(.*) album=.*/\1/' <<<"$request")"
album="$(sed -E 's/.* album=(.*)$/\1/' <<<"$request")"
/usr/bin/python3 "$here/pipeline-check.py" "$live" "$artist" "$album" >"$work/pipeline.txt" || { cat "$work/pipeline.txt"; fail "the expansion's pipeline is incomplete"; }
echo "pipeline of $artist — $album:"; sed 's/^/  /' "$work/pipeline.txt"

# The browse stress check from the General pane, read back through the accessibility bus.
/usr/bin/python3 "$here/reader.py" stress "Kavro Support" >"$work/summary.txt" 2>"$work/reader.log" \
  || { cat "$work/summary.txt" "$work/reader.log"; fail "the browse stress check showed no summary"; }
cmp "$work/summary.txt" "$report" || { diff "$work/summary.txt" "$report" | head; fail "last-browse-stress-report.txt is not the shown summary"; }
counts="$(grep '^Library: ' "$report")"
echo "$(head -n 1 "$report") — $counts"
count() { sqlite3 "$database" "$1"; }
expected="Library: albums=$(count 'SELECT COUNT(*) FROM browse_albums') artists=$(count 'SELECT COUNT(*) FROM browse_artists')"
expected+=" genres=$(count "SELECT COUNT(DISTINCT genre) FROM tracks WHERE TRIM(COALESCE(genre, '')) <> ''")"
expected+=" playlists=$(count 'SELECT COUNT(*) FROM playlists')"
[ "${counts% songsLoaded=*}" = "$expected" ] || fail "the report says '$counts', sqlite3 counts '$expected'"
grep -q '\[BrowseStress\] .* end overall=' "$live" || fail "the log has no BrowseStress end line"
set -u

# ---- Second launch: the instructions file stays as it was.
quit_app
launch
until_true 20 test "$(grep -c 'support build started' "$live")" -ge 2 || fail "the second launch wrote no session line"
[ "$(stat -c '%Y.%i' "$instructions")" = "$stamp" ] || fail "the second launch rewrote HOW_TO_SEND_REPORT.txt"
[ "$(grep -c 'wrote instructions' "$live")" = 1 ] || fail "the second launch wrote the instructions again"
quit_app

# ---- The regular build with the support build's switches set writes no support file at all.
# Once its sidebar is laid out, kavro is past the session start where kavro-support writes them.
rm -f "$geometry"
start_kavro_window "$build" "$work" --program kavro --unsized KAVRO_NO_BROWSE_ARTWORK=1 KAVRO_GRID_RESIZE_STRESS_LEAN_CELLS=1 \
  KAVRO_REALDRAG_TIMELINE=1 KAVRO_GEOMETRY_PROBE_FILE="$geometry"
set +u
until_true 60 probe 'SIDEBAR_ALBUMS_X > 0' || fail "kavro's sidebar shows no Albums row"
set -u
quit_app
leaked="$(find "$XDG_DATA_HOME" -path "$XDG_DATA_HOME/Kavro-Support" -prune -o \( -name album-grid-live.log -o -name HOW_TO_SEND_REPORT.txt -o -name last-browse-stress-report.txt \) -print)"
[ -z "$leaked" ] || fail "kavro wrote support files: $leaked"
! grep -q '^\[\(Session\|AlbumGrid\|Playback\)\] t=' "$work/kavro.log" || fail "kavro wrote support log lines"

# ---- The resize stress suites, each a launch that ends by itself.
# no_fail_lines SUITE: fails on any FAIL its run printed (a drag, a gutter state or the verdict), even
# where the exit status agrees with it.
no_fail_lines() {
  local failed
  failed="$(grep -E '^\[(RealDrag|Gutter|BrowseGridResizeStress)\] (.* )?FAIL\b' "$work/$1.log" | cut -c1-300 || true)"
  [ -z "$failed" ] || fail "the $1 suite failed in $(wc -l <<<"$failed") line(s): $(tr '\n' '|' <<<"$failed")"
}
stress() {
  local suite=$1
  KAVRO_GRID_RESIZE_STRESS=1 KAVRO_GRID_RESIZE_STRESS_SUITE="$suite" KAVRO_GRID_RESIZE_STRESS_SECTION=albums \
    timeout 600 "$build/kavro-support" >"$work/$suite.log" 2>&1 &
  kavro_pid=$!
}
stress realdrag
# The frames the X server gives the window, as they happen: a reading taken while the run drags
# would catch it mid-drag. Every drag ends where it began, so its start frame is among them.
window() { xdotool search --onlyvisible --classname '^kavro-support$' | head -n 1; }
shown() { [ -n "$(window)" ]; }
until_true 60 shown || { tail -n 20 "$work/realdrag.log"; fail "the realdrag suite showed no window"; }
win="$(window)"
watch_frames "$win" "$work/xev.log" || fail "the window manager set no frame extents"
wait "$kavro_pid" && status=0 || status=$?
kavro_pid=""
[ "$status" != 124 ] || fail "the realdrag suite did not end by itself within 600 s"
grep -E '^\[RealDrag\] (OK|FAIL|NOT RUN) ' "$work/realdrag.log" | cut -c1-160
verdicts="$(grep -cE '^\[RealDrag\] (OK|FAIL|NOT RUN) (bottom|right)@' "$work/realdrag.log" || true)"
[ "$verdicts" = 8 ] || { tail -n 30 "$work/realdrag.log"; fail "the realdrag suite gave $verdicts verdicts, not 8"; }
stop_started "$xev_pid"
xev_pid=""
# The sizes the X server resized the client to (its own events, not the manager's synthetic ones).
configured="$(grep -A1 '^ConfigureNotify event, .* synthetic NO' "$work/xev.log" | grep -o 'width [0-9]*, height [0-9]*' \
  | awk -v w=$((frame_left + frame_right)) -v h=$((frame_top + frame_bottom)) '{ sub(",", "", $2); print $2 + w "x" $4 + h }')"
# Each drag starts from a frame the X server gave the window: the parked one, or a taller one where
# the drag shrinks it.
starts="$(grep -E '^\[RealDrag\] (OK|FAIL) ' "$work/realdrag.log" | sed -E 's/.* frame=([0-9]+x[0-9]+)→.*/\1/' | sort -u)"
given=""
while read -r start; do
  [ -n "$start" ] || continue
  returns="$(grep -cx "$start" <<<"$configured" || true)"
  [ "$returns" -ge 1 ] || fail "a verdict starts from the frame $start, which the X server never gave the window (it gave: $(sort -u <<<"$configured" | tr '\n' ' '))"
  given+="${given:+, }$start ($returns times)"
done <<<"$starts"
verdict="$(grep -E '^\[BrowseGridResizeStress\] hyp=\S+ (PASS|FAIL) — ' "$work/realdrag.log")" || fail "the realdrag run printed no verdict"
case "$verdict" in *" PASS — "*) [ "$status" = 0 ] ;; *) [ "$status" = 1 ] ;; esac || fail "the realdrag run ended with $status after '$verdict'"
no_fail_lines realdrag
echo "realdrag: $verdicts verdicts from the frames $given the X server gave the window, $verdict"

stress gutter
wait "$kavro_pid" && status=0 || status=$?
kavro_pid=""
[ "$status" != 124 ] || fail "the gutter suite did not end by itself within 600 s"
grep -E '^\[Gutter\] ' "$work/gutter.log" | cut -c1-160
no_fail_lines gutter
oks="$(grep -c '^\[Gutter\] OK ' "$work/gutter.log" || true)"
[ "$oks" = 8 ] && [ "$status" = 0 ] || fail "the gutter suite passed $oks of 8 states (exit $status)"
grep -q '^\[BrowseGridResizeStress\] hyp=baseline PASS — Albums grid and expansion panel keep matching side gutters$' "$work/gutter.log" \
  || fail "the gutter run's verdict is not its PASS"
echo "PASS support diagnostics"
