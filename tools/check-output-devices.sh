#!/usr/bin/env bash
# End-to-end check of output-device choice: a private PulseAudio server with two null sinks, and
# kavro-output-devices-check driven line by line. The engine must list exactly the server's sinks;
# choosing the second sends a tone to its monitor and none to the first; when that sink goes away
# the sound follows the default while the choice stays stored, and when it comes back the sound
# returns to it. Usage: tools/check-output-devices.sh [BUILD_DIR] (default build/).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
probe="$build/tools/output-devices-check/kavro-output-devices-check"
picker="$build/tools/output-picker-probe/kavro-output-picker-probe"
rate=48000

. "$root/tools/private-desktop.sh"
check_fail "output devices"
check_fail_details() { [ -s "${work:-/nonexistent}/probe.err" ] && cat "$work/probe.err"; }
check_needs "$probe" "$picker" pulseaudio pactl parec ffmpeg sox timeout

. "$root/tools/pulse-private.sh"
check_workdir probe_pid pulse_private_stop
pulse_private_env "$work"

null_sink() { echo "module-null-sink sink_name=$1 rate=$rate sink_properties=device.description=$2"; }
pulse_private_start "$work/pulseaudio.log" "$(null_sink kavro_first First)" "$(null_sink kavro_second Second)"
pactl set-default-sink kavro_first

# A tone long enough to outlast every step (the steps poll; none waits for the tone to end).
sine="0.5*sin(2*PI*1000*t)"
ffmpeg -v error -y -f lavfi -i "aevalsrc=$sine|$sine:s=$rate:d=40" -c:a pcm_s16le "$work/tone.wav"

coproc PROBE { exec "$probe" 2>"$work/probe.err"; }
# Bash unsets PROBE_PID as soon as the coprocess ends, which may be before the script asks for it.
probe_pid=$PROBE_PID
# ask COMMAND: sends one command and reads its one-line answer into reply.
ask() {
  [ -n "${PROBE[1]:-}" ] || fail "the probe is gone (at '$*')"
  echo "$*" >&"${PROBE[1]}" || fail "the probe is gone (at '$*')"
  IFS= read -r -t 10 reply <&"${PROBE[0]}" || fail "the probe did not answer '$*'"
}
# until_reply COMMAND EXPECTED: asks again (every 50 ms, for up to 10 s) until the answer is EXPECTED.
until_reply() {
  for _ in $(seq 200); do
    ask "$1"
    [ "$reply" = "$2" ] && return 0
    sleep 0.05
  done
  fail "'$1' answered '$reply', expected '$2'"
}
server_sinks() { pactl list short sinks | cut -f2 | sort | tr '\n' ' ' | sed 's/ $//'; }
probe_sinks() { ask list; echo "${reply#devices }" | tr ' ' '\n' | sort | tr '\n' ' ' | sed 's/ $//'; }

# The list is the server's, no more and no less (the probe may take a moment to see it).
expected="$(server_sinks)"
[ "$expected" = "kavro_first kavro_second" ] || fail "the server lists '$expected'"
for _ in $(seq 200); do
  [ "$(probe_sinks)" = "$expected" ] && break
  sleep 0.05
done
listed="$(probe_sinks)"
[ "$listed" = "$expected" ] || fail "the engine lists '$listed', the server '$expected'"

# rms SINK: the RMS level of 0.3 s of the sink's monitor.
rms() {
  timeout 5 parec --device="$1.monitor" --latency-msec=20 --format=float32le --rate=$rate --channels=1 --raw 2>/dev/null \
    | head -c $((rate * 4 * 3 / 10)) >"$work/$1.raw" || true
  sox -t raw -e floating-point -b 32 -r $rate -c 1 "$work/$1.raw" -n stat 2>&1 \
    | awk -F: '$1 ~ /^RMS +amplitude/ { gsub(/ /, "", $2); print $2 }'
}
loud() { awk -v r="${1:-0}" 'BEGIN { exit !(r > 0.1) }'; }
quiet() { awk -v r="${1:-1}" 'BEGIN { exit !(r < 0.001) }'; }
# tone_on SINK [SILENT_SINK]: records both monitors at once until the tone reaches SINK (a new
# stream may be held back a moment) and the other is silent over the same time (the device left
# plays out what it holds, falling to silence, a moment after the move).
tone_on() {
  local loud_sink="$1" quiet_sink="${2:-}" level silence=""
  for _ in $(seq 20); do
    if [ -n "$quiet_sink" ]; then
      rms "$quiet_sink" >"$work/quiet.level" &
      level="$(rms "$loud_sink")"
      wait $!
      silence="$(cat "$work/quiet.level")"
    else
      level="$(rms "$loud_sink")"
    fi
    if loud "$level" && { [ -z "$quiet_sink" ] || quiet "$silence"; }; then
      echo "tone on $loud_sink (RMS $level)${quiet_sink:+, $quiet_sink silent (RMS $silence)}"
      return 0
    fi
  done
  loud "$level" && fail "tone on $quiet_sink too (RMS $silence) while it plays on $loud_sink"
  fail "no tone on $loud_sink (last RMS ${level:-none})"
}

# Choosing the second sink moves the sound there.
ask select kavro_second
ask play "$work/tone.wav"
until_reply output "output kavro_second"
step1="$(tone_on kavro_second kavro_first)"
ask position
position1="${reply#position }"

# The chosen sink goes away: the sound follows the default, the choice stays stored.
second_module="$(pactl list short modules | awk '$2 == "module-null-sink" && /sink_name=kavro_second/ { print $1 }')"
[ -n "$second_module" ] || fail "no module holds kavro_second"
pactl unload-module "$second_module"
until_reply list "devices kavro_first"
until_reply output "output kavro_first"
ask stored
[ "$reply" = "stored kavro_second" ] || fail "the stored choice is '$reply' after its sink went away"
step2="$(tone_on kavro_first)"
ask position
position2="${reply#position }"

# It comes back: the sound returns to it without a new choice.
pactl load-module $(null_sink kavro_second Second) >/dev/null
until_reply output "output kavro_second"
step3="$(tone_on kavro_second kavro_first)"
ask position
position3="${reply#position }"
# Each move keeps the track's place: it only ever goes on.
awk -v a="$position1" -v b="$position2" -v c="$position3" 'BEGIN { exit !(a > 0 && b > a && c > b) }' \
  || fail "the track went $position1 s, $position2 s, $position3 s across the moves"

echo "quit" >&"${PROBE[1]}"
wait "$probe_pid" 2>/dev/null || true
probe_pid=""
# The settings' picker: its rows are the server's sinks; when the pinned sink goes away it shows
# "System default" and the choice stays stored.
coproc PROBE { QT_QPA_PLATFORM=offscreen exec "$picker" 2>"$work/probe.err"; }
probe_pid=$PROBE_PID
picker_rows() { ask rows; echo "${reply#rows }" | tr ' ' '\n' | sort | tr '\n' ' ' | sed 's/ $//'; }
expected="$(server_sinks)"
for _ in $(seq 200); do
  [ "$(picker_rows)" = "$expected" ] && break
  sleep 0.05
done
rows="$(picker_rows)"
[ "$rows" = "$expected" ] || fail "the picker lists '$rows', the server '$expected'"
ask select kavro_second
until_reply selected "selected Second"
second_module="$(pactl list short modules | awk '$2 == "module-null-sink" && /sink_name=kavro_second/ { print $1 }')"
pactl unload-module "$second_module"
until_reply rows "rows kavro_first"
until_reply selected "selected System default"
ask stored
[ "$reply" = "stored kavro_second" ] || fail "the picker's stored choice is '$reply' after its sink went away"
echo "quit" >&"${PROBE[1]}"
wait "$probe_pid" 2>/dev/null || true
probe_pid=""

echo "PASS output devices: picker listed $rows, showed System default with kavro_second kept; listed $listed; chosen: $step1; gone: $step2, choice kept; back: $step3; track at $position1 s, $position2 s, $position3 s"
