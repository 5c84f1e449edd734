#!/usr/bin/env bash
# The analysis on a correct library proposes nothing, and on planted faults proposes their fixes:
# tools/make-fix-loop-library.py makes "My Music" (bands with "&" and "and" in Artist/YYYY - Album
# folders, a duet, flagged and unflagged Various Artists compilations, two albums of one title,
# a two-disc album, loose singles) and "Faults" (one planted fault per file). kavro-folder-audit
# --patches, which reads as the indexer does, must print no PATCH line for My Music and at least
# one for every planted file (a FINDS line for the duplicate track number); the library seeded from My Music (kavro-library-seed) must hold,
# by sqlite3, the title, artist, album, year and track number the audit read for every file, and one
# artist for a band named with "&" in its own folder, two for a duet under its first artist. Then
# the real kavro opens that library on a private X server with a private accessibility bus, and
# Fix metadata's Analyze (clicked with xdotool where tools/fix-metadata-reader.py finds it) must
# end on "No issues found", as must Metadata Review, with no track row (sqlite3) or
# file (diff -r against a copy) changed; its MusicBrainz lookups go to a loopback stand-in
# (tools/musicbrainz-peer.py) that drops every connection ("Correct year / release date" ticked, so the
# correct tracks are eligible), and the window must say they are unreachable. Stops everything it started on every path.
# Usage: tools/check-metadata-fix-loop.sh [BUILD_DIR] (default build/).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
audit="$build/tools/folder-audit/kavro-folder-audit"
seed="$build/tools/library-seed/kavro-library-seed"

launcher=/usr/libexec/at-spi-bus-launcher

. "$root/tools/private-desktop.sh"
check_fail "metadata fix loop" reader kavro
check_needs "$audit" "$seed" "$build/kavro" "$launcher" ffmpeg sqlite3 Xvfb openbox wmctrl xdotool \
  dbus-run-session python3-pyatspi python3-mutagen
check_in_private_bus KAVRO_FIX_LOOP_CHECK_BUS

. "$root/tools/poll.sh"
. "$root/tools/fix-metadata-press.sh"
check_workdir reader_pid kavro_pid peer_pid wm_pid launcher_pid xvfb_pid
/usr/bin/python3 "$root/tools/make-fix-loop-library.py" "$work" >"$work/planted.txt" || fail "making the library failed"
music="$work/My Music"

# The correct library: nothing to change.
"$audit" --patches "$music" >"$work/correct.txt" || fail "kavro-folder-audit failed on My Music"
if grep -q '^PATCH' "$work/correct.txt"; then
  grep '^PATCH' "$work/correct.txt" | cut -f2- | sed "s|$music/||" | head -n 20
  fail "the analysis would change $(grep -c '^PATCH' "$work/correct.txt") value(s) of the correct library"
fi
echo "kavro-folder-audit --patches proposes no change to the $(grep -c '^PERTRACK	[0-9]' "$work/correct.txt") correct files"

# Every planted fault is found and given a fix; a duplicate track number is shown without one (only
# the file name names another number, and a file name never outranks a tag).
"$audit" --patches "$work/Faults" >"$work/faults.txt" || fail "kavro-folder-audit failed on Faults"
while IFS=$'\t' read -r fault path; do
  if [ "$fault" = "duplicate track number" ]; then
    grep -qxF "FINDS	duplicateTrackNumberInAlbum	$work/Faults/$path" "$work/faults.txt" \
      || fail "no finding names the planted $fault in $path"
    continue
  fi
  cut -f3 <(grep '^PATCH' "$work/faults.txt") | grep -qxF "$work/Faults/$path" \
    || fail "no PATCH line fixes the planted $fault in $path"
done <"$work/planted.txt"
echo "kavro-folder-audit --patches finds each of the $(wc -l <"$work/planted.txt") planted faults, with a fix where a second witness backs it"

# The audit reads what indexing stores.
start_a11y_desktop "$work" 1101 1150
"$seed" "$music" >"$work/seed.log" 2>&1 || { cat "$work/seed.log"; fail "seeding the library failed"; }
database="$(sed -n 's/^indexed .* into //p' "$work/seed.log" | sed 's|^file://||')"
[ -f "$database" ] || fail "the seeded library file is not at '$database'"
# path, title, artist, album, year, track number
grep '^PERTRACK	[0-9]' "$work/correct.txt" | awk -F'\t' -v OFS='\t' '{print $3, $4, $5, $6, $7, $10}' | sort >"$work/audited.tsv"
sqlite3 -batch -separator $'\t' "$database" \
  "SELECT path, title, artist, album, IFNULL(year, ''), IFNULL(track_number, '') FROM tracks;" | sort >"$work/stored.tsv"
diff "$work/audited.tsv" "$work/stored.tsv" >"$work/diff.txt" || { sed "s|$music/||" "$work/diff.txt" | head -n 20; fail "the audit and the library read the files differently"; }
echo "sqlite3 reads in the seeded library what the audit read for all $(wc -l <"$work/stored.tsv") files"
# A band named with "&" in its own folder stays one artist; the duet under its first artist's folder is two.
artists_of() { sqlite3 -batch "$database" "SELECT DISTINCT json_extract(canonical_tags, '\$.artists') FROM tracks WHERE artist = '$1';"; }
[ "$(artists_of 'Signal & Sorrow')" = '["Signal & Sorrow"]' ] \
  || fail "sqlite3 reads the artists of 'Signal & Sorrow' as $(artists_of 'Signal & Sorrow'), not the one band"
[ "$(artists_of 'Ada Lune & Ben Marr')" = '["Ada Lune","Ben Marr"]' ] \
  || fail "sqlite3 reads the artists of 'Ada Lune & Ben Marr' as $(artists_of 'Ada Lune & Ben Marr'), not the two"
echo "sqlite3 reads one artist for the band 'Signal & Sorrow' and two for the duet 'Ada Lune & Ben Marr'"

# The running app's Analyze on the same library proposes nothing either, and changes no row or file.
cp -a "$music" "$work/pristine"
rows() { sqlite3 -batch "$database" "SELECT * FROM tracks ORDER BY id;"; }
rows >"$work/rows-before.txt"
# MusicBrainz lookups on, against a loopback stand-in of the service that drops every connection unanswered.
/usr/bin/python3 -c 'import json, sys; json.dump({"sequence": [{"drop": True}] * 500}, open(sys.argv[1], "w"))' \
  "$work/musicbrainz.json"
/usr/bin/python3 "$root/tools/musicbrainz-peer.py" --port-file "$work/musicbrainz.port" --log "$work/musicbrainz.jsonl" \
  --script "$work/musicbrainz.json" &
peer_pid=$!
until_true 20 test -s "$work/musicbrainz.port" || fail "the MusicBrainz stand-in did not start"
seed_private_settings "servicesMusicBrainzLookupEnabled=true:bool" \
  "musicBrainzServiceBaseURL=http://127.0.0.1:$(cat "$work/musicbrainz.port"):string"
start_kavro_window "$build" "$work"
open_fix_metadata
# A correct library has no gap to fill: a correction rule makes its tracks eligible for lookups.
press button "Correct year / release date"
press button "Analyze"
read_with "$root/tools/fix-metadata-reader.py" "$work" named "No issues found"
echo "Fix metadata's Analyze on the running app ends on \"No issues found\""
read_with "$root/tools/fix-metadata-reader.py" "$work" text "MusicBrainz is unreachable right now."
[ "$(wc -l <"$work/musicbrainz.jsonl")" -ge 5 ] || fail "the stand-in saw $(wc -l <"$work/musicbrainz.jsonl") lookups, not the five that pause them"
echo "the lookups the stand-in dropped ($(wc -l <"$work/musicbrainz.jsonl") requests) leave \"$(cat "$work/step.txt")\""

# Metadata Review shows no finding of the library either.
wmctrl -c 'Fix Metadata'
fix_gone() { [ -z "$(fix_window)" ]; }
until_true 30 fix_gone || fail "the Fix Metadata window did not close"
read_with "$root/tools/metadata-review-reader.py" "$work" menu "Library"
xdotool mousemove $(head -n 1 "$work/step.txt") sleep 0.2 click 1
read_with "$root/tools/metadata-review-reader.py" "$work" named "Review Metadata…"
xdotool mousemove $(head -n 1 "$work/step.txt") sleep 0.2 click 1
review_shown() { xdotool search --onlyvisible --name '^Metadata Review$' >/dev/null; }
until_true 30 review_shown || fail "the Library menu's Review Metadata… opened no Metadata Review window"
read_with "$root/tools/metadata-review-reader.py" "$work" named "No issues found"
echo "Metadata Review shows \"No issues found\""
rows | diff -q "$work/rows-before.txt" - >/dev/null || fail "Analyze or the review changed rows of the tracks table"
diff -r -q "$work/pristine" "$music" || fail "Analyze or the review changed files of the library"
echo "sqlite3 reads every track row as before, and every file is byte-equal to its copy (diff -r)"
echo "PASS metadata fix loop: nothing proposed on the correct library, every planted fault given a fix, audit and library agree"
