#!/usr/bin/python3
"""Drives the running Kavro's window with xdotool and reads its Albums grid over AT-SPI (pyatspi) for
tools/check-grid-place.sh: resizes by the window manager, one at a time, each waited for until the
grid's tiles hold still, then the tile that matters is looked for where the user saw it.

Usage: grid-place-reader.py MODE APP WINDOW
  reading   opens Albums at 1290x800, scrolls to half its range; the tile nearest the view's middle
            must be back at its place each time the width goes 1290 -> 1320 -> 1290 (a column step),
            and wholly in view at 1320
  focused   Tab to a tile, Down below the view's middle, Right; through widths 1000, 1320, 1290,
            1320, 1290, 1920, 1290 the focused tile stays wholly in view, back at its place at 1290
  panel     at 1500x800 from the top, a click on the tile at the view's middle opens its album in
            place (the view scrolls to show the panel); through widths 1320, 1290, 1320, 1100, 1500 that tile stays wholly in view
Prints each step; exits 1 with the reason on the first failed check.
"""
import subprocess
import sys
import time

import pyatspi

from atspi_reader import application, extents, fail, find, poll, showing

HEIGHT = 800
SLACK = 3  # the pixel or two a soft round of the width may size the tiles by


def xdotool(*args):
    return subprocess.run(["xdotool", *map(str, args)], check=True, capture_output=True, text=True).stdout


def size(window, width):
    def taken():
        shell = xdotool("getwindowgeometry", "--shell", window)
        return "WIDTH=%d\n" % width in shell and "HEIGHT=%d\n" % HEIGHT in shell
    for _ in range(10):
        xdotool("windowsize", window, width, HEIGHT)
        deadline = time.monotonic() + 3
        while time.monotonic() < deadline:
            if taken():
                return
            time.sleep(0.1)
    fail("the window did not take %dx%d" % (width, HEIGHT))


def albums_list(app):
    return find(app, lambda n: n.name == "Albums" and n.getRole() == pyatspi.ROLE_LIST and showing(n))


def tiles(app):
    """Every showing tile: name -> (x, y, width, height, focused)."""
    grid = albums_list(app)
    found = {}
    if grid is None:
        return found
    for i in range(grid.childCount):
        tile = grid.getChildAtIndex(i)
        if tile is not None and tile.getRole() == pyatspi.ROLE_PUSH_BUTTON and showing(tile):
            found[tile.name] = (*extents(tile), tile.getState().contains(pyatspi.STATE_FOCUSED))
    return found


def still(app):
    """The tiles and the grid's rectangle, once three readings half a second apart agree (a re-lay
    after a resize comes after a short hold)."""
    first = tiles(app)
    for _ in range(2):
        time.sleep(0.5)
        if not first or tiles(app) != first:
            return None
    return first, extents(albums_list(app))


def settle(app):
    return poll("the grid's tiles never held still", lambda: still(app), timeout=30)


def columns(shown):
    top = min(t[1] for t in shown.values())
    return sum(1 for t in shown.values() if abs(t[1] - top) < 2)


def wholly_in(tile, grid):
    return tile[1] >= grid[1] - 1 and tile[1] + tile[3] <= grid[1] + grid[3] + 1


def place(shown, grid, name):
    tile = shown.get(name)
    return "not in view" if tile is None else "y=%d of %d (x=%d)" % (tile[1] - grid[1], grid[3], tile[0] - grid[0])


def scroll_bar(app, grid):
    bars = [b for b in (find(grid.parent, lambda n: n.getRole() == pyatspi.ROLE_SCROLL_BAR and showing(n)
                             and extents(n)[3] > extents(n)[2]),) if b is not None]
    if not bars:  # the overlay bar shows again on a turn of the wheel, as for a user
        x, y, w, h = extents(grid)
        pyatspi.Registry.generateMouseEvent(x + w // 2, y + h // 2, "b5c")
        pyatspi.Registry.generateMouseEvent(x + w // 2, y + h // 2, "b4c")
    return bars[0].queryValue() if bars else None


def scroll_to(app, fraction):
    grid = poll("the Albums list never showed", lambda: albums_list(app))
    value = poll("the Albums list has no vertical scroll bar", lambda: scroll_bar(app, grid))
    poll("the Albums list does not scroll (range %s)" % value.maximumValue, lambda: value.maximumValue > 1000)
    value.currentValue = value.maximumValue * fraction
    poll("the scroll bar did not move", lambda: abs(value.currentValue - value.maximumValue * fraction) < 2)


def open_albums(app):
    row = poll("no sidebar button named \"Albums\"",
               lambda: find(app, lambda n: n.name == "Albums" and n.getRole() == pyatspi.ROLE_PUSH_BUTTON))
    action = row.queryAction()
    action.doAction([action.getName(i) for i in range(action.nActions)].index("Press"))
    poll("the Albums list never showed", lambda: albums_list(app))


def follow(app, window, name, widths, what, back=None):
    """Each width in turn: the tile must be wholly in view; at the width `back` names, at `back`'s place."""
    failures = []
    for width in widths:
        size(window, width)
        shown, grid = settle(app)
        tile = shown.get(name)
        print("  %d wide, %d columns: %s" % (width, columns(shown), place(shown, grid, name)))
        if tile is None or not wholly_in(tile, grid):
            failures.append("at %d wide %s is %s" % (width, what, place(shown, grid, name)))
        elif back and width == back[0] and abs(tile[1] - back[1]) > SLACK:
            failures.append("back at %d wide %s is at y=%d, not y=%d" % (width, what, tile[1] - grid[1], back[1] - grid[1]))
    return failures


def reading(app, window):
    size(window, 1290)
    open_albums(app)
    scroll_to(app, 0.5)
    shown, grid = settle(app)
    middle = grid[1] + grid[3] / 2
    name, tile = min(shown.items(), key=lambda item: abs(item[1][1] + item[1][3] / 2 - middle)
                     + abs(item[1][0] + item[1][2] / 2 - (grid[0] + grid[2] / 2)))
    print("read %r at 1290 wide, %d columns: %s" % (name, columns(shown), place(shown, grid, name)))
    size(window, 1320)
    wider, _ = settle(app)
    if columns(wider) == columns(shown):
        fail("1290 and 1320 wide give the same %d columns: the replay crosses no column step" % columns(shown))
    return follow(app, window, name, [1290, 1320, 1290, 1320, 1290, 1320, 1290], "the tile read", back=(1290, tile[1]))


def focused_tile(app):
    return next(((n, t) for n, t in tiles(app).items() if t[4]), None)


def focused(app, window):
    size(window, 1290)
    xdotool("windowactivate", "--sync", window)
    for _ in range(30):
        if focused_tile(app):
            break
        xdotool("key", "--clearmodifiers", "Tab")
        time.sleep(0.2)
    poll("Tab never reached a tile of the grid", lambda: focused_tile(app), timeout=5)
    shown, grid = settle(app)
    for _ in range(12):
        name, tile = focused_tile(app)
        if tile[1] + tile[3] / 2 > grid[1] + grid[3] / 2 and wholly_in(tile, grid):
            break
        xdotool("key", "--clearmodifiers", "Down")
        shown, grid = settle(app)
    xdotool("key", "--clearmodifiers", "Right")
    shown, grid = settle(app)
    name, tile = poll("no tile holds the focus", lambda: focused_tile(app))
    if not (tile[1] + tile[3] / 2 > grid[1] + grid[3] / 2):
        fail("the focused tile %r is not below the view's middle: %s" % (name, place(shown, grid, name)))
    print("focused %r at 1290 wide: %s" % (name, place(shown, grid, name)))
    failures = follow(app, window, name, [1000, 1320, 1290, 1320, 1290, 1920, 1290], "the focused tile", back=(1290, tile[1]))
    if focused_tile(app) is None or focused_tile(app)[0] != name:
        failures.append("the focus left %r" % name)
    return failures


def panel(app, window):
    size(window, 1500)
    open_albums(app)
    scroll_to(app, 0)
    shown, grid = settle(app)
    middle = (grid[0] + grid[2] / 2, grid[1] + grid[3] / 2)
    name, (x, y, w, h, _) = min(shown.items(), key=lambda item: abs(item[1][1] + item[1][3] / 2 - middle[1])
                                + abs(item[1][0] + item[1][2] / 2 - middle[0]))
    xdotool("mousemove", "--sync", x + w // 2, y + h // 3, "click", "1")
    # Open in place: the row after its own makes room for its panel.
    def opened():
        now = still(app)
        if not now or name not in now[0]:
            return None
        below = [t[1] for t in now[0].values() if t[1] > now[0][name][1] + 2]
        return now if not below or min(below) - now[0][name][1] > 2 * h else None
    shown, grid = poll("a click on %r opened no panel under its row" % name, opened)
    print("opened %r at 1500 wide: %s" % (name, place(shown, grid, name)))
    return follow(app, window, name, [1320, 1290, 1320, 1100, 1500], "the open album's tile")


def main():
    if len(sys.argv) != 4 or sys.argv[1] not in ("reading", "focused", "panel"):
        sys.exit(__doc__)
    app = poll("no application named %r on the accessibility bus" % sys.argv[2], lambda: application(sys.argv[2]), 30)
    failures = {"reading": reading, "focused": focused, "panel": panel}[sys.argv[1]](app, sys.argv[3])
    if failures:
        fail("; ".join(failures))
    print("PASS %s" % sys.argv[1])


if __name__ == "__main__":
    main()
