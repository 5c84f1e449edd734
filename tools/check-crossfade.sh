#!/usr/bin/env bash
# End-to-end check of crossfade on the real sound output: a private PulseAudio server with a null
# sink, an album of a 440 Hz and an 880 Hz tone (10 s each) played by kavro-audio-check with a 3 s
# crossfade while the sink's monitor is recorded. The recording must hold both tones together for about 3 s,
# rise and fall along the overlap, and have no gap over 10 ms from the first tone's start to the
# second's end. Then, on an album of three 10 s tones (440, 880, 660 Hz), a Next pressed 1 s into
# the first, and the album played through with an 8 s crossfade (two overlaps, each a third of a tone):
# tools/crossfade-analysis.py finds each incoming tone at or below its straight fade-in line, no
# edge in the wave and no gap. Runs on the direct path and again through the equaliser (flat
# bands). Works as root with no desktop session.
# Usage: tools/check-crossfade.sh [BUILD_DIR] (default build/).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
check="$build/tools/audio-output-check/kavro-audio-check"
rate=48000
tone_seconds=10
overlap=3
play_seconds=20

. "$root/tools/private-desktop.sh"
check_fail "crossfade"
check_needs "$check" pulseaudio pactl parec ffmpeg sox /usr/bin/python3

. "$root/tools/pulse-private.sh"
sound_check_workdir
pulse_private_start "$work/pulseaudio.log" "module-null-sink sink_name=kavro_check rate=$rate"
pactl set-default-sink kavro_check

# The tones at 0.5 on both channels, made stereo at the source.
for hz in 440 880; do
  ffmpeg -v error -y -f lavfi -i "aevalsrc=0.5*sin(2*PI*$hz*t)|0.5*sin(2*PI*$hz*t):s=$rate:d=$tone_seconds" \
    -c:a pcm_s16le "$work/tone-$hz.wav"
done
for hz in 440 880 660; do
  ffmpeg -v error -y -f lavfi -i "aevalsrc=0.5*sin(2*PI*$hz*t)|0.5*sin(2*PI*$hz*t):s=$rate:d=10" \
    -c:a pcm_s16le "$work/long-$hz.wav"
done

# record SECONDS ARGS...: kavro-audio-check ARGS... for SECONDS while the sink's monitor is
# recorded; leaves the left channel (32-bit float samples, read by sox from the raw recording) in
# $work/left.raw and the tool's output in $work/check.log.
record() {
  local seconds="$1"; shift
  pulse_record_start kavro_check.monitor "$rate" "$work/recording.raw"
  if ! "$check" "$@" "$seconds" >"$work/check.log" 2>&1; then
    cat "$work/check.log"
    fail "kavro-audio-check could not play"
  fi
  pulse_record_stop "$rate" "$work/recording.raw"
  grep -q '^output: kavro_check ' "$work/check.log" || { cat "$work/check.log"; fail "did not play on the null sink"; }
  sox -t raw -e floating-point -b 32 -r "$rate" -c 2 "$work/recording.raw" -t raw -e floating-point -b 32 \
    "$work/left.raw" remix 1
}

# check_changes PATH NAME SECONDS "HZ..." CROSSFADE ARGS...: records the tool with CROSSFADE seconds
# of crossfade (through the equaliser when PATH is on) and ARGS..., and judges each change of tone
# among HZ with tools/crossfade-analysis.py.
check_changes() {
  local path="$1" name="$2" seconds="$3" tones="$4" crossfade="$5"; shift 5
  local equalizer=()
  [ "$path" = on ] && equalizer=(--equalizer)
  record "$seconds" --crossfade "$crossfade" "${equalizer[@]}" "$@"
  grep -q "^equaliser path: $path" "$work/check.log" || { cat "$work/check.log"; fail "the equaliser path was not $path ($name)"; }
  # shellcheck disable=SC2086
  report=$(/usr/bin/python3 "$root/tools/crossfade-analysis.py" "$work/left.raw" "$rate" $tones) \
    || fail "$name (equaliser $path): $report"
  echo "PASS crossfade, $name (equaliser $path): $report"
}

check_path() {
local path="$1"; shift
record "$play_seconds" --crossfade "$overlap" "$@" "$work/tone-440.wav" "$work/tone-880.wav"
grep -q '^track: 2 of 2' "$work/check.log" || { cat "$work/check.log"; fail "the second tone never became current"; }
grep -q "^equaliser path: $path" "$work/check.log" || { cat "$work/check.log"; fail "the equaliser path was not $path"; }

report=$(/usr/bin/python3 - "$work/left.raw" "$rate" "$overlap" <<'EOF'
import array, math, sys
path, rate, overlap = sys.argv[1], int(sys.argv[2]), float(sys.argv[3])
samples = array.array("f")
with open(path, "rb") as f:
    samples.frombytes(f.read())
quiet = 1e-3
sound = [i for i, x in enumerate(samples) if abs(x) > quiet]
if not sound:
    print("no sound recorded"); sys.exit(1)
first, last = sound[0], sound[-1]
# The longest stretch of near silence between the first tone's start and the second's end.
longest = run = 0
gap_at = 0
for i, x in enumerate(samples[first:last + 1]):
    run = run + 1 if abs(x) <= quiet else 0
    if run > longest:
        longest, gap_at = run, i
gap_ms = 1000.0 * longest / rate
gap_s = (gap_at - longest) / rate

# Amplitude of each tone in 50 ms windows (Goertzel).
window = rate // 20
def amplitude(chunk, hz):
    k = 2 * math.cos(2 * math.pi * hz / rate)
    s1 = s2 = 0.0
    for x in chunk:
        s1, s2 = x + k * s1 - s2, s1
    power = s1 * s1 + s2 * s2 - k * s1 * s2
    return 2 * math.sqrt(max(power, 0)) / len(chunk)
levels = []
for start in range(first, last + 1 - window, window):
    chunk = samples[start:start + window]
    levels.append((amplitude(chunk, 440), amplitude(chunk, 880)))
# Windows where both tones are at least 5% of full scale: the overlap.
both = [i for i, (a, b) in enumerate(levels) if a > 0.025 and b > 0.025]
if not both:
    print("the tones never sounded together (gap %.1f ms)" % gap_ms); sys.exit(1)
held = (both[-1] - both[0] + 1) / 20.0
contiguous = len(both) == both[-1] - both[0] + 1
# Along the overlap the outgoing tone falls and the incoming one rises.
mid = both[len(both) // 2]
a0, b0 = levels[both[0]]
a1, b1 = levels[both[-1]]
am, bm = levels[mid]
shaped = a0 > am > a1 and b0 < bm < b1
print("both tones for %.2f s%s from %.2f s, 440 Hz %.2f/%.2f/%.2f and 880 Hz %.2f/%.2f/%.2f across it, "
      "longest gap %.1f ms at %.3f s, sound for %.2f s"
      % (held, "" if contiguous else " (interrupted)", both[0] / 20.0, a0, am, a1, b0, bm, b1, gap_ms, gap_s,
         (last - first) / rate))
ok = contiguous and shaped and abs(held - overlap) <= 0.4 and gap_ms <= 10
sys.exit(0 if ok else 1)
EOF
) || fail "$report (equaliser $path)"
echo "PASS crossfade (equaliser $path): $report"
}

check_path off
check_path on --equalizer
album=("$work/long-440.wav" "$work/long-880.wav" "$work/long-660.wav")
for path in off on; do
  # Next 1 s into the first tone: the second fades in from silence.
  check_changes "$path" "Next 1 s in" 3 "440 880" 5 --next-at 1 "${album[@]}"
  # 8 s over 10 s tones: no overlap takes more than a third of a tone, so each is heard whole.
  check_changes "$path" "8 s crossfade" 25 "440 880 660" 8 "${album[@]}"
done
