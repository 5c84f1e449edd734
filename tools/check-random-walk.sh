#!/usr/bin/env bash
# End-to-end check that no path through the window crashes it, stalls it, leaves a list short or
# shows a count the library does not hold: on a generated library of 3,200 tracks (400 albums of
# tools/make-count-library.py, with accented names and names that differ only in case, accent or
# Unicode form; a playlist and a live smart playlist beside them), the real kavro on
# a private X server with openbox and private session and accessibility buses takes KAVRO_WALK_WALKS
# walks (default 3) of KAVRO_WALK_STEPS actions (default 50) drawn from a seed by
# tools/random-walk.py, each walk on a fresh start: sections and library folder pages, view toggles,
# sorts, pages opened and left, searches that match nothing, one letter, pasted text, the wheel,
# keys and the thumb, menus, play, pause, next, Settings opened and closed, Edit Rules on the smart
# playlist (its preview's count line equals sqlite3's, a rule with no picker step has its Edit
# disabled), a title saved in Edit Track Metadata from a row of Songs, a folder page or a playlist
# shown, a new one or the row's own with its case or an accent changed, or its artist, album or
# title retyped differing by case beyond ASCII or Unicode form alone (every browse artist and album
# sqlite3 holds must then hold the tracks the name fold makes one) (the ordinary playlist's row
# must show it; on Songs and the folder pages the editor's "N of M" must name the row and sqlite3's
# count of the page), Search entered again after its best result's song was
# removed in Songs (its best result must be a song sqlite3 holds), sizes down to 780x520, the
# pointer only where a control shows inside the window.
# After every action the process must answer over D-Bus within 2 s with its window shown; on Songs,
# the folder pages and both playlists the title's count, the table's row count as it first shows
# (AT-SPI nRows) and the last row Ctrl+End reaches must equal sqlite3's (its rows ordered as the app
# orders names, by ICU's collation through PyICU: accents and case folded, then accents, then the
# id), a screen reader must hear
# the focus on that row, and the table's thumb dragged from the top past the bottom must show that
# row; no new kind of Qt warning may reach the log; Albums searched for the title the library holds in
# two releases must show two tiles, each page with its release's year, format and songs, and the page
# of a Various Artists album gathered from several folders ("01.flac" in each) every song sqlite3
# files under it. Every walk opens on the playlist's page, then Songs. A fault prints its seed, then the walk is shrunk by replaying it
# with actions left out on fresh starts (KAVRO_WALK_SHRINK_RUNS at most, default 12) and the
# shortest sequence that still fails is printed.
# KAVRO_WALK_SEED=N replays a run; KAVRO_WALK_ACTIONS=FILE runs the actions of FILE (a sequence it
# printed, one JSON line each) as the one walk, on the library of the seed. Every wait is on a state. Stops everything it started on every path.
# Usage: tools/check-random-walk.sh [BUILD_DIR] (default build/).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
launcher=/usr/libexec/at-spi-bus-launcher

. "$root/tools/private-desktop.sh"
check_fail "random walk" walk=walk.log kavro
check_needs "$build/kavro" "$build/tools/library-seed/kavro-library-seed" "$launcher" Xvfb openbox wmctrl \
  xdotool xwininfo dbus-run-session dbus-send pulseaudio pactl sqlite3 ffmpeg python3-pyatspi python3-gi python3-mutagen python3-icu
export KAVRO_WALK_SEED="${KAVRO_WALK_SEED:-$(((RANDOM << 15) | RANDOM))}"
check_in_private_bus KAVRO_WALK_CHECK_BUS
echo "seed $KAVRO_WALK_SEED (KAVRO_WALK_SEED=$KAVRO_WALK_SEED replays it)"
walks="${KAVRO_WALK_WALKS:-3}"
[ -z "${KAVRO_WALK_ACTIONS:-}" ] || walks=1
steps="${KAVRO_WALK_STEPS:-50}"
shrink_runs="${KAVRO_WALK_SHRINK_RUNS:-12}"

. "$root/tools/poll.sh"
. "$root/tools/pulse-private.sh"
check_workdir walk_pid kavro_pid wm_pid launcher_pid xvfb_pid pulse_private_stop

KAVRO_COUNT_ALBUMS=400 KAVRO_COUNT_RELEASES=1 KAVRO_COUNT_ACCENTS=1 KAVRO_COUNT_GATHERED=1 /usr/bin/python3 "$root/tools/make-count-library.py" "$KAVRO_WALK_SEED" "$work/music" >/dev/null \
  || fail "making the library of seed $KAVRO_WALK_SEED failed"
# With an output to play to: a tile double-clicked plays, where with none the window's alert that
# nothing can play would take every key and click after it.
start_sound_desktop "$work" 1401 1450 kavro_walk || fail "$desktop_failure"
seed_count_library "$build" "$work"
# A live smart playlist matching far more than its preview shows, on a rule the filter picker has no step for.
sqlite3 -batch "$database" "INSERT INTO playlists (name, created_at, sort_order, kind, rules_json, is_live) VALUES ('Live E',
  '2026-01-01 00:00:00', 2, 'smart', '{\"version\":1,\"match\":\"all\",\"rules\":[{\"id\":\"6B1C1A52-0C1E-4E4B-9D4A-3F1D2E5A7B10\",
  \"field\":\"title\",\"op\":\"contains\",\"value\":{\"string\":{\"_0\":\"e\"}}}],\"sort\":{\"field\":\"title\",\"ascending\":true}}', 1);"
cp "$database" "$work/pristine.sqlite"
cp -r "$XDG_CONFIG_HOME" "$work/pristine-config"

# run_walk FILE: a fresh kavro on the pristine library runs the actions of FILE; 0 passed, 2 a
# fault (its line in $work/fault.txt), anything else the check's own trouble.
run_walk() {
  local status=0
  stop_started "$kavro_pid"
  kavro_pid=""
  for suffix in "" -wal -shm; do rm -f "$database$suffix"; done
  cp "$work/pristine.sqlite" "$database"
  rm -rf "$XDG_CONFIG_HOME" && cp -r "$work/pristine-config" "$XDG_CONFIG_HOME"
  start_kavro_window "$build" "$work"
  /usr/bin/python3 "$root/tools/random-walk.py" run "$database" "$kavro_pid" "$work/kavro.log" "$1" >"$work/walk.log" 2>&1 &
  walk_pid=$!
  wait "$walk_pid" || status=$?
  walk_pid=""
  grep -m1 '^FAULT' "$work/walk.log" >"$work/fault.txt" || true
  if [ "$status" != 0 ] && [ "$status" != 2 ]; then
    cat "$work/walk.log"
    fail "the walk itself failed (status $status)"
  fi
  return "$status"
}

# shrink FILE: leaves out chunks of actions, keeping any shorter list that still faults; prints the
# shortest found within shrink_runs fresh starts.
shrink() {
  local best="$1" runs=0 chunk n i candidate="$work/candidate.jsonl"
  n="$(wc -l <"$best")"
  chunk=$(((n + 1) / 2))
  while [ "$chunk" -ge 1 ] && [ "$runs" -lt "$shrink_runs" ]; do
    i=1
    while [ "$i" -le "$n" ] && [ "$runs" -lt "$shrink_runs" ]; do
      sed "${i},$((i + chunk - 1))d" "$best" >"$candidate"
      if [ -s "$candidate" ]; then
        runs=$((runs + 1))
        if run_walk "$candidate"; then :; elif [ $? = 2 ]; then
          # The fault's step ends the list: what came after it played no part.
          head -n "$(sed -n 's/^FAULT step=\([0-9]*\).*/\1/p' "$work/fault.txt")" "$candidate" >"$work/best.jsonl.new"
          mv "$work/best.jsonl.new" "$work/best.jsonl"
          best="$work/best.jsonl"
          n="$(wc -l <"$best")"
          continue
        fi
      fi
      i=$((i + chunk))
    done
    chunk=$((chunk / 2))
  done
  echo "shortest failing sequence ($n actions, after $runs shrinking runs):"
  cat "$best"
}

for walk in $(seq 1 "$walks"); do
  seed=$((KAVRO_WALK_SEED + walk - 1))
  if [ -n "${KAVRO_WALK_ACTIONS:-}" ]; then
    cp "$KAVRO_WALK_ACTIONS" "$work/walk-$walk.jsonl"
    steps="$(wc -l <"$work/walk-$walk.jsonl")"
  else
    /usr/bin/python3 "$root/tools/random-walk.py" draw "$seed" "$steps" >"$work/walk-$walk.jsonl"
  fi
  started=$SECONDS
  if run_walk "$work/walk-$walk.jsonl"; then
    [ -z "${KAVRO_WALK_VERBOSE:-}" ] || cat "$work/walk.log"
    echo "walk $walk (seed $seed): $steps actions in $((SECONDS - started)) s, no fault"
    continue
  fi
  fault="$(cat "$work/fault.txt")"
  echo "walk $walk (seed $seed): $fault"
  head -n "$(sed -n 's/^FAULT step=\([0-9]*\).*/\1/p' "$work/fault.txt")" "$work/walk-$walk.jsonl" >"$work/best.jsonl"
  shrink "$work/best.jsonl"
  stop_started "$kavro_pid"
  kavro_pid=""
  fail "walk of seed $seed: $fault (KAVRO_WALK_SEED=$KAVRO_WALK_SEED replays it)"
done
stop_started "$kavro_pid"
kavro_pid=""
echo "PASS random walk: $walks walks of $steps actions, every check held (seed $KAVRO_WALK_SEED)"
