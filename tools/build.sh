#!/usr/bin/env bash
# Configures (once) and builds Kavro into build/.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/tools/install-deps.sh"
build="$root/build"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${KAVRO_BUILD_TYPE:-RelWithDebInfo}"
fi
jobs="${KAVRO_JOBS:-$(nproc)}"
cmake --build "$build" -j "$jobs" "$@"
