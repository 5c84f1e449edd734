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

# pulse_private_launch LOG MODULE...: starts the server with its socket and the given modules (each
# "name arguments") and waits until it answers, up to KAVRO_DESKTOP_START_LIMIT seconds (120: two
# busy cores can take long), polling. The server's pid is in pulse_daemon. With pulse_log_level set
# (e.g. debug) the log holds that much, each line with its time. On a failure it returns non-zero
# with the reason and the server's log tail in pulse_failure.
pulse_private_launch() {
  local log="$1" module state
  shift
  local loads=(--load="module-native-protocol-unix socket=$pulse_socket auth-anonymous=1")
  for module in "$@"; do loads+=(--load="$module"); done
  [ -n "${pulse_log_level:-}" ] && loads+=(--log-level="$pulse_log_level" --log-time=1)
  # -n skips the system's default script, so only our modules load. As root the daemon warns but
  # runs in user mode (--system=no); --disallow-exit keeps clients from shutting it down.
  pulseaudio --daemonize=no --system=no --disallow-exit --exit-idle-time=-1 --use-pid-file=no \
    --realtime=no --high-priority=no --log-target=stderr -n "${loads[@]}" 2>"$log" &
  pulse_daemon=$!
  local deadline=$((SECONDS + ${KAVRO_DESKTOP_START_LIMIT:-120}))
  until pactl info >/dev/null 2>&1; do
    state="$(ps -o stat= -p "$pulse_daemon" 2>/dev/null)" && [ "${state:0:1}" != Z ] || {
      pulse_failure="pulseaudio exited at start; $(pulse_log_tail "$log")"; return 1; }
    [ "$SECONDS" -lt "$deadline" ] || {
      pulse_failure="pulseaudio did not answer 'pactl info' within ${KAVRO_DESKTOP_START_LIMIT:-120} s; $(pulse_log_tail "$log")"; return 1; }
    sleep 0.05
  done
}
pulse_private_start() {
  pulse_private_launch "$@" || fail "$pulse_failure"
}
pulse_log_tail() { echo "its log $1 ends:"; tail -n 15 "$1" | sed 's/^/    /'; }

# pulse_private_stop: ends the server, if one was started.
pulse_private_stop() {
  # Only while it is this shell's child: a reaped pid may name another check's process by now.
  if [ -n "${pulse_daemon:-}" ] && [ "$(ps -o ppid= -p "$pulse_daemon" 2>/dev/null | tr -d ' ')" = "$$" ]; then
    kill "$pulse_daemon" 2>/dev/null || true
    wait "$pulse_daemon" 2>/dev/null || true
    pulse_daemon=""
  fi
}

# pulse_record_start MONITOR RATE FILE: records MONITOR (2 channels of 32-bit float at RATE) into
# FILE as recorder, and returns once the server lists the recording stream, so nothing played after
# it is missed.
pulse_record_start() {
  parec --device="$1" --latency-msec=20 --format=float32le --rate="$2" --channels=2 --raw >"$3" &
  recorder=$!
  local deadline=$((SECONDS + ${KAVRO_DESKTOP_START_LIMIT:-120}))
  until [ -n "$(pactl list short source-outputs 2>/dev/null)" ]; do
    kill -0 "$recorder" 2>/dev/null || fail "parec exited before it recorded $1"
    [ "$SECONDS" -lt "$deadline" ] || fail "parec's stream on $1 was not listed within ${KAVRO_DESKTOP_START_LIMIT:-120} s"
    sleep 0.05
  done
}

# pulse_record_stop RATE FILE: once the player has ended, waits until FILE ends in 0.3 s of silence
# (all that was played has reached it, however late a busy machine delivers it), then stops recorder.
pulse_record_stop() {
  local deadline=$((SECONDS + ${KAVRO_DESKTOP_START_LIMIT:-120}))
  until python3 -c '
import array, os, sys
path, rate = sys.argv[1], int(sys.argv[2])
values = int(0.3 * rate) * 2
size = os.path.getsize(path) // 4 * 4
if size < values * 4:
    sys.exit(1)
samples = array.array("f")
with open(path, "rb") as f:
    samples.frombytes(f.read(size))
# Some sound, then the silence after it (not the silence before a sound still on its way).
sounded = any(abs(x) > 1e-3 for x in samples[:-values])
sys.exit(0 if sounded and all(abs(x) <= 1e-4 for x in samples[-values:]) else 1)
' "$2" "$1"; do
    [ "$SECONDS" -lt "$deadline" ] || fail "the recording $2 held no sound followed by silence after the player ended"
    sleep 0.05
  done
  kill "$recorder"
  wait "$recorder" 2>/dev/null || true
  recorder=""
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
