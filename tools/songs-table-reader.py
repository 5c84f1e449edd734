#!/usr/bin/python3
"""Opens Songs in the running Kavro through the accessibility bus (the sidebar row's press action)
and prints, as shell assignments, where the check clicks: the table's cells as AT-SPI gives their
screen extents, columns found by their header names.

Usage: songs-table-reader.py APP
Prints ROW0_TITLE, STAR5_X/Y (fifth star, row 0), HEART1_X/Y (heart, row 1), TITLE2_X/Y and
TITLE3_X/Y (title cells of rows 2 and 3) with TITLE2_TEXT/TITLE3_TEXT (their titles); exits 1 with the reason when the table is not found.
"""
import importlib.util
import os
import shlex
import sys

import pyatspi

spec = importlib.util.spec_from_file_location(
    "reader", os.path.join(os.path.dirname(os.path.abspath(__file__)), "accessibility-reader.py"))
reader = importlib.util.module_from_spec(spec)
spec.loader.exec_module(reader)

# Cell paddings and glyph frames of the row (4 points beside the heart and stars, 18-point heart,
# 14-point stars at the trailing edge).
ICON_PADDING, HEART, STAR = 4, 18, 14


def songs_row(app):
    return reader.find(app, lambda n: n.name == "Songs" and n.getRole() == pyatspi.ROLE_PUSH_BUTTON)


def songs_table(app):
    def match(node):
        if node.getRole() != pyatspi.ROLE_TABLE or not reader.showing(node):
            return False
        table = node.queryTable()
        return table.nRows >= 4 and "Rating" in headers(table)
    return reader.find(app, match)


def headers(table):
    return [table.getColumnHeader(c).name if table.getColumnHeader(c) else "" for c in range(table.nColumns)]


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    app = reader.poll("no application named %r on the accessibility bus" % sys.argv[1],
                      lambda: reader.application(sys.argv[1]), 30)
    row = reader.poll("no sidebar button named \"Songs\"", lambda: songs_row(app))
    action = row.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    if "Press" not in names:
        reader.fail("the Songs row has no Press action")
    action.doAction(names.index("Press"))
    node = reader.poll("Songs shows no table with a Rating column and four rows", lambda: songs_table(app),
                       on_fail=lambda: reader.dump(app))
    table = node.queryTable()
    columns = headers(table)
    print("# columns: %s" % ", ".join(columns), file=sys.stderr)

    def extents(r, name):
        cell = table.getAccessibleAt(r, columns.index(name))
        return cell, cell.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)

    title0, _ = extents(0, "Title")
    _, (x, y, w, h) = extents(0, "Rating")
    out = {"ROW0_TITLE": title0.name,
           "STAR5_X": x + w - ICON_PADDING - STAR // 2, "STAR5_Y": y + h // 2}
    _, (x, y, w, h) = extents(1, "Favourite")
    out.update(HEART1_X=x + ICON_PADDING + HEART // 2, HEART1_Y=y + h // 2)
    for r in (2, 3):
        cell, (x, y, w, h) = extents(r, "Title")
        out["TITLE%d_X" % r], out["TITLE%d_Y" % r] = x + min(w // 2, 60), y + h // 2
        out["TITLE%d_TEXT" % r] = cell.name
    for key, value in out.items():
        print("%s=%s" % (key, shlex.quote(str(value))))


if __name__ == "__main__":
    main()
