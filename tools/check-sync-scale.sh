#!/usr/bin/env bash
# A phone syncing thousands of songs, end to end: the real hub (kavro-lan-hub-host) over a library
# generated from a seed (one-second MP3s, each tagged by mutagen with bytes of its own), and the
# phone's side (kavro-lan-client) over a state folder of its own, under a private session bus with an
# unlocked gnome-keyring. The phone holds the first 100 and is then given all but the last 500, with
# fewer than 50 statx per download (strace -c on that sync). Then it takes the last 500 while a second
# phone holding 100 takes 500 too, 100 at a time turn about: each download is costed in its phone's own
# CPU time (its threads' schedstat, read as inotify says each file is named), so the load other
# programs put on the cores weighs on both alike, and one on the full phone may cost at most 1.5 times
# one on the small phone; every file is byte-equal to the hub's (read back by Python).
# Then, for 60 s, connections from many
# loopback addresses hold the hub's places (one byte each, nothing at all, and blob requests of a
# second paired device whose replies are never read), each opened again when dropped, while the
# phone syncs every few seconds: each sync is answered within 10 s and none hears "busy". Last, one
# synced file is retagged on the hub (mutagen) and another cut and restored: the syncs after leave
# both byte-equal (cmp). A failure prints the seed, the file count and the flood's shape to replay it.
# Every wait is on a state and each step has a time limit; everything started is stopped on every path.
# Usage: tools/check-sync-scale.sh [BUILD_DIR] (default build/). KAVRO_SYNC_SCALE_SEED and
# KAVRO_SYNC_SCALE_FILES (3000) replay a run.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
host="$build/tools/lan-hub-host/kavro-lan-hub-host"
client="$build/tools/lan-client/kavro-lan-client"
peer=("/usr/bin/python3" "$root/tools/lan-peer.py")

. "$root/tools/private-desktop.sh"
check_fail "sync scale" host
seed="${KAVRO_SYNC_SCALE_SEED:-$((RANDOM * 32768 + RANDOM))}"
files="${KAVRO_SYNC_SCALE_FILES:-3000}"
held=100
[ $((files % 10)) = 0 ] && [ "$files" -ge $((held + 1000)) ] || { echo "KAVRO_SYNC_SCALE_FILES: a multiple of 10, at least $((held + 1000))" >&2; exit 2; }
# The same seed inside the private bus, said once there first, so a run cut off from outside can be
# replayed too.
export KAVRO_SYNC_SCALE_SEED="$seed" KAVRO_SYNC_SCALE_FILES="$files"
# The flood: MODE FIRST LAST PER (PER connections from each address 127.0.0.FIRST to 127.0.0.LAST).
storms=("byte 2 5 4" "silent 10 59 4" "stall 60 63 4")
check_fail_details() {
  echo "replay: KAVRO_SYNC_SCALE_SEED=$seed KAVRO_SYNC_SCALE_FILES=$files tools/check-sync-scale.sh;" \
    "$held held, then $((files - held)) more; flood of $(printf '%s, ' "${storms[@]}" | sed 's/, $//')" \
    "(mode, first and last address 127.0.0.N, connections per address)"
  local log
  for log in client.log storm-byte.log storm-silent.log storm-stall.log syncs.log; do
    [ -f "${work:-}/$log" ] && { echo "--- $log"; tail -n 15 "$work/$log"; }
  done
  # What the hub did with the phone's own connections (the flood's fill the rest of its log).
  [ -f "${work:-}/host.log" ] && { echo "--- host.log, the phone's address 127.0.0.1"; grep -F '127.0.0.1 ' "$work/host.log" | grep -v '^assigned' | tail -n 15; }
  return 0
}
check_needs "$host" "$client" ffmpeg strace dbus-run-session gnome-keyring-daemon sqlite3 cmp timeout python3-mutagen
check_in_private_bus KAVRO_SYNC_SCALE_CHECK_BUS
echo "sync scale: seed $seed, $files files (KAVRO_SYNC_SCALE_SEED=$seed KAVRO_SYNC_SCALE_FILES=$files replay it)"

. "$root/tools/poll.sh"
. "$root/tools/lan-hub-host.sh"
# The keyring daemon forks away from this shell: stopped by its pid, not as a child.
keyring_pid=""
stop_keyring() { [ -n "$keyring_pid" ] && kill "$keyring_pid" 2>/dev/null || true; }
quit_host() { [ -n "${host_pid:-}" ] && { echo quit >&7; } 2>/dev/null || true; }
check_workdir storm_pids sampler_pid traced_pid quit_host host_pid stop_keyring
export HOME="$work/home" XDG_DATA_HOME="$work/home/data" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
eval "$(printf 'check' | gnome-keyring-daemon --unlock --components=secrets)"
keyring_pid="${GNOME_KEYRING_PID:-}"

# ---- The library: FILES one-second MP3s, ten to an album (folder), the first HELD the phone's ----
ffmpeg -v error -f lavfi -i "sine=frequency=440:duration=1" -ac 1 -ar 8000 -b:a 8k "$work/base.mp3" || fail "no base MP3 (seed $seed)"
timeout 120 /usr/bin/python3 - "$work/base.mp3" "$work/music" "$seed" "$files" "$held" <<'PY' || fail "the library was not made (seed $seed)"
import os, random, sys
from mutagen.id3 import ID3, TIT2, TPE1, TXXX
base, music, seed, files, held = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])
rng = random.Random(seed)
audio = open(base, "rb").read()
for i in range(files):
    album = os.path.join(music, "A%04d" % (i // 10))
    os.makedirs(album, exist_ok=True)
    path = os.path.join(album, "%05d.mp3" % i)
    with open(path, "wb") as out:
        out.write(audio)
    tags = ID3()
    tags.add(TIT2(encoding=3, text="Song %d of seed %d" % (i, seed)))
    tags.add(TPE1(encoding=3, text="Check Artist"))
    tags.add(TXXX(encoding=3, desc="noise", text="%x" % rng.getrandbits(8 * rng.randint(1, 600))))
    tags.save(path)
PY
start_lan_hub --library "$work/library" --music "$work/music"
hub_db="$work/library/library.sqlite"
[ "$(sqlite3 "$hub_db" "SELECT count(*) FROM tracks")" = "$files" ] || fail "the hub holds $(sqlite3 "$hub_db" "SELECT count(*) FROM tracks") tracks, not $files"
assign_albums() { # DEVICE FIRST LAST: the albums A<FIRST> to A<LAST>
  local album wanted=$(($(hub_count '^assigned') + $3 - $2 + 1))
  for album in $(seq "$2" "$3"); do printf 'assign-album %s A%04d\n' "$1" "$album"; done >&7
  all_assigned() { [ "$(hub_count '^assigned')" -ge "$wanted" ]; }
  until_true 60 all_assigned || fail "the hub did not assign albums $2 to $3"
}
phone="$work/phone"
sync_phone() { timeout 60 "$client" --state "$phone" sync --endpoint "127.0.0.1:$port" 2>>"$work/client.log"; }
out="$("$client" --state "$phone" pair --code "$(hub_code)" --endpoint "127.0.0.1:$port" 2>>"$work/client.log")" \
  || fail "the phone did not pair: $out"
device="$("$client" --state "$phone" status 2>>"$work/client.log" | sed -n 's/^device //p')"

# ---- Held, then all but the last WINDOW, one download after another ----
window=500
albums=$(((files + 9) / 10))
assign_albums "$device" 0 $((held / 10 - 1))
out="$(sync_phone)" || fail "the first sync failed: $out"
[ "$out" = "status Device library synced ($held tracks, downloaded $held audio files)" ] || fail "the first sync answered '$out'"
# A second phone holding HELD too: the baseline each download of the first is weighed against.
small="$work/phone-small"
out="$("$client" --state "$small" pair --code "$(hub_code)" --endpoint "127.0.0.1:$port" 2>>"$work/client.log")" \
  || fail "the second phone did not pair: $out"
small_device="$("$client" --state "$small" status 2>>"$work/client.log" | sed -n 's/^device //p')"
assign_albums "$small_device" 0 $((held / 10 - 1))
out="$(timeout 60 "$client" --state "$small" sync --endpoint "127.0.0.1:$port" 2>>"$work/client.log")" || fail "the second phone's first sync failed: $out"
[ "$out" = "status Device library synced ($held tracks, downloaded $held audio files)" ] || fail "the second phone's first sync answered '$out'"
bulk=$((files - window - held))
assign_albums "$device" $((held / 10)) $(((files - window) / 10 - 1))
started=$SECONDS
status=0
# The time limit inside the trace: at its end the client goes, not only its tracer.
strace -f -qq -c -e trace=statx --seccomp-bpf -o "$work/strace.txt" \
  timeout 150 "$client" --state "$phone" sync --endpoint "127.0.0.1:$port" >"$work/big-sync.out" 2>>"$work/client.log" || status=$?
out="$(cat "$work/big-sync.out")"
[ "$status" = 0 ] || fail "the sync of $bulk more files did not end well within 150 s (status $status, after $((SECONDS - started)) s): $out"
[ "$out" = "status Device library synced ($((files - window)) tracks, downloaded $bulk audio files)" ] || fail "the second sync answered '$out'"
statx="$(awk '$NF == "statx" { print $4 }' "$work/strace.txt")"
[ -n "$statx" ] || fail "strace counted no statx: $(cat "$work/strace.txt")"
per_download=$((statx / bulk))
[ "$per_download" -lt 50 ] || fail "each download made $per_download statx calls ($statx in all for $bulk downloads)"

# ---- The two phones take WINDOW files each, turn about, 100 at a time ----
# Each download is costed in its phone's own CPU time (its threads' schedstat, read as each file is
# named), from a sync's first files to its last; turn about, so the load other programs put on the
# cores weighs on both alike, and one at a time, as two phones naming files at once in one volume
# spin on its locks. A download may cost the full phone at most 1.5 times what it costs the small one.
sample_cpu() { # ROOT_PID AUDIO_FOLDER OUT
  /usr/bin/python3 - "$@" <<'PY' &
import ctypes, os, select, struct, sys, time
root, audio, out = int(sys.argv[1]), sys.argv[2], sys.argv[3]
# Files are counted as they are named (inotify), not by listing the folder: a listing holds its
# lock, and the phone naming a file spins on it in its own CPU time.
libc = ctypes.CDLL("libc.so.6", use_errno=True)
notes = libc.inotify_init1(os.O_NONBLOCK | os.O_CLOEXEC)
if notes < 0 or libc.inotify_add_watch(notes, audio.encode(), 0x100 | 0x80) < 0: # IN_CREATE | IN_MOVED_TO
    sys.exit("inotify: %s" % os.strerror(ctypes.get_errno()))
def client():
    todo = [root]
    while todo:
        pid = todo.pop()
        try:
            if open("/proc/%d/comm" % pid).read().strip().startswith("kavro-lan-clien"):
                return pid
            for task in os.listdir("/proc/%d/task" % pid):
                todo += [int(c) for c in open("/proc/%d/task/%s/children" % (pid, task)).read().split()]
        except OSError:
            pass
    return None
pid, count, written = None, 0, 0
with open(out, "w") as samples:
    # One line each 20 ms that files were named in: the files named so far and the phone's CPU time
    # then (ns). Woken by the clock, not by each file, which would take the phone's core from it.
    while os.path.exists("/proc/%d" % root):
        time.sleep(0.02)
        pid = pid or client()
        while select.select([notes], [], [], 0)[0]:
            try:
                data = os.read(notes, 1 << 16)
            except BlockingIOError:
                break
            at = 0
            while at < len(data):
                count += 1
                at += 16 + struct.unpack_from("iIII", data, at)[3]
        if count == written:
            continue
        try:
            ns = sum(int(open("/proc/%d/task/%s/schedstat" % (pid, t)).read().split()[0]) for t in os.listdir("/proc/%d/task" % pid))
            samples.write("%d %d\n" % (count, ns))
            samples.flush()
            written = count
        except (OSError, TypeError):
            pass
PY
  sampler_pid=$!
}
# PHONE_STATE LABEL: one sync, its files' CPU time appended to $work/cost-LABEL.txt ("files ns").
costed_sync() {
  local status=0 out
  timeout 60 "$client" --state "$1" sync --endpoint "127.0.0.1:$port" >"$work/turn.out" 2>>"$work/client.log" &
  traced_pid=$!
  sample_cpu "$traced_pid" "$1/DeviceLibraryMedia/audio" "$work/turn.txt"
  wait "$traced_pid" || status=$?
  traced_pid=""
  wait "$sampler_pid" || true
  sampler_pid=""
  out="$(cat "$work/turn.out")"
  [ "$status" = 0 ] || fail "a turn's sync of the $2 phone did not end well within 60 s (status $status): $out"
  [[ "$out" == "status Device library synced ("*", downloaded $turn audio files)" ]] || fail "a turn's sync of the $2 phone answered '$out'"
  awk 'NR == 1 { c = $1; t = $2 } END { if (NR > 1) print $1 - c, $2 - t }' "$work/turn.txt" >>"$work/cost-$2.txt"
}
turn=100
for from in $(seq 0 $turn $((window - turn))); do
  assign_albums "$device" $(((files - window + from) / 10)) $(((files - window + from + turn) / 10 - 1))
  costed_sync "$phone" full
  assign_albums "$small_device" $(((held + from) / 10)) $(((held + from + turn) / 10 - 1))
  costed_sync "$small" small
done
cost() { awk '{ n += $1; t += $2 } END { printf "%.0f %d\n", n ? t / n / 1e3 : 0, n }' "$work/cost-$1.txt"; }
read -r full_us full_came <<<"$(cost full)"
read -r small_us small_came <<<"$(cost small)"
# Most of each turn's files must have been seen named, or the figures weigh next to nothing.
[ "$full_came" -ge $((window / 2)) ] && [ "$small_came" -ge $((window / 2)) ] \
  || fail "only $full_came and $small_came of the two phones' $window downloads each were costed"
awk -v a="$small_us" -v b="$full_us" 'BEGIN { exit !(b <= 1.5 * a) }' \
  || fail "a download took $full_us µs of CPU on the phone holding $((files - window)) files and $small_us µs on the one holding $held" \
    "(turn about, $full_came and $small_came files costed): dearer with every file the phone holds"
# Every file is the hub's, byte for byte.
/usr/bin/python3 - "$phone/DeviceLibraryMedia/audio" "$hub_db" <<'PY' || fail "the phone's files are not the hub's"
import os, sqlite3, sys
audio, hub = sys.argv[1], sys.argv[2]
rows = sqlite3.connect(hub).execute("SELECT id, path FROM tracks").fetchall()
names = set(os.listdir(audio))
bad = [i for i, path in rows if open(path, "rb").read() != open(os.path.join(audio, "%d.mp3" % i), "rb").read()]
if bad or len(names) != len(rows):
    sys.exit("%d files differ (%s), %d files for %d tracks" % (len(bad), bad[:5], len(names), len(rows)))
PY
echo "scale: $bulk downloads after $held held, $per_download statx each; turn about, ${small_us} µs of CPU a download on the phone holding $held ($small_came costed) and ${full_us} µs on the one holding $((files - window)) ($full_came costed); all $files byte-equal"

# ---- A flood of connections from many addresses while the phone syncs ----
"${peer[@]}" "$work/second.json" pair "$port" "$(hub_code)" >"$work/second.txt" 2>&1 || fail "the second device did not pair: $(cat "$work/second.txt")"
second="$(/usr/bin/python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["deviceId"])' "$work/second.json")"
assign_albums "$second" 0 $((held / 10 - 1))
stall_tracks="$(sqlite3 "$hub_db" "SELECT group_concat(id, ' ') FROM (SELECT id FROM tracks ORDER BY path LIMIT $held)")"
for storm in "${storms[@]}"; do
  read -r mode first last per <<<"$storm"
  # shellcheck disable=SC2086 # the track ids are words
  "${peer[@]}" "$work/second.json" storm "$port" "$mode" "$first" "$last" "$per" 60 $stall_tracks >"$work/storm-$mode.log" 2>&1 &
  storm_pids="$storm_pids $!"
done
for storm in "${storms[@]}"; do
  read -r mode _ <<<"$storm"
  storming() { grep -q '^storming ' "$work/storm-$mode.log"; }
  until_true 60 storming || fail "the $mode connections did not open: $(cat "$work/storm-$mode.log")"
done
flood_started=$SECONDS
syncs=0 slowest=0
while [ $((SECONDS - flood_started)) -lt 55 ]; do
  begun="$(date +%s%N)" status=0
  out="$(timeout 10 "$client" --state "$phone" sync --endpoint "127.0.0.1:$port" 2>>"$work/client.log")" || status=$?
  took=$((($(date +%s%N) - begun) / 1000000))
  echo "$((SECONDS - flood_started)) s: $took ms: $out" >>"$work/syncs.log"
  [ "$status" != 124 ] || fail "a sync during the flood was not answered within 10 s (at +$((SECONDS - flood_started)) s)"
  [[ "$out" != *busy* ]] || fail "a sync during the flood heard the hub was busy (at +$((SECONDS - flood_started)) s): $out"
  [ "$status" = 0 ] && [[ "$out" == "status Device library synced (no changes, $files audio on device)" ]] \
    || fail "a sync during the flood answered '$out' (status $status, at +$((SECONDS - flood_started)) s): $(tail -n 1 "$work/client.log")"
  syncs=$((syncs + 1))
  [ "$took" -gt "$slowest" ] && slowest=$took
  sleep 2
done
wait_storms() { for pid in $storm_pids; do kill -0 "$pid" 2>/dev/null && return 1; done; return 0; }
until_true 30 wait_storms || fail "the flood did not end"
storm_pids=""
opened="$(cat "$work"/storm-*.log | awk '$1 == "opened" { n += $2 } END { print n + 0 }')"
[ "$syncs" -ge 10 ] || fail "only $syncs syncs ran in the flood's 55 s"
echo "flood: $syncs syncs answered in at most $slowest ms while $opened connections held and renewed the hub's places"

# ---- A file retagged on the hub, another cut and restored ----
read -r retag_id retag_path <<<"$(sqlite3 -separator ' ' "$hub_db" "SELECT id, path FROM tracks ORDER BY id LIMIT 1")"
read -r cut_id cut_path <<<"$(sqlite3 -separator ' ' "$hub_db" "SELECT id, path FROM tracks ORDER BY id LIMIT 1 OFFSET 1")"
/usr/bin/python3 -c 'import sys; from mutagen.id3 import ID3, TIT2; t = ID3(sys.argv[1]); t.add(TIT2(encoding=3, text="Paper Boats (Edit)")); t.save(sys.argv[1])' \
  "$retag_path" || fail "mutagen did not retag $retag_path"
cp "$cut_path" "$work/whole.mp3"
truncate -s "$(($(stat -c %s "$cut_path") / 2))" "$cut_path"
# A file sent in the second it was written is fetched again at the next sync: the syncs below
# each wait until the clock is past the second of the files' last write.
settled() { [ "$(date +%s%3N)" -ge $(( ($(stat -c %Z "$@" | sort -n | tail -n 1) + 1) * 1000 + 150 )) ]; }
until_true 5 settled "$retag_path" "$cut_path" || fail "the clock did not pass the second of the retag"
out="$(sync_phone)" || fail "the sync after the retag and the cut failed: $out"
[[ "$out" == "status Device library synced ($files tracks, downloaded 2 audio files)" ]] || fail "the sync after the retag and the cut answered '$out'"
cp "$work/whole.mp3" "$cut_path"
until_true 5 settled "$cut_path" || fail "the clock did not pass the second of the restore"
out="$(sync_phone)" || fail "the sync after the restore failed: $out"
[[ "$out" == "status Device library synced ($files tracks, downloaded 1 audio file)" ]] || fail "the sync after the restore answered '$out'"
cmp "$phone/DeviceLibraryMedia/audio/$retag_id.mp3" "$retag_path" || fail "the retagged file differs on the phone"
cmp "$phone/DeviceLibraryMedia/audio/$cut_id.mp3" "$cut_path" || fail "the file cut and restored differs on the phone"
out="$(sync_phone)" || fail "the sync after all came failed: $out"
[ "$out" = "status Device library synced (no changes, $files audio on device)" ] || fail "the sync after all came answered '$out'"

echo "PASS sync scale (seed $seed, $files files): downloads ${small_us} µs of CPU each holding $held, ${full_us} µs holding $((files - window)), $per_download statx each; $syncs syncs through the flood, slowest $slowest ms; a retagged and a restored file came again"
