#!/usr/bin/env bash
# End-to-end check of the Metadata Review window under real input: on a private X server (Xvfb)
# with openbox, a private session bus (dbus-run-session) and a private accessibility bus, the real
# kavro opens a library of MP3 files whose titles end in spaces and whose artist is "- Band" (the
# index holds the titles trimmed; the artist is what the analysis finds), with tag writes allowed.
# xdotool opens the Library menu's "Review Metadata…"; the window scans by itself; a click on the
# first "Trim whitespace" row selects it (AT-SPI reads it selected), then "Apply to library and
# files". sqlite3 reads the batch "metadata_review_finding|trim|<id>" with the write flag and
# mutagen reads the trimmed title from that MP3. "Apply low-risk + files" then leaves no title
# ending or starting in white space in any file (mutagen) and stores a
# "metadata_review_apply_low_risk" batch. Where to click comes from tools/metadata-review-reader.py
# (AT-SPI); every wait is on a state. Private home; stops everything it started on every path.
# Usage: tools/check-metadata-review.sh [BUILD_DIR] (default build/).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
launcher=/usr/libexec/at-spi-bus-launcher

. "$root/tools/private-desktop.sh"
check_fail "metadata review" reader kavro
check_needs "$build/kavro" "$build/tools/library-seed/kavro-library-seed" "$launcher" Xvfb openbox \
  wmctrl xdotool dbus-run-session ffmpeg sqlite3 python3-pyatspi python3-mutagen
check_in_private_bus KAVRO_METADATA_REVIEW_CHECK_BUS

. "$root/tools/poll.sh"
check_workdir reader_pid kavro_pid wm_pid launcher_pid xvfb_pid

# Three MP3s by "- Band" on one album, each title padded with spaces.
mkdir -p "$work/music/Band/Record"
for n in 1 2 3; do
  ffmpeg -v error -f lavfi -i "sine=frequency=$((300 + 100 * n)):duration=1" -metadata "title=Song $n  " \
    -metadata "artist=- Band" -metadata album=Record -metadata track=$n -metadata genre=Rock -metadata date=2001 \
    "$work/music/Band/Record/$n.mp3" || fail "ffmpeg could not make the MP3 files"
done
titles() {
  /usr/bin/python3 - "$work/music" <<'PY'
import glob, sys
import mutagen
for path in sorted(glob.glob(sys.argv[1] + "/*/*/*.mp3")):
    print(repr(mutagen.File(path, easy=True)["title"][0]))
PY
}
[ "$(titles | grep -c " '")" = 3 ] || fail "mutagen does not read three padded titles: $(titles | tr '\n' ' ')"

start_a11y_desktop "$work" 1051 1100
seed_private_settings "libraryMetadataAllowWritingTagsToFiles=true:bool"
"$build/tools/library-seed/kavro-library-seed" "$work/music" >"$work/seed.log" 2>&1 || { cat "$work/seed.log"; fail "seeding the library failed"; }
database="$(sed -n 's/^indexed .* into //p' "$work/seed.log" | sed 's|^file://||')"
[ -f "$database" ] || fail "the seeded library file is not at '$database'"
query() { sqlite3 -batch "$database" "$1"; }

start_kavro_window "$build" "$work"

# press MODE ARGS...: finds the control with the reader and clicks its centre.
press() {
  read_with "$root/tools/metadata-review-reader.py" "$work" "$@"
  xdotool mousemove $(head -n 1 "$work/step.txt") sleep 0.2 click 1
}

press menu "Library"
press named "Review Metadata…"
review_window() { xdotool search --onlyvisible --name '^Metadata Review$' | head -n 1; }
review_shown() { [ -n "$(review_window)" ]; }
until_true 30 review_shown || fail "the Library menu's Review Metadata… opened no Metadata Review window"
xdotool windowmove "$(review_window)" 0 0
review_placed() { xdotool getwindowgeometry --shell "$(review_window)" | grep -qx "Y=[0-9]\{1,2\}"; }
until_true 30 review_placed || fail "the Metadata Review window did not move to the top of the screen"
echo "the Library menu's Review Metadata… opened the Metadata Review window"

# The window scans by itself; the list shows when the scan is done.
press row "Trim whitespace"
read_with "$root/tools/metadata-review-reader.py" "$work" selected "Trim whitespace"
echo "a click selected the first Trim whitespace finding"
press button "Apply to library and files"
stored() { [ -n "$(query "SELECT id FROM metadata_patch_audit;")" ]; }
until_true 60 stored || fail "no audit row was stored after Apply to library and files"

row="$(query "SELECT track_id || '|' || source || '|' || requested_embedded_file_write FROM metadata_patch_audit;")"
track="${row%%|*}"
[ "$row" = "$track|metadata_review_finding|trim|$track|1" ] || fail "sqlite3 reads the audit row '$row'"
echo "sqlite3 reads the audit row $row"
path="$(query "SELECT path FROM tracks WHERE id = $track;")"
title="$(query "SELECT title FROM tracks WHERE id = $track;")"
case "$title" in "Song "[123]) ;; *) fail "the index holds the title '$title'" ;; esac
file_title() { /usr/bin/python3 -c 'import sys, mutagen; print(repr(mutagen.File(sys.argv[1], easy=True)["title"][0]))' "$path"; }
file_fixed() { [ "$(file_title)" = "'$title'" ]; }
until_true 60 file_fixed || fail "mutagen reads the title '$(file_title)' from $path, not '$title'"
echo "mutagen reads the trimmed title '$title' from ${path##*/}"

press button "Apply low-risk + files"
bulk() { [ -n "$(query "SELECT id FROM metadata_patch_audit WHERE source = 'metadata_review_apply_low_risk' AND requested_embedded_file_write = 1;")" ]; }
until_true 60 bulk || fail "Apply low-risk + files stored no metadata_review_apply_low_risk batch with the write flag"
files_trimmed() { ! titles | grep -q -e " '\$" -e "^' "; }
until_true 60 files_trimmed || fail "mutagen still reads padded titles: $(titles | tr '\n' ' ')"
echo "Apply low-risk + files left no padded title in any file: $(titles | tr '\n' ' ')"

kill "$kavro_pid"
wait "$kavro_pid" 2>/dev/null || true
kavro_pid=""
echo "PASS metadata review: Review Metadata… from the Library menu, a finding applied to the library and its file, then every low-risk fix written into the files"
