#!/usr/bin/python3
"""Reads the running Kavro's "Metadata Review" window (and the main window's menu bar) through the
accessibility bus (AT-SPI).

Usage: metadata-review-reader.py menu APP NAME     prints "X Y", the centre of the menu bar's entry NAME
       metadata-review-reader.py named APP NAME    the same for the showing node NAME (a menu item, a
                                                   control)
       metadata-review-reader.py button APP NAME   the same for the showing, enabled button NAME
       metadata-review-reader.py row APP PREFIX    the same for the first showing findings row whose
                                                   name starts with PREFIX
       metadata-review-reader.py selected APP PREFIX   the same once such a row is selected
Exits 1 with the reason on the first failed check.
"""
import functools
import sys

import pyatspi

import atspi_reader
from atspi_reader import application, extents, fail, showing

poll = functools.partial(atspi_reader.poll, timeout=120)
walk = functools.partial(atspi_reader.walk, limit=60000)


def centre(node):
    x, y, w, h = extents(node)
    return "%d %d" % (x + w // 2, y + h // 2)


def main():
    mode, name, wanted = sys.argv[1], sys.argv[2], sys.argv[3]
    app = poll("no application named %r on the bus" % name, lambda: application(name))
    if mode == "menu":
        match = lambda n: (n.name == wanted and n.getRole() in (pyatspi.ROLE_MENU, pyatspi.ROLE_MENU_ITEM) and showing(n)
                           and n.parent is not None and n.parent.getRole() == pyatspi.ROLE_MENU_BAR)
    elif mode == "named":
        match = lambda n: n.name == wanted and showing(n) and extents(n)[2] > 0
    elif mode == "button":
        match = lambda n: (n.name == wanted and n.getRole() == pyatspi.ROLE_PUSH_BUTTON and showing(n)
                           and n.getState().contains(pyatspi.STATE_ENABLED))
    elif mode in ("row", "selected"):
        match = lambda n: (n.getRole() == pyatspi.ROLE_LIST_ITEM and (n.name or "").startswith(wanted) and showing(n)
                           and extents(n)[2] > 0
                           and (mode == "row" or n.getState().contains(pyatspi.STATE_SELECTED)))
    else:
        fail("unknown mode " + mode)

    def find():
        found = walk(app, match)
        return found[0] if found else None
    node = poll("no showing control for %r" % sys.argv[1:], find)
    print(centre(node))


main()
