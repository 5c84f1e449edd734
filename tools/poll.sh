# Sourced by the end-to-end checks.
# until_true SECONDS COMMAND...: polls every 0.05 s until the command succeeds (its output
# discarded); fails after SECONDS. Each poll runs the command anew, so a value to wait on goes in
# a function: a "$(...)" argument is read once, before the first poll.
until_true() {
  local limit=$1; shift
  local deadline=$((SECONDS + limit))
  until "$@" >/dev/null 2>&1; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.05
  done
}
