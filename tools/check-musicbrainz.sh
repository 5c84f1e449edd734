#!/usr/bin/env bash
# Analyze with MusicBrainz lookups end to end against the local stand-in of the service
# (tools/musicbrainz-peer.py on a free loopback port); nothing reaches musicbrainz.org. Five files
# made with ffmpeg (MP3 and M4A, no artist, no year): the peer answers two with a hit, one with no
# hit, one always with a malformed body and one always with 503. kavro-musicbrainz-probe runs:
#  1. Analyze: the peer log shows request starts 1.1 s apart (less scheduling jitter, at least 1.05 s)
#     and the 503 retries 1.8 s and 3.6 s apart; the probe prints each failure line and the busy notice; sqlite3 shows one cache
#     row per looked-up track (three), none for the failed ones.
#  2. Analyze again and apply: no search repeats a looked-up track; the fills are written into the
#     files (mutagen reads the MusicBrainz artist and year); the bad-answer files stay byte-identical
#     (sha256sum); the patched tracks' rows are gone.
#  3. A year written with mutagen into the track with no hit and a re-index drop that track's rows.
#  4. The real window, on a private X server with a private accessibility bus: Fix Metadata's
#     Analyze of a library with two eligible tracks (and six complete ones) against a stand-in that
#     answers 404 ends on the sentence that MusicBrainz could not look them up, never the "capped
#     batch" one; then, a correction rule making all eight eligible, against a stand-in that answers
#     at the client's pace, every caption read at each step shows "waiting" or a pace of at least
#     the 1.1 s floor, and an estimate of at least the floor for each lookup left.
# Usage: tools/check-musicbrainz.sh [BUILD_DIR] (default build/).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
probe="$build/tools/musicbrainz-probe/kavro-musicbrainz-probe"

. "$root/tools/private-desktop.sh"
check_fail musicbrainz reader kavro
launcher=/usr/libexec/at-spi-bus-launcher
check_needs "$probe" "$build/kavro" "$build/tools/library-seed/kavro-library-seed" "$launcher" sqlite3 ffmpeg sha256sum \
  python3 Xvfb openbox wmctrl xdotool dbus-run-session python3-mutagen python3-pyatspi
# The window's part reads it over an accessibility bus of its own, on a session bus of its own.
check_in_private_bus KAVRO_MUSICBRAINZ_CHECK_BUS
. "$root/tools/poll.sh"

work="$(mktemp -d)"
[ -n "${KEEP_WORK:-}" ] && echo "work: $work"
peer_pid="" reader_pid="" captions_pid="" kavro_pid="" wm_pid="" launcher_pid="" xvfb_pid=""
cleanup() {
  stop_started "$captions_pid" "$reader_pid" "$kavro_pid" "$peer_pid" "$wm_pid" "$launcher_pid" "$xvfb_pid"
  [ -n "${KEEP_WORK:-}" ] || rm -rf "$work"
}
trap cleanup EXIT

music="$work/music/probe"
mkdir -p "$music" "$work/data"
make_file() { # NAME TITLE
  ffmpeg -nostdin -v error -f lavfi -i "sine=frequency=440:duration=2" -metadata "title=$2" \
    -metadata "album=Wake Up" "$music/$1"
}
make_file a.mp3 Morning
make_file b.m4a Evening
make_file c.mp3 Broken
make_file d.m4a Busy
make_file e.mp3 Noon

cat > "$work/script.json" <<'JSON'
{"recordings": {
  "Morning": {"artist": "The Lanterns", "album": "Wake Up", "year": 1999, "mbid": "rec-morning",
              "release_mbid": "rel-wake", "length_ms": 2000, "track": 1},
  "Evening": {"artist": "The Lanterns", "album": "Wake Up", "year": 1999, "mbid": "rec-evening",
              "release_mbid": "rel-wake", "length_ms": 2000, "track": 2},
  "Broken": {"artist": "X", "faults": ["malformed"], "faults_repeat": true},
  "Busy": {"artist": "X", "faults": ["503"], "faults_repeat": true}
}}
JSON
python3 "$root/tools/musicbrainz-peer.py" --port-file "$work/port" --log "$work/peer.jsonl" --script "$work/script.json" &
peer_pid=$!
until_true 20 test -s "$work/port" || fail "the peer did not start"
url="http://127.0.0.1:$(cat "$work/port")"
db="$work/data/Kavro/library.sqlite"
run_probe() { "$probe" "$work/data" "$music" "$url" "$1" > "$work/$2.out" 2> "$work/$2.err" || { cat "$work/$2.out" "$work/$2.err"; fail "probe $1 failed"; }; }

digest_c="$(sha256sum < "$music/c.mp3")"
digest_d="$(sha256sum < "$music/d.m4a")"

# 1. The first Analyze.
run_probe analyze first
cat "$work/first.out"
db="$(find "$work/data" -name library.sqlite | head -1)"
[ -n "$db" ] || fail "no library database under $work/data"
grep -q '^musicbrainz lookup failed: MusicBrainz sent an answer Kavro could not read' "$work/first.out" || fail "no failure line for the malformed answer"
grep -q '^musicbrainz lookup failed: MusicBrainz is busy or limiting requests right now (HTTP 503)' "$work/first.out" || fail "no failure line for the 503s"
grep -q 'MusicBrainz is busy (HTTP 503). Retrying other tracks; saved lookups keep.' "$work/first.out" || fail "no busy notice in the captions"
python3 - "$work/peer.jsonl" <<'PY' || fail "the peer log breaks the pace"
import json, sys
entries = [json.loads(line) for line in open(sys.argv[1])]
starts = [e["t"] for e in entries]
gaps = [b - a for a, b in zip(starts, starts[1:])]
assert len(entries) >= 8, len(entries)
# The client keeps 1.1 s between its starts; what the peer sees may shift by scheduling jitter on
# busy cores, and the service itself allows one request a second.
assert min(gaps) >= 1.05, gaps
for e in entries:
    assert e["user_agent"] == "Kavro/1.0 ( mailto:check@example.org )", e["user_agent"]
    assert e["accept"] == "application/json", e["accept"]
busy = [e["t"] for e in entries if 'recording:"Busy"' in dict(e["items"]).get("query", "")]
assert len(busy) == 3, busy
first, second = busy[1] - busy[0], busy[2] - busy[1]
assert 1.7 <= first <= 2.4 and 3.5 <= second <= 4.3, (first, second)
print("peer: %d requests, smallest gap %.3f s, 503 retries %.2f s and %.2f s apart" % (len(entries), min(gaps), first, second))
PY
cache_rows="$(sqlite3 "$db" "SELECT group_concat(title, ',') FROM (SELECT t.title FROM musicbrainz_finding_cache f JOIN tracks t ON t.id = f.track_id ORDER BY t.title)")"
[ "$cache_rows" = "Evening,Morning,Noon" ] || fail "cache rows are for '$cache_rows'"
cursor_rows="$(sqlite3 "$db" "SELECT group_concat(x, ',') FROM (SELECT t.title || '=' || ifnull(c.recording_mbid, 'none') AS x FROM musicbrainz_lookup_cursor c JOIN tracks t ON t.id = c.track_id ORDER BY t.title)")"
[ "$cursor_rows" = "Evening=rec-evening,Morning=rec-morning,Noon=none" ] || fail "cursor rows read '$cursor_rows'"

# 2. Analyze again, then apply what MusicBrainz found.
first_requests="$(wc -l < "$work/peer.jsonl")"
run_probe analyze-apply second
cat "$work/second.out"
tail -n +"$((first_requests + 1))" "$work/peer.jsonl" > "$work/second.jsonl"
if grep -E 'recording:\\"(Morning|Evening|Noon)\\"' "$work/second.jsonl"; then fail "the second Analyze searched a looked-up track again"; fi
grep -q '^applied yes' "$work/second.out" || fail "the findings were not applied"
tags() { /usr/bin/python3 -c 'import sys, mutagen; f = mutagen.File(sys.argv[1], easy=True); print(f.get("artist", [""])[0] + "|" + str(f.get("date", [""])[0]))' "$1"; }
for file in a.mp3 b.m4a; do
  [ "$(tags "$music/$file")" = "The Lanterns|1999" ] || fail "$file reads '$(tags "$music/$file")'"
done
[ "$(sha256sum < "$music/c.mp3")" = "$digest_c" ] || fail "c.mp3 changed"
[ "$(sha256sum < "$music/d.m4a")" = "$digest_d" ] || fail "d.m4a changed"
left="$(sqlite3 "$db" "SELECT group_concat(t.title, ',') FROM musicbrainz_finding_cache f JOIN tracks t ON t.id = f.track_id")"
[ "$left" = "Noon" ] || fail "after the apply the cache holds '$left'"

# 3. A year edit and a re-index drop the track's rows.
/usr/bin/python3 -c 'import sys, mutagen; f = mutagen.File(sys.argv[1], easy=True); f["date"] = "2005"; f.save()' "$music/e.mp3"
run_probe reindex third
[ "$(sqlite3 "$db" "SELECT year FROM tracks WHERE title = 'Noon'")" = 2005 ] || fail "the re-index did not read the new year"
rows="$(sqlite3 "$db" "SELECT (SELECT count(*) FROM musicbrainz_lookup_cursor) + (SELECT count(*) FROM musicbrainz_finding_cache)")"
[ "$rows" = 0 ] || fail "$rows MusicBrainz rows outlived the re-index"

# 4. The window: two eligible tracks (no artist, no year) and six complete ones.
. "$root/tools/fix-metadata-press.sh"
window_music="$work/window-music"
mkdir -p "$window_music"
for i in 1 2 3 4 5 6 7 8; do
  if [ "$i" -le 2 ]; then tags=(-metadata "title=Open $i" -metadata "album=Window"); else
    tags=(-metadata "title=Whole $i" -metadata "artist=The Lanterns" -metadata "album=Window" -metadata "date=1999"); fi
  ffmpeg -nostdin -v error -f lavfi -i "sine=frequency=440:duration=1" "${tags[@]}" "$window_music/$i.mp3" || fail "file $i was not made"
done
start_a11y_desktop "$work" 1301 1350
"$build/tools/library-seed/kavro-library-seed" "$window_music" >"$work/seed.log" 2>&1 || { cat "$work/seed.log"; fail "seeding the window's library failed"; }
# window_against NAME: a stand-in answering as $work/NAME.json says (its log $work/NAME.jsonl) in
# place of the last one, and the window started anew against it with Fix Metadata open.
window_against() {
  stop_started "$kavro_pid" "$peer_pid"
  rm -f "$work/port"
  python3 "$root/tools/musicbrainz-peer.py" --port-file "$work/port" --log "$work/$1.jsonl" --script "$work/$1.json" &
  peer_pid=$!
  until_true 20 test -s "$work/port" || fail "the $1 stand-in did not start"
  seed_private_settings "servicesMusicBrainzLookupEnabled=true:bool" "musicBrainzServiceBaseURL=http://127.0.0.1:$(cat "$work/port"):string"
  start_kavro_window "$build" "$work"
  open_fix_metadata
}
/usr/bin/python3 -c 'import json, sys; json.dump({"sequence": [{"status": 404, "body": "{\"error\": \"Not Found\"}"}] * 500}, open(sys.argv[1], "w"))' \
  "$work/missing.json"
window_against missing
press button "Analyze"
read_with "$root/tools/fix-metadata-reader.py" "$work" text "MusicBrainz could not look up 2 track(s)"
failed_note="$(tail -n 1 "$work/step.txt")"
read_with "$root/tools/device-shelf-reader.py" "$work" absent "capped batch"
[ "$(wc -l <"$work/missing.jsonl")" = 2 ] || fail "the 404 stand-in saw $(wc -l <"$work/missing.jsonl") searches, not the two tracks'"
echo "window: two searches answered 404 leave \"$failed_note\""

# Every caption of a paced batch of eight, read as each lookup lands.
echo '{"recordings": {}}' >"$work/paced.json"
window_against paced
press button "Correct year / release date"
/usr/bin/python3 - "$root/tools" >"$work/captions.txt" 2>&1 <<'PY' &
import re, sys, time
sys.path.insert(0, sys.argv[1])
from atspi_reader import application, poll, showing, walk
caption = re.compile(r"^Lookup \d+ of \d+\. ")
app = poll("no application named 'Kavro' on the bus", lambda: application("Kavro"), timeout=60)
# Only the Fix Metadata window is searched: the whole application is too large to walk in time.
def fix_window():
    for i in range(app.childCount):
        child = app.getChildAtIndex(i)
        if child is not None and child.name == "Fix Metadata":
            return child
    return None
window = poll("no window named 'Fix Metadata'", fix_window, timeout=60)
seen, last_seen, deadline, node = [], None, time.monotonic() + 120, None
# Until the batch's last caption, or none for 5 s once one showed: each change read as it lands (a
# lookup takes at least 1.1 s). The caption's label is found once and then read alone, which a busy
# machine does in time; found again should it go.
while time.monotonic() < deadline and not any(re.match(r"^Lookup (\d+) of \1\. ", name) for name in seen):
    name = None
    try:
        if node is None:
            found = walk(window, lambda n: caption.match(n.name) and showing(n), limit=60000)
            node = found[0] if found else None
        if node is not None:
            name = node.name
            if not caption.match(name) or not showing(node):
                node, name = None, None
    except Exception:
        node = None
    if name:
        last_seen = time.monotonic()
        if name not in seen:
            seen.append(name)
            print(name, flush=True)
    elif last_seen and time.monotonic() - last_seen > 5:
        break
    time.sleep(0.02)
PY
captions_pid=$!
press button "Analyze"
wait "$captions_pid" || fail "the captions could not be read: $(cat "$work/captions.txt")"
captions_pid=""
/usr/bin/python3 - "$work/captions.txt" >"$work/verdict.txt" 2>&1 <<'PY' || fail "the captions of a paced batch: $(tail -n 1 "$work/verdict.txt"); read: $(cat "$work/captions.txt")"
import re, sys
captions = [line.strip() for line in open(sys.argv[1]) if re.match(r"^Lookup \d+ of \d+\. ", line)]
# Most of them, a pace among them (the last may go with the progress block before it is read, and a
# busy machine may read the first ones late): at the client's pace, one shown from the timing of
# the first search alone would read well below the floor at every lookup.
done_read = {int(re.match(r"Lookup (\d+) of 8\.", c).group(1)) for c in captions if re.match(r"Lookup \d+ of 8\.", c)}
if len(done_read & set(range(1, 8))) < 4 or not any("s each" in c for c in captions):
    sys.exit("only the captions of lookups %s of 8 were read" % sorted(done_read))
def seconds(text):
    return sum(int(n) * {"h": 3600, "m": 60, "s": 1}[u] for n, u in re.findall(r"(\d+)([hms])", text))
for caption in captions:
    done, total = map(int, re.match(r"Lookup (\d+) of (\d+)\.", caption).groups())
    pace = re.search(r"~(\d+\.\d)s each", caption)
    if pace is None:
        if "Pace \u00b7 waiting" not in caption:
            sys.exit("no pace in %r" % caption)
        continue
    if float(pace.group(1)) < 1.1:
        sys.exit("%r shows a pace below 1.1 s" % caption)
    left = re.search(r" \u00b7 ~([0-9hms ]+) left in this batch", caption)
    if left and seconds(left.group(1)) < round(1.1 * (total - done)):
        sys.exit("%r estimates less than 1.1 s for each of the %d lookups left" % (caption, total - done))
print("%d captions, none below the floor" % len(captions))
PY
echo "window: $(cat "$work/verdict.txt") of a paced batch: $(head -n 2 "$work/captions.txt" | paste -sd '|')"
echo "PASS musicbrainz"
