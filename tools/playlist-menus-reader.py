#!/usr/bin/python3
"""Reads the running Kavro's open menus and album tiles through the accessibility bus (AT-SPI).

Usage: playlist-menus-reader.py items APP NAME   waits until a showing menu item NAME shows, then
                                                 prints the name of every showing menu item, one a
                                                 line (the open menu and its open submenus)
       playlist-menus-reader.py tile APP NAME    prints "X Y", the centre of the artwork of the
                                                 Albums tile named NAME ("title, album artist")
       playlist-menus-reader.py widest APP NAME  prints "X Y", the centre of the widest showing
                                                 node named NAME (a genre's tile in the grid)
Exits 1 with the reason on the first failed check.
"""
import functools
import sys

import pyatspi

import atspi_reader
from atspi_reader import application, extents, showing

poll = functools.partial(atspi_reader.poll, timeout=60)
walk = functools.partial(atspi_reader.walk, limit=40000)


def menu_items(app):
    return [n for n in walk(app, lambda n: n.getRole() == pyatspi.ROLE_MENU_ITEM and showing(n))]


def menu_shows(app):
    return any(node is not None and node.getRole() in (pyatspi.ROLE_POPUP_MENU, pyatspi.ROLE_MENU) and showing(node)
               for node in (app.getChildAtIndex(i) for i in range(app.childCount)))


def main():
    if len(sys.argv) != 4 or sys.argv[1] not in ("items", "tile", "widest"):
        sys.exit(__doc__)
    mode, name, wanted = sys.argv[1:]
    app = poll("no application named %r on the bus" % name, lambda: application(name))
    if mode == "items":
        shown = poll("no showing menu item %r" % wanted,
                     lambda: (lambda items: items if any(i.name == wanted for i in items) else None)(menu_items(app)))
        for item in shown:
            print(item.name)
    elif mode == "widest":
        def widest():
            found = walk(app, lambda n: n.name == wanted and showing(n) and extents(n)[2] > 0)
            return max(found, key=lambda n: extents(n)[2] * extents(n)[3]) if found else None

        print("%d %d" % atspi_reader.centre(poll("no showing node named %r" % wanted, widest)))
    else:
        def tile():
            grid = atspi_reader.find(app, lambda n: n.name == "Albums" and n.getRole() == pyatspi.ROLE_LIST)
            found = walk(grid, lambda n: n.name == wanted and showing(n)) if grid else []
            return found[0] if found else None

        # A click sent while a menu still shows only closes that menu, and one sent while the grid
        # still lays out lands where the tile no longer stands: the place is read once no menu
        # shows and the tile stood there on two looks in a row.
        seen = {}

        def placed():
            node = None if menu_shows(app) else tile()
            at = tuple(extents(node)) if node is not None else None
            if at is None or at[2] <= 0 or seen.get("at") != at:
                seen["at"] = at
                return None
            return at

        x, y, width, _ = poll("no showing Albums tile %r with no menu open" % wanted, placed)
        print("%d %d" % (x + width // 2, y + width // 2))


main()
