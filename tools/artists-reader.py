#!/usr/bin/python3
"""Reads the running Kavro's Artists grid through the accessibility bus (AT-SPI, via pyatspi).

Usage: artists-reader.py open APP                    presses the sidebar's Artists row and waits until
                                                     it reads as selected
       artists-reader.py first-row APP COUNT NAMES...  waits until the artist tiles (buttons named after
                                                     the NAMES) of the top row in view, those sharing
                                                     the smallest y, are exactly COUNT; prints them
Exits 1 with the reason on the first failed check.
"""
import sys

import pyatspi

from atspi_reader import application, fail, poll, showing, walk


def artists_row(app):
    rows = walk(app, lambda n: n.name == "Artists" and n.getRole() == pyatspi.ROLE_PUSH_BUTTON)
    return rows[0] if rows else None


def open_artists(app):
    row = poll("no sidebar button named \"Artists\"", lambda: artists_row(app))
    action = row.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    if "Press" not in names:
        fail("the Artists row has no Press action")
    action.doAction(names.index("Press"))
    poll("pressing Artists did not select the row",
         lambda: artists_row(app).getState().contains(pyatspi.STATE_SELECTED))
    print("Artists selected")


def first_row(app, names):
    """The showing artist tiles whose top is the smallest, as (name, x, y, width)."""
    tiles = []
    for node in walk(app, lambda n: n.name in names and n.getRole() == pyatspi.ROLE_PUSH_BUTTON and showing(n)):
        x, y, width, _ = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        tiles.append((node.name, x, y, width))
    if not tiles:
        return []
    top = min(t[2] for t in tiles)
    return sorted((t for t in tiles if t[2] == top), key=lambda t: t[1])


def check_first_row(app, count, names):
    seen = []

    def matches():
        seen[:] = first_row(app, names)
        return len(seen) == count

    poll("the first row never held %d tiles" % count, matches, on_fail=lambda: print("first row: %s" % seen))
    print("first row: %d tiles: %s" % (len(seen), ", ".join("%s at x=%d y=%d w=%d" % t for t in seen)))


def main():
    mode, name = sys.argv[1], sys.argv[2]
    app = poll("no application named %r on the bus" % name, lambda: application(name))
    if mode == "open":
        open_artists(app)
    elif mode == "first-row":
        check_first_row(app, int(sys.argv[3]), set(sys.argv[4:]))
    else:
        fail("unknown mode " + mode)


main()
