#!/usr/bin/env bash
# End-to-end check of the equaliser path: on a private PulseAudio server with a null sink,
# kavro-equalizer-check plays a 1 kHz tone through the engine twice, once with the equaliser off and
# once switched on in the settings file with a +6 dB bell at 1 kHz; the tone recorded from the sink's
# monitor must come out 6 +- 0.5 dB louder the second time. Works as root with no desktop session.
# Usage: tools/check-equalizer.sh [BUILD_DIR] (default build/).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
check="$build/tools/equalizer-check/kavro-equalizer-check"
rate=48000
tone_seconds=4
play_seconds=6

. "$root/tools/private-desktop.sh"
check_fail "equalizer"
check_needs "$check" pulseaudio pactl parec ffmpeg sox

. "$root/tools/pulse-private.sh"
sound_check_workdir
pulse_private_start "$work/pulseaudio.log" "module-null-sink sink_name=kavro_eq rate=$rate"
pactl set-default-sink kavro_eq

# Amplitude 0.25, so +6 dB stays below full scale.
sine="0.25*sin(2*PI*1000*t)"
ffmpeg -v error -y -f lavfi -i "aevalsrc=$sine|$sine:s=$rate:d=$tone_seconds" -c:a pcm_s16le "$work/tone.wav"

# tone_level NAME [BELL_DB]: plays the tone with the equaliser as given and prints the RMS of the
# steady tone recorded from the sink (its first and last 0.3 s left out).
tone_level() {
  local name="$1"; shift
  pulse_record_start kavro_eq.monitor "$rate" "$work/$name.raw"
  if ! "$check" "$work/settings.ini" "$work/tone.wav" "$play_seconds" "$@" >"$work/$name.log" 2>&1; then
    cat "$work/$name.log" >&2
    fail "kavro-equalizer-check could not play ($name)"
  fi
  pulse_record_stop "$rate" "$work/$name.raw"
  sox -t raw -e floating-point -b 32 -r "$rate" -c 2 "$work/$name.raw" "$work/$name.wav" \
    silence 1 0.005 1% reverse silence 1 0.005 1% reverse
  sox "$work/$name.wav" -n trim 0.3 -0.3 remix 1 stat 2>&1 \
    | awk -F: '$1 ~ /^RMS +amplitude/ { gsub(/ /, "", $2); print $2 }'
}

off=$(tone_level off)
grep -q '^equaliser path: off' "$work/off.log" || { cat "$work/off.log"; fail "the equaliser path played with the equaliser off"; }
on=$(tone_level on 6)
grep -q '^equaliser path: on' "$work/on.log" || { cat "$work/on.log"; fail "the settings file did not switch the equaliser path on"; }
grep -q '^output: kavro_eq' "$work/on.log" || { cat "$work/on.log"; fail "did not play on the null sink"; }

report=$(awk -v a="$off" -v b="$on" 'BEGIN {
  if (a <= 0 || b <= 0) { print "no sound recorded (RMS " a " and " b ")"; exit 1 }
  gain = 20 * log(b / a) / log(10)
  printf "the +6 dB bell at 1 kHz raised the tone by %+.2f dB (RMS %s -> %s)", gain, a, b
  if (gain < 5.5 || gain > 6.5) exit 1
}') || fail "$report"
echo "PASS equalizer: $report"
