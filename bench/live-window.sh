#!/usr/bin/env bash
# The real app's memory at scale, measured on its own window: under a private desktop, BUILD/kavro
# opens a library of TRACKS files (tools/make-tag-fixtures.py --library, indexed by
# kavro-library-seed; both kept in the cache folder for the next run), a search is typed into the
# window as soon as it shows, and the process's resident memory is read every 5 s for two minutes.
# Prints, one "name: value" a line:
#   live_window_settled_rss_mb   the last reading (goal <= 250 at 100,000 tracks)
#   live_window_peak_rss_mb      the kernel's peak (VmHWM)
#   live_window_file_rss_mb      the settled reading's file-backed part (libraries and mapped files)
#   live_window_typed_search_ms  the app's own time for the typed search (goal < 100)
# Pin it as every bench: flock /tmp/kavro-bench.lock taskset -c 0,1 bench/live-window.sh
# Usage: bench/live-window.sh [BUILD_DIR] [TRACKS]   (default build/ and 100000)
#   KAVRO_LIVE_CACHE    the folder that keeps the music and the library (default /tmp/kavro-live-TRACKS)
#   KAVRO_LIVE_SECONDS  how long to read (default 120)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
tracks="${2:-100000}"
cache="${KAVRO_LIVE_CACHE:-/tmp/kavro-live-$tracks}"
seconds="${KAVRO_LIVE_SECONDS:-120}"
seeder="$build/tools/library-seed/kavro-library-seed"

. "$root/tools/private-desktop.sh"
check_fail live-window kavro
# A bench compares builds, an older one too: its programs need only be there.
for program in "$build/kavro" "$seeder"; do [ -x "$program" ] || fail "$program is not built"; done
check_needs Xvfb openbox wmctrl xdotool python3
check_workdir kavro_pid wm_pid xvfb_pid
. "$root/tools/poll.sh"

# The library is made once per cache folder: the files take ~30 s per 100,000 on many cores, the
# index longer on two.
if [ ! -f "$cache/library.sqlite" ]; then
  mkdir -p "$cache"
  [ -d "$cache/music" ] || /usr/bin/python3 "$root/tools/make-tag-fixtures.py" --library "$cache/music" "$tracks" >"$cache/make.log" 2>&1 \
    || { cat "$cache/make.log"; fail "making $tracks files failed"; }
  (
    export HOME="$work/seed" XDG_DATA_HOME="$work/seed/data" XDG_CONFIG_HOME="$work/seed/config"
    "$seeder" "$cache/music" >"$cache/seed.log" 2>&1
  ) || { cat "$cache/seed.log"; fail "indexing the files failed"; }
  database="$(sed -n 's/^indexed .* into //p' "$cache/seed.log" | sed 's|^file://||')"
  [ -f "$database" ] || fail "the indexed library '$database' is not there"
  cp "$database" "$cache/library.sqlite.part" && mv "$cache/library.sqlite.part" "$cache/library.sqlite"
fi

start_private_desktop "$work" 1340 1370 || fail "$desktop_failure"
mkdir -p "$XDG_DATA_HOME/Kavro"
cp "$cache/library.sqlite" "$XDG_DATA_HOME/Kavro/library.sqlite"
# No sound server and no session bus: the app warns and carries on.
export PULSE_SERVER="unix:$work/no-pulse" DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus"

started=$SECONDS
start_kavro_window "$build" "$work"
# Search, the sidebar's first row, and a song's words typed at a person's pace. Keys typed while
# the section is still being switched to can be lost: the whole step again, over what was typed.
searched() { grep -q "searchGrouped" "$work/kavro.log"; }
on_search() { grep -q "to=Search" "$work/kavro.log"; }
type_search() {
  xdotool windowactivate --sync "$win" 2>/dev/null || true
  xdotool mousemove --window "$win" 70 50 click 1
  try_for 10 on_search || return 1
  xdotool key ctrl+a type --delay 120 "song 4242"
  try_for 10 searched
}
until_true 90 type_search || fail "the typed search never ran (kavro.perf: searchGrouped)"

field() { awk -v f="$1:" '$1 == f { print $2 }' "/proc/$kavro_pid/status"; }
while [ $((SECONDS - started)) -lt "$seconds" ]; do
  kill -0 "$kavro_pid" 2>/dev/null || fail "kavro ended: $(tail -n 5 "$work/kavro.log")"
  sleep 5
done
rss="$(field VmRSS)" peak="$(field VmHWM)" file="$(field RssFile)"
typed="$(grep -o 'searchGrouped [0-9.]*' "$work/kavro.log" | tail -n 1 | cut -d' ' -f2)"
awk -v r="$rss" -v p="$peak" -v f="$file" -v t="$typed" -v n="$tracks" 'BEGIN {
  printf "live_window_tracks: %d\nlive_window_settled_rss_mb: %.1f\nlive_window_peak_rss_mb: %.1f\n", n, r / 1024, p / 1024
  printf "live_window_file_rss_mb: %.1f\nlive_window_typed_search_ms: %s\n", f / 1024, t }'
