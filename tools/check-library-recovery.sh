#!/usr/bin/env bash
# The library database's repair and replacement on real damage, read back with sqlite3: a seeded
# demo library is copied three times; three pages of one copy are overwritten in place (dd
# conv=notrunc) and another is cut to 60 % of its size; each is replaced by
# library-recovery-probe reset, after which PRAGMA integrity_check reads "ok", the
# library.sqlite.corrupt-* backup is byte-equal to the damaged file, and the page-damaged copy keeps
# the tracks whose pages survived. On the third copy the browse links are set to NULL; a repair
# keeps every tracks row, integrity reads "ok" and the health report is healthy.
# Then the real kavro, on a private X server with private session and accessibility buses, starts
# on a library whose pages were overwritten: its window says in a sentence that the library is
# damaged and offers the recovery (read over AT-SPI) while the file stays byte for byte as it was;
# a click on Recover Library (xdotool) replaces it, keeps a byte-equal backup, and the tracks that
# survived show in Albums. Runs with a private home; stops everything on every path.
# Usage: tools/check-library-recovery.sh [BUILD_DIR] (default build/).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
probe="$build/tools/library-recovery-probe/library-recovery-probe"
seeder="$build/tools/library-seed/kavro-library-seed"

fail() { echo "FAIL library-recovery: $*"; exit 1; }
launcher=/usr/libexec/at-spi-bus-launcher
for program in "$probe" "$seeder" "$build/kavro" "$launcher"; do
  [ -x "$program" ] || fail "$program is not built or installed"
done
for tool in sqlite3 dd cmp truncate ffmpeg Xvfb xdotool dbus-run-session sha256sum; do
  command -v "$tool" >/dev/null || fail "$tool is not installed"
done
/usr/bin/python3 -c 'import pyatspi, mutagen' 2>/dev/null || fail "python3-pyatspi or python3-mutagen is not installed"

# The rest runs inside a bus of its own, which dbus-run-session stops when the script ends.
if [ -z "${KAVRO_RECOVERY_CHECK_BUS:-}" ]; then
  exec dbus-run-session --config-file=/usr/share/dbus-1/session.conf -- \
    env KAVRO_RECOVERY_CHECK_BUS=1 "$0" "$build" 2> >(grep -Ev 'Failed to set fd limit' >&2)
fi

. "$root/tools/poll.sh"
. "$root/tools/private-desktop.sh"
trap 'echo "FAIL library-recovery: command at line $LINENO failed"' ERR
work="$(mktemp -d)"
xvfb_pid="" launcher_pid="" kavro_pid="" reader_pid=""
cleanup() {
  stop_started "$reader_pid" "$kavro_pid" "$launcher_pid" "$xvfb_pid"
  rm -rf "$work"
}
trap cleanup EXIT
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

# The app on a damaged library. The seeded file is the app's own library; three of its track pages
# are overwritten before the app starts.
reader() { /usr/bin/python3 "$root/tools/library-recovery-reader.py" "$@"; }
app_db="$seeded"
mapfile -t leaves < <(sqlite3 "$app_db" "SELECT pageno FROM dbstat WHERE name = 'tracks' AND pagetype = 'leaf' ORDER BY pageno")
for page in "${leaves[0]}" "${leaves[2]}" "${leaves[4]}"; do
  head -c "$page_size" /dev/zero | tr '\0' '\245' \
    | dd of="$app_db" bs="$page_size" seek="$((page - 1))" count=1 conv=notrunc status=none
done
cp "$app_db" "$work/app.damaged"
damaged_sum="$(sha256sum <"$app_db")"
start_private_xvfb 241 290 "$work/xvfb.log" || fail "$desktop_failure"
start_private_a11y_bus "$work/launcher.log" || fail "$desktop_failure"
kavro_log() { echo "--- kavro"; tail -n 30 "$work/kavro.log"; }
"$build/kavro" >"$work/kavro.log" 2>&1 &
kavro_pid=$!
reader damaged Kavro >"$work/damaged.txt" 2>"$work/reader.log" || { cat "$work/damaged.txt" "$work/reader.log"; kavro_log; fail "the window did not explain the damage"; }
read -r recover_x recover_y <"$work/damaged.txt"
echo "the window says: $(sed -n 2p "$work/damaged.txt")"
grep -q "database disk image is malformed" "$work/damaged.txt" || fail "the sentence does not name the damage"
# Shown, and nothing written: the file is byte for byte the damaged one, and no backup was made.
[ "$(sha256sum <"$app_db")" = "$damaged_sum" ] || fail "the damaged file was written before the user chose"
! ls "$app_db".corrupt-* >/dev/null 2>&1 || fail "a backup was made before the user chose"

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
echo "PASS library-recovery"
