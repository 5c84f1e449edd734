#!/usr/bin/python3
"""Reads the running Kavro's Genres and Composers surfaces through the accessibility bus (AT-SPI).

Usage: genres-reader.py open APP SECTION       presses the sidebar row SECTION and waits until it reads
                                                 as selected
       genres-reader.py field APP PROMPT         prints "X Y", the centre of the showing search field
                                                 whose placeholder (description) or name is PROMPT
       genres-reader.py selected APP LIST NAME   waits until a showing list named LIST holds an item
                                                 NAME that reads as selected; prints the list
       genres-reader.py button APP NAME          prints "X Y", the centre of the showing, enabled
                                                 button NAME outside the window's toolbar strip
       genres-reader.py item APP LIST NAME       prints "X Y", the centre of the item NAME of the
                                                 showing list LIST
Exits 1 with the reason on the first failed check.
"""
import functools
import sys

import pyatspi

import atspi_reader
from atspi_reader import application, fail, showing

poll = functools.partial(atspi_reader.poll, timeout=60)
walk = functools.partial(atspi_reader.walk, limit=40000)
LISTS = (pyatspi.ROLE_LIST, pyatspi.ROLE_LIST_BOX, pyatspi.ROLE_TABLE, pyatspi.ROLE_TREE_TABLE, pyatspi.ROLE_TREE)


def centre(node):
    x, y, width, height = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return x + width // 2, y + height // 2


def sidebar_row(app, section):
    rows = walk(app, lambda n: n.name == section and n.getRole() == pyatspi.ROLE_PUSH_BUTTON)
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


def search_field(app, prompt):
    def find():
        fields = walk(app, lambda n: n.getRole() in (pyatspi.ROLE_ENTRY, pyatspi.ROLE_TEXT) and showing(n)
                      and prompt in (n.description, n.name))
        return fields[0] if fields else None

    field = poll("no showing search field %r" % prompt, find)
    print("%d %d" % centre(field))


def selected_item(app, list_name, item):
    seen = []

    def find():
        lists = walk(app, lambda n: n.getRole() in LISTS and showing(n) and n.name == list_name)
        seen[:] = []
        for found in lists:
            for node in walk(found, lambda n: n.name == item):
                state = node.getState()
                seen.append("%s selected=%s" % (node.name, state.contains(pyatspi.STATE_SELECTED)))
                if state.contains(pyatspi.STATE_SELECTED):
                    return found
        return None

    found = poll("no showing list %r with %r selected" % (list_name, item), find,
                 on_fail=lambda: print("seen: %s" % seen))
    print("list %r (%d items) has %r selected" % (found.name, found.childCount, item))


def button(app, name):
    def find():
        buttons = walk(app, lambda n: n.name == name and n.getRole() == pyatspi.ROLE_PUSH_BUTTON and showing(n)
                       and n.getState().contains(pyatspi.STATE_SENSITIVE),
                       descend=lambda n: n.name != "Toolbar")
        return buttons[0] if buttons else None

    found = poll("no enabled button %r showing outside the toolbar" % name, find)
    print("%d %d" % centre(found))


def item_centre(app, list_name, item):
    def find():
        for found in walk(app, lambda n: n.getRole() in LISTS and showing(n) and n.name == list_name):
            items = walk(found, lambda n: n.name == item and n.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)[2] > 0)
            if items:
                return items[0]
        return None

    found = poll("no item %r in a showing list %r" % (item, list_name), find)
    print("%d %d" % centre(found))


def main():
    mode, name = sys.argv[1], sys.argv[2]
    app = poll("no application named %r on the bus" % name, lambda: application(name))
    if mode == "open":
        open_section(app, sys.argv[3])
    elif mode == "field":
        search_field(app, sys.argv[3])
    elif mode == "selected":
        selected_item(app, sys.argv[3], sys.argv[4])
    elif mode == "button":
        button(app, sys.argv[3])
    elif mode == "item":
        item_centre(app, sys.argv[3], sys.argv[4])
    else:
        fail("unknown mode " + mode)


main()
