#!/usr/bin/python3
"""Libraries scanned by a build that took band folders named like Various Artists ("Various Artists
(Band)", "VA_Dub", "Various Artists & Friends") for Various Artists folders, opened by this build:
once open they hold what a fresh scan of the same files holds, but for the titles edited in the
library, which stay.

Each seed draws a library: bands named from make-grammar-library.py's VA_NAMED forms and a few
compiler forms, in "Band/Album", "Band - Album", "Untagged/Band - Album" or "VA - Album/Band" folders, their files
tagged (artist, album, title, number, sometimes the album artist or the file's own compilation
flag) or not tagged at all, beside a flagged compilation in a folder today's rule reads as Various
Artists. The library is scanned fresh (kavro-library-seed); a copy gets the earlier build's folder
reading on every song below a folder that build's rule took as Various Artists and today's does not
(album artist "Various Artists", the compilation flag, the compiler after an "&"; untagged: "Unknown
Artist" and the file name as the title), some songs a title edited in the library (the row and a
metadata_patch_audit entry), and forgets the newest data step; kavro-index-folder then opens it
(its data steps) on an empty folder. The seed also draws how the folder stands: there at the
upgrade; away at the upgrade (renamed off) and back, its owed songs read as the app reads them when
it learns the folder is back (--read-owed); renamed after the upgrade and located at its new name
(--located-from, then its scan); away at the upgrade and located under a new name; copied without
its times, or moved to a disk of whole-second times, and located; or its files touched and scanned;
some seeds' songs carry accents and come back with every name in the other Unicode form, and
after a move that keeps the times some rename an album folder inside the library. sqlite3
compares every song's title, artist, album, canonical tags, headliner, release and browse album and
artist with the fresh scan's (at the folder's new place, if it moved). A difference prints with its
seed and its shape; SEED replays it.

Usage: old-library-reread-audit.py KAVRO_LIBRARY_SEED KAVRO_INDEX_FOLDER WORK SEED...
Exit status 1 on any difference.
"""
import importlib.util
import json
import os
import random
import re
import shutil
import sqlite3
import subprocess
import sys
import unicodedata

from mutagen.flac import FLAC

HERE = os.path.dirname(os.path.abspath(__file__))
spec = importlib.util.spec_from_file_location("grammar", os.path.join(HERE, "make-grammar-library.py"))
grammar = importlib.util.module_from_spec(spec)
spec.loader.exec_module(grammar)

# Folder names an earlier build read as Various Artists: the band forms the grammar names, and compilers.
BAND_FORMS = grammar.VA_NAMED + ["Various Artists & %s", "VA & %s", "VA_%s", "Various Artists, %s", "Va Va %s"]
EARLIER = re.compile(r"^\s*(VA|Various\s+Artists)\s*[_\-\s&,]", re.I)
TODAY = re.compile(r"^\s*(Various\s+Artists( *[0-9][ 0-9]*\s*$| +-( |\s*$))|VA +-( |$))", re.I)
COMPILER = re.compile(r"^\s*(VA|Various\s+Artists)\s*&\s*(.+)$", re.I)
LEVELS_ABOVE_ALBUM = 3


def folder_context(below, rule):
    """(Various Artists folder, album folder) a rule finds above a file (its path below the library folder)."""
    parts = below.strip("/").split("/")[:-1]
    if not parts:
        return None
    album = parts[-1]
    if rule.search(album):
        parent = parts[-2] if len(parts) > 1 else ""
        if parent and rule.search(parent) and album.lower().startswith(parent.lower() + " - "):
            return (parent, album)
        return (album, album)
    for name in reversed(parts[-1 - LEVELS_ABOVE_ALBUM:-1]):
        if rule.search(name):
            return (name, album)
    return None


def respelled(seed):
    """Whether the seed's folder comes back with every name in the other Unicode form (NFD), as a copy
    from a Mac disk or some shares leave them; its songs' names then carry accents."""
    return random.Random("respelled %s" % seed).random() < 0.4


def respell(folder):
    for parent, dirs, names in os.walk(folder, topdown=False):
        for name in dirs + names:
            if unicodedata.normalize("NFD", name) != name:
                os.rename(os.path.join(parent, name), os.path.join(parent, unicodedata.normalize("NFD", name)))


def renamed_folder(seed, untagged):
    """The folder inside the library the seed renames after a move that keeps the files' times (an
    album folder of tagged songs whose name no folder rule reads, before or after), or None."""
    r = random.Random("renamed %s" % seed)
    if r.random() >= 0.5:
        return None
    folders = sorted({os.path.dirname(rel) for rel in untagged})
    kept = [f for f in folders if not any(untagged[rel] for rel in untagged if os.path.dirname(rel) == f)
            and not any(rule.search(os.path.basename(f)) for rule in (EARLIER, TODAY, COMPILER))]
    return r.choice(kept) if kept else None


def draw(seed, library, template):
    r = random.Random(seed)
    accent = " \u00C9t\u00E9" if respelled(seed) else ""
    taken = set()
    tracks = []
    for _ in range(r.randint(3, 6)):
        while True:
            band = r.choice(BAND_FORMS) % r.choice(grammar.NOUNS)
            if band.casefold() not in taken:
                taken.add(band.casefold())
                break
        album = r.choice(["Greatest Hits", "Night", "Live %d" % r.randint(1, 3), r.choice(grammar.NOUNS)])
        folder = r.choice(["%s/%s" % (band, album), "%s - %s" % (band, album), "Untagged/%s - %s" % (band, album),
                           "VA - %s/%s" % (album, band)])
        tagged = r.random() < 0.5
        albumartist = tagged and r.random() < 0.3
        flagged = tagged and r.random() < 0.15
        for n in range(1, r.randint(1, 3) + 1):
            title = "%s %d" % (r.choice(grammar.NOUNS), n)
            tags = None
            if tagged:
                tags = {"ARTIST": band, "ALBUM": album, "TITLE": title, "TRACKNUMBER": str(n)}
                if albumartist:
                    tags["ALBUMARTIST"] = band
                if flagged:
                    tags["COMPILATION"] = "1"
            tracks.append(("%s/%02d - %s%s.flac" % (folder, n, title, accent), tags))
    comp = r.choice(["VA - Greatest Hits", "Various Artists 2010/Greatest Hits", "Compilations/Greatest Hits"])
    for n, artist in enumerate(["Delta", "Eps"], 1):
        tracks.append(("%s/%02d - Hit %d.flac" % (comp, n, n), {"ARTIST": artist, "ALBUMARTIST": "Various Artists",
                       "COMPILATION": "1", "ALBUM": "Greatest Hits", "TITLE": "Hit %d" % n, "TRACKNUMBER": str(n)}))
    for rel, tags in tracks:
        path = os.path.join(library, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        shutil.copy(template, path)
        audio = FLAC(path)
        audio.delete()
        for key, value in (tags or {}).items():
            audio[key] = value
        audio.save()
    return r, {rel: tags is None for rel, tags in tracks}


DUMP = ("SELECT t.id, t.path, t.title, t.artist, t.album, t.canonical_tags, t.browse_album_display_artist,"
        " t.browse_album_release, b.title, a.name FROM tracks t LEFT JOIN browse_albums b ON b.id = t.browse_album_id"
        " LEFT JOIN browse_artists a ON a.id = b.browse_artist_id ORDER BY t.path")


# The row before an edit, as the app keeps it beside the edit (its fields by name, absent ones left out).
PRIOR = ("SELECT json_patch('{}', json_object('id', id, 'path', path, 'title', title, 'artist', artist, 'album', album,"
         " 'durationSeconds', duration_seconds, 'trackNumber', track_number, 'discNumber', disc_number, 'year', year,"
         " 'genre', genre, 'composer', composer, 'playCount', play_count, 'libraryFolderId', library_folder_id,"
         " 'canonicalTags', canonical_tags)) FROM tracks WHERE id = ?")


def rows(database):
    with sqlite3.connect(database) as db:
        return {row[1]: row for row in db.execute(DUMP)}


def make_old(r, database, library, untagged):
    """The earlier build's reading of the songs below the folders only it took as Various Artists."""
    edited = {}
    db = sqlite3.connect(database)
    root = db.execute("SELECT path_prefix FROM library_folders").fetchone()[0].rstrip("/")
    changed = 0
    for track_id, path, title, album, tags in db.execute("SELECT id, path, title, album, canonical_tags FROM tracks").fetchall():
        below = path[len(root):]
        rel = below.lstrip("/")
        earlier = folder_context(below, EARLIER)
        if earlier and earlier != folder_context(below, TODAY):
            canonical = json.loads(tags)
            canonical["album_artist"] = "Various Artists"
            canonical["is_compilation"] = True
            compiler = COMPILER.match(earlier[0])
            if compiler:
                canonical["compiled_by"] = compiler.group(2).strip()
            artist = None
            if untagged[rel]:
                title = os.path.splitext(os.path.basename(path))[0]
                artist = "Unknown Artist"
                canonical.update(title=title, artist=artist, artists=[artist])
            db.execute("UPDATE tracks SET canonical_tags = ?, title = ?, artist = COALESCE(?, artist),"
                       " browse_album_display_artist = ? WHERE id = ?",
                       (json.dumps(canonical, ensure_ascii=False, separators=(",", ":"), sort_keys=True), title, artist,
                        "V.A \u00b7 " + album, track_id))
            changed += 1
        if r.random() < 0.3:
            edit = "Edited %d" % track_id
            prior = db.execute(PRIOR, (track_id,)).fetchone()[0]
            db.execute("UPDATE tracks SET title = ?, canonical_tags = json_set(canonical_tags, '$.title', ?) WHERE id = ?",
                       (edit, edit, track_id))
            db.execute("INSERT INTO metadata_patch_audit (batch_id, applied_at, source, track_id, prior_track_json,"
                       " applied_patch_json) VALUES (?, 0, 'userEdit', ?, ?, ?)",
                       ("edit-%d" % track_id, track_id, prior, json.dumps({"patch": {"title": edit}, "trackId": track_id})))
            edited[path] = edit
    db.execute("DELETE FROM kavro_migrations WHERE identifier = (SELECT identifier FROM kavro_migrations ORDER BY rowid DESC LIMIT 1)")
    db.commit()
    db.close()
    return changed, edited


def expected_after_edits(fresh, edited):
    with sqlite3.connect(":memory:") as db:
        out = {}
        for path, row in fresh.items():
            if path in edited:
                canonical = db.execute("SELECT json_set(?, '$.title', ?)", (row[5], edited[path])).fetchone()[0]
                row = row[:2] + (edited[path],) + row[3:5] + (canonical,) + row[6:]
            out[path] = row
        return out


# How the folder stands after the upgrade. "copied, located" is a copy that keeps no times (cp -r);
# "whole-second times, located" a move to a disk that keeps whole seconds; "touched" every file's time
# moved where it is, then a scan.
SHAPES = ["there", "away, back", "located", "away, located", "copied, located", "whole-second times, located", "touched"]
# The shapes whose folder is scanned where it stands, after it was respelled there.
RESCANNED = [shape for shape in SHAPES if "located" in shape or shape == "touched"]
# The shapes whose folder keeps its files' times: one of its folders may be renamed too.
MOVED_WITH_TIMES = ["located", "away, located"]


def set_times(folder, modified):
    """Every file's modification time below the folder as modified(seconds, nanoseconds) gives it."""
    for parent, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(parent, name)
            mtime = os.stat(path).st_mtime_ns
            seconds, nanoseconds = modified(mtime // 10**9, mtime % 10**9)
            os.utime(path, ns=(mtime, seconds * 10**9 + nanoseconds))


def run_seed(seeder, indexer, work, template, seed):
    base = os.path.join(work, "seed-%s" % seed)
    shutil.rmtree(base, ignore_errors=True)
    library, home, empty = (os.path.join(base, d) for d in ("lib", "home", "empty"))
    for d in (library, home, empty):
        os.makedirs(d)
    r, untagged = draw(seed, library, template)
    env = dict(os.environ, HOME=home, XDG_DATA_HOME=home)
    subprocess.run([seeder, library], env=env, check=True, stdout=subprocess.DEVNULL)
    fresh_db = os.path.join(home, "Kavro", "library.sqlite")
    fresh = rows(fresh_db)
    old_db = os.path.join(base, "old.sqlite")
    with sqlite3.connect(fresh_db) as source, sqlite3.connect(old_db) as target:
        source.backup(target)
    changed, edited = make_old(r, old_db, library, untagged)
    shape = random.Random("shape %s" % seed).choice(SHAPES)
    away = library + " (away)"
    if shape.startswith("away"):
        os.rename(library, away)
    subprocess.run([indexer, old_db, empty], env=env, check=True, stdout=subprocess.DEVNULL)
    if shape.startswith("away"):
        os.rename(away, library)
    place = library
    renames = lambda path: path
    noted = ", names respelled" if respelled(seed) and shape in RESCANNED else ""
    if shape == "away, back":
        subprocess.run([indexer, "--read-owed", old_db], env=env, check=True, stdout=subprocess.DEVNULL)
    elif shape == "touched":
        set_times(library, lambda seconds, nanoseconds: (seconds + 90, 0))
        if respelled(seed):
            respell(library)
        subprocess.run([indexer, old_db, library], env=env, check=True, stdout=subprocess.DEVNULL)
    elif "located" in shape:
        place = os.path.join(base, "lib renamed")
        if shape.startswith("copied"):
            shutil.copytree(library, place, copy_function=shutil.copyfile)
            shutil.rmtree(library)
        else:
            os.rename(library, place)
        if shape.startswith("whole-second"):
            set_times(place, lambda seconds, nanoseconds: (seconds, 0))
        if respelled(seed):
            respell(place)
        if shape in MOVED_WITH_TIMES and (folder := renamed_folder(seed, untagged)):
            os.rename(os.path.join(place, folder), os.path.join(place, folder + " (renamed)"))
            old, new = os.path.join(place, folder) + "/", os.path.join(place, folder + " (renamed)") + "/"
            renames = lambda path: new + path[len(old):] if path.startswith(old) else path
            noted += ", a folder renamed"
        subprocess.run([indexer, "--located-from", library, old_db, place], env=env, check=True, stdout=subprocess.DEVNULL)
    spelled = (lambda path: unicodedata.normalize("NFD", path)) if respelled(seed) and shape in RESCANNED else (lambda path: path)
    expected = {spelled(renames(place + path[len(library):])): row for path, row in expected_after_edits(fresh, edited).items()}
    migrated = rows(old_db)
    defects = []
    for path in sorted(set(expected) | set(migrated)):
        want, got = expected.get(path), migrated.get(path)
        if want is None or got is None or want[2:] != got[2:]:
            defects.append("seed %s (%s): %s\n  fresh:    %s\n  migrated: %s" % (seed, shape, path[len(place) + 1:],
                                                                                 want and want[2:], got and got[2:]))
    return changed, len(edited), shape + noted, defects


def main(argv):
    if len(argv) < 5:
        print(__doc__, file=sys.stderr)
        return 2
    seeder, indexer, work = argv[1:4]
    template = os.path.join(work, "template.flac")
    subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=0.3", "-ac", "1",
                    "-ar", "22050", "-map_metadata", "-1", "-c:a", "flac", template], check=True)
    failed = False
    for seed in argv[4:]:
        changed, edits, shape, defects = run_seed(seeder, indexer, work, template, seed)
        if changed == 0:
            defects.append("seed %s: no song took the earlier reading; the draw proves nothing" % seed)
        for line in defects:
            print(line)
        failed = failed or bool(defects)
        print("seed %s (%s): %d songs with the earlier reading, %d edited, %s" % (seed, shape, changed, edits,
                                                                                "DIFFERS" if defects else "as fresh"))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
