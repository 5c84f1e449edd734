#!/usr/bin/python3
"""Reads the running Kavro's Playlists surface through the accessibility bus (AT-SPI).

Usage: playlists-reader.py open APP SECTION     presses the sidebar row SECTION and waits until it
                                                  reads as selected
       playlists-reader.py button APP NAME       prints "X Y", the centre of the showing button NAME
                                                  furthest right (the surface's, not the sidebar's)
       playlists-reader.py topbutton APP NAME    prints "X Y", the centre of the showing button NAME
                                                  nearest the top (a page's, not the bar's)
       playlists-reader.py selected APP SECTION  waits until the sidebar row SECTION reads as selected
       playlists-reader.py menuitem APP NAME     prints "X Y", the centre of the showing menu item NAME
       playlists-reader.py field APP NAME        prints "X Y", the centre of the showing text field NAME
       playlists-reader.py label APP REGEX       prints the text of the first showing label matching
                                                  REGEX (the whole text)
Exits 1 with the reason on the first failed check.
"""
import functools
import re
import sys
import time

import pyatspi

import atspi_reader
from atspi_reader import application, extents, fail, showing

poll = functools.partial(atspi_reader.poll, timeout=60)
walk = functools.partial(atspi_reader.walk, limit=40000)


def sidebar_row(app, section):
    # Navigation rows read as buttons, library and playlist rows as list items.
    rows = walk(app, lambda n: n.name == section and n.getRole() in (pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_LIST_ITEM))
    return rows[0] if rows else None


def open_section(app, section):
    row = poll("no sidebar button named %r" % section, lambda: sidebar_row(app, section))
    action = row.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    if "Press" not in names:
        fail("the %s row has no Press action" % section)
    action.doAction(names.index("Press"))
    poll("pressing %s did not select the row" % section,
         lambda: sidebar_row(app, section).getState().contains(pyatspi.STATE_SELECTED))
    print("%s selected" % section)


def furthest(app, name, roles, key, on_screen=False):
    def find():
        found = walk(app, lambda n: n.name == name and n.getRole() in roles and showing(n) and extents(n)[2] > 0
                     and (not on_screen or min(extents(n)[:2]) >= 0))
        return key(found) if found else None
    return find


def rightmost(app, name, roles):
    return furthest(app, name, roles, lambda found: max(found, key=lambda n: extents(n)[0]))


def topmost(app, name, roles):
    # A page's button read before its page is placed sits above the screen (the check clicked 0,0),
    # and would always be the topmost.
    return furthest(app, name, roles, lambda found: min(found, key=lambda n: extents(n)[1]), on_screen=True)


def placed_centre(find):
    """The centre of the node FIND gives, once its rectangle has stayed put for a third of a second:
    one read of a page still being laid out gave a place the button then left (0,0, or where the
    header first stood), and the check clicked there on two busy cores."""
    seen = {"at": None, "since": 0.0}

    def probe():
        node = find()
        placed = None
        if node is not None:
            x, y, width, height = extents(node)
            if width > 0 and height > 0 and min(x, y) >= 0:
                placed = (x, y, width, height)
        now = time.monotonic()
        if placed != seen["at"]:
            seen["at"], seen["since"] = placed, now
            return None
        if placed is None or now - seen["since"] < 0.3:
            return None
        x, y, width, height = placed
        return (x + width // 2, y + height // 2)
    return probe


BUTTONS = (pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_BUTTON_MENU if hasattr(pyatspi, "ROLE_BUTTON_MENU") else -1)


def main():
    mode, name = sys.argv[1], sys.argv[2]
    app = poll("no application named %r on the bus" % name, lambda: application(name))
    if mode == "open":
        open_section(app, sys.argv[3])
    elif mode in ("button", "topbutton"):
        pick = rightmost if mode == "button" else topmost
        print("%d %d" % poll("no showing button %r" % sys.argv[3], placed_centre(pick(app, sys.argv[3], BUTTONS))))
    elif mode == "selected":
        def selected():
            row = sidebar_row(app, sys.argv[3])
            return row and row.getState().contains(pyatspi.STATE_SELECTED)
        poll("the sidebar row %s never read as selected" % sys.argv[3], selected)
        print("%s selected" % sys.argv[3])
    elif mode == "menuitem":
        print("%d %d" % poll("no showing menu item %r" % sys.argv[3],
                             placed_centre(rightmost(app, sys.argv[3], (pyatspi.ROLE_MENU_ITEM,)))))
    elif mode == "field":
        roles = (pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY)
        print("%d %d" % poll("no showing text field %r" % sys.argv[3], placed_centre(rightmost(app, sys.argv[3], roles))))
    elif mode == "label":
        pattern = re.compile(sys.argv[3])

        def find():
            found = walk(app, lambda n: n.getRole() == pyatspi.ROLE_LABEL and showing(n) and pattern.fullmatch(n.name or ""))
            return found[0] if found else None
        node = poll("no showing label matching %r" % sys.argv[3], find)
        print(node.name)
    else:
        fail("unknown mode " + mode)


main()
