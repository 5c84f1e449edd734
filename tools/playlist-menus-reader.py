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

        x, y, width, _ = extents(poll("no showing Albums tile %r" % wanted, tile))
        print("%d %d" % (x + width // 2, y + width // 2))


main()
