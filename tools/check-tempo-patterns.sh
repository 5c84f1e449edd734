#!/usr/bin/env bash
# End-to-end check of the tempo of music with a beat, at the beat people count:
# tools/make-tempo-patterns.py makes, for each seed, 30 s grooves by family at tempos and feels
# drawn from each family's range, each with the tempo a tag would carry: backbeats with and
# without 8th and 16th hats and ghost notes and a band mix, swung 16ths, shuffles and jazz swing,
# a 3/4 of bass and chords and a fast one on a kit (its snares soft under the kick), that kit under 8th hats, the first two again at 160-200,
# a 3/4 march, a slow 12/8 and a 6/8 with a hat on every third of the beat, a slow 12/8, a 6/8 ballad and a slow 9/8 whose
# triplets are as loud as the drums, one of those five at 40-46, a half-time drum & bass and a trap beat
# under 16th or triplet hats, a double-time skank beat (and a fast one under 8th hats), a bossa nova, a cha-cha with their
# claves and a tresillo (three across two beats over a backbeat), a reggae one drop (with its bass, and dry under a soft skank) and steppers, a syncopated
# groove (kicks and a snare pushed off the beat under hats on it), a live kit
# with loose hits, a drifting tempo and fills, and backbeats under a pad, under pink noise and in a long hall, under an organ's
# tremolo (in mono or with the drums in one channel) or one as slow as its 8ths, a 6/8 or slow 12/8 under a held organ as loud, and over only a part of a track under a held chord, and one in stereo whose right channel is its left upside down (and that one under a centred pad
# as loud as it), bars of five (full at 90-210, and drums only with a kick on 1 and a snare on 4 at 100-170), bars of seven (drums only, kicks on 1 and 5, snares on 3 and 7) at 100-184; and five signals without a beat
# (a tone, a pad, filtered noise, hits at random times, notes at free intervals), plus backbeats
# at 118 and 126 BPM and the grooves users first found misread (drum & bass at 170-178, bossa at
# 126-144, a one drop at 68-90, a backbeat under noise at 96-143, a waltz on a kit at 143-164, a
# tresillo at 98-112 and 104, a waltz under 8th hats at 130-145, fast kit waltzes at 176-197, trap under triplet hats at
# 132-139, a beat over part of a track under a held chord at 100-126, a fast skank under 8th hats at 182-200, slow
# 12/8s at 52-70 and 6/8 ballads at 60-66 under loud triplets, slow 9/8s at 50-66, the five compound metres at 40-45, a backbeat under an organ's tremolo at 84-140, a stereo backbeat whose right channel is its left upside
# down at 108 and 129, bars of five at 100-120 (drums only, 3+2) and at 200-210, a 6/8 or 12/8 under a held organ at 51-70, a backbeat under an organ's tremolo near its 8ths at 84-100, bars of seven under soft hats at 160-184, slow 12/8s with a soft kick before their fourth beat at 59-65, the five beatless ones) at fixed tempos. On a private X server (Xvfb) with openbox, a private session bus and
# accessibility bus, the real kavro analyses them in the background as it does any library.
# sqlite3 must then read each beat within 2 % of the made tempo and no tempo for each signal
# without one: per family the check prints how many read right, at a half, at twice, at another
# ratio or with no tempo, and fails on any that is not right; a failure names the seed, the
# pattern, the made and the stored tempo and the confidence (replay one seed with
# KAVRO_TEMPO_SEEDS=SEED). The live Songs table, its "Analyzed BPM" column shown from the "…" button's menu ("Track list options")
# (xdotool; its Columns submenu reads "Personal & Activity" over AT-SPI), reads in every row the
# tempo sqlite3 stores, and a live smart playlist "115–130 BPM"
# lists exactly the tracks sqlite3 stores in that range, the two backbeats among them (AT-SPI,
# tools/track-table-reader.py). Every wait is on a state. Stops everything it started on every path.
# Usage: tools/check-tempo-patterns.sh [BUILD_DIR] (default build/); KAVRO_TEMPO_SEEDS (default
# 1 to 12, and 28, 30 and 57, whose syncopated grooves sit where a beat's octave is hardest to
# read: 8th hats at 86.7 BPM, kicks on 1a and 3& at 114.9 and 102.8) are the seeds.
set -euo pipefail
# A hard limit on the whole check (about 60 s on two cores, five minutes beside a full machine); the signal reaches every process it started.
[ -n "${KAVRO_TEMPO_PATTERNS_LIMITED:-}" ] || KAVRO_TEMPO_PATTERNS_LIMITED=1 exec timeout --kill-after=15 900 "$0" "$@"
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
launcher=/usr/libexec/at-spi-bus-launcher

. "$root/tools/private-desktop.sh"
check_fail "tempo patterns" reader kavro
check_needs "$build/kavro" "$build/tools/library-seed/kavro-library-seed" "$launcher" Xvfb openbox \
  wmctrl xdotool dbus-run-session sqlite3 python3-pyatspi python3-numpy
check_in_private_bus KAVRO_TEMPO_PATTERNS_CHECK_BUS

. "$root/tools/poll.sh"
check_workdir reader_pid kavro_pid wm_pid launcher_pid xvfb_pid

seeds="${KAVRO_TEMPO_SEEDS:-1 2 3 4 5 6 7 8 9 10 11 12 28 30 57}"
music="$work/music"
# The seeds are made side by side, one a core, each into a list of its own kept in seed order.
mkdir -p "$work/made"
export root music work
printf '%s\n' $seeds | xargs -P "$(nproc)" -I{} sh -c \
  'timeout 300 /usr/bin/python3 "$root/tools/make-tempo-patterns.py" {} "$music" >"$work/made/{}.txt" || { echo "seed {}" >>"$work/made/failed"; exit 1; }' \
  || fail "making the patterns failed for $(tr '\n' ' ' <"$work/made/failed" 2>/dev/null)"
for seed in $seeds; do cat "$work/made/$seed.txt" >>"$work/cases.txt"; done
timeout 120 /usr/bin/python3 "$root/tools/make-tempo-patterns.py" 0 "$music" backbeat-8ths:118 backbeat-8ths:126 >>"$work/cases.txt" \
  || fail "making the 118 and 126 BPM backbeats failed"
# The grooves as users first found them misread, at their tempos: drum & bass with the snare on 3 at
# 170-178, a bossa nova at 126-144, a one drop at 68-90, a backbeat under pink noise at 96, 104,
# 111 and 120-143, a waltz on a kit at 143-164 (stored at its bar), a tresillo at 98-112 (stored at
# half or 3/2) and a waltz under 8th hats at 130-145 (at 2/3); and the five signals without a beat.
fixed="$(printf 'halftime-dnb:%s ' 170 171 172 173 174.5 176 177 178; printf 'bossa:%s ' 126 130 133 137 140 144
         printf 'onedrop:%s ' 68 71 74 77 80 84 87 90; printf 'undernoise:%s ' 96 104 111 120 125 130 136 143
         printf 'waltz-kit:%s ' 143 149 152 161 164; printf 'tresillo:%s ' 98 110 112; printf 'waltz-hats:%s ' 130 140 145
         printf '%s:0 ' tone pad noise rain rubato)"
timeout 300 /usr/bin/python3 "$root/tools/make-tempo-patterns.py" 0 "$music" $fixed >>"$work/cases.txt" \
  || fail "making the fixed grooves failed"
# Fast waltzes with soft snares under a hat on each beat (stored at their bar), trap under triplet
# hats (at half), and a tresillo at 104 whose 8ths were left at twice its beat (no tempo), as their
# seeds drew them; fast waltzes of bass and chords, a 3/4 march, a slow 12/8 and a 6/8 beside them.
timeout 300 /usr/bin/python3 "$root/tools/make-tempo-patterns.py" 101 "$music" tresillo:104 waltz-kit-fast:179 waltz-kit-fast:185 \
  trap-triplets:134 >>"$work/cases.txt" || fail "making the seed 101 grooves failed"
timeout 300 /usr/bin/python3 "$root/tools/make-tempo-patterns.py" 105 "$music" waltz-kit-fast:176 waltz-kit-fast:197 \
  trap-triplets:138 >>"$work/cases.txt" || fail "making the seed 105 grooves failed"
timeout 300 /usr/bin/python3 "$root/tools/make-tempo-patterns.py" 0 "$music" trap-triplets:132 trap-triplets:136 trap-triplets:139 \
  waltz-fast:180 waltz-fast:200 march34:184 march34:196 twelve-eight:62 twelve-eight:74 six-eight:100 six-eight:116 \
  >>"$work/cases.txt" || fail "making the 3/4, 12/8 and triplet grooves failed"
# A backbeat over only a part of a track under a held chord louder than the drums, and a kick on
# every beat with a snare on every "&" under closed 8th hats at 182-200: both stored with no tempo.
timeout 300 /usr/bin/python3 "$root/tools/make-tempo-patterns.py" 0 "$music" pad-entry:100 pad-entry:105 pad-entry:118 \
  pad-entry:122 pad-entry:126 skank-fast:182 skank-fast:188 skank-fast:196 skank-fast:200 \
  >>"$work/cases.txt" || fail "making the part-beat and fast skank grooves failed"
# Slow 12/8s whose triplets are as loud as the drums (in hats, chords or both) at 52-70 and 6/8
# ballads under loud 8ths at 60-66: stored at three times their beat.
timeout 300 /usr/bin/python3 "$root/tools/make-tempo-patterns.py" 8 "$music" slow-twelve-eight:52 slow-twelve-eight:58 \
  slow-twelve-eight:64 slow-twelve-eight:70 six-eight-ballad:60 six-eight-ballad:63 six-eight-ballad:66 \
  >>"$work/cases.txt" || fail "making the slow 12/8 and 6/8 grooves failed"
# Slow 9/8s, three beats a bar, under loud 8ths at 50-66: stored at three times their beat.
timeout 300 /usr/bin/python3 "$root/tools/make-tempo-patterns.py" 9 "$music" nine-eight:50 nine-eight:56 nine-eight:60 \
  nine-eight:66 >>"$work/cases.txt" || fail "making the slow 9/8 grooves failed"
# The five compound metres as slow as a beat is read, at 40-45: stored at three times their beat.
timeout 300 /usr/bin/python3 "$root/tools/make-tempo-patterns.py" 2 "$music" nine-eight:40 nine-eight:44 twelve-eight:42 \
  twelve-eight:44 six-eight:41 six-eight:45 slow-twelve-eight:40 slow-twelve-eight:43 six-eight-ballad:42 six-eight-ballad:45 \
  >>"$work/cases.txt" || fail "making the slowest compound grooves failed"
# A backbeat with 8th hats and bass under an organ whose level swings at 5.5-7 Hz, up to twice as loud
# as the drums or with them in one channel: no tempo, or twice it.
timeout 300 /usr/bin/python3 "$root/tools/make-tempo-patterns.py" 3 "$music" organ-backbeat:84 organ-backbeat:96 \
  organ-backbeat:100 organ-backbeat:112 organ-backbeat:120 organ-backbeat:128 organ-backbeat:140 >>"$work/cases.txt" \
  || fail "making the backbeats under an organ failed"
# A backbeat in stereo with the right channel the left upside down: its channels' mean is silence;
# under a centred pad, it is the pad alone.
timeout 120 /usr/bin/python3 "$root/tools/make-tempo-patterns.py" 0 "$music" antiphase:108 antiphase:129 antiphase-pad:100 \
  antiphase-pad:120 >>"$work/cases.txt" \
  || fail "making the opposite-channel backbeats failed"
# Bars of five: drums only, a kick on 1 and a snare on 4, at 100-120 (no tempo), and a full kit at
# 200-210 (stored at its bar).
timeout 120 /usr/bin/python3 "$root/tools/make-tempo-patterns.py" 7 "$music" five-four-sparse:100 five-four-sparse:110 \
  five-four-sparse:120 five-four:200 five-four:205 five-four:210 >>"$work/cases.txt" \
  || fail "making the bars of five failed"
# A 6/8 or slow 12/8 under a held organ as loud as the drums, its level steady: stored at twice its beat.
timeout 120 /usr/bin/python3 "$root/tools/make-tempo-patterns.py" 7 "$music" organ-compound:51 organ-compound:54 \
  organ-compound:59 organ-compound:66 organ-compound:70 >>"$work/cases.txt" \
  || fail "making the compound beats under an organ failed"
# A backbeat under an organ twice as loud whose level swings near the rate of its 8ths: no tempo, or twice it.
timeout 120 /usr/bin/python3 "$root/tools/make-tempo-patterns.py" 3 "$music" organ-slow-tremolo:84 organ-slow-tremolo:90 \
  organ-slow-tremolo:96 organ-slow-tremolo:100 >>"$work/cases.txt" || fail "making the backbeats under a slow tremolo failed"
# Bars of seven, drums only, under soft 8th hats at 160-184: no tempo.
timeout 120 /usr/bin/python3 "$root/tools/make-tempo-patterns.py" 7 "$music" seven-four:160 seven-four:168 seven-four:176 \
  seven-four:184 >>"$work/cases.txt" || fail "making the bars of seven failed"
# Slow 12/8s with a soft kick on the last 8th of their third beat, as seeds drew them: stored at 3/2.
for drawn in 19:63.6 42:59.4 53:64.7 8823:59.7; do
  timeout 120 /usr/bin/python3 "$root/tools/make-tempo-patterns.py" "${drawn%%:*}" "$music" "slow-twelve-eight:${drawn#*:}" \
    >>"$work/cases.txt" || fail "making the seed ${drawn%%:*} slow 12/8 failed"
done
cases="$(wc -l <"$work/cases.txt")"
echo "seeds $seeds: $cases files"

start_a11y_desktop "$work" 1251 1300
seed_private_settings "libraryAnalyzeAudioInBackground=true:bool"
"$build/tools/library-seed/kavro-library-seed" "$music" >"$work/seed.log" 2>&1 || { cat "$work/seed.log"; fail "seeding the library failed"; }
database="$(sed -n 's/^indexed .* into //p' "$work/seed.log" | sed 's|^file://||')"
[ -f "$database" ] || fail "the seeded library file is not at '$database'"
query() { sqlite3 -batch "$database" "$1"; }
[ "$(query "SELECT COUNT(*) FROM track_analysis WHERE status = 'pending';")" = "$cases" ] \
  || fail "indexing queued $(query "SELECT COUNT(*) FROM track_analysis WHERE status = 'pending';") tracks, not $cases"
range="115–130 BPM"
query "INSERT INTO playlists (name, created_at, sort_order, kind, rules_json, is_live)
  VALUES ('$range', '2026-01-01 00:00:00', 1, 'smart',
          '{\"version\":1,\"match\":\"all\",\"rules\":[{\"id\":\"5D1B7C2E-8A4F-4E6B-9C3D-2F7A1E0B4C68\",\"field\":\"bpm_analyzed\",\"op\":\"between\",\"value\":{\"intRange\":{\"_0\":115,\"_1\":130}}}],\"sort\":{\"field\":\"title\",\"ascending\":true}}', 1);"

start_kavro_window "$build" "$work"
done_draining() { [ "$(query "SELECT COUNT(*) FROM track_analysis WHERE status = 'pending';")" = 0 ]; }
until_true 300 done_draining || fail "$(query "SELECT COUNT(*) FROM track_analysis WHERE status = 'pending';") rows still pending"

# Each stored tempo against the made one. Rows: file name|title|status|stored bpm|confidence.
stored() {
  query "SELECT replace(tracks.path, rtrim(tracks.path, replace(tracks.path, '/', '')), '') || '|' || tracks.title || '|'
                || track_analysis.status || '|' || CASE WHEN bpm_analyzed IS NULL THEN '' ELSE printf('%.3f', bpm_analyzed) END || '|'
                || printf('%.3f', bpm_confidence)
         FROM tracks JOIN track_analysis ON track_analysis.track_id = tracks.id;"
}
stored >"$work/stored.txt"
/usr/bin/python3 - "$work/cases.txt" "$work/stored.txt" <<'EOF' || fail "stored tempos are off (above)"
import collections, sys
cases = [line.split() for line in open(sys.argv[1])]
rows = {r[0]: r for r in (line.rstrip("\n").split("|") for line in open(sys.argv[2]))}
RATIOS = [("right", 1.0), ("half", 0.5), ("double", 2.0), ("2/3", 2 / 3), ("3/2", 1.5), ("third", 1 / 3), ("triple", 3.0)]
failures = []
tally = collections.defaultdict(collections.Counter)
order = []
for name, pattern, made, family in cases:
    made = float(made)
    _, title, status, text, confidence = rows[name]
    bpm = float(text) if text else None
    seed = name.split("-")[0][1:]
    if family not in order:
        order.append(family)
    if status != "complete":
        verdict = status
    elif made == 0:
        verdict = "right" if bpm is None else "a tempo"
    elif bpm is None:
        verdict = "none"
    else:
        verdict = next((v for v, r in RATIOS if abs(bpm - made * r) <= 0.02 * made * r), "other")
    tally[family][verdict] += 1
    reading = "%.2f BPM" % bpm if bpm is not None else "no tempo"
    line = "seed %s, %s (%s): made %s, stored %s (confidence %s)" % (
        seed, pattern, family, "%g BPM" % made if made else "no beat", reading if status == "complete" else status, confidence)
    print(("ok    " if verdict == "right" else "WRONG ") + line)
    if verdict != "right":
        failures.append("%s: %s" % (verdict, line))
print("%-12s %6s %6s %6s %6s %6s" % ("family", "right", "1/2x", "2x", "other", "none"))
for family in order:
    t = tally[family]
    if family == "beatless":
        print("%-12s %6d   (a tempo for %d)" % (family, t["right"], t["a tempo"]))
        continue
    other = sum(n for v, n in t.items() if v not in ("right", "half", "double", "none"))
    print("%-12s %6d %6d %6d %6d %6d" % (family, t["right"], t["half"], t["double"], other, t["none"]))
if failures:
    sys.exit("%d of %d wrong:\n  %s" % (len(failures), len(cases), "\n  ".join(failures)))
print("sqlite3 reads every beat within 2 % of the made tempo and no tempo for each signal without one")
EOF

# The live Songs table with its "Analyzed BPM" column: every row reads what sqlite3 stores, rounded.
read_bus() { read_with "$root/tools/playlists-reader.py" "$work" "$@"; }
read_table() { read_with "$root/tools/track-table-reader.py" "$work" rows "$@"; }
click_step() { xdotool mousemove $(tail -n 1 "$work/step.txt") sleep 0.2 click 1; }
read_bus open "Songs"
read_bus button "Track list options"
click_step
read_bus menuitem "Columns"
click_step
# The column groups read as they are spelt: a lone "&" in a menu marks a shortcut and goes unread.
read_bus menuitem "Personal & Activity"
for item in "Stats" "Analyzed BPM"; do
  read_bus menuitem "$item"
  click_step
done
# The table counts every row from its first page on: a cell whose row or tempo is still being read
# reads busy, and the reader reads it again until it is not. At least the first 150 rows are read.
shown_rows=$((cases < 150 ? cases : 150))
songs_read_stored() {
  read_table "$shown_rows+" "Title" "Analyzed BPM"
  /usr/bin/python3 - "$work/stored.txt" "$work/step.txt" "$shown_rows" >"$work/songs-diff.txt" <<'EOF'
import math, sys
expected = {}
for line in open(sys.argv[1]):
    _, title, _, text, _ = line.rstrip("\n").split("|")
    # Halves away from zero, as the cell rounds; the dash drawn for no tempo is read as nothing.
    expected[title] = "%d" % math.floor(float(text) + 0.5) if text else ""
rows = [line.rstrip("\n").split("\t") for line in open(sys.argv[2])]
# A row the table has not loaded yet (past its first page, off the screen) has no title to read.
shown = dict(row for row in rows if row[0])
wrong = ["%s: shows %r, sqlite3 stores %r" % (t, c, expected.get(t)) for t, c in sorted(shown.items()) if expected.get(t) != c]
if len(shown) < int(sys.argv[3]):
    wrong.append("only %d of %d rows read a title, %d at least were asked for" % (len(shown), len(rows), int(sys.argv[3])))
print("\n".join(wrong))
sys.exit(1 if wrong else 0)
EOF
}
until_true 60 songs_read_stored || fail "the Songs table's Analyzed BPM cells differ from sqlite3: $(head -n 5 "$work/songs-diff.txt" 2>/dev/null)"
echo "the Songs table's $(wc -l <"$work/step.txt") shown Analyzed BPM cells read the tempos sqlite3 stores"

# The live smart playlist lists what sqlite3 stores in its range, the 118 and 126 BPM backbeats too.
in_range="$(query "SELECT tracks.title FROM tracks JOIN track_analysis ON track_analysis.track_id = tracks.id
                   WHERE bpm_analyzed BETWEEN 115 AND 130 ORDER BY tracks.title;")"
for title in s0-backbeat-8ths-118 s0-backbeat-8ths-126; do
  grep -qx "$title" <<<"$in_range" || fail "sqlite3 stores '$title' outside $range"
done
read_bus open "$range"
read_table "$(wc -l <<<"$in_range")" "Title"
[ "$(LC_ALL=C sort "$work/step.txt")" = "$(LC_ALL=C sort <<<"$in_range")" ] || fail "'$range' lists $(tr '\n' ' ' <"$work/step.txt"), sqlite3 stores $(tr '\n' ' ' <<<"$in_range")"
echo "'$range' lists the $(wc -l <<<"$in_range") tracks sqlite3 stores in its range: $(tr '\n' ' ' <<<"$in_range")"

kill "$kavro_pid"
wait "$kavro_pid" 2>/dev/null || true
kavro_pid=""
echo "PASS tempo patterns: seeds $seeds, every beat within 2 % and no tempo without a beat; Songs and '$range' read the stored tempos"
