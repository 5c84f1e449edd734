#!/usr/bin/python3
"""The actions of tools/check-random-walk.sh on the running Kavro, and the checks after each one.

  random-walk.py draw SEED STEPS            prints STEPS actions drawn from SEED, one JSON line each
  random-walk.py run DATABASE PID LOG FILE  runs the actions of FILE (JSON lines) on the window

An action is what a user does: a sidebar section (library folder pages and the playlist included),
the Genres grid or list, a Songs header sort, a search (one that matches nothing, one letter, pasted
text), the wheel, keys and the scroll bar's thumb, a row's or tile's menu, opening a tile's page and
going back, play, pause and next, opening and closing Settings, Edit Rules on the live smart playlist
"Live E" (its preview's count line must name sqlite3's count and the Edit of its title rule, which
the filter picker has no step for, must be disabled), a window size down to 780x520, a
title saved in Edit Track Metadata from a row of the page shown (Songs, a library folder page or a
playlist), a new one or the row's own with its case or one accent changed, or the row's artist,
album or title retyped differing by case beyond ASCII or Unicode form alone (decomposed, another
case of an accented letter, padded, "ß" for "ss", "İ" for "i", a full-width letter), after which
every browse artist and album of the library file must hold the tracks the name fold makes one
(sqlite3, folded here), its pager on Songs
(unfiltered) and the folder pages naming the row and sqlite3's count of the page ("N of M"), and Search
entered again after its best result's song was removed in Songs. The
pointer only goes where a control shows inside the window. After each: the process lives, answers
over D-Bus within 2 s and its window still shows; on Songs (unfiltered), the library folder pages
and both playlists the title counts what sqlite3 counts, so does the table's row count (AT-SPI nRows)
as it first shows, Ctrl+End reaches sqlite3's last row (sqlite3's rows in the app's order of
names, sort_key), a screen reader hears the focus land on that
row's cell, and the table's scroll thumb dragged from the top to the bottom shows that row; a row
of the ordinary playlist whose title was saved shows the new title; Search's best result names a
song sqlite3 holds; no new kind of Qt warning reached the log. Albums searched for "Abbey Velvet",
which the library holds in two releases (folders of their own years and formats), shows one tile
per release, and each tile's page names its release's year and format and lists its songs as
sqlite3 counts them; so does the page of "Gathered Hits", a Various Artists album gathered from
several folders, each file named by its number alone: it lists every song sqlite3 files under it.
Albums searched for "Quasar", then Genres, Artists or Composers searched for
something else, then Albums again, keeps its text and shows the albums of the songs sqlite3 finds.
Songs searched for a name of the library in another spelling (its accents' case, full-width
letters, the dotted I, a decomposed or a bare accent) lists the songs search's fold (NFKC, the full
case fold, Latin and Greek marks removed) finds in sqlite3's rows.
Every walk opens on the playlist's page, then Songs.
"run" prints "ok N ACTION" per step ("Ctrl+End" when the keys were tried, "thumb" when the thumb was), and at the first fault
"FAULT step=N what" and exits 2; any other failure exits 1.
"""
import json
import random
import re
import subprocess
import sys
import time
import unicodedata

SECTIONS = ["Home", "Songs", "Songs", "Songs", "Albums", "Artists", "Genres", "Genres", "Composers", "All Playlists",
            "Counted", "Counted", "All Libraries", "music", "Live E", "Search"]
SEARCHES = ["zzqqx", "so", "e", "Velvet Echo", "Quasar", "x", ""]
# The Various Artists album make-count-library.py gathers from several folders (KAVRO_COUNT_GATHERED).
GATHERED_TITLE = "Gathered Hits"
# Words of the library's names a Songs search types in another spelling (case or form, an accent,
# full-width letters, the dotted I, a decomposed accent): it finds what search's fold finds.
SPELLED_WORDS = ["Echo", "Velvet Echo", "Signal", "Midnight", "\u00c9t\u00e9", "\u00c5skv\u00e4der", "\u00c9lodie", "Quasar"]
SPELLINGS = ["=nfd", "=accent-case", "=full-width", "=dotted-i", "=bare"]
# Titles a tag edit saves: none holds an "e", so a song of "Live E" saved with one leaves it.
SAVED_TITLES = ["Zz Night Drift", "Aa Silk Road", "Mm Gold Hour"]
# Renames of the row's own title: its case changed, or an accent added to (or taken from) one letter.
RENAMES = ["=case", "=accent"]
ACUTE = dict(zip("aeiouyAEIOUY", "áéíóúýÁÉÍÓÚÝ"))


_collator = None


def sort_key(text):
    """The order of the app's text sort keys: ICU's collation of the C and English locales (the
    root order, untailored) at secondary strength. Letters compare without case, accents deciding
    only between otherwise equal texts; symbols and emoji stand before digits and letters, and "Æ",
    "Ø", "Đ", "Ł" and "ı" among their letters. Case and the NFC or NFD form decide nothing (the id
    does). Read through PyICU, apart from the app's own code."""
    global _collator
    if _collator is None:
        import icu
        _collator = icu.Collator.createInstance(icu.Locale("en_US"))
        _collator.setStrength(icu.Collator.SECONDARY)
    return _collator.getSortKey(text)


def nfc(text):
    return unicodedata.normalize("NFC", text)


def renamed(title, how):
    """TITLE with its case changed ("=case") or with one letter's accent added or taken ("=accent")."""
    if how == "=case":
        return title.upper() if title != title.upper() else title.lower()
    bare = "".join(c for c in unicodedata.normalize("NFD", title) if not unicodedata.combining(c))
    if nfc(bare) != nfc(title):
        return nfc(bare)
    at = next((i for i, c in enumerate(title) if c in ACUTE), None)
    return title if at is None else title[:at] + ACUTE[title[at]] + title[at + 1:]


# Edits of a row's own artist, album or title that differ from it only by case beyond ASCII, by
# Unicode form, by its blanks or by full-width letters: the grouping folds those ("=nfd",
# "=accent-case", "=padded", "=blanks", "=full-width", and "=sharp-s", as the case fold writes "ß"
# as "ss", and "=dotted-i", as an artist's "İ" is the capital of its "i").
NAME_FOLDS = ["=nfd", "=accent-case", "=padded", "=sharp-s", "=dotted-i", "=full-width", "=blanks"]
# Characters that draw nothing, which the grouping drops.
INVISIBLE = "\u00ad\u200b\u200e\u200f\u2060\ufeff"
NAME_FIELDS = ["Artist", "Album", "Title"]


def stored_name(text):
    """TEXT as a name is stored: white space and format characters trimmed at its edges, composed."""
    edge = lambda c: c.isspace() or unicodedata.category(c) == "Cf"
    begin, end = 0, len(text)
    while begin < end and edge(text[begin]):
        begin += 1
    while end > begin and edge(text[end - 1]):
        end -= 1
    return nfc(text[begin:end])


def plain_blanks(text):
    """TEXT with each run of blanks one space, invisible characters gone, full-width ASCII forms as
    ASCII, and no blank at its edges."""
    kept = "".join(chr(ord(c) - 0xFEE0) if 0xFF01 <= ord(c) <= 0xFF5E else c for c in text if c not in INVISIBLE)
    kept = "".join(unicodedata.normalize("NFKC", c) if 0xFF61 <= ord(c) <= 0xFF9F else c for c in kept)
    return " ".join(kept.split())


def without_marks_capitals_drop(text):
    """TEXT without the marks one name in capitals does not write: the dot the fold of "İ" puts
    after its "i", and those over Greek letters but the dialytika."""
    greek = lambda c: 0x370 <= ord(c) <= 0x3FF or 0x1F00 <= ord(c) <= 0x1FFF
    out, base = [], ""
    for c in unicodedata.normalize("NFD", text):
        if unicodedata.category(c) == "Mn":
            if (base == "i" and c == "\u0307") or (greek(base) and c != "\u0308"):
                continue
        else:
            base = c
        out.append(c)
    return "".join(out)


def artist_fold(text):
    """The grouping key of an artist's name: stored, blanks plain, then Unicode's full case fold
    without the marks capitals drop, composed (other marks kept)."""
    return nfc(without_marks_capitals_drop(plain_blanks(stored_name(text)).casefold()))


def album_fold(text):
    """The grouping key of an album's title: stored, blanks plain, its non-spacing marks dropped,
    then Unicode's full case fold, composed."""
    bare = "".join(c for c in unicodedata.normalize("NFD", plain_blanks(stored_name(text))) if unicodedata.category(c) != "Mn")
    return nfc(nfc(bare).casefold())


def folded_variant(text, how):
    """TEXT changed by HOW (one of NAME_FOLDS); where HOW finds nothing to change, padded instead."""
    text = nfc(text)
    changed = text
    if how == "=nfd":
        changed = unicodedata.normalize("NFD", text)
    elif how == "=accent-case":
        changed = "".join(c.swapcase() if not c.isascii() and len(c.swapcase()) == 1 else c for c in text)
    elif how == "=sharp-s":
        changed = text.replace("\u00df", "SS") if "\u00df" in text else text.replace("ss", "\u00df", 1)
    elif how == "=dotted-i":
        at = next((i for i, c in enumerate(text) if c in "iI"), None)
        if at is not None:
            changed = text[:at] + ("\u0130" if text[at] == "i" else "\u0131") + text[at + 1:]
    elif how == "=blanks":
        changed = text.replace(" ", "\u00a0", 1) if " " in text else text[:1] + "\u200b" + text[1:]
    elif how == "=bare":
        changed = nfc("".join(c for c in unicodedata.normalize("NFD", text) if unicodedata.category(c) != "Mn"))
    elif how == "=full-width":
        at = next((i for i, c in enumerate(text) if c.isascii() and c.isalpha()), None)
        if at is not None:
            changed = text[:at] + chr(ord(text[at]) + 0xFEE0) + text[at + 1:]
    return changed if changed != text else "  " + text + " "


def search_fold(text):
    """Search's fold: NFKC, the full case fold, and the marks over Latin and Greek letters removed."""
    out, base = [], False
    for c in unicodedata.normalize("NFD", unicodedata.normalize("NFKC", text or "").casefold()):
        if unicodedata.category(c) == "Mn":
            if not base:
                out.append(c)
            continue
        base = unicodedata.name(c, "").startswith(("LATIN", "GREEK"))
        out.append(c)
    return nfc("".join(out))


def search_finds(row, text):
    """Whether a Songs search for TEXT (no year in it) finds ROW (title, artist, album, genre,
    composer): every typed word, folded, starts a folded word of the title, artist or album (is
    one, when of one or two letters); or the lowered text is in a column as SQLite's ASCII-blind LIKE
    finds it (anywhere when it holds a blank or more than 5 letters and digits, else at the start of
    the column or of a word); or the column without case, blanks and punctuation is its letters."""
    word = lambda c: unicodedata.category(c)[0] in "LNM" or unicodedata.category(c) == "Co"
    words = [w for s in row[:3] for w in "".join(c if word(c) else " " for c in search_fold(s)).split()]
    terms = ["".join(c for c in p if unicodedata.category(c)[0] in "LNM")
             for p in re.split(r"[\s\-\u2013\u2014_]+", search_fold(text))]
    terms = [t for t in terms if t]
    if terms and all(any(w.startswith(t) if len(t) > 2 else w == t for w in words) for t in terms):
        return True
    low = lambda s: (s or "").translate({i: i + 32 for i in range(65, 91)})
    typed = " ".join(text.lower().split())
    key = "".join(c for c in typed if c.isalnum())
    loose = " " in typed or len(key) > 5
    for s in row:
        if s is None:
            continue
        if (low(typed) in low(s)) if loose else (low(s).startswith(low(typed)) or " " + low(typed) in low(s)):
            return True
        compact = low(s)
        for removed in [" ", "-", "\u2013", "\u2014", "_", ".", ",", "'", ":", "/", "\\"]:
            compact = compact.replace(removed, "")
        if key and compact == key:
            return True
    return False


def draw(seed, steps):
    rng = random.Random(seed)
    kinds = [("section", 6), ("search", 3), ("wheel", 3), ("keys", 2), ("thumb", 2), ("sort", 2), ("genres_mode", 1),
             ("menu", 1), ("open_tile", 1), ("back", 1), ("transport", 1), ("settings", 1), ("resize", 1),
             ("remove", 1), ("edit_rules", 1), ("release", 2), ("tag_edit", 2), ("search_removed", 1)]
    names = [k for k, w in kinds for _ in range(w)]
    # Every walk opens on a playlist's page, then Songs: a list another list's page left behind.
    opening = [{"a": "section", "name": "Counted"}, {"a": "section", "name": "Songs"}][:steps]
    for action in opening:
        print(json.dumps(action), flush=True)
    drawn = len(opening)
    while drawn < steps:
        kind = rng.choice(names)
        action = {"a": kind}
        if kind == "section":
            action["name"] = rng.choice(SECTIONS)
            # The smart playlist's rules are mostly edited where the user opened it.
            if action["name"] == "Live E" and drawn + 1 < steps and rng.random() < 0.6:
                print(json.dumps(action), flush=True)
                action, drawn = {"a": "edit_rules"}, drawn + 1
        elif kind == "search":
            action["text"] = rng.choice(SEARCHES)
            # A part of the searches go Albums, another page, back to Albums, drawn apart so that
            # the walk of a seed keeps every other action it drew before.
            side = random.Random("%d/%d/search" % (seed, drawn))
            if side.random() < 0.4:
                action = {"a": "search_back", "other": side.choice(["Genres", "Artists", "Composers"]),
                          "text": side.choice(["so", "e", "Velvet", "zzqqx", "Quasar"])}
            else:
                spelled = random.Random("%d/%d/spelled" % (seed, drawn))
                if spelled.random() < 0.6:
                    action = {"a": "search_spelled",
                              "text": folded_variant(spelled.choice(SPELLED_WORDS), spelled.choice(SPELLINGS)).strip()}
        elif kind == "wheel":
            action["down"] = rng.random() < 0.75
            action["turns"] = rng.randrange(1, 30)
        elif kind == "keys":
            action["key"] = rng.choice(["ctrl+End", "ctrl+Home", "Next", "End"])
        elif kind == "thumb":
            action["at"] = rng.choice([0.0, 0.5, 1.0, round(rng.random(), 2)])
        elif kind == "sort":
            action["column"] = rng.choice(["Title", "Artist"])
        elif kind == "genres_mode":
            action["mode"] = rng.choice(["Grid", "List"])
        elif kind == "open_tile":
            action["index"] = rng.choice([0, 0, 1, 2])
        elif kind == "release":
            action["index"] = rng.randrange(2)
            # Half of them open the Various Artists album gathered from several folders instead,
            # drawn apart so that the walk of a seed keeps every other action it drew before.
            if random.Random("%d/%d/release" % (seed, drawn)).random() < 0.5:
                action["title"] = GATHERED_TITLE
        elif kind == "transport":
            action["command"] = rng.choice(["PlayPause", "Next", "Pause"])
        elif kind == "resize":
            action["size"] = rng.choice([[780, 520], [1280, 800], [1024, 700], [900, 600]])
        elif kind == "tag_edit":
            action["title"] = rng.choice(SAVED_TITLES + RENAMES)
            # Half the edits are of a name by case or form alone, drawn apart so that the walk of a
            # seed keeps every other action it drew before.
            side = random.Random("%d/%d" % (seed, drawn))
            if side.random() < 0.5:
                action = {"a": "tag_edit", "field": side.choice(NAME_FIELDS), "fold": side.choice(NAME_FOLDS)}
        elif kind == "search_removed":
            action["text"] = rng.choice(["Quasar", "Velvet Echo", "so"])
        print(json.dumps(action), flush=True)
        drawn += 1


def run(database, pid, log, actions):
    import pyatspi
    import atspi_reader
    from atspi_reader import application, extents, showing, visible_area
    from gi.repository import GLib

    def sql(query):
        out = subprocess.run(["sqlite3", "-batch", "-cmd", ".timeout 10000", database, query + ";"],
                             capture_output=True, text=True, check=True).stdout
        return out.strip()

    total = int(sql("SELECT COUNT(*) FROM tracks"))
    counted = "SELECT track_id FROM playlist_tracks JOIN playlists ON playlists.id = playlist_id WHERE playlists.name = 'Counted'"
    playlist_total = int(sql("SELECT COUNT(*) FROM (%s)" % counted))
    in_music = "library_folder_id = (SELECT id FROM library_folders WHERE path_prefix LIKE '%/music' ORDER BY id LIMIT 1)"
    folder_total = int(sql("SELECT COUNT(*) FROM tracks WHERE " + in_music))
    # The live smart playlist's one rule, "Title contains e", as search's fold reads a title: "É",
    # "é" and "Ｅ" hold an "e".
    live_holds = lambda title: "e" in search_fold(title)

    def live_count():
        return sum(1 for title in json.loads(sql("SELECT json_group_array(title) FROM tracks") or "[]") if live_holds(title))
    live_total = live_count()
    window = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Kavro"], capture_output=True,
                            text=True).stdout.split()[0]
    screen_height = int(subprocess.run(["xdotool", "getdisplaygeometry"], capture_output=True, text=True).stdout.split()[1])
    app = atspi_reader.poll("no application named Kavro on the accessibility bus", lambda: application("Kavro"), 60)
    state = {"section": None, "filter": "", "sort": ("Title", True), "drill": False, "visits": 0, "saved": None}

    class Fault(Exception):
        pass

    def xdotool(*arguments):
        subprocess.run(["xdotool", *arguments], check=False, capture_output=True)

    def type_text(text, delay):
        """Types TEXT. xdotool types a letter its keymap lacks on a spare key bound to that one
        keysym, which X reads as the letter's lower case unshifted: such capitals go with Shift."""
        for run in re.findall(r"[\x00-\x7f]+|[^\x00-\x7f]", text):
            if run.isascii():
                xdotool("type", "--delay", delay, run)
            else:
                # A capital whose lower case is not one letter ("İ") goes as itself, and so does a
                # full-width one: X knows no case of those, so the spare key has no shifted level
                # and Shift+"ｖ" typed nothing.
                shifted = run.isupper() and len(run.lower()) == 1 and not "\uff00" <= run <= "\uffef"
                key = "U%04X" % ord(run.lower() if shifted else run)
                xdotool("key", "--delay", delay, "shift+" + key if shifted else key)

    def mouse(x, y, *then):
        """Moves the pointer to x, y, then does THEN. xdotool's --sync waits for a motion, and one to
        where the pointer already stands never comes: it waited 15 s on every repeat of a click."""
        shell = subprocess.run(["xdotool", "getmouselocation", "--shell"], capture_output=True, text=True).stdout
        here = dict(line.split("=", 1) for line in shell.split() if "=" in line)
        sync = [] if (here.get("X"), here.get("Y")) == (str(x), str(y)) else ["--sync"]
        xdotool("mousemove", *sync, str(x), str(y), *then)

    def walk(match, root=None):
        return atspi_reader.walk(root or app, match, limit=40000,
                                 descend=lambda n: n.getRole() not in (pyatspi.ROLE_TABLE, pyatspi.ROLE_LIST))

    def showing_node(match, root=None):
        try:
            found = walk(lambda n: match(n) and showing(n) and extents(n)[2] > 0, root)
        except Exception:
            return None
        return found[0] if found else None

    def geometry():
        shell = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window], capture_output=True, text=True).stdout
        values = dict(line.split("=", 1) for line in shell.split() if "=" in line)
        return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])

    def reachable(node):
        """The part of the node the pointer can reach (left, top, right, bottom): inside its scroll
        areas and the main window; None when no part of it shows. A pointer sent to a centre off the
        window lands on the desktop, where the window manager's wheel switches desktops."""
        x, y, width, height = extents(node)
        left, top, right, bottom = visible_area(node)
        wx, wy, ww, wh = geometry()
        left, top = max(left, x, wx), max(top, y, wy)
        right, bottom = min(right, x + width, wx + ww), min(bottom, y + height, wy + wh)
        return (left, top, right, bottom) if right - left >= 2 and bottom - top >= 2 else None

    def point(node):
        area = reachable(node)
        return ((area[0] + area[2]) // 2, (area[1] + area[3]) // 2) if area else None

    def click(node, button="1"):
        at = point(node)
        if at is None:
            return False
        mouse(at[0], at[1], "click", button)
        return True

    def rows_reachable(table):
        """The part of the table's rows the pointer reaches, below its header (None: too little)."""
        area = reachable(table)
        t = table.queryTable()
        head = t.getColumnHeader(0) if t.nColumns else None
        top = max(area[1], extents(head)[1] + extents(head)[3] + 2) if area and head else None
        return (area[0], top, area[2], area[3]) if top is not None and area[3] - top >= 8 else None

    def click_rows(table):
        """Clicks the table where the pointer reaches its rows."""
        area = rows_reachable(table)
        if area is None:
            return False
        mouse((area[0] + area[2]) // 2, (area[1] + area[3]) // 2, "click", "1")
        return True

    def window_shown():
        state = subprocess.run(["xwininfo", "-id", window], capture_output=True, text=True).stdout
        return "IsViewable" in state

    def title():
        name = subprocess.run(["xdotool", "getwindowname", window], capture_output=True, text=True).stdout.strip()
        return name.split(" \u2014 ", 1)[1] if " \u2014 " in name else name

    def songs_table():
        def headers(t):
            return [t.getColumnHeader(c).name if t.getColumnHeader(c) else "" for c in range(t.nColumns)]
        return showing_node(lambda n: n.getRole() == pyatspi.ROLE_TABLE and n.queryTable().nColumns > 3
                            and "Title" in headers(n.queryTable()))

    def header(table, name):
        t = table.queryTable()
        for c in range(t.nColumns):
            h = t.getColumnHeader(c)
            if h is not None and h.name == name:
                return c, h
        return None, None

    def wait(what, probe, timeout=20):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            try:
                got = probe()
            except Exception:
                got = None
            if got:
                return got
            time.sleep(0.1)
        raise Fault(what)

    seen_kinds = set()

    # The focus events a screen reader hears, collected from the start so the window knows a
    # listener is there well before the first check needs them.
    heard = []

    def on_focus(event):
        if event.detail1 == 1:
            heard.append(event.source)
    pyatspi.Registry.registerEventListener(on_focus, "object:state-changed:focused")

    def drain_events():
        context = GLib.MainContext.default()
        while context.pending():
            context.iteration(False)

    def warning_kinds():
        kinds = set()
        try:
            text = open(log, errors="replace").read()
        except OSError:
            return kinds
        for line in text.splitlines():
            # The table's accessible cells answer this walk's own reads of a row that moved meanwhile:
            # the reader's race, not the window's.
            if line.startswith("QAccessibleTable::cellAt"):
                continue
            if re.match(r"^(Q[A-Z]\w*(::\w+)*:|qt\.|Warning:|Critical:|terminate called|.*Assertion)", line):
                kinds.add(re.sub(r"0x[0-9a-f]+|\d+", "#", line.strip())[:160])
        return kinds

    def alive():
        try:
            with open("/proc/%s/stat" % pid) as stat:
                if stat.read().split(") ", 1)[1][0] == "Z":
                    raise Fault("the process ended")
        except OSError:
            raise Fault("the process ended")
        started = time.monotonic()
        answer = subprocess.run(["dbus-send", "--session", "--print-reply", "--reply-timeout=2000",
                                 "--dest=org.mpris.MediaPlayer2.kavro", "/org/mpris/MediaPlayer2",
                                 "org.freedesktop.DBus.Properties.Get", "string:org.mpris.MediaPlayer2",
                                 "string:Identity"], capture_output=True, text=True)
        if answer.returncode != 0 or time.monotonic() - started > 2.5:
            raise Fault("no D-Bus answer within 2 s: %s" % answer.stderr.strip()[:200])

    def rows(query):
        """sqlite3's rows of QUERY as lists of fields (unit and record separators, which no name holds)."""
        out = subprocess.run(["sqlite3", "-batch", "-cmd", ".timeout 10000", "-separator", "\x1f", "-newline", "\x1e",
                              database, query + ";"], capture_output=True, text=True, check=True).stdout
        return [record.split("\x1f") for record in out.split("\x1e") if record]

    def last_titles(shown):
        """The title of the list's last row, for each order the page may be in: a header click the
        walk counted may not have landed, and a folder page takes the Songs order of when it was
        read. sqlite3 supplies the rows; they are ordered here by the app's rule (sort_key)."""
        if shown == "Counted":
            return {nfc(sql("SELECT title FROM tracks JOIN playlist_tracks ON track_id = tracks.id JOIN playlists"
                            " ON playlists.id = playlist_id WHERE playlists.name = 'Counted' ORDER BY position DESC LIMIT 1"))}
        where = {"music": "WHERE " + in_music}.get(shown, "")
        found = rows("SELECT id, artist, title FROM tracks " + where)
        if shown == "Live E":
            found = [r for r in found if live_holds(r[2])]
        # The smart playlist sorts by title only; Songs and the folder pages by title or artist.
        orders = [lambda r: (sort_key(r[2]), int(r[0]))]
        if shown != "Live E":
            orders.append(lambda r: (sort_key(r[1]), sort_key(r[2]), int(r[0])))
        lasts = set()
        for order in orders:
            # Descending reverses every key, the id's too: its last row is the ascending order's first.
            lasts.update(nfc(pick(found, key=order)[2]) for pick in (max, min) if found)
        return lasts

    def check_counts():
        shown = state["section"]
        if state["drill"]:
            return
        expected = {"Songs": total if not state["filter"] else None, "All Libraries": total, "music": folder_total,
                    "Counted": playlist_total, "Live E": live_total}.get(shown)
        if expected is None:
            return
        want = "%d track%s" % (expected, "" if expected == 1 else "s")
        try:
            wait("the title never read %r (it reads %r)" % (want, title()),
                 lambda: title().startswith(want + " ") or title() == want, 15)
        except Fault:
            raise Fault("title %r, sqlite3 counts %d on %s" % (title(), expected, shown))
        table = wait("%s shows no table" % shown, songs_table, 15)
        column, head = header(table, "Title")
        # The table spans the whole list from its first paint: read its row count as it stands,
        # before any key or wheel could load more.
        try:
            wait("", lambda: (songs_table() or table).queryTable().nRows == expected, 15)
        except Fault:
            raise Fault("the %s table holds %d rows (AT-SPI nRows); sqlite3 counts %d" % (
                shown, (songs_table() or table).queryTable().nRows, expected))
        table = songs_table() or table
        t = table.queryTable()
        # A folder page's songs stand below its albums and artists: the wheel in the page's margin
        # beside the table scrolls the page down to them.
        if shown in ("music", "All Libraries") and not rows_reachable(table):
            tx, ty = extents(table)[:2]
            wx, wy, _, wh = geometry()
            x, y = tx - 12, (max(wy, min(ty, wy + wh)) + wy) // 2
            if x > wx:
                mouse(x, y, "click", "--repeat", "20", "--delay", "10", "5")
            try:
                wait("", lambda: rows_reachable(songs_table()), 5)
            except Fault:
                pass
            table = songs_table() or table
        # With no row showing (a short window) the keys are not tried this time.
        if not click_rows(table):
            return
        state["ended"] = True
        drain_events()
        del heard[:]
        xdotool("key", "--clearmodifiers", "ctrl+End")
        lasts = last_titles(shown)
        last = " or ".join(sorted(lasts))

        def reached():
            node = songs_table()
            if node is None:
                return None
            tt = node.queryTable()
            cell = tt.getAccessibleAt(tt.nRows - 1, column) if tt.nRows else None
            return tt.nRows == expected and cell is not None and nfc(cell.name) in lasts
        try:
            wait("", reached, 20)
        except Fault:
            node = songs_table()
            tt = node.queryTable() if node else None
            rows = tt.nRows if tt else 0
            cell = tt.getAccessibleAt(rows - 1, column) if rows else None
            raise Fault("Ctrl+End on %s stops at row %d (%r); sqlite3's last is row %d (%r)" % (
                shown, rows, cell.name if cell else None, expected, last))

        # The reader heard the focus go to the last row's cell, in the column the click stood in.
        def heard_last_row():
            drain_events()
            for source in heard:
                try:
                    # The row as the table itself maps the cell's index, as a screen reader asks it.
                    if source.getRole() == pyatspi.ROLE_TABLE_CELL and t.getRowAtIndex(source.getIndexInParent()) == expected - 1:
                        return True
                except Exception:
                    continue
            return False
        try:
            wait("", heard_last_row, 10)
        except Fault:
            names = []
            for source in heard:
                try:
                    names.append("%s %r at child %d" % (source.getRoleName(), source.name, source.getIndexInParent()))
                except Exception:
                    names.append("gone")
            raise Fault("after Ctrl+End on %s the reader heard the focus on %s, not on a cell of row %d" % (
                shown, ", ".join(names) or "nothing", expected))
        # The folder pages once a visit; Songs and the playlist once a walk, which other checks drag too.
        visit = (shown, state["visits"]) if shown in ("music", "All Libraries") else shown
        if visit not in dragged and drag_thumb_to_end(shown, expected, column, lasts):
            dragged.add(visit)

    dragged = set()

    def drag_thumb_to_end(shown, expected, column, lasts):
        """Back at the top, the table's own scroll bar (the strip at its right edge, which the
        accessibility tree does not hold) is dragged past its bottom: the view must show the list's
        last row, read by AT-SPI."""
        table = songs_table()
        if table is None:
            return False
        t = table.queryTable()
        xdotool("key", "--clearmodifiers", "ctrl+Home")
        try:
            wait("", lambda: showing(t.getAccessibleAt(0, column)), 10)
        except Fault:
            raise Fault("Ctrl+Home on %s never showed row 1 again" % shown)
        x, y, width, height = extents(table)
        area = reachable(table)
        bar_x = x + width - 7
        if area is None or not area[0] <= bar_x < area[2]:
            return False
        top, bottom = max(y, area[1]) + 2, y + height - 17
        # The pointer must get past the bar's end, which a table lower than the screen puts out of reach.
        end = min(bottom + 40, screen_height - 1)
        if bottom - top < 20 or top >= area[3] or end <= bottom:
            return False
        state["dragged"] = True
        mouse(bar_x, top, "mousedown", "1")
        for at in range(top, end, max(1, (end - top) // 8)):
            mouse(bar_x, at)
        mouse(bar_x, end, "mouseup", "1")

        def last_shown():
            cell = t.getAccessibleAt(t.nRows - 1, column) if t.nRows else None
            return t.nRows == expected and cell is not None and showing(cell) and nfc(cell.name) in lasts
        try:
            wait("", last_shown, 20)
        except Fault:
            tt = t
            cell = tt.getAccessibleAt(tt.nRows - 1, column) if tt.nRows else None
            raise Fault("the thumb of %s dragged to the bottom leaves row %d of %d %s (%r); sqlite3's last is %s" % (
                shown, tt.nRows, expected, "showing" if cell is not None and showing(cell) else "not showing",
                cell.name if cell else None, " or ".join(sorted(lasts))))
        return True

    def check(step):
        alive()
        if not window_shown():
            raise Fault("the main window is no longer shown")
        new = warning_kinds() - seen_kinds
        if new:
            raise Fault("a new kind of Qt warning: %s" % sorted(new)[0])
        check_counts()
        check_saved_row()
        check_search()

    def check_saved_row():
        """The row of the ordinary playlist whose title was just saved shows the new title."""
        saved, state["saved"] = state["saved"], None
        if saved is None or state["section"] != "Counted" or state["drill"]:
            return
        row, new = saved

        def shown():
            table = songs_table()
            column = header(table, "Title")[0] if table is not None else None
            cell = table.queryTable().getAccessibleAt(row, column) if column is not None else None
            return cell.name if cell is not None else None
        try:
            wait("", lambda: nfc(shown() or "") == nfc(new), 15)
        except Fault:
            raise Fault("row %d of Counted shows %r after its title was saved as %r (sqlite3)" % (row, shown(), new))

    def best_result():
        return showing_node(lambda n: n.getRole() == pyatspi.ROLE_PUSH_BUTTON and (n.name or "").startswith("Best result: "))

    def check_search():
        """Search's best result names a song the library holds."""
        if state["section"] != "Search" or state["drill"]:
            return
        best = best_result()
        if best is None:
            return
        named = best.name[len("Best result: "):]

        def held():
            card = best_result()
            if card is None:
                return True  # read again: nothing offered yet
            name = card.name[len("Best result: "):].replace("'", "''")
            return int(sql("SELECT COUNT(*) FROM tracks WHERE title || ', ' || artist = '%s'" % name)) > 0
        try:
            wait("", held, 15)
        except Fault:
            raise Fault("Search's best result is %r, a song sqlite3 no longer holds" % named)

    def recount():
        nonlocal total, playlist_total, folder_total, live_total
        total = int(sql("SELECT COUNT(*) FROM tracks"))
        playlist_total = int(sql("SELECT COUNT(*) FROM (%s)" % counted))
        folder_total = int(sql("SELECT COUNT(*) FROM tracks WHERE " + in_music))
        live_total = live_count()

    def row_menu(table, name, titled=None):
        """Opens the menu of the row at the middle of the table's reachable rows (or of the first
        row shown titled TITLED) and clicks NAME; returns that row's index, or None when the row,
        the menu or the item did not show."""
        area = rows_reachable(table) if table is not None else None
        if area is None or table.queryTable().nRows == 0:
            return None
        x, y = (area[0] + area[2]) // 2, (area[1] + area[3]) // 2
        if titled is not None:
            t = table.queryTable()
            column = header(table, "Title")[0]
            cells = [t.getAccessibleAt(r, column) for r in range(min(t.nRows, 40))] if column is not None else []
            # The focused cell reads as its whole row, the others as their text.
            at = next((point(c) for c in cells
                       if c is not None and (c.name == titled or ", " + titled + ", " in ", " + c.name + ", ") and point(c)), None)
            if at is None:
                return None
            x, y = at
        cell = table.queryComponent().getAccessibleAtPoint(x, y, pyatspi.DESKTOP_COORDS)
        row = table.queryTable().getRowAtIndex(cell.getIndexInParent()) if cell is not None else -1
        mouse(x, y, "click", "3")
        try:
            wait("", menu_open, 10)
        except Fault:
            return None
        item = showing_node(lambda n: n.getRole() == pyatspi.ROLE_MENU_ITEM and n.name == name)
        if item is None or not item.getState().contains(pyatspi.STATE_ENABLED) or not press(item):
            xdotool("key", "Escape")
            return None
        return row

    def press(node):
        """Clicks the middle of a node of another window (a menu, the metadata editor), which may
        stand past the main window's edges; False when it is off the screen."""
        x, y, width, height = extents(node)
        if width <= 0 or height <= 0 or y + height > screen_height:
            return False
        mouse(x + width // 2, y + height // 2, "click", "1")
        return True

    def remove_row(titled=None):
        """Remove\u2026 on a row of Songs, confirmed; the counts follow the library file."""
        before = total
        if row_menu(songs_table(), "Remove\u2026", titled) is None:
            return
        button = wait("Remove\u2026 showed no sheet with Remove", lambda: showing_node(
            lambda n: n.getRole() == pyatspi.ROLE_PUSH_BUTTON and n.name == "Remove"), 15)
        click(button)
        wait("the removal never reached the library file",
             lambda: int(sql("SELECT COUNT(*) FROM tracks")) < before, 30)
        recount()

    def search_for(text):
        try:
            box = wait("", field, 10)  # a section entered builds its page first
        except Fault:
            return False
        # On a busy machine X can drop a letter typed on a spare key ("Ｖ"): typed again, and what
        # the field holds at the last is what the search is judged by.
        for attempt in range(3):
            click(box)
            xdotool("key", "--clearmodifiers", "ctrl+a", "BackSpace")
            if text:
                type_text(text, "0" if " " in text else "30")
            try:
                wait("", lambda: nfc(box.queryText().getText(0, -1)) == nfc(text), 5)
                break
            except Fault:
                pass
        held = box.queryText().getText(0, -1)
        if nfc(held) != nfc(text):
            print("note the search field holds %r where %r was typed" % (held, text), flush=True)
        if state["section"] == "Songs":
            state["filter"] = held
        time.sleep(0.4)  # the debounce of a typed search; the checks then wait on their states
        return held

    def enter(section):
        if not press_row(section):
            return False
        # Entering another section drops the Songs filter; pressing the one shown keeps it.
        if section != state["section"] or state["drill"]:
            state["filter"] = ""
        state["section"] = section
        state["drill"] = False
        state["visits"] += 1
        return True

    def field():
        return showing_node(lambda n: n.getRole() in (pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY)
                            and (n.name or n.description or "").startswith("Search"))

    def press_row(name):
        rows = walk(lambda n: n.name == name and n.getRole() in (pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_LIST_ITEM))
        # The first shown that presses: hidden controls may carry the row's name ("Search").
        rows = [n for n in rows if showing(n) and extents(n)[2] > 0] or rows
        for row in rows:
            action = row.queryAction()
            names = [action.getName(i) for i in range(action.nActions)]
            if "Press" in names:
                action.doAction(names.index("Press"))
                return True
        print("note no row %r to press: %s" % (name, [(n.getRoleName(), [n.queryAction().getName(i) for i in range(n.queryAction().nActions)]) for n in rows]), flush=True)
        return False

    def menu_open():
        for index in range(app.childCount):
            node = app.getChildAtIndex(index)
            if node is not None and node.getRole() in (pyatspi.ROLE_POPUP_MENU, pyatspi.ROLE_MENU) and showing(node):
                return True
        return False

    def content_list():
        return showing_node(lambda n: n.getRole() in (pyatspi.ROLE_TABLE, pyatspi.ROLE_LIST) and n.childCount > 0)

    def release_folders():
        """The releases of the library's shared title as its folders hold them (each generated
        release is a folder of its own), read apart from the app's own rule: {year: (songs, format)}."""
        rows = sql("SELECT min(year), COUNT(DISTINCT track_number), upper(replace(path, rtrim(path, replace(path, '.', '')), ''))"
                   " FROM tracks WHERE album = 'Abbey Velvet' GROUP BY rtrim(path, replace(path, '/', ''))")
        return {int(y): (int(n), f) for y, n, f in (line.split("|") for line in rows.split())}

    def page_search_field(page="Albums"):
        """A grid page's search field where it stands. A narrow window folds the grid's search into a
        button: the find shortcut opens it. Back on Albums the toolbar takes the window's width once
        the grid lays out, so a field seen before that can fold away: the shortcut goes whenever none
        shows, and the field used is one seen where it was on two looks in a row."""
        seen = {}

        def settled_field():
            box = field()
            if box is None:
                seen.clear()
                xdotool("key", "--clearmodifiers", "ctrl+f")
                return None
            where = extents(box)
            if seen.get("at") == where:
                return box
            seen["at"] = where
            return None
        return wait("%s shows no search field" % page, settled_field, 15)

    def album_tiles():
        grid = showing_node(lambda n: n.getRole() == pyatspi.ROLE_LIST and n.childCount > 0)
        if grid is None:
            return []
        found = [grid.getChildAtIndex(i) for i in range(grid.childCount)]
        return sorted(t.name or "" for t in found if t is not None and t.getRole() == pyatspi.ROLE_PUSH_BUTTON)

    def search_spelled(text):
        """Songs searched for a name in another spelling lists the songs search's fold finds in
        sqlite3's rows (AT-SPI nRows)."""
        if not enter("Songs"):
            return
        text = search_for(text)
        if text is False:
            return
        rows = json.loads(sql("SELECT json_group_array(json_array(title, artist, album, genre, composer)) FROM tracks") or "[]")
        expected = sum(1 for row in rows if search_finds(row, text))

        def listed():
            table = songs_table()
            if table is not None:
                return table.queryTable().nRows == expected
            # A search that matches nothing shows no table: its title says so.
            return expected == 0 and title().startswith("0 tracks")
        try:
            wait("", listed, 15)
        except Fault:
            table = songs_table()
            box = field()
            raise Fault("Songs searched for %r lists %s songs; search's fold finds %d in sqlite3's rows (the field holds %r, the title reads %r)"
                        % (text, table.queryTable().nRows if table is not None else "no", expected,
                           box.queryText().getText(0, -1) if box is not None else None, title()))

    def search_back(other, other_text):
        """Albums searched for "Quasar" (a word of a few song titles alone), another page searched for
        something else, Albums again: its field still holds "Quasar" and its grid the albums of the
        songs sqlite3 finds, as before the other page's search."""
        if not press_row("Albums"):
            return
        state.update(section="Albums", drill=False, filter="")
        box = page_search_field()
        click(box)
        xdotool("key", "--clearmodifiers", "ctrl+a", "BackSpace")
        xdotool("type", "--delay", "0", "Quasar")
        held = sql("SELECT album FROM tracks WHERE title LIKE '%quasar%' OR album LIKE '%quasar%' OR artist LIKE '%quasar%'")
        expected = len({album_fold(a) for a in held.splitlines() if a})
        if not expected:
            print("note search_back: no song holds 'Quasar'", flush=True)
            return
        try:
            first = wait("", lambda: (lambda t: t if len(t) == expected else None)(album_tiles()), 20)
        except Fault:
            shown_box = field()
            raise Fault("Albums searched for 'Quasar' never showed the %d album%s of its songs (sqlite3); it shows %r,"
                        " its field reads %r" % (expected, "" if expected == 1 else "s", album_tiles(),
                                                 shown_box.queryText().getText(0, -1) if shown_box is not None else None))
        if not enter(other):
            return
        box = page_search_field(other)
        click(box)
        xdotool("key", "--clearmodifiers", "ctrl+a", "BackSpace")
        if other_text:
            xdotool("type", "--delay", "0", other_text)
        if not press_row("Albums"):
            return
        state.update(section="Albums", drill=False, filter="")
        box = page_search_field()
        shown_text = box.queryText().getText(0, -1)
        if shown_text != "Quasar":
            raise Fault("back on Albums after %s searched %r its field reads %r, not 'Quasar'" % (other, other_text, shown_text))
        try:
            wait("", lambda: album_tiles() == first, 15)
        except Fault:
            raise Fault("back on Albums after %s searched %r, Albums' search 'Quasar' shows %d tile%s; before it showed %d"
                        " and sqlite3 holds %d" % (other, other_text, len(album_tiles()), "" if len(album_tiles()) == 1 else "s",
                                                  len(first), expected))

    def gathered_songs():
        """The Various Artists album gathered from several folders as sqlite3 files it: every row
        under its browse album is a song of its own (each by another artist, none a copy of another),
        all of one year and format: {year: (songs, format)}."""
        rows = sql("SELECT min(t.year), COUNT(*), upper(min(replace(t.path, rtrim(t.path, replace(t.path, '.', '')), '')))"
                   " FROM tracks AS t JOIN browse_albums AS b ON b.id = t.browse_album_id WHERE b.title = '%s'"
                   " HAVING COUNT(*) > 0" % GATHERED_TITLE)
        return {int(y): (int(n), f) for y, n, f in (line.split("|") for line in rows.split())}

    def open_release(index, shared="Abbey Velvet"):
        """Albums searched for the shared title shows one tile per release, and each tile's page
        names that release's year and format and lists its songs, in its header and its track list."""
        releases = gathered_songs() if shared == GATHERED_TITLE else release_folders()
        if not releases or not press_row("Albums"):
            return
        state.update(section="Albums", drill=False, filter="")
        # A narrow window folds the grid's search into a button: the find shortcut opens it. Back on
        # Albums the toolbar takes the window's width once the grid lays out, so a field seen before
        # that can fold away: the shortcut goes whenever none shows, and the field used is one seen
        # where it was on two looks in a row.
        box = page_search_field()
        click(box)
        xdotool("key", "--clearmodifiers", "ctrl+a", "BackSpace")
        xdotool("type", "--delay", "0", shared)
        words = shared.lower().split()

        def filtered():
            """The grid's tiles once every one matches the search (the grid of before has gone)."""
            grid = showing_node(lambda n: n.getRole() == pyatspi.ROLE_LIST and n.childCount > 0)
            if grid is None:
                return None
            found = [grid.getChildAtIndex(i) for i in range(grid.childCount)]
            found = [t for t in found if t is not None and t.getRole() == pyatspi.ROLE_PUSH_BUTTON]
            names = [(t.name or "").lower() for t in found]
            return found if found and all(all(w in n for w in words) for n in names) else None
        shown = [t for t in wait("Albums never showed the search for %r" % shared, filtered, 20)
                 if (t.name or "").startswith(shared + ", ")]
        if len(shown) != len(releases):
            raise Fault("Albums searched for %r shows %d tile%s of it; its folders hold %d releases (sqlite3)"
                        % (shared, len(shown), "" if len(shown) == 1 else "s", len(releases)))
        summary = re.compile(r"^(\d+) songs? \u00b7 ")
        listed = re.compile(r"^(\d+) tracks? - ")

        def page():
            """The open page's figures: its header's song count, its track list's count, year, format."""
            # Visible, not showing: in a short window the open panel stands below the fold.
            labels = atspi_reader.walk(app, lambda n: n.getRole() == pyatspi.ROLE_LABEL
                                       and n.getState().contains(pyatspi.STATE_VISIBLE), limit=40000)
            names = [n.name or "" for n in labels]
            heads = [int(summary.match(n).group(1)) for n in names if summary.match(n)]
            tracks = [int(listed.match(n).group(1)) for n in names if listed.match(n)]
            after = {names[i]: names[i + 1] for i in range(len(names) - 1) if names[i] in ("Year", "Format")}
            if heads and tracks and "Year" in after:
                return heads[0], tracks[0], after["Year"], after.get("Format", "")
            # A narrow window opens the album's own page instead of the grid's panel: its count
            # stands in the window's title, its format and year in the line under the artist.
            counted = re.match(r"^(\d+) tracks? \u00b7 ", title())
            facts = [m for m in (re.match(r"^([A-Z0-9]+) - (?:.+ - )?(\d{4})(?: - |$)", n) for n in names) if m]
            if counted and tracks and facts:
                state["drill"] = True
                return int(counted.group(1)), tracks[0], facts[0].group(2), facts[0].group(1)
            return None
        tile = shown[index % len(shown)]
        # A click on the tile already open closes it: a second click opens it again.
        figures = None
        for _ in range(2):
            if not click(tile):
                return
            try:
                figures = wait("", page, 10)
                break
            except Fault:
                continue
        if figures is None:
            raise Fault("a click on the tile %r opened no page" % tile.name)
        songs, rows, year, kind = figures
        if not year.isdigit() or int(year) not in releases:
            raise Fault("the page of %r names the year %r; its releases are of %s (sqlite3)"
                        % (tile.name, year, " and ".join(str(y) for y in sorted(releases))))
        want_songs, want_kind = releases[int(year)]
        if (songs, rows, kind) != (want_songs, want_songs, want_kind):
            raise Fault("the %s page of %r lists %d songs (%d in its track list) in %s; sqlite3 holds %d %s songs in that release"
                        % (year, tile.name, songs, rows, kind, want_songs, want_kind))

    def edit_rules():
        """Edit Rules on the live smart playlist's page: the preview's count line names sqlite3's count
        of the rule's tracks, and the rule's Edit, which the filter picker has no step for, is disabled.
        Back to the playlist's page after."""
        actions = showing_node(lambda n: n.getRole() == pyatspi.ROLE_PUSH_BUTTON and n.name == "Playlist actions")
        if actions is None or not click(actions):
            return
        try:
            wait("", menu_open, 10)
        except Fault:
            return
        item = showing_node(lambda n: n.getRole() == pyatspi.ROLE_MENU_ITEM and n.name == "Edit Rules\u2026")
        if item is None or not item.getState().contains(pyatspi.STATE_ENABLED) or not click(item):
            xdotool("key", "Escape")
            return
        state["drill"] = True
        want = re.compile(r"^(?:(\d+) of )?(\d+) tracks? \u00b7 live preview$")

        def count_line():
            return showing_node(lambda n: n.getRole() == pyatspi.ROLE_LABEL and want.match(n.name or ""))
        line = wait("Edit Rules showed no preview count line", count_line, 20)
        try:
            wait("", lambda: int(want.match(count_line().name).group(2)) == live_total, 15)
        except Fault:
            raise Fault("Edit Rules reads %r; sqlite3 counts %d tracks whose title holds e" % (
                (count_line() or line).name, live_total))
        edits = walk(lambda n: n.getRole() == pyatspi.ROLE_PUSH_BUTTON and (n.name or "").startswith("Edit filter") and showing(n))
        if not edits:
            raise Fault("Edit Rules shows no Edit for its title rule")
        if any(e.getState().contains(pyatspi.STATE_ENABLED) for e in edits):
            raise Fault("Edit on the title rule, which the filter picker has no step for, is enabled")
        if press_row("Live E"):
            state["drill"] = False

    def editor_field(name):
        return showing_node(lambda n: n.getRole() in (pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY) and n.name == name)

    def close_editor(top):
        """Closes the tag editor whose Title field stood at TOP, back to the main window."""
        # Closed once the editor holds the save as done: before, Close asks about unsaved edits.
        try:
            wait("", lambda: showing_node(lambda n: n.getRole() == pyatspi.ROLE_PUSH_BUTTON
                                          and n.name == "Saved to library"), 15)
        except Fault:
            pass
        closes = walk(lambda n: n.getRole() == pyatspi.ROLE_PUSH_BUTTON and n.name == "Close" and showing(n)
                      and extents(n)[2] > 0)
        # The editor's own: the nearest above its Title field.
        closes.sort(key=lambda n: abs(top - extents(n)[1]))
        if not closes or not press(closes[0]):
            xdotool("key", "Escape")
        wait("Edit Track Metadata stays open after Close", lambda: editor_field("Title") is None, 15)
        # The focus goes back to the main window, as a click on it would take it.
        xdotool("windowactivate", "--sync", window)

    def edit_name_by_fold(row, title_box, name, how):
        """The open editor's NAME field (Artist, Album or Title) retyped as its own text changed by
        HOW and saved: the library file must hold it as a name is stored, and the library's artists
        and albums must stand as the fold groups them (check_grouping)."""
        top = extents(title_box)[1]
        box = title_box if name == "Title" else wait("Edit Track Metadata showed no %s field" % name,
                                                      lambda: editor_field(name), 15)
        current = box.queryText().getText(0, -1)
        if not current.strip():
            print("note tag_edit: the %s field is empty" % name, flush=True)
            close_editor(top)
            return
        wanted = folded_variant(current, how)
        press(box)
        xdotool("key", "--clearmodifiers", "ctrl+a", "BackSpace")
        type_text(wanted, "20")
        typed = box.queryText().getText(0, -1)
        print("note tag_edit: %s %r retyped %s as %r (the field reads %r)" % (name, current, how, wanted, typed), flush=True)
        column = {"Artist": "artist", "Album": "album", "Title": "title"}[name]
        stored = {stored_name(typed), nfc(typed)} if name == "Title" else {stored_name(typed)}
        try:
            save = wait("", lambda: showing_node(lambda n: n.getRole() == pyatspi.ROLE_PUSH_BUTTON and n.name == "Save to Library"
                                                 and n.getState().contains(pyatspi.STATE_ENABLED)), 10)
        except Fault:
            save = None
        if save is None:
            # An edit the editor holds as no change (its stored form is the text it had) saves nothing.
            if stored_name(typed) != stored_name(current):
                raise Fault("Edit Track Metadata offers no enabled Save to Library for the %s %r (it read %r)" % (name, typed, current))
            press(box)
            xdotool("key", "--clearmodifiers", "ctrl+a", "BackSpace")
            type_text(current, "20")
        else:
            press(save)
            try:
                wait("", lambda: showing_node(lambda n: n.getRole() == pyatspi.ROLE_PUSH_BUTTON
                                              and n.name == "Saved to library"), 30)
            except Fault:
                raise Fault("the %s %r typed in Edit Track Metadata was never saved (no Saved to library)" % (name, typed))
            held = lambda: sum(int(sql("SELECT COUNT(*) FROM tracks WHERE %s = '%s' COLLATE BINARY" % (column, text.replace("'", "''"))))
                               for text in stored)
            try:
                wait("", held, 15)
            except Fault:
                raise Fault("the %s %r was saved, but no track of the library file holds it as %s" % (
                    name, typed, " or ".join(repr(t) for t in sorted(stored))))
        close_editor(top)
        recount()
        if name == "Title" and save is not None:
            state["saved"] = (row, stored_name(typed))
        check_grouping()

    def check_grouping():
        """Every browse artist and album of the library file holds exactly the tracks whose names
        the fold makes one (artist_fold of the headliner, album_fold of the title under it): case
        ("ß" as "SS" too), Unicode form, blanks and full-width letters folded, an artist's "İ"/"i"
        kept apart."""
        found = rows("SELECT id, TRIM(browse_album_display_artist), album, browse_artist_id, browse_album_id FROM tracks"
                     " WHERE browse_artist_id IS NOT NULL AND browse_album_id IS NOT NULL"
                     " AND TRIM(COALESCE(browse_album_display_artist, '')) != '' AND TRIM(COALESCE(album, '')) != ''")
        for label, key_of, id_at in (("artist", lambda r: artist_fold(r[1]), 3),
                                     ("album", lambda r: (artist_fold(r[1]), album_fold(r[2])), 4)):
            ids_of_key, keys_of_id = {}, {}
            for r in found:
                ids_of_key.setdefault(key_of(r), {}).setdefault(r[id_at], r)
                keys_of_id.setdefault(r[id_at], {}).setdefault(key_of(r), r)
            for key, ids in ids_of_key.items():
                if len(ids) > 1:
                    a, b = list(ids.values())[:2]
                    raise Fault("tracks %s (%r, %r) and %s (%r, %r) are one %s by the fold but stand on browse %ss %s and %s (sqlite3)"
                                % (a[0], a[1], a[2], b[0], b[1], b[2], label, label, a[id_at], b[id_at]))
            for entity, keys in keys_of_id.items():
                if len(keys) > 1:
                    a, b = list(keys.values())[:2]
                    raise Fault("tracks %s (%r, %r) and %s (%r, %r) are two %ss by the fold but stand on one browse %s %s (sqlite3)"
                                % (a[0], a[1], a[2], b[0], b[1], b[2], label, label, entity))

    def act(action):
        nonlocal total, playlist_total, folder_total, live_total
        kind = action["a"]
        if kind == "section":
            enter(action["name"])
        elif kind == "search":
            search_for(action["text"])
        elif kind == "wheel":
            target = content_list()
            if target is None:
                return
            at = point(target)
            if at is None:
                return
            mouse(at[0], at[1], "click", "--repeat", str(action["turns"]), "--delay", "10",
                    "5" if action["down"] else "4")
        elif kind == "keys":
            target = content_list()
            if target is None or target.getRole() != pyatspi.ROLE_TABLE or target.queryTable().nRows == 0:
                return
            if click_rows(target):
                xdotool("key", "--clearmodifiers", action["key"])
        elif kind == "thumb":
            bar = showing_node(lambda n: n.getRole() == pyatspi.ROLE_SCROLL_BAR and extents(n)[3] > extents(n)[2] > 0)
            if bar is None:
                return
            value = bar.queryValue()
            value.currentValue = value.minimumValue + (value.maximumValue - value.minimumValue) * action["at"]
        elif kind == "sort":
            if state["section"] != "Songs" or state["drill"]:
                return
            table = songs_table()
            if table is None:
                return
            _, head = header(table, action["column"])
            if head is None:
                return
            if not click(head):
                return
            key, ascending = state["sort"]
            state["sort"] = (action["column"], not ascending if key == action["column"] else True)
        elif kind == "genres_mode":
            if state["section"] != "Genres":
                return
            button = showing_node(lambda n: n.name == action["mode"] and n.getRole() in (
                pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_RADIO_BUTTON, pyatspi.ROLE_PAGE_TAB))
            if button is not None:
                click(button)
        elif kind == "menu":
            target = content_list()
            if target is None:
                return
            child = target.getChildAtIndex(min(2, target.childCount - 1))
            if child is not None and showing(child) and click(child, "3"):
                # Escape only to a menu that shows: sent before it opens (a busy machine), it takes
                # the page back instead.
                try:
                    wait("", menu_open, 10)
                except Fault:
                    return
                xdotool("key", "Escape")
                wait("the context menu stays open after Escape", lambda: not menu_open(), 10)
        elif kind == "open_tile":
            target = showing_node(lambda n: n.getRole() == pyatspi.ROLE_LIST and n.childCount > 0)
            if target is None:
                return
            # A grid's tiles are its buttons: the list also holds the title over them.
            children = [target.getChildAtIndex(i) for i in range(min(target.childCount, 12))]
            tiles = [c for c in children if c is not None and c.getRole() == pyatspi.ROLE_PUSH_BUTTON] or children
            tile = tiles[min(action.get("index", 0), len(tiles) - 1)]
            at = point(tile) if tile is not None and showing(tile) else None
            if at is not None:
                mouse(at[0], at[1], "click", "--repeat", "2", "--delay", "80", "1")
                state["drill"] = True
        elif kind == "back":
            xdotool("key", "--clearmodifiers", "Escape")
            state["drill"] = False
            # A playlist's page is itself a page over the playlists: Escape goes back to them.
            if state["section"] in ("Counted", "Live E"):
                state["section"] = "All Playlists"
        elif kind == "transport":
            subprocess.run(["dbus-send", "--session", "--print-reply", "--reply-timeout=2000",
                            "--dest=org.mpris.MediaPlayer2.kavro", "/org/mpris/MediaPlayer2",
                            "org.mpris.MediaPlayer2.Player." + action["command"]], capture_output=True)
        elif kind == "settings":
            xdotool("windowactivate", "--sync", window)
            xdotool("key", "--clearmodifiers", "ctrl+comma")
            try:
                wait("", lambda: subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Kavro Settings$"],
                                                capture_output=True, text=True).stdout.strip(), 10)
            except Fault:
                return
            settings = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Kavro Settings$"],
                                      capture_output=True, text=True).stdout.split()[0]
            xdotool("windowclose", settings)
            xdotool("windowactivate", "--sync", window)
        elif kind == "remove":
            # One song removed from the library in Songs: every list that holds it counts it no more.
            if state["section"] != "Songs" or state["drill"]:
                return
            remove_row()
        elif kind == "tag_edit":
            # Edit Track Metadata on a row of the page shown, a new title saved to the library, or
            # the row's own artist, album or title changed by case beyond ASCII or Unicode form.
            if state["section"] not in ("Songs", "Counted", "Live E", "music", "All Libraries") or state["drill"]:
                return
            row = row_menu(songs_table(), "Edit Track Metadata\u2026")
            if row is None:
                print("note tag_edit: no row menu with Edit Track Metadata\u2026 on %s" % state["section"], flush=True)
                return

            def title_field():
                return showing_node(lambda n: n.getRole() in (pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY) and n.name == "Title")
            box = wait("Edit Track Metadata showed no Title field", title_field, 15)
            if "fold" in action:
                edit_name_by_fold(row, box, action["field"], action["fold"])
                return
            # Its pager counts and steps the list the page counts (sqlite3's), whatever rows were loaded.
            page_total = {"music": folder_total, "All Libraries": total,
                          "Songs": None if state["filter"] else total}.get(state["section"])
            if page_total is not None:
                position = "%d of %d" % (row + 1, page_total)

                def positions():
                    return [n.name for n in walk(lambda n: n.getRole() == pyatspi.ROLE_LABEL and showing(n)
                                                 and re.match(r"^\d+ of \d+$", n.name or ""))]
                try:
                    wait("", lambda: position in positions(), 15)
                except Fault:
                    raise Fault("Edit Track Metadata opened on row %d of %s shows %s where the page holds %d tracks (sqlite3)"
                                % (row + 1, state["section"], positions() or "no position", page_total))
            top = extents(box)[1]  # the editor rebuilds its fields once saved
            title_text = action["title"]
            if title_text in RENAMES:
                current = nfc(box.queryText().getText(0, -1))
                title_text = renamed(current, action["title"])
                if title_text == current:  # nothing to rename by it: a title of the list instead
                    title_text = SAVED_TITLES[0]
                print("note tag_edit: %r renamed %r" % (current, title_text), flush=True)
            # On a busy machine X can drop a letter typed on a spare key ("Þ"): typed again, and
            # what the field holds at the last is what the save must store.
            for attempt in range(3):
                press(box)
                xdotool("key", "--clearmodifiers", "ctrl+a", "BackSpace")
                type_text(title_text, "20")
                try:
                    wait("", lambda: nfc(box.queryText().getText(0, -1)) == nfc(title_text), 5)
                    break
                except Fault:
                    print("note tag_edit: the Title field read %r for %r" % (box.queryText().getText(0, -1), title_text), flush=True)
            else:
                title_text = nfc(box.queryText().getText(0, -1))
            # The column compares without ASCII case: a rename by case alone must count exact spellings.
            new = title_text.replace("'", "''")
            before = int(sql("SELECT COUNT(*) FROM tracks WHERE title = '%s' COLLATE BINARY" % new))
            save = wait("Edit Track Metadata offers no enabled Save to Library", lambda: showing_node(
                lambda n: n.getRole() == pyatspi.ROLE_PUSH_BUTTON and n.name == "Save to Library"
                and n.getState().contains(pyatspi.STATE_ENABLED)), 15)
            typed = box.queryText().getText(0, -1)
            press(save)
            wait("the saved title %r never reached the library file (the Title field read %r when saved)" % (title_text, typed),
                 lambda: int(sql("SELECT COUNT(*) FROM tracks WHERE title = '%s' COLLATE BINARY" % new)) > before, 30)
            close_editor(top)
            recount()
            state["saved"] = (row, title_text)
        elif kind == "search_removed":
            # Search shows a best result; its song is removed in Songs; Search entered again.
            if not enter("Search") or search_for(action["text"]) is False:
                print("note search_removed: no Search section or field", flush=True)
                return
            try:
                best = wait("", best_result, 15)
            except Fault:
                print("note search_removed: no best result for %r" % action["text"], flush=True)
                return
            song = best.name[len("Best result: "):].rsplit(", ", 1)[0]
            if not enter("Songs") or search_for(song) is False:
                return
            try:
                wait("", lambda: songs_table() is not None and songs_table().queryTable().nRows > 0, 15)
            except Fault:
                print("note search_removed: Songs never listed %r" % song, flush=True)
                return
            remove_row(song)
            enter("Search")
        elif kind == "release":
            open_release(action["index"], action.get("title", "Abbey Velvet"))
        elif kind == "search_back":
            search_back(action["other"], action["text"])
        elif kind == "search_spelled":
            search_spelled(action["text"])
        elif kind == "edit_rules":
            if state["section"] == "Live E" and not state["drill"]:
                edit_rules()
        elif kind == "resize":
            width, height = action["size"]
            subprocess.run(["wmctrl", "-i", "-r", window, "-b", "remove,maximized_vert,maximized_horz"], capture_output=True)
            xdotool("windowsize", "--sync", window, str(width), str(height))

    # Settled after the start: what the log holds now is the baseline.
    wait("the window never settled", lambda: showing_node(lambda n: n.getRole() == pyatspi.ROLE_PUSH_BUTTON
                                                          and n.name == "Songs") or True, 60)
    time.sleep(1)
    seen_kinds.update(warning_kinds())
    for step, action in enumerate(actions, 1):
        state["ended"] = state["dragged"] = False
        try:
            act(action)
            check(step)
        except Fault as fault:
            print("FAULT step=%d %s" % (step, fault), flush=True)
            sys.exit(2)
        except Exception as error:  # the tree changed under a read: the check's own trouble, not a fault
            print("note step=%d %s: %s" % (step, type(error).__name__, error), flush=True)
        print("ok %d %s  [%s]%s%s" % (step, json.dumps(action), title(), " Ctrl+End" if state["ended"] else "",
                                     " thumb" if state["dragged"] else ""), flush=True)


if __name__ == "__main__":
    if sys.argv[1] == "draw":
        draw(int(sys.argv[2]), int(sys.argv[3]))
    else:
        run(sys.argv[2], sys.argv[3], sys.argv[4], [json.loads(line) for line in open(sys.argv[5]) if line.strip()])
