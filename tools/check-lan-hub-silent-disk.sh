#!/usr/bin/env bash
# The sync hub (kavro-lan-hub-host) over a music folder whose disk stops answering: a FUSE mount of
# the check's own (tools/silent-disk.c) whose every look waits while a file exists, as a disk that
# never answers. A phone (tools/lan-peer.py) pairs, syncs and gets a file cmp-equal while the disk
# answers; started again over that library while the disk is silent, the hub listens within the
# listing's wait, says the disk doesn't answer, keeps every track (sqlite3) and ends at once on quit;
# a new library over the silent disk starts with no track and ends at once too. Last, the disk goes
# silent under a running hub while the phone's sync looks at its files: quit closes the library
# cleanly and frees the port at once (the process itself is reaped once the disk answers: the
# kernel ends no thread that waits on it).
# Usage: tools/check-lan-hub-silent-disk.sh [BUILD_DIR] (default build/).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
host="$build/tools/lan-hub-host/kavro-lan-hub-host"
peer=("/usr/bin/python3" "$root/tools/lan-peer.py")

. "$root/tools/private-desktop.sh"
check_fail "lan hub silent disk" host
check_needs "$host" cc pkg-config fusermount3 sqlite3 cmp ss
pkg-config --exists fuse3 || fail "libfuse3-dev is not installed"
[ -c /dev/fuse ] || fail "/dev/fuse is missing"

. "$root/tools/poll.sh"
. "$root/tools/lan-hub-host.sh"
quit_host() { [ -n "${host_pid:-}" ] && { echo quit >&7; } 2>/dev/null || true; }
# The disk answers again before anything is stopped, so nothing waits on it.
stop_disk() {
  rm -f "${work:-/nonexistent}/hold"
  [ -n "${disk_pid:-}" ] || return 0
  fusermount3 -u "$work/music" 2>/dev/null || true
  stop_started "$disk_pid"
}
check_workdir stop_disk quit_host host_pid
export HOME="$work/home"
mkdir -p "$HOME" "$work/source/Album" "$work/music"

read -ra fuse_flags <<<"$(pkg-config --cflags --libs fuse3)"
cc -O2 "$root/tools/silent-disk.c" "${fuse_flags[@]}" -o "$work/silent-disk" || fail "the silent disk did not build"
for name in 01-first 02-second; do head -c 300000 /dev/urandom >"$work/source/$name.flac"; done
head -c 200000 /dev/urandom >"$work/source/Album/03-third.mp3"
SILENT_DISK_SOURCE="$work/source" SILENT_DISK_HOLD="$work/hold" "$work/silent-disk" "$work/music" -f >"$work/disk.log" 2>&1 &
disk_pid=$!
mounted() { mountpoint -q "$work/music"; }
until_true 10 mounted || fail "the silent disk was not mounted: $(cat "$work/disk.log")"

# threads_left N: the host has at most N threads.
threads_left() { [ "$(find "/proc/$host_pid/task" -mindepth 1 -maxdepth 1 2>/dev/null | wc -l)" -le "$1" ]; }
# host_ended LIMIT: the host's process ends within LIMIT s of its quit, and is reaped.
host_ended() {
  local limit=$1 began=$SECONDS
  echo quit >&7
  # Ended: gone, or a zombie with no thread left (a thread stuck on the disk keeps it from being reaped).
  gone() { ! kill -0 "$host_pid" 2>/dev/null || { [ "$(awk '{print $3}' "/proc/$host_pid/stat" 2>/dev/null)" = Z ] && threads_left 1; }; }
  try_for "$limit" gone || fail "the hub had not ended $limit s after its quit"
  wait "$host_pid" || fail "the hub ended with status $?"
  echo "quit: ended in $((SECONDS - began)) s"
  host_pid=""
  exec 7>&-
  rm -f "$work/host.in"
}
# restart_host LIBRARY: a hub over LIBRARY and the music folder, with the pid and port set.
restart_host() { start_lan_hub --library "$1" --music "$work/music"; }
tracks_of() {
  local before; before="$(hub_count '^tracks')"
  echo tracks >&7
  listed() { [ "$(hub_count '^tracks')" -gt "$before" ]; }
  until_true 10 listed || fail "the hub did not list its tracks"
  sed -n 's/^tracks *//p' "$work/host.log" | tail -n 1
}
device="0f8e6c1a-3b2d-4c5e-8f90-a1b2c3d4e5f6"
pair_phone() { # TRACK_IDS LIBRARY
  "${peer[@]}" "$work/phone.json" pair "$port" "$(hub_code)" "$device" >"$work/pair.txt" || fail "pairing failed: $(cat "$work/pair.txt")"
  # The row is written once the hub knows its reply arrived: the peer's acknowledgement, a moment later.
  paired_row() { [ "$(sqlite3 "$2/library.sqlite" "SELECT count(*) FROM music_index_paired_devices")" = 1 ]; }
  until_true 10 paired_row "$@" || fail "sqlite3 has no paired row for the phone"
  # Asked again while the hub still reads its new pairing ("That device is not paired.").
  assign() {
    local before; before="$(hub_count '^assign')"
    echo "assign $device $1" >&7
    answered() { [ "$(hub_count '^assign')" -gt "$before" ]; }
    until_true 10 answered || return 2
    [ "$(grep '^assign' "$work/host.log" | tail -n 1)" = assigned ]
  }
  until_true 10 assign "$1" || fail "the hub did not assign the tracks: $(grep '^assign' "$work/host.log" | tail -n 1)"
}

# ---- While the disk answers: a phone syncs and gets a file ----
library="$work/library"
restart_host "$library"
ids="$(tracks_of)"
[ "$(wc -w <<<"$ids")" = 3 ] || fail "the hub listed '$ids', not three tracks"
pair_phone "$ids" "$library"
"${peer[@]}" "$work/phone.json" library "$port" 1000000000 >"$work/sync.txt" || fail "the sync failed: $(cat "$work/sync.txt")"
first="${ids%% *}"
"${peer[@]}" "$work/phone.json" blob "$port" "$first" "$work/got.flac" >"$work/blob.txt" || fail "the download failed: $(cat "$work/blob.txt")"
cmp -s "$work/got.flac" "$work/source/01-first.flac" || fail "the downloaded file is not the hub's"
host_ended 10
rows_before="$(sqlite3 "$library/library.sqlite" "SELECT group_concat(id || ':' || path, ' ') FROM (SELECT id, path FROM tracks ORDER BY id)")"

# ---- Started again over that library while the disk is silent ----
touch "$work/hold"
began=$SECONDS
restart_host "$library"
echo "silent disk, same library: listening after $((SECONDS - began)) s"
[ $((SECONDS - began)) -le 15 ] || fail "the hub took $((SECONDS - began)) s to listen over the silent disk"
hub_has "doesn't answer" || fail "the hub did not say its music folder's disk doesn't answer: $(cat "$work/host.log")"
[ "$(tracks_of)" = "$ids" ] || fail "the hub over the silent disk did not keep its tracks '$ids'"
host_ended 10
[ "$(sqlite3 "$library/library.sqlite" "SELECT group_concat(id || ':' || path, ' ') FROM (SELECT id, path FROM tracks ORDER BY id)")" = "$rows_before" ] \
  || fail "the tracks' rows changed over the silent disk"
[ "$(sqlite3 "$library/library.sqlite" "SELECT count(*) FROM library_folders")" = 1 ] || fail "the folder row is not there once"
[ "$(sqlite3 "$library/library.sqlite" "PRAGMA integrity_check")" = ok ] || fail "the library is damaged"

# ---- A new library over the silent disk ----
restart_host "$work/fresh"
hub_has "doesn't answer" || fail "the new hub did not say the disk doesn't answer"
[ -z "$(tracks_of)" ] || fail "the new hub over the silent disk listed tracks"
host_ended 10
[ "$(sqlite3 "$work/fresh/library.sqlite" "SELECT count(*) FROM library_folders; SELECT count(*) FROM tracks" | tr '\n' ' ')" = "0 0 " ] \
  || fail "the new library holds rows it could not read the folder for"

# ---- The disk goes silent under a running hub while the phone's sync looks at the files ----
rm -f "$work/hold"
restart_host "$library"
pair_phone "$ids" "$library"
touch "$work/hold"
"${peer[@]}" "$work/phone.json" library "$port" 1000000000 >"$work/stuck-sync.txt" 2>&1 &
sync_pid=$!
looking() { grep -q request_wait_answer /proc/"$host_pid"/task/*/wchan 2>/dev/null; }
until_true 10 looking || fail "no look of the hub waited on the silent disk"
rm -f "$work/library/.kavro-closed-clean"
echo quit >&7
closed() { [ -f "$work/library/.kavro-closed-clean" ] && ! ss -ltn | grep -q ":$port "; }
until_true 10 closed || fail "the quit with a look waiting on the silent disk left the library open or the port held"
wait "$sync_pid" || true
rm -f "$work/hold"
reaped() { ! kill -0 "$host_pid" 2>/dev/null || threads_left 1; }
until_true 10 reaped || fail "the hub did not end once the disk answered"
wait "$host_pid" || fail "the hub ended with status $?"
host_pid=""
[ "$(sqlite3 "$library/library.sqlite" "PRAGMA integrity_check")" = ok ] || fail "the library is damaged after the quit"
echo "PASS lan hub silent disk: started over it in time with its tracks kept, quit at once, and a quit while a look waited closed the library and freed the port"
