#!/usr/bin/env bash
# End-to-end check of the Favourites surface under real input: on a private X server (Xvfb) with
# openbox, a private session bus (dbus-run-session) and a private accessibility bus, the real kavro
# opens a seeded library of two albums in its 1280x800 window and shows Favourites (the sidebar row
# pressed over the bus). xdotool clicks the "Songs" kind button of the toolbar strip (found by
# tools/favourites-reader.py); the settings file then holds favouritesBrowseKindRaw=songs. Every wait
# is on a state, so it holds with the machine's cores busy. Runs with a private home; stops
# everything it started on every path.
# Usage: tools/check-favourites.sh [BUILD_DIR] (default build/).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
launcher=/usr/libexec/at-spi-bus-launcher

. "$root/tools/private-desktop.sh"
check_fail favourites reader kavro
check_needs "$build/kavro" "$build/tools/library-seed/kavro-library-seed" "$launcher" Xvfb openbox \
  wmctrl xdotool dbus-run-session ffmpeg python3-pyatspi python3-mutagen
check_in_private_bus KAVRO_FAVOURITES_CHECK_BUS

. "$root/tools/poll.sh"
check_workdir reader_pid kavro_pid wm_pid launcher_pid xvfb_pid

# artist|album|title: two albums of one song each.
songs=("Aalto|North|Glass" "Brecker|South|Stone")
one_song_albums "$work/music" "${songs[@]}" || fail "making the songs failed"

start_a11y_desktop "$work" 491 540
"$build/tools/library-seed/kavro-library-seed" "$work/music" >"$work/seed.log" 2>&1 || { cat "$work/seed.log"; fail "seeding the library failed"; }

start_kavro_window "$build" "$work"

# read_bus MODE ARGS...: one step of tools/favourites-reader.py (read_with, tools/private-desktop.sh).
read_bus() { read_with "$root/tools/favourites-reader.py" "$work" "$@"; }

read_bus open Favourites
read_bus kind Songs
xdotool mousemove $(tail -n 1 "$work/step.txt") sleep 0.2 click 1

stored_kind() {
  /usr/bin/python3 - "$XDG_CONFIG_HOME" <<'PY'
import configparser, glob, sys
for path in glob.glob(sys.argv[1] + "/Kavro/*.conf"):
    parser = configparser.RawConfigParser(strict=False)
    parser.optionxform = str
    parser.read(path)
    value = parser.get("General", "favouritesBrowseKindRaw", fallback=None)
    if value is not None:
        print(value)
        sys.exit(0)
sys.exit(1)
PY
}
kind_is_songs() { grep -rqx 'favouritesBrowseKindRaw=songs' "$XDG_CONFIG_HOME/Kavro/"; }
until_true 30 kind_is_songs || fail "the settings file holds favouritesBrowseKindRaw='$(stored_kind 2>/dev/null || true)', not 'songs'"
echo "the settings file holds favouritesBrowseKindRaw=songs"

kill "$kavro_pid"
wait "$kavro_pid" 2>/dev/null || true
kavro_pid=""
echo "PASS favourites: a click on the toolbar's Songs kind stored favouritesBrowseKindRaw=songs"
