#!/usr/bin/env bash
# A library named through links, as a user names it to a Kavro tool (kavro-index-folder adds a music
# folder to the library at the path it is given): a path that is not itself a link but runs through
# a linked folder and back up by "..", the same relative to a linked working folder, a slash after
# a link, a link to a name with a slash after it, and a chain of 150 links. Each time the tool adds
# its folder to the user's own file (sqlite3 counts them there), and no second library, journal or
# mark is made anywhere in the work folder (find). Then the owner-only mode reaches the file SQLite
# really opens, whatever its name: a new library made through a link to a name that is not UTF-8 and
# one past 150 links are 600 (stat), and an older library of that name at 644, whose -wal and -shm
# another program holds open, has all three at 600 once the tool has opened it.
# Nothing waits on time. Stops everything it started.
# Usage: tools/check-library-path-links.sh [BUILD_DIR] (default build/).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
tool="$build/tools/index-folder/kavro-index-folder"

. "$root/tools/private-desktop.sh"
check_fail library-path-links tool
check_needs "$tool" sqlite3 python3 find stat
stop_holder() {
  if [ -n "${holder_PID:-}" ]; then
    exec {holder[1]}>&- 2>/dev/null || true
    wait "$holder_PID" 2>/dev/null || true
  fi
  holder_PID=""
}
check_workdir stop_holder
umask 022
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share" XDG_CACHE_HOME="$work/home/.cache"
mkdir -p "$HOME" "$work/disk/deep" "$work/disk/x" "$work/data/x"
ln -s "$work/disk/deep" "$work/data/lnkdir"
ln -s ../disk/x/library.sqlite "$work/data/lib"
ln -s "$work/disk/x/library.sqlite/" "$work/data/slashed"
chain() { # chain NAME TARGET COUNT: NAME1 -> TARGET, NAME2 -> NAME1, ... NAMECOUNT
  local previous="$2" n
  for n in $(seq 1 "$3"); do ln -s "$previous" "$1$n"; previous="$1$n"; done
}
chain "$work/data/chain" "$work/disk/x/library.sqlite" 150
real="$work/disk/x/library.sqlite"

# index LIBRARY: the tool adds a new, empty music folder to LIBRARY; the folder's count is kept.
folders=0
index() {
  folders=$((folders + 1))
  mkdir -p "$work/music/$folders"
  "$tool" "$1" "$work/music/$folders" >"$work/tool.log" 2>&1 || fail "kavro-index-folder '$1' failed: $(cat "$work/tool.log")"
}
# only_library NAME...: every library file, journal and mark in the work folder, links aside, is one of these.
only_library() {
  local found expected
  found="$(cd "$work" && find . -path ./home -prune -o ! -type l ! -type d \( -name '*.sqlite*' -o -name '.kavro-closed-clean' \) -print | sort)"
  expected="$(printf '%s\n' "$@" | sort)"
  [ "$found" = "$expected" ] || fail "$shape: the library files are not only the user's: $(echo "$found" | tr '\n' ' ')"
}

index "$real"
for shape in "through a linked folder and back up" "relative to a linked working folder" "a slash after a link" \
  "a link to a name with a slash after it" "a chain of 150 links"; do
  case "$shape" in
    "through a linked folder and back up") index "$work/data/lnkdir/../x/library.sqlite" ;;
    "relative to a linked working folder") (cd "$work/data/lnkdir" && index ../x/library.sqlite) ; folders=$((folders + 1)) ;;
    "a slash after a link") index "$work/data/lib/" ;;
    "a link to a name with a slash after it") index "$work/data/slashed" ;;
    "a chain of 150 links") index "$work/data/chain150" ;;
  esac
  [ "$(sqlite3 "$real" "SELECT COUNT(*) FROM library_folders")" = "$folders" ] \
    || fail "$shape: the tool's folder is not in the user's library ($(sqlite3 "$real" "SELECT path_prefix FROM library_folders" | tr '\n' ' '))"
  only_library ./disk/x/library.sqlite ./disk/x/.kavro-closed-clean
  [ "$(stat -c %a "$real")" = 600 ] || fail "$shape: the library is $(stat -c %a "$real"), not the owner's alone"
  echo "$shape: the user's library ($folders folders), no second file"
done

# ---- the owner-only mode on the file SQLite opens ----
latin="$work/disk/Neue Bibliothek"$'\xe8'".sqlite"
ln -s "$latin" "$work/data/neu"
shape="a new library through a link to a name that is not UTF-8"
index "$work/data/neu"
[ "$(stat -c %a "$latin")" = 600 ] || fail "$shape: it is $(stat -c %a "$latin"), not the owner's alone"
chain "$work/data/far" "$work/disk/far.sqlite" 150
shape="a new library past 150 links"
index "$work/data/far150"
[ "$(stat -c %a "$work/disk/far.sqlite")" = 600 ] || fail "$shape: it is $(stat -c %a "$work/disk/far.sqlite"), not the owner's alone"
# A name text cannot hold still has its mark beside the file itself, so every link to it shares one.
only_library ./disk/x/library.sqlite ./disk/x/.kavro-closed-clean ./disk/far.sqlite ./disk/.kavro-closed-clean \
  "./disk/Neue Bibliothek"$'\xe8'".sqlite"
echo "a new library through a link to a name that is not UTF-8, and one past 150 links: 600"

shape="an older library at 644 whose -wal and -shm another program holds"
chmod 644 "$latin"
coproc holder { python3 -c '
import sqlite3, sys
con = sqlite3.connect(sys.argv[1])
con.execute("PRAGMA journal_mode=WAL")
con.execute("SELECT COUNT(*) FROM tracks").fetchall()
print("open", flush=True)
sys.stdin.read()' "$work/data/neu"; }
read -r said <&"${holder[0]}" || fail "$shape: the other program did not open the library"
[ "$said" = open ] || fail "$shape: the other program said '$said'"
for side in "" -wal -shm; do
  [ "$(stat -c %a "$latin$side")" = 644 ] || fail "$shape: before the tool, '$side' is $(stat -c %a "$latin$side"), not 644"
done
index "$work/data/neu"
for side in "" -wal -shm; do
  [ "$(stat -c %a "$latin$side")" = 600 ] || fail "$shape: the library's '${side:-file}' is $(stat -c %a "$latin$side"), not the owner's alone"
done
stop_holder
echo "$shape: all three 600"
echo "PASS library-path-links"
