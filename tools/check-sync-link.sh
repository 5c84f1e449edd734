#!/usr/bin/env bash
# A phone syncing over a link as homes have it, end to end: the real hub (kavro-lan-hub-host) and
# the phone's side (kavro-lan-client, under a private session bus with an unlocked gnome-keyring),
# with tools/sync-link-proxy.py between them on loopback. From a seed it draws the link (1 to 16 MB/s,
# 0 to 100 ms of latency with jitter), a library of one large file that takes 22 to 30 s to come
# at that rate and three small ones after it, and a fault in the large file's transfer: a stall of
# 5 to 60 s, a reset at a random byte, a hub that stops answering without closing, a link that
# trickles (a byte each 5 s) from a random byte, one that falls to 1 kB/s from a random byte until
# the file is set aside for the ones behind it, one that drops every connection after 4 to 12 MB
# (inside each part of the file), or a request held on its way (the list's or a file's), and maybe
# the large file rewritten on the hub in place after it, its size and time kept, and none to two
# of the small files after it that the hub cannot read (mode 000, the hub without the power to
# read past it), and maybe a whole copy on the phone cut short after that sync; and after both,
# maybe one small file retagged on the hub in place with its size and time kept, which the sync
# after must fetch. After the
# sync with the fault and the clean one after it, every file the hub offers is on the phone
# cmp-equal or named as not synced yet, no row (sqlite3) names a file that is not whole, the error
# line names the fault, and the second sync moves only what the first did not keep (the proxy's
# count). Then, fixed: the USB tunnel carried through the proxy stops forwarding (no FIN, no reset)
# after 20 MB of a 40 MB file, and the run ends within the progress deadline with its sentence
# while the next Sync Now runs anew; a file larger than one frame (600 MB) and the two after it come
# whole with the phone's peak RSS under 150 MB; and a host without the secret answering in the
# hub's place, with an empty snapshot or the refusal of a phone it does not know (drawn from the
# seed), changes nothing on the phone (sqlite3, the files, its pairing); and the list of a library of
# several hundred songs, long enough to need several connections, comes whole over a link that
# drops each connection inside it or resets once inside it; the same list with one of its asks
# held on the way past the hub's patience, which comes too; a list the link never lets through,
# for which the hub records no sync (sqlite3); and a hub gone right after the list, which the
# phone says is no sync (its headline, exit 1); and a phone stopped (SIGSTOP) for a minute or more
# mid-file on a steady link, which must take the file whole when let go on, not judge the link by
# the time it was away; and a file another program is still appending to on the hub, set aside for
# that sync with its sentence while the files after it come, and whole at the next sync once
# written; and a phone killed (-9) in the second part of a file: one the hub sent in the second it
# was written (as root on a volume of whole seconds, written again in that second after the hub
# read it), whose part is no start for the next sync, and one whose kept part another program
# changed on the phone (where, drawn from the seed), which the next sync brings whole; and a hub
# folder on another computer's clock (a FUSE mount of the check's own, 0 to 30 s behind in whole or
# two-second times, drawn from the seed) whose file, written again within that clock's second after
# it was sent, its size and time put back, the next sync must bring. As root (in a mount namespace of its own) the phone's storage on small volumes too: the
# sentences of a full volume name what, once freed, gets the file. A failure prints the seed and the
# link to replay it. Every wait is on a state with a time limit; everything started is stopped on
# every path.
# Usage: tools/check-sync-link.sh [BUILD_DIR] (default build/). KAVRO_SYNC_LINK_SEED replays a run.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
host="$build/tools/lan-hub-host/kavro-lan-hub-host"
client="$build/tools/lan-client/kavro-lan-client"
py=/usr/bin/python3

. "$root/tools/private-desktop.sh"
check_fail "sync link" host proxy client
seed="${KAVRO_SYNC_LINK_SEED:-$((RANDOM * 32768 + RANDOM))}"
export KAVRO_SYNC_LINK_SEED="$seed"
# The link and the fault, drawn from the seed: RATE (bytes/s) LATENCY JITTER (ms) BIG (bytes) FAULT
# AT (a byte of the large file) STALL (s), what the impostor answers (IMPOSTOR), and whether the
# hub's large file is rewritten in place with its size and time kept after the fault (REWRITE).
read -r rate latency jitter big fault at stall impostor rewrite locked cutcopy retag <<<"$("$py" - "$seed" <<'PY'
import random, sys
r = random.Random(int(sys.argv[1]))
rate = int(r.uniform(1, 16) * 1e6)
latency = r.uniform(0, 100)
big = int(rate * r.uniform(22, 30))
fault = r.choice(["stall", "reset", "blackhole", "trickle", "crawl", "drops", "hold"])
at = int(big * r.uniform(0.15, 0.85)) if fault not in ("drops", "hold") else r.randint(4000000, 12000000) if fault == "drops" else r.randint(1, 5)
print(rate, "%.1f" % latency, "%.1f" % r.uniform(0, latency / 2), big, fault,
      at, "%.1f" % r.uniform(5, 60) if fault != "hold" else "%.1f" % r.uniform(4, 15), r.choice(["empty", "refuse"]), r.choice([0, 1]),
      r.choice([0, 1, 2]), r.choice([0, 1]), r.choice(["", "02-small", "03-small", "04-small"]) or "-")
PY
)"
link="$((rate / 1000)) kB/s, ${latency} ms latency with up to ${jitter} ms jitter; a ${big}-byte file, then three small; fault: "
# A held request is answered by the hub's own deadline, not by what it cannot read.
[ "$fault" != hold ] || locked=0
case "$fault" in
  drops) link+="every connection dropped after $at bytes" ;;
  hold) link+="connection $at's request held on its way for $stall s" ;;
  crawl) link+="the link falls to 1 kB/s at byte $at" ;;
  *) link+="$fault at byte $at" ;;
esac
[ "$fault" != stall ] || link+=" for $stall s"
# A crawl has no proxy fault of its own: the rate changes, and no part is cut short.
[ "$rewrite" = 0 ] || link+=", then the file rewritten in place with its size and time kept"
[ "$locked" = 0 ] || link+="; the hub cannot read the first $locked small file(s)"
[ "$cutcopy" = 0 ] || link+="; the phone's copy of 04-small cut short after the first sync"
[ "$retag" = - ] || link+="; then $retag retagged on the hub, its size and time kept"
link+="; the impostor answers $([ "$impostor" = empty ] && echo "an empty snapshot" || echo "that the phone is not paired")"
# The list of a library of SONGS songs (some hundreds of KB), over a link without latency that
# drops every connection after LISTAT bytes (more than the smallest part of it) or resets once at
# byte LISTAT, inside the list; then the LISTHOLD-th ask of it held LISTHELD s on its way over a
# link that drops every connection after LISTDROPS bytes.
read -r songs listfault listat listhold listheld listdrops <<<"$("$py" - "$seed" <<'PY'
import random, sys
r = random.Random(int(sys.argv[1]) * 3 + 1)
fault = r.choice(["drops", "reset"])
print(r.randint(600, 1000), fault, r.randint(100000, 250000) if fault == "drops" else r.randint(2000, 150000),
      r.randint(1, 3), "%.1f" % r.uniform(4, 8), r.randint(100000, 250000))
PY
)"
link+="; a list of $songs songs over a link that $([ "$listfault" = drops ] && echo "drops every connection after $listat bytes" || echo "resets at byte $listat")"
link+=", then over one that drops every connection after $listdrops bytes with its ask $listhold held $listheld s"
# A phone stopped (SIGSTOP: a closed lid, an app put away) for AWAY s on a steady link of AWAYRATE
# bytes/s, just after the look at its pace began again (about 61 s into a file that takes AWAYBIG
# bytes), then let go on.
read -r awayrate awaybig away <<<"$("$py" - "$seed" <<'PY'
import random, sys
r = random.Random(int(sys.argv[1]) * 5 + 2)
rate = int(r.uniform(0.8, 1.6) * 1e6)
print(rate, int(rate * r.uniform(150, 170)), "%.1f" % r.uniform(60, 90))
PY
)"
link+="; a phone stopped for $away s in a ${awaybig}-byte file at $((awayrate / 1000)) kB/s"
check_fail_details() {
  echo "replay: KAVRO_SYNC_LINK_SEED=$seed tools/check-sync-link.sh (link: $link)"
  local log
  for log in client.log proxy.log syncs.log tunnel.log usbmuxd.log; do
    [ -f "${work:-}/$log" ] && { echo "--- $log"; tail -n 20 "$work/$log"; }
  done
  return 0
}
check_needs "$host" "$client" cmp sqlite3 timeout dbus-run-session gnome-keyring-daemon unshare
# The phone's storage case mounts a volume of its own, in a mount namespace of the check's; as
# another user, or on a machine that gives none, it is left out (said in a line).
if [ -z "${KAVRO_SYNC_LINK_NAMESPACE:-}" ] && [ "$(id -u)" = 0 ] && unshare --mount --propagation private true 2>/dev/null; then
  exec unshare --mount --propagation private env KAVRO_SYNC_LINK_NAMESPACE=1 "$0" "$build"
fi
check_in_private_bus KAVRO_SYNC_LINK_CHECK_BUS
echo "sync link: seed $seed (KAVRO_SYNC_LINK_SEED=$seed replays it): $link"

. "$root/tools/poll.sh"
. "$root/tools/lan-hub-host.sh"
keyring_pid=""
stop_keyring() { [ -n "$keyring_pid" ] && kill "$keyring_pid" 2>/dev/null || true; }
quit_host() { [ -n "${host_pid:-}" ] && { echo quit >&7; } 2>/dev/null || true; }
# The proxy ends when its commands end (fd 8 closed), the others by their pids.
close_proxy() { { exec 8>&-; } 2>/dev/null || true; }
check_workdir close_proxy quit_host proxy_pid tproxy_pid tunnel_pid usbmuxd_pid impostor_pid host_pid stop_keyring
export HOME="$work/home" XDG_DATA_HOME="$work/home/data" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
eval "$(printf 'check' | gnome-keyring-daemon --unlock --components=secrets)"
keyring_pid="${GNOME_KEYRING_PID:-}"

# make_file PATH BYTES: bytes of the seed's, quickly: a seeded block, each MiB numbered.
make_file() {
  "$py" - "$1" "$2" "$seed" <<'PY'
import random, struct, sys
path, size, seed = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
block = random.Random(seed * 7 + size).randbytes(1 << 20)
with open(path, "wb") as out:
    for i in range(0, size, 1 << 20):
        out.write((struct.pack(">Q", i) + block[8:])[:size - i])
PY
}
mkdir -p "$work/music"
make_file "$work/music/01-big.flac" "$big"
small=0
for name in 02-small 03-small 04-small; do
  size="$("$py" -c 'import random, sys; print(random.Random(sys.argv[1]).randint(4000, 3000000))' "$seed$name")"
  make_file "$work/music/$name.mp3" "$size"
  small=$((small + size))
done

# As root the hub reads any file whatever its mode: it runs without that power, as a user's does.
if [ "$(id -u)" = 0 ]; then
  printf '#!/bin/sh\nexec setpriv --bounding-set=-dac_override,-dac_read_search %q "$@"\n' "$host" >"$work/hub-as-user"
  chmod 755 "$work/hub-as-user"
  host="$work/hub-as-user"
fi
start_lan_hub --library "$work/library" --music "$work/music" --usbmux "$work/usbmuxd"
hub_db="$work/library/library.sqlite"
mkfifo "$work/proxy.in"
"$py" "$root/tools/sync-link-proxy.py" 0 "$port" "$rate" "$latency" "$jitter" "$seed" <"$work/proxy.in" >"$work/proxy.log" 2>&1 &
proxy_pid=$!
exec 8>"$work/proxy.in"
proxy_ready() { grep -q '^listening ' "$work/proxy.log"; }
until_true 30 proxy_ready || fail "the proxy did not start"
proxy_port="$(sed -n 's/^listening //p' "$work/proxy.log")"
# proxy_bytes: sets carried to the bytes the proxy carried toward the phone so far.
proxy_bytes() {
  local before; before="$(grep -c '^bytes ' "$work/proxy.log" || true)"
  echo count >&8
  counted() { [ "$(grep -c '^bytes ' "$work/proxy.log" || true)" -gt "$before" ]; }
  until_true 10 counted || fail "the proxy did not count"
  carried="$(sed -n 's/^bytes \([0-9]*\) .*/\1/p' "$work/proxy.log" | tail -n 1)"
}

# pair_phone STATE: the phone of that state folder pairs with the hub; sets phone, device and the
# hub's track ids (tracks).
pair_phone() {
  phone="$1"
  out="$("$client" --state "$phone" pair --code "$(hub_code)" --endpoint "127.0.0.1:$port" 2>>"$work/client.log")" \
    || fail "the phone in $phone did not pair: $out"
  device="$("$client" --state "$phone" status 2>>"$work/client.log" | sed -n 's/^device //p')"
  echo tracks >&7
  until_true 10 hub_has '^tracks ' || fail "the hub did not list its tracks"
  read -r -a tracks <<<"$(sed -n 's/^tracks //p' "$work/host.log" | tail -n 1)"
}
# next_hub MUSIC ARGS...: the hub stops, and another over a library of its own serves MUSIC.
hubs=1
next_hub() {
  local music="$1"
  shift
  echo stop >&7
  until_true 30 hub_has '^stopped' || fail "the hub did not stop"
  quit_host
  wait "$host_pid" 2>/dev/null || true
  host_pid=""
  exec 7>&-
  rm -f "$work/host.in"
  mv "$work/host.log" "$work/host$hubs.log"
  hubs=$((hubs + 1))
  start_lan_hub --library "$work/library$hubs" --music "$music" "$@"
}
pair_phone "$work/phone"
echo "assign $device ${tracks[*]}" >&7
until_true 10 hub_has '^assigned' || fail "the hub did not assign the tracks"
# sync_phone NAME [ENDPOINT]: one sync through the proxy (its lines in NAME.out); sets out.
# sync_limit (s, 600 when unset) bounds it.
sync_phone() {
  local status=0 began=$SECONDS limit="${sync_limit:-600}"
  timeout "$limit" "$client" --state "$phone" sync --follow --endpoint "${2:-127.0.0.1:$proxy_port}" >"$work/$1.out" 2>>"$work/client.log" || status=$?
  out="$(grep -v '^progress ' "$work/$1.out" || true)"
  took=$((SECONDS - began))
  echo "$1: $took s, status $status: $out" >>"$work/syncs.log"
  [ "$status" != 124 ] || fail "the $1 sync did not end within $limit s"
}
# Every file on the phone's rows is whole and the hub's (cmp); a placeholder is named by its title in
# the status (or among the titles past the few it names). Sets whole to the count of whole files.
check_phone() { # NAME
  local rows path title hub_path
  whole=0
  rows="$(sqlite3 -separator '|' "$phone/library.sqlite" "SELECT path, title FROM tracks ORDER BY title")"
  while IFS='|' read -r path title; do
    [ -n "$path" ] || continue
    hub_path="$work/music/$title.$([ "$title" = 01-big ] && echo flac || echo mp3)"
    if [[ "$path" == kavro-device-library://* ]]; then
      # The status names the first few titles, then "…".
      [[ "$out" == *"not synced yet"*"$title"* || "$out" == *"not synced yet: "*", …"* ]] \
        || fail "$1: $title has no file on the phone and the status does not name it: $out"
    else
      cmp -s "$path" "$hub_path" || fail "$1: the phone's row names $path, which is not $title as the hub has it (cmp)"
      whole=$((whole + 1))
    fi
  done <<<"$rows"
  [ "$(grep -c . <<<"$rows")" = 4 ] || fail "$1: the phone holds $(grep -c . <<<"$rows") tracks, not 4"
}

# ---- The sync with the fault, then the clean one ----
case "$fault" in
  stall) echo "stall $at $stall" >&8 ;;
  trickle) echo "trickle $at 5" >&8 ;;
  drops) echo "drops $at" >&8 ;;
  hold) echo "hold $at $stall" >&8 ;;
  *) echo "$fault $at" >&8 ;;
esac
# What the next sync moves besides the rest of the large file: files the first could not take.
recopied=0
locked_names=()
for name in 02-small 03-small; do
  [ "${#locked_names[@]}" -lt "$locked" ] || break
  chmod 000 "$work/music/$name.mp3"
  locked_names+=("$name")
done
proxy_bytes
before=$carried
# A trickle must end in the deadline's windows (at most 80 s), not at the sync's own limit.
[ "$fault" != trickle ] || sync_limit=$((big / rate + 150))
if [ "$fault" = crawl ]; then
  # The link falls to 1 kB/s inside the large file, and recovers once the next file is asked for:
  # the large one must be set aside within two looks at its pace, not hold the others for hours.
  began=$SECONDS
  timeout 600 "$client" --state "$phone" sync --follow --endpoint "127.0.0.1:$proxy_port" >"$work/faulted.out" 2>>"$work/client.log" &
  crawl_pid=$!
  check_stops+=(crawl_pid)
  # Busy cores slow the link below its rate: wait while bytes come, not for the rate's time.
  crawl_due() {
    local last=-1 since=$SECONDS
    while proxy_bytes; [ "$carried" -lt $((before + at)) ]; do
      [ "$carried" = "$last" ] || { last=$carried; since=$SECONDS; }
      [ $((SECONDS - since)) -lt 60 ] || return 1
      sleep 0.2
    done
  }
  crawl_due || fail "the large file's byte $at never came: no byte for 60 s at $((carried - before))"
  echo "rate 1000" >&8
  next_file() { grep -q '^progress Downloading audio 2/4' "$work/faulted.out"; }
  until_true $((big / rate + 300)) next_file || fail "the large file crawling at 1 kB/s kept the files behind it waiting: $(tail -n 2 "$work/faulted.out")"
  echo "rate $rate" >&8
  status=0
  wait "$crawl_pid" || status=$?
  crawl_pid=""
  out="$(grep -v '^progress ' "$work/faulted.out" || true)"
  took=$((SECONDS - began))
  echo "faulted: $took s, status $status: $out" >>"$work/syncs.log"
else
  sync_phone faulted
fi
sync_limit=""
check_phone "the sync with the fault"
error="$(sed -n 's/^error //p' <<<"$out")"
fault_struck() { grep -q '^fault ' "$work/proxy.log"; }
proxy_bytes
[ "$fault" = crawl ] || fault_struck || fail "the fault did not strike: the proxy carried $((carried - before)) bytes"
grep -q '^progress Downloading audio 1/4… [0-9.]* MB of ' "$work/faulted.out" || fail "the bytes of the file in flight were never shown"
# A file the hub cannot read is refused by name and reason, and the files after it still come.
for name in "${locked_names[@]}"; do
  [[ "$error" == *"“$name”"*": That track’s audio file can’t be read on the Mac: Permission denied."* ]] \
    || fail "the error line does not say the hub cannot read $name: '$error'"
  grep -q "^error The audio file of “$name” (.*) can’t be read on this computer (Permission denied)" "$work/host.log" \
    || fail "the hub did not say it cannot read $name"
done
if [ "$fault" = stall ] && awk -v s="$stall" 'BEGIN { exit !(s < 20) }'; then
  [ "$whole" = $((4 - locked)) ] && [[ "$error" != *"01-big"* ]] || fail "a stall of $stall s, shorter than the deadline, was not waited out: $out"
elif [ "$fault" = drops ] || [ "$fault" = reset ]; then
  # A part cut by the link is asked for again at once, in parts smaller than what came, and the
  # parts after it grow back: the run keeps the link's pace.
  [ "$whole" = $((4 - locked)) ] && [[ "$error" != *"01-big"* ]] || fail "after the $fault, the large file did not come in smaller parts: $out"
  bound=$(((2 * big + small) / rate + 60))
  [ "$took" -le "$bound" ] || fail "after the $fault the sync took $took s, more than $bound s for $((big + small)) bytes at $rate B/s"
elif [ "$fault" = hold ]; then
  # The hub gives up on a request held past its deadline; that one file is named, the rest come.
  [ "$whole" -ge 3 ] || fail "a request held $stall s on its way kept more than its own file away: $out"
  [ "$whole" = 4 ] || [[ "$error" == *"wasn’t synced: The network held the request on its way to the Mac hub"* ]] \
    || fail "the error line does not say the request was held: '$error'"
else
  [ "$whole" = $((3 - locked)) ] || fail "after the $fault, $whole files came, not the $((3 - locked)) small ones the hub can read: $out"
  case "$fault" in
    trickle) expected="too slow to sync" ;;
    crawl) expected="came too slowly for the tracks after it to wait: at " ;;
    *) expected="stopped answering" ;;
  esac
  [[ "$error" == *"“01-big”"*"$expected"* ]] || fail "the error line does not name the $fault: '$error'"
fi
[ "$locked" = 0 ] && [ "$whole" = 4 ] || [[ "$error" == *" be tried again at the next sync." ]] || fail "the error line does not say when: '$error'"
# Readable again: they come in the next sync, beside the rest of the large file.
for name in "${locked_names[@]}"; do
  chmod 644 "$work/music/$name.mp3"
  recopied=$((recopied + $(stat -c %s "$work/music/$name.mp3")))
done
kept="$(stat -c %s "$phone"/DeviceLibraryMedia/partial/* 2>/dev/null | head -n 1 || true)"
kept="${kept:-0}"
# A file set aside for its pace keeps what came of it, its part in flight too (all but the list's
# few KB of the bytes before the crawl).
[ "$fault" != crawl ] || [ "$kept" -ge $((at - 200000)) ] || fail "the file set aside at 1 kB/s kept $kept bytes, not the $at that came before"
faulted_whole=$whole
if [ "$rewrite" = 1 ] && [ "$kept" -gt 0 ]; then
  # Inside the part the phone kept, as a tagger that keeps the file's time writes: those bytes
  # are no start for the new file.
  touch -r "$work/music/01-big.flac" "$work/time.ref"
  "$py" -c 'import sys; f = open(sys.argv[1], "r+b"); f.seek(1 << 20); f.write(b"retagged in place" * 64); f.close()' "$work/music/01-big.flac"
  touch -r "$work/time.ref" "$work/music/01-big.flac"
else
  rewrite=0
fi
# A copy cut on the phone (a failing card, a tool) is no longer the hub's file: it comes again.
if [ "$cutcopy" = 1 ]; then
  cut_path="$(sqlite3 "$phone/library.sqlite" "SELECT path FROM tracks WHERE title = '04-small'")"
  [ -f "$cut_path" ] || fail "04-small did not come in the first sync"
  cut_size="$(stat -c %s "$cut_path")"
  truncate -s $((cut_size / 2)) "$cut_path"
  recopied=$((recopied + cut_size))
fi
[ "$fault" != drops ] || echo "drops 0" >&8
proxy_bytes
second=$carried
sync_phone clean
check_phone "the sync after"
[ "$whole" = 4 ] || fail "the sync after the $fault left files out: $out"
[ -z "$(ls "$phone/DeviceLibraryMedia/partial" 2>/dev/null)" ] || fail "a partial file stayed after the whole file came"
proxy_bytes
moved=$((carried - second))
if [ "$rewrite" = 1 ]; then
  # The kept part was of the file before its rewrite: the whole new file came.
  [ "$moved" -ge "$big" ] || fail "the sync after the rewrite moved $moved bytes of a ${big}-byte file: it took up the old file's $kept bytes"
  echo "$fault at byte $at of $big, then rewritten in place: the next sync moved $moved bytes, the whole new file"
elif [ "$faulted_whole" != 4 ]; then
  # The rest of the large file, not the whole: what the first sync kept is not sent again.
  [ "$moved" -le $((big - kept + recopied + 1000000)) ] || fail "the sync after moved $moved bytes for a ${big}-byte file of which $kept were kept"
  echo "$fault at byte $at of $big: the next sync moved $moved bytes, $kept kept"
fi
echo "link: ${fault} survived; all four files cmp-equal after the next sync"
if [ "$retag" != - ]; then
  # As a tag editor that keeps the file's time: the same size and time, other bytes.
  touch -r "$work/music/$retag.mp3" "$work/time.ref"
  "$py" -c 'import sys; f = open(sys.argv[1], "r+b"); f.seek(8); f.write(b"retagged"); f.close()' "$work/music/$retag.mp3"
  touch -r "$work/time.ref" "$work/music/$retag.mp3"
  sync_phone retagged
  check_phone "the sync after $retag was retagged"
  [ "$whole" = 4 ] || fail "the sync after the retag left files out: $out"
  echo "retag: $retag, its size and time kept, came again"
fi

# ---- The USB tunnel through the proxy, half-open after 20 MB of a 40 MB file ----
make_file "$work/music/05-tunnel.mp3" 40000000
# For the crawl over the tunnel, later: a file that crawls, and one after it.
make_file "$work/music/06-tcrawl.mp3" 12000000
make_file "$work/music/07-tafter.mp3" 1000000
next_hub "$work/music" --usbmux "$work/usbmuxd"
pair_phone "$work/phone2"
tunnel_track="$(sqlite3 "$work/library2/library.sqlite" "SELECT id FROM tracks WHERE title = '05-tunnel'")"
echo "assign $device $tunnel_track" >&7
until_true 10 hub_has '^assigned' || fail "the hub did not assign the tunnel's track"
mkfifo "$work/tunnel.in"
"$client" --state "$phone" usb-listen 0 --endpoint "127.0.0.1:$port" <"$work/tunnel.in" >"$work/tunnel.log" 2>>"$work/client.log" &
tunnel_pid=$!
exec 9>"$work/tunnel.in"
tunnel_listening() { grep -q '^listening ' "$work/tunnel.log"; }
until_true 30 tunnel_listening || fail "the phone's tunnel listener did not start"
listen_port="$(sed -n 's/^listening //p' "$work/tunnel.log")"
# A second proxy for the tunnel: the phone is the side it connects to.
mkfifo "$work/tproxy.in"
"$py" "$root/tools/sync-link-proxy.py" 0 "$listen_port" 32000000 0 0 "$seed" --phone target <"$work/tproxy.in" >"$work/tproxy.log" 2>&1 &
tproxy_pid=$!
exec 6>"$work/tproxy.in"
tproxy_ready() { grep -q '^listening ' "$work/tproxy.log"; }
until_true 30 tproxy_ready || fail "the tunnel's proxy did not start"
"$py" "$root/tools/fake-usbmuxd.py" "$work/usbmuxd" "$(sed -n 's/^listening //p' "$work/tproxy.log")" >"$work/usbmuxd.log" 2>&1 &
usbmuxd_pid=$!
usb_connected() { grep -q '^usb connected' "$work/tunnel.log"; }
until_true 30 usb_connected || fail "the hub's tunnel did not reach the phone"
echo "blackhole 20000000" >&6
began=$SECONDS
echo sync >&9
synced_once() { [ "$(grep -c '^status ' "$work/tunnel.log")" -ge 1 ]; }
until_true 60 synced_once || fail "the run over the half-open tunnel had no outcome within 60 s"
took=$((SECONDS - began))
grep -q '^fault blackhole' "$work/tproxy.log" || fail "the tunnel's proxy never stopped forwarding"
grep -q "^error “05-tunnel” wasn’t synced: The Mac hub stopped answering: nothing came for 20 s." "$work/tunnel.log" \
  || fail "the half-open tunnel's run said: $(grep '^status \|^error ' "$work/tunnel.log")"
[ "$took" -le 45 ] || fail "the run over the half-open tunnel took $took s"
echo sync >&9
synced_twice() { [ "$(grep -c '^status ' "$work/tunnel.log")" -ge 2 ]; }
until_true 90 synced_twice || fail "the next Sync Now had no outcome"
[ "$(grep '^status ' "$work/tunnel.log" | tail -n 1)" = "status Device library synced (no changes, downloaded 1 audio file)" ] \
  || fail "the next Sync Now did not run anew: $(grep '^status \|^error ' "$work/tunnel.log" | tail -n 2)"
cmp "$phone/DeviceLibraryMedia/audio/$tunnel_track.mp3" "$work/music/05-tunnel.mp3" || fail "the tunnel's file differs on the phone"
echo "tunnel: half-open after 20 MB, the run ended in $took s with its sentence; the next Sync Now ran anew and the file came"
# Over the tunnel a file that crawls is set aside as over the network: the tunnel ends, the hub
# dials the phone again, the file after it comes in the same run, and the next sync takes up what
# came of the crawling one rather than move it again.
crawl_ids=()
for title in 06-tcrawl 07-tafter; do
  crawl_ids+=("$(sqlite3 "$work/library2/library.sqlite" "SELECT id FROM tracks WHERE title = '$title'")")
done
before_assigned="$(hub_count '^assigned')"
echo "assign $device $tunnel_track ${crawl_ids[*]}" >&7
crawl_assigned() { [ "$(hub_count '^assigned')" -gt "$before_assigned" ]; }
until_true 10 crawl_assigned || fail "the hub did not assign the crawl's tracks"
usb_count() { grep -c '^usb connected' "$work/tunnel.log" || true; }
dialled_again() { [ "$(usb_count)" -ge 2 ]; }
until_true 30 dialled_again || fail "the hub did not dial the phone again after the half-open tunnel"
# tproxy_bytes: sets tcarried to the bytes the tunnel's proxy carried toward the phone so far.
tproxy_bytes() {
  local before; before="$(grep -c '^bytes ' "$work/tproxy.log" || true)"
  echo count >&6
  tcounted() { [ "$(grep -c '^bytes ' "$work/tproxy.log" || true)" -gt "$before" ]; }
  until_true 10 tcounted || fail "the tunnel's proxy did not count"
  tcarried="$(sed -n 's/^bytes \([0-9]*\) .*/\1/p' "$work/tproxy.log" | tail -n 1)"
}
echo "rate 2000000" >&6
tproxy_bytes
tbefore=$tcarried
echo sync >&9
tcrawl_due() { tproxy_bytes; [ "$tcarried" -ge $((tbefore + 4000000)) ]; }
until_true 60 tcrawl_due || fail "4 MB of the crawling file never came over the tunnel"
echo "rate 1000" >&6
dialled="$(usb_count)"
set_aside() { [ "$(usb_count)" -gt "$dialled" ]; }
until_true 240 set_aside || fail "the file crawling at 1 kB/s over the tunnel was never set aside: $(tail -n 3 "$work/tunnel.log")"
echo "rate 32000000" >&6
synced_thrice() { [ "$(grep -c '^status ' "$work/tunnel.log")" -ge 3 ]; }
until_true 60 synced_thrice || fail "the run with a file crawling over the tunnel had no outcome"
out="$(grep '^status \|^error ' "$work/tunnel.log" | tail -n 2)"
[[ "$out" == "status Device library synced ("*"downloaded 1 audio file, 1 pending) — not synced yet: 06-tcrawl"* ]] \
  && [[ "$out" == *"error “06-tcrawl” wasn’t synced: It came too slowly for the tracks after it to wait: at "* ]] \
  || fail "the run with a file crawling over the tunnel said: $out"
cmp "$(sqlite3 "$phone/library.sqlite" "SELECT path FROM tracks WHERE title = '07-tafter'")" "$work/music/07-tafter.mp3" \
  || fail "the file after the crawling one did not come over the tunnel dialled again"
tkept="$(stat -c %s "$phone"/DeviceLibraryMedia/partial/* 2>/dev/null | head -n 1 || true)"
[ "${tkept:-0}" -ge 3900000 ] || fail "the file set aside over the tunnel kept ${tkept:-0} bytes of the 4 MB and more that came"
tproxy_bytes
tsecond=$tcarried
echo sync >&9
synced_four() { [ "$(grep -c '^status ' "$work/tunnel.log")" -ge 4 ]; }
until_true 60 synced_four || fail "the sync after the crawl over the tunnel had no outcome"
[ "$(grep '^status ' "$work/tunnel.log" | tail -n 1)" = "status Device library synced (no changes, downloaded 1 audio file)" ] \
  || fail "the sync after the crawl over the tunnel said: $(grep '^status \|^error ' "$work/tunnel.log" | tail -n 2)"
cmp "$(sqlite3 "$phone/library.sqlite" "SELECT path FROM tracks WHERE title = '06-tcrawl'")" "$work/music/06-tcrawl.mp3" \
  || fail "the crawling file differs on the phone after the next sync"
tproxy_bytes
[ $((tcarried - tsecond)) -le $((12000000 - tkept + 1000000)) ] \
  || fail "the sync after the crawl over the tunnel moved $((tcarried - tsecond)) bytes of a 12 MB file of which $tkept were kept"
echo quit >&9
exec 9>&- 6>&-
stop_started "$tunnel_pid" "$tproxy_pid" "$usbmuxd_pid"
tunnel_pid="" tproxy_pid="" usbmuxd_pid=""
rm -f "$work/music/06-tcrawl.mp3" "$work/music/07-tafter.mp3"
echo "tunnel: a file crawling at 1 kB/s was set aside, the tunnel dialled again and the file after it came; the next sync moved $((tcarried - tsecond)) bytes, $tkept kept"

# ---- A file larger than one frame, and the two after it, at full speed ----
mkdir -p "$work/huge"
make_file "$work/huge/01-huge.flac" 600000000
make_file "$work/huge/02-after.mp3" 1000000
make_file "$work/huge/03-after.mp3" 2000000
rm -f "$work/music/05-tunnel.mp3"
next_hub "$work/huge"
pair_phone "$work/phone3"
echo "assign $device ${tracks[*]}" >&7
until_true 10 hub_has '^assigned' || fail "the hub did not assign the tracks"
out="$(timeout 300 "$py" -c '
import resource, subprocess, sys
done = subprocess.run(sys.argv[1:], stdout=subprocess.PIPE, text=True)
print(done.stdout, end="")
print("peak %d" % resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)
sys.exit(done.returncode)' "$client" --state "$phone" sync --endpoint "127.0.0.1:$port" 2>>"$work/client.log")" || fail "the sync of a 600 MB file failed: $out"
peak_kb="$(sed -n 's/^peak //p' <<<"$out")"
[[ "$out" == "status Device library synced (3 tracks, downloaded 3 audio files)"* ]] || fail "the sync of a 600 MB file answered '$out'"
while IFS='|' read -r path title; do
  cmp -s "$path" "$work/huge/$title.$([ "$title" = 01-huge ] && echo flac || echo mp3)" || fail "$title differs on the phone"
done < <(sqlite3 -separator '|' "$phone/library.sqlite" "SELECT path, title FROM tracks")
[ "$peak_kb" -lt 150000 ] || fail "the phone's peak RSS for a 600 MB file was $peak_kb kB"
rm -rf "$phone/DeviceLibraryMedia" "$work/huge"
echo "large: 600 MB and the two after it cmp-equal, the phone's peak RSS $((peak_kb / 1024)) MiB"

# ---- A host without the secret answers in the hub's place ----
phone="$work/phone"
before_rows="$(sqlite3 "$phone/library.sqlite" "SELECT * FROM tracks ORDER BY id")"
before_files="$(cd "$phone/DeviceLibraryMedia/audio" && sha256sum -- * | sort)"
before_status="$("$client" --state "$phone" status 2>>"$work/client.log")"
"$py" "$root/tools/lan-peer.py" "$work/impostor.json" impostor 0 "$impostor" >"$work/impostor.log" 2>&1 &
impostor_pid=$!
impostor_ready() { grep -q '^listening ' "$work/impostor.log"; }
until_true 30 impostor_ready || fail "the impostor did not start"
out="$(timeout 60 "$client" --state "$phone" sync --endpoint "127.0.0.1:$(sed -n 's/^listening //p' "$work/impostor.log")" 2>>"$work/client.log")" && fail "the impostor's sync succeeded: $out"
grep -q '^answered 1' "$work/impostor.log" || fail "the impostor was never asked"
case "$impostor" in
  empty) said="A reply that didn’t come from your Mac hub was refused, so nothing was changed." ;;
  *) said="This phone is no longer recognized by your Mac hub. Unpair here" ;;
esac
[[ "$out" == *"error $said"* ]] || fail "the impostor's sync said '$out'"
[ "$(sqlite3 "$phone/library.sqlite" "SELECT * FROM tracks ORDER BY id")" = "$before_rows" ] || fail "the impostor changed the phone's rows"
[ "$(cd "$phone/DeviceLibraryMedia/audio" && sha256sum -- * | sort)" = "$before_files" ] || fail "the impostor changed the phone's files"
# The pairing too: the keyring's secret and the hub the phone knows stay.
[ "$("$client" --state "$phone" status 2>>"$work/client.log")" = "$before_status" ] || fail "the impostor changed the phone's pairing: $("$client" --state "$phone" status 2>&1)"
stop_started "$impostor_pid"
impostor_pid=""
echo "impostor: its $impostor answer was refused; sqlite3, the files and the pairing unchanged"

# ---- A list longer than one connection of the link carries ----
mkdir -p "$work/many"
# Long names make a long list: a few hundred bytes a song.
"$py" - "$work/many" "$songs" "$seed" <<'PY'
import os, random, sys
folder, n, seed = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
r = random.Random(seed)
for i in range(n):
    name = "%04d-%s" % (i, "".join(r.choice("abcdefghijklmnop") for _ in range(150)))
    with open(os.path.join(folder, name + ".mp3"), "wb") as out:
        out.write(r.randbytes(r.randint(1000, 3000)))
PY
next_hub "$work/many"
pair_phone "$work/phone4"
[ "${#tracks[@]}" = "$songs" ] || fail "the hub lists ${#tracks[@]} of the $songs songs"
echo "assign $device ${tracks[*]}" >&7
until_true 30 hub_has '^assigned' || fail "the hub did not assign the songs"
mkfifo "$work/list.in"
"$py" "$root/tools/sync-link-proxy.py" 0 "$port" "$rate" 0 0 "$seed" <"$work/list.in" >"$work/list.log" 2>&1 &
list_proxy_pid=$!
check_stops+=(list_proxy_pid)
exec 4>"$work/list.in"
list_ready() { grep -q '^listening ' "$work/list.log"; }
until_true 30 list_ready || fail "the list's proxy did not start"
echo "$listfault $listat" >&4
out="$(timeout 300 "$client" --state "$phone" sync --endpoint "127.0.0.1:$(sed -n 's/^listening //p' "$work/list.log")" 2>>"$work/client.log")" \
  || fail "the sync of $songs songs over a link that cuts the list failed: $out"
grep -q '^fault ' "$work/list.log" || fail "the list's fault did not strike"
[ "$(sqlite3 "$phone/library.sqlite" "SELECT count(*) FROM tracks WHERE path LIKE '$phone/DeviceLibraryMedia/audio/%'")" = "$songs" ] \
  || fail "after the list was cut, the phone lists $(sqlite3 "$phone/library.sqlite" "SELECT count(*) FROM tracks") tracks, not $songs with their files: $out"
[ "$(cd "$work/many" && cat -- * | sha256sum)" = "$(sqlite3 "$phone/library.sqlite" "SELECT path FROM tracks ORDER BY title" | tr '\n' '\0' | xargs -0 cat | sha256sum)" ] \
  || fail "the phone's files are not the hub's songs, in order"
[[ "$out" == "status Device library synced ($songs tracks, downloaded $songs audio files)" ]] || fail "the sync of the cut list answered '$out'"
echo "list: $songs songs, the link's $listfault at $listat inside the list; every song came whole"
list_port="$(sed -n 's/^listening //p' "$work/list.log")"
hub_db="$work/library$hubs/library.sqlite"
# list_link COMMAND...: the list proxy takes the commands before the next sync's first connection.
list_link() {
  local command before
  before="$(grep -c '^bytes ' "$work/list.log" || true)"
  for command in "$@"; do echo "$command" >&4; done
  echo count >&4
  list_counted() { [ "$(grep -c '^bytes ' "$work/list.log" || true)" -gt "$before" ]; }
  until_true 10 list_counted || fail "the list's proxy did not take '$*'"
}
stamped() { sqlite3 "$hub_db" "SELECT count(*) FROM device_library_settings WHERE device_id = '$device' AND last_sync_at IS NOT NULL"; }
rows_of() { sqlite3 "$phone/library.sqlite" "SELECT count(*) FROM tracks"; }
assign_songs() {
  local before; before="$(hub_count '^assigned')"
  echo "assign $device ${tracks[*]}" >&7
  songs_assigned() { [ "$(hub_count '^assigned')" -gt "$before" ]; }
  until_true 30 songs_assigned || fail "the hub did not assign the songs"
}
# A link that drops every connection before the smallest part of the list is through: the phone
# gets nothing, and the hub records no sync of it.
pair_phone "$work/phone5"
assign_songs
list_link "drops 50000"
status=0
out="$(timeout 120 "$client" --state "$phone" sync --endpoint "127.0.0.1:$list_port" 2>>"$work/client.log")" || status=$?
[ "$status" = 1 ] && [[ "$out" == *"error The network dropped the connection each time the Mac hub sent the list"* ]]   || fail "the list the link never let through answered (status $status) '$out'"
[ "$(rows_of)" = 0 ] || fail "the list the link never let through left $(rows_of) rows on the phone"
[ "$(stamped)" = 0 ] || fail "the hub recorded a sync of a phone that never got its list"
# Its ask held on the way past the hub's patience, among parts the link cuts: asked again, keeping
# what came; every song comes, and now the hub records the sync.
list_link "drops $listdrops" "hold $listhold $listheld"
out="$(timeout 300 "$client" --state "$phone" sync --endpoint "127.0.0.1:$list_port" 2>>"$work/client.log")"   || fail "the list with its ask $listhold held $listheld s failed: $out"
grep -q "^fault hold at " "$work/list.log" || fail "the list's ask was never held"
[[ "$out" == "status Device library synced ($songs tracks, downloaded $songs audio files)" ]] || fail "the list with an ask held answered '$out'"
[ "$(sqlite3 "$phone/library.sqlite" "SELECT count(*) FROM tracks WHERE path LIKE '$phone/DeviceLibraryMedia/audio/%'")" = "$songs" ]   || fail "after an ask of the list was held, the phone holds not all $songs songs with their files"
synced_on_hub() { [ "$(stamped)" = 1 ]; }
until_true 10 synced_on_hub || fail "the hub recorded no sync of the phone that got its list"
# With nothing to fetch, the phone tells the hub its list came, and the hub records that sync too.
stamp_at() { sqlite3 "$hub_db" "SELECT last_sync_at FROM device_library_settings WHERE device_id = '$device'"; }
first_stamp="$(stamp_at)"
list_link "drops 0"
out="$(timeout 60 "$client" --state "$phone" sync --endpoint "127.0.0.1:$list_port" 2>>"$work/client.log")" || fail "the phone's sync with nothing to fetch: $out"
[[ "$out" == "status Device library synced (no changes"* ]] || fail "the phone's sync with nothing to fetch answered '$out'"
stamp_moved() { [ "$(stamp_at)" != "$first_stamp" ]; }
until_true 10 stamp_moved || fail "the hub recorded no sync of a phone told no change ($first_stamp)"
echo "list: no sync recorded for a list the link never let through; with its ask $listhold held $listheld s, every song came"
# The hub gone right after the list: no file comes, and the run does not read as a sync.
pair_phone "$work/phone6"
assign_songs
list_link "drops 0" "gone 2"
status=0
out="$(timeout 120 "$client" --state "$phone" sync --endpoint "127.0.0.1:$list_port" 2>>"$work/client.log")" || status=$?
[ "$status" = 1 ] || fail "a sync that brought no file of $songs exited $status: $out"
[[ "$out" == "status Sync stopped before any audio came ($songs tracks, 0 audio on device, $songs pending) — not synced yet: "* ]]   || fail "a sync that brought no file answered '$out'"
[[ "$out" == *"error "*"The connection to the Mac hub ended before its reply was complete"*"fetched at the next sync."* ]]   || fail "a sync that brought no file does not name the cut: '$out'"
[ "$(rows_of)" = "$songs" ] && [ -z "$(ls "$phone/DeviceLibraryMedia/audio" 2>/dev/null)" ]   || fail "the hub gone after the list left $(rows_of) rows and files $(ls "$phone/DeviceLibraryMedia/audio" 2>/dev/null | wc -l)"
echo "list: the hub gone after the list: \"Sync stopped\", exit 1, the cut named, $songs rows and no file"
# The list comes, then the link resets every file's connection before the hub hears its ask: the
# phone holds the list, so the hub records the sync all the same.
pair_phone "$work/phone7"
assign_songs
list_link "gone 0" "refuse-files 1"
status=0
out="$(timeout 120 "$client" --state "$phone" sync --endpoint "127.0.0.1:$list_port" 2>>"$work/client.log")" || status=$?
grep -q '^fault file refused at ' "$work/list.log" || fail "the link never refused a file's ask"
[ "$status" = 1 ] && [[ "$out" == "status Sync stopped before any audio came ($songs tracks, 0 audio on device, $songs pending)"* ]] \
  || fail "a sync whose every file the link refused answered (status $status) '$out'"
[ "$(rows_of)" = "$songs" ] || fail "the list that came left $(rows_of) rows on the phone, not $songs"
until_true 10 synced_on_hub || fail "the hub recorded no sync of a phone that holds its list, though every file's ask was refused on the way"
list_link "refuse-files 0"
exec 4>&-
echo "list: every file's ask refused on the way after the list: the hub records the sync of the list the phone holds"

# ---- The phone's storage: the cap counts the library once, a full volume keeps the old copy ----
if [ -n "${KAVRO_SYNC_LINK_NAMESPACE:-}" ]; then
  mkdir -p "$work/stored" "$work/volume"
  for i in 1 2 3 4 5; do make_file "$work/stored/0$i-stored.mp3" 20000000; done
  make_file "$work/stored/06-added.mp3" 10000000
  make_file "$work/stored/07-part.mp3" 40000000
  make_file "$work/stored/08-after.mp3" 1000000
  next_hub "$work/stored"
  # 640 MiB: room for 128 MiB of library beside the 512 MiB the cap leaves free.
  mount -t tmpfs -o size=640m,mode=755 tmpfs "$work/volume" || fail "could not mount the phone's volume"
  unmount_volume() { umount "$work/volume" 2>/dev/null || true; }
  check_stops+=(unmount_volume)
  pair_phone "$work/volume/phone"
  stored=("${tracks[@]}")
  assign_some() { # TRACK...
    local before; before="$(hub_count '^assigned')"
    echo "assign $device $*" >&7
    more_assigned() { [ "$(hub_count '^assigned')" -gt "$before" ]; }
    until_true 10 more_assigned || fail "the hub did not assign $*"
  }
  assign_some "${stored[@]:0:5}"
  out="$(timeout 120 "$client" --state "$phone" sync --endpoint "127.0.0.1:$port" 2>>"$work/client.log")" || fail "the phone on a small volume: $out"
  [ "$out" = "status Device library synced (5 tracks, downloaded 5 audio files)" ] || fail "the small volume's first sync answered '$out'"
  # A new track, and a synced one changed on the hub: both come although the phone holds 100 MB.
  assign_some "${stored[5]}"
  "$py" -c 'import sys; f = open(sys.argv[1], "r+b"); f.write(b"changed on the hub"); f.close()' "$work/stored/02-stored.mp3"
  touch -d '+1 minute' "$work/stored/02-stored.mp3"
  # A file sent in the second it was written is fetched again at the next sync: this one waits
  # until the clock is past the second of the files' last write.
  settled() { [ "$(date +%s%3N)" -ge $(( ($(stat -c %Z "$@" | sort -n | tail -n 1) + 1) * 1000 + 150 )) ]; }
  until_true 5 settled "$work/stored/"*.mp3 || fail "the clock did not pass the second of the change"
  out="$(timeout 120 "$client" --state "$phone" sync --endpoint "127.0.0.1:$port" 2>>"$work/client.log")" || fail "the half-full phone's sync: $out"
  [[ "$out" == "status Device library synced ("*"downloaded 2 audio files)" ]] || fail "the half-full phone downloaded not both: '$out'"
  for title in 02-stored 06-added; do
    cmp "$(sqlite3 "$phone/library.sqlite" "SELECT path FROM tracks WHERE title = '$title'")" "$work/stored/$title.mp3" || fail "$title differs on the phone"
  done
  # The volume fills while a changed file comes: the old copy stays and plays, the sentence says why.
  cp "$work/stored/03-stored.mp3" "$work/old-03.mp3"
  "$py" -c 'import sys; f = open(sys.argv[1], "r+b"); f.write(b"changed again"); f.close()' "$work/stored/03-stored.mp3"
  touch -d '+2 minutes' "$work/stored/03-stored.mp3"
  mkfifo "$work/slow.in"
  "$py" "$root/tools/sync-link-proxy.py" 0 "$port" 2000000 0 0 "$seed" <"$work/slow.in" >"$work/slow.log" 2>&1 &
  slow_pid=$!
  check_stops+=(slow_pid)
  exec 5>"$work/slow.in"
  slow_ready() { grep -q '^listening ' "$work/slow.log"; }
  until_true 30 slow_ready || fail "the slow proxy did not start"
  timeout 120 "$client" --state "$phone" sync --follow --endpoint "127.0.0.1:$(sed -n 's/^listening //p' "$work/slow.log")" \
    >"$work/full.out" 2>>"$work/client.log" &
  full_pid=$!
  in_flight() { grep -q '^progress Downloading audio 1/1… [1-9]' "$work/full.out"; }
  until_true 60 in_flight || fail "the changed file never came in flight: $(cat "$work/full.out")"
  "$py" -c 'import os, sys
with open(sys.argv[1], "wb") as f:
    while True:
        try:
            f.write(b"\0" * 1048576); f.flush()
        except OSError:
            break' "$work/volume/filler" 2>/dev/null || true
  wait "$full_pid" || true
  exec 5>&-
  out="$(grep -v '^progress ' "$work/full.out")"
  [[ "$out" == *"not synced yet: 03-stored"*"error “03-stored” wasn’t synced: There isn’t enough space on this phone for it: free "*" MB more."* ]] \
    || fail "the full volume's sync said '$out'"
  cmp "$(sqlite3 "$phone/library.sqlite" "SELECT path FROM tracks WHERE title = '03-stored'")" "$work/old-03.mp3" \
    || fail "the failed re-download did not leave the old copy"
  # Freeing what a sentence names gets the file at the next sync. The number counts the 512 MiB the
  # hub's cap leaves free beside the library, which the cap (never below 0) does not say: with 300 MB
  # of it freed the cap still has no room, and the next sentence names the rest; with all but 2 MB of
  # that freed the file is still over the cap, and freeing what that sentence names brings it.
  named_bytes() { # SENTENCES: the bytes the first "free N MB more" or "needs N MB more" names
    local mb; mb="$(grep -o -m 1 -E '(free|needs) [0-9.]+ MB more' <<<"$1" | grep -o -E '[0-9.]+')" || return 1
    "$py" -c 'import sys; print(round(float(sys.argv[1]) * 1e6))' "$mb"
  }
  # free_on_volume BYTES: as deleting a file of BYTES would, in whole pages.
  free_on_volume() { truncate -s $(($(stat -c %s "$work/volume/filler") - ($1 + 4095) / 4096 * 4096)) "$work/volume/filler"; }
  over_cap_sync() { # WHAT: a sync that leaves 03-stored over the cap, its output in out
    out="$(timeout 120 "$client" --state "$phone" sync --endpoint "127.0.0.1:$port" 2>>"$work/client.log")" || fail "the sync $1: $out"
    [[ "$out" == *"error “03-stored” wasn’t synced: it needs "*" MB more than this phone’s storage limit on the Mac hub allows."* ]] \
      || fail "the sync $1 said '$out'"
  }
  named="$(named_bytes "$out")" || fail "the full volume's sentence named no amount: '$out'"
  free_on_volume 300000000
  over_cap_sync "with 300 MB of $named bytes freed"
  rest="$(named_bytes "$out")"
  [ $((named - 300000000 - rest)) -le 1000000 ] && [ $((rest - (named - 300000000))) -le 1000000 ] \
    || fail "with 300 MB of the $named bytes named freed, the sentence named $rest bytes, not the rest"
  free_on_volume $((rest - 2000000))
  over_cap_sync "with all but 2 MB of $rest bytes freed"
  last="$(named_bytes "$out")"
  [ "$last" -le 2000000 ] || fail "2 MB short of the room, the sentence named $last bytes"
  free_on_volume "$last"
  out="$(timeout 120 "$client" --state "$phone" sync --endpoint "127.0.0.1:$port" 2>>"$work/client.log")" || fail "the sync once all was freed: $out"
  [[ "$out" == "status Device library synced ("*"downloaded 1 audio file)" ]] || fail "with the $last bytes named freed, the sync said '$out'"
  cmp "$(sqlite3 "$phone/library.sqlite" "SELECT path FROM tracks WHERE title = '03-stored'")" "$work/stored/03-stored.mp3" \
    || fail "03-stored differs on the phone once the room named was freed"
  echo "storage: the full volume named $named bytes to free; 300 MB of them left $rest to free, then $last, and freeing those brought the file"
  # Full to the last byte: the phone says so, rather than abort. A library whose write-ahead log
  # the last run left opens without a byte more and answers as usual; one that must make its log
  # again cannot, and says why.
  "$py" -c 'import sys
with open(sys.argv[1], "ab") as f:
    while True:
        try:
            f.write(b"\0" * 4096); f.flush()
        except OSError:
            break' "$work/volume/filler" 2>/dev/null || true
  status=0
  out="$("$client" --state "$phone" status 2>>"$work/client.log")" || status=$?
  { [ "$status" = 1 ] && [[ "$out" == "error This phone’s storage is full"* ]]; } || { [ "$status" = 0 ] && [[ "$out" == "paired yes"* ]]; } \
    || fail "the full phone answered (status $status) '$out'"
  rm -f "$work/volume/filler"
  unmount_volume
  echo "storage: the half-full phone took the new and the changed file; the full one kept its old copy and said why"

  # A part held on a nearly full phone is room for its own file: a phone whose volume leaves 60 MB
  # beside the 512 MiB the cap keeps free is stopped (killed) with 32 MiB of a 40 MB file held;
  # the next sync takes it up and the small file after it comes too.
  mkdir -p "$work/volume2"
  mount -t tmpfs -o size=$((512 * 1048576 + 60000000)),mode=755 tmpfs "$work/volume2" || fail "could not mount the second phone volume"
  unmount_volume2() { umount "$work/volume2" 2>/dev/null || true; }
  check_stops+=(unmount_volume2)
  pair_phone "$work/volume2/phone"
  part_tracks=()
  for title in 07-part 08-after; do
    part_tracks+=("$(sqlite3 "$work/library$hubs/library.sqlite" "SELECT id FROM tracks WHERE title = '$title'")")
  done
  assign_some "${part_tracks[@]}"
  mkfifo "$work/part.in"
  "$py" "$root/tools/sync-link-proxy.py" 0 "$port" 4000000 0 0 "$seed" <"$work/part.in" >"$work/part.log" 2>&1 &
  part_proxy_pid=$!
  check_stops+=(part_proxy_pid)
  exec 5>"$work/part.in"
  part_ready() { grep -q '^listening ' "$work/part.log"; }
  until_true 30 part_ready || fail "the part proxy did not start"
  "$client" --state "$phone" sync --endpoint "127.0.0.1:$(sed -n 's/^listening //p' "$work/part.log")" >"$work/part.out" 2>>"$work/client.log" &
  part_pid=$!
  check_stops+=(part_pid)
  # The partial's name carries its proven bytes.
  two_parts_held() { ls "$phone/DeviceLibraryMedia/partial" 2>/dev/null | grep -q "\.$((32 * 1048576))\.[a-z0-9]*\.part$"; }
  until_true 60 two_parts_held || fail "two parts of 07-part were never held: $(ls -l "$phone/DeviceLibraryMedia/partial" 2>&1)"
  kill -9 "$part_pid" 2>/dev/null || true
  wait "$part_pid" 2>/dev/null || true
  part_pid=""
  exec 5>&-
  out="$(timeout 120 "$client" --state "$phone" sync --endpoint "127.0.0.1:$port" 2>>"$work/client.log")" || fail "the nearly full phone's sync: $out"
  [[ "$out" == "status Device library synced ("*"downloaded 2 audio files)" ]] || fail "the nearly full phone holding a part answered '$out'"
  for title in 07-part 08-after; do
    cmp "$(sqlite3 "$phone/library.sqlite" "SELECT path FROM tracks WHERE title = '$title'")" "$work/stored/$title.mp3" || fail "$title differs on the phone"
  done
  [ -z "$(ls "$phone/DeviceLibraryMedia/partial" 2>/dev/null)" ] || fail "a partial file stayed on the nearly full phone"
  unmount_volume2
  echo "storage: a part held on a nearly full phone was taken up, and the file after it came"
else
  echo "note: no mount namespace as root here, so the phone's storage case is left out"
fi

# ---- A phone stopped mid-file on a steady link: the time it was away is not the link's ----
mkdir -p "$work/away"
make_file "$work/away/01-away.flac" "$awaybig"
make_file "$work/away/02-after.mp3" 300000
next_hub "$work/away"
pair_phone "$work/phone-away"
echo "assign $device ${tracks[*]}" >&7
until_true 10 hub_has '^assigned' || fail "the hub did not assign the stopped phone's tracks"
mkfifo "$work/away.in"
"$py" "$root/tools/sync-link-proxy.py" 0 "$port" "$awayrate" 5 2 "$seed" <"$work/away.in" >"$work/away.log" 2>&1 &
away_proxy_pid=$!
check_stops+=(away_proxy_pid)
exec 5>"$work/away.in"
away_ready() { grep -q '^listening ' "$work/away.log"; }
until_true 30 away_ready || fail "the stopped phone's proxy did not start"
"$client" --state "$phone" sync --follow --endpoint "127.0.0.1:$(sed -n 's/^listening //p' "$work/away.log")" >"$work/away.out" 2>>"$work/client.log" &
away_pid=$!
# A stopped process hears no TERM: it is let go on first.
stop_away() { [ -z "${away_pid:-}" ] || { kill -CONT "$away_pid" 2>/dev/null || true; stop_started "$away_pid"; }; }
check_stops+=(stop_away)
first_bytes() { grep -q '^progress Downloading audio 1/2… [0-9.]* MB of ' "$work/away.out"; }
until_true 120 first_bytes || fail "the stopped phone's file never came in flight: $(tail -n 2 "$work/away.out")"
# The pace is looked at each minute of the file; stopped just after a look, the minute after it
# holds almost nothing but the time away.
sleep 61.5
kill -STOP "$away_pid"
stopped_at=$SECONDS
sleep "$away"
kill -CONT "$away_pid"
status=0
# A stop outlasts the deadline the link is held to: the sync must still end, with the file.
timeout $((awaybig / awayrate + 300)) tail --pid="$away_pid" -f /dev/null || fail "the stopped phone's sync did not end"
wait "$away_pid" || status=$?
away_pid=""
exec 5>&-
out="$(grep -v '^progress ' "$work/away.out" || true)"
echo "away: stopped at $stopped_at s for $away s, status $status: $out" >>"$work/syncs.log"
[ "$status" = 0 ] && [ "$out" = "status Device library synced (2 tracks, downloaded 2 audio files)" ] \
  || fail "the phone stopped $away s on a steady link did not take the file (status $status): $out"
for title in 01-away 02-after; do
  cmp "$(sqlite3 "$phone/library.sqlite" "SELECT path FROM tracks WHERE title = '$title'")" "$work/away/$title.$([ "$title" = 01-away ] && echo flac || echo mp3)" \
    || fail "$title differs on the stopped phone"
done
echo "away: a phone stopped $away s mid-file took it whole and the file after it"

# ---- A file another program is still writing on the hub: set aside for that sync, the rest come ----
mkdir -p "$work/growing"
make_file "$work/growing/01-growing.flac" 8000000
make_file "$work/growing/02-after.mp3" 200000
make_file "$work/growing/03-after.mp3" 300000
next_hub "$work/growing"
pair_phone "$work/phone-growing"
echo "assign $device ${tracks[*]}" >&7
assigned_growing() { [ "$(hub_count '^assigned')" -ge 1 ]; }
until_true 10 assigned_growing || fail "the hub did not assign the growing file's tracks"
mkfifo "$work/growing.in"
"$py" "$root/tools/sync-link-proxy.py" 0 "$port" 2000000 5 2 "$seed" <"$work/growing.in" >"$work/growing.log" 2>&1 &
growing_proxy_pid=$!
check_stops+=(growing_proxy_pid)
exec 5>"$work/growing.in"
growing_ready() { grep -q '^listening ' "$work/growing.log"; }
until_true 30 growing_ready || fail "the growing file's proxy did not start"
# Another program appends 256 kB every 0.2 s (a slow copy into the music folder) until told to stop.
"$py" -c 'import os, sys, time
path, stop = sys.argv[1], sys.argv[2]
with open(path, "ab") as growing:
    while not os.path.exists(stop):
        growing.write(os.urandom(262144)); growing.flush(); time.sleep(0.2)' "$work/growing/01-growing.flac" "$work/growing.stop" &
writer_pid=$!
check_stops+=(writer_pid)
grown() { [ "$(stat -c %s "$work/growing/01-growing.flac")" -gt 8000000 ]; }
until_true 10 grown || fail "the growing file did not grow"
phone_growing="$(sed -n 's/^listening //p' "$work/growing.log")"
out="$(timeout 300 "$client" --state "$phone" sync --endpoint "127.0.0.1:$phone_growing" 2>>"$work/client.log")" \
  || fail "the sync beside a file still being written: $out"
[[ "$out" == "status Device library synced (3 tracks, downloaded 2 audio files, 1 pending) — not synced yet: 01-growing"* \
   && "$out" == *"error “01-growing” wasn’t synced: Its file kept changing on the Mac hub while it was sent, as if another program is still writing it. It will be tried again at the next sync."* ]] \
  || fail "the sync beside a file still being written said '$out'"
for title in 02-after 03-after; do
  cmp "$(sqlite3 "$phone/library.sqlite" "SELECT path FROM tracks WHERE title = '$title'")" "$work/growing/$title.mp3" \
    || fail "$title differs on the phone beside the growing file"
done
[[ "$(sqlite3 "$phone/library.sqlite" "SELECT path FROM tracks WHERE title = '01-growing'")" == kavro-device-library://* ]] \
  || fail "the file still being written is listed as synced"
touch "$work/growing.stop"
wait "$writer_pid" || fail "the writer of the growing file failed"
writer_pid=""
out="$(timeout 300 "$client" --state "$phone" sync --endpoint "127.0.0.1:$phone_growing" 2>>"$work/client.log")" \
  || fail "the sync once the file was written: $out"
[[ "$out" == "status Device library synced ("*"downloaded 1 audio file)" ]] || fail "the sync once the file was written said '$out'"
cmp "$(sqlite3 "$phone/library.sqlite" "SELECT path FROM tracks WHERE title = '01-growing'")" "$work/growing/01-growing.flac" \
  || fail "01-growing differs on the phone once it was written"
exec 5>&-
echo "growing: a file still being written was set aside and the two after it came; once written, it came whole ($(stat -c %s "$work/growing/01-growing.flac") bytes)"

# ---- A phone killed mid-file: a hub file written again in the second it was sent, and a kept part changed on the phone ----
# Drawn from the seed: the link's rate, and the bytes another program changes in the checked start of
# a part the phone kept. As root, the hub's folder is a volume that keeps whole seconds (ext4 with
# small inodes, as FAT, HFS+ and many NAS folders): there a second write in the second the hub read a
# file leaves its size, time and version as they were.
read -r killrate pokeat pokelen <<<"$("$py" - "$seed" <<'PY'
import random, sys
r = random.Random(int(sys.argv[1]) * 11 + 4)
print(int(r.uniform(3, 6) * 1e6), r.randint(0, 16 * 1048576 - 4096), r.randint(1, 4096))
PY
)"
echo "killed: ${killrate} B/s; the kept part changed at byte $pokeat for $pokelen bytes"
killbig=40000000
part=$((16 * 1048576))
mkdir -p "$work/killed"
whole_seconds=0
if [ -n "${KAVRO_SYNC_LINK_NAMESPACE:-}" ] && command -v mkfs.ext4 >/dev/null; then
  truncate -s 300M "$work/killed.img"
  if mkfs.ext4 -q -I 128 "$work/killed.img" && mount -o loop "$work/killed.img" "$work/killed" 2>/dev/null; then
    whole_seconds=1
    unmount_killed() { umount -l "$work/killed" 2>/dev/null || true; }
    check_stops+=(unmount_killed)
  fi
fi
[ "$whole_seconds" = 1 ] || echo "note: no volume of whole seconds here; the hub's folder keeps its ordinary times"
make_file "$work/killed/01-fresh.flac" "$killbig"
make_file "$work/killed/02-kept.flac" "$killbig"
make_file "$work/killed/03-moved.flac" 2000000
next_hub "$work/killed"
pair_phone "$work/phone-killed"
killed_id() { sqlite3 "$work/library$hubs/library.sqlite" "SELECT id FROM tracks WHERE title = '$1'"; }
fresh_track="$(killed_id 01-fresh)"
kept_track="$(killed_id 02-kept)"
moved_track="$(killed_id 03-moved)"
mkfifo "$work/kill.in"
"$py" "$root/tools/sync-link-proxy.py" 0 "$port" "$killrate" 0 0 "$seed" <"$work/kill.in" >"$work/kill.log" 2>&1 &
kill_proxy_pid=$!
check_stops+=(kill_proxy_pid)
exec 5>"$work/kill.in"
kill_ready() { grep -q '^listening ' "$work/kill.log"; }
until_true 30 kill_ready || fail "the killed phone's proxy did not start"
kill_endpoint="127.0.0.1:$(sed -n 's/^listening //p' "$work/kill.log")"
kill_bytes() { # sets carried to the bytes the proxy carried toward the phone so far
  local before; before="$(grep -c '^bytes ' "$work/kill.log" || true)"
  echo count >&5
  kill_counted() { [ "$(grep -c '^bytes ' "$work/kill.log" || true)" -gt "$before" ]; }
  until_true 10 kill_counted || fail "the killed phone's proxy did not count"
  carried="$(sed -n 's/^bytes \([0-9]*\) .*/\1/p' "$work/kill.log" | tail -n 1)"
}
partial_of() { ls "$phone/DeviceLibraryMedia/partial" 2>/dev/null | grep "^$1\." | head -n 1; }
kill_pid=""
check_stops+=(kill_pid)
# start_killed_sync: a sync of the phone in the background (its lines in killed.out).
start_killed_sync() {
  "$client" --state "$phone" sync --follow --endpoint "$kill_endpoint" >"$work/killed.out" 2>>"$work/client.log" &
  kill_pid=$!
}
# kill_in_second_part TRACK: once the track's first part is proven and more of the second came,
# the phone is killed (-9: nothing of its own cleans up); sets part_name to the part it left.
kill_in_second_part() {
  in_second_part() {
    local name; name="$(partial_of "$1")" || return 1
    [[ "$name" == *".$part.flac.part" ]] && [ "$(stat -c %s "$phone/DeviceLibraryMedia/partial/$name")" -gt $((part + 1000000)) ]
  }
  until_true 120 in_second_part "$1" || fail "the phone never held the first part of track $1 and more: $(tail -n 2 "$work/killed.out")"
  kill -9 "$kill_pid" 2>/dev/null || true
  wait "$kill_pid" 2>/dev/null || true
  kill_pid=""
  part_name="$(partial_of "$1")" || fail "the killed phone left no part of track $1"
}
# killed_sync NAME WANT: a sync after the kill; the phone's copy of WANT is the hub's (cmp), its row
# names it, and no part is left. Sets moved to the bytes the proxy carried.
killed_sync() {
  local before path
  kill_bytes
  before=$carried
  out="$(timeout 300 "$client" --state "$phone" sync --endpoint "$kill_endpoint" 2>>"$work/client.log")" || fail "the $1 sync: $out"
  kill_bytes
  moved=$((carried - before))
  echo "killed $1: moved $moved: $out" >>"$work/syncs.log"
  path="$(sqlite3 "$phone/library.sqlite" "SELECT path FROM tracks WHERE title = '$2'")"
  [[ "$path" == "$phone/DeviceLibraryMedia/audio/"* ]] || fail "after the $1 sync $2 has no file on the phone: $out"
  cmp -s "$path" "$work/killed/$2.flac" || fail "after the $1 sync the phone's $2 is not the hub's (cmp) but is listed as synced: $out"
  [ -z "$(partial_of "$fresh_track"; partial_of "$kept_track")" ] || fail "after the $1 sync a part stayed: $(ls "$phone/DeviceLibraryMedia/partial")"
}
# past_its_second FILE: the clock is past the second of the file's last change (and the two after
# it on the volume of whole seconds, whose stamps the hub trusts two seconds later).
past_its_second() { [ "$(date +%s%3N)" -ge $(( ($(stat -c %Z "$1") + 1 + 2 * whole_seconds) * 1000 + 150 )) ]; }

# A file just written, sent in parts, the phone killed in the second: the part it left came under a
# stamp a later write in that second keeps, so it is no start for the next sync. On the volume of
# whole seconds the file is written again in that second, after the hub read the bytes the write
# changes, and the next sync must bring the new bytes. A try whose first read misses the second
# (busy cores) is made again.
echo "assign $device $fresh_track" >&7
until_true 10 hub_has '^assigned' || fail "the hub did not assign 01-fresh"
poke_hub() { # BYTE: 4 KiB of other bytes at BYTE of the hub's 01-fresh, in place
  "$py" -c 'import os, sys; f = open(sys.argv[1], "r+b"); f.seek(int(sys.argv[2])); f.write(os.urandom(4096)); f.close()' "$work/killed/01-fresh.flac" "$1"
}
raced=0
for try in 1 2 3 4 5; do
  # Early in a second, so the sync's first read can fall in it.
  early() { [ "$(date +%N | cut -c 1-2)" -lt 10 ]; }
  until_true 5 early || true
  poke_hub 12288
  written_second="$(stat -c %Z "$work/killed/01-fresh.flac")"
  kill_bytes
  fresh_before=$carried
  start_killed_sync
  # Once the bytes past the poke left the hub, the same bytes again, while the second lasts.
  past_poke() { kill_bytes; [ "$carried" -gt $((fresh_before + 200000)) ]; }
  try_for 2 past_poke || true
  if [ "$whole_seconds" = 1 ] && [ "$(date +%s)" = "$written_second" ]; then
    poke_hub 12288
    [ "$(stat -c %Z "$work/killed/01-fresh.flac")" = "$written_second" ] && raced=1
  fi
  kill_in_second_part "$fresh_track"
  unsettled=0
  [[ "$part_name" == *".unsettled-"* ]] && unsettled=1
  until_true 5 past_its_second "$work/killed/01-fresh.flac" || fail "the clock did not pass the second of 01-fresh's last write"
  killed_sync "fresh" 01-fresh
  # Thrown away: the whole file came again, not the rest after the part.
  [ "$unsettled" = 0 ] || [ "$moved" -ge "$killbig" ] || fail "the sync after the kill took up the part ($part_name) of a file sent as it was written: it moved $moved bytes"
  if [ "$whole_seconds" = 1 ]; then
    [ "$raced" = 1 ] && break
  else
    [ "$unsettled" = 1 ] && break
  fi
  echo "killed: try $try missed the second of the write (busy cores): made again" >>"$work/syncs.log"
done
if [ "$whole_seconds" = 1 ] && [ "$raced" = 1 ]; then
  echo "killed: 01-fresh written again in the second the hub sent it, the phone killed in its second part: the next sync brought the new bytes ($moved bytes)"
elif [ "$unsettled" = 1 ]; then
  echo "killed: the part of 01-fresh, sent in the second it was written, was no start for the next sync ($moved bytes moved)"
else
  echo "note: in $try tries the hub's first read of 01-fresh never fell in the second it was written (busy cores)"
fi

# A part another program changed on the phone in its checked start (the first part, proven): the
# next sync finds the part no start for the hub's file, and the file comes whole and the hub's.
echo "assign $device $kept_track" >&7
assigned_kept() { [ "$(hub_count '^assigned')" -ge 2 ]; }
until_true 10 assigned_kept || fail "the hub did not assign 02-kept"
start_killed_sync
kill_in_second_part "$kept_track"
"$py" -c 'import sys
path, at, count = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
with open(path, "r+b") as f:
    f.seek(at); old = f.read(count); f.seek(at); f.write(bytes(b ^ 0xFF for b in old))' \
  "$phone/DeviceLibraryMedia/partial/$part_name" "$pokeat" "$pokelen"
killed_sync "poked" 02-kept
[ "$moved" -ge "$killbig" ] || fail "the sync after the kept part was changed moved $moved bytes: it took up the changed part"
echo "killed: 02-kept's kept part changed at byte $pokeat ($pokelen bytes) on the phone: the next sync brought the whole file, cmp-equal"

# The phone stopped the moment a whole file went into its audio folder, before its row named it;
# then the hub's file retagged in place, its size and times kept: the file on the phone is of no
# version the phone knows, so the next sync brings the hub's.
if command -v cc >/dev/null && cc -shared -fPIC -O2 -o "$work/kill-after-rename.so" "$root/tools/kill-after-rename.c" -ldl; then
  echo "assign $device $moved_track" >&7
  assigned_moved() { [ "$(hub_count '^assigned')" -ge 3 ]; }
  until_true 10 assigned_moved || fail "the hub did not assign 03-moved"
  LD_PRELOAD="$work/kill-after-rename.so" KAVRO_KILL_AFTER_RENAME_INTO="/DeviceLibraryMedia/audio/$moved_track." \
    timeout 300 "$client" --state "$phone" sync --endpoint "$kill_endpoint" >"$work/killed.out" 2>>"$work/client.log" || true
  ls "$phone/DeviceLibraryMedia/audio/$moved_track."* >/dev/null 2>&1 \
    || fail "the phone was not stopped as 03-moved went into its audio folder: $(tail -n 2 "$work/killed.out")"
  "$py" -c 'import os, sys
path, at = sys.argv[1], int(sys.argv[2])
st = os.stat(path)
with open(path, "r+b") as f:
    f.seek(at); f.write(os.urandom(4096))
os.utime(path, ns=(st.st_atime_ns, st.st_mtime_ns))' "$work/killed/03-moved.flac" $(( pokeat % (2000000 - 4096) ))
  killed_sync "moved in" 03-moved
  echo "killed: the phone stopped as 03-moved went into place, then the hub's file retagged with its size and time kept: the next sync brought the new bytes"
else
  echo "note: no C compiler here; the phone is not stopped as a file goes into place"
fi
exec 5>&-
[ "$whole_seconds" = 0 ] || unmount_killed

# ---- A hub folder on another computer whose clock runs behind this one's, of coarse times ----
# Drawn from the seed: how far the folder's clock runs behind (0 to 30 s) and its times' grain (whole
# seconds, or FAT's two). A FUSE mount of the check's own (tools/skewed-clock-folder.c) serves the
# hub's files with those times. A file written early in one of the folder's seconds is synced, then
# written again in that second (as the folder's clock tells it) with its size and time put back: its
# size, time, change time and inode all read as before, and the next sync must bring the new bytes.
# A try whose sync outlasts the folder's second (busy cores) is made again. Also drawn, what else the
# folder shows that could pass for its clock: nothing (steady); a file written there just before the
# first sync, then the server's clock set back (stepped); on a folder without change times (sshfs:
# they read as the modification times), a file dated an hour ahead, the rewrite then keeping its time
# by landing in the same second (dated-ahead); or a pool of two shares (one device) whose other
# share's server keeps this computer's time and holds a file written just before each sync (pool).
read -r behind grain shape <<<"$("$py" - "$seed" <<'PY'
import random, sys
r = random.Random(int(sys.argv[1]) * 13 + 6)
behind, grain = r.randint(0, 30000), r.choice([1000, 2000])
shape = r.choice(["steady", "stepped", "dated-ahead", "pool"])
# Behind by less than the span plus a few seconds, the other shapes show no clock ahead of the folder's.
print(behind if shape == "steady" else max(behind, 8000), grain, shape)
PY
)"
if command -v cc >/dev/null && command -v fusermount3 >/dev/null && pkg-config --exists fuse3 && [ -c /dev/fuse ]; then
  echo "skewed: the hub's folder runs $behind ms behind, in times of $grain ms ($shape)"
  read -ra fuse_flags <<<"$(pkg-config --cflags --libs fuse3)"
  cc -O2 "$root/tools/skewed-clock-folder.c" "${fuse_flags[@]}" -o "$work/skewed-clock-folder" || fail "the skewed folder did not build"
  mkdir -p "$work/skew-source" "$work/skewed"
  make_file "$work/skew-source/01-skewed.flac" 200000
  # The folder's clock behind, as read at each look: on time until a stepped folder's step.
  [ "$shape" = stepped ] && echo 0 >"$work/skew-behind" || echo "$behind" >"$work/skew-behind"
  case "$shape" in
    stepped | pool) make_file "$work/skew-source/02-fresh.mp3" 30000 ;;
    dated-ahead)
      make_file "$work/skew-source/02-ahead.mp3" 30000
      touch -d '+1 hour' "$work/skew-source/02-ahead.mp3" ;;
  esac
  SKEWED_FOLDER_SOURCE="$work/skew-source" SKEWED_FOLDER_BEHIND_MS="$behind" SKEWED_FOLDER_GRAIN_MS="$grain" \
    SKEWED_FOLDER_BEHIND_FILE="$work/skew-behind" SKEWED_FOLDER_ON_TIME_PREFIX="$([ "$shape" = pool ] && echo 02-)" \
    SKEWED_FOLDER_NO_CHANGE_TIMES="$([ "$shape" = dated-ahead ] && echo 1)" \
    "$work/skewed-clock-folder" "$work/skewed" -f >"$work/skewed.log" 2>&1 &
  skewed_pid=$!
  unmount_skewed() { fusermount3 -u "$work/skewed" 2>/dev/null || true; stop_started "${skewed_pid:-}"; }
  check_stops+=(unmount_skewed)
  skewed_mounted() { mountpoint -q "$work/skewed"; }
  until_true 10 skewed_mounted || fail "the skewed folder was not mounted: $(cat "$work/skewed.log")"
  next_hub "$work/skewed"
  pair_phone "$work/phone-skewed"
  echo "assign $device ${tracks[*]}" >&7
  until_true 10 hub_has '^assigned' || fail "the hub did not assign 01-skewed"
  # A file of the folder written just now: on this computer's clock (stepped: before the step; pool: its share's).
  fresh() { [ "$shape" = stepped ] || [ "$shape" = pool ] && touch "$work/skew-source/02-fresh.mp3"; true; }
  skewed_sync() { # NAME: a sync straight to the hub; its file must be the hub's (cmp)
    out="$(timeout 120 "$client" --state "$phone" sync --endpoint "127.0.0.1:$port" 2>>"$work/client.log")" || fail "the skewed $1 sync: $out"
    echo "skewed $1: $out" >>"$work/syncs.log"
    skewed_path="$(sqlite3 "$phone/library.sqlite" "SELECT path FROM tracks WHERE title = '01-skewed'")"
    [[ "$skewed_path" == "$phone/DeviceLibraryMedia/audio/"* ]] || fail "after the skewed $1 sync 01-skewed has no file on the phone: $out"
  }
  # The folder's change time of the file, as the hub reads it (ns).
  folder_changed() { stat -c %.9Z "$work/skewed/01-skewed.flac"; }
  # Late in the folder's span a sync cannot end within it: wait for its start.
  folder_span_begins() { [ $(( ($(date +%s%3N) - behind) % grain )) -lt 100 ]; }
  # Its time put back; without change times a write in the same second keeps it as it is.
  skew_rewrite() {
    "$py" -c 'import os, sys
path, keep = sys.argv[1], sys.argv[2] == "1"
st = os.stat(path)
with open(path, "r+b") as f:
    f.seek(4096); f.write(os.urandom(4096))
if keep:
    os.utime(path, ns=(st.st_atime_ns, st.st_mtime_ns))' "$work/skew-source/01-skewed.flac" "$([ "$shape" = dated-ahead ] && echo 0 || echo 1)"
  }
  if [ "$shape" = stepped ]; then
    fresh
    skewed_sync "before the server's clock is set back"
    echo "$behind" >"$work/skew-behind"
  fi
  skew_raced=0
  for try in 1 2 3 4 5 6 7 8; do
    until_true 5 folder_span_begins || true
    [ "$shape" = pool ] && fresh
    skew_rewrite
    stamp="$(folder_changed)"
    skewed_sync "first (try $try)"
    cmp -s "$skewed_path" "$work/skew-source/01-skewed.flac" || fail "the first skewed sync brought other bytes than the hub's"
    skew_rewrite
    [ "$(folder_changed)" = "$stamp" ] && { skew_raced=1; break; }
    echo "skewed: try $try: the sync outlasted the folder's span (busy cores): made again" >>"$work/syncs.log"
  done
  if [ "$skew_raced" = 1 ]; then
    skewed_sync "after the rewrite"
    cmp -s "$skewed_path" "$work/skew-source/01-skewed.flac" \
      || fail "01-skewed, written again in the folder's second ($behind ms behind, times of $grain ms, $shape) with its size and time put back, kept its old bytes on the phone as synced: $out"
    echo "skewed: written again in the folder's span after it was sent: the next sync brought the new bytes"
  else
    echo "note: in 8 tries no sync of 01-skewed ended within the folder's span (busy cores)"
  fi
  # Seen unchanged long enough, the file is settled: it is not fetched at every sync.
  settled_span() { [ "$(date +%s%3N)" -ge $(( ${stamp%.*} * 1000 + behind + 2 * grain + 2500 )) ]; }
  until_true 60 settled_span || true
  skewed_sync "once more"
  skewed_sync "settled"
  [[ "$out" == "status Device library synced (no changes, "* ]] && [[ "$out" != *"downloaded"* ]] \
    || fail "01-skewed, unchanged for seconds, was fetched again: $out"
  unmount_skewed
  skewed_pid=""
else
  echo "note: no C compiler or FUSE here; the hub's folder on another clock is left out"
fi

echo "PASS sync link (seed $seed): $link"
