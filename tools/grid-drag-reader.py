#!/usr/bin/python3
"""Reads the Albums grid of the running Kavro through the accessibility bus (AT-SPI, via pyatspi)
for tools/check-grid-drag.sh.

Usage: grid-drag-reader.py half APP      opens Albums (the sidebar row's press action), sets the
                                         grid's scroll bar to half its range and prints the tile
                                         nearest the middle of the grid's view as
                                         ANCHOR_NAME=..., ANCHOR_TOP=..., ROW_HEIGHT=... and
                                         GRID_TOP=... lines for the shell (ROW_HEIGHT: from one
                                         row's tops to the next; GRID_TOP: the grid's top edge)
       grid-drag-reader.py top APP NAME  prints TOP=... of the showing tile named NAME and the
                                         ROW_HEIGHT=... of the rows then, once the grid's tiles
                                         hold still for half a second
Exits 1 with the reason on the first failed check.
"""
import shlex
import sys
import time

import pyatspi

from atspi_reader import application, extents, fail, find, poll, showing, walk


def albums_list(app):
    return find(app, lambda n: n.name == "Albums" and n.getRole() == pyatspi.ROLE_LIST and showing(n))


def tops(app):
    """Every showing tile's name and top edge on the desktop."""
    grid = albums_list(app)
    if grid is None:
        return {}
    found = {}
    for i in range(grid.childCount):
        tile = grid.getChildAtIndex(i)
        if tile is not None and tile.getRole() == pyatspi.ROLE_PUSH_BUTTON and showing(tile):
            found[tile.name] = extents(tile)
    return found


def still(app):
    """The tiles' extents, once two readings half a second apart agree."""
    first = tops(app)
    time.sleep(0.5)
    return first if first and tops(app) == first else None


def row_height(shown):
    """From one row's tops to the next."""
    rows = sorted({t[1] for t in shown.values()})
    gaps = [b - a for a, b in zip(rows, rows[1:]) if b - a > 20]
    if not gaps:
        fail("fewer than two rows of tiles in view: %s" % rows)
    return min(gaps)


def vertical_bars(grid):
    """The list's showing vertical scroll bars. Its overlay bar hides once it has faded; with none
    showing, a turn of the wheel down and back up over the list shows it again, as for a user."""
    bars = [b for b in walk(grid.parent, lambda n: n.getRole() == pyatspi.ROLE_SCROLL_BAR and showing(n))
            if extents(b)[3] > extents(b)[2]]
    if not bars:
        x, y, w, h = extents(grid)
        pyatspi.Registry.generateMouseEvent(x + w // 2, y + h // 2, "b5c")
        pyatspi.Registry.generateMouseEvent(x + w // 2, y + h // 2, "b4c")
    return bars


def half(app):
    row = poll("no sidebar button named \"Albums\"",
               lambda: find(app, lambda n: n.name == "Albums" and n.getRole() == pyatspi.ROLE_PUSH_BUTTON))
    action = row.queryAction()
    action.doAction([action.getName(i) for i in range(action.nActions)].index("Press"))
    grid = poll("the Albums list never showed", lambda: albums_list(app))
    bars = poll("the Albums list has no vertical scroll bar", lambda: vertical_bars(grid))
    value = bars[0].queryValue()
    poll("the Albums list does not scroll (range %s)" % value.maximumValue, lambda: value.maximumValue > 1000)
    value.currentValue = value.maximumValue / 2
    poll("the scroll bar did not take half its range", lambda: abs(value.currentValue - value.maximumValue / 2) < 2)
    shown = poll("the grid's tiles never held still", lambda: still(app), timeout=30)
    gx, gy, gw, gh = extents(albums_list(app))
    middle = gy + gh / 2
    name, (x, y, w, h) = min(shown.items(), key=lambda item: abs(item[1][1] + item[1][3] / 2 - middle))
    print("scroll %d of %d; grid %dx%d at %d,%d; %d tiles in view" % (value.currentValue, value.maximumValue, gw, gh, gx, gy, len(shown)))
    print("ANCHOR_NAME=%s" % shlex.quote(name))
    print("ANCHOR_TOP=%d" % y)
    print("ROW_HEIGHT=%d" % row_height(shown))
    print("GRID_TOP=%d" % gy)


def top(app, name):
    shown = poll("the grid's tiles never held still", lambda: still(app), timeout=30)
    if name not in shown:
        fail("the tile %r is no longer in view (%d tiles showing)" % (name, len(shown)))
    print("TOP=%d" % shown[name][1])
    print("ROW_HEIGHT=%d" % row_height(shown))


def main():
    if len(sys.argv) < 3 or (sys.argv[1], len(sys.argv)) not in (("half", 3), ("top", 4)):
        sys.exit(__doc__)
    app = poll("no application named %r on the accessibility bus" % sys.argv[2], lambda: application(sys.argv[2]), 30)
    if sys.argv[1] == "half":
        half(app)
    else:
        top(app, sys.argv[3])


if __name__ == "__main__":
    main()
