#!/usr/bin/env bash
# A phone syncing thousands of songs, end to end: the real hub (kavro-lan-hub-host) over a library
# generated from a seed (one-second MP3s, each tagged by mutagen with bytes of its own), and the
# phone's side (kavro-lan-client) over a state folder of its own, under a private session bus with an
# unlocked gnome-keyring. The phone holds the first 100 and is then given the rest: each download is
# costed in the phone's own CPU time (its threads' schedstat, sampled beside the count of its files),
# which busy cores do not stretch as they stretch the wall clock, and the last 500 may cost at most
# 1.5 times the first 500, with fewer than 50 statx per download (strace -c on that sync); every
# file is byte-equal to the hub's (read back by Python). Then, for 60 s, connections from many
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

# ---- Held, then the rest, one download after another ----
albums=$(((files + 9) / 10))
assign_albums "$device" 0 $((held / 10 - 1))
out="$(sync_phone)" || fail "the first sync failed: $out"
[ "$out" = "status Device library synced ($held tracks, downloaded $held audio files)" ] || fail "the first sync answered '$out'"
assign_albums "$device" $((held / 10)) $((albums - 1))
rest=$((files - held))
# The phone's CPU time beside the count of its files, sampled every 0.1 s while the sync runs
# (the client found below the tracer by its name; its threads' run time from schedstat, ns).
sample_cpu() { # ROOT_PID OUT
  /usr/bin/python3 - "$1" "$2" "$phone/DeviceLibraryMedia/audio" <<'PY' &
import os, sys, time
root, out, audio = int(sys.argv[1]), sys.argv[2], sys.argv[3]
def children(pid):
    found = []
    try:
        for task in os.listdir("/proc/%d/task" % pid):
            with open("/proc/%d/task/%s/children" % (pid, task)) as handle:
                found += [int(c) for c in handle.read().split()]
    except OSError:
        pass
    return found
def client():
    todo = [root]
    while todo:
        pid = todo.pop()
        try:
            if open("/proc/%d/comm" % pid).read().strip().startswith("kavro-lan-clien"):
                return pid
        except OSError:
            pass
        todo += children(pid)
    return None
pid = None
with open(out, "w") as samples:
    while os.path.exists("/proc/%d" % root):
        pid = pid or client()
        if pid:
            try:
                ns = sum(int(open("/proc/%d/task/%s/schedstat" % (pid, t)).read().split()[0]) for t in os.listdir("/proc/%d/task" % pid))
                samples.write("%d %d\n" % (len(os.listdir(audio)) if os.path.isdir(audio) else 0, ns))
                samples.flush()
            except OSError:
                pass
        time.sleep(0.1)
PY
  sampler_pid=$!
}
# The phone's CPU time per download (µs) for the first 500 and the last 500 of them, and how many came:
# the CPU time spent between the samples where the count passed each window's ends.
download_cpu() {
  /usr/bin/python3 - "$work/cpu.txt" "$held" <<'PY'
import sys
samples = [tuple(map(int, line.split())) for line in open(sys.argv[1]) if line.strip()]
held = int(sys.argv[2])
def cpu_at(count):
    # The CPU time when the count first reached it, between the two samples around it.
    for (c0, t0), (c1, t1) in zip(samples, samples[1:]):
        if c0 < count <= c1:
            return t0 + (t1 - t0) * (count - c0) / (c1 - c0)
    return None
came = max((c for c, _ in samples), default=0)
block = min(500, (came - held) // 2)
ends = [cpu_at(held + 1), cpu_at(held + 1 + block), cpu_at(came - block), cpu_at(came)]
if block < 1 or None in ends:
    print("0 0 %d" % max(came - held, 0))
else:
    print("%.0f %.0f %d" % ((ends[1] - ends[0]) / block / 1e3, (ends[3] - ends[2]) / block / 1e3, came - held))
PY
}
started=$SECONDS
status=0
# The time limit inside the trace: at its end the client goes, not only its tracer.
strace -f -qq -c -e trace=statx --seccomp-bpf -o "$work/strace.txt" \
  timeout 150 "$client" --state "$phone" sync --endpoint "127.0.0.1:$port" >"$work/big-sync.out" 2>>"$work/client.log" &
traced_pid=$!
sample_cpu "$traced_pid" "$work/cpu.txt"
wait "$traced_pid" || status=$?
wait "$sampler_pid" || true
sampler_pid=""
out="$(cat "$work/big-sync.out")"
read -r first_us last_us came <<<"$(download_cpu)"
[ "$status" = 0 ] || fail "the sync of $rest more files did not end well within 150 s (status $status, after $((SECONDS - started)) s):" \
  "$came came, one of the first 500 taking $first_us µs of CPU, one of the last 500 $last_us µs: $out"
[ "$out" = "status Device library synced ($files tracks, downloaded $rest audio files)" ] || fail "the second sync answered '$out'"
statx="$(awk '$NF == "statx" { print $4 }' "$work/strace.txt")"
[ -n "$statx" ] || fail "strace counted no statx: $(cat "$work/strace.txt")"
per_download=$((statx / rest))
[ "$first_us" -gt 0 ] || fail "no CPU time was sampled for the downloads ($came came)"
awk -v a="$first_us" -v b="$last_us" 'BEGIN { exit !(b <= 1.5 * a) }' \
  || fail "one of the last 500 downloads took $last_us µs of the phone's CPU, one of the first 500 $first_us µs: dearer with every file the phone holds"
[ "$per_download" -lt 50 ] || fail "each download made $per_download statx calls ($statx in all for $rest downloads)"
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
echo "scale: $rest downloads beside $held held, ${first_us} µs of the phone's CPU each for the first 500 and ${last_us} µs for the last 500, $per_download statx each; all $files byte-equal"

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
out="$(sync_phone)" || fail "the sync after the retag and the cut failed: $out"
[[ "$out" == "status Device library synced ($files tracks, downloaded 2 audio files)" ]] || fail "the sync after the retag and the cut answered '$out'"
cp "$work/whole.mp3" "$cut_path"
out="$(sync_phone)" || fail "the sync after the restore failed: $out"
[[ "$out" == "status Device library synced ($files tracks, downloaded 1 audio file)" ]] || fail "the sync after the restore answered '$out'"
cmp "$phone/DeviceLibraryMedia/audio/$retag_id.mp3" "$retag_path" || fail "the retagged file differs on the phone"
cmp "$phone/DeviceLibraryMedia/audio/$cut_id.mp3" "$cut_path" || fail "the file cut and restored differs on the phone"
out="$(sync_phone)" || fail "the sync after all came failed: $out"
[ "$out" = "status Device library synced (no changes, $files audio on device)" ] || fail "the sync after all came answered '$out'"

echo "PASS sync scale (seed $seed, $files files): downloads ${first_us} -> ${last_us} µs of CPU each, $per_download statx each; $syncs syncs through the flood, slowest $slowest ms; a retagged and a restored file came again"
