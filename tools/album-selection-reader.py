#!/usr/bin/python3
"""Reads the running Kavro's album grid through the accessibility bus (AT-SPI, via pyatspi).

Usage: album-selection-reader.py selected APP COUNT   waits until exactly COUNT tiles are selected and
                                                      they are the first COUNT tiles in view; prints
                                                      "first=<album title>" for the first of them
       album-selection-reader.py only APP INDEX       waits until the tile at INDEX in view, and no other,
                                                      is selected (an album opened in place); prints
                                                      "album=<album title>"
       album-selection-reader.py activate APP TEXT    finds the open menu item named TEXT and runs it
       album-selection-reader.py press APP TEXT       finds the shown button named TEXT and presses it
Exits 1 with the reason on the first failed check.
"""
import sys

import pyatspi

from atspi_reader import application, fail, find, poll, walk


def tiles(app):
    grid = find(app, lambda n: n.name == "Albums" and n.getRole() == pyatspi.ROLE_LIST)
    # The tiles: the list also holds the title header over them.
    children = [grid.getChildAtIndex(i) for i in range(grid.childCount)] if grid else []
    return [c for c in children if c is not None and c.getRole() == pyatspi.ROLE_PUSH_BUTTON]


def selected_prefix(app, count):
    shown = tiles(app)
    flags = [t.getState().contains(pyatspi.STATE_SELECTED) for t in shown]
    if len(shown) <= count or flags != [True] * count + [False] * (len(shown) - count):
        return None
    return shown[0].name


def only_selected(app, index):
    shown = tiles(app)
    flags = [t.getState().contains(pyatspi.STATE_SELECTED) for t in shown]
    if len(shown) <= index or flags != [i == index for i in range(len(shown))]:
        return None
    return shown[index].name


def main():
    mode, name = sys.argv[1], sys.argv[2]
    app = poll("no application named %r on the bus" % name, lambda: application(name))
    if mode == "selected":
        count = int(sys.argv[3])
        first = poll("the first %d tiles (and only they) never read as selected" % count,
                     lambda: selected_prefix(app, count))
        # A tile is named "title, artist".
        print("first=" + first.split(", ")[0])
    elif mode == "only":
        index = int(sys.argv[3])
        album = poll("tile %d (and only it) never read as selected" % index, lambda: only_selected(app, index),
                     on_fail=lambda: print("# selected: %s" % [t.name for t in tiles(app)
                                                                if t.getState().contains(pyatspi.STATE_SELECTED)],
                                           file=sys.stderr))
        print("album=" + album.split(", ")[0])
    elif mode == "activate":
        text = sys.argv[3]
        item = poll("no menu item %r" % text,
                    lambda: find(app, lambda n: n.name == text and n.getRole() == pyatspi.ROLE_MENU_ITEM),
                    on_fail=lambda: print("# menu items: %s" % [n.name for n in walk(app, lambda n: n.getRole() == pyatspi.ROLE_MENU_ITEM)],
                                          file=sys.stderr))
        action = item.queryAction()
        action.doAction(0)
        print("activated %r" % text)
    elif mode == "press":
        text = sys.argv[3]
        button = poll("no button %r" % text,
                      lambda: find(app, lambda n: n.name == text and n.getRole() == pyatspi.ROLE_PUSH_BUTTON
                                   and n.getState().contains(pyatspi.STATE_SHOWING)))
        button.queryAction().doAction(0)
        print("pressed %r" % text)
    else:
        fail("unknown mode " + mode)


main()
