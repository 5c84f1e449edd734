#!/usr/bin/env bash
# The library database's repair and replacement on real damage, read back with sqlite3: a seeded
# demo library is copied three times; three pages of one copy are overwritten in place (dd
# conv=notrunc) and another is cut to 60 % of its size; each is replaced by
# library-recovery-probe reset, after which PRAGMA integrity_check reads "ok", the
# library.sqlite.corrupt-* backup is byte-equal to the damaged file, and the page-damaged copy keeps
# the tracks whose pages survived. On the third copy the browse links are set to NULL; a repair
# keeps every tracks row, integrity reads "ok" and the health report is healthy. Copies whose root
# page of tracks, or of an empty table, is overwritten are replaced within 60 s keeping every track; a reset of a larger copy killed at 20 random moments leaves at the next launch
# either the finished library or the damaged file untouched with its backup named.
# Then the real kavro, on a private X server with private session and accessibility buses, starts
# on a library whose pages were overwritten: its window says in a sentence that the library is
# damaged and offers the recovery (read over AT-SPI) while the file stays byte for byte as it was;
# a click on Recover Library (xdotool) replaces it, keeps a byte-equal backup, and the tracks that
# survived show in Albums (a first click while another program has the file open is refused with a
# sentence on the card, and nothing is made, changed or removed: the file, its -wal and its clean-close mark); a recovery record left from a cut-short run is named on the card, and
# Ctrl+Q ends the app after the recovery. A replacement file no run of ours left beside the sound
# library, and one that is a link to a database outside, are set aside and named in a sentence at
# the next launch, the library kept with its -wal's commits and artwork, the outside file untouched.
# Runs with a private home; stops everything on every path.
# Usage: tools/check-library-recovery.sh [BUILD_DIR] (default build/).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
probe="$build/tools/library-recovery-probe/library-recovery-probe"
seeder="$build/tools/library-seed/kavro-library-seed"

launcher=/usr/libexec/at-spi-bus-launcher
. "$root/tools/private-desktop.sh"
check_fail library-recovery
check_needs "$probe" "$seeder" "$build/kavro" "$launcher" sqlite3 dd cmp truncate ffmpeg Xvfb xdotool \
  dbus-run-session sha256sum python3-pyatspi python3-mutagen
check_in_private_bus KAVRO_RECOVERY_CHECK_BUS

. "$root/tools/poll.sh"
check_workdir reader_pid kavro_pid launcher_pid xvfb_pid holder_pid
use_private_home "$work"

library="$(demo_library "$build" 48)"
"$seeder" "$library" >"$work/seed.log" 2>&1 || { cat "$work/seed.log"; fail "seeding the library failed"; }
seeded="$(sed -n 's/^indexed .* into //p' "$work/seed.log" | sed 's|^file://||')"
[ -f "$seeded" ] || fail "the seeded database '$seeded' is not there"
[ ! -e "$seeded-wal" ] || [ ! -s "$seeded-wal" ] || fail "the seeded database still has a write-ahead log"
total="$(sqlite3 "$seeded" "SELECT COUNT(*) FROM tracks")"
[ "$total" -ge 50 ] || fail "the seeded library has only $total tracks"
echo "seeded $total tracks"

# copy NAME: a copy of the seeded database alone in a folder of its own (a reset clears Artwork/ beside it).
copy() { mkdir -p "$work/$1"; cp "$seeded" "$work/$1/library.sqlite"; echo "$work/$1/library.sqlite"; }
integrity() { sqlite3 "$1" "PRAGMA integrity_check" 2>&1 | head -n 3; }
field() { sed -n "s/^$1: //p" "$2"; }

# reset_and_check DB: the replacement leaves a sound database and a byte-equal backup of the damage.
reset_and_check() {
  local db="$1" name="$2"
  cp "$db" "$work/$name.damaged"
  "$probe" reset "$db" >"$work/$name.out" 2>"$work/$name.err" || { cat "$work/$name.err"; fail "$name: the reset failed"; }
  [ "$(integrity "$db")" = ok ] || fail "$name: integrity after the reset reads '$(integrity "$db")'"
  [ "$(ls "$db".corrupt-* | grep -vc -- '-wal$')" = 1 ] || fail "$name: expected one backup, found: $(ls "$(dirname "$db")")"
  local backup
  backup="$(ls "$db".corrupt-* | grep -v -- '-wal$')"
  [[ "$(basename "$backup")" =~ ^library\.sqlite\.corrupt-[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}-[0-9]{2}-[0-9]{2}Z$ ]] \
    || fail "$name: the backup is named '$(basename "$backup")'"
  cmp -s "$backup" "$work/$name.damaged" || fail "$name: the backup differs from the damaged file"
  [ "$(field backup "$work/$name.out")" = "$backup" ] || fail "$name: the probe names another backup"
}

# Three pages of the tracks table overwritten in place.
pages="$(copy pages)"
page_size="$(sqlite3 "$pages" "PRAGMA page_size")"
mapfile -t leaves < <(sqlite3 "$pages" "SELECT pageno FROM dbstat WHERE name = 'tracks' AND pagetype = 'leaf' ORDER BY pageno")
[ "${#leaves[@]}" -ge 6 ] || fail "the tracks table has only ${#leaves[@]} leaf pages"
for page in "${leaves[1]}" "${leaves[3]}" "${leaves[5]}"; do
  head -c "$page_size" /dev/zero | tr '\0' '\245' \
    | dd of="$pages" bs="$page_size" seek="$((page - 1))" count=1 conv=notrunc status=none
done
sqlite3 "$pages" "SELECT COUNT(*) FROM tracks" >/dev/null 2>&1 \
  && [ "$(integrity "$pages")" = ok ] && fail "overwriting three pages did not damage the copy"
reset_and_check "$pages" pages
kept="$(sqlite3 "$pages" "SELECT COUNT(*) FROM tracks")"
[ "$kept" -gt 0 ] && [ "$kept" -lt "$total" ] || fail "pages: the replacement kept $kept of $total tracks"
[ "$(field status "$work/pages.out")" = healthy ] || fail "pages: health after the reset is $(field status "$work/pages.out")"
echo "pages: replaced, $kept of $total tracks kept"

# A copy cut to 60 % of its size.
cut="$(copy truncated)"
truncate -s "$(( $(stat -c %s "$cut") * 60 / 100 ))" "$cut"
reset_and_check "$cut" truncated
echo "truncated: replaced, $(sqlite3 "$cut" "SELECT COUNT(*) FROM tracks") tracks kept"

# Browse links gone: a repair keeps every row and rebuilds them.
links="$(copy links)"
sqlite3 "$links" "UPDATE tracks SET browse_artist_id = NULL, browse_album_id = NULL"
"$probe" health "$links" >"$work/links-before.out"
[ "$(field status "$work/links-before.out")" = warning ] || fail "links: health before the repair is $(field status "$work/links-before.out")"
"$probe" repair "$links" >"$work/links.out" 2>"$work/links.err" || { cat "$work/links.err"; fail "links: the repair failed"; }
[ "$(sqlite3 "$links" "SELECT COUNT(*) FROM tracks")" = "$total" ] || fail "links: the repair left $(sqlite3 "$links" "SELECT COUNT(*) FROM tracks") of $total tracks"
[ "$(integrity "$links")" = ok ] || fail "links: integrity after the repair reads '$(integrity "$links")'"
missing="$(sqlite3 "$links" "SELECT COUNT(*) FROM tracks WHERE browse_artist_id IS NULL OR browse_album_id IS NULL")"
[ "$missing" = 0 ] || fail "links: $missing tracks still lack browse links"
"$probe" health "$links" >"$work/links-after.out"
[ "$(field status "$work/links-after.out")" = healthy ] || fail "links: health after the repair is $(field status "$work/links-after.out")"
[ "$(field succeeded "$work/links.out")" = true ] || fail "links: the repair did not report success"
echo "links: repaired, $total tracks kept"

# root_page DB TABLE: the page number of the table's root.
root_page() { sqlite3 "$1" "SELECT rootpage FROM sqlite_master WHERE type = 'table' AND name = '$2'"; }
overwrite_page() {
  head -c "$page_size" /dev/zero | tr '\0' '\245' | dd of="$1" bs="$page_size" seek="$(($2 - 1))" count=1 conv=notrunc status=none
}
# An empty table of the seeded library that the replacement carries over (its root page is its
# only page).
empty_table=""
for table in $(sqlite3 "$seeded" "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' AND name NOT LIKE '%fts%'
                                  AND name NOT IN ('kavro_migrations', 'browse_artists', 'browse_albums', 'artwork_cache') ORDER BY name"); do
  if [ "$(sqlite3 "$seeded" "SELECT COUNT(*) FROM \"$table\"")" = 0 ]; then empty_table="$table"; break; fi
done
[ -n "$empty_table" ] || fail "the seeded library has no empty table"
folders="$(sqlite3 "$seeded" "SELECT COUNT(*) FROM library_folders")"
# One table's root page overwritten: its leaves are found without it (the reset used to search it
# rowid by rowid for ever), and the other tables keep their rows.
for table in tracks "$empty_table"; do
  db="$(copy "root-$table")"
  overwrite_page "$db" "$(root_page "$db" "$table")"
  cp "$db" "$work/root-$table.damaged"
  timeout 60 "$probe" reset "$db" >"$work/root-$table.out" 2>"$work/root-$table.err" \
    || { cat "$work/root-$table.err"; fail "root $table: the reset failed or did not end within 60 s"; }
  [ "$(integrity "$db")" = ok ] || fail "root $table: integrity after the reset reads '$(integrity "$db")'"
  [ "$(sqlite3 "$db" "SELECT COUNT(*) FROM library_folders")" = "$folders" ] || fail "root $table: the library folders were lost"
  kept="$(sqlite3 "$db" "SELECT COUNT(*) FROM tracks")"
  # The leaves under an unreadable root are whole: every track comes across.
  [ "$kept" = "$total" ] || fail "root $table: the reset kept $kept of $total tracks"
  cmp -s "$(field backup "$work/root-$table.out")" "$work/root-$table.damaged" || fail "root $table: the backup differs from the damaged file"
  echo "root page of $table: replaced, $kept of $total tracks kept"
done

# The reset ended (kill -9) at random moments on a library large enough to take a while: each next
# launch finds the finished library, or the damaged file untouched with its backup named (or not
# yet made), never an empty library in its place.
big="$(copy big)"
sqlite3 "$big" "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40)
  INSERT INTO tracks (path, title, artist, album, duration_seconds, library_folder_id, canonical_tags)
  SELECT t.path || '.' || n.i, t.title, t.artist, t.album || ' ' || (n.i % 20), t.duration_seconds, t.library_folder_id, t.canonical_tags
  FROM tracks AS t, n"
big_total="$(sqlite3 "$big" "SELECT COUNT(*) FROM tracks")"
overwrite_page "$big" "$(root_page "$big" "$empty_table")"
cp "$big" "$work/big.damaged"
damaged_big_sum="$(sha256sum <"$big")"
timed="$(copy timed)"
cp "$work/big.damaged" "$timed"
started_ns="$(date +%s%N)"
"$probe" reset "$timed" >/dev/null 2>"$work/timed.err" || { cat "$work/timed.err"; fail "the large library's reset failed"; }
reset_ms=$(( ($(date +%s%N) - started_ns) / 1000000 ))
[ "$(sqlite3 "$timed" "SELECT COUNT(*) FROM tracks")" = "$big_total" ] || fail "the large library's reset lost tracks"
echo "a full reset of $big_total tracks takes ${reset_ms} ms"
finished=0 interrupted=0 untouched=0
for kill_round in $(seq 1 20); do
  rm -rf "$work/kill"; mkdir "$work/kill"
  db="$work/kill/library.sqlite"
  cp "$work/big.damaged" "$db"
  "$probe" reset "$db" >/dev/null 2>&1 &
  reset_pid=$!
  sleep "$(awk -v ms="$reset_ms" -v r="$RANDOM" 'BEGIN { printf "%.3f", ms * 1.1 * r / 32768 / 1000 }')"
  kill -9 "$reset_pid" 2>/dev/null || true
  wait "$reset_pid" 2>/dev/null || true
  "$probe" launch "$db" >"$work/launch.out" 2>&1 || { cat "$work/launch.out"; fail "kill $kill_round: the launch check failed"; }
  state="$(field interrupted "$work/launch.out")"
  damage="$(field damage "$work/launch.out")"
  if [ "$damage" = none ]; then
    # The replacement is in place: whole, sound and with every track.
    [ "$(integrity "$db")" = ok ] || fail "kill $kill_round: a sound-looking library fails its integrity check"
    [ "$(sqlite3 "$db" "SELECT COUNT(*) FROM tracks")" = "$big_total" ] \
      || fail "kill $kill_round ($state): the library in place has $(sqlite3 "$db" "SELECT COUNT(*) FROM tracks") of $big_total tracks"
    finished=$((finished + 1))
  else
    # Still the damaged file, byte for byte: the card offers the recovery again.
    [ "$(sha256sum <"$db")" = "$damaged_big_sum" ] || fail "kill $kill_round: the damaged file was changed before its replacement was whole"
    [ "$state" != finished ] || fail "kill $kill_round: a finished replacement left the damage"
    backup="$(field backup "$work/launch.out")"
    if [ "$state" = interrupted ] && [ -n "$backup" ]; then
      cmp -s "$backup" "$work/big.damaged" || fail "kill $kill_round: the interrupted run names a backup that differs from the damaged file"
      interrupted=$((interrupted + 1))
    else
      # Cut short before the backup took its name (or before the run began): nothing of it is left.
      ! ls "$work/kill" | grep -q 'corrupt-' || fail "kill $kill_round: a backup is left that the launch does not name: $(ls "$work/kill")"
      untouched=$((untouched + 1))
    fi
  fi
  ! ls "$work/kill" | grep -q 'replacement' || fail "kill $kill_round: the launch left a replacement behind: $(ls "$work/kill")"
done
echo "20 kills: $finished finished, $interrupted interrupted with the backup named, $untouched before the backup"

# The app on a damaged library. The seeded file is the app's own library; three of its track pages
# are overwritten before the app starts.
reader() { /usr/bin/python3 "$root/tools/library-recovery-reader.py" "$@"; }
app_db="$seeded"
mapfile -t leaves < <(sqlite3 "$app_db" "SELECT pageno FROM dbstat WHERE name = 'tracks' AND pagetype = 'leaf' ORDER BY pageno")
for page in "${leaves[0]}" "${leaves[2]}" "${leaves[4]}"; do
  head -c "$page_size" /dev/zero | tr '\0' '\245' \
    | dd of="$app_db" bs="$page_size" seek="$((page - 1))" count=1 conv=notrunc status=none
done
# An empty table's root page too, and the record of a replacement cut short before it was whole.
overwrite_page "$app_db" "$(root_page "$app_db" "$empty_table")"
cp "$app_db" "$work/app.damaged"
cp "$app_db" "$app_db.corrupt-2025-01-01T00-00-00Z"
printf 'library.sqlite.corrupt-2025-01-01T00-00-00Z' >"$app_db.recovering"
damaged_sum="$(sha256sum <"$app_db")"
start_private_xvfb 241 290 "$work/xvfb.log" || fail "$desktop_failure"
start_private_a11y_bus "$work/launcher.log" || fail "$desktop_failure"
kavro_log() { echo "--- kavro"; tail -n 30 "$work/kavro.log"; }
start_kavro_window "$build" "$work" --unsized
reader damaged Kavro >"$work/damaged.txt" 2>"$work/reader.log" || { cat "$work/damaged.txt" "$work/reader.log"; kavro_log; fail "the window did not explain the damage"; }
read -r recover_x recover_y <"$work/damaged.txt"
echo "the window says: $(sed -n 2p "$work/damaged.txt")"
grep -q "database disk image is malformed" "$work/damaged.txt" || fail "the sentence does not name the damage"
grep -qF "The last recovery was interrupted; your old library is kept as $app_db.corrupt-2025-01-01T00-00-00Z." "$work/damaged.txt" \
  || fail "the card does not name the interrupted recovery's backup"
# Shown, and nothing written: the file is byte for byte the damaged one, and no backup was made.
[ "$(sha256sum <"$app_db")" = "$damaged_sum" ] || fail "the damaged file was written before the user chose"
[ "$(ls "$app_db".corrupt-* | wc -l)" = 1 ] || fail "a backup was made before the user chose"
rm "$app_db.corrupt-2025-01-01T00-00-00Z"

# Another program with the damaged file open (sqlite3, holding its connection): Recover Library
# moves and deletes nothing under it, the card says why and offers the recovery again.
mkfifo "$work/holder.in"
sqlite3 "$app_db" <"$work/holder.in" >"$work/holder.out" 2>&1 &
holder_pid=$!
exec 9>"$work/holder.in"
echo "SELECT COUNT(*) FROM sqlite_master;" >&9
until_true 30 test -s "$work/holder.out" || fail "the other program never read the library"
# The card found the damage before any open: the clean-close mark the seeding left is there still,
# and a refusal leaves it, the file and the -wal as they were (an open would take the mark away).
listing() { ls -a "$(dirname "$app_db")"; }
mark="$(dirname "$app_db")/.kavro-closed-clean"
[ -s "$mark" ] || fail "the seeded library left no clean-close mark"
cp "$mark" "$work/mark.before"
if [ -e "$app_db-wal" ]; then cp "$app_db-wal" "$work/wal.before"; else : >"$work/wal.before"; fi
listing >"$work/before-refusal.txt"
xdotool mousemove "$recover_x" "$recover_y" sleep 0.2 click 1
reader refused Kavro >"$work/refused.txt" 2>>"$work/reader.log" || { cat "$work/refused.txt" "$work/reader.log"; kavro_log; fail "the card did not say another program has the file open"; }
echo "with another program holding the file: $(sed -n 2p "$work/refused.txt")"
[ "$(sha256sum <"$app_db")" = "$damaged_sum" ] || fail "the damaged file was written while another program had it open"
listing | cmp -s - "$work/before-refusal.txt" || fail "the refused recovery made or removed files: $(listing | diff - "$work/before-refusal.txt")"
cmp -s "$mark" "$work/mark.before" || fail "the refused recovery changed the clean-close mark"
{ [ -e "$app_db-wal" ] && cat "$app_db-wal"; true; } | cmp -s - "$work/wal.before" || fail "the refused recovery changed the -wal"
exec 9>&-
wait "$holder_pid" 2>/dev/null || true
holder_pid=""
read -r recover_x recover_y <"$work/refused.txt"

xdotool mousemove "$recover_x" "$recover_y" sleep 0.2 click 1
reader recovered Kavro >"$work/recovered.txt" 2>>"$work/reader.log" || { cat "$work/recovered.txt" "$work/reader.log"; kavro_log; fail "the recovery's outcome never showed"; }
echo "after recovery: $(sed -n 2p "$work/recovered.txt")"
backup="$(ls "$app_db".corrupt-* | grep -v -- '-wal$')"
cmp -s "$backup" "$work/app.damaged" || fail "the app's backup differs from the damaged file"
[ "$(integrity "$app_db")" = ok ] || fail "integrity after the app's recovery reads '$(integrity "$app_db")'"
kept="$(sqlite3 "$app_db" "SELECT COUNT(*) FROM tracks")"
[ "$kept" -gt 0 ] && [ "$kept" -lt "$total" ] || fail "the app's recovery kept $kept of $total tracks"
read -r ok_x ok_y <"$work/recovered.txt"
xdotool mousemove "$ok_x" "$ok_y" sleep 0.2 click 1

# The surviving tracks browse: every tile is an album of a kept track.
reader albums Kavro >"$work/tiles.txt" 2>>"$work/reader.log" || { cat "$work/tiles.txt" "$work/reader.log"; kavro_log; fail "Albums did not show the kept tracks"; }
sqlite3 "$app_db" "SELECT DISTINCT album FROM tracks" >"$work/kept-albums.txt"
while IFS= read -r tile; do
  grep -qxF "${tile%%, *}" "$work/kept-albums.txt" || fail "the tile '$tile' is no album of a kept track"
done <"$work/tiles.txt"
echo "app: recovered, $kept of $total tracks kept, $(wc -l <"$work/tiles.txt") albums showing"
[ ! -e "$app_db.recovering" ] || fail "the recovery's record outlived it"
# Ctrl+Q ends the process once the recovery is done.
window="$(xdotool search --onlyvisible --pid "$kavro_pid" 2>/dev/null | head -n 1)"
# Keys go to the focused window through XTEST, as typed (no window manager: focus it directly).
[ -z "$window" ] || xdotool windowactivate --sync "$window" >/dev/null 2>&1 || xdotool windowfocus --sync "$window" >/dev/null 2>&1 || true
xdotool key ctrl+q
until_true 30 bash -c "! kill -0 $kavro_pid" || fail "Ctrl+Q did not end the process"
wait "$kavro_pid" 2>/dev/null || true
kavro_pid=""

# A replacement beside the sound library that no run of ours left (a data folder restored from
# elsewhere), and one that is a link to another database of the user's: the launch installs
# neither and says so; the library keeps its tracks, the commits only its -wal holds and its
# artwork, and the database linked to keeps every byte.
data="$(dirname "$app_db")"
kept="$(sqlite3 "$app_db" "SELECT COUNT(*) FROM tracks")"
cp "$app_db" "$work/small.sqlite"
sqlite3 "$work/small.sqlite" "DELETE FROM tracks WHERE id > (SELECT MIN(id) + 2 FROM tracks)"
sqlite3 "$work/notes.db" "CREATE TABLE notes(n); INSERT INTO notes VALUES ('my note')"
notes_sum="$(sha256sum <"$work/notes.db")"
for kind in file link; do
  if [ "$kind" = file ]; then cp "$work/small.sqlite" "$app_db.replacement"; else ln -s "$work/notes.db" "$app_db.replacement"; fi
  # Commits left in the -wal alone, as a killed session leaves them: one that never closed leaves no
  # clean-close mark (a -wal beside a file Kavro closed cleanly is not read into it).
  rm -f "$data/.kavro-closed-clean"
  python3 - "$app_db" "$kind" <<'EOF'
import os, sqlite3, sys
con = sqlite3.connect(sys.argv[1], isolation_level=None)
con.execute("PRAGMA journal_mode=WAL"); con.execute("PRAGMA wal_autocheckpoint=0")
con.execute("UPDATE tracks SET title = 'EDIT %s ' || id" % sys.argv[2])
os._exit(0)
EOF
  [ -s "$app_db-wal" ] || fail "stray $kind: no commit was left in the -wal"
  mkdir -p "$data/Artwork"
  echo art >"$data/Artwork/cover.jpg"
  start_kavro_window "$build" "$work" --unsized
  /usr/bin/python3 "$root/tools/hostile-library-reader.py" refusal Kavro "so it was not used and your library is as it was" \
    >"$work/stray.txt" 2>>"$work/reader.log" || { cat "$work/stray.txt" "$work/reader.log"; kavro_log; fail "stray $kind: no sentence names the replacement set aside"; }
  sentence="$(sed -n 2p "$work/stray.txt")"
  aside="$(ls -d "$app_db".unused-replacement-* 2>/dev/null | head -n 1)"
  [ -n "$aside" ] || fail "stray $kind: the replacement was not kept aside: $(ls "$data")"
  grep -qF "It was kept as $(basename "$aside")." <<<"$sentence" || fail "stray $kind: the sentence does not name $(basename "$aside"): $sentence"
  [ ! -e "$app_db.replacement" ] && [ ! -L "$app_db.replacement" ] || fail "stray $kind: the replacement is still under its name"
  [ ! -L "$app_db" ] || fail "stray $kind: the library file is now a link"
  [ "$(sqlite3 "$app_db" "SELECT COUNT(*) FROM tracks WHERE title LIKE 'EDIT $kind %'")" = "$kept" ] \
    || fail "stray $kind: the library has $(sqlite3 "$app_db" "SELECT COUNT(*) FROM tracks WHERE title LIKE 'EDIT $kind %'") of its $kept edited tracks"
  [ -f "$data/Artwork/cover.jpg" ] || fail "stray $kind: the artwork cache was deleted"
  if [ "$kind" = file ]; then
    cmp -s "$aside" "$work/small.sqlite" || fail "stray file: the file kept aside is not the replacement"
  else
    [ "$(readlink "$aside")" = "$work/notes.db" ] || fail "stray link: what was kept aside is not the link"
    grep -qF "is a link" <<<"$sentence" || fail "stray link: the sentence does not say it is a link: $sentence"
  fi
  [ "$(sha256sum <"$work/notes.db")" = "$notes_sum" ] || fail "stray $kind: the database outside the data folder was written"
  read -r ok_x ok_y <"$work/stray.txt"
  xdotool mousemove "$ok_x" "$ok_y" sleep 0.2 click 1
  kill "$kavro_pid"
  wait "$kavro_pid" 2>/dev/null || true
  kavro_pid=""
  rm -f "$aside"
  echo "stray replacement ($kind): set aside, library kept with its $kept edited tracks: $sentence"
done
echo "PASS library-recovery"
