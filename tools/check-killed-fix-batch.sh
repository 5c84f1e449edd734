#!/usr/bin/env bash
# A Fix Section that writes its files, killed with kill -9 mid-run, and the next launch: sixteen
# MP3s tagged "… (Deluxe Edition) [FLAC]" are seeded with writing into files allowed; the real
# kavro (private X server and accessibility bus) opens Fix metadata, Analyze, "Fix section", the
# preflight with writes, Fix; once a file has been renamed into place it is held (SIGSTOP) as the
# next track's temporary copy appears (inotify) and killed while the journal owes a file that is
# still the one it was (sqlite3, its inode): the fix in the library and the file behind it
# (mutagen). First run: the owed file is moved away and kavro launched again, which must
# name it ("Tags of 1 track of the batch of … were not written to their files." over AT-SPI) with
# Retry; with the file back, Retry must write it (journal empty, mutagen = sqlite3 for every
# file). Second run: the next launch must write the owed file by itself. Stops everything it
# started on every path.
# Usage: tools/check-killed-fix-batch.sh [BUILD_DIR] (default build/).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
launcher=/usr/libexec/at-spi-bus-launcher

. "$root/tools/private-desktop.sh"
check_fail "killed fix batch" reader kavro
check_needs "$build/kavro" "$build/tools/library-seed/kavro-library-seed" "$launcher" Xvfb openbox \
  wmctrl xdotool dbus-run-session ffmpeg sqlite3 python3-pyatspi python3-mutagen
check_in_private_bus KAVRO_KILLED_BATCH_CHECK_BUS

. "$root/tools/poll.sh"
. "$root/tools/fix-metadata-press.sh"
check_workdir watch_pid reader_pid kavro_pid wm_pid launcher_pid xvfb_pid

album="$work/music/Signal Band/Harbour Lights"
mkdir -p "$album"
for i in $(seq -w 1 16); do
  ffmpeg -nostdin -loglevel error -f lavfi -i "sine=frequency=440:duration=0.4" -c:a libmp3lame -b:a 64k \
    -metadata "title=Song $i" -metadata "artist=Signal Band" -metadata "album=Harbour Lights (Deluxe Edition) [FLAC]" \
    -metadata "track=$i" "$album/$i Song.mp3" || fail "ffmpeg could not make the files"
done

start_a11y_desktop "$work" 1151 1200
# The preflight's write switch starts on (it keeps the last choice).
seed_private_settings "libraryMetadataAllowWritingTagsToFiles=true:bool" "metadataFixPreflightWriteDefault=true:bool"
"$build/tools/library-seed/kavro-library-seed" "$work/music" >"$work/seed.log" 2>&1 || { cat "$work/seed.log"; fail "seeding the library failed"; }
database="$(sed -n 's/^indexed .* into //p' "$work/seed.log" | sed 's|^file://||')"
[ -f "$database" ] || fail "the seeded library file is not at '$database'"
query() { sqlite3 -batch "$database" "$1"; }
# path|album by sqlite3 and by mutagen, one line per track (the songs, not a temporary copy the kill left).
indexed() { query "SELECT path || '|' || album FROM tracks ORDER BY path;"; }
in_files() {
  /usr/bin/python3 - "$album" <<'PY'
import glob, sys
import mutagen
for path in sorted(glob.glob(sys.argv[1] + "/* Song.mp3")):
    print(path + "|" + mutagen.File(path, easy=True)["album"][0])
PY
}

# fix_section_killed: Analyze, "Fix section", Fix with the write switch on; killed with kill -9
# between a track's fix and its file write, once an earlier file has been renamed into place. The
# section fixes and writes one track after the other, and a write takes only an fsync: the run is
# held as each temporary copy appears and killed only where a track the journal owes still has its
# old file, else let go until the next one.
fix_section_killed() {
  start_kavro_window "$build" "$work"
  rm -f "$work/watching" "$work/moved.txt" "$work/caught.txt"
  open_fix_metadata
  press button "Analyze"
  press button "Fix section"
  until_true 30 sheet_shown || fail "Fix section showed no preflight sheet"
  /usr/bin/python3 - "$database" "$kavro_pid" "$album" "$work" <<'PY' &
import ctypes, os, select, signal, sqlite3, struct, sys, time
database, pid, folder, work = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
IN_MOVED_TO, IN_CREATE = 0x80, 0x100
libc = ctypes.CDLL(None, use_errno=True)
fd = libc.inotify_init1(os.O_CLOEXEC)
if fd < 0 or libc.inotify_add_watch(fd, folder.encode(), IN_MOVED_TO | IN_CREATE) < 0:
    sys.exit("no inotify watch on " + folder)
def stopped(pid):
    try:
        tasks = os.listdir(f"/proc/{pid}/task")
        return all(open(f"/proc/{pid}/task/{task}/stat").read().rsplit(")", 1)[1].split()[0] in "tT" for task in tasks)
    except OSError:
        return True
songs = {name: os.stat(os.path.join(folder, name)).st_ino for name in os.listdir(folder) if name.endswith(".mp3")}
db = sqlite3.connect("file:" + database + "?mode=ro", uri=True, timeout=5)
open(os.path.join(work, "watching"), "w").close()
renamed = None
deadline = time.monotonic() + 120
while select.select([fd], [], [], max(0, deadline - time.monotonic()))[0]:
    data, offset, copying = os.read(fd, 65536), 0, False
    while offset < len(data):
        _, mask, _, length = struct.unpack_from("iIII", data, offset)
        name = data[offset + 16:offset + 16 + length].rstrip(b"\0").decode()
        offset += 16 + length
        if mask & IN_MOVED_TO and name in songs and renamed is None:
            renamed = name
            with open(os.path.join(work, "moved.txt"), "w") as out:
                out.write(name + "\n")
        copying = copying or bool(mask & IN_CREATE and name not in songs)
    if renamed is None or not copying:
        continue
    os.kill(pid, signal.SIGSTOP)
    # kill() returns before every thread has stopped: a write still on a core could rename after
    # the look below, so wait for the whole process to stand still first.
    stop_deadline = time.monotonic() + 10
    while time.monotonic() < stop_deadline and not stopped(pid):
        time.sleep(0.001)
    try:
        behind = [path for (path,) in db.execute("SELECT t.path FROM metadata_file_write_journal AS j JOIN tracks AS t ON t.id = j.track_id")
                  if songs.get(os.path.basename(path)) == os.stat(path).st_ino]
    except (sqlite3.OperationalError, OSError):
        behind = []
    if behind:
        with open(os.path.join(work, "caught.txt"), "w") as out:
            out.write("".join(f"{path} inode {songs[os.path.basename(path)]}\n" for path in behind))
        os.kill(pid, signal.SIGKILL)
        sys.exit(0)
    os.kill(pid, signal.SIGCONT)
sys.exit("the section ended without a track caught between its fix and its file write")
PY
  watch_pid=$!
  # The watch is set before Fix: a Fix pressed before could rename unseen.
  watching() { [ -e "$work/watching" ]; }
  until_true 30 watching || fail "no inotify watch was set on the album folder"
  press button "Fix"
  wait "$watch_pid" || fail "the run was never caught between a track's fix and its file write after Fix"
  watch_pid=""
  wait "$kavro_pid" 2>/dev/null || true
  kavro_pid=""
  indexed >"$work/indexed.txt"
  in_files >"$work/files.txt"
  behind="$(diff "$work/indexed.txt" "$work/files.txt" | sed -n 's/^< //p' | cut -d'|' -f1 || true)"
  owed="$(query "SELECT COUNT(*) FROM metadata_file_write_journal;")"
  [ -n "$behind" ] || { cat "$work/caught.txt" "$work/indexed.txt" "$work/files.txt"; ls -li "$album"
    fail "after the kill every file already matches the library"; }
  ! grep -qF "/$(cat "$work/moved.txt")" <<<"$behind" || fail "$(cat "$work/moved.txt") was renamed into place without the library's tags"
  [ "$owed" -ge "$(wc -l <<<"$behind")" ] || fail "the journal owes $owed writes for $(wc -l <<<"$behind") files behind the library"
  echo "kill -9 after $(cat "$work/moved.txt") took its tags: sqlite3 holds the fix for" \
    "$(grep -vc '(Deluxe Edition)' "$work/indexed.txt") tracks, $(wc -l <<<"$behind") file(s) behind it, the journal owes $owed"
}
sheet_shown() { xdotool search --onlyvisible --name '^Apply fix$' >/dev/null; }
agree() {
  indexed >"$work/indexed.txt"
  in_files >"$work/files.txt"
  diff "$work/indexed.txt" "$work/files.txt" >"$work/diff.txt" || { cat "$work/diff.txt"; fail "mutagen and sqlite3 disagree $1"; }
  # The copy the killed write was making goes with the next write beside it.
  left="$(find "$album" -name 'kavro-*' | head -n 3)"
  [ -z "$left" ] || fail "a temporary copy stayed in the album folder $1: $left"
}
owes() { [ "$(query "SELECT COUNT(*) FROM metadata_file_write_journal;")" = "$1" ]; }
quit_kavro() {
  kill "$kavro_pid"
  wait "$kavro_pid" 2>/dev/null || true
  kavro_pid=""
}

# First run: the owed file is out of reach at the next launch.
fix_section_killed
away="$(head -n 1 <<<"$behind")"
mv "$away" "$work/away.mp3"
start_kavro_window "$build" "$work"
read_with "$root/tools/fix-metadata-reader.py" "$work" text "Tags of "
sentence="$(head -n 1 "$work/step.txt")"
count="$(wc -l <<<"$behind")"
case "$sentence" in
  "Tags of $count track"*" of the batch of "*" were not written to their files.") ;;
  *) fail "the launch says '$sentence'" ;;
esac
echo "the launch says: $sentence"
mv "$work/away.mp3" "$away"
press button "Retry"
until_true 60 owes 0 || fail "Retry left $(query "SELECT COUNT(*) FROM metadata_file_write_journal;") writes owed"
agree "after Retry"
echo "Retry wrote the file once it was back: the journal is empty and mutagen reads in every file what sqlite3 holds"
quit_kavro

# Second run over the tracks left: the next launch finishes the owed write by itself.
fix_section_killed
start_kavro_window "$build" "$work"
until_true 60 owes 0 || fail "the launch left $(query "SELECT COUNT(*) FROM metadata_file_write_journal;") writes owed"
agree "after the launch"
echo "the launch wrote the owed file: the journal is empty and mutagen reads in every file what sqlite3 holds"
quit_kavro
echo "PASS killed fix batch: after kill -9 mid-section the next launch finished the owed write, or named it with Retry and Retry wrote it"
