#!/usr/bin/env bash
# Runs every bench in bench/ once at a small size, so that a bench that no longer runs to its
# figures is a red check: each must exit 0 and print at least one "name: value" line. A bench whose
# size is an argument gets a small one (bench_favourites needs its default 100,000: it hearts 10,000
# songs); the others run as they are.
# Usage: tools/bench-smoke.sh [--part K/N] [BUILD_DIR] (default build/). Prints one line per bench
# with its time. --part K/N runs the K-th of N shares of the benches (every N-th from the K-th), so
# the shares can run side by side.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
part=1 parts=1
if [ "${1:-}" = --part ]; then
  [[ "${2:-}" =~ ^([0-9]+)/([0-9]+)$ ]] && [ "${BASH_REMATCH[1]}" -ge 1 ] && [ "${BASH_REMATCH[1]}" -le "${BASH_REMATCH[2]}" ] \
    || { echo "bench-smoke: --part takes K/N with 1 <= K <= N" >&2; exit 2; }
  part="${BASH_REMATCH[1]}" parts="${BASH_REMATCH[2]}"
  shift 2
fi
build="$(cd "${1:-$root/build}" && pwd)"
# The benches build only when asked: into build/, or already built in another folder. Shares run
# side by side expect them built (./test builds them with the rest): two builds at once in one folder
# would trip over each other.
if [ "$build" = "$root/build" ] && [ "$parts" = 1 ]; then "$root/tools/build.sh" benches >/dev/null; fi
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The small size of each bench that takes one (its first arguments); a bench not listed runs
# without arguments.
declare -A small=(
  [bench_album_page]=2000 [bench_analysis]="2000 4" [bench_analyzer]=2000 [bench_artists]=2000
  [bench_artwork]=40 [bench_cover_decode]=800 [bench_browse]=2000 [bench_browse_chrome]=2000 [bench_composer]=2000
  [bench_device_library]=2000 [bench_device_shelf]=2000 [bench_expansion]=2000
  [bench_findings_scan]=2000 [bench_grid]=2000 [bench_home]=2000 [bench_indexer]="150 idle rescan taglib"
  [bench_indexing_ui]="100 1 2000" [bench_lan_client]=20000 [bench_lan_hub]=2000 [bench_library]=2000 [bench_library_open]="2000 2" [bench_long_lists]="500 5000"
  [bench_metadata_audit]=2000 [bench_metadata_editor]=2000 [bench_model]=2000 [bench_playlists]=6000
  [bench_recovery]=2000 [bench_resize]="400 8" [bench_scale]="1000 10000" [bench_search]=5000
  [bench_shell]=2000 [bench_sidebar]=2000 [bench_songs]=2000 [bench_tag_reader]=100 [bench_tags]=20000
  [bench_tracks]=500
)
failed=()
index=0
for bench in $(sed -n 's/^add_executable(\(bench_[a-z_]*\) .*/\1/p' "$root/bench/CMakeLists.txt"); do
  index=$((index + 1))
  [ $(((index - 1) % parts + 1)) = "$part" ] || continue
  exe="$build/bench/$bench"
  if [ ! -x "$exe" ]; then
    echo "$bench: not built"
    failed+=("$bench")
    continue
  fi
  start=$SECONDS
  # shellcheck disable=SC2086 # the small arguments are a list
  if (cd "$work" && timeout 600 "$exe" ${small[$bench]:-}) >"$work/$bench.out" 2>&1 && grep -qE '^[0-9 ]*[a-z_0-9]+: ' "$work/$bench.out"; then
    echo "$bench: ran in $((SECONDS - start)) s"
  else
    echo "$bench: FAILED after $((SECONDS - start)) s; its last lines:"
    tail -n 15 "$work/$bench.out" | sed 's/^/    /'
    failed+=("$bench")
  fi
done
if [ "${#failed[@]}" -gt 0 ]; then
  echo "FAIL bench-smoke: ${failed[*]}"
  exit 1
fi
echo "PASS bench-smoke: every bench$([ "$parts" = 1 ] || echo " of share $part/$parts") ran to its figures"
