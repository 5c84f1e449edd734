#!/usr/bin/env bash
# A real library file for the salvage fuzzer: the tag fixtures indexed by the app's own code
# (kavro-library-seed), ratings, a playlist, plays and analysis written by it (library-recovery-probe
# populate), and 400 more tracks, every 25th with a comment long enough for overflow pages.
# Usage: make-salvage-corpus.sh SEEDER PROBE TAG_FIXTURES OUT
set -euo pipefail
seeder="$1" probe="$2" fixtures="$3" out="$4"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/music" "$work/home"
find "$fixtures" -maxdepth 1 -type f \( -name '*.mp3' -o -name '*.m4a' -o -name '*.flac' -o -name '*.aiff' -o -name '*.wav' -o -name '*.ogg' \) \
  -exec cp {} "$work/music/" \;
HOME="$work/home" XDG_DATA_HOME="$work/home/data" XDG_CONFIG_HOME="$work/home/config" "$seeder" "$work/music" >"$work/seed.log" 2>&1 \
  || { cat "$work/seed.log"; exit 1; }
database="$(sed -n 's/^indexed .* into //p' "$work/seed.log" | sed 's|^file://||')"
HOME="$work/home" XDG_DATA_HOME="$work/home/data" XDG_CONFIG_HOME="$work/home/config" "$probe" populate "$database" >/dev/null
sqlite3 "$database" "
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400)
INSERT INTO tracks (path, title, artist, album, duration_seconds, library_folder_id, canonical_tags)
SELECT '$work/music/copy-' || i || '.mp3', 'Copy ' || i, 'Artist ' || (i % 17), 'Album ' || (i % 40), 200,
       (SELECT min(id) FROM library_folders),
       json_object('comment', CASE WHEN i % 25 = 0 THEN replace(hex(zeroblob(3000)), '00', 'lyric ') ELSE 'short' END,
                   'artists', json_array(), 'genres', json_array(), 'performers', json_array())
FROM n;
PRAGMA wal_checkpoint(TRUNCATE);" >/dev/null
cp "$database" "$out"
echo "corpus: $(sqlite3 "$out" 'PRAGMA page_count') pages, $(sqlite3 "$out" 'SELECT count(*) FROM tracks') tracks"
