#!/usr/bin/env bash
# End-to-end check that no transport command clicks or drops out: on a private X server (Xvfb) with
# openbox, a private session bus (dbus-run-session), a private accessibility bus and a private
# PulseAudio server with two null sinks ("First", the default, and "Second"), each recorded from
# its monitor (parec), the real kavro plays an album of eight tones made here (one frequency a track,
# 10 to 12 s and three shorter than the crossfade, 1 to 3 s, each starting and ending on a rising zero crossing, all with the same slope there, so
# any edge is the player's). The driver (tools/transport-clicks-driver.py) opens Songs, Settings'
# Playback pane and the Equalizer window over AT-SPI and runs the fixed cases (EQ on and off, then a
# 5 s crossfade; a seek by the bar and by playerctl; a Previous that restarts; a Play Next during an
# overlap; the output moved to the other sink with "Select source" outside an overlap and inside
# one, dry and with the EQ on; the EQ switched on and off inside an overlap, and late in one followed by a seek
# back (the overlap must go on, and the seek move the outgoing song); repeat one set inside an
# overlap and far from one, through the song's wrap to its start; a pause inside an overlap; the
# short songs played through by themselves inside their overlaps), then one random sequence of
# twelve actions per seed: Next, Previous early and late, seeks, Play Next in and out of an overlap,
# pause and resume in and out of an overlap, a double click on another row, the volume, EQ on/off in
# and out of an overlap, repeat one in and out of an overlap, crossfade on/off, output switches in
# and out of an overlap (dry and with the EQ on) and while paused, a seek back and a seek past the
# outgoing song's end inside an overlap, the volume in an overlap, a track's natural end, the
# album's end and the short songs played through, each logged with its time; then a few actions
# drawn at an overlap's start or end, where its lines begin and where it hands over (EQ once or
# twice, output switches, pause, seek, volume, repeat one, crossfade off, Next, Previous, a double
# click on another row), and volume bursts with the crossfade off where a song joins the next.
# tools/transport-clicks-analysis.py then reads both recordings, both channels, in 5 ms windows: an
# edge over twice what the tones heard allow (a device stopping or starting mid-wave at a switch
# among them), a near-silent run over 1 ms on the sink playing while a track should sound, a dip of
# the tones to a tenth of their level for 20 ms, a hole between the old device falling silent and
# the new one starting, a pause or album end whose silence never came, or an overlap that does not
# go on (or begins again) after a pause, a switch or a seek inside it, a song of a run played through
# by itself never heard at full level or cut short, a tone heard at 1.3 times its level for 20 ms
# (a song played twice), fails with the sink, the
# seed, the actions and the time. Silences and edges inside an underrun the
# sound server logged for a playback stream are the machine's (its output thread ran late), and
# are listed, not failed. Seeds: KAVRO_CLICKS_SEEDS="A B C" replays; by default three are drawn and printed. The
# edge cases: KAVRO_EDGE_SEED=N replays (empty: none), KAVRO_EDGE_COUNT of them (4; a seed's first
# cases are the same at any count), drawn from KAVRO_EDGE_KINDS (comma-separated, all by default)
# at KAVRO_EDGE_WHICH ("start,end"); by default a seed is drawn and printed. With
# KAVRO_CLICKS_KEEP=DIR a failing run leaves its recording and logs in DIR. KAVRO_CLICKS_RATE (48000)
# is the tones' and both sinks' rate: at 96000 an output block holds twice the frames.
# Runs with a private home; stops everything it started on every path.
# Usage: tools/check-transport-clicks.sh [BUILD_DIR] (default build/).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
launcher=/usr/libexec/at-spi-bus-launcher
rate="${KAVRO_CLICKS_RATE:-48000}"

. "$root/tools/private-desktop.sh"
check_fail "transport clicks" driver kavro
check_needs "$build/kavro" "$build/tools/library-seed/kavro-library-seed" "$launcher" Xvfb openbox wmctrl \
  xdotool dbus-run-session playerctl pulseaudio pactl parec ffmpeg python3-mutagen python3-numpy python3-pyatspi
check_in_private_bus KAVRO_TRANSPORT_CLICKS_CHECK_BUS

. "$root/tools/poll.sh"
. "$root/tools/pulse-private.sh"
sound_stop() {
  stop_started "${recorder:-}" "${recorder_b:-}"
  pulse_private_stop
}
recorder=""
recorder_b=""
check_workdir driver_pid kavro_pid launcher_pid wm_pid xvfb_pid sound_stop

seeds="${KAVRO_CLICKS_SEEDS-$((RANDOM % 10000)) $((RANDOM % 10000)) $((RANDOM % 10000))}"
edge_seed="${KAVRO_EDGE_SEED-$((RANDOM % 10000))}"
edge_count="${KAVRO_EDGE_COUNT:-4}"
replay="KAVRO_CLICKS_SEEDS=\"$seeds\" KAVRO_EDGE_SEED=$edge_seed KAVRO_EDGE_COUNT=$edge_count${KAVRO_CLICKS_RATE:+ KAVRO_CLICKS_RATE=$rate}"
echo "seeds: ${seeds:-none}; edge cases: ${edge_seed:+$edge_count from seed }${edge_seed:-none} ($replay replays them)"

# The album: the tones' levels fall as their frequencies rise, so every track crosses zero with the
# same slope and a gapless join between two of them is as smooth as a tone itself.
music="$work/music/Transport Tones"
mkdir -p "$music"
tracks="$work/tracks.json"
/usr/bin/python3 - "$music" "$tracks" "$rate" <<'PY'
import json, subprocess, sys
from mutagen.flac import FLAC
music, out, rate = sys.argv[1], sys.argv[2], int(sys.argv[3])
album = [(400, 12), (600, 10), (800, 2), (1000, 3), (1200, 10), (1400, 12), (1600, 1), (1800, 10)]
tracks = []
for number, (hz, seconds) in enumerate(album, 1):
    path = "%s/%d.flac" % (music, number)
    level = 0.5 * album[0][0] / hz
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                    "aevalsrc=%.6f*sin(2*PI*%d*t)|%.6f*sin(2*PI*%d*t):s=%d:d=%d" % (level, hz, level, hz, rate, seconds),
                    "-sample_fmt", "s32", path], check=True)
    title = "Tone %d (%d Hz)" % (number, hz)
    audio = FLAC(path)
    audio.update({"TITLE": title, "ARTIST": "Probe", "ALBUMARTIST": "Probe", "ALBUM": "Transport Tones",
                  "TRACKNUMBER": str(number), "TRACKTOTAL": str(len(album)), "DATE": "2020"})
    audio.save()
    tracks.append({"title": title, "hz": hz, "seconds": seconds, "level": level})
json.dump(tracks, open(out, "w"))
PY

# A sink in float at the tones' rate, so the recording holds what the player sent; the server's log
# at debug level with times holds when the recording began and every underrun.
export KAVRO_XVFB_SCREEN=2400x1100x24
# Without rewinds: a stream that starts makes the sink render again what it had rendered, which its
# monitor's recorder never gets, so the recording would lose the stream's first frames (and time).
sink_options="rate=$rate format=float32le norewinds=1"
pulse_log_level=debug pulse_sink_options="$sink_options sink_properties=device.description=First" \
  start_sound_desktop "$work" 951 1000 kavro_clicks || fail "$desktop_failure"
pactl load-module module-null-sink sink_name=kavro_clicks_b $sink_options sink_properties=device.description=Second >/dev/null \
  || fail "the second null sink did not load"
sink_b_listed() { sink_listed kavro_clicks_b; }
until_true 30 sink_b_listed || fail "the sound server does not list the second null sink"
# Crossfade on (5 s) and the equaliser offered, flat (as after a first switch-on that changed
# nothing), so switching it moves the sound to the other path and changes nothing else; the album's
# end stops.
seed_private_settings "playbackCrossfadeEnabled=true:bool" "playbackVolume=1:double" \
  "playback.parametricEQ.featureAvailable=true:bool" "playback.parametricEQ.hasEverEnabled=true:bool" \
  "playbackPlayNextAlbumAfterAlbum=false:bool"
"$build/tools/library-seed/kavro-library-seed" "$work/music" >"$work/seed.log" 2>&1 \
  || { cat "$work/seed.log"; fail "seeding the library failed"; }

start_kavro_window "$build" "$work" --title '^Kavro — '
xdotool windowmove "$win" 0 0

# Both monitors recorded from before the first sound: the second once the server lists two recorders.
pulse_record_start kavro_clicks.monitor "$rate" "$work/recording.raw"
parec --device=kavro_clicks_b.monitor --latency-msec=20 --format=float32le --rate="$rate" --channels=2 --raw \
  >"$work/recording-b.raw" &
recorder_b=$!
two_recorders() { [ "$(pactl list short source-outputs 2>/dev/null | wc -l)" -ge 2 ]; }
until_true 60 two_recorders || fail "parec's stream on kavro_clicks_b.monitor was not listed"
KAVRO_EDGE_SEED="$edge_seed" KAVRO_EDGE_COUNT="$edge_count" \
  timeout 900 /usr/bin/python3 "$root/tools/transport-clicks-driver.py" Kavro "$tracks" "$work/actions.log" \
  "kavro_clicks=First,kavro_clicks_b=Second" $seeds >"$work/driver.log" 2>&1 &
driver_pid=$!
if ! wait "$driver_pid"; then
  driver_pid=""
  cat "$work/driver.log"
  fail "the driver stopped ($replay): $(tail -n 1 "$work/driver.log")"
fi
driver_pid=""
pulse_record_stop "$rate" "$work/recording.raw"
pulse_record_stop_b() {
  local saved="$recorder"
  recorder="$recorder_b"
  pulse_record_stop "$rate" "$work/recording-b.raw"
  recorder_b=""
  recorder="$saved"
}
pulse_record_stop_b
kill "$kavro_pid"
wait "$kavro_pid" 2>/dev/null || true
kavro_pid=""

if ! report=$(/usr/bin/python3 "$root/tools/transport-clicks-analysis.py" "$rate" "$tracks" "$work/actions.log" \
  "$work/pulseaudio.log" "kavro_clicks=$work/recording.raw" "kavro_clicks_b=$work/recording-b.raw"); then
  echo "$report"
  if [ -n "${KAVRO_CLICKS_KEEP:-}" ]; then
    mkdir -p "$KAVRO_CLICKS_KEEP"
    cp "$work/recording.raw" "$work/recording-b.raw" "$tracks" "$work/actions.log" "$work/pulseaudio.log" "$work/kavro.log" \
      "$KAVRO_CLICKS_KEEP/"
    echo "the recording and its logs are in $KAVRO_CLICKS_KEEP"
  fi
  echo "--- the actions ($replay)"
  cat "$work/driver.log"
  fail "a click or a dropout ($replay)"
fi
echo "$report"
edges="${edge_seed:+, $edge_count edge cases from seed $edge_seed}"
echo "PASS transport clicks: fixed cases, seeds ${seeds:-none}${edges}, no edge and no gap the player made"
