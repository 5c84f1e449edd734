#!/usr/bin/python3
"""Finds where to click in the running Kavro through the accessibility bus (AT-SPI) for the library
files check.

Usage: library-files-reader.py row APP NAME        prints "X Y", the centre of the sidebar row NAME
       library-files-reader.py tile APP TITLE      prints "X Y", the centre of the album tile whose
                                                   name begins with TITLE
       library-files-reader.py menuitem APP NAME   prints "X Y", the centre of the showing menu item NAME
       library-files-reader.py button APP NAME     prints "X Y", the centre of the showing button NAME
                                                   (a push, toggle or radio button or check box: a settings tab too)
       library-files-reader.py checkbox APP NAME   prints "checked" or "unchecked" for the check box NAME,
                                                   then "X Y", its centre
       library-files-reader.py boxstate APP NAME   prints "enabled" or "disabled" for the check box NAME,
                                                   then its description
       library-files-reader.py notile APP TITLE    waits until no album tile's name begins with TITLE
Exits 1 with the reason on the first failed check.
"""
import functools
import sys

import pyatspi

import atspi_reader
from atspi_reader import application, centre, extents, fail, showing

poll = functools.partial(atspi_reader.poll, timeout=60)
walk = functools.partial(atspi_reader.walk, limit=40000)


def shown(app, match):
    def find():
        found = walk(app, lambda n: match(n) and showing(n) and extents(n)[2] > 0)
        return found[0] if found else None
    return find


def main():
    mode, name, text = sys.argv[1], sys.argv[2], sys.argv[3]
    app = poll("no application named %r on the bus" % name, lambda: application(name))
    roles = {
        "row": (pyatspi.ROLE_LIST_ITEM, pyatspi.ROLE_PUSH_BUTTON),
        "menuitem": (pyatspi.ROLE_MENU_ITEM,),
        # Settings' panes are opened by their tabs.
        "button": (pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_RADIO_BUTTON, pyatspi.ROLE_CHECK_BOX,
                   pyatspi.ROLE_PAGE_TAB),
        "checkbox": (pyatspi.ROLE_CHECK_BOX,),
    }
    # The grid reads as the list "Albums"; each tile is named "title, artist". A page's album strip
    # without a title reads so too: only the lists on screen count, as a user sees only those.
    def grids():
        return walk(app, lambda n: n.name == "Albums" and n.getRole() == pyatspi.ROLE_LIST and showing(n))

    def tile():
        for grid in grids():
            for i in range(grid.childCount):
                child = grid.getChildAtIndex(i)
                if child is not None and child.name.startswith(text + ",") and extents(child)[2] > 0:
                    return child
        return None
    if mode == "tile":
        node = poll("no album tile named %r" % text, tile)
        print("%d %d" % centre(node))
    elif mode == "notile":
        poll("no Albums grid", lambda: grids() or None)
        poll("the album tile %r is still there" % text, lambda: tile() is None)
        print("gone")
    elif mode == "checkbox":
        node = poll("no check box %r" % text, shown(app, lambda n: n.name == text and n.getRole() in roles[mode]))
        print("checked" if node.getState().contains(pyatspi.STATE_CHECKED) else "unchecked")
        print("%d %d" % centre(node))
    elif mode == "boxstate":
        node = poll("no check box %r" % text, shown(app, lambda n: n.name == text and n.getRole() in roles["checkbox"]))
        print("enabled" if node.getState().contains(pyatspi.STATE_ENABLED) else "disabled")
        print(node.description)
    elif mode in roles:
        node = poll("no showing %s %r" % (mode, text), shown(app, lambda n: n.name == text and n.getRole() in roles[mode]))
        print("%d %d" % centre(node))
    else:
        fail("unknown mode " + mode)


main()
