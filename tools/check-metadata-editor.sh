#!/usr/bin/env bash
# End-to-end check of the tag editor sheet with real input: on a private X server with openbox, a
# private session bus (dbus-run-session) and a private accessibility bus, the real kavro opens a
# library of one album in an MP3 and an M4A file with file tag writes allowed. tools/metadata-editor-
# reader.py finds the controls (AT-SPI) and xdotool drives them: a Songs row's menu, "Edit Track
# Metadata…", a new title and year for each track (the carousel's next), "Also write tags to audio
# files", Return; sqlite3 shows one context_menu_edit batch and the new titles, mutagen reads title
# and year from both files. Then the album menu's "Edit Album Metadata…", a 1024x768 PNG chosen in
# the cover's file dialog, Return: ffprobe finds an attached picture 512 wide in both files.
# Runs with a private home; stops everything on every path.
# Usage: tools/check-metadata-editor.sh [BUILD_DIR] (default build/).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
launcher=/usr/libexec/at-spi-bus-launcher

. "$root/tools/private-desktop.sh"
check_fail "metadata editor" kavro
check_needs "$build/kavro" "$build/tools/library-seed/kavro-library-seed" "$launcher" Xvfb openbox \
  wmctrl xdotool dbus-run-session sqlite3 ffmpeg ffprobe convert python3-pyatspi python3-mutagen
check_in_private_bus KAVRO_METADATA_EDITOR_CHECK_BUS

. "$root/tools/poll.sh"
check_workdir reader_pid kavro_pid launcher_pid wm_pid xvfb_pid

# One album, one MP3 and one M4A, tagged by mutagen; the cover to choose lies outside the library.
music="$work/music/Check Band/Check Record"
mkdir -p "$music"
ffmpeg -v error -f lavfi -i "sine=frequency=440:duration=1" -c:a libmp3lame -b:a 96k "$music/01.mp3"
ffmpeg -v error -f lavfi -i "sine=frequency=550:duration=1" -c:a aac -b:a 96k "$music/02.m4a"
/usr/bin/python3 - "$music" <<'PY'
import sys
import mutagen
for number, name in ((1, "01.mp3"), (2, "02.m4a")):
    audio = mutagen.File("%s/%s" % (sys.argv[1], name), easy=True)
    if audio.tags is None:
        audio.add_tags()
    audio.update({"title": "Check %d" % number, "artist": "Check Band", "album": "Check Record",
                  "tracknumber": str(number), "date": "2001"})
    audio.save()
PY
convert -size 1024x768 gradient:navy-orange "$work/cover.png"

start_private_desktop "$work" 251 300 --a11y || fail "$desktop_failure"
seed_private_settings "libraryMetadataAllowWritingTagsToFiles=true:bool"

"$build/tools/library-seed/kavro-library-seed" "$work/music" >"$work/seed.log" 2>&1 || { cat "$work/seed.log"; fail "seeding the library failed"; }
database="$(sed -n 's/^indexed .* into //p' "$work/seed.log" | sed 's|^file://||')"
[ -f "$database" ] || fail "the seeded database '$database' is not there"

start_kavro_window "$build" "$work" --unsized
drive() {
  /usr/bin/python3 "$root/tools/metadata-editor-reader.py" "$@" >"$work/reader.log" 2>&1 &
  reader_pid=$!
  if ! wait "$reader_pid"; then
    reader_pid=""
    cat "$work/reader.log"; fail "the editor could not be driven ($1)"
  fi
  reader_pid=""
  cat "$work/reader.log"
}

# Both tracks renamed in one save.
drive track Kavro 2024 "Edited One" "Edited Two"
titles() { sqlite3 "$database" "SELECT title FROM tracks ORDER BY title;" | tr '\n' '|'; }
renamed() { [ "$(titles)" = "Edited One|Edited Two|" ]; }
until_true 20 renamed || fail "the library holds '$(titles)', not the two new titles"
batches="$(sqlite3 "$database" "SELECT COUNT(DISTINCT batch_id) || ' ' || GROUP_CONCAT(DISTINCT source) FROM metadata_patch_audit;")"
[ "$batches" = "1 context_menu_edit" ] || fail "the audit holds '$batches', not one context_menu_edit batch"
file_tags() {
  /usr/bin/python3 - "$music" <<'PY'
import sys
import mutagen
for name in ("01.mp3", "02.m4a"):
    audio = mutagen.File("%s/%s" % (sys.argv[1], name), easy=True)
    print("%s %s %s" % (name, audio.get("title", ["?"])[0], audio.get("date", ["?"])[0]))
PY
}
written() { [ "$(file_tags | awk '{print $2, $3, $4}' | sort | tr '\n' '|')" = "Edited One 2024|Edited Two 2024|" ]; }
until_true 20 written || fail "the files hold: $(file_tags | tr '\n' ';')"

# A new cover for the album, chosen in the file dialog, reaches both files at 512 wide.
drive album Kavro "Check Record" "$work/cover.png"
picture_width() {
  ffprobe -v error -select_streams v -show_entries stream=width:stream_disposition=attached_pic -of csv=p=0 "$1" | head -n 1
}
covered() { [ "$(picture_width "$music/01.mp3")" = "512,1" ] && [ "$(picture_width "$music/02.m4a")" = "512,1" ]; }
until_true 30 covered || fail "attached pictures: mp3 '$(picture_width "$music/01.mp3")', m4a '$(picture_width "$music/02.m4a")'"

# Quitting with the album's sheet still open: SIGTERM ends kavro (an open sheet does not hold it).
kill "$kavro_pid"
kavro_gone() { local state; state="$(ps -o stat= -p "$kavro_pid" 2>/dev/null)" || return 0; [ "${state:0:1}" = Z ]; }
until_true 15 kavro_gone || fail "SIGTERM did not end kavro while the editor sheet was open"
wait "$kavro_pid" 2>/dev/null || true
kavro_pid=""
echo "PASS metadata editor: one context_menu_edit batch renamed both tracks, mutagen reads the titles and 2024 from the MP3 and the M4A, and the chosen 1024x768 cover is embedded 512 wide in both"
