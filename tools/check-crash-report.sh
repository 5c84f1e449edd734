#!/usr/bin/env bash
# End-to-end check of the crash report bundle: a library seeded under a $HOME and a music folder with
# distinctive names (its song's title, artist, album and file too, which the probe's missing-file
# failure and metadata audit line quote), a planted crash report naming them and a /media volume,
# then the export flow's
# exporter (build/tools/crash-report-probe). The zip must pass unzip -t, hold one
# KavroCrashReport-<UUID>/ folder with its five entries (Python zipfile), carry JSON that jq reads,
# and name none of the planted names, while the --full-paths bundle names them all. A folder named
# like the zip survives, and a ".zip" the user never confirmed is not replaced. The fatal-signal
# handler's own report is checked on a real crash of the probe.
# Usage: tools/check-crash-report.sh [BUILD_DIR] (default build/).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
probe="$build/tools/crash-report-probe"
seed="$build/tools/library-seed/kavro-library-seed"

. "$root/tools/private-desktop.sh"
check_fail "crash report"
check_needs "$probe" "$seed" unzip jq ffmpeg

check_workdir
export QT_QPA_PLATFORM=offscreen
export HOME="$work/ZQXHOMEDIR"
export XDG_DATA_HOME="$HOME/.local/share"
export XDG_CONFIG_HOME="$HOME/.config"
login="$(id -un)"
music="$HOME/ZQXMUSICDIR"
mkdir -p "$music/Album" "$XDG_CONFIG_HOME"
ffmpeg -loglevel error -f lavfi -i "sine=frequency=440:duration=0.5" -metadata title="ZQXTITLE Lied ü" -metadata artist="ZQXARTIST Ødegaard" \
  -metadata album="ZQXALBUMNAME Sånger" "$music/Album/01 ZQXFILENAME.flac"
"$seed" "$music" >"$work/seed.log" 2>&1 || { cat "$work/seed.log"; fail "the library could not be seeded"; }

reports="$XDG_DATA_HOME/Kavro/Diagnostics/crash-reports"
mkdir -p "$reports"
cat >"$reports/Kavro-20991231T000000Z.crash.txt" <<REPORT
Fatal signal: SIGSEGV (11)
Version: probe
While reading $music/Album/01 ZQXFILENAME.flac
Config $HOME/.config/Kavro
Volume /media/$login/ZQXDRIVE/Music/b.flac
REPORT
touch "$reports/Kavro-20991231T000000Z.crash.txt"
# The probe also plants a missing-file failure naming the song's title and file, and a metadata
# audit line quoting its title, artist and album.
planted=(ZQXHOMEDIR ZQXMUSICDIR ZQXDRIVE ZQXTITLE ZQXARTIST ZQXALBUMNAME ZQXFILENAME)

# The handler's own report after a real fatal signal.
set +e
# In a shell of its own, whose report of the signal goes nowhere.
bash -c '"$0" --crash "$1" >/dev/null 2>&1' "$probe" "$work/crashes" 2>/dev/null
status=$?
set -e
[ "$status" -ne 0 ] || fail "the crashing probe exited normally"
report="$(ls "$work/crashes"/Kavro-*Z.crash.txt 2>/dev/null | head -n1)"
[ -n "$report" ] || fail "no Kavro-<stamp>.crash.txt after a fatal signal"
grep -q '^Fatal signal: SIGSEGV (11)$' "$report" || fail "the report does not name the signal"
grep -q '^Backtrace:$' "$report" && [ "$(sed -n '/^Backtrace:$/,$p' "$report" | wc -l)" -gt 2 ] || fail "the report has no stack"

# check_bundle ZIP DIR: the archive's layout, read apart from Kavro, unpacked into DIR.
check_bundle() {
  local zip="$1" out="$2"
  unzip -tq "$zip" >/dev/null || fail "unzip -t rejects $zip"
  /usr/bin/python3 - "$zip" <<'PY' || fail "the layout of $zip is wrong"
import re, sys, zipfile
names = zipfile.ZipFile(sys.argv[1]).namelist()
tops = {n.split('/')[0] for n in names}
assert len(tops) == 1, tops
top = tops.pop()
assert re.fullmatch(r'KavroCrashReport-[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}', top), top
for entry in ('crash-reports/', 'diagnostics.json', 'runtime-state.json', 'kavro.log.txt', 'README.txt'):
    assert top + '/' + entry in names, (entry, names)
assert any(n.startswith(top + '/crash-reports/Kavro-') for n in names), names
PY
  mkdir -p "$out"
  unzip -q "$zip" -d "$out"
  for doc in diagnostics.json runtime-state.json; do
    jq -e . "$out"/KavroCrashReport-*/"$doc" >/dev/null || fail "jq cannot read $doc"
  done
}

# A folder named like the zip (the fallback's place) is left alone.
mkdir -p "$work/out/bundle"
echo mine >"$work/out/bundle/keep.txt"
"$probe" "$work/out/bundle.zip" >"$work/redacted.log" 2>&1 || { cat "$work/redacted.log"; fail "the export failed"; }
grep -qx "zip $work/out/bundle.zip" "$work/redacted.log" || { cat "$work/redacted.log"; fail "no zip written"; }
[ "$(cat "$work/out/bundle/keep.txt")" = mine ] && [ "$(ls "$work/out/bundle")" = keep.txt ] || fail "the folder named like the zip changed"
check_bundle "$work/out/bundle.zip" "$work/redacted"
[ "$(jq -r .privacy.redactionEnabled "$work"/redacted/*/diagnostics.json)" = true ] || fail "redaction is not recorded as on"
for name in "${planted[@]}"; do
  if grep -rq "$name" "$work/redacted"; then grep -rn "$name" "$work/redacted"; fail "the bundle names $name"; fi
done
grep -q '<VOLUME_PATH>' "$work"/redacted/*/crash-reports/Kavro-20991231T000000Z.crash.txt || fail "the volume is not replaced"

mkdir -p "$work/full"
"$probe" "$work/full/bundle.zip" --full-paths >"$work/full.log" 2>&1 || { cat "$work/full.log"; fail "the full-paths export failed"; }
check_bundle "$work/full/bundle.zip" "$work/full-out"
for name in "${planted[@]}"; do grep -rq "$name" "$work/full-out" || fail "the --full-paths bundle lacks $name"; done

# Confirmed "report" (no extension) while a folder "report.zip" exists: it is not the export's to replace.
mkdir -p "$work/taken/report.zip"
echo mine >"$work/taken/report.zip/keep.txt"
if "$probe" "$work/taken/report" >"$work/taken.log" 2>&1; then cat "$work/taken.log"; fail "the export replaced an unconfirmed report.zip"; fi
[ "$(cat "$work/taken/report.zip/keep.txt")" = mine ] || fail "the unconfirmed report.zip changed"
[ ! -e "$work/taken/report" ] || fail "a fallback folder was written after the refusal"
echo "crash report: ok"
