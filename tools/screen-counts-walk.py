#!/usr/bin/python3
"""Walks the running Kavro's surfaces for tools/check-screen-counts.sh and compares every count and
duration they show with what sqlite3 reads from the library file: the window title (xdotool
getwindowname) and, over the accessibility bus (AT-SPI), Home's summary, the headlines, the album,
artist, genre and playlist pages, the search's album cards and the tag editor's pager, in these
states: after the load, after Ctrl+End, after a sort, after a filter (one matching nothing too) and
with a Songs filter in force seen from Home. Sections are opened with the sidebar rows' press
actions; filters are typed and rows clicked with xdotool.

Usage: screen-counts-walk.py DATABASE WINDOW SEED ALBUMS_FILE
ALBUMS_FILE holds the lines make-count-library.py printed ("ROLE ARTIST|ALBUM"). Each figure prints
"ok SURFACE STATE TEXT"; a mismatch prints "MISMATCH surface=… state=… shown=… sqlite3=… seed=…",
and the walk goes on; it exits 1 when any figure was wrong or a surface could not be reached.
"""
import functools
import re
import subprocess
import sys
import time

import pyatspi

import atspi_reader
from atspi_reader import application, centre, extents, showing

DATABASE, WINDOW, SEED, ALBUMS_FILE = sys.argv[1:5]
# A figure may take this long to come after its state is reached (a busy machine's page reads).
LIMIT = 45
# Once its surface has settled, a figure that stays other than sqlite3's this long is wrong.
STABLE = 4
poll = functools.partial(atspi_reader.poll, timeout=60)
LISTS = (pyatspi.ROLE_TABLE, pyatspi.ROLE_LIST, pyatspi.ROLE_TREE_TABLE, pyatspi.ROLE_TREE)
mismatches = []


# ---- What sqlite3 reads ----

def sql(query, *args):
    """One value (or row, '|'-joined) per line, as the sqlite3 shell prints them; text arguments are
    bound as parameters."""
    commands = [".timeout 10000"]
    for i, arg in enumerate(args):
        commands.append(".parameter set ?%d %s" % (i + 1, "'" + str(arg).replace("'", "''") + "'"))
    out = subprocess.run(["sqlite3", "-batch", DATABASE], input="\n".join(commands + [query + ";"]) + "\n",
                         capture_output=True, text=True, check=True).stdout
    return out.strip()


def number(query, *args):
    value = sql(query, *args)
    return float(value) if value else 0.0


def phrase(n, one, many):
    return "1 " + one if n == 1 else "%d %s" % (n, many)


def duration(seconds):
    """The human duration every count line uses: to the nearest minute, hours from 60 minutes on."""
    if seconds <= 0:
        return "0 min"
    total = int(seconds + 0.5)
    minutes = (total + 30) // 60
    if minutes == 0:
        return "< 1 min"
    if minutes < 60:
        return "%d min" % minutes
    hours, minutes = minutes // 60, minutes % 60
    return "%d h" % hours if minutes == 0 else "%d h %d min" % (hours, minutes)


def tracks_line(where="1", *args):
    """The count and length of the tracks matching WHERE, as a title says them."""
    count = int(number("SELECT COUNT(*) FROM tracks WHERE " + where, *args))
    seconds = number("SELECT TOTAL(duration_seconds) FROM tracks WHERE " + where, *args)
    return count, seconds, "%s · %s" % (phrase(count, "track", "tracks"), duration(seconds))


# ---- What the window shows ----

def title():
    result = subprocess.run(["xdotool", "getwindowname", WINDOW], capture_output=True, text=True)
    name = result.stdout.strip()
    return name.split(" \u2014 ", 1)[1] if " \u2014 " in name else name


def xdotool(*arguments):
    subprocess.run(["xdotool", *arguments], check=True)


def click(node, button="1", at=None):
    x, y = at or centre(node)
    xdotool("mousemove", "--sync", str(x), str(y), "click", button)


def walk(root, match, descend_lists=False):
    return atspi_reader.walk(root, match, limit=40000,
                             descend=lambda n: descend_lists or n.getRole() not in LISTS)


def showing_node(root, match, descend_lists=False):
    found = walk(root, lambda n: match(n) and showing(n) and extents(n)[2] > 0, descend_lists)
    return found[0] if found else None


def label(pattern):
    """The text of the first showing label that matches the whole pattern."""
    regex = re.compile(pattern)

    def read():
        node = showing_node(app, lambda n: n.getRole() == pyatspi.ROLE_LABEL and regex.fullmatch(n.name or ""))
        return node.name if node else None
    return read


def press(name, roles=(pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_LIST_ITEM)):
    """Presses the sidebar row NAME and waits until it reads as selected."""
    def row():
        rows = walk(app, lambda n: n.name == name and n.getRole() in roles)
        return rows[0] if rows else None
    node = poll("no sidebar row %r" % name, row)
    action = node.queryAction()
    action.doAction([action.getName(i) for i in range(action.nActions)].index("Press"))
    poll("pressing %r did not select the row" % name, lambda: row().getState().contains(pyatspi.STATE_SELECTED))


def type_into(prompt, text):
    """Clicks the showing search field PROMPT, empties it and types TEXT."""
    field = poll("no showing field %r" % prompt, lambda: showing_node(
        app, lambda n: n.getRole() in (pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY) and prompt in (n.name, n.description)))
    click(field)
    poll("the field %r took no focus" % prompt, lambda: field.getState().contains(pyatspi.STATE_FOCUSED))
    xdotool("key", "--clearmodifiers", "ctrl+a", "BackSpace")
    if text:
        xdotool("type", "--delay", "40", text)

    def typed():
        content = field.queryText()
        return content.getText(0, content.characterCount) == text
    poll("the field %r did not take %r" % (prompt, text), typed)


# ---- The comparison ----

def expect(surface, state, read, want, ready=lambda: True):
    """Waits until read() gives want; reports a mismatch once the surface is ready and read() has
    stayed other than want for STABLE seconds, or after LIMIT."""
    start = time.monotonic()
    last, since = object(), start
    while True:
        try:
            got = read()
        except Exception:  # the tree changed under the read
            got = None
        now = time.monotonic()
        if got == want:
            print("ok  %-14s %-34s %s" % (surface, state, got), flush=True)
            return
        if got != last:
            last, since = got, now
        try:
            settled = got is not None and ready() and now - since >= STABLE
        except Exception:
            settled = False
        if settled or now - start > LIMIT:
            print("MISMATCH surface=%s state=%s shown=%r sqlite3=%r seed=%s" % (surface, state, got, want, SEED), flush=True)
            mismatches.append(surface)
            return
        time.sleep(0.2)


def songs_table():
    return showing_node(app, lambda n: n.getRole() == pyatspi.ROLE_TABLE and n.queryTable().nColumns > 3
                        and "Title" in headers(n.queryTable()))


def headers(table):
    return [table.getColumnHeader(c).name if table.getColumnHeader(c) else "" for c in range(table.nColumns)]


def cell(table_node, row, column):
    table = table_node.queryTable()
    return table.getAccessibleAt(row, headers(table).index(column))


def tiles(list_name):
    grid = showing_node(app, lambda n: n.getRole() == pyatspi.ROLE_LIST and n.name == list_name)
    return [grid.getChildAtIndex(i) for i in range(grid.childCount)] if grid else []


# ---- The walk ----

albums = dict(line.split(" ", 1) for line in open(ALBUMS_FILE).read().splitlines())
app = poll("no application named Kavro on the accessibility bus", lambda: application("Kavro"))
total, total_seconds, songs_line = tracks_line()
album_count = int(number("SELECT COUNT(DISTINCT json_extract(canonical_tags, '$.album_artist') || '|' || album) FROM tracks"))
folder_count = int(number("SELECT COUNT(*) FROM library_folders"))
home_title = "%s · %s" % (phrase(total, "track", "tracks"), phrase(album_count, "album", "albums"))
home_summary = "%s · %s" % (home_title, phrase(folder_count, "folder", "folders"))
print("library: %s; %s" % (songs_line, home_summary), flush=True)

# Home after the load.
press("Home")
summary = label(r"\d+ tracks? · .*")
expect("title", "Home after load", title, home_title, lambda: summary())
expect("Home summary", "after load", summary, home_summary)

# Songs after the load: the whole list counted and timed.
press("Songs")
has_rows = lambda: songs_table() is not None and songs_table().queryTable().nRows > 0
expect("title", "Songs after load", title, songs_line, has_rows)
expect("Songs headline", "after load", label(r"\d+ songs?"), phrase(total, "song", "songs"), has_rows)

# Ctrl+End reaches the list's last row, not the last one loaded; the title stays the whole list's.
table = poll("Songs shows no table with rows", lambda: songs_table() if has_rows() else None)
click(cell(table, 0, "Title"))
xdotool("key", "--clearmodifiers", "ctrl+End")


def last_row():
    """The rows the table holds, and whether its last one is in view."""
    node = songs_table()
    if node is None:
        return None
    t = node.queryTable()
    last = t.getAccessibleAt(t.nRows - 1, 1) if t.nRows else None
    return "%d rows, the last %s" % (t.nRows, "in view" if last is not None and showing(last) else "out of view")


expect("Songs table", "after Ctrl+End", last_row, "%d rows, the last in view" % total,
       lambda: songs_table().queryTable().nRows == total)
expect("title", "Songs after Ctrl+End", title, songs_line)

# A sort by Time reads the list again: the same count and length.
table = songs_table()
click(poll("the table has no Time header", lambda: next(
    (table.queryTable().getColumnHeader(c) for c in range(table.queryTable().nColumns)
     if table.queryTable().getColumnHeader(c) and table.queryTable().getColumnHeader(c).name == "Duration"), None)))
shortest = int(number("SELECT MIN(duration_seconds) FROM tracks") + 0.5)
first_time = "%d:%02d" % (shortest // 60, shortest % 60)
sorted_by_time = lambda: songs_table() is not None and cell(songs_table(), 0, "Duration").name == first_time
expect("title", "Songs sorted by Time", title, songs_line, sorted_by_time)

# The tag editor opened on the second row pages through every row of the table (one page loaded).
xdotool("key", "--clearmodifiers", "ctrl+Home")
row2 = poll("the second row of the sorted table is not in view", lambda: next(
    (c for c in [cell(songs_table(), 1, "Title")] if sorted_by_time() and showing(c)), None))
click(row2, "3")
item = poll("a right click on a row opened no \"Edit Track Metadata…\"", lambda: showing_node(
    app, lambda n: n.getRole() == pyatspi.ROLE_MENU_ITEM and n.name == "Edit Track Metadata\u2026"),
    on_fail=lambda: [print(app.getChildAtIndex(i).getRoleName(), repr(app.getChildAtIndex(i).name),
                           [c.name for c in walk(app.getChildAtIndex(i), lambda n: n.getRole() == pyatspi.ROLE_MENU_ITEM)])
                     for i in range(app.childCount)])
click(item)
sheet = lambda: showing_node(app, lambda n: n.getRole() == pyatspi.ROLE_DIALOG and n.name == "Edit Track Metadata")
poll("no tag editor opened", sheet)
pager = label(r"\d+ of \d+")
expect("editor pager", "opened on row 2 of Songs", pager, "2 of %d" % total, lambda: pager())
click(poll("the editor has no Next track", lambda: showing_node(
    sheet(), lambda n: n.getRole() == pyatspi.ROLE_PUSH_BUTTON and n.name == "Next track")))
expect("editor pager", "after Next track", pager, "3 of %d" % total, lambda: pager())
xdotool("key", "Escape")
poll("Escape did not close the tag editor", lambda: sheet() is None)


# A filter: the title counts and times what it leaves.
zephyrine = "artist LIKE 'Zephyrine %'"
z_count, z_seconds, z_line = tracks_line(zephyrine)
type_into("Search in Songs", "Zephyrine")
expect("title", "Songs filtered 'Zephyrine'", title, z_line, lambda: label(r"\d+ songs?")() != phrase(total, "song", "songs"))
expect("Songs headline", "filtered 'Zephyrine'", label(r"\d+ songs?"), phrase(z_count, "song", "songs"),
       lambda: label(r"\d+ songs?")() != phrase(total, "song", "songs"))

# Home with that filter in force counts the library.
press("Home")
expect("title", "Home with a Songs filter", title, home_title, lambda: summary())
expect("Home summary", "with a Songs filter", summary, home_summary)

# Albums: the title follows the grid's filter, down to none.
press("Albums")
grid_shown = lambda: bool(tiles("Albums"))
expect("title", "Albums after load", title, phrase(album_count, "album", "albums"), grid_shown)
type_into("Search in Albums", "Xylqz")
no_match = label(r"No matching albums")
expect("title", "Albums filtered to none", title, "0 albums", lambda: no_match())


def open_album(word, role):
    """Filters Albums to the one album holding WORD, opens its page and checks the page's figures."""
    artist, album = albums[role].split("|", 1)
    type_into("Search in Albums", word)
    tile = poll("no album tile for %r" % album, lambda: next(
        (t for t in tiles("Albums") if t.name.startswith(album + ", ")), None))
    expect("title", "Albums filtered %r" % word, title, "1 album", lambda: len(tiles("Albums")) == 1)
    x, y, width, _ = extents(tile)
    click(tile, at=(x + width // 2, y + width // 2))
    where = "album = ? AND json_extract(canonical_tags, '$.album_artist') = ?"
    # One copy of each song: the one the page plays (the FLAC of a song kept as FLAC and MP3).
    copies = where + " AND (path LIKE '%.flac' OR NOT EXISTS (SELECT 1 FROM tracks AS t2 WHERE t2.album = tracks.album" \
        " AND t2.track_number = tracks.track_number AND t2.path LIKE '%.flac'))"
    count, seconds, line = tracks_line(copies, album, artist)
    page = label(r"\d+ songs? · .*")
    expect("album page", "%s opened" % role, page, "%s · %s" % (phrase(count, "song", "songs"), duration(seconds)),
           lambda: page())
    expect("title", "album page %s" % role, title, line, lambda: page())
    xdotool("key", "Escape")
    poll("Escape did not leave the album page", lambda: page() is None)


open_album("Obsidian", "obsidian")
open_album("Twofold", "two-formats")
type_into("Search in Albums", "")

# Artists: the headline and the title follow the filter; an artist's page counts the artist's tracks.
artist_count = int(number("SELECT COUNT(DISTINCT json_extract(canonical_tags, '$.album_artist')) FROM tracks"))
press("Artists")
headline = label(r"\d+ artists?")
expect("Artists headline", "after load", headline, phrase(artist_count, "artist", "artists"))
expect("title", "Artists after load", title, phrase(artist_count, "artist", "artists"), lambda: headline())
type_into("Search in Artists", "Zephyrine")
expect("Artists headline", "filtered 'Zephyrine'", headline, "1 artist",
       lambda: headline() != phrase(artist_count, "artist", "artists"))
expect("title", "Artists filtered 'Zephyrine'", title, "1 artist", lambda: headline() == "1 artist")
zephyrine_tile = poll("no Zephyrine tile", lambda: showing_node(
    app, lambda n: n.getRole() == pyatspi.ROLE_PUSH_BUTTON and (n.name or "").startswith("Zephyrine "), True))
click(zephyrine_tile)
z_headliner = "json_extract(canonical_tags, '$.album_artist') LIKE 'Zephyrine %'"
z_albums = int(number("SELECT COUNT(DISTINCT album) FROM tracks WHERE " + z_headliner))
z_page_count, z_page_seconds, z_page_line = tracks_line(z_headliner)
artist_page = label(r"\d+ albums? · \d+ songs? · .*")
expect("artist page", "Zephyrine's", artist_page, "%s · %s · %s" % (
    phrase(z_albums, "album", "albums"), phrase(z_page_count, "song", "songs"), duration(z_page_seconds)), lambda: artist_page())
expect("title", "Zephyrine's page", title, z_page_line, lambda: artist_page())
xdotool("key", "Escape")
poll("Escape did not leave the artist page", headline)
type_into("Search in Artists", "")

# Genres: each tile counts its genre's tracks; the title follows the filter; a genre's page counts
# its albums and tracks.
genre_count = int(number("SELECT COUNT(DISTINCT genre) FROM tracks"))
press("Genres")
genre_tile = lambda name: showing_node(app, lambda n: n.getRole() == pyatspi.ROLE_PUSH_BUTTON and n.name == name
                                       and re.fullmatch(r"\d+ tracks?", n.description or ""))
expect("title", "Genres after load", title, phrase(genre_count, "genre", "genres"), lambda: genre_tile("Shoegaze"))
for name in sql("SELECT DISTINCT genre FROM tracks ORDER BY genre").splitlines():
    count = int(number("SELECT COUNT(*) FROM tracks WHERE genre = ?", name))
    expect("genre tile", name, lambda: genre_tile(name) and genre_tile(name).description, phrase(count, "track", "tracks"))
click(poll("no Shoegaze tile", lambda: genre_tile("Shoegaze")))
genre_albums = int(number("SELECT COUNT(DISTINCT album) FROM tracks WHERE genre = 'Shoegaze'"))
genre_tracks = int(number("SELECT COUNT(*) FROM tracks WHERE genre = 'Shoegaze'"))
expect("title", "Shoegaze's page", title, "%s · %s" % (phrase(genre_albums, "album", "albums"), phrase(genre_tracks, "track", "tracks")),
       lambda: title() != phrase(genre_count, "genre", "genres"))
xdotool("key", "Escape")
poll("Escape did not leave the genre page", lambda: genre_tile("Shoegaze"))
# Typed into, Genres shows its list beside the albums: the title counts the genres listed.
type_into("Search in Genres", "Shoegaze")
genre_list = lambda: showing_node(app, lambda n: n.getRole() in LISTS and n.name == "Genres")
expect("title", "Genres filtered 'Shoegaze'", title, "1 genre", lambda: genre_list() and genre_list().childCount == 1)
type_into("Search in Genres", "")

# The library's own view of a folder: the same list, counted and timed whole.
folder = sql("SELECT label FROM library_folders WHERE label != 'Kavro Library' ORDER BY id LIMIT 1")
press(folder)
# Until its read lands the folder counts nothing.
expect("title", "library folder %r" % folder, title, songs_line, lambda: not title().startswith("0 tracks"))

# Playlists: the section counts them, a playlist's page its entries.
entries = "id IN (SELECT track_id FROM playlist_tracks JOIN playlists ON playlists.id = playlist_id" \
          " WHERE playlists.name = 'Counted')"
entry_count, _, entries_line = tracks_line(entries)
press("All Playlists")
card = lambda: showing_node(app, lambda n: n.getRole() == pyatspi.ROLE_PUSH_BUTTON and n.name == "Counted")
expect("title", "Playlists", title, phrase(int(number("SELECT COUNT(*) FROM playlists")), "playlist", "playlists"), card)
expect("playlist card", "Counted", lambda: card() and card().description, phrase(entry_count, "track", "tracks"))
press("Counted")
expect("title", "playlist 'Counted'", title, entries_line, label(phrase(entry_count, "track", "tracks")))

# Search: an album card counts the album, not the matches of the search.
artist, album = albums["quasar"].split("|", 1)
click(poll("no sidebar button Search", lambda: showing_node(
    app, lambda n: n.getRole() == pyatspi.ROLE_PUSH_BUTTON and n.name == "Search")))
type_into("Search your library", "Quasar")
card = lambda: showing_node(app, lambda n: n.name == album and (n.description or "").startswith(artist + " · "))
album_tracks = int(number("SELECT COUNT(*) FROM tracks WHERE album = ?", album))
expect("search card", "'Quasar'", lambda: card() and card().description, "%s · %s" % (artist, phrase(album_tracks, "track", "tracks")),
       lambda: card())

if mismatches:
    print("%d figure(s) differ from sqlite3: %s (seed %s)" % (len(mismatches), ", ".join(mismatches), SEED))
    sys.exit(1)
print("every figure equals sqlite3's (seed %s)" % SEED)
