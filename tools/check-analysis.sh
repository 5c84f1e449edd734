#!/usr/bin/env bash
# End-to-end check of background track analysis: on a private X server (Xvfb) with openbox, a
# private session bus, accessibility bus and PulseAudio null sink, the real kavro opens a library of
# sounds made here with ffmpeg (click tracks at 120, 128 and 90 BPM, one as a 48 kHz WAV, 20 ms
# bursts at 60, 90 and 174 BPM and at 120 BPM over a quiet 220 Hz tone, a 128 BPM drum loop, a
# 100 Hz sine, pink noise and the same noise 6 dB down, a 0.3 s file, a file deleted after indexing,
# and 160 names of one long noise track that keep the drain busy) with background analysis on.
# First launch: the progress panel shows, xdotool presses Escape, the panel goes and no row failed
# for it (sqlite3). Second launch: the drain finishes; sqlite3 reads every row complete but the two
# that fail with their sentences, the tempos against the made ones (120 and 128 within 1.5 %, the
# others within 2 % or none, the sine none) and tools/analysis-reference.py (numpy), the sine's
# loudness against sox's RMS, the noise 6 dB apart, and prints the offset to ffmpeg's EBU R128
# reading. Every wait is on a state. Stops everything it started on every path.
# Usage: tools/check-analysis.sh [BUILD_DIR] (default build/).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
launcher=/usr/libexec/at-spi-bus-launcher

. "$root/tools/private-desktop.sh"
check_fail analysis reader kavro
check_needs "$build/kavro" "$build/tools/library-seed/kavro-library-seed" "$launcher" Xvfb openbox \
  wmctrl xdotool dbus-run-session pulseaudio pactl sqlite3 ffmpeg ffprobe sox taskset \
  python3-pyatspi python3-numpy
check_in_private_bus KAVRO_ANALYSIS_CHECK_BUS

. "$root/tools/poll.sh"
. "$root/tools/pulse-private.sh"
check_workdir reader_pid kavro_pid launcher_pid wm_pid xvfb_pid pulse_private_stop

# The sounds. A click is a 1 kHz burst decaying over 50 ms at every beat.
music="$work/music"
mkdir -p "$music"
click() { echo "0.8*sin(2*PI*1000*t)*exp(-20*mod(t\\,60/$1))"; }
make() { ffmpeg -v error -y -f lavfi -i "$1" "${@:3}" "$music/$2"; }
make "aevalsrc='$(click 120)':s=44100:d=40" "z-click-120.flac"
make "aevalsrc='$(click 128)':s=44100:d=40" "z-click-128.flac"
make "aevalsrc='$(click 120)':s=48000:d=40" "z-click-120-48k.wav"
make "aevalsrc='$(click 90)':s=44100:d=40" "z-click-90.flac"
# A 20 ms 1.5 kHz burst at every beat.
burst() { echo "0.8*sin(2*PI*1500*t)*lt(mod(t\\,60/$1)\\,0.02)"; }
for bpm in 60 90 174; do make "aevalsrc='$(burst "$bpm")':s=44100:d=40" "z-burst-$bpm.flac"; done
make "aevalsrc='$(burst 120)+0.1*sin(2*PI*220*t)':s=44100:d=40" "z-burst-120-tone.flac"
# A kick on every beat and a noise hat between.
make "aevalsrc='0.7*sin(2*PI*55*mod(t\\,60/128))*exp(-25*mod(t\\,60/128))+0.15*(2*random(0)-1)*exp(-60*mod(t+30/128\\,60/128))':s=44100:d=40" "z-drums-128.flac"
make "sine=frequency=100:sample_rate=44100:duration=30" "z-sine-100.flac" -af volume=-6dB
make "anoisesrc=color=pink:amplitude=0.5:seed=7:sample_rate=44100:duration=30" "z-pink.flac"
make "anoisesrc=color=pink:amplitude=0.5:seed=7:sample_rate=44100:duration=30" "z-pink-6db.flac" -af volume=-6dB
make "sine=frequency=440:sample_rate=44100:duration=0.3" "z-short.flac"
make "sine=frequency=440:sample_rate=44100:duration=10" "z-gone.flac"
# Long tracks ahead of the others keep the drain busy (one file, hard-linked under many names).
make "anoisesrc=color=brown:amplitude=0.4:seed=3:sample_rate=44100:duration=180" "a-noise-000.flac"
for i in $(seq -w 1 159); do
  ln "$music/a-noise-000.flac" "$music/a-noise-$i.flac"
done

start_sound_desktop "$work" 951 1000 kavro_analysis || fail "$desktop_failure"
seed_private_settings "libraryAnalyzeAudioInBackground=true:bool"
"$build/tools/library-seed/kavro-library-seed" "$music" >"$work/seed.log" 2>&1 || { cat "$work/seed.log"; fail "seeding the library failed"; }
database="$(sed -n 's/^indexed .* into //p' "$work/seed.log" | sed 's|^file://||')"
[ -f "$database" ] || fail "the seeded library file is not at '$database'"
query() { sqlite3 -batch "$database" "$1"; }
[ "$(query "SELECT COUNT(*) FROM track_analysis WHERE status = 'pending';")" = 174 ] \
  || fail "indexing queued $(query "SELECT COUNT(*) FROM track_analysis WHERE status = 'pending';") tracks, not 174"
rm "$music/z-gone.flac"
row() { query "SELECT $1 FROM track_analysis JOIN tracks ON tracks.id = track_analysis.track_id WHERE tracks.path LIKE '%/$2';"; }

# First launch, on two cores (two analysis jobs at a time) so the drain is still running when the
# panel is read: Escape while the panel shows ends the drain; nothing it interrupted failed. The two
# are the first of those this check may run on (a caller's taskset keeps other cores free).
read_bus() { read_with "$root/tools/analysis-reader.py" "$work" "$@"; }
mkdir -p "$work/pinned"
two_cores="$(/usr/bin/python3 -c 'import os; print(",".join(map(str, sorted(os.sched_getaffinity(0))[:2])))')"
printf '#!/bin/sh\nexec taskset -c %s "%s/kavro" "$@"\n' "$two_cores" "$build" >"$work/pinned/kavro"
chmod +x "$work/pinned/kavro"
start_kavro_window "$work/pinned" "$work"
read_bus shown "Analyzing audio"
xdotool windowactivate --sync "$win" key Escape
read_bus gone "Analyzing audio"
stray="$(query "SELECT COUNT(*) FROM track_analysis JOIN tracks ON tracks.id = track_analysis.track_id
                WHERE status = 'failed' AND tracks.path NOT LIKE '%/z-short.flac' AND tracks.path NOT LIKE '%/z-gone.flac';")"
[ "$stray" = 0 ] || fail "Escape left $stray failed rows"
left="$(query "SELECT COUNT(*) FROM track_analysis WHERE status = 'pending';")"
[ "$left" -gt 0 ] || fail "the drain had finished before Escape"
echo "Escape hid the panel mid-drain; $left rows stayed pending and none failed"
kill "$kavro_pid"
wait "$kavro_pid" 2>/dev/null || true
kavro_pid=""

# Second launch: the drain starts by itself and runs to the end.
start_kavro_window "$build" "$work"
done_draining() { [ "$(query "SELECT COUNT(*) FROM track_analysis WHERE status = 'pending';")" = 0 ]; }
until_true 600 done_draining || fail "$(query "SELECT COUNT(*) FROM track_analysis WHERE status = 'pending';") rows still pending"
[ "$(query "SELECT COUNT(*) FROM track_analysis WHERE status = 'complete';")" = 172 ] || fail "not 172 complete rows"
[ "$(row "status || '|' || failure_reason" z-short.flac)" = "failed|Not enough audio to analyze." ] \
  || fail "the 0.3 s file reads '$(row "status || '|' || failure_reason" z-short.flac)'"
[ "$(row "status || '|' || failure_reason" z-gone.flac)" = "failed|Could not read audio file: $music/z-gone.flac" ] \
  || fail "the deleted file reads '$(row "status || '|' || failure_reason" z-gone.flac)'"
echo "sqlite3 reads 172 complete rows, 'Not enough audio to analyze.' for 0.3 s and 'Could not read audio file: …' for the deleted file"

# The stored tempos against the made ones and the reference. A strict one stores its tempo within
# 1.5 %; any other stores one within 2 % or none; the sine none. Where both read one, the stored and
# the reference's agree within 0.5 BPM.
for entry in "z-click-120.flac 120 strict" "z-click-128.flac 128 strict" "z-click-120-48k.wav 120 strict" \
             "z-drums-128.flac 128 strict" "z-click-90.flac 90 either" "z-burst-60.flac 60 either" \
             "z-burst-90.flac 90 either" "z-burst-174.flac 174 either" "z-burst-120-tone.flac 120 either" \
             "z-sine-100.flac 0 none"; do
  set -- $entry
  stored="$(row "CASE WHEN bpm_analyzed IS NULL THEN '' ELSE printf('%.3f', bpm_analyzed) END || '|' || printf('%.3f', bpm_confidence)" "$1")"
  reference="$(/usr/bin/python3 "$root/tools/analysis-reference.py" "$music/$1")"
  /usr/bin/python3 - "$stored" "$reference" "$2" "$3" "$1" <<'EOF' || fail "the tempo of $1 is off"
import json, sys
stored, reference, made, rule, name = sys.argv[1], json.loads(sys.argv[2]), float(sys.argv[3]), sys.argv[4], sys.argv[5]
text, confidence = stored.split("|")
bpm = float(text) if text else None
print("%s: stored %s (confidence %s), made %s, reference %s (confidence %.3f)"
      % (name, "%.2f BPM" % bpm if bpm is not None else "no tempo", confidence, made or "none",
         reference["bpm"], reference["confidence"]))
if rule == "none":
    sys.exit("%s: a signal without onsets stored %.2f BPM" % (name, bpm) if bpm is not None else 0)
if bpm is None:
    if rule == "strict":
        sys.exit("%s: no tempo stored" % name)
elif abs(bpm - made) > made * (0.015 if rule == "strict" else 0.02):
    sys.exit("%s: %.2f BPM is not within %s of %g" % (name, bpm, "1.5 %" if rule == "strict" else "2 %", made))
if (bpm is None) != (reference["bpm"] is None) or (bpm is not None and abs(bpm - reference["bpm"]) > 0.5):
    sys.exit("%s: %s is not the reference's %s" % (name, bpm, reference["bpm"]))
EOF
done

# Loudness: the sine against sox's RMS, the noise 6 dB apart, and the offset to EBU R128.
sine_rms="$(sox "$music/z-sine-100.flac" -n stat 2>&1 | sed -n 's/^RMS *amplitude: *//p')"
sine="$(row "loudness_lufs" z-sine-100.flac)"
pink="$(row "loudness_lufs" z-pink.flac)"
pink6="$(row "loudness_lufs" z-pink-6db.flac)"
ebur() { ffmpeg -nostats -i "$1" -af ebur128 -f null - 2>&1 | sed -n 's/^ *I: *\(-\?[0-9.]*\) LUFS$/\1/p' | tail -n 1; }
/usr/bin/python3 - "$sine_rms" "$sine" "$pink" "$pink6" "$(ebur "$music/z-sine-100.flac")" "$(ebur "$music/z-pink.flac")" <<'EOF' || fail "the loudness is off"
import math, sys
rms, sine, pink, pink6, r128_sine, r128_pink = map(float, sys.argv[1:])
expected = 20 * math.log10(rms) - 0.691
print("100 Hz sine: stored %.3f dB, sox RMS gives %.3f dB; pink noise %.3f and %.3f dB (%.3f apart)"
      % (sine, expected, pink, pink6, pink - pink6))
print("offset to ffmpeg ebur128 (mono): sine %.2f dB, pink noise %.2f dB" % (sine - r128_sine, pink - r128_pink))
if abs(sine - expected) > 0.05:
    sys.exit("the sine stores %.3f, not %.3f ± 0.05" % (sine, expected))
if abs((pink - pink6) - 6.0) > 0.1:
    sys.exit("the noise 6 dB down stores %.3f dB less" % (pink - pink6))
EOF

kill "$kavro_pid"
wait "$kavro_pid" 2>/dev/null || true
kavro_pid=""
echo "PASS analysis: Escape ended the drain and failed nothing; the next launch stored every track, its tempos within 1.5 % (120, 128) or 2 % of the made ones or none, none for the sine, each within 0.5 BPM of the reference, the loudness within 0.05 dB"
