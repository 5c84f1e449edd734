#!/usr/bin/python3
"""Judges what Kavro proposes for the correct libraries tools/make-grammar-library.py draws, seed by
seed: first kavro-folder-audit --patches, then, when a seeder is given, the after-indexing road
(kavro-library-seed --after-indexing-fixes: the folder spelling alignment and the low-risk fixes
the app runs with "Automatically fix low-risk metadata after indexing" on).

Nothing in such a library is wrong, so a PATCH is a defect when it
- changes a present value (anything but "—") to another, unless the index had misread the file and
  the patch brings back the value the file holds (OUT/truth.jsonl), or
- fills a value the truth names with anything else (an album artist for a compilation without one), or
- would be applied unasked (low risk and auto-fixable);
The one proposal a present value may get is an album's edition note taken off ("(Deluxe Edition)"),
for review only, and its finding names it an edition note, not a catalogue. The index (the audit's
PERTRACK lines and, after the after-indexing road, sqlite3's tracks) must hold every title, artist,
album, year and genre as mutagen reads it from the file: a value the read itself changed is a defect
too. The after-indexing road is a defect when sqlite3 reads any metadata_patch_audit row or any file
changes. After that road every song whose album artist is a real act's is filed in an album under
that act's name and every song of a Various Artists album artist in the compilation's (sqlite3's
browse rows), never the one for the other. Each defect prints with its seed ("seed N: FILE: PATCH ..."), and
make-grammar-library.py N OUT replays it.

A seed of "repros" audits the fixed library of releases users saw rewritten (make-grammar-library.py
--repros OUT).

With --index-matches-files DATABASE LIBRARY, it only holds a library file's tracks against mutagen's
reading of their files (for a window check that indexed LIBRARY).

Usage: grammar-library-audit.py KAVRO_FOLDER_AUDIT WORK [--seeder KAVRO_LIBRARY_SEED] SEED...
       grammar-library-audit.py --index-matches-files DATABASE LIBRARY
Exit status 1 on any defect.
"""
import hashlib
import importlib.util
import json
import os
import re
import shutil
import sqlite3
import subprocess
import sys
import unicodedata

import mutagen

HERE = os.path.dirname(os.path.abspath(__file__))
NONE = "\u2014"
_spec = importlib.util.spec_from_file_location("grammar", os.path.join(HERE, "make-grammar-library.py"))
_grammar = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(_grammar)
EDITIONS = _grammar.EDITIONS
INDEXED = ("title", "artist", "album", "year", "genre")
NONE = "\u2014"
VA_ALBUM_ARTIST = "Various Artists"
SERIES = "V.A \u00b7 "


def audit(binary, folder):
    """The PATCH lines, the FINDING lines and the PERTRACK values by path."""
    run = subprocess.run([binary, "--patches", folder], capture_output=True, check=False)
    if run.returncode != 0:
        sys.exit("kavro-folder-audit failed on %s: %s" % (folder, run.stderr.decode(errors="replace")))
    lines = [line.split("\t") for line in run.stdout.decode("utf-8").split("\n")]
    patches = [fields for fields in lines if fields[0] == "PATCH"]
    findings = [fields for fields in lines if fields[0] == "FINDING" and len(fields) >= 4]
    indexed = {fields[2]: dict(zip(INDEXED, fields[3:8])) for fields in lines
               if fields[0] == "PERTRACK" and len(fields) >= 8 and fields[1] != "synthetic_id"}
    return patches, findings, indexed


def edition_note(album):
    """The album without its trailing edition note, or None."""
    for edition in EDITIONS:
        if album.endswith(" (%s)" % edition):
            return album[:-len(edition) - 3]
    return None


def file_values(path):
    """Title, artist, album, year and first genre as mutagen reads them from the file."""
    tags = mutagen.File(path, easy=True)
    first = lambda key: (tags.get(key) or [""])[0]
    genre = first("genre").split(";")[0].strip()
    return {"title": first("title"), "artist": first("artist"), "album": first("album"), "year": first("date")[:4], "genre": genre}


def index_defects(seed, library, indexed, where):
    """A line per value the index holds otherwise than the file."""
    out = []
    for path, values in sorted(indexed.items()):
        held = file_values(path)
        for key in INDEXED:
            if values[key] != held[key]:
                out.append("seed %s: %s: %s holds %s %r where the file holds %r"
                           % (seed, os.path.relpath(path, library), where, key, values[key], held[key]))
    return out


def defect(patch, truth):
    _, kind, path, key, was, now, risk, auto = patch
    expected = truth.get(key)
    toward_truth = expected is not None and was != expected and now == expected
    if risk == "low" and auto == "yes" and not toward_truth:
        return "applied unasked"
    if kind == "catalogueAnnotatedAlbumTitle" and key == "album" and auto == "no" and risk == "high" and edition_note(was) == now:
        return None  # the edition note, offered for review
    if was != NONE:
        return None if toward_truth else "changes a present value"
    if expected is not None and now != expected:
        return "fills what the file leaves empty on purpose"
    return None


def digests(root):
    out = {}
    for folder, _, names in os.walk(root):
        for name in names:
            path = os.path.join(folder, name)
            with open(path, "rb") as handle:
                out[path] = hashlib.sha256(handle.read()).hexdigest()
    return out


def after_indexing(seeder, out):
    """Audit rows and changed files of the after-indexing road over OUT/Library."""
    data = os.path.join(out, "data")
    env = dict(os.environ, XDG_DATA_HOME=data)
    library = os.path.join(out, "Library")
    before = digests(library)
    run = subprocess.run([seeder, "--after-indexing-fixes", library], capture_output=True, env=env, check=False)
    if run.returncode != 0:
        sys.exit("kavro-library-seed failed on %s: %s" % (library, run.stderr.decode(errors="replace")))
    database = os.path.join(data, "Kavro", "library.sqlite")
    with sqlite3.connect(database) as db:
        rows = db.execute("SELECT a.source, t.path, a.applied_patch_json FROM metadata_patch_audit a "
                          "LEFT JOIN tracks t ON t.id = a.track_id ORDER BY a.id").fetchall()
        headliners = dict(db.execute("SELECT t.path, a.name FROM tracks t JOIN browse_albums b ON b.id = t.browse_album_id "
                                     "JOIN browse_artists a ON a.id = b.browse_artist_id"))
    changed = [path for path, digest in digests(library).items() if before.get(path) != digest]
    return rows, changed, stored_values(database), headliners


INVISIBLE = {"\u00ad", "\u200b", "\u200e", "\u200f", "\u2060", "\ufe0e", "\ufe0f", "\ufeff"}


def artist_key(name):
    """The name as the album tile keys it: composed, blanks as one space, invisible marks gone, full-width
    ASCII as ASCII, case folded."""
    text = "".join(chr(ord(c) - 0xFEE0) if 0xFF01 <= ord(c) <= 0xFF5E else c
                   for c in unicodedata.normalize("NFC", name) if c not in INVISIBLE)
    return re.sub(r"\s+", " ", text).strip().casefold()


def reads_as_various_artists(name, flagged):
    """A name is Various Artists in its bare forms and as "VA - ..."; "Va Va Voom", "VA-Dub", "Va, X" and
    "va_X" only on a song flagged a compilation, since bands are named so."""
    folded = artist_key(name)
    words = VA_ALBUM_ARTIST.lower()
    if folded == "va" or re.match(r"va +-( |$)", folded):
        return True
    # "Various Artists 2" and "Various Artists - Now" are the words alone; "Various Artists Tribute Band",
    # "Various Artists (Band)" or "Various Artists 2 Live" is a band's name.
    if folded.startswith(words):
        rest = folded[len(words):]
        if re.fullmatch(r"[ 0-9]*", rest) or re.match(r" +-( |$)", rest):
            return True
    return flagged and folded.startswith((words, "va ", "va,", "va-", "va_"))


def album_defects(seed, library, truth, headliners):
    """A song whose album artist is a real act's is in that act's album, never in a compilation's of
    its title; a song of a Various Artists album artist is in the compilation's; an unflagged song
    without an album artist is in its artist's."""
    lines = []
    for path, row in sorted(truth.items()):
        shown = headliners.get(path)
        if shown is None:
            lines.append("seed %s: %s: the index holds no album for it (sqlite3)" % (seed, os.path.relpath(path, library)))
            continue
        album_artist = row["albumArtist"]
        flagged = row["isCompilation"] == "Yes"
        if album_artist != NONE:
            various = reads_as_various_artists(album_artist, flagged)
        elif flagged:
            various = True
        else:
            various = False
        if various != shown.startswith(SERIES):
            lines.append("seed %s: %s: album artist %s, artist %s, %s, filed under %s (sqlite3)"
                         % (seed, os.path.relpath(path, library), album_artist, row["artist"],
                            "flagged" if flagged else "unflagged", shown))
    return lines


def stored_values(database):
    with sqlite3.connect(database) as db:
        return {path: dict(zip(INDEXED, ("" if v is None else str(v) for v in rest)))
                for path, *rest in db.execute("SELECT path, title, artist, album, year, genre FROM tracks")}


def main(argv):
    if argv[:1] == ["--index-matches-files"] and len(argv) == 3:
        lines = index_defects("-", argv[2], stored_values(argv[1]), "sqlite3")
        print("\n".join(lines) if lines else "every indexed title, artist, album, year and genre is the file's")
        return 1 if lines else 0
    if len(argv) < 3:
        sys.exit(__doc__)
    binary, work = argv[0], argv[1]
    rest = argv[2:]
    seeder = None
    if rest[:1] == ["--seeder"]:
        seeder, rest = rest[1], rest[2:]
    seeds = [seed if seed == "repros" else int(seed) for seed in rest]
    failures = 0
    tracks = 0
    for seed in seeds:
        out = os.path.join(work, "grammar-%s" % seed)
        shutil.rmtree(out, ignore_errors=True)
        subprocess.run([sys.executable, os.path.join(HERE, "make-grammar-library.py"),
                        "--repros" if seed == "repros" else str(seed), out], check=True)
        library = os.path.join(out, "Library")
        with open(os.path.join(out, "truth.jsonl"), encoding="utf-8") as listing:
            truth = {os.path.join(library, row["path"]): row for row in map(json.loads, listing)}
        tracks += len(truth)
        patches, findings, indexed = audit(binary, library)
        for patch in patches:
            why = defect(patch, truth.get(patch[2], {}))
            if why:
                print("seed %s: %s: %s: %s" % (seed, os.path.relpath(patch[2], library), why, "\t".join(patch[1:])))
                failures += 1
        for _, kind, _, summary, *_ in findings:
            album = summary.partition(" \u00b7 ")[2]
            if kind == "catalogueAnnotatedAlbumTitle" and summary.startswith("Catalogue annotations") and edition_note(album):
                print("seed %s: the finding names an edition note a catalogue: %s" % (seed, summary))
                failures += 1
        for line in index_defects(seed, library, indexed, "the audit's reading"):
            print(line)
            failures += 1
        if seeder:
            rows, changed, stored, headliners = after_indexing(seeder, out)
            for line in index_defects(seed, library, stored, "sqlite3") + album_defects(seed, library, truth, headliners):
                print(line)
                failures += 1
            for source, path, applied in rows:
                print("seed %s: %s: the after-indexing road stored a %s change: %s"
                      % (seed, os.path.relpath(path or "?", library), source, applied))
                failures += 1
            for path in changed:
                print("seed %s: %s: the after-indexing road changed the file" % (seed, os.path.relpath(path, library)))
                failures += 1
        shutil.rmtree(out, ignore_errors=True)
    print("grammar libraries: %d seeds, %d tracks, %s" % (len(seeds), tracks, "%d defect(s)" % failures if failures else "nothing proposed to a correct value"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
