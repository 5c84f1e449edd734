#!/usr/bin/env bash
# End-to-end check of the sound output: starts a private PulseAudio server with a null sink, plays a
# 1 kHz tone through kavro-audio-check while recording the sink's monitor, and compares the
# recording with the file (RMS level within 1 dB, energy at 1 kHz). Works as root with no desktop
# session. Usage: tools/check-audio-output.sh [BUILD_DIR] (default build/).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
check="$build/tools/audio-output-check/kavro-audio-check"
rate=48000
tone_seconds=3
play_seconds=6

. "$root/tools/private-desktop.sh"
check_fail "audio output"
check_needs "$check" pulseaudio pactl parec ffmpeg sox

. "$root/tools/pulse-private.sh"
sound_check_workdir

# Before our server is up nothing listens on the socket: the check must refuse with a message,
# neither crash nor pass.
if "$check" /dev/null 1 >"$work/no-server.log" 2>&1; then
  fail "kavro-audio-check passed with no sound server"
fi
grep -q 'no audio output device' "$work/no-server.log" || { cat "$work/no-server.log"; fail "no message without a sound server"; }

pulse_private_start "$work/pulseaudio.log" "module-null-sink sink_name=kavro_check rate=$rate"
pactl set-default-sink kavro_check

# Amplitude 0.5 on both channels (made stereo at the source: ffmpeg's own upmix would lower it 3 dB).
sine="0.5*sin(2*PI*1000*t)"
ffmpeg -v error -y -f lavfi -i "aevalsrc=$sine|$sine:s=$rate:d=$tone_seconds" -c:a pcm_s16le "$work/tone.wav"

pulse_record_start kavro_check.monitor "$rate" "$work/recording.raw"
# The null sink may hold a new stream back for up to about a second when a recorder has just
# joined: play on well past the tone so none of it is cut off.
if ! "$check" "$work/tone.wav" "$play_seconds" >"$work/check.log" 2>&1; then
  cat "$work/check.log"
  fail "kavro-audio-check could not play"
fi
pulse_record_stop "$rate" "$work/recording.raw"
grep -q '^output: kavro_check ' "$work/check.log" || { cat "$work/check.log"; fail "did not play on the null sink"; }

# The tone cut from the silence around it: as long as the file's tone unless sound was lost or a
# gap crept in.
sox -t raw -e floating-point -b 32 -r "$rate" -c 2 "$work/recording.raw" "$work/tone-recorded.wav" \
  silence 1 0.005 1% reverse silence 1 0.005 1% reverse
recorded=$(sox --i -D "$work/tone-recorded.wav" 2>/dev/null || echo 0)
awk -v s="$recorded" -v t="$tone_seconds" 'BEGIN { exit !(s > t - 0.05 && s < t + 0.05) }' \
  || fail "recorded ${recorded} s of tone, expected ${tone_seconds} s"
# Its first and last 100 ms go: level and frequency are read where the tone is steady.
sox "$work/tone-recorded.wav" "$work/tone-steady.wav" trim 0.1 -0.1 remix 1

stat_of() { local in="$1"; shift; sox "$in" -n "$@" stat 2>&1; }
field() { awk -F: -v name="$1" '$1 ~ "^" name { gsub(/ /, "", $2); print $2 }'; }
file_rms=$(stat_of "$work/tone.wav" remix 1 | field "RMS +amplitude")
rec_rms=$(stat_of "$work/tone-steady.wav" | field "RMS +amplitude")
rec_freq=$(stat_of "$work/tone-steady.wav" | field "Rough +frequency")
band_rms=$(stat_of "$work/tone-steady.wav" sinc -n 4096 900-1100 | field "RMS +amplitude")

report=$(awk -v s="$recorded" -v f="$file_rms" -v r="$rec_rms" -v b="$band_rms" -v hz="$rec_freq" 'BEGIN {
  if (f <= 0 || r <= 0 || b <= 0) { print "no sound recorded"; exit 1 }
  level = 20 * log(r / f) / log(10); band = 20 * log(b / r) / log(10)
  printf "%.3f s of tone, level %+.2f dB against the file, about %s Hz, %+.2f dB left after a 900-1100 Hz band-pass", s, level, hz, band
  if (level < -1 || level > 1 || hz < 980 || hz > 1020 || band < -0.5) exit 1
}') || fail "$report"
echo "PASS audio output: $report"
