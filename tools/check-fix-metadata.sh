#!/usr/bin/env bash
# End-to-end check of the Fix metadata window under real input: on a private X server (Xvfb) with
# openbox, a private session bus (dbus-run-session) and a private accessibility bus, the real kavro
# opens a small demo library whose MP3 and M4A files carry tag faults planted by mutagen
# (make-demo-library.py --faults), with tag writes into files allowed. xdotool clicks Home's "Fix
# metadata", then Analyze, then the first row's Fix; in the preflight sheet it ticks "Write matching
# tags into audio files" and clicks Fix. sqlite3 then reads one audit row with the source
# "metadata_fix_suggested|ui_agg_track|<id>" and the write flag, and mutagen reads the fixed album
# title from that track's file. Then a section's "Review album…" opens the album review, whose
# "Apply all N suggested patches" (write box ticked) stores one batch of N rows that mutagen reads
# back from the files; the banner's "View change…" opens "Recent metadata changes" on that batch,
# and "Restore library index…" puts the old values back in the index (sqlite3 reads the
# "revert:<id>" batch) while the files keep the new tags. Where to click comes from
# tools/fix-metadata-reader.py (AT-SPI); every wait is on a state. Runs with a private home; stops
# everything it started on every path.
# Usage: tools/check-fix-metadata.sh [BUILD_DIR] (default build/).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
launcher=/usr/libexec/at-spi-bus-launcher

. "$root/tools/private-desktop.sh"
check_fail "fix metadata" reader kavro
check_needs "$build/kavro" "$build/tools/library-seed/kavro-library-seed" "$launcher" Xvfb openbox \
  wmctrl xdotool dbus-run-session ffmpeg sqlite3 python3-pyatspi python3-mutagen
check_in_private_bus KAVRO_FIX_METADATA_CHECK_BUS

. "$root/tools/poll.sh"
. "$root/tools/fix-metadata-press.sh"
check_workdir reader_pid kavro_pid wm_pid launcher_pid xvfb_pid

# Six albums: MP3 (0) and M4A (2) tagged with edition and format notes after their album title.
/usr/bin/python3 "$root/tools/make-demo-library.py" --faults "$work/music" 6 >"$work/demo.log" 2>&1 \
  || { cat "$work/demo.log"; fail "making the demo library failed"; }
planted="$(/usr/bin/python3 - "$work/music" <<'PY'
import glob, sys
import mutagen
found = []
for path in sorted(glob.glob(sys.argv[1] + "/*/*")):
    tags = mutagen.File(path, easy=True)
    if tags and any("(Deluxe Edition)" in v for v in tags.get("album", [])):
        found.append(path.rsplit(".", 1)[1])
print(" ".join(sorted(set(found))))
PY
)"
[ "$planted" = "m4a mp3" ] || fail "mutagen finds faults planted in '$planted' files, not in M4A and MP3"

start_a11y_desktop "$work" 951 1000
seed_private_settings "libraryMetadataAllowWritingTagsToFiles=true:bool"
"$build/tools/library-seed/kavro-library-seed" "$work/music" >"$work/seed.log" 2>&1 || { cat "$work/seed.log"; fail "seeding the library failed"; }
database="$(sed -n 's/^indexed .* into //p' "$work/seed.log" | sed 's|^file://||')"
[ -f "$database" ] || fail "the seeded library file is not at '$database'"
query() { sqlite3 -batch "$database" "$1"; }

start_kavro_window "$build" "$work"

open_fix_metadata
echo "Home's Fix metadata opened the Fix Metadata window"

press button "Analyze"
press rowfix
sheet_shown() { xdotool search --onlyvisible --name '^Apply fix$' >/dev/null; }
until_true 30 sheet_shown || fail "a row's Fix showed no preflight sheet"
press button "Write matching tags into audio files (when supported)"
press button "Fix"
# A screen reader reviewing the window while the fix lands and the quiet rescan rebuilds the
# sections: six walks of the whole tree, and Kavro stays up.
read_with "$root/tools/fix-metadata-reader.py" "$work" walks 6
kill -0 "$kavro_pid" 2>/dev/null || fail "Kavro died while the tree was walked after a row's Fix"
echo "six accessibility walks after a row's Fix read $(tail -n 1 "$work/step.txt") nodes; Kavro is still running"
stored() { [ -n "$(query "SELECT id FROM metadata_patch_audit;")" ]; }
until_true 60 stored || fail "no audit row was stored after Fix"
read_with "$root/tools/fix-metadata-reader.py" "$work" walks 6
kill -0 "$kavro_pid" 2>/dev/null || fail "Kavro died while the tree was walked during the rescan after a row's Fix"

row="$(query "SELECT track_id || '|' || source || '|' || requested_embedded_file_write FROM metadata_patch_audit;")"
track="${row%%|*}"
[ "$row" = "$track|metadata_fix_suggested|ui_agg_track|$track|1" ] || fail "sqlite3 reads the audit row '$row'"
echo "sqlite3 reads the audit row $row"
path="$(query "SELECT path FROM tracks WHERE id = $track;")"
album="$(query "SELECT album FROM tracks WHERE id = $track;")"
case "$album" in *Deluxe*|*FLAC*|"") fail "the index still holds the album '$album'" ;; esac
file_album() { /usr/bin/python3 -c 'import sys, mutagen; print(mutagen.File(sys.argv[1], easy=True)["album"][0])' "$path"; }
# The file is written after the index: wait for its tag to match.
file_fixed() { [ "$(file_album)" = "$album" ]; }
until_true 60 file_fixed || fail "mutagen reads the album '$(file_album)' from $path, not the fixed '$album'"
echo "mutagen reads the fixed album '$album' from ${path##*/}"

# The album review of an album still noted: every suggested patch of that album in one batch.
before="$(query "SELECT id || '|' || album FROM tracks ORDER BY id;")"
press review "(Deluxe Edition)"
review_shown() { xdotool search --onlyvisible --name '^Album review$' >/dev/null; }
until_true 30 review_shown || fail "Review album… showed no album review"
press button "Write matching tags to audio files (requires Settings → Metadata)"
press prefix "Apply all "
apply_name="$(head -n 1 "$work/step.txt")"
count="$(sed -n 's/^Apply all \([0-9][0-9]*\) suggested patch\(es\)\{0,1\}$/\1/p' <<<"$apply_name")"
[ -n "$count" ] || fail "the album review's apply button reads '$apply_name'"
review_stored() { [ -n "$(query "SELECT batch_id FROM metadata_patch_audit WHERE source = 'metadata_fix_album_review_batch';")" ]; }
until_true 60 review_stored || fail "no album review batch was stored after '$apply_name'"
batches="$(query "SELECT batch_id || '|' || COUNT(*) || '|' || MIN(requested_embedded_file_write) FROM metadata_patch_audit
                  WHERE source = 'metadata_fix_album_review_batch' GROUP BY batch_id;")"
batch="${batches%%|*}"
[ "$batches" = "$batch|$count|1" ] || fail "sqlite3 reads the album review batches '$batches', not one of $count rows with file writes"
echo "sqlite3 reads one album review batch of $count audit row(s) with file writes"
reviewed="$(query "SELECT track_id FROM metadata_patch_audit WHERE batch_id = '$batch' ORDER BY track_id;")"
old_album() { sed -n "s/^$1|//p" <<<"$before"; }
index_album() { query "SELECT album FROM tracks WHERE id = $1;"; }
file_album_of() { /usr/bin/python3 -c 'import sys, mutagen; print(mutagen.File(sys.argv[1], easy=True)["album"][0])' "$(query "SELECT path FROM tracks WHERE id = $1;")"; }
# Each file is written after the index; at least one album changed.
changed=0
declare -A new_albums
for id in $reviewed; do
  new="$(index_album "$id")"
  written() { [ "$(file_album_of "$id")" = "$new" ]; }
  until_true 60 written || fail "mutagen reads the album '$(file_album_of "$id")' from track $id's file, not the new '$new'"
  [ "$new" != "$(old_album "$id")" ] && changed=$((changed + 1))
  new_albums[$id]="$new"
done
[ "$changed" -gt 0 ] || fail "the album review changed no album"
echo "mutagen reads the new albums of the $count reviewed files ($changed changed)"

# The banner names the batch: "View change…" opens the history on it.
press button "View change…"
history_shown() { xdotool search --onlyvisible --name '^Recent metadata changes$' >/dev/null; }
until_true 30 history_shown || fail "View change… opened no Recent metadata changes window"
xdotool windowmove "$(xdotool search --onlyvisible --name '^Recent metadata changes$' | head -n 1)" 0 0
read_with "$root/tools/fix-metadata-reader.py" "$work" named "Tracks changed ($count)"
read_with "$root/tools/fix-metadata-reader.py" "$work" named "$count tracks · library index updated"
echo "View change… opened Recent metadata changes on the album review batch"

press button "Restore library index…"
press button "Restore library index"
restored() { [ -n "$(query "SELECT batch_id FROM metadata_patch_audit WHERE source = 'revert:$batch';")" ]; }
until_true 60 restored || fail "no revert:$batch batch was stored after the restore"
for id in $reviewed; do
  [ "$(index_album "$id")" = "$(old_album "$id")" ] || fail "the index holds '$(index_album "$id")' for track $id after the restore, not '$(old_album "$id")'"
  [ "$(file_album_of "$id")" = "${new_albums[$id]}" ] || fail "the restore changed track $id's file: mutagen reads '$(file_album_of "$id")'"
done
echo "sqlite3 reads the revert:$batch batch and the old albums back; mutagen reads the new albums still in the files"

kill "$kavro_pid"
wait "$kavro_pid" 2>/dev/null || true
kavro_pid=""
echo "PASS fix metadata: a row's Fix and an album review stored audited fixes written into the files; the history restored the index only"
