#!/usr/bin/env bash
# Kavro Support's library actions end to end, read back with sqlite3: support-library-probe opens a
# library under a private data root, 1200 tracks and a user's playlist "stress · Run" are written
# into it, and the pane's "Seed ~1K" makes 1000 "Stress · " playlists of 5 entries and ratings 1-5
# cycling over the lowest track ids; the purge takes exactly the generated playlists and leaves the
# user's. Then the library file is damaged in place and the support reset replaces it: the
# library.sqlite.corrupt-* backup is byte-equal to the damaged file, PRAGMA integrity_check reads
# "ok" on the new one and the library opens again. The regular build refuses the repair with its
# sentence. Runs with a private home; removes everything on every path.
# Usage: tools/check-support-library.sh [BUILD_DIR] (default build/).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
probe="$build/tools/support-library-probe/support-library-probe"

. "$root/tools/private-desktop.sh"
check_fail support-library
check_needs "$probe" sqlite3 dd cmp

check_workdir
use_private_home "$work"
export QT_QPA_PLATFORM=offscreen
data="$work/data"
mkdir -p "$data"

run() { "$probe" "$1" "$data" >"$work/$1.out" 2>"$work/$1.err" || { cat "$work/$1.err"; fail "$1 failed"; }; }
field() { sed -n "s/^$1: //p" "$work/$2.out"; }
q() { sqlite3 "$db" "$1"; }

run open
db="$(field database open)"
[ -f "$db" ] || fail "the probe opened no library file ('$db')"
q "INSERT INTO library_folders (path_prefix, bookmark_data, label, sort_order, is_visible) VALUES ('/music', x'00', 'Music', 0, 1);
   WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1200)
   INSERT INTO tracks (path, title, artist, album, duration_seconds, library_folder_id, canonical_tags)
   SELECT '/music/' || i || '.flac', 'Song ' || i, 'Artist ' || (i / 40), 'Album ' || (i / 8), 180, 1, '{}' FROM n;
   INSERT INTO playlists (name, created_at, sort_order) VALUES ('stress · Run', datetime('now'), 0);"
user_playlist="$(q "SELECT id FROM playlists WHERE name = 'stress · Run'")"
[ -n "$user_playlist" ] || fail "the user's playlist was not written"

run seed
echo "seed: $(field result seed)"
[ "$(q "SELECT COUNT(*) FROM playlists WHERE name LIKE 'Stress · %' AND name != 'stress · Run'")" = 1000 ] \
  || fail "expected 1000 stress playlists, found $(q "SELECT COUNT(*) FROM playlists WHERE substr(name, 1, 9) = 'Stress · '")"
entries="$(q "SELECT COUNT(*) FROM playlist_tracks pt JOIN playlists p ON p.id = pt.playlist_id WHERE substr(p.name, 1, 9) = 'Stress · '")"
[ "$entries" = 5000 ] || fail "expected 5000 stress playlist entries, found $entries"
# Ratings 1, 2, 3, 4, 5, 1, ... on the lowest ids, one per track.
bad_ratings="$(q "SELECT COUNT(*) FROM (SELECT id, rating, ROW_NUMBER() OVER (ORDER BY id) AS n FROM tracks WHERE rating IS NOT NULL AND rating > 0)
                  WHERE rating != ((n - 1) % 5) + 1")"
rated="$(q "SELECT COUNT(*) FROM tracks WHERE rating IS NOT NULL AND rating > 0")"
[ "$rated" = 1000 ] || fail "expected 1000 rated tracks, found $rated"
[ "$bad_ratings" = 0 ] || fail "$bad_ratings ratings break the 1-5 cycle in id order"
[ "$(q "SELECT MAX(id) FROM (SELECT id FROM tracks WHERE rating > 0)")" = "$(q "SELECT id FROM tracks ORDER BY id LIMIT 1 OFFSET 999")" ] \
  || fail "the ratings are not on the 1000 lowest ids"

run purge
echo "purge: $(field result purge)"
[ "$(q "SELECT COUNT(*) FROM playlists WHERE substr(name, 1, 9) = 'Stress · '")" = 0 ] || fail "stress playlists survived the purge"
[ "$(q "SELECT COUNT(*) FROM playlists WHERE id = $user_playlist AND name = 'stress · Run'")" = 1 ] || fail "the purge took the user's playlist"

# The regular build refuses.
run refuse
[ "$(field result refuse)" = "Library database repair is only available in Kavro Support." ] \
  || fail "the regular build answered '$(field result refuse)'"

# Damage: three pages of the tracks table overwritten in place, the write-ahead log folded first.
q "PRAGMA wal_checkpoint(TRUNCATE);" >/dev/null
page_size="$(q "PRAGMA page_size")"
for page in $(q "SELECT pageno FROM dbstat WHERE name = 'tracks' AND pagetype = 'leaf' ORDER BY pageno LIMIT 3 OFFSET 2"); do
  dd if=/dev/urandom of="$db" bs="$page_size" seek=$((page - 1)) count=1 conv=notrunc status=none
done
cp "$db" "$work/damaged"
run reset
[ "$(field succeeded reset)" = true ] || fail "the reset did not succeed: $(field result reset)"
[ "$(field ready reset)" = true ] || fail "the library did not open again after the reset"
backup="$(field backup reset)"
[ -f "$backup" ] || fail "the reset names no backup ('$backup')"
[[ "$(basename "$backup")" =~ ^library\.sqlite\.corrupt- ]] || fail "the backup is named '$(basename "$backup")'"
cmp -s "$backup" "$work/damaged" || fail "the backup differs from the damaged file"
[ "$(q "PRAGMA integrity_check")" = ok ] || fail "integrity after the reset reads '$(q "PRAGMA integrity_check" | head -n 3)'"
echo "reset: $(field result reset)"
echo "PASS support-library"
