#!/usr/bin/python3
"""Reads the running Kavro's damaged-library card and its Albums grid through the accessibility bus
(AT-SPI).

Usage: library-recovery-reader.py damaged APP     waits for the card that says the library is damaged
                                                  (its heading and its sentence); prints "X Y", the
                                                  centre of its "Recover Library" button, the
                                                  sentence, and the interrupted-recovery notice if shown
       library-recovery-reader.py recovered APP   waits for the card's outcome; prints "X Y" of its
                                                  OK button, the outcome sentence, a "folder: …" line
                                                  per folder made again and "locate buttons: N"
       library-recovery-reader.py refused APP     waits for the card to say that another program has the
                                                  file open; prints "X Y" of Recover Library, offered
                                                  again, and that sentence
       library-recovery-reader.py albums APP      opens Albums; prints the tiles' names, one a line
       library-recovery-reader.py songs APP [N]   opens Songs; once its table has N rows (any, without
                                                  N), prints every row's title, one a line
       library-recovery-reader.py stars APP N     opens Songs; prints "X Y TITLE" of the fifth star of
                                                  each of its first N rows
Exits 1 with the reason on the first failed check.
"""
import functools
import sys

import pyatspi

import atspi_reader
from atspi_reader import application, fail, find, showing

poll = functools.partial(atspi_reader.poll, timeout=60)


def centre(node):
    x, y, width, height = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return x + width // 2, y + height // 2


def showing_node(app, match):
    return find(app, lambda n: match(n) and showing(n), limit=40000)


def label(app, predicate):
    return showing_node(app, lambda n: n.getRole() == pyatspi.ROLE_LABEL and predicate(n.name or ""))


def button(app, name):
    return showing_node(app, lambda n: n.getRole() == pyatspi.ROLE_PUSH_BUTTON and n.name == name)


def damaged(app):
    poll("no card heading says the library database is damaged",
         lambda: label(app, lambda text: text == "Your library database is damaged"))
    sentence = poll("no sentence explains the damage",
                    lambda: label(app, lambda text: "because the file is damaged" in text))
    found = poll("no Recover Library button", lambda: button(app, "Recover Library"))
    print("%d %d" % centre(found))
    print(sentence.name)
    notice = label(app, lambda text: text.startswith("The last recovery was interrupted"))
    if notice:
        print(notice.name)


def refused(app):
    sentence = poll("the card never said why the recovery was refused",
                    lambda: label(app, lambda text: text.startswith("Another program has Kavro’s library file open")))
    found = poll("no Recover Library button", lambda: button(app, "Recover Library"))
    poll("Recover Library is not offered again", lambda: found.getState().contains(pyatspi.STATE_ENABLED) or None)
    print("%d %d" % centre(found))
    print(sentence.name.split("\n")[0])


def find_all(app, match):
    return atspi_reader.walk(app, match, limit=40000)


def recovered(app):
    poll("the card never showed the recovery's outcome", lambda: label(app, lambda text: text == "Library recovered"),
         timeout=120)
    found = poll("no OK button on the outcome", lambda: button(app, "OK"))
    print("%d %d" % centre(found))
    print(label(app, lambda text: "has been replaced" in text).name)
    # Each folder made again, with its place and a Locate Folder… button.
    places = find_all(app, lambda n: n.getRole() == pyatspi.ROLE_LABEL and showing(n) and (n.name or "").startswith("“")
                      and " at /" in (n.name or ""))
    locates = find_all(app, lambda n: n.getRole() == pyatspi.ROLE_PUSH_BUTTON and showing(n) and n.name == "Locate Folder…")
    for place in places:
        print("folder: " + place.name)
    print("locate buttons: %d" % len(locates))


def albums_row(app):
    return find(app, lambda n: n.name == "Albums" and n.getRole() == pyatspi.ROLE_PUSH_BUTTON, limit=40000)


def albums(app):
    row = poll("no sidebar button named \"Albums\"", lambda: albums_row(app))
    action = row.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    if "Press" not in names:
        fail("the Albums row has no Press action")
    action.doAction(names.index("Press"))

    def tiles():
        grid = find(app, lambda n: n.name == "Albums" and n.getRole() == pyatspi.ROLE_LIST, limit=40000)
        children = [grid.getChildAtIndex(i) for i in range(grid.childCount)] if grid else []
        return [c.name for c in children if c is not None and c.getRole() == pyatspi.ROLE_PUSH_BUTTON]

    for name in poll("the Albums grid shows no tiles", tiles):
        print(name)


def press_sidebar(app, name):
    row = poll("no sidebar button named %r" % name,
               lambda: find(app, lambda n: n.name == name and n.getRole() == pyatspi.ROLE_PUSH_BUTTON, limit=40000))
    action = row.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    if "Press" not in names:
        fail("the %s row has no Press action" % name)
    action.doAction(names.index("Press"))


def songs_table(app, rows):
    def match(node):
        if node.getRole() != pyatspi.ROLE_TABLE or not showing(node):
            return False
        table = node.queryTable()
        return "Title" in headers(table) and (table.nRows == rows if rows is not None else table.nRows > 0)
    press_sidebar(app, "Songs")
    return poll("Songs shows no table with %s rows" % ("any" if rows is None else rows),
                lambda: find(app, match, limit=40000)).queryTable()


def headers(table):
    return [table.getColumnHeader(c).name if table.getColumnHeader(c) else "" for c in range(table.nColumns)]


def songs(app, rows=None):
    table = songs_table(app, None if rows is None else int(rows))
    title = headers(table).index("Title")
    for (name,) in atspi_reader.settled_cells(table, range(table.nRows), [title]):
        print(name)


# The trailing edge of the Rating cell: 4 points of padding, then the 14-point fifth star.
STAR_PADDING, STAR = 4, 14


def stars(app, rows):
    table = songs_table(app, None)
    columns = headers(table)
    for r in range(min(int(rows), table.nRows)):
        x, y, width, height = table.getAccessibleAt(r, columns.index("Rating")).queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        print("%d %d %s" % (x + width - STAR_PADDING - STAR // 2, y + height // 2, table.getAccessibleAt(r, columns.index("Title")).name))


def main():
    mode, name, extra = sys.argv[1], sys.argv[2], sys.argv[3:]
    app = poll("no application named %r on the bus" % name, lambda: application(name))
    modes = {"damaged": damaged, "refused": refused, "recovered": recovered, "albums": albums, "songs": songs, "stars": stars}
    modes.get(mode, lambda *_: fail("unknown mode " + mode))(app, *extra)


if __name__ == "__main__":
    main()
