#!/usr/bin/env bash
# A correct library stays as it is. tools/make-correct-library.py makes, from a seed, a library of
# 60-100 MP3, M4A, FLAC and Ogg files tagged correctly throughout, from naming classes the analysis
# has misread (band names joined with "&", "and", "+", "/", ",", "vs.", "with", " x "; titles with
# " - ", numbers, years, brackets, "Part", "Vol."; numeric artists; compilations flagged with and
# without album artist; multi-disc albums and box sets; classical credits; remixes; a guest in a
# band's folder; non-Latin names; both folder layouts), and the same library with one planted
# fault per album. tools/correct-library-audit.py runs kavro-folder-audit --patches on each seed:
# no fix may be proposed for automatic use, none of artist, artists, album artist, album, title,
# track, disc or year at any risk (but a catalogue-kind album fix of an edition or format
# keyword), and each planted fault a local rule covers must be found; it prints the seed, the file
# and the PATCH line of a failure, and recall_<class>: found/planted. Then, for a few seeds, the
# real kavro on a private X server and accessibility bus, with "Automatically fix low-risk
# metadata after indexing" on and tag writes allowed, indexes the library again (Settings' "Clear
# library index…", "Re-scan all folders"), Metadata Review's "Apply low-risk + files" is pressed,
# and Fix Metadata's Analyze is pressed at the window's foot with MusicBrainz lookups to a
# loopback stand-in: Analyze and "Step 2 of 2 · MusicBrainz" stay in view (AT-SPI), also when it is
# pressed a second time (the repros run), and no section offers a fix. sqlite3 must then read no metadata_patch_audit row, every track as an index with
# the setting off stores it (kavro-library-seed), every flagged compilation as one browse album,
# the ten-artist "Night Reels" as one grid tile (AT-SPI), and every title, artist, album, year and
# genre as mutagen reads it from the file; every file is cmp-equal to its copy.
# The app part also takes the fixed library of releases users saw rewritten (app seed "repros",
# tools/make-grammar-library.py --repros). A seed replays alone: KAVRO_CORRECT_LIBRARY_SEEDS="17"
# (audited) and KAVRO_CORRECT_LIBRARY_APP_SEEDS (through the app); either "" leaves its part out.
# Stops everything it started on every path.
# Usage: tools/check-correct-library.sh [BUILD_DIR] (default build/).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
audit="$build/tools/folder-audit/kavro-folder-audit"
seeder="$build/tools/library-seed/kavro-library-seed"
launcher=/usr/libexec/at-spi-bus-launcher
seeds="${KAVRO_CORRECT_LIBRARY_SEEDS-$(seq -s ' ' 1 40)}"
app_seeds="${KAVRO_CORRECT_LIBRARY_APP_SEEDS-3 8 repros}"

. "$root/tools/private-desktop.sh"
check_fail "correct library" reader kavro
check_needs "$audit" "$seeder" "$build/kavro" "$launcher" ffmpeg sqlite3 cmp Xvfb openbox wmctrl xdotool \
  dbus-run-session python3-pyatspi python3-mutagen
check_in_private_bus KAVRO_CORRECT_LIBRARY_CHECK_BUS

. "$root/tools/poll.sh"
. "$root/tools/fix-metadata-press.sh"
check_workdir watchdog_pid reader_pid kavro_pid peer_pid wm_pid launcher_pid xvfb_pid
# A hard bound on the whole check: past it the check fails (and stops what it started).
limit="${KAVRO_CORRECT_LIBRARY_TIMEOUT:-480}"
trap 'fail "the check ran past its $limit s"' USR1
check_pid=$$
(sleep "$limit" & sleeper=$!; trap 'kill "$sleeper" 2>/dev/null; exit 0' TERM; wait "$sleeper" && kill -USR1 "$check_pid" 2>/dev/null) &
watchdog_pid=$!

# ---- Every seed through the audit ----
if [ -n "$seeds" ]; then
  # shellcheck disable=SC2086 # the seeds are separate arguments
  /usr/bin/python3 "$root/tools/correct-library-audit.py" "$audit" "$work/audit" $seeds | tee "$work/audit.txt" \
    || fail "the analysis proposes changes to a correct library, or misses a planted fault (lines above)"
fi

[ -n "$app_seeds" ] || { echo "PASS correct library: audited seeds $seeds"; exit 0; }

# ---- A few seeds through the running app ----
start_a11y_desktop "$work" 1151 1200
# MusicBrainz lookups go to a loopback stand-in: a dozen searches without a hit (paced 1.1 s apart,
# the lookup step lasts long enough to be read), then connections dropped unanswered, as in the fix-loop
# check, which pause them.
/usr/bin/python3 - "$work/musicbrainz.json" <<'PY'
import json, sys
miss = {"status": 200, "body": json.dumps({"created": "2024-01-01T00:00:00.000Z", "count": 0, "offset": 0, "recordings": []})}
gone = {"drop": True}
json.dump({"sequence": [miss] * 12 + [gone] * 500}, open(sys.argv[1], "w"))
PY
# read_bus MODE TEXT: a step of tools/library-files-reader.py (the main window's rows and buttons).
read_bus() { read_with "$root/tools/library-files-reader.py" "$work" "$1" "$2"; }
click_at() { xdotool mousemove $(tail -n 1 "$work/step.txt") sleep 0.2 click 1; }
# The track columns an index stores, by path (ids differ from one index to the next).
dump() {
  sqlite3 -batch -separator $'\t' "$database" "SELECT path, title, artist, album, IFNULL(year, ''), IFNULL(track_number, ''),
    IFNULL(disc_number, ''), IFNULL(genre, ''), IFNULL(composer, ''), IFNULL(canonical_tags, '') FROM tracks ORDER BY path;"
}
for seed in $app_seeds; do
  lib="$work/app-$seed"
  if [ "$seed" = repros ]; then
    /usr/bin/python3 "$root/tools/make-grammar-library.py" --repros "$lib"
  else
    /usr/bin/python3 "$root/tools/make-correct-library.py" "$seed" "$lib"
  fi
  music="$lib/Library"
  cp -a "$music" "$lib/pristine"
  stop_started "$kavro_pid" "$peer_pid"
  kavro_pid=""
  rm -rf "$XDG_DATA_HOME/Kavro" "$work/musicbrainz.port"
  # A stand-in of its own per seed: each Analyze meets the dozen searches first.
  /usr/bin/python3 "$root/tools/musicbrainz-peer.py" --port-file "$work/musicbrainz.port" --log "$work/musicbrainz.jsonl" \
    --script "$work/musicbrainz.json" &
  peer_pid=$!
  until_true 20 test -s "$work/musicbrainz.port" || fail "the MusicBrainz stand-in did not start"
  seed_private_settings "libraryMetadataAutoFixLowRiskAfterIndex=true:bool" "libraryMetadataAllowWritingTagsToFiles=true:bool" \
    "servicesMusicBrainzLookupEnabled=true:bool" "musicBrainzServiceBaseURL=http://127.0.0.1:$(cat "$work/musicbrainz.port"):string"
  # The index with the setting off, as the reference.
  "$seeder" "$music" >"$work/seed.log" 2>&1 || { cat "$work/seed.log"; fail "seed $seed: seeding the library failed"; }
  database="$(sed -n 's/^indexed .* into //p' "$work/seed.log" | sed 's|^file://||')"
  [ -f "$database" ] || fail "seed $seed: the seeded library file is not at '$database'"
  dump >"$lib/reference.tsv"
  rows="$(wc -l <"$lib/reference.tsv")"

  # Indexed again in the running app, the low-risk auto-fix on.
  start_kavro_window "$build" "$work"
  open_settings_window "$win"
  read_bus button Library
  click_at
  read_bus button "Clear library index…"
  click_at
  read_bus button "Delete $rows rows"
  click_at
  cleared() { [ "$(sqlite3 -batch "$database" "SELECT COUNT(*) FROM tracks")" = 0 ]; }
  until_true 60 cleared || fail "seed $seed: the clear left $(sqlite3 -batch "$database" "SELECT COUNT(*) FROM tracks") rows"
  scans="$(grep -c "metadata scan finished" "$work/kavro.log" || true)"
  read_bus button "Re-scan all folders"
  click_at
  rebuilt() { [ "$(sqlite3 -batch "$database" "SELECT COUNT(*) FROM tracks")" = "$rows" ]; }
  until_true 120 rebuilt || fail "seed $seed: the re-scan indexed $(sqlite3 -batch "$database" "SELECT COUNT(*) FROM tracks") of $rows files"
  # The auto-fix analyses the whole library once the indexing is done.
  auto_fixed() { [ "$(grep -c "metadata scan finished: .* for $rows tracks" "$work/kavro.log" || true)" -gt "$scans" ]; }
  until_true 120 auto_fixed || fail "seed $seed: the low-risk auto-fix after indexing never analysed the $rows tracks"
  wmctrl -c "Kavro Settings"
  settings_gone() { ! settings_window_shown; }
  until_true 30 settings_gone || fail "Settings did not close"
  echo "seed $seed: $rows files indexed again in the app with the low-risk auto-fix on"

  # Metadata Review's "Apply low-risk + files".
  read_with "$root/tools/metadata-review-reader.py" "$work" menu "Library"
  click_at
  read_with "$root/tools/metadata-review-reader.py" "$work" named "Review Metadata…"
  click_at
  review_shown() { xdotool search --onlyvisible --name '^Metadata Review$' >/dev/null; }
  until_true 30 review_shown || fail "the Library menu's Review Metadata… opened no Metadata Review window"
  press button "Apply low-risk + files"
  read_with "$root/tools/fix-metadata-reader.py" "$work" text "No low-risk auto-fixes to apply."
  wmctrl -c 'Metadata Review'
  review_gone() { ! review_shown; }
  until_true 30 review_gone || fail "the Metadata Review window did not close"
  echo "seed $seed: Metadata Review's Apply low-risk + files had nothing to apply"

  # Fix Metadata's Analyze pressed where it first comes into view, at the window's foot.
  open_fix_metadata
  press button "Correct year / release date"
  press button "Analyze"
  read_with "$root/tools/correct-library-reader.py" "$work" inview "Analyze" "Step 2 of 2 · MusicBrainz"
  echo "seed $seed: Analyze and \"Step 2 of 2 · MusicBrainz\" in view during the lookups ($(tr '\n' ';' <"$work/step.txt"))"
  read_with "$root/tools/fix-metadata-reader.py" "$work" text "MusicBrainz is unreachable right now."
  # Pressed a second time, Analyze and its progress stay in view as well.
  if [ "$seed" = repros ]; then
    press button "Analyze"
    read_with "$root/tools/correct-library-reader.py" "$work" inview "Analyze" "Step 2 of 2 · MusicBrainz · Connection issue"
    echo "seed $seed: the second Analyze and its progress in view during the lookups ($(tr '\n' ';' <"$work/step.txt"))"
    read_with "$root/tools/fix-metadata-reader.py" "$work" text "MusicBrainz is unreachable right now."
  fi
  read_with "$root/tools/correct-library-reader.py" "$work" none "Fix section"
  [ "$(cat "$work/step.txt")" = 0 ] || fail "seed $seed: Analyze offers $(cat "$work/step.txt") section(s) of fixes on a correct library"
  wmctrl -c 'Fix Metadata'
  fix_gone() { [ -z "$(fix_window)" ]; }
  until_true 30 fix_gone || fail "the Fix Metadata window did not close"

  # The flagged compilation of ten artists is one album: one tile, one browse album.
  if [ "$seed" != repros ]; then
    read_bus row Albums
    click_at
    read_with "$root/tools/correct-library-reader.py" "$work" tiles "Night Reels"
    [ "$(cat "$work/step.txt")" = 1 ] || fail "seed $seed: the Albums grid shows $(cat "$work/step.txt") tiles of Night Reels"
  fi
  split="$(sqlite3 -batch "$database" "SELECT album FROM tracks WHERE json_extract(canonical_tags, '\$.is_compilation') = 1
    GROUP BY album HAVING COUNT(DISTINCT browse_album_id) <> 1;")"
  [ -z "$split" ] || fail "seed $seed: sqlite3 reads flagged compilations over several browse albums: $split"

  audited="$(sqlite3 -batch "$database" "SELECT COUNT(*) FROM metadata_patch_audit;")"
  [ "$audited" = 0 ] || { sqlite3 -batch "$database" "SELECT source, track_id, applied_patch_json FROM metadata_patch_audit LIMIT 20;";
                         fail "seed $seed: sqlite3 reads $audited metadata_patch_audit rows"; }
  dump | diff "$lib/reference.tsv" - >"$work/rows.diff" || { sed "s|$music/||" "$work/rows.diff" | head -n 20;
                                                             fail "seed $seed: the tracks differ from an index with the setting off"; }
  diff -r -q "$lib/pristine" "$music" || fail "seed $seed: files of the correct library changed"
  /usr/bin/python3 "$root/tools/grammar-library-audit.py" --index-matches-files "$database" "$music" | sed "s|$music/||" \
    || fail "seed $seed: sqlite3 holds values the files do not (mutagen), lines above"
  echo "seed $seed: no audit row, the tracks as the setting off stores them,$([ "$seed" = repros ] || echo " Night Reels one tile,") every file cmp-equal"
done
echo "PASS correct library: audited seeds $seeds; through the running app: $app_seeds"
