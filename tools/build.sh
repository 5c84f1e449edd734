#!/usr/bin/env bash
# Configures (once) and builds Kavro into build/; arguments name the targets to build (all when none).
# KAVRO_SANITIZE=address builds into build-asan/ with AddressSanitizer (and the float-to-integer
# conversion check), leaving build/ alone.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/tools/install-deps.sh"
"$root/tools/fetch-ui-assets.sh"
build="$root/build"
config=()
case "${KAVRO_SANITIZE:-}" in
  "") ;;
  address)
    build="$root/build-asan"
    config=(-DKAVRO_SANITIZE=address) ;;
  *) echo "KAVRO_SANITIZE: only 'address' is supported" >&2; exit 2 ;;
esac
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${KAVRO_BUILD_TYPE:-RelWithDebInfo}" "${config[@]}"
fi
jobs="${KAVRO_JOBS:-$(nproc)}"
targets=()
for t in "$@"; do targets+=(--target "$t"); done
started="$(date +%s)"
cmake --build "$build" -j "$jobs" "${targets[@]}"
# The checks judge a build folder by this: a program the build found current keeps its old time.
touch -d "@$started" "$build/.built-from-sources"
