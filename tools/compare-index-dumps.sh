#!/usr/bin/env bash
# What two builds' indexers store for the same folder, compared: a folder of tagged files
# (tools/make-tag-fixtures.py --library, a few of them unreadable) is indexed by each build's
# kavro-index-folder into a library of its own, as a first scan, a rescan of the unchanged files
# and a scan after a few files changed (touched, retagged, cut short); after each, sqlite3 dumps every tracks column, the track_analysis status and fingerprint,
# the browse keys by name, the full-text index's own terms (fts5vocab) and its integrity check, ids
# and times aside, and the dumps of the two builds must be equal. On a difference the first lines
# of the diff and the folder's size are printed; KAVRO_DUMP_KEEP=1 keeps the work folder.
# Usage: tools/compare-index-dumps.sh NEW_BUILD_DIR OLD_BUILD_DIR [FILES] (default 600 files).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
new_tool="$(cd "$1" && pwd)/tools/index-folder/kavro-index-folder"
old_tool="$(cd "$2" && pwd)/tools/index-folder/kavro-index-folder"
files="${3:-600}"
for needed in "$new_tool" "$old_tool"; do
  [ -x "$needed" ] || { echo "compare-index-dumps: missing $needed" >&2; exit 2; }
done
work="$(mktemp -d)"
trap '[ -n "${KAVRO_DUMP_KEEP:-}" ] && echo "kept $work" || rm -rf "$work"' EXIT
/usr/bin/python3 "$root/tools/make-tag-fixtures.py" --library "$work/Music" "$files" 6 >/dev/null

# The library's contents with the row ids replaced by what they stand for (a path, a name).
dump() {
  sqlite3 -batch -cmd ".timeout 10000" "$1" <<'SQL'
.mode list
.separator " | "
SELECT 'track', t.path, t.title, t.artist, t.album, t.duration_seconds, t.track_number, t.disc_number, t.year, t.genre,
       t.composer, t.play_count, t.rating, f.path_prefix, t.canonical_tags, t.browse_album_display_artist,
       o.path, t.import_encoding_profile_json
FROM tracks AS t LEFT JOIN library_folders AS f ON f.id = t.library_folder_id LEFT JOIN tracks AS o ON o.id = t.origin_track_id
ORDER BY t.path;
SELECT 'analysis', t.path, a.status, a.file_fingerprint, a.analysis_version
FROM track_analysis AS a JOIN tracks AS t ON t.id = a.track_id ORDER BY t.path;
SELECT 'analysis without a track', COUNT(*) FROM track_analysis WHERE track_id NOT IN (SELECT id FROM tracks);
SELECT 'browse', t.path, ba.name, bal.title, bala.name
FROM tracks AS t LEFT JOIN browse_artists AS ba ON ba.id = t.browse_artist_id
LEFT JOIN browse_albums AS bal ON bal.id = t.browse_album_id LEFT JOIN browse_artists AS bala ON bala.id = bal.browse_artist_id
ORDER BY t.path;
SELECT 'browse artist', name FROM browse_artists ORDER BY name;
SELECT 'browse album', a.name, b.title FROM browse_albums AS b JOIN browse_artists AS a ON a.id = b.browse_artist_id ORDER BY a.name, b.title;
CREATE VIRTUAL TABLE temp.terms USING fts5vocab(main, 'tracks_fts', 'instance');
SELECT 'term', t.path, v.col, v.offset, v.term FROM temp.terms AS v JOIN tracks AS t ON t.id = v.doc ORDER BY t.path, v.col, v.offset;
INSERT INTO tracks_fts(tracks_fts) VALUES('integrity-check');
SELECT 'fts rows', COUNT(*) FROM tracks_fts_docsize;
PRAGMA integrity_check;
SQL
}

# scan STEP: each build's scan of the folder as it is now, and its dump.
scan() {
  for side in new old; do
    tool="${side}_tool"
    "${!tool}" "$work/$side.sqlite" "$work/Music" >"$work/$side-$1.log" 2>"$work/$side-$1.err"
    dump "$work/$side.sqlite" >"$work/$side-$1.dump"
  done
}
scan first
scan rescan
# A few files changed since (a new modification time, one retagged, one cut short): their rows and
# analysis rows go through the changed-file path.
mapfile -t changed < <(find "$work/Music" -type f \( -name '*.mp3' -o -name '*.flac' \) | sort | head -n 6)
touch -d '2001-02-03 04:05:06' "${changed[0]}" "${changed[1]}"
/usr/bin/python3 -c 'import mutagen, sys; f = mutagen.File(sys.argv[1], easy=True); f["title"] = "Retitled"; f.save()' "${changed[2]}"
truncate -s 700 "${changed[3]}"
scan changed
status=0
for step in first rescan changed; do
  if ! cmp -s "$work/new-$step.dump" "$work/old-$step.dump"; then
    echo "compare-index-dumps: the $step pass over $files files stores something else:"
    diff "$work/old-$step.dump" "$work/new-$step.dump" | head -n 40
    status=1
  else
    echo "compare-index-dumps: $step pass over $files files: $(grep -c '^track ' "$work/new-$step.dump") tracks, $(cat "$work/new-$step.log"), dumps equal"
  fi
done
exit "$status"
