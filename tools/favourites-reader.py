#!/usr/bin/python3
"""Reads the running Kavro's Favourites surface through the accessibility bus (AT-SPI).

Usage: favourites-reader.py open APP SECTION    presses the sidebar row SECTION and waits until it
                                                  reads as selected
       favourites-reader.py kind APP NAME        prints "X Y", the centre of the showing button NAME
                                                  inside the window's toolbar strip
Exits 1 with the reason on the first failed check.
"""
import functools
import sys

import pyatspi

import atspi_reader
from atspi_reader import application, fail, showing

poll = functools.partial(atspi_reader.poll, timeout=60)
walk = functools.partial(atspi_reader.walk, limit=40000)
BUTTONS = (pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_CHECK_BOX)


def centre(node):
    x, y, width, height = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return x + width // 2, y + height // 2


def sidebar_row(app, section):
    rows = walk(app, lambda n: n.name == section and n.getRole() == pyatspi.ROLE_PUSH_BUTTON,
                descend=lambda n: n.name != "Toolbar")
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


def toolbar_button(app, name):
    def find():
        for strip in walk(app, lambda n: n.name == "Toolbar" and showing(n)):
            buttons = walk(strip, lambda n: n.name == name and n.getRole() in BUTTONS and showing(n))
            if buttons:
                return buttons[0]
        return None

    found = poll("no button %r showing in the toolbar strip" % name, find)
    print("%d %d" % centre(found))


def main():
    mode, name = sys.argv[1], sys.argv[2]
    app = poll("no application named %r on the bus" % name, lambda: application(name))
    if mode == "open":
        open_section(app, sys.argv[3])
    elif mode == "kind":
        toolbar_button(app, sys.argv[3])
    else:
        fail("unknown mode " + mode)


main()
