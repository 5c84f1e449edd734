#!/usr/bin/python3
"""Finds, through the accessibility bus, where tools/check-menubar.sh types and clicks in the
running Kavro, and what the Songs search field holds.

Usage: menubar-reader.py open APP     opens Songs (the sidebar row's press action) and prints, as
                                      shell assignments, TITLE0_X/Y and TITLE1_X/Y (title cells of
                                      rows 0 and 1) and SEARCH_X/Y (the Songs search field)
       menubar-reader.py search APP   prints the search field's text between brackets: [text]
Exits 1 with the reason when what it looks for is not found.
"""
import importlib.util
import os
import shlex
import sys

import pyatspi

here = os.path.dirname(os.path.abspath(__file__))


def load(name, file):
    spec = importlib.util.spec_from_file_location(name, os.path.join(here, file))
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


reader = load("reader", "accessibility-reader.py")
songs = load("songs", "songs-table-reader.py")

EDITABLE = (pyatspi.ROLE_ENTRY, pyatspi.ROLE_TEXT)


def search_field(app):
    def match(node):
        return (node.getRole() in EDITABLE and reader.showing(node)
                and "search" in (node.name or "").lower())
    return reader.find(app, match)


def centre(node):
    x, y, w, h = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return x + min(w // 2, 60), y + h // 2


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ("open", "search"):
        sys.exit(__doc__)
    app = reader.poll("no application named %r on the accessibility bus" % sys.argv[2],
                      lambda: reader.application(sys.argv[2]), 30)
    if sys.argv[1] == "search":
        field = reader.poll("Songs shows no search field", lambda: search_field(app),
                            on_fail=lambda: reader.dump(app))
        text = field.queryText()
        print("[%s]" % text.getText(0, text.characterCount))
        return
    row = reader.poll("no sidebar button named \"Songs\"", lambda: songs.songs_row(app))
    action = row.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    if "Press" not in names:
        reader.fail("the Songs row has no Press action")
    action.doAction(names.index("Press"))
    node = reader.poll("Songs shows no table with two rows", lambda: songs.songs_table(app),
                       on_fail=lambda: reader.dump(app))
    table = node.queryTable()
    title = songs.headers(table).index("Title")
    out = {}
    for r in (0, 1):
        x, y = centre(table.getAccessibleAt(r, title))
        out["TITLE%d_X" % r], out["TITLE%d_Y" % r] = x, y
    field = reader.poll("Songs shows no search field", lambda: search_field(app), on_fail=lambda: reader.dump(app))
    out["SEARCH_X"], out["SEARCH_Y"] = centre(field)
    for key, value in out.items():
        print("%s=%s" % (key, shlex.quote(str(value))))


if __name__ == "__main__":
    main()
