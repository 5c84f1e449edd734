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
and the after-indexing road is a defect when sqlite3 reads any metadata_patch_audit row or any file
changes. Each defect prints with its seed ("seed N: FILE: PATCH ..."), and
make-grammar-library.py N OUT replays it.

A seed of "repros" audits the fixed library of releases users saw rewritten (make-grammar-library.py
--repros OUT).

Usage: grammar-library-audit.py KAVRO_FOLDER_AUDIT WORK [--seeder KAVRO_LIBRARY_SEED] SEED...
Exit status 1 on any defect.
"""
import hashlib
import json
import os
import shutil
import sqlite3
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
NONE = "\u2014"


def audit(binary, folder):
    run = subprocess.run([binary, "--patches", folder], capture_output=True, check=False)
    if run.returncode != 0:
        sys.exit("kavro-folder-audit failed on %s: %s" % (folder, run.stderr.decode(errors="replace")))
    return [line.split("\t") for line in run.stdout.decode("utf-8").split("\n") if line.startswith("PATCH\t")]


def defect(patch, truth):
    _, kind, path, key, was, now, risk, auto = patch
    expected = truth.get(key)
    toward_truth = expected is not None and was != expected and now == expected
    if risk == "low" and auto == "yes" and not toward_truth:
        return "applied unasked"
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
    changed = [path for path, digest in digests(library).items() if before.get(path) != digest]
    return rows, changed


def main(argv):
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
        for patch in audit(binary, library):
            why = defect(patch, truth.get(patch[2], {}))
            if why:
                print("seed %s: %s: %s: %s" % (seed, os.path.relpath(patch[2], library), why, "\t".join(patch[1:])))
                failures += 1
        if seeder:
            rows, changed = after_indexing(seeder, out)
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
