#!/usr/bin/env bash
# End-to-end check of the window for a person who uses no mouse: on a private X server (Xvfb) with
# openbox, a private session bus, a private accessibility bus and a private PulseAudio server, the
# real kavro starts on an empty library at 1280x800 and tools/keyboard-walk.py drives it with xdotool
# keys only (one click, beside the tag editor), reading the focus through AT-SPI after each key: from the empty window it adds a folder
# of twelve albums (sqlite3 counts their tracks), opens Albums, moves to the tenth tile, opens it and
# plays its third track (playerctl), selects three albums and plays them with Ctrl+Return, opens
# Settings, switches to the Metadata pane, allows writing metadata (Kavro.conf) and closes it with
# Escape; then it Tabs around Albums, Songs, Search, Home, Artists, Genres, All Playlists, Favourites, the folder's page,
# Settings and the confirmation; Alt alone reaches the menu bar and Alt+letter opens a menu; in Fix Metadata,
# Analyze pressed with Space gives the keys back to Analyze and a suggested fix's table takes the arrows and Return,
# and it opens on Analyze, in view, before and after a run; Metadata Review's arrows put the keys on a finding a
# screen reader hears; the tag editor opens on its first field, keeps the keys there after one click on the
# window beside it, and its section tabs are one stop Ctrl+Tab switches;
# at 1900 wide an album opened in place has its title, artist and tracks in the Tab round and Escape gives the keys back;
# under the Remove Album sheet Ctrl+F, typing and Ctrl+, leave the keys in the sheet; Tab goes from the tag editor's
# tabs into its fields and Keep Editing gives the keys back to the field; the bar's Playback options reads as a
# collapsed button and Tab goes from it into Visualizer and Output; Up and Down in Genres' list keep the keys in sight;
# failing on a stop with no name,
# a focus drawn nowhere (the stop's pixels the same once Tab moved on), a Tab cycle that never
# comes back (a trap), and a listed shortcut that changes nothing. Each fault names its surface and
# control. Then tools/keyboard-seeded-walk.py takes KAVRO_KEYBOARD_RUNS walks (default 3) of
# KAVRO_KEYBOARD_STEPS random keys (default 30) from KAVRO_KEYBOARD_SEED (default 1000, printed):
# a focused control with no name, Meta+Tab or Shift+arrow moving the keys in a box, a window that holds the focus nowhere, a window Escape does not
# close, or a Tab round after the walk that misses a control (the Up Next chips too) fails with the
# seed and its keys. Runs with a private home; stops everything it started on every path.
# Usage: tools/check-keyboard.sh [BUILD_DIR] (default build/).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
launcher=/usr/libexec/at-spi-bus-launcher

. "$root/tools/private-desktop.sh"
check_fail "keyboard" walk kavro
check_needs "$build/kavro" "$launcher" Xvfb openbox wmctrl xdotool dbus-run-session playerctl pulseaudio pactl \
  ffmpeg sqlite3 import compare python3-mutagen python3-pyatspi
# A fixed seed by default, so the suite walks the same keys each run; any other replays or explores.
seed="${KAVRO_KEYBOARD_SEED:-1000}"
runs="${KAVRO_KEYBOARD_RUNS:-3}"
steps="${KAVRO_KEYBOARD_STEPS:-30}"
export KAVRO_KEYBOARD_SEED="$seed"
check_in_private_bus KAVRO_KEYBOARD_CHECK_BUS
echo "seed $seed (KAVRO_KEYBOARD_SEED=$seed replays the seeded walks)"

. "$root/tools/poll.sh"
. "$root/tools/pulse-private.sh"
check_workdir walk_pid kavro_pid wm_pid launcher_pid pulse_private_stop xvfb_pid

# Twelve albums of three songs, long enough to still play when the walk checks.
music="$work/music"
for a in $(seq 1 12); do
  mkdir -p "$music/Album $(printf %02d "$a")"
  for n in 1 2 3; do
    ffmpeg -v error -f lavfi -i "sine=frequency=$((150 + 20 * a + 40 * n)):duration=40:sample_rate=22050" -ac 1 \
      "$music/Album $(printf %02d "$a")/$n.flac"
  done
done
/usr/bin/python3 - "$music" <<'EOF'
import os, sys
from mutagen.flac import FLAC
music = sys.argv[1]
for folder in sorted(os.listdir(music)):
    for n in (1, 2, 3):
        audio = FLAC(os.path.join(music, folder, "%d.flac" % n))
        # The last album's title carries an edition note, which Fix Metadata suggests taking out.
        album = folder + (" (Deluxe Edition)" if folder == "Album 12" else "")
        audio.update({"TITLE": "%s Song %d" % (folder, n), "ARTIST": "Keyboard Artist", "ALBUMARTIST": "Keyboard Artist",
                      "ALBUM": album, "TRACKNUMBER": str(n), "TRACKTOTAL": "3", "DATE": "2021"})
        audio.save()
EOF

start_sound_desktop "$work" 291 340 kavro_keyboard || fail "$desktop_failure"
settings="$XDG_CONFIG_HOME/Kavro/Kavro.conf"
start_kavro_window "$build" "$work"
until_true 30 playerctl -p kavro status || fail "the player never appeared on the bus"

mkdir -p "$work/shots"
/usr/bin/python3 "$root/tools/keyboard-walk.py" Kavro "$music" "$HOME" "$settings" "$work/shots" >"$work/walk.log" 2>&1 &
walk_pid=$!
status=0
wait "$walk_pid" || status=$?
walk_pid=""
cat "$work/walk.log"
[ "$status" = 0 ] || fail "the keyboard walk failed"

# Then walks of random keys drawn from a seed, on the same window and library.
/usr/bin/python3 "$root/tools/keyboard-seeded-walk.py" Kavro "$music" "$work/shots" "$seed" "$runs" "$steps" \
  >"$work/seeded.log" 2>&1 &
walk_pid=$!
status=0
wait "$walk_pid" || status=$?
walk_pid=""
cat "$work/seeded.log"
[ "$status" = 0 ] || fail "the seeded keyboard walk failed from seed $seed (KAVRO_KEYBOARD_SEED=$seed KAVRO_KEYBOARD_RUNS=$runs replays it)"
echo "PASS keyboard"
