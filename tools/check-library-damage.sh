#!/usr/bin/env bash
# Damage to the library file, the whole class, read back with sqlite3 alone. A library of ~100
# tracks the app's indexing made in two folders (kavro-library-seed), with ratings, a playlist, plays
# and analysis written by the app's own code (library-recovery-probe populate) and lyrics long
# enough for overflow pages, checkpointed and dumped with sqlite3; then the real kavro, on a private
# X server with private session and accessibility buses, rates five songs with the Songs table's
# fifth star (xdotool) and is killed with -9, leaving those saves only in the -wal.
# tools/library-damage-sweep.py damages copies of the file in turn: every page (a seeded 120 when
# there are more), 40 seeded pairs, random bytes or zeros, three cut-off ends and two cuts mid-cell,
# every header field (page size, reserved bytes, free-list head and count, schema cookie, text
# encoding) valid but wrong and invalid, overflow pages zeroed and random, a catalogue carrying
# more statements, a trigger and a view, a row counter at its end or not a number, planted planner
# statistics or a table holding our tracks by key, a link or a FIFO under the data folder's own names (the
# clean-close mark, its partial, a reset's record: no byte written through, no wait), and the killed library's -wal alone, with a page it holds
# and with one it does not hold damaged, the -wal a program killed through the file's name left (the
# file touched, copied, a checkpoint held back; also set to vacuum itself), a running library copied
# file first or -wal first; a file SQLite still reads opens through the app's open,
# any other is reset as Recover Library does; each ends within 30 s with integrity "ok", keeps every
# row sqlite3 still reads (by rowid with its -wal, .recover where the shell can, and every row whose
# pages are whole) with equal values, makes up no row, keeps every track under a folder, writes
# nothing outside the case's folder (strace), and its summary names each table that lost rows. A
# first creation killed with -9 at twelve seeded moments opens at the next try with its whole schema. In the window, Recover Library on the killed
# library with both edge tracks leaves damaged shows in Songs every track sqlite3 reads, keeps every
# rating and names what was lost (AT-SPI); on a library whose library_folders root is damaged its
# folders show in the sidebar and no track is left without one. A failure prints the seed and the
# case to replay. Runs with a private home; stops everything on every path.
# Usage: tools/check-library-damage.sh [BUILD_DIR] [SEED] (default build/, seed 120 or KAVRO_DAMAGE_SEED).
set -euo pipefail
# A hard limit on the whole check (about 40 s on two cores, and the kill sweep's minute); the signal reaches every process it started.
[ -n "${KAVRO_LIBRARY_DAMAGE_LIMITED:-}" ] || KAVRO_LIBRARY_DAMAGE_LIMITED=1 exec timeout --kill-after=15 600 "$0" "$@"
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
seed="${2:-${KAVRO_DAMAGE_SEED:-120}}"
# The private bus starts this script again with the build folder alone: the seed goes by the environment.
export KAVRO_DAMAGE_SEED="$seed"
probe="$build/tools/library-recovery-probe/library-recovery-probe"
seeder="$build/tools/library-seed/kavro-library-seed"
launcher=/usr/libexec/at-spi-bus-launcher

. "$root/tools/private-desktop.sh"
check_fail library-damage kavro
check_needs "$probe" "$seeder" "$build/kavro" "$launcher" sqlite3 dd strace Xvfb openbox wmctrl xdotool dbus-run-session \
  ffmpeg python3-pyatspi python3-mutagen
check_in_private_bus KAVRO_LIBRARY_DAMAGE_BUS

. "$root/tools/poll.sh"
check_workdir reader_pid kavro_pid launcher_pid wm_pid xvfb_pid
check_fail_details() {
  echo "seed: $seed (replay: tools/check-library-damage.sh BUILD_DIR $seed; KAVRO_CHECK_KEEP=DIR keeps the files the sweep's replay line names)"
}

# ---- The library ----
demo="$(demo_library "$build" 48)"
# Two folders, named so that nothing else in the window bears their names.
folders=("North Shelf" "South Shelf")
mkdir -p "$work/music/${folders[0]}" "$work/music/${folders[1]}"
n=0
for album in "$demo"/*/; do
  cp -r "$album" "$work/music/${folders[$((n % 2))]}/"
  n=$((n + 1))
done
start_a11y_desktop "$work" 301 350
for i in 0 1; do
  "$seeder" "$work/music/${folders[$i]}" >"$work/seed-$i.log" 2>&1 || { cat "$work/seed-$i.log"; fail "seeding '${folders[$i]}' failed"; }
done
database="$(sed -n 's/^indexed .* into //p' "$work/seed-0.log" | sed 's|^file://||')"
[ -f "$database" ] || fail "the seeded database '$database' is not there"
data="$(dirname "$database")"
"$probe" populate "$database" >"$work/populate.out" 2>"$work/populate.err" || { cat "$work/populate.err"; fail "populating the library failed"; }
# Every tenth track with lyrics in its comment, long enough to need overflow pages.
sqlite3 "$database" "UPDATE tracks SET canonical_tags = json_set(COALESCE(canonical_tags, '{}'), '$.comment',
  replace(hex(zeroblob(1500)), '00', 'la la ')) WHERE id % 10 = 0" >/dev/null
sqlite3 "$database" "PRAGMA wal_checkpoint(TRUNCATE)" >/dev/null
rm -f "$database-wal" "$database-shm"
total="$(sqlite3 "$database" "SELECT COUNT(*) FROM tracks")"
[ "$total" -ge 90 ] || fail "the library has only $total tracks"
[ "$(sqlite3 "$database" "SELECT COUNT(*) FROM library_folders")" = 2 ] || fail "the library has not two folders"
[ "$(sqlite3 "$database" "SELECT COUNT(*) FROM track_analysis WHERE status = 'complete'")" -gt 0 ] || fail "no track was analysed"
mkdir -p "$work/base"
cp "$database" "$work/base/library.sqlite"
# The dump, first: what the library holds before anything is damaged.
sqlite3 "$database" .dump >"$work/dump.sql"
echo "library: $total tracks in 2 folders, $(sed -n 's/^populated: //p' "$work/populate.out"); dump of $(grep -c '^INSERT' "$work/dump.sql") rows"

# ---- A -wal from kill -9 after saves ----
ratings() { sqlite3 "$database" "SELECT group_concat(id || ':' || rating, ' ') FROM (SELECT id, rating FROM tracks WHERE rating IS NOT NULL ORDER BY id)"; }
ratings_moved_from() { [ "$(ratings)" != "$1" ]; }
reader() { read_with "$root/tools/library-recovery-reader.py" "$work" "$@"; }
start_kavro_window "$build" "$work"
reader stars 5
cp "$work/step.txt" "$work/stars.txt"
while read -r x y title; do
  before="$(ratings)"
  xdotool mousemove "$x" "$y" sleep 0.2 click 1
  until_true 20 ratings_moved_from "$before" || fail "the fifth star of '$title' saved no rating"
done <"$work/stars.txt"
kill -9 "$kavro_pid"
wait "$kavro_pid" 2>/dev/null || true
kavro_pid=""
[ -s "$database-wal" ] || fail "the killed kavro left no -wal"
# Copied before anything opens it: the last connection to close would fold the -wal into the file.
mkdir -p "$work/pair" "$work/pair-read"
cp "$database" "$work/pair/library.sqlite"
cp "$database-wal" "$work/pair/library.sqlite-wal"
cp "$work/pair/library.sqlite" "$work/pair/library.sqlite-wal" "$work/pair-read/"
pair_ratings() { sqlite3 "$1" "SELECT group_concat(id || ':' || rating, ' ') FROM (SELECT id, rating FROM tracks WHERE rating IS NOT NULL ORDER BY id)"; }
[ "$(pair_ratings "file:$work/pair/library.sqlite?immutable=1")" != "$(pair_ratings "$work/pair-read/library.sqlite")" ] \
  || fail "the ratings reached the file itself: nothing lives only in the -wal"
echo "killed after 5 ratings: the -wal holds $(( ($(stat -c %s "$database-wal") - 32) / 4120 )) frames"

# ---- The sweep ----
if ! /usr/bin/python3 "$root/tools/library-damage-sweep.py" "$probe" "$work/base/library.sqlite" "$work/pair/library.sqlite" \
  "$work/sweep" --seed "$seed" | tee "$work/sweep.log"; then
  fail "the sweep found a case the reset gets wrong: $(grep -A4 '^FAIL' "$work/sweep.log")"
fi

# ---- In the window ----
page_size="$(sqlite3 "$work/base/library.sqlite" "PRAGMA page_size")"
overwrite() { head -c "$page_size" /dev/urandom | dd of="$1" bs="$page_size" seek="$(($2 - 1))" count=1 conv=notrunc status=none; }
# install SOURCE_DIR: the library and its -wal, if any, as the app's own; its index file goes.
install() {
  rm -f "$database" "$database-wal" "$database-shm" "$database".corrupt-*
  cp "$1/library.sqlite" "$database"
  [ ! -f "$1/library.sqlite-wal" ] || cp "$1/library.sqlite-wal" "$database-wal"
}
# recover: starts kavro on the damaged library, clicks Recover Library and then OK; the outcome's
# sentence is left in $work/outcome.txt.
recover() {
  start_kavro_window "$build" "$work"
  reader damaged
  read -r x y <"$work/step.txt"
  xdotool mousemove "$x" "$y" sleep 0.2 click 1
  reader recovered
  sed -n 2p "$work/step.txt" >"$work/outcome.txt"
  cp "$work/step.txt" "$work/recovered.txt"
  read -r x y <"$work/step.txt"
  xdotool mousemove "$x" "$y" sleep 0.2 click 1
}
quit() {
  kill "$kavro_pid"
  wait "$kavro_pid" 2>/dev/null || true
  kavro_pid=""
}

# Both edge tracks leaves of the killed library, of those the -wal does not hold, overwritten: what
# sqlite3 reads of the rest is what Songs must show.
/usr/bin/python3 - "$root/tools/library-damage-sweep.py" "$work/pair/library.sqlite" "$work/plan" >"$work/edges.txt" <<'PY'
import importlib.util, sys
spec = importlib.util.spec_from_file_location("sweep", sys.argv[1])
sweep = importlib.util.module_from_spec(spec)
spec.loader.exec_module(sweep)
library = sweep.Library(sys.argv[2], sys.argv[3])
leaves = []
for (table, rowid), leaf in sorted(library.leaf_of.items(), key=lambda item: item[0][1]):
    if table == "tracks" and leaf not in library.wal_pages and leaf not in leaves:
        leaves.append(leaf)
edges = {leaves[0], leaves[-1]}
kept = [rowid for (table, rowid), pages in library.pages_of.items() if table == "tracks" and not pages & edges]
print(" ".join(map(str, sorted(edges))))
print(" ".join(map(str, sorted(kept))))
PY
read -r edge_first edge_last <<<"$(sed -n 1p "$work/edges.txt")"
kept_ids="$(sed -n 2p "$work/edges.txt" | tr ' ' ',')"
mkdir -p "$work/edges"
cp "$work/pair/library.sqlite" "$work/pair/library.sqlite-wal" "$work/edges/"
overwrite "$work/edges/library.sqlite" "$edge_first"
overwrite "$work/edges/library.sqlite" "$edge_last"
expected="$(sqlite3 "$work/pair-read/library.sqlite" "SELECT COUNT(*) FROM tracks WHERE id IN ($kept_ids)")"
lost=$((total - expected))
sqlite3 "$work/pair-read/library.sqlite" "SELECT title FROM tracks WHERE id IN ($kept_ids)" | sort >"$work/expected-titles.txt"
sqlite3 "$work/pair-read/library.sqlite" "SELECT id || ':' || rating FROM tracks WHERE rating IS NOT NULL AND id IN ($kept_ids) ORDER BY id" >"$work/expected-ratings.txt"
# The five ratings of the Songs clicks, only in the -wal, are among them.
for rated in $(pair_ratings "$work/pair-read/library.sqlite"); do
  grep -qxF "$rated" <<<"$(pair_ratings "file:$work/pair/library.sqlite?immutable=1" | tr ' ' '\n')" \
    || grep -qxF "$rated" "$work/expected-ratings.txt" || fail "the -wal's rating $rated is on a damaged leaf"
done
install "$work/edges"
recover
grep -qF "$lost tracks could not be recovered" "$work/outcome.txt" || fail "the card does not name the $lost lost tracks: $(cat "$work/outcome.txt")"
reader songs "$expected"
sort "$work/step.txt" >"$work/shown-titles.txt"
diff -u "$work/expected-titles.txt" "$work/shown-titles.txt" >"$work/titles.diff" \
  || fail "Songs shows other tracks than sqlite3 reads: $(head -n 12 "$work/titles.diff")"
sqlite3 "$database" "SELECT id || ':' || rating FROM tracks WHERE rating IS NOT NULL ORDER BY id" >"$work/kept-ratings.txt"
diff -u "$work/expected-ratings.txt" "$work/kept-ratings.txt" >"$work/ratings.diff" \
  || fail "ratings were lost or changed: $(head -n 12 "$work/ratings.diff")"
[ "$(sqlite3 "$database" "PRAGMA integrity_check")" = ok ] || fail "integrity after the recovery reads $(sqlite3 "$database" "PRAGMA integrity_check" | head -n 3)"
quit
echo "window: both edge tracks leaves damaged: Songs shows the $expected tracks sqlite3 reads, $(wc -l <"$work/expected-ratings.txt") ratings kept, the card names the $lost lost"

# The library_folders root of the checkpointed library overwritten: its folders are made again and shown.
mkdir -p "$work/folders"
cp "$work/base/library.sqlite" "$work/folders/"
overwrite "$work/folders/library.sqlite" "$(sqlite3 "$work/base/library.sqlite" "SELECT rootpage FROM sqlite_master WHERE name = 'library_folders'")"
install "$work/folders"
recover
for folder in "${folders[@]}"; do
  read_with "$root/tools/library-file-errors-reader.py" "$work" row "$folder"
done
for folder in "${folders[@]}"; do
  grep -q "^folder: “$folder” at /" "$work/recovered.txt" || fail "the outcome does not name the folder '$folder' made again: $(cat "$work/recovered.txt")"
done
grep -qx "locate buttons: 2" "$work/recovered.txt" || fail "the outcome has no Locate Folder… for each folder made again: $(tail -n 1 "$work/recovered.txt")"
orphans="$(sqlite3 "$database" "SELECT COUNT(*) FROM tracks WHERE library_folder_id IS NULL OR library_folder_id NOT IN (SELECT id FROM library_folders)")"
[ "$orphans" = 0 ] || fail "$orphans tracks are under no folder after the recovery"
[ "$(sqlite3 "$database" "SELECT COUNT(*) FROM tracks")" = "$total" ] || fail "the recovery kept $(sqlite3 "$database" "SELECT COUNT(*) FROM tracks") of $total tracks"
quit
echo "window: library_folders root damaged: '${folders[0]}' and '${folders[1]}' shown, every track under one; the card: $(cat "$work/outcome.txt")"

# The last overflow page of a track's lyrics zeroed: SQLite's quick check passes, yet the card comes
# at launch (the full check after opening) and Recover Library keeps every track, that one without
# its cut tags and every other one's title and tags as they were.
mkdir -p "$work/overflow"
cp "$work/base/library.sqlite" "$work/overflow/"
zeroed="$(sqlite3 "$work/base/library.sqlite" "SELECT pageno FROM dbstat WHERE name = 'tracks' AND pagetype = 'overflow' ORDER BY path DESC LIMIT 1")"
[ -n "$zeroed" ] || fail "the library has no overflow page"
head -c "$page_size" /dev/zero | dd of="$work/overflow/library.sqlite" bs="$page_size" seek="$((zeroed - 1))" count=1 conv=notrunc status=none
[ "$(sqlite3 "$work/overflow/library.sqlite" "PRAGMA quick_check")" = ok ] || fail "the zeroed overflow page is seen by the quick check too"
[ "$(sqlite3 "$work/overflow/library.sqlite" "PRAGMA integrity_check" | head -n 1)" != ok ] || fail "the zeroed overflow page leaves the full check ok"
zeroed_track="$(sqlite3 "$work/overflow/library.sqlite" "SELECT id FROM tracks WHERE instr(CAST(canonical_tags AS BLOB), zeroblob(8)) > 0")"
[ "$(wc -w <<<"$zeroed_track")" = 1 ] || fail "the zeroed overflow page cut the tags of tracks '$zeroed_track', not one"
sqlite3 "$work/base/library.sqlite" "SELECT id || ':' || title || ':' || quote(canonical_tags) FROM tracks WHERE id <> $zeroed_track ORDER BY id" >"$work/overflow-others.txt"
install "$work/overflow"
recover
kept="$(sqlite3 "$database" "SELECT COUNT(*) FROM tracks")"
[ "$kept" = "$total" ] || fail "Recover Library after a zeroed overflow page kept $kept of the $total tracks"
[ "$(sqlite3 "$database" "PRAGMA integrity_check")" = ok ] || fail "after the zeroed overflow page integrity reads $(sqlite3 "$database" "PRAGMA integrity_check" | head -n 2)"
sqlite3 "$database" "SELECT id || ':' || title || ':' || quote(canonical_tags) FROM tracks WHERE id <> $zeroed_track ORDER BY id" \
  | cmp -s - "$work/overflow-others.txt" || fail "Recover Library after a zeroed overflow page changed another track's title or tags"
[ "$(sqlite3 "$database" "SELECT quote(canonical_tags) || ':' || title FROM tracks WHERE id = $zeroed_track")" \
  = "NULL:$(sqlite3 "$work/base/library.sqlite" "SELECT title FROM tracks WHERE id = $zeroed_track")" ] \
  || fail "the track whose tags the zeros cut was not kept with its title and without its tags"
! grep -qE "[0-9]+ tracks? could not be recovered" "$work/outcome.txt" || fail "the card names tracks lost where every one was kept: $(cat "$work/outcome.txt")"
quit
echo "window: a zeroed overflow page gave the card at launch; Recover Library kept all $kept tracks, the cut one without its tags"

# Cut at no page boundary, in the middle of the tracks: the card counts the lost as "At least".
mkdir -p "$work/cut"
cp "$work/base/library.sqlite" "$work/cut/"
truncate -s "$(( $(stat -c %s "$work/base/library.sqlite") * 2 / 3 + 1234 ))" "$work/cut/library.sqlite"
install "$work/cut"
recover
# Counted from what survived: exact only when it is, else "At least" and never more than were lost.
lost=$((total - $(sqlite3 "$database" "SELECT COUNT(*) FROM tracks")))
said="$(grep -oE '(At least )?[0-9]+ tracks? could not be recovered' "$work/outcome.txt" | head -n 1)"
count="$(grep -oE '[0-9]+' <<<"$said" | head -n 1)"
[ -n "$said" ] || fail "the card of a cut file that lost $lost tracks says none was lost: $(cat "$work/outcome.txt")"
if [[ "$said" == "At least"* ]]; then
  [ "$count" -le "$lost" ] || fail "the card says '$said' of the $lost lost"
else
  [ "$count" = "$lost" ] || fail "the card says '$said' where $lost were lost, without \"At least\""
fi
quit
echo "window: a cut file lost $lost tracks; the card says: $said"

# An empty library file is kept aside and a new library started, said in a sentence.
rm -f "$database" "$database-wal" "$database-shm" "$database".corrupt-*
: >"$database"
start_kavro_window "$build" "$work"
read_with "$root/tools/hostile-library-reader.py" "$work" refusal "library file was empty, so a new library was started"
sentence="$(sed -n 2p "$work/step.txt")"
aside="$(ls "$database".corrupt-* 2>/dev/null | head -n 1)"
[ -n "$aside" ] && [ ! -s "$aside" ] || fail "the empty file was not kept aside"
grep -qF "$(basename "$aside")" <<<"$sentence" || fail "the sentence does not name the file kept aside: $sentence"
read -r x y <"$work/step.txt"
xdotool mousemove "$x" "$y" sleep 0.2 click 1
[ "$(sqlite3 "$database" "SELECT COUNT(*) FROM kavro_migrations")" -gt 0 ] || fail "no new library was started"
quit
echo "window: an empty file: $sentence"

# ---- Jobs cut short ----
# The kill sweep of imports and removals, on a desktop of its own (it prints its seeds).
"$root/tools/library-damage-kills.sh" "$build" || fail "the kill sweep of imports and removals failed (its lines above)"

echo "PASS library-damage (seed $seed)"
