#!/usr/bin/env bash
# End-to-end check of the Artists grid following the window's width: on a private X server with a
# window manager (Xvfb + openbox), a private session bus (dbus-run-session) with a private
# accessibility bus, the real kavro opens a seeded library of twelve artists at 1280x800 and shows
# Artists (the sidebar row pressed over the bus). xdotool narrows the window to 1000 wide; once the
# grid's width has settled, the accessibility bus (tools/artists-reader.py) must read as many artist
# tiles in the top row as the round-tile packing gives for that width, computed here on its own from
# the width and preferred tile the app reports (KAVRO_GEOMETRY_PROBE_FILE). Runs with a private home;
# stops everything it started on every path.
# Usage: tools/check-artists.sh [BUILD_DIR] (default build/).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
launcher=/usr/libexec/at-spi-bus-launcher

. "$root/tools/private-desktop.sh"
check_fail artists geometry=geometry.sh reader=reader.log kavro
check_needs "$build/kavro" "$build/tools/library-seed/kavro-library-seed" "$launcher" Xvfb openbox \
  wmctrl xdotool dbus-run-session ffmpeg python3-mutagen python3-pyatspi
check_in_private_bus KAVRO_ARTISTS_CHECK_BUS

. "$root/tools/poll.sh"
check_workdir reader_pid kavro_pid wm_pid launcher_pid xvfb_pid

# Twelve artists of one short song each: more than one row at either width.
artists=(Aalto Brecker Corea Dolphy Evans Frisell Getz Hancock Ibrahim Jarrett Konitz Lateef)
mkdir -p "$work/music"
for name in "${artists[@]}"; do
  ffmpeg -v error -f lavfi -i "sine=frequency=300:duration=1:sample_rate=22050" -ac 1 "$work/music/$name.flac"
done
/usr/bin/python3 - "$work/music" "${artists[@]}" <<'PY'
import sys
from mutagen.flac import FLAC
music, names = sys.argv[1], sys.argv[2:]
for name in names:
    audio = FLAC("%s/%s.flac" % (music, name))
    audio.update({"TITLE": name + " Song", "ARTIST": name, "ALBUMARTIST": name, "ALBUM": name + " Album",
                  "TRACKNUMBER": "1", "DATE": "2020"})
    audio.save()
PY

start_a11y_desktop "$work" 341 390
"$build/tools/library-seed/kavro-library-seed" "$work/music" >"$work/seed.log" 2>&1 || { cat "$work/seed.log"; fail "seeding the library failed"; }

geometry="$work/geometry.sh"

probe() {
  [ -f "$geometry" ] || return 1
  unset ARTISTS_SHOWN ARTISTS_WIDTH ARTISTS_TILE
  . "$geometry"
  (( $1 ))
}
need() { local what=$1; shift; until_true 20 probe "$@" || fail "$what"; }
set +u # the conditions name values that are only there once their widgets are shown
read_bus() { /usr/bin/python3 "$root/tools/artists-reader.py" "$@" >"$work/reader.log" 2>&1 & reader_pid=$!; wait "$reader_pid"; }

start_kavro_window "$build" "$work" KAVRO_GEOMETRY_PROBE_FILE="$geometry"

read_bus open Kavro || { reader_pid=""; fail "Artists could not be opened over the bus"; }
reader_pid=""
need "Artists never showed its grid" 'ARTISTS_SHOWN == 1 && ARTISTS_WIDTH > 900'
wide=$ARTISTS_WIDTH

size_window "$win" 1000 800 || fail "the window did not take 1000x800: $(xdotool getwindowgeometry "$win")"
need "the grid did not narrow with the window (it stays $wide wide)" "ARTISTS_SHOWN == 1 && ARTISTS_WIDTH < $wide - 100"
# Settled: the reported width holds still over half a second.
settled() {
  probe 'ARTISTS_SHOWN == 1' || return 1
  local before=$ARTISTS_WIDTH
  sleep 0.5
  probe "ARTISTS_SHOWN == 1 && ARTISTS_WIDTH == $before"
}
until_true 20 settled || fail "the grid's width never settled"
width=$ARTISTS_WIDTH tile=$ARTISTS_TILE

# The round-tile packing, written out here on its own: the columns whose exact tile is still at least
# the preferred one (clamped to 110...320), one column at least, widened past a 320 tile, 32 at most.
columns="$(/usr/bin/python3 - "$width" "$tile" <<'PY'
import math, sys
a, s = float(sys.argv[1]), float(sys.argv[2])
w = min(max(a, 0.0), 100000.0)
p = 110.0 if s <= 110 else 320.0 if s > 320 else s
u = max(w - 48, p)
limit = min(max(math.floor((u + 16) / 126), 1), 32)
best, count = min(p, u), 1
for n in range(1, limit + 1):
    exact = (u - 16 * (n - 1)) / n
    if n >= 2 and exact < 109.999:
        break
    c = min(p, exact)
    if c > best + 0.01 or abs(c - best) <= 0.01:
        best, count = c, n
size = max((u - 16 * (count - 1)) / count, 110.0)
while count <= 31 and size > 320.01:
    nxt = (u - 16 * count) / (count + 1)
    if nxt < 109.999:
        break
    count, size = count + 1, nxt
print(count)
PY
)"
expected=$(( columns < ${#artists[@]} ? columns : ${#artists[@]} ))
read_bus first-row Kavro "$expected" "${artists[@]}" || { reader_pid=""; fail "at $width pt wide (tile $tile) the top row should hold $expected artists"; }
reader_pid=""
cat "$work/reader.log"

kill "$kavro_pid"
wait "$kavro_pid" 2>/dev/null || true
kavro_pid=""
echo "PASS artists: narrowed from 1280 to 1000, the grid settled at $width pt and its top row holds the $expected artists the packing gives"
