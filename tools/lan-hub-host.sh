# Sourced by the checks that drive kavro-lan-hub-host (after tools/poll.sh, with $work, $host and
# fail set): the hub reads its commands from fd 7 and writes what it did to $work/host.log.
# start_lan_hub ARGS...: starts it with ARGS and waits for its port; sets host_pid and port.
start_lan_hub() {
  mkfifo "$work/host.in"
  "$host" "$@" <"$work/host.in" >"$work/host.log" 2>&1 &
  host_pid=$!
  exec 7>"$work/host.in"
  # A host that ended (its open threw) is said at once, with its log, not after the whole wait.
  listening_or_ended() { hub_has '^port ' || ! kill -0 "$host_pid" 2>/dev/null; }
  until_true 60 listening_or_ended || fail "the hub did not start listening"
  hub_has '^port ' || fail "the hub ended before it listened"
  port="$(sed -n 's/^port //p' "$work/host.log" | tail -n 1)"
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
