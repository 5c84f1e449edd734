# Sourced by the checks that drive kavro-lan-hub-host (after tools/poll.sh, with $work, $host and
# fail set): the hub reads its commands from fd 7 and writes what it did to $work/host.log.
# start_lan_hub ARGS...: starts it with ARGS and waits for its port; sets host_pid and port.
start_lan_hub() {
  mkfifo "$work/host.in"
  mkdir -p "$work/host-cores"
  # Emptied here, before the wait reads it: the started shell empties it only once the fifo opens,
  # and on busy cores the wait would read the last host's "port" line first.
  : >"$work/host.log"
  # In a folder of its own with core dumps on, so a crash leaves its core for the report below.
  (cd "$work/host-cores" && { ulimit -c unlimited 2>/dev/null || true; } && exec "$host" "$@") <"$work/host.in" >"$work/host.log" 2>&1 &
  host_pid=$!
  exec 7>"$work/host.in"
  # A host that ended (its open threw) is said at once, with its log, not after the whole wait.
  listening_or_ended() { hub_has '^port ' || ! kill -0 "$host_pid" 2>/dev/null; }
  until_true 60 listening_or_ended || fail "the hub did not start listening"
  hub_has '^port ' || { lan_hub_ended; fail "the hub ended before it listened ($lan_hub_end)"; }
  port="$(sed -n 's/^port //p' "$work/host.log" | tail -n 1)"
}
# lan_hub_ended: reaps the host that ended and sets lan_hub_end to its exit status or signal; a
# core it left is read with gdb into $work/host-core.log. One still running is not waited for.
lan_hub_ended() {
  local status=0 core
  if kill -0 "$host_pid" 2>/dev/null; then lan_hub_end="it is still running"; return 0; fi
  wait "$host_pid" || status=$?
  host_pid=""
  if [ "$status" -gt 128 ]; then lan_hub_end="killed by signal $((status - 128)) ($(kill -l "$((status - 128))" 2>/dev/null))"
  else lan_hub_end="exit status $status"; fi
  for core in "$work"/host-cores/core*; do
    [ -f "$core" ] || continue
    lan_hub_end+=", core dumped"
    gdb -batch -ex "thread apply all bt" "$host" "$core" >"$work/host-core.log" 2>&1 || true
    tail -n 60 "$work/host-core.log"
  done
}
hub_has() { grep -q "$1" "$work/host.log"; }
hub_count() { grep -c "$1" "$work/host.log" || true; }
# hub_code: a new pairing code from the hub.
hub_code() {
  local before; before="$(hub_count '^code ')"
  echo code >&7
  more_codes() { [ "$(hub_count '^code ')" -gt "$before" ]; }
  until_true 10 more_codes || fail "no pairing code came"
  sed -n 's/^code //p' "$work/host.log" | tail -n 1
}
