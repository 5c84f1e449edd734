#!/usr/bin/env bash
# End-to-end check that every count and duration the window shows is the library's: from a printed
# seed, tools/make-count-library.py makes a library larger than one page of every list (1,200 silent
# files of a few lengths, copied and retagged with mutagen: 150 albums, 80 artists, 15 genres, a
# compilation, an album kept as FLAC and MP3) and a playlist is stored beside it with sqlite3. On a
# private X server with openbox, a private session bus and a private accessibility bus, the real
# kavro opens it at 1280x800, and tools/screen-counts-walk.py reads the window title (xdotool
# getwindowname) and the counts the surfaces show (AT-SPI: Home's summary, the headlines, album,
# artist, genre and playlist pages, the search's album cards, the tag editor's pager) after the load,
# after Ctrl+End, after a sort, after a filter (one matching nothing too) and after a Songs filter
# seen from Home, each against what sqlite3 reads from the library file. A mismatch prints the
# surface, the state, the text shown, sqlite3's value and the seed; KAVRO_COUNTS_SEED=N replays one.
# Every wait is on a state. Runs with a private home; stops everything it started on every path.
# Usage: tools/check-screen-counts.sh [BUILD_DIR] (default build/).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
launcher=/usr/libexec/at-spi-bus-launcher

. "$root/tools/private-desktop.sh"
check_fail "screen counts" walk=walk.log kavro
check_needs "$build/kavro" "$build/tools/library-seed/kavro-library-seed" "$launcher" Xvfb openbox wmctrl \
  xdotool dbus-run-session sqlite3 ffmpeg python3-pyatspi python3-mutagen
# Chosen once, before the check starts again inside its own session bus.
export KAVRO_COUNTS_SEED="${KAVRO_COUNTS_SEED:-$(((RANDOM << 15) | RANDOM))}"
check_in_private_bus KAVRO_COUNTS_CHECK_BUS
echo "seed $KAVRO_COUNTS_SEED (KAVRO_COUNTS_SEED=$KAVRO_COUNTS_SEED replays it)"

. "$root/tools/poll.sh"
check_workdir walk_pid kavro_pid wm_pid launcher_pid xvfb_pid

/usr/bin/python3 "$root/tools/make-count-library.py" "$KAVRO_COUNTS_SEED" "$work/music" >"$work/albums.txt" \
  || fail "making the library of seed $KAVRO_COUNTS_SEED failed"
start_a11y_desktop "$work" 1301 1350
seed_count_library "$build" "$work"

start_kavro_window "$build" "$work"
timeout 420 /usr/bin/python3 "$root/tools/screen-counts-walk.py" "$database" "$win" "$KAVRO_COUNTS_SEED" "$work/albums.txt" \
  >"$work/walk.log" 2>&1 &
walk_pid=$!
wait "$walk_pid" || { walk_pid=""; fail "the window showed figures the library does not hold (seed $KAVRO_COUNTS_SEED)"; }
walk_pid=""
cat "$work/walk.log"

kill "$kavro_pid"
wait "$kavro_pid" 2>/dev/null || true
kavro_pid=""
echo "PASS screen counts: every count and duration shown equals sqlite3's in every state (seed $KAVRO_COUNTS_SEED)"
