#!/usr/bin/python3
"""Reads the running Kavro through the accessibility bus (AT-SPI) for the library file errors check.

Usage: library-file-errors-reader.py sentence APP TEXT   waits for a showing text (a label, or the
                                                          message of an alert) that contains TEXT;
                                                          prints it whole
       library-file-errors-reader.py button APP NAME     prints "X Y", the centre of the showing
                                                          button NAME
       library-file-errors-reader.py menuitem APP NAME   prints "X Y", the centre of the showing
                                                          menu item NAME
       library-file-errors-reader.py row APP NAME        prints "X Y", the centre of the sidebar row NAME
       library-file-errors-reader.py rowbutton APP ROW NAME   prints "X Y", the centre of the button
                                                          NAME inside the settings row named ROW
Exits 1 with the reason on the first failed check; a sentence that never shows fails with the texts
that did.
"""
import functools
import sys

import pyatspi

import atspi_reader
from atspi_reader import application, centre, extents, fail, showing

poll = functools.partial(atspi_reader.poll, timeout=60)
walk = functools.partial(atspi_reader.walk, limit=40000)
TEXT_ROLES = (pyatspi.ROLE_LABEL, pyatspi.ROLE_TEXT, pyatspi.ROLE_STATIC, pyatspi.ROLE_ALERT)


def text_of(node):
    try:
        text = node.queryText()
        return text.getText(0, text.characterCount)
    except NotImplementedError:
        return node.name or ""


def texts(app):
    return [text_of(n) for n in walk(app, lambda n: n.getRole() in TEXT_ROLES and showing(n))]


def main():
    mode, name, wanted = sys.argv[1], sys.argv[2], sys.argv[3]
    app = poll("no application named %r on the bus" % name, lambda: application(name))
    if mode == "sentence":
        def found():
            return next((t for t in texts(app) + [n.name or "" for n in walk(app, showing)] if wanted in t), None)
        text = atspi_reader.poll("no showing text contains %r" % wanted, found, timeout=60,
                                 on_fail=lambda: print("showing texts: %r" % [t for t in texts(app) if t.strip()]))
        print(text)
        return
    # Settings' panes are opened by their tabs.
    roles = {"button": (pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_RADIO_BUTTON, pyatspi.ROLE_CHECK_BOX,
                        pyatspi.ROLE_PAGE_TAB), "menuitem": (pyatspi.ROLE_MENU_ITEM,),
             "row": (pyatspi.ROLE_LIST_ITEM, pyatspi.ROLE_PUSH_BUTTON), "rowbutton": (pyatspi.ROLE_PUSH_BUTTON,)}
    if mode not in roles:
        fail("unknown mode " + mode)
    within, wanted = (wanted, sys.argv[4]) if mode == "rowbutton" else (None, wanted)

    def find():
        tops = [app] if within is None else walk(app, lambda n: n.name == within and n.getRole() != pyatspi.ROLE_LIST_ITEM
                                                 and n.childCount > 0 and showing(n))
        for top in tops:
            nodes = walk(top, lambda n: n.name == wanted and n.getRole() in roles[mode] and showing(n) and extents(n)[2] > 0)
            if nodes:
                return nodes[0]
        return None
    def named():
        print("nodes named %r: %r" % (wanted, [(n.getRoleName(), showing(n)) for n in walk(app, lambda n: n.name == wanted)]))
    node = atspi_reader.poll("no showing %s %r" % (mode, wanted), find, timeout=60, on_fail=named)
    print("%d %d" % centre(node))


main()
