#!/usr/bin/env bash
# Builds a fresh clone of the committed tree with ccache off and prints what the build costs.
# Usage: tools/build-cost.sh [JOBS] [REVISION]   (default: 2 jobs, the committed HEAD)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="${1:-2}"
revision="${2:-HEAD}"
"$root/tools/install-deps.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
git clone -q --no-local "$root" "$work/src"
git -C "$work/src" checkout -q "$revision"
# The UI assets the build compiles in: the verified tarballs of this tree are reused, not fetched again.
if [ -d "$root/build-assets/cache" ]; then
  mkdir -p "$work/src/build-assets"
  cp -r "$root/build-assets/cache" "$work/src/build-assets/"
fi
"$work/src/tools/fetch-ui-assets.sh"
export CCACHE_DISABLE=1
cmake -S "$work/src" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE="${KAVRO_BUILD_TYPE:-RelWithDebInfo}" > "$work/configure.log"
lines="$(cd "$work/src" && git ls-files -z '*.cpp' '*.h' | xargs -0 cat | wc -l)"
# Wall and CPU time of the build alone (children's user + system time), without the configure step.
/usr/bin/python3 - "$work/build" "$jobs" "$lines" <<'PY'
import resource, subprocess, sys, time
build, jobs, lines = sys.argv[1], sys.argv[2], int(sys.argv[3])
start = time.monotonic()
with open(build + "/../build.log", "w") as log:
    rc = subprocess.call(["cmake", "--build", build, "-j", jobs], stdout=log, stderr=subprocess.STDOUT)
wall = time.monotonic() - start
usage = resource.getrusage(resource.RUSAGE_CHILDREN)
if rc != 0:
    print("build failed; see the log", file=sys.stderr)
    sys.exit(rc)
print(f"build_wall_s: {wall:.1f}")
print(f"build_cpu_s: {usage.ru_utime + usage.ru_stime:.1f}")
print(f"build_user_s: {usage.ru_utime:.1f}")
print(f"build_sys_s: {usage.ru_stime:.1f}")
print(f"cpp_lines: {lines}")
print(f"build_cpu_ms_per_line: {(usage.ru_utime + usage.ru_stime) * 1000 / lines:.1f}")
PY
