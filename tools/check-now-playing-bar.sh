#!/usr/bin/env bash
# End-to-end check of the now-playing bar: on a private session bus and a private PulseAudio server
# with a null sink, kavro-bar-check plays a 1 kHz tone through the engine under a real bar, and its
# simulated clicks on the bar's widgets must reach the player as a desktop sees it: play/pause flips
# playerctl's status, a release at 50 % of the position bar puts playerctl's position at half the
# length, and the volume bar from 1 to 0.5 lowers the tone recorded from the sink's monitor by 6 dB.
# Works as root with no desktop session. Usage: tools/check-now-playing-bar.sh [BUILD_DIR] (default build/).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
check="$build/tools/now-playing-bar-check/kavro-bar-check"
rate=48000
tone_seconds=40

. "$root/tools/private-desktop.sh"
check_fail "now-playing bar"
check_needs "$check" dbus-run-session playerctl pulseaudio pactl parec ffmpeg sox

check_in_private_bus KAVRO_BAR_CHECK_BUS

. "$root/tools/pulse-private.sh"
# The command pipe first: the check's program ends once its input closes.
close_commands() { exec 3>&- 2>/dev/null || true; }
check_workdir close_commands check_pid pulse_private_stop
bus="$DBUS_SESSION_BUS_ADDRESS"
pulse_private_env "$work"
export DBUS_SESSION_BUS_ADDRESS="$bus"
pulse_private_start "$work/pulseaudio.log" "module-null-sink sink_name=kavro_bar rate=$rate"
pactl set-default-sink kavro_bar

. "$root/tools/poll.sh"
ctl() { playerctl -p kavro "$@"; }
status_is() { [ "$(ctl status)" = "$1" ]; }
show_log() { echo "--- check"; cat "$work/check.log"; echo "--- its log"; tail -n 40 "$work/check.err"; }
check() { local what=$1; shift; until_true 10 "$@" || { show_log; fail "$what"; }; }
# send COMMAND: one command to the bar, then waits for its answer.
sent=0
answered() { [ "$(grep -c '^ok ' "$work/check.log")" -ge "$1" ]; }
send() {
  echo "$1" >&3
  sent=$((sent + 1))
  check "no answer to: $1" answered "$sent"
}
# level SECONDS: the RMS amplitude of what the sink plays for that long, its first 0.2 s left out.
level() {
  local raw="$work/level-$RANDOM.raw"
  parec --device=kavro_bar.monitor --latency-msec=20 --format=float32le --rate=$rate --channels=2 --raw >"$raw" &
  local recorder=$!
  sleep "$1"
  kill "$recorder"; wait "$recorder" 2>/dev/null || true
  sox -t raw -e floating-point -b 32 -r "$rate" -c 2 "$raw" -n trim 0.2 remix 1 stat 2>&1 \
    | awk -F: '$1 ~ /^RMS +amplitude/ { gsub(/ /, "", $2); print $2 }'
}

sine="0.5*sin(2*PI*1000*t)"
ffmpeg -v error -y -f lavfi -i "aevalsrc=$sine|$sine:s=$rate:d=$tone_seconds" -c:a pcm_s16le "$work/tone.wav"

mkfifo "$work/commands"
# Answers alone on standard output: a log line from another thread could split one.
"$check" "$work/tone.wav" <"$work/commands" >"$work/check.log" 2>"$work/check.err" &
check_pid=$!
exec 3>"$work/commands"
check "the player never appeared on the bus" status_is Playing
grep -q '^output: kavro_bar' "$work/check.log" || { show_log; fail "did not play on the null sink"; }
# Playing is announced as the load starts; the player runs once the position moves.
moving() { awk -v p="$(ctl position)" 'BEGIN { exit !(p > 0.3) }'; }
check "the position never moved" moving

send "click playPause"
check "play/pause did not pause" status_is Paused
send "click playPause"
check "play/pause did not resume" status_is Playing

# Paused, so the position stays where the release put it.
send "click playPause"
check "play/pause did not pause again" status_is Paused
send "release 0.5"
half=$(awk -v d="$tone_seconds" 'BEGIN { print d / 2 }')
position_near_half() { awk -v p="$(ctl position)" -v h="$half" 'BEGIN { exit !(p >= h - 0.5 && p <= h + 0.5) }'; }
check "a release at 50 % did not seek to half the length (position $(ctl position || true))" position_near_half
send "click playPause"
check "play/pause did not resume after the seek" status_is Playing

# settled_level EXPECTED: records until the sink plays EXPECTED (RMS, within 0.5 dB): a resume or a
# volume change reaches the sink only after its buffers, later on a busy machine. Prints the last
# level read, which misses EXPECTED only once 10 s have passed.
settled_level() {
  local value deadline=$((SECONDS + 10))
  while :; do
    value=$(level 0.7)
    awk -v v="$value" -v e="$1" 'BEGIN { exit !(v > 0 && (20 * log(v / e) / log(10)) ^ 2 <= 0.25) }' && break
    [ "$SECONDS" -lt "$deadline" ] || break
  done
  echo "$value"
}
tone_rms=$(sox "$work/tone.wav" -n remix 1 stat 2>&1 | awk -F: '$1 ~ /^RMS +amplitude/ { gsub(/ /, "", $2); print $2 }')
loud=$(settled_level "$tone_rms")
awk -v v="$loud" -v e="$tone_rms" 'BEGIN { exit !(v > 0 && (20 * log(v / e) / log(10)) ^ 2 <= 0.25) }' \
  || { show_log; fail "at volume 1 the sink played RMS $loud, the file has $tone_rms"; }
send "volume 0.5"
grep -q '^ok volume 0.5 volume=0.500' "$work/check.log" || { show_log; fail "the volume bar did not set 0.5"; }
soft=$(settled_level "$(awk -v l="$loud" 'BEGIN { print l / 2 }')")
drop=$(awk -v a="$loud" -v b="$soft" 'BEGIN { if (a <= 0 || b <= 0) print "nan"; else printf "%.2f", 20 * log(a / b) / log(10) }')
awk -v d="$drop" 'BEGIN { exit !(d >= 5.5 && d <= 6.5) }' \
  || { show_log; fail "volume 1 -> 0.5 lowered the tone by $drop dB (RMS $loud -> $soft), expected 6 dB"; }

echo quit >&3
wait "$check_pid" 2>/dev/null || true
check_pid=""
echo "PASS now-playing bar: play/pause, a release at 50 % and the volume bar reach the player (volume drop $drop dB)"
