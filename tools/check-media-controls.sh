#!/usr/bin/env bash
# End-to-end check of the desktop media controls: on a private session bus (dbus-run-session, so the
# bus goes away with the check on every path) kavro-media-probe plays generated files through the
# engine and publishes the player; playerctl, dbus-send and dbus-monitor then drive and watch it as
# a desktop would. Works as root with no desktop session and no sound server.
# Usage: tools/check-media-controls.sh [BUILD_DIR] (default build/).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
probe="$build/tools/media-controls-probe/kavro-media-probe"

. "$root/tools/private-desktop.sh"
check_fail "media controls"
check_needs "$probe" dbus-run-session dbus-send dbus-monitor playerctl ffmpeg identify

check_in_private_bus KAVRO_MEDIA_CHECK_BUS 'became a monitor|Monitoring connection .* closed'

check_workdir probe_pid monitor_pid
show_logs() {
  echo "--- probe"; cat "$work/probe.log"; echo "--- its log"; tail -n 40 "$work/probe.err"
  echo "--- monitor"; tail -n 40 "$work/monitor.log"
}

. "$root/tools/poll.sh"
ctl() { playerctl -p kavro "$@"; }
status_is() { [ "$(ctl status)" = "$1" ]; }
title_is() { [ "$(ctl metadata xesam:title)" = "$1" ]; }
# read_is EXPECTED PLAYERCTL-ARGS...: what playerctl prints is the expected text.
read_is() { local expected=$1; shift; [ "$(ctl "$@")" = "$expected" ]; }
# position_between LOW HIGH: the position in seconds, as read from the player, lies within.
position_between() { awk -v p="$(ctl position)" -v lo="$1" -v hi="$2" 'BEGIN { exit !(p >= lo && p <= hi) }'; }
probe_said() { grep -qx "$1" "$work/probe.log"; }
player_call() {
  dbus-send --session --print-reply=literal --dest=org.mpris.MediaPlayer2.kavro /org/mpris/MediaPlayer2 "$@" >/dev/null
}
set_player_property() {
  player_call org.freedesktop.DBus.Properties.Set string:org.mpris.MediaPlayer2.Player "string:$1" "variant:$2"
}
check() { local what=$1; shift; until_true 10 "$@" || { show_logs; fail "$what"; }; }

# One album folder per track; nothing else in $work, where the cover search looks one folder up.
for i in 1 2 3; do
  mkdir -p "$work/album-$i"
  ffmpeg -v error -f lavfi -i "sine=frequency=$((300 * i)):duration=40:sample_rate=22050" "$work/album-$i/track-$i.wav"
done
# Track 1's album has a cover beside it, the others have none.
ffmpeg -v error -f lavfi -i color=c=red:s=32x32 -frames:v 1 "$work/album-1/cover.jpg"
tracks=("$work/album-1/track-1.wav" "$work/album-2/track-2.wav" "$work/album-3/track-3.wav")
# The artwork cache names the file by the album key: base64 of "artist<US>|album", "/" and "+" replaced.
cover_key="$(printf 'Probe Artist\x1f|Probe Album' | base64 -w0 | tr '/+' '_-')"
cached_cover="$work/Artwork/$cover_key.jpg"

# Without a bus the player still plays, and says why there are no media controls.
if ! DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus" "$probe" --for 2 "$work/no-bus-artwork" "${tracks[0]}" \
  >"$work/no-bus.log" 2>&1; then
  cat "$work/no-bus.log"; fail "the probe did not play without a session bus"
fi
grep -q 'No session bus' "$work/no-bus.log" || { cat "$work/no-bus.log"; fail "no log line without a session bus"; }

dbus-monitor --session "type='signal',path='/org/mpris/MediaPlayer2'" >"$work/monitor.log" 2>&1 &
monitor_pid=$!
# What the probe says alone on standard output: a log line from another thread could split one.
"$probe" "$work/Artwork" "${tracks[@]}" >"$work/probe.log" 2>"$work/probe.err" &
probe_pid=$!
check "the player never appeared on the bus" status_is Playing
# The length is unknown to the probe's tracks until the player's time updates fill it in.
check "the length never came from the time updates" read_is 40000000 metadata mpris:length
ctl metadata >"$work/metadata.txt"
for line in "xesam:title +Probe Title 1" "xesam:artist +Probe Artist" "xesam:album +Probe Album" \
            "mpris:length +40000000" "mpris:artUrl +file://$cached_cover" "mpris:trackid +'/local/kavro/Track/1'"; do
  grep -Eq "^kavro $line\$" "$work/metadata.txt" || { cat "$work/metadata.txt"; fail "metadata lacks: $line"; }
done
# The cached cover is the cache's own thumbnail, as ImageMagick reads it.
[ "$(identify -format '%m %wx%h' "$cached_cover")" = "JPEG 256x256" ] || fail "the cached cover is not a 256x256 JPEG"

ctl play-pause
check "play-pause did not pause" status_is Paused
probe_said "engine: playing 0" || { show_logs; fail "the engine did not pause"; }
ctl play-pause
check "play-pause did not resume" status_is Playing

ctl position 30
check "position 30 did not seek" position_between 29.9 32

ctl next
check "next did not reach track 2" title_is "Probe Title 2"
probe_said "engine: track 2" || { show_logs; fail "the engine did not move to track 2"; }
test -z "$(ctl metadata mpris:artUrl 2>/dev/null)" || fail "track 2 kept track 1's artwork"
# Next and previous share a 0.15 s window in which the engine drops a second skip, by design.
sleep 0.2
ctl previous
check "previous did not go back to track 1" title_is "Probe Title 1"

position_between 0 5 || fail "track 1 did not start again from its beginning"
player_call org.mpris.MediaPlayer2.Player.Seek int64:10000000
check "Seek by +10 s did not move on" position_between 10 16
player_call org.mpris.MediaPlayer2.Player.SetPosition objpath:/local/kavro/Track/1 int64:20000000
check "SetPosition did not move to 20 s" position_between 20 23
# Track 2 is not current: its position means nothing now.
player_call org.mpris.MediaPlayer2.Player.SetPosition objpath:/local/kavro/Track/2 int64:2000000
position_between 20 24 || fail "SetPosition for a track that is not current moved the position"

# Asked twice, shuffle stays on: the request sets the state rather than flipping it.
set_player_property Shuffle boolean:true
set_player_property Shuffle boolean:true
check "Shuffle true did not stay on" read_is On shuffle
[ "$(grep -c '^engine: shuffle' "$work/probe.log")" = 1 ] || { show_logs; fail "shuffle changed more than once"; }
set_player_property LoopStatus string:Track
set_player_property LoopStatus string:Track
check "LoopStatus Track did not hold" read_is Track loop

# Volume reads and sets the engine's volume.
volume_near() { awk -v v="$(ctl volume)" -v w="$1" 'BEGIN { exit !(v >= w - 0.001 && v <= w + 0.001) }'; }
check "the volume did not read the engine's 0.8" volume_near 0.8
ctl volume 0.5
check "volume 0.5 did not reach the engine" probe_said "engine: volume 0.500"
check "the volume did not read back 0.5" volume_near 0.5

# Raise is offered and brings the window back (the probe says it was asked).
root_property() {
  dbus-send --session --print-reply=literal --dest=org.mpris.MediaPlayer2.kavro /org/mpris/MediaPlayer2 \
    org.freedesktop.DBus.Properties.Get string:org.mpris.MediaPlayer2 "string:$1"
}
[ "$(root_property CanRaise | awk '{ print $NF }')" = true ] || fail "CanRaise is not true"
player_call org.mpris.MediaPlayer2.Raise
check "Raise did not reach the window" probe_said "raise: requested"

# The changed properties are the monitor's dictionary keys at the signal's top level (9 spaces in).
has_change() { grep -Eq "^ {9}string \"$1\"\$" "$work/monitor.log"; }
for property in PlaybackStatus Metadata Shuffle LoopStatus Volume; do
  check "no PropertiesChanged for $property" has_change "$property"
done
check "no Seeked signal" grep -q 'member=Seeked' "$work/monitor.log"

kill "$probe_pid"
wait "$probe_pid" 2>/dev/null || true
probe_pid=""
echo "PASS media controls: metadata with the cached cover, transport, seeks, shuffle, loop, volume and raise over MPRIS on a private bus"
