#!/usr/bin/env bash
# run-with-software-gl.sh COMMAND...: runs the command on a private Xvfb with Mesa's software
# OpenGL (llvmpipe), for the tests that need a GL context. KAVRO_REQUIRE_GL=1 tells them to fail,
# not skip, when no context can be made. The server stops on every path.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/poll.sh"
source "$here/private-desktop.sh"
log="$(mktemp)"
xvfb_pid=""
cleanup() {
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -f "$log"
}
trap cleanup EXIT
if ! start_private_xvfb 901 950 "$log"; then
  echo "run-with-software-gl: $desktop_failure" >&2
  exit 1
fi
status=0
LIBGL_ALWAYS_SOFTWARE=1 QT_QPA_PLATFORM=offscreen KAVRO_REQUIRE_GL=1 "$@" || status=$?
exit "$status"
