#!/usr/bin/env bash
# The library file's -wal under the real window, judged by sqlite3: rows another program (sqlite3)
# committed to the -wal while kavro holds the file are kept whatever ends a checkpoint of them.
# - kavro killed inside its own close checkpoint: strace attached to the running app kills it
#   (SIGKILL) at a drawn write into library.sqlite after Ctrl+Q; sqlite3 then reads every row
#   from a copy of the file and its -wal, and the next launch shows the library (AT-SPI);
# - a checkpoint by another program cut short (sqlite3's PRAGMA wal_checkpoint killed at a drawn
#   write) while the window is open: the window still shows the library and its clean close keeps
#   every row;
# - a second Kavro (another session's, so the single-instance socket does not hand it to the
#   first) opens and quits while the first has the file: the -wal the first still reads is left in
#   place, nothing is set aside, and every row is there after the first's own close.
# - a -wal from a copy of the library that went on with commits of its own (a drawn count, to a
#   column no index holds, so nothing SQLite reads tells the pages apart), put beside the library
#   after its clean close (drawn: and after a second library in its folder, a copy of it, was opened
#   and closed by a Kavro tool): kept aside unread (byte for byte), named in the window's sentence
#   (AT-SPI), the user's own edit kept and none of the copy's read in; again with the library file
#   a link to a file in another folder (the -wal beside that file, where SQLite keeps it), its
#   Artwork drawn to be a link to a folder holding a picture of the user's.
# - a -wal SQLite cannot read (a drawn forgery of a real one: header cut short, magic, version, page
#   size or checksum wrong, or frames under other salts), put beside the library after a clean close
#   or a run that left no mark (drawn): kept aside whole (cmp) and named (AT-SPI), every row the
#   library's own; only the salts' kind without a mark is left to SQLite, which reads none of it.
# - after a crash with rows in the -wal, a drawn link, folder or pipe where the -shm was: the window
#   names it and sets nothing aside; moved out, every row is read.
# - races around the clean-close mark, held open with strace: a Kavro tool that opens, commits and is
#   killed while the window writes its mark keeps its commits (the next launch reads them); a copy's
#   -wal put beside the library while a Kavro tool takes the mark, or while its first connection opens
#   the -wal (after the tool's look), is kept aside and named; that tool's clean close after a
#   whole-file open leaves a mark; a tool held past the lock's bound inside its take of the mark
#   (drawn: which of two libraries in one folder, and whether before its rewrite or after) while a
#   second tool opens a drawn one of them without the lock and is killed at a drawn write of its close:
#   the next open keeps every folder sqlite3 read and sets nothing aside.
# Each end has PRAGMA integrity_check "ok" and no -wal left by a clean close. A failure prints the
# seed (KAVRO_WAL_SEED replays it) and the write the kill was drawn for. Waits are on states only,
# so it holds with the cores busy. Stops everything it started on every path.
# Usage: tools/check-library-wal.sh [BUILD_DIR] (default build/).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
seeder="$build/tools/library-seed/kavro-library-seed"
launcher=/usr/libexec/at-spi-bus-launcher

. "$root/tools/private-desktop.sh"
check_fail library-wal kavro second reader
check_needs "$build/kavro" "$seeder" "$launcher" sqlite3 strace Xvfb xdotool dbus-run-session ffmpeg python3-pyatspi
check_in_private_bus KAVRO_LIBRARY_WAL_CHECK_BUS

. "$root/tools/poll.sh"
# strace goes first and at once (SIGKILL): its tracees are let go with it.
stop_tracer() {
  if [ -n "${tracer_pid:-}" ] && own_child "$tracer_pid"; then
    kill -9 "$tracer_pid" 2>/dev/null || true
    wait "$tracer_pid" 2>/dev/null || true
  fi
  tracer_pid=""
}
check_workdir stop_tracer second_pid kavro_pid reader_pid launcher_pid xvfb_pid
use_private_home "$work"
seed="${KAVRO_WAL_SEED:-$(( $(date +%s%N) % 2147483647 ))}"
RANDOM="$seed"
check_fail_details() { echo "seed $seed (KAVRO_WAL_SEED=$seed replays it)${drawn:+; the kill was drawn for write $drawn}${copy_draw:+; $copy_draw}"; }
drawn="" copy_draw=""

library="$(demo_library "$build" 24)"
"$seeder" "$library" >"$work/seed.log" 2>&1 || { cat "$work/seed.log"; fail "seeding the library failed"; }
db="$(sed -n 's/^indexed .* into //p' "$work/seed.log" | sed 's|^file://||')"
[ -f "$db" ] || fail "the seeded database '$db' is not there"
# strace matches a descriptor by the path it resolves to.
db="$(realpath "$db")"
folder="$(dirname "$db")"
page_size="$(sqlite3 "$db" "PRAGMA page_size")"
expected="$(sqlite3 "$db" "SELECT COUNT(*) FROM tracks")"
echo "seed $seed: $expected tracks"

start_private_xvfb 301 360 "$work/xvfb.log" || fail "$desktop_failure"
start_private_a11y_bus "$work/launcher.log" || fail "$desktop_failure"
reader() { /usr/bin/python3 "$root/tools/library-recovery-reader.py" "$@"; }

# Another program's rows in the -wal: copies of the tracks with long titles, committed while kavro
# holds the file, so no checkpoint folds them before kavro's own (its checkpoints off).
batch=0
add_rows() {
  batch=$((batch + 1))
  sqlite3 "$db" "PRAGMA wal_autocheckpoint = 0;
    WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 6)
    INSERT INTO tracks (path, title, artist, album, duration_seconds, library_folder_id, canonical_tags)
    SELECT t.path || '.b$batch.' || n.i, t.title || ' ' || printf('%.1500c', 'w'), t.artist, t.album || ' b$batch', t.duration_seconds,
           t.library_folder_id, t.canonical_tags
    FROM (SELECT * FROM tracks WHERE path NOT LIKE '%.b%.%') AS t, n" >/dev/null || fail "the other program's rows were refused"
  expected="$(sqlite3 "$db" "SELECT COUNT(*) FROM tracks")"
  [ -s "$db-wal" ] || fail "the other program's rows are not in a -wal (kavro does not hold the file?)"
}
# draw_write: a write number inside a checkpoint of the -wal as it stands (one write a page).
draw_write() { drawn=$(( RANDOM % ( $(stat -c %s "$db-wal") / (page_size + 24) ) + 1 )); }
# rows_in_copy: what sqlite3 reads from a copy of the file and its -wal as they stand (a read of
# the file itself would fold the -wal into it as the last connection's close).
rows_in_copy() {
  rm -rf "$work/peek"; mkdir "$work/peek"
  cp "$db" "$work/peek/library.sqlite"
  [ ! -e "$db-wal" ] || cp "$db-wal" "$work/peek/library.sqlite-wal"
  [ "$(sqlite3 "$work/peek/library.sqlite" "PRAGMA integrity_check")" = ok ] || fail "$1: the file and its -wal fail their integrity check"
  rows="$(sqlite3 "$work/peek/library.sqlite" "SELECT COUNT(*) FROM tracks")"
}
launch() {
  late_passes="$(late_passes)"
  start_kavro_window "$build" "$work" --unsized --append
  # By its pid: a killed one's may linger on the bus under the same name.
  KAVRO_ATSPI_PID="$kavro_pid" reader albums Kavro >"$work/tiles.txt" 2>>"$work/reader.log" \
    || { cat "$work/tiles.txt"; fail "$1: Albums showed no library"; }
  ! ls -a "$folder" | grep -q 'other-wal' || fail "$1: a -wal was set aside as another database's: $(ls -a "$folder")"
}
# An open that checked the file whole vouches for it only once its pass after the open has run:
# a close before that leaves no mark, by design. Steps that need the mark wait for the pass.
late_passes() { local n; n="$(grep -c 'library.latePassEnded' "$work/kavro.log" 2>/dev/null)"; echo "${n:-0}"; }
late_pass_ran() { [ "$(late_passes)" -gt "${late_passes:-0}" ]; }
wait_late_pass() { until_true 120 late_pass_ran || fail "$1: the pass after the open never ended"; }
# quit_window PID: Ctrl+Q typed into the process's window (XTEST, to the focused window: no window
# manager here, so it is focused directly).
quit_window() {
  local window
  window="$(xdotool search --onlyvisible --pid "$1" 2>/dev/null | head -n 1)"
  [ -n "$window" ] || fail "no window of process $1 to quit"
  xdotool windowactivate --sync "$window" >/dev/null 2>&1 || xdotool windowfocus --sync "$window" >/dev/null 2>&1 || true
  xdotool key ctrl+q
}
ended() { ! kill -0 "$1" 2>/dev/null; }
closed_clean() {
  [ ! -e "$db-wal" ] || [ ! -s "$db-wal" ] || fail "$1: a clean close left a -wal of $(stat -c %s "$db-wal") bytes"
  [ "$(sqlite3 "$db" "PRAGMA integrity_check")" = ok ] || fail "$1: integrity after the close reads $(sqlite3 "$db" "PRAGMA integrity_check" | head -n 2)"
  local rows
  rows="$(sqlite3 "$db" "SELECT COUNT(*) FROM tracks")"
  [ "$rows" = "$expected" ] || fail "$1: $rows of $expected tracks after the close"
}
# ended_clean WHAT: the window's process ends with status 0 and leaves the library closed clean.
ended_clean() {
  until_true 120 ended "$kavro_pid" || fail "kavro did not end $1"
  local status=0
  wait "$kavro_pid" 2>/dev/null || status=$?
  kavro_pid=""
  [ "$status" = 0 ] || fail "kavro ended with status $status $1"
  closed_clean "$2"
}

# ---- kavro killed inside its close checkpoint ----
killed=0 finished=0
for round in 1 2 3; do
  launch "kill $round"
  add_rows
  draw_write
  strace -f -p "$kavro_pid" -o /dev/null -P "$db" -e trace=pwrite64 -e inject=pwrite64:signal=KILL:when="$drawn" 2>"$work/strace.log" &
  tracer_pid=$!
  until_true 30 grep -q attached "$work/strace.log" || fail "kill $round: strace never attached to kavro"
  quit_window "$kavro_pid"
  until_true 120 ended "$kavro_pid" || fail "kill $round: kavro did not end after Ctrl+Q"
  status=0
  wait "$kavro_pid" 2>/dev/null || status=$?
  kavro_pid=""
  wait "$tracer_pid" 2>/dev/null || true
  tracer_pid=""
  if [ "$status" = 137 ]; then
    killed=$((killed + 1))
    rows_in_copy "kill $round"
    [ "$rows" = "$expected" ] || fail "kill $round: killed at write $drawn of its close, the file and its -wal hold $rows of $expected tracks"
  else
    # The close wrote fewer pages than drawn: it ended as a clean close does.
    [ "$status" = 0 ] || fail "kill $round: kavro ended with status $status"
    finished=$((finished + 1))
    closed_clean "kill $round (closed)"
  fi
done
drawn=""
echo "3 closes: $killed killed inside the checkpoint, $finished finished; every row read back"

# ---- another program's checkpoint cut short while the window is open ----
# checkpoint_writes: the page writes a checkpoint of the -wal as it stands makes: one for each page
# among the frames not yet copied back (the -shm's nBackfill to mxFrame), however often a frame
# repeats its page. The -wal's length counts frames a reset left behind and repeats too, so a draw
# from it can fall past the checkpoint's last write.
checkpoint_writes() {
  python3 - "$db" "$page_size" <<'PY'
import struct, sys
db, page = sys.argv[1], int(sys.argv[2])
with open(db + "-shm", "rb") as shm:
    head = shm.read(136)
last, copied = struct.unpack_from("=I", head, 16)[0], struct.unpack_from("=I", head, 96)[0]
pages = set()
with open(db + "-wal", "rb") as wal:
    for frame in range(copied, last):
        wal.seek(32 + frame * (page + 24))
        pages.add(struct.unpack(">I", wal.read(4))[0])
print(len(pages))
PY
}
launch "cut checkpoint"
add_rows
writes="$(checkpoint_writes)"
[ "$writes" -gt 0 ] || fail "the other program's rows left no page for a checkpoint to write"
drawn=$(( RANDOM % writes + 1 ))
status=0
# The window reads right after another program's commit; a read of its begun before the rows holds
# the checkpoint off the file (or back to its snapshot): without a busy handler FULL then copies
# nothing (or fewer pages), says busy and exits 0, short of the drawn write. With a busy timeout it
# waits for every reader to reach the last commit, then copies every page counted.
strace -f -o /dev/null -P "$db" -e trace=pwrite64 -e inject=pwrite64:signal=KILL:when="$drawn" \
  sqlite3 -cmd ".timeout 60000" "$db" "PRAGMA wal_checkpoint(FULL)" >"$work/checkpoint.out" 2>"$work/strace.log" || status=$?
[ "$status" != 0 ] || fail "the other program's checkpoint was not cut at write $drawn of $writes (busy|frames|copied: $(cat "$work/checkpoint.out"))"
rows_in_copy "cut checkpoint"
[ "$rows" = "$expected" ] || fail "a checkpoint cut at write $drawn left $rows of $expected tracks readable"
KAVRO_ATSPI_PID="$kavro_pid" reader albums Kavro >"$work/tiles.txt" 2>>"$work/reader.log" \
  || fail "after the cut checkpoint Albums shows no library"
quit_window "$kavro_pid"
ended_clean "after the cut checkpoint" "cut checkpoint"
drawn=""
echo "a checkpoint of another program cut at a drawn write: every row kept by the window's close"

# ---- a second Kavro opens and quits while the first has the file ----
launch "first Kavro"
first_pid="$kavro_pid"
add_rows
mkdir -p "$work/run2"
chmod 700 "$work/run2"
XDG_RUNTIME_DIR="$work/run2" "$build/kavro" >"$work/second.log" 2>&1 &
second_pid=$!
second_shown() { [ -n "$(xdotool search --onlyvisible --pid "$second_pid" 2>/dev/null | head -n 1)" ]; }
until_true 90 second_shown || fail "the second Kavro's window never showed"
KAVRO_ATSPI_PID="$second_pid" reader albums Kavro >"$work/tiles.txt" 2>>"$work/reader.log" \
  || { cat "$work/tiles.txt"; fail "the second Kavro's Albums showed no library"; }
quit_window "$second_pid"
until_true 120 ended "$second_pid" || fail "the second Kavro did not end after Ctrl+Q"
status=0
wait "$second_pid" 2>/dev/null || status=$?
second_pid=""
[ "$status" = 0 ] || fail "the second Kavro ended with status $status"
[ -s "$db-wal" ] || fail "the second Kavro's close deleted the -wal the first still has open"
! ls -a "$folder" | grep -q 'other-wal' || fail "the second Kavro set the first's -wal aside: $(ls -a "$folder")"
[ ! -e "$folder/.kavro-closed-clean" ] || fail "the second Kavro left a clean-close mark while the first had the file open"
rows_in_copy "second Kavro"
[ "$rows" = "$expected" ] || fail "after the second Kavro's close the file and its -wal hold $rows of $expected tracks"
# The first goes on with the file: more rows, then its own close folds them all.
add_rows
KAVRO_ATSPI_PID="$first_pid" reader albums Kavro >"$work/tiles.txt" 2>>"$work/reader.log" \
  || fail "the first Kavro shows no library after the second quit"
quit_window "$first_pid"
until_true 120 ended "$first_pid" || fail "the first Kavro did not end after Ctrl+Q"
status=0
wait "$first_pid" 2>/dev/null || status=$?
kavro_pid=""
[ "$status" = 0 ] || fail "the first Kavro ended with status $status"
closed_clean "first Kavro"
echo "a second Kavro's open and close: the first's -wal left in place, every row kept"

# ---- something other than a file in the -shm's place after a crash ----
# The window is killed with another program's rows in the -wal; a drawn kind of thing (a link, a
# folder, a pipe) is put where the -shm was. The -wal is the library's own: the window names what is
# in the way and sets nothing aside; once it is moved out, the next launch reads every row.
launch "before the crash"
add_rows
kill -KILL "$kavro_pid"
until_true 60 ended "$kavro_pid" || fail "kavro did not end on SIGKILL"
wait "$kavro_pid" 2>/dev/null || true
kavro_pid=""
[ -s "$db-wal" ] || fail "the crash left no -wal"
wal_before="$(sha256sum <"$db-wal")"
kinds=(link folder pipe)
in_the_way="${kinds[$(( RANDOM % 3 ))]}"
copy_draw="the drawn thing at the -shm: a $in_the_way"
rm -f "$db-shm"
case "$in_the_way" in
  link) echo decoy >"$work/shm-decoy"; ln -s "$work/shm-decoy" "$db-shm" ;;
  folder) mkdir "$db-shm" ;;
  pipe) mkfifo "$db-shm" ;;
esac
start_kavro_window "$build" "$work" --unsized --append
KAVRO_ATSPI_PID="$kavro_pid" /usr/bin/python3 "$root/tools/library-file-errors-reader.py" sentence Kavro \
  "library.sqlite-shm beside it is" >"$work/step.txt" 2>>"$work/reader.log" \
  || fail "no sentence named the $in_the_way at the -shm: $(tail -n 3 "$work/step.txt")"
! ls -a "$folder" | grep -q 'other-wal' || fail "with a $in_the_way at the -shm the library's own -wal was set aside: $(ls -a "$folder")"
[ "$(sha256sum <"$db-wal")" = "$wal_before" ] || fail "with a $in_the_way at the -shm the -wal changed"
[ "$in_the_way" != link ] || [ "$(cat "$work/shm-decoy")" = decoy ] || fail "the file the -shm link names was written"
kill -TERM "$kavro_pid"
until_true 120 ended "$kavro_pid" || fail "kavro did not end on SIGTERM with a $in_the_way at the -shm"
wait "$kavro_pid" 2>/dev/null || true
kavro_pid=""
# The user moves it out of the folder, as the sentence says.
mv "$db-shm" "$work/moved-shm"
rm -rf "$work/moved-shm"
launch "after the $in_the_way was moved out"
quit_window "$kavro_pid"
ended_clean "after the $in_the_way was moved out" "the $in_the_way moved out"
copy_draw=""
echo "a $in_the_way at the -shm after a crash: named, nothing set aside; moved out, every row read"

# ---- a Kavro tool opens the library while the window writes its clean-close mark ----
# strace holds the window's write of its mark (after its look at the file); the recovery probe's
# "populate" (ratings, a playlist, plays through the app's own code) opens the library meanwhile,
# commits, and is killed at its first write into the file, so its commits are in the -wal alone.
# No mark may vouch for the file then: the next launch reads those commits and sets nothing aside.
probe="$build/tools/library-recovery-probe/library-recovery-probe"
launch "before the close race"
strace -f -p "$kavro_pid" -o "$work/mark.log" -e trace=openat -e inject=openat:delay_enter=3000000 \
  -P "$folder/.kavro-closed-clean.partial" 2>"$work/strace.log" &
tracer_pid=$!
until_true 30 grep -q attached "$work/strace.log" || fail "close race: strace never attached to kavro"
quit_window "$kavro_pid"
until_true 120 grep -q 'kavro-closed-clean.partial' "$work/mark.log" || fail "close race: the window never wrote its mark"
strace -f -o /dev/null -P "$db" -e trace=pwrite64 -e inject=pwrite64:signal=KILL:when=1 "$probe" populate "$db" >"$work/pop.log" 2>&1 || true
until_true 120 ended "$kavro_pid" || fail "close race: kavro did not end after Ctrl+Q"
wait "$kavro_pid" 2>/dev/null || true
kavro_pid=""
stop_tracer
rows_in_copy "close race"
rated="$(sqlite3 "$work/peek/library.sqlite" "SELECT COUNT(*) FROM tracks WHERE rating IS NOT NULL")"
[ "$rated" -gt 0 ] || fail "close race: the tool's ratings are not in the file and its -wal ($(cat "$work/pop.log"))"
launch "after the close race"
quit_window "$kavro_pid"
ended_clean "after the close race" "close race"
[ "$(sqlite3 "$db" "SELECT COUNT(*) FROM tracks WHERE rating IS NOT NULL")" = "$rated" ] \
  || fail "close race: $(sqlite3 "$db" "SELECT COUNT(*) FROM tracks WHERE rating IS NOT NULL") of the tool's $rated ratings kept"
sqlite3 "$db" "UPDATE tracks SET rating = NULL" || fail "the ratings could not be cleared"
echo "a Kavro tool's commits while the window wrote its mark: $rated ratings read by the next launch, nothing set aside"

# ---- a -wal put beside the cleanly closed library while a Kavro tool opens it ----
# strace holds kavro-index-folder's take of the mark; a copy's -wal is put beside the library
# meanwhile. The tool judges it against the mark it took: kept aside unread and named.
cp "$db" "$work/copy.sqlite"
python3 - "$work/copy.sqlite" <<'PY' || fail "the copy's commit was refused"
import os, sqlite3, sys
con = sqlite3.connect(sys.argv[1], isolation_level=None)
con.execute("PRAGMA journal_mode=WAL"); con.execute("PRAGMA wal_autocheckpoint=0")
con.execute("UPDATE tracks SET composer = 'FROM THE COPY'")
os._exit(0)
PY
sqlite3 "$db" "UPDATE tracks SET composer = 'USER EDIT'" || fail "the user's edit was refused"
# race NAME LOG TRIGGER STRACE-ARGS...: after a clean close, kavro-index-folder runs under strace held
# at one step of its open (the log shows TRIGGER once it is there) while the copy's -wal is put beside
# the library: the tool keeps it aside unread, names it, and reads in nothing of it.
race() {
  local name="$1" log="$2" trigger="$3"; shift 3
  launch "before the $name"
  wait_late_pass "before the $name"
  quit_window "$kavro_pid"
  ended_clean "before the $name" "$name"
  [ -e "$folder/.kavro-closed-clean" ] || fail "$name: the clean close left no mark"
  strace -f -o "$log" "$@" "$build/tools/index-folder/kavro-index-folder" "$db" "$library" >"$work/index.log" 2>&1 &
  tracer_pid=$!
  until_true 120 grep -q "$trigger" "$log" || fail "$name: the tool never reached '$trigger'"
  rm -f "$db-shm"
  cp "$work/copy.sqlite-wal" "$db-wal"
  status=0
  wait "$tracer_pid" || status=$?
  tracer_pid=""
  [ "$status" = 0 ] || fail "$name: kavro-index-folder ended with status $status: $(cat "$work/index.log")"
  aside="$(ls -a "$folder" | grep '^library\.sqlite\.other-wal-' || true)"
  [ "$(echo "$aside" | grep -c .)" = 1 ] || fail "$name: the copy's -wal was not kept aside once ($(ls -a "$folder" | tr '\n' ' ')):" \
    "sqlite3 reads composers $(sqlite3 "$db" "SELECT DISTINCT composer FROM tracks" | tr '\n' ' ')"
  grep -qF "It is kept as $aside" "$work/index.log" || fail "$name: the tool did not name $aside: $(cat "$work/index.log")"
  cmp -s "$folder/$aside" "$work/copy.sqlite-wal" || fail "$name: the -wal kept aside is not the copy's, whole"
  [ "$(sqlite3 "$db" "SELECT COUNT(*) FROM tracks WHERE composer = 'FROM THE COPY'")" = 0 ] || fail "$name: the copy's edit was read in"
  [ "$(sqlite3 "$db" "PRAGMA integrity_check")" = ok ] || fail "$name: integrity after the tool reads $(sqlite3 "$db" "PRAGMA integrity_check" | head -n 2)"
  rm -f "$folder/$aside"
}
race "open race" "$work/take.log" 'kavro-closed-clean' -e trace=unlink -e inject=unlink:delay_enter=3000000 -P "$folder/.kavro-closed-clean"
echo "a copy's -wal put beside the library while a Kavro tool took the mark: kept aside unread and named"
# The same once the mark is taken and the -wal judged: strace holds the tool's first connection's open
# of the -wal (SQLite's first read) while the copy's -wal is put beside the library. The connection
# meets a -wal the look did not judge: it folds nothing, and the look taken again keeps it aside.
race "read race" "$work/read.log" 'library.sqlite-wal' -e trace=openat -e inject=openat:delay_enter=3000000:when=1 -P "$db-wal"
echo "a copy's -wal put beside the library while a Kavro tool's first connection opened it: kept aside unread and named"
# The same tool after a whole-file open (no mark to go by, as after a crash) runs the pass the window
# runs once it shows the library, so its clean close leaves a mark for the next launch.
rm -f "$folder/.kavro-closed-clean"
"$build/tools/index-folder/kavro-index-folder" "$db" "$library" >"$work/index.log" 2>&1 || fail "kavro-index-folder failed: $(cat "$work/index.log")"
[ -e "$folder/.kavro-closed-clean" ] || fail "kavro-index-folder's clean close after a whole-file open left no mark"

# ---- a Kavro held around the folder's mark while another opens without its lock ----
# Two libraries in one folder, each closed cleanly by a Kavro tool (the mark holds an entry for each).
# A tool on one of them (drawn) is held by strace past the lock's 3-s bound at a drawn step of its
# take of the mark: after reading it, before its rename (it then writes back what it read), or once
# the mark is taken, before it judges the -wal. A second tool on a drawn library of the two goes on
# without the lock, adds a folder and is killed at a drawn write of its close checkpoint, so its
# commits stand in the -wal alone. Whatever the holder then writes or judged, the next open keeps
# every folder sqlite3 read there and sets nothing aside.
held="$work/held"
mkdir -p "$held/lib"
for name in a b; do
  mkdir -p "$held/m-$name"
  "$build/tools/index-folder/kavro-index-folder" "$held/lib/$name.sqlite" "$held/m-$name" >"$work/index.log" 2>&1 \
    || fail "held opener: the library $name.sqlite could not be made: $(cat "$work/index.log")"
done
for round in 1 2; do
  holder=$([ $((RANDOM % 2)) = 0 ] && echo a || echo b)
  opener=$([ $((RANDOM % 2)) = 0 ] && echo a || echo b)
  step=$([ $((RANDOM % 2)) = 0 ] && echo read || echo taken)
  kill_at=$((RANDOM % 3 + 1))
  copy_draw="held opener round $round: $holder.sqlite held after the mark was $step, $opener.sqlite opened without the lock and killed at its write $kill_at"
  mkdir -p "$held/h$round" "$held/o$round"
  if [ "$step" = read ]; then
    hold=(-e trace=openat -e inject=openat:delay_enter=5000000:when=1 -P "$held/lib/.kavro-closed-clean.partial")
  else
    hold=(-e trace=rename,renameat,renameat2 -e inject=rename,renameat,renameat2:delay_exit=5000000:when=1 -P "$held/lib/.kavro-closed-clean.partial")
  fi
  strace -f -o "$work/held.log" "${hold[@]}" "$build/tools/index-folder/kavro-index-folder" "$held/lib/$holder.sqlite" "$held/h$round" \
    >"$work/holder.log" 2>&1 &
  tracer_pid=$!
  until_true 120 grep -q 'kavro-closed-clean' "$work/held.log" || fail "held opener: the holder never reached its take of the mark"
  strace -f -o /dev/null -P "$held/lib/$opener.sqlite" -e trace=pwrite64 -e inject=pwrite64:signal=KILL:when="$kill_at" \
    "$build/tools/index-folder/kavro-index-folder" "$held/lib/$opener.sqlite" "$held/o$round" >"$work/opener.log" 2>&1 || true
  read_then="$(sqlite3 -readonly "$held/lib/$opener.sqlite" "SELECT path_prefix FROM library_folders ORDER BY 1")"
  status=0
  wait "$tracer_pid" || status=$?
  tracer_pid=""
  [ "$status" = 0 ] || fail "held opener: the held tool ended with status $status: $(cat "$work/holder.log")"
  for name in a b; do
    "$build/tools/index-folder/kavro-index-folder" "$held/lib/$name.sqlite" "$held/m-$name" >"$work/index.log" 2>&1 \
      || fail "held opener: the next open of $name.sqlite failed: $(cat "$work/index.log")"
    ! grep -q "kept as" "$work/index.log" || fail "held opener: the next open of $name.sqlite set a -wal aside: $(cat "$work/index.log")"
    [ "$(sqlite3 "$held/lib/$name.sqlite" "PRAGMA integrity_check")" = ok ] || fail "held opener: $name.sqlite is not sound"
  done
  now="$(sqlite3 "$held/lib/$opener.sqlite" "SELECT path_prefix FROM library_folders ORDER BY 1")"
  while read -r kept; do
    [ -z "$kept" ] || grep -qxF "$kept" <<<"$now" || fail "held opener: the folder $kept sqlite3 read in $opener.sqlite is gone"
  done <<<"$read_then"
  ! ls -a "$held/lib" | grep -q 'other-wal' || fail "held opener: set aside: $(ls -a "$held/lib" | grep other-wal | tr '\n' ' ')"
  echo "$copy_draw: every folder sqlite3 read kept, nothing set aside"
done
copy_draw=""
rm -rf "$held"

# foreign_wal_round WHAT BIT: a copy of the library taken now goes on elsewhere (another machine's, a
# backup's); the user's own edit goes on here, and a launch closes it cleanly. Then the copy's -wal
# (a drawn count of commits, each over a drawn few of the first tracks, the edited one among them,
# its writer killed before any checkpoint) is put where SQLite looks for the library's: beside $db,
# the file the data folder's library.sqlite names. It is kept aside there unread and named. BIT is the
# seed's bit that draws a second library in the folder.
foreign_wal_round() {
  local what="$1" beside aside
  beside="$(dirname "$db")"
  rm -f "$work/copy.sqlite" "$work/copy.sqlite-wal" "$work/copy.sqlite-shm"
  cp "$db" "$work/copy.sqlite"
  ids="$(sqlite3 "$db" "SELECT id FROM tracks ORDER BY id LIMIT 8" | tr '\n' ' ')"
  read -r -a first_ids <<<"$ids"
  edited="${first_ids[$(( RANDOM % ${#first_ids[@]} ))]}"
  sqlite3 "$db" "UPDATE tracks SET composer = 'USER EDIT' WHERE id = $edited" || fail "$what: the user's edit was refused"
  launch "$what: the launch before"
  wait_late_pass "$what: the launch before"
  quit_window "$kavro_pid"
  until_true 120 ended "$kavro_pid" || fail "$what: the launch before did not end after Ctrl+Q"
  wait "$kavro_pid" 2>/dev/null || true
  kavro_pid=""
  closed_clean "$what: the launch before"
  [ -e "$beside/.kavro-closed-clean" ] || fail "$what: the clean close left no mark beside $db ($(ls -a "$beside" | tr '\n' ' '))"
  # Drawn (from the seed alone, so the draws after it replay as before): a second library in the
  # folder, a copy of this one (a backup the user keeps beside it, or another program's library
  # linked there), opened and closed cleanly by a Kavro tool now: its open and close leave this
  # library's clean close as it was, so the copy's -wal is still one that came after it.
  second_library=""
  if [ $(( (seed >> $2) & 1 )) = 1 ]; then
    second_library="$beside/library-copy.sqlite"
    rm -f "$second_library" "$second_library-wal" "$second_library-shm"
    cp "$db" "$second_library"
    "$build/tools/index-folder/kavro-index-folder" "$second_library" "$library" >"$work/index.log" 2>&1 \
      || fail "$what: kavro-index-folder on the second library failed: $(cat "$work/index.log")"
  fi
  commits=$(( RANDOM % 10 + 1 ))
  copy_draw="$what: the copy drew $commits commits, each over track $edited and 3 of tracks ${first_ids[*]}${second_library:+; a second library, a copy, opened and closed in the folder}"
  python3 - "$work/copy.sqlite" "$commits" "$edited" "$RANDOM" "${first_ids[@]}" <<'PY' || fail "the copy's commits were refused"
import os, random, sqlite3, sys
path, commits, edited, seed, ids = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), sys.argv[5:]
draw = random.Random(seed)
con = sqlite3.connect(path, isolation_level=None)
con.execute("PRAGMA journal_mode=WAL"); con.execute("PRAGMA wal_autocheckpoint=0")
for n in range(1, commits + 1):
    chosen = {edited} | set(int(i) for i in draw.sample(ids, 3))
    con.execute("BEGIN")
    con.execute("UPDATE tracks SET composer = 'FROM THE COPY %d' WHERE id IN (%s)" % (n, ",".join(map(str, sorted(chosen)))))
    con.execute("COMMIT")
os._exit(0)
PY
  [ -s "$work/copy.sqlite-wal" ] || fail "$what: the copy's commits left no -wal"
  rm -f "$db-shm"
  cp "$work/copy.sqlite-wal" "$db-wal"
  start_kavro_window "$build" "$work" --unsized --append
  KAVRO_ATSPI_PID="$kavro_pid" reader albums Kavro >"$work/tiles.txt" 2>>"$work/reader.log" \
    || { cat "$work/tiles.txt"; fail "$what: with the copy's -wal beside it Albums showed no library"; }
  aside="$(ls -a "$beside" | grep '^library\.sqlite\.other-wal-' || true)"
  [ "$(echo "$aside" | grep -c .)" = 1 ] || fail "$what: the copy's -wal was not kept aside once ($(ls -a "$beside" | tr '\n' ' ')):" \
    "sqlite3 reads the composer of track $edited as '$(sqlite3 "$db" "SELECT composer FROM tracks WHERE id = $edited")'"
  KAVRO_ATSPI_PID="$kavro_pid" /usr/bin/python3 "$root/tools/library-file-errors-reader.py" sentence Kavro \
    "came after Kavro last closed the library cleanly" >"$work/step.txt" 2>>"$work/reader.log" \
    || fail "$what: no sentence named the copy's -wal: $(tail -n 3 "$work/step.txt")"
  grep -qF "$aside" "$work/step.txt" || fail "$what: the sentence does not name $aside: $(cat "$work/step.txt")"
  cmp -s "$beside/$aside" "$work/copy.sqlite-wal" || fail "$what: the -wal kept aside is not the copy's, whole"
  # The sentence's alert may hold the keyboard: the session's end asks the window to quit as Ctrl+Q does.
  kill -TERM "$kavro_pid"
  ended_clean "on SIGTERM with the copy's -wal aside" "$what: the copy's -wal"
  [ "$(sqlite3 "$db" "SELECT COUNT(*) FROM tracks WHERE composer LIKE 'FROM THE COPY %'")" = 0 ] \
    || fail "$what: the copy's edits were read into the library: $(sqlite3 "$db" "SELECT id, composer FROM tracks WHERE composer LIKE 'FROM THE COPY %'" | head -n 3)"
  [ "$(sqlite3 "$db" "SELECT composer FROM tracks WHERE id = $edited")" = "USER EDIT" ] || fail "$what: the user's own edit of track $edited is gone"
  rm -f "$beside/$aside"
  [ -z "$second_library" ] || rm -f "$second_library"
  copy_draw=""
  echo "$what${second_library:+ (a second library in the folder opened and closed after its clean close)}: the copy's -wal ($commits commit$([ "$commits" = 1 ] || echo s)) kept aside unread and named; the user's edit kept"
}

# ---- the copy's -wal beside the cleanly closed library ----
foreign_wal_round "beside the library" 2

# ---- a -wal SQLite cannot read, beside the library ----
# A real -wal (a copy's commits over every track) forged in a drawn way: its header cut short, its
# magic, version or page size not SQLite's (the header's checksum made whole again, so only that
# field speaks against it), its checksum broken, or its first frame under other salts than the
# header's; put beside the library after a clean close, or (drawn) after a run that left no mark.
# SQLite reads none of it (for the version it refuses the file). Kept aside whole and named, and the
# library opens with every row of its own; only the salts' kind after a run without a mark is left to
# SQLite, as the file's own -wal after a kill inside SQLite's restart of it is.
forgeries=(short magic version page-size checksum salts)
forgery="${forgeries[$(( RANDOM % ${#forgeries[@]} ))]}"
marked=$(( RANDOM % 2 ))
copy_draw="the -wal forged: $forgery; $([ "$marked" = 1 ] && echo "after a clean close" || echo "no mark")"
rm -f "$work/copy.sqlite" "$work/copy.sqlite-wal" "$work/copy.sqlite-shm"
cp "$db" "$work/copy.sqlite"
launch "before the forged -wal"
quit_window "$kavro_pid"
ended_clean "before the forged -wal" "before the forged -wal"
[ "$marked" = 1 ] || rm -f "$folder/.kavro-closed-clean"
own_rows="$(sqlite3 "$db" "SELECT id, title, ifnull(composer, '-') FROM tracks ORDER BY id" | sha256sum)"
python3 - "$work/copy.sqlite" "$forgery" "$work/forged-wal" <<'PY' || fail "the forged -wal could not be made"
import os, sqlite3, struct, sys
path, kind, out = sys.argv[1:4]
con = sqlite3.connect(path, isolation_level=None)
con.execute("PRAGMA journal_mode=WAL"); con.execute("PRAGMA wal_autocheckpoint=0")
con.execute("UPDATE tracks SET composer = 'FROM THE FORGERY'")
wal = bytearray(open(path + "-wal", "rb").read())
def resum():
    order = ">" if struct.unpack(">I", wal[0:4])[0] & 1 else "<"
    s0 = s1 = 0
    for at in range(0, 24, 8):
        x0, x1 = struct.unpack(order + "II", wal[at:at + 8])
        s0 = (s0 + x0 + s1) & 0xffffffff
        s1 = (s1 + x1 + s0) & 0xffffffff
    wal[24:32] = struct.pack(">II", s0, s1)
if kind == "short": del wal[20:]
elif kind == "magic": wal[0:4] = struct.pack(">I", 0x377f0600)
elif kind == "version": wal[4:8] = struct.pack(">I", 3007001); resum()
elif kind == "page-size": wal[8:12] = struct.pack(">I", 1000); resum()
elif kind == "checksum": wal[25] ^= 1
elif kind == "salts": wal[32 + 8] ^= 1
open(out, "wb").write(wal)
os._exit(0)
PY
rm -f "$db-shm"
cp "$work/forged-wal" "$db-wal"
if [ "$marked" = 0 ] && [ "$forgery" = salts ]; then
  launch "the forged -wal ($forgery, no mark)"
  quit_window "$kavro_pid"
else
  start_kavro_window "$build" "$work" --unsized --append
  KAVRO_ATSPI_PID="$kavro_pid" reader albums Kavro >"$work/tiles.txt" 2>>"$work/reader.log" \
    || { cat "$work/tiles.txt"; fail "with the forged -wal beside it Albums showed no library"; }
  aside="$(ls -a "$folder" | grep '^library\.sqlite\.other-wal-' || true)"
  [ "$(echo "$aside" | grep -c .)" = 1 ] || fail "the forged -wal was not kept aside once ($(ls -a "$folder" | tr '\n' ' '))"
  said="is not one SQLite can read"
  [ "$marked" = 0 ] || said="came after Kavro last closed the library cleanly"
  KAVRO_ATSPI_PID="$kavro_pid" /usr/bin/python3 "$root/tools/library-file-errors-reader.py" sentence Kavro "$said" \
    >"$work/step.txt" 2>>"$work/reader.log" || fail "no sentence named the forged -wal: $(tail -n 3 "$work/step.txt")"
  grep -qF "$aside" "$work/step.txt" || fail "the sentence does not name $aside: $(cat "$work/step.txt")"
  cmp -s "$folder/$aside" "$work/forged-wal" || fail "the forged -wal kept aside is not the one put there, whole"
  rm -f "$folder/$aside"
  kill -TERM "$kavro_pid"
fi
ended_clean "with the forged -wal ($forgery)" "the forged -wal"
[ "$(sqlite3 "$db" "SELECT COUNT(*) FROM tracks WHERE composer = 'FROM THE FORGERY'")" = 0 ] || fail "the forged -wal's edit was read in"
[ "$(sqlite3 "$db" "SELECT id, title, ifnull(composer, '-') FROM tracks ORDER BY id" | sha256sum)" = "$own_rows" ] \
  || fail "the library's own titles and composers changed with the forged -wal beside it"
copy_draw=""
echo "a forged -wal ($forgery, $([ "$marked" = 1 ] && echo "after a clean close" || echo "no mark")): $([ "$marked" = 0 ] && [ "$forgery" = salts ] && echo "left to SQLite, which read none of it" || echo "kept aside whole and named"); every row the library's own"

# ---- the same with the library file on another disk, the data folder holding a link to it ----
# SQLite keeps the -wal beside the file the link names; the mark and the set-aside go there too, the
# link stays, and the data folder's Artwork is the one the window uses.
# The link's shape is drawn from the seed alone (the draws after it replay as before): absolute,
# relative, or through a linked folder and back up by ".." (the kernel follows the folder's link
# before the "..", so the file is the one beside that link's target); or no link to the file at all
# but a data folder named through a linked folder and back up by ".." (XDG_DATA_HOME), so the
# library's path runs through that link: the file is the one beside the link's target's parent.
mkdir -p "$work/disk/deep/inner"
link_shape=$(( seed % 4 ))
[ "$link_shape" = 3 ] || mv "$db" "$work/disk/deep/library.sqlite"
case "$link_shape" in
  0) ln -s "$work/disk/deep/library.sqlite" "$folder/library.sqlite" ;;
  1) ln -s "$(realpath --relative-to="$folder" "$work/disk/deep/library.sqlite")" "$folder/library.sqlite" ;;
  2) ln -s "$work/disk/deep/inner" "$work/hop"
     ln -s "$work/hop/../library.sqlite" "$folder/library.sqlite" ;;
  3) ln -s "$work/disk/deep/inner" "$work/hop"
     mkdir -p "$work/disk/deep/share"
     mv "$folder" "$work/disk/deep/share/Kavro"
     folder="$work/disk/deep/share/Kavro"
     export XDG_DATA_HOME="$work/hop/../share" ;;
esac
rm -f "$folder/.kavro-closed-clean"
if [ "$link_shape" = 3 ]; then db="$folder/library.sqlite"; else db="$work/disk/deep/library.sqlite"; fi
# Drawn: the data folder's Artwork a link too (the user moved the cache to another disk, beside a
# picture of their own), or the folder Kavro made.
artwork_linked=$(( RANDOM % 2 ))
if [ "$artwork_linked" = 1 ]; then
  mkdir -p "$work/pictures"
  echo "a picture of the user's" >"$work/pictures/holiday.jpg"
  cp -a "$folder/Artwork/." "$work/pictures/"
  rm -rf "$folder/Artwork"
  ln -s "$work/pictures" "$folder/Artwork"
fi
copy_draw="link shape $link_shape (0 absolute, 1 relative, 2 through a linked folder and \"..\", 3 a data folder through a linked folder and \"..\"), Artwork linked: $artwork_linked"
foreign_wal_round "a linked library file" 3
if [ "$link_shape" = 3 ]; then
  [ -f "$folder/library.sqlite" ] && [ ! -L "$folder/library.sqlite" ] \
    || fail "the library file in the data folder is not the plain file it was: $(ls -la "$folder" | tr '\n' ' ')"
else
  [ -L "$folder/library.sqlite" ] || fail "the data folder's link to the library is gone: $(ls -la "$folder" | tr '\n' ' ')"
fi
[ -e "$folder/Artwork" ] && [ ! -e "$work/disk/deep/Artwork" ] || fail "the artwork cache is not the data folder's: $(ls -a "$folder" "$work/disk/deep" | tr '\n' ' ')"
if [ "$artwork_linked" = 1 ]; then
  [ -L "$folder/Artwork" ] || fail "the data folder's Artwork link is gone: $(ls -la "$folder" | tr '\n' ' ')"
  [ "$(cat "$work/pictures/holiday.jpg")" = "a picture of the user's" ] || fail "the picture beside the linked Artwork changed"
fi
[ ! -e "$work/library.sqlite" ] || fail "a second library was made at $work/library.sqlite, where the link's text reads without its folder's link"
[ ! -e "$work/share" ] || fail "a second data folder was made at $work/share, where the data folder's text reads without its folder's link: $(find "$work/share" | tr '\n' ' ')"
echo "the linked library (link shape $link_shape): the $([ "$link_shape" = 3 ] && echo "data folder's path" || echo link) kept; Artwork $([ "$artwork_linked" = 1 ] && echo "a link, kept with the picture it names" || echo "Kavro's own folder, kept")"
echo "PASS library-wal ($expected tracks)"
