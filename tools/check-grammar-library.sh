#!/usr/bin/env bash
# Correct libraries drawn from a grammar of release shapes (tools/make-grammar-library.py: albums,
# EPs, singles titled as their release, box sets, flagged and unflagged compilations, split, cast,
# soundtrack and DJ releases; guests, duets, other acts, singers and remixers per track; titles and
# albums with dashes, colons, slashes, brackets and numbers; folders and file names unlike the tags;
# ARTISTS lists and second genres; titles led by a number in files named by the title alone, whole
# releases tagged with a vocabulary's alias spelling, edition notes on albums, compilations of songs
# of their own years) stay as they are: the index holds every title, artist, album, year and genre
# as mutagen reads it, kavro-folder-audit --patches proposes nothing to a present value (but an
# edition note taken off an album, for review and named as one), nothing the file leaves empty on
# purpose and nothing for automatic use, and the
# after-indexing road (kavro-library-seed --after-indexing-fixes, the spelling alignment and the
# low-risk fixes the app runs with the setting on) stores no metadata_patch_audit row (sqlite3) and
# changes no file (sha256). The fixed library of releases users saw rewritten (make-grammar-library.py
# --repros) goes the same way first. A failure prints its seed; KAVRO_GRAMMAR_SEEDS="17" replays one.
# The same seeds then draw libraries an earlier build scanned with band folders it took for Various
# Artists ("Various Artists (Band)/…"): opened by this build they hold what a fresh scan holds, the
# titles edited in the library kept, also with the folder away at the upgrade and back, or renamed
# and located at its new name (tools/old-library-reread-audit.py).
# Usage: tools/check-grammar-library.sh [BUILD_DIR] (default build/).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
audit="$build/tools/folder-audit/kavro-folder-audit"
seeder="$build/tools/library-seed/kavro-library-seed"
indexer="$build/tools/index-folder/kavro-index-folder"
seeds="${KAVRO_GRAMMAR_SEEDS-repros $(seq -s ' ' 1 24)}"
for needed in "$audit" "$seeder" "$indexer"; do
  [ -x "$needed" ] || { echo "FAIL grammar library: $needed is not built"; exit 1; }
done
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# shellcheck disable=SC2086 # the seeds are separate arguments
if /usr/bin/python3 "$root/tools/grammar-library-audit.py" "$audit" "$work" --seeder "$seeder" $seeds; then
  echo "PASS grammar library: seeds $seeds"
else
  echo "FAIL grammar library: the lines above name each seed; tools/make-grammar-library.py SEED OUT replays it"
  exit 1
fi
numbered="${seeds//repros/}"
# shellcheck disable=SC2086 # the seeds are separate arguments
if [ -z "${numbered// /}" ] || /usr/bin/python3 "$root/tools/old-library-reread-audit.py" "$seeder" "$indexer" "$work" $numbered; then
  echo "PASS earlier-build libraries: seeds ${numbered:-none}"
else
  echo "FAIL earlier-build libraries: the lines above name each seed; KAVRO_GRAMMAR_SEEDS=\"SEED\" replays it"
  exit 1
fi
