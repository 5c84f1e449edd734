#!/usr/bin/python3
"""Runs kavro-folder-audit --patches over the libraries tools/make-correct-library.py makes for each
seed, and judges what it proposes.

On a correct library no fix may be proposed for automatic use, and none of artist, artists,
album artist, album, title, track, disc or year at any risk, except an album fix of the
catalogue kind on an album title holding an edition or format keyword (those annotations the
catalogue rule strips by design). Each offending line is printed with its seed and file, as
"seed N: FILE: PATCH …"; the seed alone replays it (make-correct-library.py N OUT).

On the library with planted faults (one per album) each planted file must draw the evidence of
its class: a PATCH of the planted field, or a finding of the kind that names the fault. The
figures print as "recall_<class>: found/planted"; a class that a local rule covers fails when
one of its plants is missed. The one-letter album typo is printed only: no local rule reads it
(only a MusicBrainz match does).

Usage: correct-library-audit.py KAVRO_FOLDER_AUDIT WORK SEED...
Exit status 1 on any offending PATCH or missed plant.
"""
import os
import re
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
GUARDED = {"artist", "artists", "albumArtist", "album", "title", "track", "disc", "year"}
# The catalogue rule's edition and format words (kept in step with the rule's own list).
CATALOGUE_KEYWORDS = re.compile(
    r"\b(?:LP|EP|Single|Promo|Acetate|Demo|Mono|Stereo|Quadraphonic|Remaster|Remastered|Reissue|Re-issue|Repress|"
    r"Deluxe|Super Deluxe|Limited|Special Edition|Expanded Edition|Extended Edition|Anniversary|Box Set|"
    r"Collector's Edition|Soundtrack|Original Cast Recording|Original Broadway Cast)\b", re.IGNORECASE)
# What finds each planted class: (PATCH keys of the planted file, finding kinds on it).
EVIDENCE = {
    "year_outlier": ({"year"}, {"inconsistentYearInAlbum"}),  # a compilation's, review only: its songs keep their years
    "artist_title_stem": ({"title"}, set()),
    "bpm_in_title": ({"title", "bpm"}, set()),
    "genre_alias": ({"genre", "genres"}, set()),
    "duplicate_number": ({"track"}, {"duplicateTrackNumberInAlbum"}),
    "ampersand_without_list": ({"artists"}, set()),
    "artist_case_variant": ({"artist"}, {"splitAlbumCandidate"}),
    "missing_album_artist": ({"albumArtist"}, set()),
    "album_typo": ({"album"}, set()),
}
LOOKUP_ONLY = {"album_typo"}


def audit(binary, folder):
    run = subprocess.run([binary, "--patches", folder], capture_output=True, check=False)
    if run.returncode != 0:
        sys.exit("kavro-folder-audit failed on %s: %s" % (folder, run.stderr.decode(errors="replace")))
    patches, finds = [], []
    for line in run.stdout.decode("utf-8").split("\n"):
        fields = line.split("\t")
        if fields[0] == "PATCH" and len(fields) == 8:
            patches.append(fields)
        elif fields[0] == "FINDS" and len(fields) == 3:
            finds.append(fields)
    return patches, finds


def offending(patch):
    _, kind, _, key, was, _, _, auto = patch
    if auto == "yes":
        return True
    if key not in GUARDED:
        return False
    return not (kind == "catalogueAnnotatedAlbumTitle" and key == "album" and CATALOGUE_KEYWORDS.search(was))


def main(binary, work, seeds):
    failures = 0
    found, planted = {}, {}
    for seed in seeds:
        out = os.path.join(work, "seed-%d" % seed)
        shutil.rmtree(out, ignore_errors=True)
        subprocess.run([sys.executable, os.path.join(HERE, "make-correct-library.py"), "--plant", str(seed), out], check=True)
        library = os.path.join(out, "Library")
        patches, _ = audit(binary, library)
        bad = [p for p in patches if offending(p)]
        for patch in bad:
            print("seed %d: %s: %s" % (seed, os.path.relpath(patch[2], library), "\t".join(patch)))
        failures += len(bad)

        plants = os.path.join(out, "Planted")
        patches, finds = audit(binary, plants)
        with open(os.path.join(out, "planted.tsv"), encoding="utf-8") as listing:
            for line in listing:
                fault, relative = line.rstrip("\n").split("\t")
                path = os.path.join(plants, relative)
                keys, kinds = EVIDENCE[fault]
                hit = any(p[2] == path and p[3] in keys for p in patches) or any(f[2] == path and f[1] in kinds for f in finds)
                planted[fault] = planted.get(fault, 0) + 1
                found[fault] = found.get(fault, 0) + (1 if hit else 0)
                if not hit and fault not in LOOKUP_ONLY:
                    print("seed %d: %s: the planted %s drew no fix or finding" % (seed, relative, fault))
                    failures += 1
        shutil.rmtree(out, ignore_errors=True)
    for fault in sorted(planted):
        note = " (only a MusicBrainz match reads it)" if fault in LOOKUP_ONLY else ""
        print("recall_%s: %d/%d%s" % (fault, found[fault], planted[fault], note))
    print("audited %d seeds: %s" % (len(seeds), "%d failure(s)" % failures if failures else "no fix proposed on a correct library"))
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1], sys.argv[2], [int(seed) for seed in sys.argv[3:]]))
