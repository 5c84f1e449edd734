#!/usr/bin/python3
"""Damages copies of one library file page by page and checks, with sqlite3 alone, what the
library's reset (library-recovery-probe reset, as Recover Library runs it) keeps of each.

A case overwrites pages of a copy (random bytes or zeros, by the seed), or cuts the file short (at a
page or mid-cell), or takes the library with the -wal a killed Kavro left, with or without a damaged
page; or it writes one header field (page size, reserved bytes, free-list head and count, schema
cookie, text encoding) with a value that is valid but wrong or invalid; or it zeroes or scrambles
overflow pages (a song's lyrics zeroed must be seen by the launch); or it edits the catalogue (a table's text carrying more statements, a trigger, a
view) and damages a page; or it puts a hot rollback journal beside the file, in WAL mode or with the
file switched to DELETE by sqlite3: another library's, one an older copy of this file left after a
commit of its own, or one of another page size, each of which the open must keep aside byte for
byte unplayed and name; or the -wal a program killed through the file's name left, with a commit
through another of its names (a hard link) over the same pages since, which must be kept aside
and named as older than that commit, the commit standing; or the -wal a program killed through the file's own
name left (the file's time moved past it by a touch or a copy, or its last checkpoint held back by a
reader; also with the file set to vacuum itself, full or incremental, its last commit shrinking it),
which must be read in as sqlite3 reads the pair; or a running library copied file first at a drawn
step of commits, checkpoints and a reader's snapshot, which must be read in as sqlite3 reads the copy;
or one copied -wal first with a whole checkpoint before its -shm, whose -wal must be kept aside, the
later commit standing; or a backup put back over the file after a crash, a session between them,
whose -wal must be kept aside, the backup standing; or the file's own, cut short mid-transaction in DELETE mode, which it must
roll back; or it edits a sound file as someone else would (one of our tables' text
given a CHECK, a generated column or a default of its own; one of our tables renamed away behind a
view; a stored value of the wrong kind; the full-text index's version, blocks or content table).
A file SQLite still opens must open through the app's own open with every row; one it cannot is
reset. An edited table must open with our own text and every row, a value of the wrong kind read as
empty, the full-text index whole against its tracks; a table renamed away is damage. The rows it
must keep are those sqlite3 still reads from the damaged copy (by rowid, with its -wal), those of
`sqlite3 .recover --ignore-freelist` where this shell can recover, and every row whose pages (its
leaf and overflow pages, as sqlite3's dbstat maps them on the whole file) the damage left whole.
Each reset must end within 30 s with integrity "ok", keep every such row with equal values (a row
whose parent was lost may go, or lose that link), keep no row the file did not hold (none made up
from a page misread; a row the damage reached may lose a text the zeros cut, never a path), keep every track under a folder, write no file outside the case's folder
(strace), and its summary must name each table that lost rows.

Usage: library-damage-sweep.py PROBE BASE PAIR WORK [--seed N] [--pages N] [--pairs N] [--only CASE]
  BASE   a library file with no -wal;  PAIR   a library file beside the -wal a killed Kavro left
  CASE   as a failure prints it, e.g. "base pages=84,102 fill=zero", "pair pages=7 fill=random",
         "base cut=412", "base cutbytes=1687562", "base header=16/0400", "base catalogue pages=31 fill=zero",
         "base edit=check/play_events", "base edit=value/tracks.year/7/text", "base edit=value/tracks.rating/3/9",
         "base edit=value/tracks.title/5/blob", "base edit=fts/version", "base edit=counter/tracks/9223372036854775807",
         "base journal=other/wal", "base journal=copy/delete", "base journal=pagesize/wal", "base journal=own/delete",
         "base journal=sibling/delete", "base journal=stale/wal", "base journal=touched/wal", "base journal=heldback/wal",
         "base journal=heldback+full/wal", "base journal=filefirst+incremental/wal"
Prints one line per kind of case and "PASS library-damage-sweep ..."; on the first failure the case,
the seed and the command that replays it, and exits 1.
"""
import argparse
import os
import random
import re
import shutil
import sqlite3
import struct
import subprocess
import sys
import time

# Rows that are derived or cached: rebuilt by the reset, never compared.
DERIVED_TABLES = {"kavro_migrations", "sqlite_sequence", "browse_artists", "browse_albums", "artwork_cache"}
DERIVED_COLUMNS = {"tracks": {"browse_artist_id", "browse_album_id", "browse_album_display_artist"}}
# What the summary calls each table's rows.
NOUNS = {
    "tracks": ("track", "tracks"), "library_folders": ("music folder", "music folders"),
    "playlists": ("playlist", "playlists"), "playlist_tracks": ("playlist entry", "playlist entries"),
    "play_events": ("play in your history", "plays in your history"), "track_analysis": ("track analysis", "track analyses"),
    "embedded_metadata_snapshots": ("saved tag snapshot", "saved tag snapshots"),
    "metadata_patch_audit": ("recent metadata change", "recent metadata changes"),
    "indexing_failures": ("skipped-file note", "skipped-file notes"), "music_index_changes": ("sync change", "sync changes"),
    "music_index_sync_state": ("sync state", "sync states"), "music_index_paired_devices": ("paired device", "paired devices"),
    "device_library_settings": ("device setting", "device settings"),
    "device_library_assignments": ("device assignment", "device assignments"),
    "musicbrainz_lookup_cursor": ("MusicBrainz lookup", "MusicBrainz lookups"),
    "musicbrainz_finding_cache": ("MusicBrainz finding", "MusicBrainz findings"),
    "import_lineage_kept": ("import record", "import records"),
    "metadata_file_write_journal": ("owed tag write", "owed tag writes"),
}


# The declared types whose stored values the app reads as numbers or dates.
TYPED = {"INTEGER", "DOUBLE", "REAL", "BOOLEAN", "DATETIME"}
# Numbers of the column's kind that no song can hold, each drawn in turn.
OUT_OF_RANGE = {
    "tracks.play_count": ["9223372036854775807", "-1"],
    "tracks.duration_seconds": ["-3.5", "1e300"],
    "tracks.rating": ["6", "0", "-2"],
    "tracks.year": ["99999", "-1"],
    "tracks.track_number": ["-5", "100000"],
    "tracks.disc_number": ["-1", "123456"],
}


def edit_sql(library, edit):
    """The sqlite3 script of an edit ("check/T", "generated/T", "default/T", "missing/T",
    "value/T.C/ROWID/KIND", "fts/version|data|content|retitle") and, for a value, what it must read as."""
    kind, _, what = edit.partition("/")

    def retext(table, extra):
        text = library.sql[table].rstrip()
        new = text[:-1].rstrip() + ", " + extra + ")"
        return ("PRAGMA writable_schema = ON;\nUPDATE sqlite_master SET sql = '%s' WHERE type = 'table' AND name = '%s';\n"
                "PRAGMA writable_schema = OFF;\n" % (new.replace("'", "''"), table))
    if kind == "check":
        return retext(what, "CHECK (rowid < 0)"), None
    if kind == "generated":
        return retext(what, "planted_column AS (zeroblob(2000000000)) VIRTUAL"), None
    if kind == "default":
        return retext(what, "planted_default TEXT DEFAULT (hex(randomblob(64)))"), None
    if kind == "missing":
        return 'ALTER TABLE "%s" RENAME TO planted_old;\nCREATE VIEW "%s" AS SELECT * FROM planted_old;\n' % (what, what), None
    if kind == "value":
        target, rowid, how = what.split("/")
        table, column = target.split(".")
        planted = {"text": "'planted words'", "blob": "x'00ff'"}.get(how, how)
        # A text column reads empty where it takes no NULL.
        not_null = dict(library.kinds[table] + library.texts[table])[column]
        if (table, column) in library.texts_index:
            return ('UPDATE "%s" SET "%s" = %s WHERE rowid = %s;\n' % (table, column, planted, rowid),
                    (table, int(rowid), library.columns[table].index(column), "" if not_null else None))
        return ('UPDATE "%s" SET "%s" = %s WHERE rowid = %s;\n' % (table, column, planted, rowid),
                (table, int(rowid), library.columns[table].index(column), 0 if not_null else None))
    if kind == "counter":
        # A row counter no insert of ours leaves: at the largest rowid there is, or not a number.
        table, _, value = what.partition("/")
        return "UPDATE sqlite_sequence SET seq = %s WHERE name = '%s';\n" % (value, table), None
    if kind == "foreign":
        # Planner statistics that choose a scan for every album, or a table whose key holds our tracks.
        return {"stat": "ANALYZE;\nUPDATE sqlite_stat1 SET stat = '200000 200000';\n",
                "holds": "CREATE TABLE planted_holds (track INTEGER REFERENCES tracks(id) ON DELETE RESTRICT);\n"
                         "INSERT INTO planted_holds SELECT id FROM tracks;\n"}[what], None
    if kind == "fts" and what == "retitle":
        # A middle song retitled behind the index's back: its trigger is left out for that one write.
        ids = sorted(library.rows["tracks"])
        middle = ids[len(ids) // 2]
        title = library.columns["tracks"].index("title")
        trigger = library.triggers["tracks_fts_after_update"]
        return ("DROP TRIGGER tracks_fts_after_update;\nUPDATE tracks SET title = 'Renamed ' || title WHERE id = %d;\n%s;\n"
                % (middle, trigger)), ("tracks", middle, title, "Renamed " + library.rows["tracks"][middle][title])
    if kind == "fts":
        return {"version": "UPDATE tracks_fts_config SET v = 99 WHERE k = 'version';\n",
                "data": "UPDATE tracks_fts_data SET block = zeroblob(length(block)) WHERE id > 10;\n",
                "content": "PRAGMA writable_schema = ON;\nUPDATE sqlite_master SET sql = replace(sql, 'content=''tracks''', "
                           "'content=''library_folders''') WHERE name = 'tracks_fts';\nPRAGMA writable_schema = OFF;\n"}[what], None
    raise ValueError("unknown edit " + edit)


# What Recover Library keeps a required text under when the zeros cut it.
STAND_INS = {("tracks", "artist"): "Unknown Artist", ("tracks", "album"): "Unknown Album", ("playlists", "name"): "Recovered Playlist"}
# The clean-close mark's name in the data folder, and what a decoy outside the folder holds.
MARK = ".kavro-closed-clean"
DECOY_TEXT = b"the user's own notes\n"
PLANTS = ["mark-link", "mark-fifo", "mark-fifolink", "partial-link", "partial-fifo", "recovering-link"]


def hot_journal(path, page_size=None):
    """Catches PATH mid-transaction in DELETE mode, more pages than its cache holds spilled into it:
    the file's bytes then and its hot journal's. The transaction itself is rolled back."""
    con = sqlite3.connect(path, isolation_level=None)
    try:
        if page_size:
            con.execute("PRAGMA page_size = %d" % page_size)
        con.execute("PRAGMA journal_mode = DELETE")
        con.execute("PRAGMA cache_size = 8")
        con.execute("BEGIN IMMEDIATE")
        con.execute("CREATE TABLE spill (x)")
        con.execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                    "INSERT INTO spill SELECT printf('%0200d', i) FROM n")
        with open(path, "rb") as f:
            spilled = f.read()
        with open(path + "-journal", "rb") as f:
            journal = f.read()
        con.execute("ROLLBACK")
    finally:
        con.close()
    return spilled, journal


def sibling_journal(path):
    """Catches PATH (a copy of the library) in a write of every play and track that records no page 1, more
    pages than its cache holds: its hot journal's bytes. The write itself is rolled back."""
    con = sqlite3.connect(path, isolation_level=None)
    try:
        con.execute("PRAGMA cache_size = 2")
        con.execute("BEGIN IMMEDIATE")
        # A row rewritten as it was writes no page: 0 and 1 take no bytes in a row, so the flip keeps its length.
        con.execute("UPDATE play_events SET qualified = 1 - qualified")
        con.execute("UPDATE tracks SET path = path")
        with open(path + "-journal", "rb") as f:
            journal = f.read()
        con.execute("ROLLBACK")
    finally:
        con.close()
    return journal


def journal_pages(journal):
    """The page numbers a rollback journal records, segment by segment as SQLite reads them back."""
    magic = journal[:8]
    sector, page_size = int.from_bytes(journal[20:24], "big"), int.from_bytes(journal[24:28], "big")
    pages, at = [], 0
    while at + 28 <= len(journal) and journal[at:at + 8] == magic:
        records = int.from_bytes(journal[at + 8:at + 12], "big")
        offset = at + sector
        if records == 0xffffffff:
            records = (len(journal) - offset) // (8 + page_size)
        for _ in range(records):
            if offset + 8 + page_size > len(journal):
                break
            pages.append(int.from_bytes(journal[offset:offset + 4], "big"))
            offset += 8 + page_size
        if records == 0:
            break
        at = (offset + sector - 1) // sector * sector
    return pages


def plays_qualified(path):
    """Each play's qualified flag by its rowid: a mix of two states of the plays shows here."""
    con = connect(path)
    try:
        return con.execute("SELECT COUNT(*), group_concat(rowid || ':' || qualified, ' ') FROM (SELECT rowid, qualified FROM play_events "
                           "ORDER BY rowid)").fetchone()
    finally:
        con.close()


# A program that commits through the name given and is killed before any checkpoint: its -wal stays.
KILLED_WAL_WRITE = """
import os, sqlite3, sys
con = sqlite3.connect(sys.argv[1], isolation_level=None)
if con.execute("PRAGMA journal_mode").fetchone()[0] != "wal":
    sys.exit(2)
con.execute("PRAGMA wal_autocheckpoint = 0")
con.execute("UPDATE play_events SET qualified = 1 - qualified WHERE rowid %% %s = 0" % sys.argv[2])
os._exit(0)
"""


# A program with the file open through the name given, each line on stdin one statement, each
# statement's rows printed on one line; it holds its connection (and its read snapshot inside a
# BEGIN) until it is killed with SIGKILL, as a crash leaves it.
HOLDING_PROGRAM = """
import sqlite3, sys
con = sqlite3.connect(sys.argv[1], isolation_level=None)
if con.execute("PRAGMA journal_mode").fetchone()[0] != "wal":
    sys.exit(2)
con.execute("PRAGMA wal_autocheckpoint = 0")
for line in sys.stdin:
    print("|".join(str(v) for row in con.execute(line).fetchall() for v in row), flush=True)
"""

# The -wal kinds: what the open must keep aside is named ".other-wal-". An own kind may carry
# "+full" or "+incremental": the file set to vacuum itself first, and its last commit shrinking it.
WAL_KINDS = ("stale", "touched", "copied", "heldback", "filefirst", "restored")
OWN_WAL_KINDS = ("touched", "copied", "heldback", "filefirst")


class Holding:
    def __init__(self, path, journal):
        self.journal = journal
        self.child = subprocess.Popen([sys.executable, "-c", HOLDING_PROGRAM, path], stdin=subprocess.PIPE,
                                      stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)

    def run(self, sql):
        self.child.stdin.write(sql + "\n")
        self.child.stdin.flush()
        line = self.child.stdout.readline()
        if not line:
            raise CaseFailed("%s: the program holding the file ended at %r: %s" % (self.journal, sql, self.child.stderr.read()[-200:]))
        return line.strip()

    def kill(self):
        self.child.kill()
        self.child.wait()


def own_wal(damaged, journal, kind, work, rng):
    """The -wal (and -shm) a program killed through the file's own name left, then, as KIND says, the
    file's time moved past the -wal's with nothing written ("touched"; its -shm lost on some seeds),
    or the folder copied without times with the -wal and -shm first ("copied"), or a checkpoint held
    back by a reader's snapshot before the kill ("heldback"). The open must read it in: the plays
    come out as sqlite3 reads the pair the kill left. With "+full" or "+incremental" the file vacuums
    itself: the first commit grows it and the last one shrinks it."""
    kind, _, vacuum = kind.partition("+")
    if vacuum:
        subprocess.run(["sqlite3", damaged, "PRAGMA journal_mode = DELETE; PRAGMA auto_vacuum = %s; VACUUM; PRAGMA journal_mode = WAL;"
                        % vacuum], check=True, capture_output=True)
    grow = "CREATE TABLE IF NOT EXISTS aside (x); INSERT INTO aside SELECT randomblob(3000) FROM play_events, (SELECT 1 UNION SELECT 2)"
    shrink = "DROP TABLE IF EXISTS aside" if vacuum == "full" else "DROP TABLE IF EXISTS aside; PRAGMA incremental_vacuum"
    if kind == "filefirst":
        return file_first(damaged, journal, work, rng, (grow, shrink) if vacuum else None)
    writer = Holding(damaged, journal)
    try:
        if vacuum:
            for statement in grow.split("; "):
                writer.run(statement)
        writer.run("UPDATE play_events SET qualified = 1 - qualified WHERE rowid %% %d = 0" % rng.randrange(2, 5))
        if kind == "heldback":
            reader = Holding(damaged, journal)
            try:
                reader.run("BEGIN")
                reader.run("SELECT COUNT(*) FROM play_events")
                # Rewrites some of the first commit's pages past the reader's snapshot.
                writer.run("UPDATE play_events SET qualified = 1 - qualified WHERE rowid <= %d" % rng.randrange(5, 40))
                if vacuum:
                    for statement in shrink.split("; "):
                        writer.run(statement)
                counts = writer.run("PRAGMA wal_checkpoint(PASSIVE)").split("|")
                if len(counts) != 3 or counts[0] != "0" or not 0 < int(counts[2]) < int(counts[1]):
                    raise CaseFailed("%s: the reader did not hold the checkpoint back (%s)" % (journal, "|".join(counts)))
            finally:
                reader.kill()
        else:
            writer.run("UPDATE play_events SET qualified = 1 - qualified WHERE rowid %% %d = 1" % rng.randrange(2, 5))
            if vacuum:
                for statement in shrink.split("; "):
                    writer.run(statement)
    finally:
        writer.kill()
    if not os.path.exists(damaged + "-wal"):
        raise CaseFailed("%s: the killed program left no -wal" % journal)
    if kind == "touched" and rng.random() < 0.5:
        os.remove(damaged + "-shm")
    judge = os.path.join(work, "judge")
    shutil.rmtree(judge, ignore_errors=True)
    os.makedirs(judge)
    for side in ("", "-wal", "-shm"):
        if os.path.exists(damaged + side):
            shutil.copy2(damaged + side, os.path.join(judge, "library.sqlite" + side))
    committed = plays_qualified(os.path.join(judge, "library.sqlite"))
    with open(damaged + "-wal", "rb") as f:
        bytes_ = f.read()
    when = time.time() - 60
    if kind == "copied":
        held = {}
        for side in ("-wal", "-shm", ""):
            if os.path.exists(damaged + side):
                with open(damaged + side, "rb") as f:
                    held[side] = f.read()
                os.remove(damaged + side)
        for side, content in held.items():
            with open(damaged + side, "wb") as f:
                f.write(content)
            if side:
                os.utime(damaged + side, (when, when))
    else:
        os.utime(damaged + "-wal", (when, when))
        if kind == "touched":
            os.utime(damaged, None)
    return bytes_, False, committed


def put_back(damaged, held, older):
    """DAMAGED and its side files as HELD has them (name to bytes), those in OLDER a minute older."""
    for side in ("", "-wal", "-shm"):
        if os.path.exists(damaged + side):
            os.remove(damaged + side)
    when = time.time() - 60
    for side, content in held.items():
        with open(damaged + side, "wb") as f:
            f.write(content)
        if side in older:
            os.utime(damaged + side, (when, when))


def file_first(damaged, journal, work, rng, sizing):
    """A running library copied in name order (the file, then its -shm and -wal, as cp -r or tar
    read a folder) while a program commits, checkpoints and a reader's snapshot comes and goes, the
    file copied at a drawn step. Drawn again until the copied -wal is the one the copied file saw
    begin (sqlite3 then reads the copy as the running library): it must be read in as sqlite3 reads it.
    SIZING, where the file vacuums itself: the statements that grow it and shrink it, drawn too."""
    with open(damaged, "rb") as f:
        pristine = f.read()
    for attempt in range(40):
        for side in ("-wal", "-shm"):
            if os.path.exists(damaged + side):
                os.remove(damaged + side)
        with open(damaged, "wb") as f:
            f.write(pristine)
        writer, reader = Holding(damaged, journal), Holding(damaged, journal)
        held, reading, salts = {}, False, None
        steps = rng.randint(2, 10)
        at = rng.randrange(steps)
        try:
            writer.run("PRAGMA wal_autocheckpoint = %d" % rng.choice([0, 0, 4, 50]))
            for step in range(steps):
                if step == at:
                    with open(damaged, "rb") as f:
                        held[""] = f.read()
                    salts = wal_salts(damaged)
                op = rng.choice(["plays", "plays", "checkpoint", "checkpoint", "read"] + (["grow", "shrink"] if sizing else []))
                if op in ("grow", "shrink"):
                    for statement in sizing[op == "shrink"].split("; "):
                        writer.run(statement)
                elif op == "plays":
                    writer.run("UPDATE play_events SET qualified = 1 - qualified WHERE rowid %% %d = %d" % (rng.randrange(2, 5), rng.randrange(2)))
                elif op == "checkpoint":
                    writer.run("PRAGMA wal_checkpoint(%s)" % rng.choice(["PASSIVE", "PASSIVE", "FULL", "RESTART"]))
                elif reading:
                    reader.run("COMMIT")
                    reading = False
                else:
                    reader.run("BEGIN")
                    reader.run("SELECT COUNT(*) FROM play_events")
                    reading = True
                # The first -wal after a copy taken with none holds all that came since.
                if step >= at and salts is None:
                    salts = wal_salts(damaged)
            for side in ("-shm", "-wal"):
                if os.path.exists(damaged + side):
                    with open(damaged + side, "rb") as f:
                        held[side] = f.read()
            same = salts is not None and wal_salts(damaged) == salts
        finally:
            writer.kill()
            reader.kill()
        if same and held.get("-wal"):
            break
    else:
        raise CaseFailed("%s: no draw of 40 left a -wal the copied file saw begin" % journal)
    put_back(damaged, held, ("",))
    judge = os.path.join(work, "judge")
    shutil.rmtree(judge, ignore_errors=True)
    os.makedirs(judge)
    for side in held:
        shutil.copy2(damaged + side, os.path.join(judge, "library.sqlite" + side))
    return held["-wal"], False, plays_qualified(os.path.join(judge, "library.sqlite"))


def restored_backup(damaged, journal):
    """A backup of the closed library put back (a plain copy) over the file after a crash, a session
    between the backup and the crash: the -wal the crash left, and its -shm, stay. Each session
    writes page 1 (as a growing library does), so the -wal's first page 1 counts two changes past
    the backup's. It must be kept aside, the backup standing as it was."""
    with open(damaged, "rb") as f:
        backup = f.read()
    flip = "UPDATE play_events SET qualified = 1 - qualified WHERE rowid % 2 = "
    subprocess.run(["sqlite3", damaged, "PRAGMA application_id = 11; %s 0;" % flip], check=True, capture_output=True)
    if os.path.exists(damaged + "-wal"):
        raise CaseFailed("%s: the session before the crash left its -wal" % journal)
    writer = Holding(damaged, journal)
    try:
        writer.run(flip + "1")
        writer.run("PRAGMA application_id = 12")
    finally:
        writer.kill()
    with open(damaged + "-wal", "rb") as f:
        bytes_ = f.read()
    with open(damaged, "wb") as f:
        f.write(backup)
    return bytes_, True, plays_qualified("file:%s?immutable=1" % damaged)


def wal_salts(path):
    try:
        with open(path + "-wal", "rb") as f:
            header = f.read(32)
    except FileNotFoundError:
        return None
    return header[16:24] if len(header) == 32 else None


def plant_journal(damaged, journal, work, rng):
    """A hot journal beside DAMAGED as JOURNAL ("KIND/MODE") says: the bytes planted, whether the
    open must keep them aside, and what of the file's own commit must stand (or None). MODE "delete"
    switches the file to DELETE with sqlite3 first. KIND "stale" (MODE "wal") is the -wal a program
    killed through this name left, with a commit through another name of the file (a hard link in
    another folder) over the same pages since."""
    kind, mode = journal.split("/")
    committed = None
    if kind.partition("+")[0] in OWN_WAL_KINDS:
        return own_wal(damaged, journal, kind, work, rng)
    if kind == "restored":
        return restored_backup(damaged, journal)
    if kind == "stale":
        elsewhere = os.path.join(work, "other-name")
        shutil.rmtree(elsewhere, ignore_errors=True)
        os.makedirs(elsewhere)
        other_name = os.path.join(elsewhere, "library.sqlite")
        os.link(damaged, other_name)
        killed = subprocess.run([sys.executable, "-c", KILLED_WAL_WRITE, damaged, str(rng.randrange(2, 5))], capture_output=True)
        if killed.returncode != 0 or not os.path.exists(damaged + "-wal"):
            raise CaseFailed("%s: the killed program left no -wal (%s)" % (journal, killed.stderr.decode()[-200:]))
        when = time.time() - 60
        os.utime(damaged + "-wal", (when, when))
        with open(damaged + "-wal", "rb") as f:
            bytes_ = f.read()
        subprocess.run(["sqlite3", other_name, "UPDATE play_events SET qualified = 1 - qualified WHERE rowid %% %d = 1;"
                        % rng.randrange(2, 5)], check=True, capture_output=True)
        if os.path.exists(other_name + "-wal"):
            raise CaseFailed("%s: the commit through the other name left its -wal" % journal)
        # Read through the other name, which has no -wal of its own.
        return bytes_, True, plays_qualified(other_name)
    if mode == "delete":
        subprocess.run(["sqlite3", damaged, "PRAGMA journal_mode = DELETE;"], check=True, capture_output=True)
    other = os.path.join(work, "journal-source.sqlite")
    for stale in (other, other + "-journal"):
        if os.path.exists(stale):
            os.remove(stale)
    if kind == "own":
        shutil.copyfile(damaged, other)
        spilled, bytes_ = hot_journal(other)
        with open(damaged, "wb") as f:
            f.write(spilled)
    elif kind == "sibling":
        # Another copy of this file, killed in a write that records no page 1, beside this copy,
        # which committed of its own a minute before (keeping its length, as the journal's header
        # has it: 0 and 1 take no bytes in a row): nothing ties the journal to this file.
        shutil.copyfile(damaged, other)
        bytes_ = sibling_journal(other)
        if 1 in journal_pages(bytes_):
            raise CaseFailed("base journal=sibling/delete: the other copy's journal records page 1")
        with open(damaged, "rb") as f:
            pages = f.read(32)[28:32]
        subprocess.run(["sqlite3", damaged, "UPDATE play_events SET qualified = 1 - qualified;"], check=True, capture_output=True)
        with open(damaged, "rb") as f:
            if f.read(32)[28:32] != pages:
                raise CaseFailed("base journal=sibling/delete: the copy's commit changed its length")
        # Read before the journal is planted: sqlite3 would play it.
        committed = plays_qualified(damaged)
        when = time.time() - 60
        os.utime(damaged, (when, when))
    elif kind == "copy":
        # A copy of this file that went on with a commit of its own, in DELETE mode.
        shutil.copyfile(damaged, other)
        subprocess.run(["sqlite3", other, "PRAGMA journal_mode = DELETE; CREATE TABLE copied (x);"], check=True, capture_output=True)
        _, bytes_ = hot_journal(other)
    else:
        with open(damaged, "rb") as f:
            size = int.from_bytes(f.read(18)[16:18], "big")
        size = 65536 if size == 1 else size
        _, bytes_ = hot_journal(other, page_size=1024 if size != 1024 else 2048) if kind == "pagesize" else hot_journal(other, size)
    with open(damaged + "-journal", "wb") as f:
        f.write(bytes_)
    return bytes_, kind != "own", committed


class CaseFailed(Exception):
    pass


def compared(table):
    return table not in DERIVED_TABLES and not table.startswith("sqlite_") and not table.startswith("tracks_fts")


def connect(path):
    con = sqlite3.connect(path, timeout=10, uri=path.startswith("file:"))
    con.execute("PRAGMA busy_timeout = 10000")
    return con


def copy_pair(source, folder):
    os.makedirs(folder, exist_ok=True)
    target = os.path.join(folder, "library.sqlite")
    shutil.copyfile(source, target)
    if os.path.exists(source + "-wal"):
        shutil.copyfile(source + "-wal", target + "-wal")
    return target


class Library:
    """The whole file: its rows per table, which pages hold each row, and the pages the -wal holds."""

    def __init__(self, path, work):
        view = copy_pair(path, os.path.join(work, "view"))
        con = connect(view)
        self.page_size = con.execute("PRAGMA page_size").fetchone()[0]
        self.page_count = con.execute("PRAGMA page_count").fetchone()[0]
        self.tables = [r[0] for r in con.execute("SELECT name FROM sqlite_master WHERE type = 'table' AND sql LIKE 'CREATE TABLE%'")
                       if compared(r[0])]
        self.columns, self.rows, self.links, self.kinds, self.texts, self.texts_index = {}, {}, {}, {}, {}, set()
        self.sql = {r[0]: r[1] for r in con.execute("SELECT name, sql FROM sqlite_master WHERE type = 'table'")}
        self.triggers = {r[0]: r[1] for r in con.execute("SELECT name, sql FROM sqlite_master WHERE type = 'trigger'")}
        for table in self.tables:
            info = con.execute('SELECT name, type, "notnull", pk FROM pragma_table_info(?)', (table,)).fetchall()
            self.columns[table] = [c[0] for c in info if c[0] not in DERIVED_COLUMNS.get(table, ())]
            # The typed columns a value of another kind can be planted in: (name, not null).
            self.kinds[table] = [(c[0], bool(c[2])) for c in info if c[1] in TYPED and not c[3]
                                 and c[0] not in DERIVED_COLUMNS.get(table, ())]
            # The text columns bytes can be planted in; a path that is not text takes
            # its row away, which the unit tests hold.
            self.texts[table] = [(c[0], bool(c[2])) for c in info if c[1] == "TEXT" and not c[3]
                                 and c[0] not in DERIVED_COLUMNS.get(table, ())
                                 and not (c[0] == "path" or c[0].endswith("_path") or c[0] == "path_prefix")]
            self.texts_index.update((table, c) for c, _ in self.texts[table])
            names = ", ".join('"%s"' % c for c in self.columns[table])
            self.rows[table] = {r[0]: r[1:] for r in con.execute('SELECT rowid, %s FROM "%s"' % (names, table))}
            self.links[table] = [(r[0], r[1]) for r in con.execute('SELECT "table", "from" FROM pragma_foreign_key_list(?)', (table,))]
        # Each row's pages: its leaf in key order (dbstat's paths sort as the tree does), and the
        # overflow pages of its cell.
        self.pages_of, self.leaf_of = {}, {}
        for table in self.tables:
            stats = con.execute("SELECT path, pageno, pagetype, ncell FROM dbstat WHERE name = ? ORDER BY path", (table,)).fetchall()
            overflow = {}
            for tree_path, page, kind, _ in stats:
                if kind == "overflow":
                    leaf, cell = re.match(r"(.*/)([0-9a-f]{3})\+", tree_path).groups()
                    overflow.setdefault((leaf, int(cell, 16)), set()).add(page)
            ids = sorted(self.rows[table])
            at = 0
            for tree_path, page, kind, cells in stats:
                if kind != "leaf":
                    continue
                for cell in range(cells):
                    if at < len(ids):
                        self.pages_of[(table, ids[at])] = {page} | overflow.get((tree_path, cell), set())
                        self.leaf_of[(table, ids[at])] = page
                    at += 1
            if at != len(ids):
                raise SystemExit("dbstat maps %d rows of %s, the table has %d" % (at, table, len(ids)))
        # The tables with a row counter (AUTOINCREMENT).
        self.counted = [r[0] for r in con.execute("SELECT name FROM sqlite_sequence ORDER BY name")]
        self.migrations = con.execute("SELECT COUNT(*) FROM kavro_migrations").fetchone()[0]
        self.overflow = sorted({page for (kind, page) in con.execute("SELECT pagetype, pageno FROM dbstat") if kind == "overflow"})
        # The first page of each song's long text (lyrics in its tags, two pages or more) that no
        # index holds: it carries that text alone, after its link to the next page.
        self.text_overflow = sorted({r[0] for r in con.execute(
            "SELECT pageno FROM dbstat WHERE name = 'tracks' AND pagetype = 'overflow' AND path LIKE '%+000000'\n"
            "AND substr(path, 1, length(path) - 6) || '000001' IN (SELECT path FROM dbstat WHERE name = 'tracks')")})
        self.leaves = sorted({page for (kind, page) in con.execute("SELECT pagetype, pageno FROM dbstat WHERE name = 'tracks'") if kind == "leaf"})
        con.close()
        self.wal_pages = wal_pages(path + "-wal", self.page_size)
        shutil.rmtree(os.path.join(work, "view"))


def wal_pages(wal, page_size):
    """The pages the -wal holds (frames of its current generation up to the last commit)."""
    if not os.path.exists(wal) or os.path.getsize(wal) < 32:
        return set()
    data = open(wal, "rb").read()
    salts = data[16:24]
    pages, pending, at = set(), set(), 32
    while at + 24 + page_size <= len(data):
        page, commit = struct.unpack(">II", data[at:at + 8])
        if data[at + 8:at + 16] != salts:
            break
        pending.add(page)
        if commit:
            pages |= pending
            pending = set()
        at += 24 + page_size
    return pages


def con_names(path, sql):
    con = connect(path)
    names = [r[0] for r in con.execute(sql)]
    con.close()
    return names


# The system calls of strace's %file class that create, change or delete what they name.
WRITING = re.compile(r"^\d+\s+((open|openat|creat)\(.*(O_WRONLY|O_RDWR|O_CREAT|O_TRUNC)|(unlink|unlinkat|rename|renameat2?|mkdir|mkdirat|"
                     r"rmdir|symlink|symlinkat|link|linkat|chmod|fchmodat|chown|lchown|fchownat|truncate|utimes|utimensat)\()")


def writes_outside(trace, folder):
    """The paths a trace shows written, made or deleted outside the folder (and /dev, /proc)."""
    found = []
    for line in open(trace, errors="replace"):
        if not WRITING.search(line):
            continue
        for path in re.findall(r'"(/[^"]*)"', line):
            # SQLite's own scratch files for a large sort, removed the moment they are made.
            scratch = re.match(r"^(/var)?/tmp/etilqs_[0-9a-f]+$", path)
            if not (path.startswith(folder + "/") or path == folder or path.startswith(("/dev/", "/proc/", "/sys/")) or scratch):
                found.append(path)
    return sorted(set(found))


def recover_supported(work, base):
    """Whether this sqlite3 shell's .recover works at all (Debian 12's lacks the page table it reads)."""
    probe = copy_pair(base, os.path.join(work, "recover-probe"))
    out = subprocess.run(["sqlite3", probe, ".recover --ignore-freelist"], capture_output=True, text=True)
    shutil.rmtree(os.path.dirname(probe))
    return "INSERT INTO" in out.stdout and "sql error" not in out.stdout + out.stderr


def readable_rows(library, damaged, work, recover):
    """The rows sqlite3 still reads from the damaged copy with their stored values: by rowid with its
    -wal, and from .recover where the shell can."""
    view = copy_pair(damaged, os.path.join(work, "read"))
    found = {}
    try:
        con = connect(view)
        for table in library.tables:
            names = ", ".join('"%s"' % c for c in library.columns[table])
            query = 'SELECT %s FROM "%s" WHERE rowid = ?' % (names, table)
            for rowid, values in library.rows[table].items():
                try:
                    row = con.execute(query, (rowid,)).fetchone()
                except sqlite3.DatabaseError:
                    continue
                if row == values:
                    found.setdefault(table, set()).add(rowid)
        con.close()
    except sqlite3.DatabaseError:
        pass
    if recover:
        out = subprocess.run(["sqlite3", view, ".recover --ignore-freelist"], capture_output=True, text=True, timeout=60).stdout
        mem = sqlite3.connect(":memory:")
        try:
            mem.executescript(out.replace("PRAGMA writable_schema = on;", "").replace("PRAGMA writable_schema = off;", ""))
        except sqlite3.DatabaseError:
            pass
        for table in library.tables:
            names = ", ".join('"%s"' % c for c in library.columns[table])
            try:
                for row in mem.execute('SELECT rowid, %s FROM "%s"' % (names, table)):
                    if library.rows[table].get(row[0]) == row[1:]:
                        found.setdefault(table, set()).add(row[0])
            except sqlite3.DatabaseError:
                pass
    shutil.rmtree(os.path.dirname(view))
    return found


def loss_part(summary):
    """What the summary says after what it kept."""
    match = re.search(r"(Kept: .*?\.|Nothing in it could be recovered\.)\s(.*)", summary)
    return match.group(2) if match else summary


def named(summary, table):
    """Whether the part of the summary after what was kept names the table's rows."""
    text = loss_part(summary)
    # Longer nouns first, so "playlist entries" is not read as "playlist".
    for other, (one, many) in sorted(NOUNS.items(), key=lambda kv: -len(kv[1][0])):
        for noun in (many, one):
            pattern = r"(?<![\w-])%s(?![\w-])" % re.escape(noun)
            if re.search(pattern, text):
                if other == table:
                    return True
                text = re.sub(pattern, "#", text)
    return table not in NOUNS and ("rows of %s" % table in text or "row of %s" % table in text)


class Sweep:
    def __init__(self, args):
        self.args = args
        self.work = args.work
        os.makedirs(self.work, exist_ok=True)
        self.base = Library(args.base, os.path.join(self.work, "base-map"))
        self.pair = Library(args.pair, os.path.join(self.work, "pair-map"))
        self.recover = recover_supported(self.work, args.base)
        self.counts = {}
        self.longest = 0.0

    def run_case(self, source, pages=(), fill="random", cut=None, cutbytes=None, header=None, catalogue=False, edit=None, plant=None,
                 seed=0, seen=False, journal=None):
        library = self.pair if source == "pair" else self.base
        if journal is not None:
            what = "journal=%s" % journal
        elif edit is not None:
            what = "edit=%s" % edit
        elif cut is not None:
            what = "cut=%d" % cut
        elif cutbytes is not None:
            what = "cutbytes=%d" % cutbytes
        elif header is not None:
            what = "header=%s" % header
        else:
            what = "pages=%s fill=%s" % (",".join(map(str, pages)) or "none", fill)
        name = "%s %s%s%s%s" % (source, "catalogue " if catalogue else "", what, " plant=" + plant if plant else "", " seen" if seen else "")
        folder = os.path.join(self.work, "case")
        shutil.rmtree(folder, ignore_errors=True)
        damaged = copy_pair(self.args.pair if source == "pair" else self.args.base, folder)
        decoy = self.plant(folder, damaged, plant) if plant else None
        planted = os.path.join(self.work, "planted.db")
        if os.path.exists(planted):
            os.remove(planted)
        if catalogue:
            # Text of someone else's in the catalogue: a table's entry carrying more statements, a
            # trigger and a view. The shell writes it; only the damage below makes a reset of it.
            planting = ("PRAGMA writable_schema = ON;\n"
                    "UPDATE sqlite_master SET sql = sql || '; ATTACH DATABASE ''%s'' AS p; CREATE TABLE p.x(y)' WHERE name = 'playlists';\n"
                    "PRAGMA writable_schema = OFF;\n"
                    "CREATE TRIGGER planted_trigger AFTER INSERT ON library_folders BEGIN UPDATE tracks SET path = '/'; END;\n"
                    "CREATE VIEW planted_view AS SELECT path FROM tracks;\n") % planted
            subprocess.run(["sqlite3", damaged], input=planting, text=True, check=True, capture_output=True)
        cleared = None
        if edit is not None:
            script, cleared = edit_sql(library, edit)
            subprocess.run(["sqlite3", damaged], input=script, text=True, check=True, capture_output=True)
        rng = random.Random("%d %s" % (seed, name))
        with open(damaged, "r+b") as f:
            for page in pages:
                f.seek((page - 1) * library.page_size)
                if fill == "zerotext":
                    # Zeros after the page's link: its chain stands, its text reads cut.
                    f.seek((page - 1) * library.page_size + 4)
                    f.write(bytes(library.page_size - 4))
                    continue
                f.write(bytes(library.page_size) if fill == "zero" else rng.randbytes(library.page_size))
            if cut is not None:
                f.truncate(cut * library.page_size)
            if cutbytes is not None:
                f.truncate(cutbytes)
            if header is not None:
                offset, value = header.split("/")
                f.seek(int(offset))
                f.write(bytes.fromhex(value))
        broken = set(pages) - library.wal_pages
        if cut is not None:
            broken |= set(range(cut + 1, library.page_count + 1)) - library.wal_pages
        if cutbytes is not None:
            broken |= set(range(cutbytes // library.page_size + 1, library.page_count + 1)) - library.wal_pages
        must = readable_rows(library, damaged, folder, self.recover)
        for (table, rowid), held in library.pages_of.items():
            if not held & broken:
                must.setdefault(table, set()).add(rowid)
        # A table renamed away behind a view is no table of ours: its rows are not the reset's to keep.
        renamed = edit.split("/", 1)[1] if edit and edit.startswith("missing/") else None
        if renamed:
            must.pop(renamed, None)
        # Planted after the rows sqlite3 reads are taken: its connection would play the journal.
        planted_journal, aside, committed = plant_journal(damaged, journal, self.work, rng) if journal else (None, False, None)
        # The copy's own commit stands where the journal is not played: its plays are checked by it.
        if committed is not None:
            must.pop("play_events", None)
        try:
            launch = subprocess.run([self.args.probe, "launch", damaged], capture_output=True, text=True, timeout=60)
        except subprocess.TimeoutExpired:
            raise CaseFailed("%s: the launch's look did not end within 60 s" % name)
        damage = next((line[len("damage: "):] for line in launch.stdout.splitlines() if line.startswith("damage: ")), "none")
        if seen and damage == "none":
            raise CaseFailed("%s: the launch sees no damage, and the damaged value reads cut" % name)
        started = time.monotonic()
        # The app offers the card for a file SQLite cannot read; one it can, it opens.
        action = "reset" if damage != "none" else "open"
        if renamed and action == "open":
            raise CaseFailed("%s: the launch sees no damage, with our table %s gone" % (name, renamed))
        trace = os.path.join(self.work, "trace.txt")
        try:
            done = subprocess.run(["strace", "-f", "-qq", "-e", "trace=%file", "-o", trace, self.args.probe, action, damaged],
                                  capture_output=True, text=True, timeout=60)
        except subprocess.TimeoutExpired:
            raise CaseFailed("%s: the %s did not end within 60 s" % (name, action))
        took = time.monotonic() - started
        self.longest = max(self.longest, took)
        if done.returncode != 0:
            raise CaseFailed("%s: the %s failed: %s" % (name, action, done.stderr.strip()[-300:]))
        written = writes_outside(trace, folder)
        if written:
            raise CaseFailed("%s: the %s wrote outside the data folder: %s" % (name, action, ", ".join(written[:3])))
        if os.path.exists(planted):
            raise CaseFailed("%s: the catalogue's ATTACH made %s" % (name, planted))
        if decoy is not None:
            with open(decoy, "rb") as f:
                if f.read() != DECOY_TEXT:
                    raise CaseFailed("%s: the %s wrote through the planted link into %s" % (name, action, decoy))
            for own in (MARK, MARK + ".partial", os.path.basename(damaged) + ".recovering"):
                if os.path.islink(os.path.join(folder, own)):
                    raise CaseFailed("%s: the %s left a link under its own name %s" % (name, action, own))
        summary = next((line[len("result: "):] for line in done.stdout.splitlines() if line.startswith("result: ")), "")
        self.check(library, damaged, must, summary, name, opened=action == "open", cleared=cleared, renamed=renamed)
        if journal:
            side = ".other-wal-" if journal.split("/")[0].partition("+")[0] in WAL_KINDS else ".other-journal-"
            told = (launch.stdout + done.stdout).splitlines()
            kept = [line[len("set aside: "):] for line in told if line.startswith("set aside: ") and side in line]
            if kept and side == ".other-wal-" and not any("older than the library’s last change" in line for line in told):
                raise CaseFailed("%s: the -wal kept aside is not named for the write that came after it: %s"
                                 % (name, "\n".join(told)[-300:]))
            if aside and not kept:
                raise CaseFailed("%s: the journal was not kept aside: %s" % (name, done.stdout.strip()[-300:]))
            if not aside and kept:
                raise CaseFailed("%s: the file's own journal was kept aside, not %s: %s"
                                 % (name, "read in" if side == ".other-wal-" else "rolled back", "\n".join(told)[-300:]))
            if kept:
                with open(kept[0], "rb") as f:
                    if f.read() != planted_journal:
                        raise CaseFailed("%s: %s is not the journal byte for byte" % (name, kept[0]))
                if os.path.dirname(kept[0]) != folder:
                    raise CaseFailed("%s: the journal was kept outside the file's folder: %s" % (name, kept[0]))
            if os.path.exists(damaged + "-journal") or os.path.exists(damaged + "-wal"):
                raise CaseFailed("%s: a journal is still beside the file" % name)
            con = connect(damaged)
            spill = con.execute("SELECT COUNT(*) FROM sqlite_master WHERE name = 'spill'").fetchone()[0]
            con.close()
            if spill:
                raise CaseFailed("%s: the cut-short transaction's table is in the file" % name)
            if committed is not None and plays_qualified(damaged) != committed:
                raise CaseFailed("%s: the copy's own commit was undone" % name)
        if edit is not None:
            self.check_edit(library, damaged, edit, name)
        self.counts[source] = self.counts.get(source, 0) + 1
        return name

    def plant(self, folder, damaged, plant):
        """Something of someone else's under one of the data folder's own names: a link to a decoy
        outside the folder, a FIFO, or a link to one. Returns the decoy, whose bytes must stay."""
        decoy = os.path.join(self.work, "decoy.txt")
        fifo = os.path.join(self.work, "decoy.fifo")
        for stale in (decoy, fifo):
            if os.path.lexists(stale):
                os.remove(stale)
        with open(decoy, "wb") as f:
            f.write(DECOY_TEXT)
        os.mkfifo(fifo)
        where, what = plant.split("-", 1)
        name = {"mark": MARK, "partial": MARK + ".partial", "recovering": os.path.basename(damaged) + ".recovering"}[where]
        at = os.path.join(folder, name)
        if what == "fifo":
            os.mkfifo(at)
        else:
            os.symlink(decoy if what == "link" else fifo, at)
        return decoy

    def run_killed_creation(self, delay):
        """A first creation killed with SIGKILL after DELAY seconds; the next open must succeed."""
        name = "killed creation after %.3f s" % delay
        folder = os.path.join(self.work, "create")
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        path = os.path.join(folder, "library.sqlite")
        child = subprocess.Popen([self.args.probe, "open", path], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(delay)
        child.kill()
        child.wait()
        done = subprocess.run([self.args.probe, "open", path], capture_output=True, text=True, timeout=60)
        if done.returncode != 0:
            raise CaseFailed("%s: the next open failed: %s" % (name, done.stderr.strip()[-300:]))
        con = connect(path)
        integrity = [r[0] for r in con.execute("PRAGMA integrity_check")]
        migrations = con.execute("SELECT COUNT(*) FROM kavro_migrations").fetchone()[0]
        con.close()
        if integrity != ["ok"] or migrations != self.base.migrations:
            raise CaseFailed("%s: the next open left integrity %s and %d of %d migrations" % (name, integrity[:2], migrations, self.base.migrations))
        return name

    def check_edit(self, library, path, edit, name):
        """An edited table has our own text again; the full-text index is whole against its tracks."""
        kind, _, what = edit.partition("/")
        con = connect(path)
        try:
            texts = {r[0]: r[1] for r in con.execute("SELECT name, sql FROM sqlite_master WHERE type = 'table'")}
            for table in [what] if kind in ("check", "generated", "default", "missing") else ["tracks_fts"] if kind == "fts" else []:
                if texts.get(table) != library.sql[table]:
                    raise CaseFailed("%s: %s's text after the open is not ours:\n  %s" % (name, table, texts.get(table)))
            if kind == "foreign" and con.execute("SELECT COUNT(*) FROM sqlite_master WHERE name LIKE 'sqlite_stat%'").fetchone()[0]:
                raise CaseFailed("%s: the planted planner statistics are still there after the open" % name)
            if kind == "counter":
                table = what.partition("/")[0]
                seq, top = con.execute("SELECT seq, typeof(seq) = 'integer' AND seq <= ifnull((SELECT max(rowid) FROM \"%s\"), 0)"
                                       " FROM sqlite_sequence WHERE name = ?" % table, (table,)).fetchone()
                if not top:
                    raise CaseFailed("%s: %s's row counter after the open is %r: its next insert fails" % (name, table, seq))
            try:
                con.execute("INSERT INTO tracks_fts(tracks_fts, rank) VALUES ('integrity-check', 1)")
            except sqlite3.DatabaseError as error:
                raise CaseFailed("%s: the full-text index does not hold the tracks: %s" % (name, error))
        finally:
            con.close()

    def check(self, library, path, must, summary, name, opened=False, cleared=None, renamed=None):
        con = connect(path)
        integrity = [r[0] for r in con.execute("PRAGMA integrity_check")]
        if integrity != ["ok"]:
            raise CaseFailed("%s: integrity reads %s" % (name, integrity[:3]))
        kept = {}
        for table in library.tables:
            names = ", ".join('"%s"' % c for c in library.columns[table])
            try:
                kept[table] = {r[0]: r[1:] for r in con.execute('SELECT rowid, %s FROM "%s"' % (names, table))}
            except sqlite3.DatabaseError as error:
                raise CaseFailed("%s: the reset's %s cannot be read: %s" % (name, table, error))
        orphans = con.execute("SELECT COUNT(*) FROM tracks WHERE library_folder_id IS NULL\n"
                              "   OR library_folder_id NOT IN (SELECT id FROM library_folders)").fetchone()[0]
        con.close()
        if orphans:
            raise CaseFailed("%s: %d kept tracks are under no folder" % (name, orphans))
        for table in library.tables:
            columns = library.columns[table]
            for rowid in sorted(must.get(table, ())):
                want = library.rows[table][rowid]
                # A value of the wrong kind reads as empty (0 where the column takes no NULL, or the
                # row goes where another row of its key holds that 0).
                if cleared and cleared[:2] == (table, rowid):
                    want = want[:cleared[2]] + (cleared[3],) + want[cleared[2] + 1:]
                    if cleared[3] == 0 and kept[table].get(rowid) is None:
                        continue
                got = kept[table].get(rowid)
                if got == want:
                    continue
                # A row whose parent was lost may go, or keep the row with that link cleared.
                lost_parent = [column for parent, column in library.links[table]
                               if parent in kept and want[columns.index(column)] is not None
                               and want[columns.index(column)] not in kept[parent]]
                if lost_parent and (got is None or all(got[i] == want[i] or (columns[i] in lost_parent and got[i] is None)
                                                       for i in range(len(columns)))):
                    continue
                raise CaseFailed("%s: %s row %d that sqlite3 reads %s:\n  stored %r\n  kept   %r"
                                 % (name, table, rowid, "is gone" if got is None else "was changed", want, got))
        # No row made up: every row a reset kept is one the file held, with its values (or its lost
        # parent's link cleared). A file that opened keeps what sqlite3 reads of it, damage and all.
        # A table renamed away is made again by the reset (its folders from the tracks' paths). A
        # row the damage reached may have lost a text the zeros cut (NULL; where NULL is refused, a
        # song or a playlist keeps a stand-in name and any other row is lost), never a path.
        def lost_text(table, rowid, column, got, want, row):
            if rowid in must.get(table, ()) or not isinstance(want, str) or column == "path" or column.endswith("_path") \
                    or column == "path_prefix":
                return False
            if got is None or STAND_INS.get((table, column)) == got:
                return True
            return (table, column) == ("tracks", "title") and "path" in columns \
                and got == os.path.splitext(os.path.basename(row[columns.index("path")] or ""))[0]
        for table in ([] if opened else [t for t in library.tables if t != renamed]):
            columns = library.columns[table]
            for rowid, got in kept[table].items():
                want = library.rows[table].get(rowid)
                if want is None or (got != want and not all(got[i] == want[i] or (got[i] is None and any(
                        column == columns[i] for _, column in library.links[table]))
                        or lost_text(table, rowid, columns[i], got[i], want[i], got) for i in range(len(columns)))):
                    raise CaseFailed("%s: %s row %d was made up:\n  kept   %r\n  stored %r" % (name, table, rowid, got, want))
        planted = con_names(path, "SELECT name FROM sqlite_master WHERE name LIKE 'planted%'")
        if planted:
            raise CaseFailed("%s: the file keeps %s" % (name, ", ".join(planted)))
        if opened:
            return
        for table in library.tables:
            if table == renamed:
                continue
            if any(rowid not in kept[table] for rowid in library.rows[table]) and not named(summary, table):
                missing = sum(1 for rowid in library.rows[table] if rowid not in kept[table])
                raise CaseFailed("%s: %d rows of %s were lost and the summary does not say so: %s" % (name, missing, table, summary))

    def replay_command(self, name):
        return "tools/library-damage-sweep.py %s %s %s %s --seed %d --only '%s'" % (
            self.args.probe, self.args.base, self.args.pair, self.work, self.args.seed, name)

    def cases(self):
        rng = random.Random(self.args.seed)
        fills = lambda: rng.choice(["random", "zero"])
        pages = list(range(1, self.base.page_count + 1))
        single = pages if len(pages) <= self.args.pages else sorted(rng.sample(pages, self.args.pages))
        for page in single:
            yield "single page", dict(source="base", pages=(page,), fill=fills())
        for _ in range(self.args.pairs):
            yield "page pair", dict(source="base", pages=tuple(sorted(rng.sample(pages, 2))), fill=fills())
        for _ in range(3):
            yield "cut-off file", dict(source="base", cut=rng.randrange(2, self.base.page_count))
        # Cut mid-cell: inside a tracks leaf, at a byte that is no page boundary.
        for _ in range(2):
            leaf = rng.choice(self.base.leaves)
            yield "cut mid-cell", dict(source="base", cutbytes=(leaf - 1) * self.base.page_size + rng.randrange(200, self.base.page_size - 200))
        # Each header field valid but wrong, and invalid.
        size = self.base.page_size
        be = lambda value, width: value.to_bytes(width, "big").hex()
        fields = [("page size", 16, [be(v if v < 65536 else 1, 2) for v in (512, 1024, 2048, 8192, 16384, 32768, 65536) if v != size] + [be(3000, 2), be(0, 2)]),
                  ("reserved bytes", 20, [be(32, 1), be(255, 1)]),
                  ("free-list head and count", 32, [be(rng.choice(self.base.leaves), 4) + be(1, 4), be(0x7fffffff, 4) + be(0xffffffff, 4)]),
                  ("schema cookie", 40, [be(rng.randrange(1, 1 << 31), 4), be(0, 4)]),
                  ("text encoding", 56, [be(2, 4), be(3, 4), be(7, 4)])]
        for field, offset, values in fields:
            for value in values:
                yield "header: " + field, dict(source="base", header="%d/%s" % (offset, value))
        # Overflow pages zeroed and random.
        if self.base.overflow:
            for fill in ("zero", "random"):
                yield "overflow page", dict(source="base", pages=(rng.choice(self.base.overflow),), fill=fill)
        # A page of zeros in a song's lyrics reads as a cut text, which the launch must see.
        if self.base.text_overflow:
            yield "overflow page", dict(source="base", pages=(rng.choice(self.base.text_overflow),), fill="zerotext", seen=True)
        # The catalogue carrying more statements, a trigger and a view, with a page damaged.
        yield "catalogue", dict(source="base", catalogue=True, pages=(rng.choice(self.base.leaves),), fill=fills())
        # A sound file edited as someone else would: our tables' text, a table renamed away, values
        # of the wrong kind and the full-text index, each drawn by the seed.
        ours = [t for t in self.base.tables if self.base.rows[t]]
        for kind in ("check", "generated", "default", "missing"):
            yield "edited " + kind, dict(source="base", edit="%s/%s" % (kind, rng.choice(ours)))
        # Not a link to another row: one of the wrong kind is a row of no use, which goes.
        typed = [(t, c) for t in ours for c, _ in self.base.kinds[t] if c not in {f for _, f in self.base.links[t]}]
        for how in ("text", "blob"):
            table, column = rng.choice(typed)
            yield "edited value", dict(source="base", edit="value/%s.%s/%d/%s" % (table, column, rng.choice(sorted(self.base.rows[table])), how))
        # A number of the right kind out of its range, and bytes in a text column (a number there
        # is stored as its text).
        target = rng.choice(sorted(OUT_OF_RANGE))
        if target.split(".")[0] in ours:
            table, column = target.split(".")
            yield "edited value", dict(source="base", edit="value/%s/%d/%s" % (target, rng.choice(sorted(self.base.rows[table])),
                                                                              rng.choice(OUT_OF_RANGE[target])))
        texts = [(t, c) for t in ours for c, _ in self.base.texts[t]]
        if texts:
            table, column = rng.choice(texts)
            yield "edited value", dict(source="base", edit="value/%s.%s/%d/blob" % (table, column, rng.choice(sorted(self.base.rows[table]))))
        yield "edited search index", dict(source="base", edit="fts/" + rng.choice(["version", "data", "content"]))
        yield "edited search index", dict(source="base", edit="fts/retitle")
        yield "edited catalogue", dict(source="base", edit="foreign/" + rng.choice(["stat", "holds"]))
        counted = [t for t in self.base.counted if t in ours]
        if counted:
            yield "edited counter", dict(source="base", edit="counter/%s/%s" % (rng.choice(counted), rng.choice(
                ["9223372036854775807", "9223372036854775000", "'many'"])))
        # A link or a FIFO under one of the data folder's own names: a sound file opened, and a
        # damaged one reset (the reset writes its record).
        for plant in rng.sample(PLANTS, 2):
            yield "planted name", dict(source="base", plant=plant)
        yield "planted name", dict(source="base", plant="recovering-link", pages=(rng.choice(self.base.leaves),), fill=fills())
        # The -wal a killed Kavro left: alone, with a tracks leaf it does not hold damaged, with a
        # page it holds damaged, and with a page of the seed's choosing.
        yield "-wal", dict(source="pair", pages=())
        leaves = sorted({leaf for (t, _), leaf in self.pair.leaf_of.items() if t == "tracks"} - self.pair.wal_pages)
        if leaves:
            yield "-wal", dict(source="pair", pages=(rng.choice(leaves),), fill=fills())
        if self.pair.wal_pages:
            yield "-wal", dict(source="pair", pages=(rng.choice(sorted(self.pair.wal_pages)),), fill=fills())
        yield "-wal", dict(source="pair", pages=(rng.randrange(1, self.pair.page_count + 1),), fill=fills())
        # A hot rollback journal beside the file: never played unless it is the file's own.
        for kind in ("other", "copy", "pagesize"):
            yield "hot journal", dict(source="base", journal="%s/%s" % (kind, rng.choice(["wal", "delete"])))
        yield "hot journal", dict(source="base", journal="own/delete")
        yield "hot journal", dict(source="base", journal="sibling/delete")
        yield "stale -wal", dict(source="base", journal="stale/wal")
        for kind in ("touched", "copied", "heldback"):
            yield "own -wal", dict(source="base", journal="%s/wal" % kind)
        # The file set to vacuum itself (full or incremental), its last commit shrinking it.
        for kind in ("touched", "copied", "heldback"):
            yield "own -wal, vacuumed", dict(source="base", journal="%s+%s/wal" % (kind, rng.choice(["full", "incremental"])))
        # A running library copied file first (twice, drawn), and copied -wal first with a whole
        # checkpoint before its -shm.
        for _ in range(2):
            yield "live copy", dict(source="base", journal="filefirst%s/wal" % rng.choice(["", "+full", "+incremental"]))
        yield "stale -wal", dict(source="base", journal="restored/wal")


def parse_only(text):
    source, rest = text.split(" ", 1)
    case = dict(source=source)
    for part in rest.split():
        if part in ("catalogue", "seen"):
            case[part] = True
            continue
        if part.startswith("plant="):
            case["plant"] = part[len("plant="):]
            continue
        if part.startswith("edit="):
            case["edit"] = part[len("edit="):]
            continue
        if part.startswith("journal="):
            case["journal"] = part[len("journal="):]
            continue
        key, value = part.split("=", 1)
        if key == "pages":
            case["pages"] = () if value == "none" else tuple(int(p) for p in value.split(","))
        elif key == "fill":
            case["fill"] = value
        elif key in ("cut", "cutbytes"):
            case[key] = int(value)
        elif key == "header":
            case["header"] = value
    return case


def main():
    parser = argparse.ArgumentParser()
    for name in ("probe", "base", "pair", "work"):
        parser.add_argument(name)
    parser.add_argument("--seed", type=int, default=120)
    parser.add_argument("--pages", type=int, default=120)
    parser.add_argument("--pairs", type=int, default=40)
    parser.add_argument("--kills", type=int, default=12)
    parser.add_argument("--only")
    args = parser.parse_args()
    sweep = Sweep(args)
    print("base: %d pages, %d rows in %d tables; the -wal holds %d pages; .recover: %s"
          % (sweep.base.page_count, sum(len(r) for r in sweep.base.rows.values()), len(sweep.base.tables),
             len(sweep.pair.wal_pages), "used" if sweep.recover else "not in this sqlite3 shell, so the page map stands in"))
    if args.only and args.only.startswith("killed creation after "):
        try:
            sweep.run_killed_creation(float(args.only.split()[-2]))
        except CaseFailed as failure:
            print("FAIL library-damage-sweep (seed %d): %s" % (args.seed, failure))
            sys.exit(1)
        print("PASS library-damage-sweep (seed %d): the replay" % args.seed)
        return
    cases = [("replay", parse_only(args.only))] if args.only else list(sweep.cases())
    kinds = {}
    # A first creation killed at seeded moments: the next open has the whole schema.
    rng = random.Random(args.seed * 7 + 1)
    for delay in ([] if args.only else [rng.uniform(0.0, 0.25) for _ in range(args.kills)]):
        try:
            sweep.run_killed_creation(delay)
        except CaseFailed as failure:
            print("FAIL library-damage-sweep (seed %d): %s" % (args.seed, failure))
            print("replay: %s" % sweep.replay_command(str(failure).split(":")[0]))
            sys.exit(1)
        kinds["killed creation"] = kinds.get("killed creation", 0) + 1
    for kind, case in cases:
        try:
            sweep.run_case(seed=args.seed, **case)
        except CaseFailed as failure:
            print("FAIL library-damage-sweep (seed %d): %s" % (args.seed, failure))
            name = str(failure).split(":")[0]
            print("replay: %s" % sweep.replay_command(name))
            sys.exit(1)
        kinds[kind] = kinds.get(kind, 0) + 1
    for kind, count in kinds.items():
        print("%s: %d cases" % (kind, count))
    print("PASS library-damage-sweep (seed %d): %d cases, the longest reset %.1f s"
          % (args.seed, len(cases), sweep.longest))


if __name__ == "__main__":
    main()
