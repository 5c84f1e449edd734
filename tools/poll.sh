# Sourced by the end-to-end checks.
# until_true SECONDS COMMAND...: polls every 0.05 s until the command succeeds (its output
# discarded); fails after SECONDS, or after KAVRO_WAIT_FLOOR (30) where SECONDS is less: on two busy
# cores a window or a server can take that long to reach a state that takes a moment on a quiet
# machine, and a state that comes sooner ends the wait sooner. Each poll runs the command anew, so a
# value to wait on goes in a function: a "$(...)" argument is read once, before the first poll.
until_true() {
  local limit=$1; shift
  [ "$limit" -ge "${KAVRO_WAIT_FLOOR:-30}" ] || limit="${KAVRO_WAIT_FLOOR:-30}"
  try_for "$limit" "$@"
}
# try_for SECONDS COMMAND...: the same poll bound by SECONDS as given, for a wait whose end leads to
# another try (a click made again, a size asked again) or to a report that the state never came.
try_for() {
  local limit=$1; shift
  local deadline=$((SECONDS + limit))
  until "$@" >/dev/null 2>&1; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.05
  done
}
