# Sourced by the sound check scripts: a private PulseAudio server whose runtime, state and cookie
# live in a scratch folder, so it works as root with no desktop session and touches nothing else.
# The caller defines fail MESSAGE.

# pulse_private_env DIR: points this shell's clients (and their children) at the server in DIR.
pulse_private_env() {
  local dir="$1"
  mkdir -p "$dir/runtime" "$dir/state" "$dir/config"
  export XDG_RUNTIME_DIR="$dir/runtime" PULSE_RUNTIME_PATH="$dir/runtime" PULSE_STATE_PATH="$dir/state"
  export XDG_CONFIG_HOME="$dir/config" HOME="$dir"
  # No client may start a server of its own behind our back.
  printf 'autospawn = no\n' >"$dir/client.conf"
  export PULSE_CLIENTCONFIG="$dir/client.conf"
  pulse_socket="$dir/runtime/native"
  export PULSE_SERVER="unix:$pulse_socket"
}

# pulse_private_start LOG MODULE...: starts the server with its socket and the given modules (each
# "name arguments") and waits until it answers. The server's pid is in pulse_daemon.
pulse_private_start() {
  local log="$1" module
  shift
  local loads=(--load="module-native-protocol-unix socket=$pulse_socket auth-anonymous=1")
  for module in "$@"; do loads+=(--load="$module"); done
  # -n skips the system's default script, so only our modules load. As root the daemon warns but
  # runs in user mode (--system=no); --disallow-exit keeps clients from shutting it down.
  pulseaudio --daemonize=no --system=no --disallow-exit --exit-idle-time=-1 --use-pid-file=no \
    --realtime=no --high-priority=no --log-target=stderr -n "${loads[@]}" 2>"$log" &
  pulse_daemon=$!
  for _ in $(seq 100); do
    pactl info >/dev/null 2>&1 && return 0
    kill -0 "$pulse_daemon" 2>/dev/null || { cat "$log"; fail "pulseaudio exited at start"; }
    sleep 0.05
  done
  cat "$log"
  fail "pulseaudio did not answer"
}

# pulse_private_stop: ends the server, if one was started.
pulse_private_stop() {
  if [ -n "${pulse_daemon:-}" ]; then
    kill "$pulse_daemon" 2>/dev/null || true
    wait "$pulse_daemon" 2>/dev/null || true
    pulse_daemon=""
  fi
}

# sound_check_workdir: a scratch folder in $work holding the server, and an empty $recorder (a
# parec pid the script may set); both go, with the server, when the script exits however it exits.
sound_check_workdir() {
  work="$(mktemp -d)"
  recorder=""
  trap sound_check_cleanup EXIT
  pulse_private_env "$work"
}

sound_check_cleanup() {
  if [ -n "${recorder:-}" ]; then
    kill "$recorder" 2>/dev/null || true
    wait "$recorder" 2>/dev/null || true
  fi
  pulse_private_stop
  rm -rf "$work"
}
