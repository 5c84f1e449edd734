#!/usr/bin/python3
"""Reads the running Kavro's Artists grid through the accessibility bus (AT-SPI, via pyatspi).

Usage: artists-reader.py open APP                    presses the sidebar's Artists row and waits until
                                                     it reads as selected
       artists-reader.py first-row APP COUNT NAMES...  waits until the artist tiles (buttons named after
                                                     the NAMES) of the top row in view, those sharing
                                                     the smallest y, are exactly COUNT; prints them
Exits 1 with the reason on the first failed check.
"""
import sys
import time

import pyatspi

TIMEOUT = 15


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def poll(what, probe, timeout=TIMEOUT, on_fail=None):
    deadline = time.monotonic() + timeout
    while True:
        try:
            found = probe()
        except Exception:  # the tree changes under the walk
            found = None
        if found:
            return found
        if time.monotonic() > deadline:
            if on_fail:
                on_fail()
            fail(what)
        time.sleep(0.1)


def application(name):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name == name:
            return app
    return None


def walk(root, match, limit=20000):
    """Breadth-first: every node under root that match() accepts."""
    queue, seen, found = [root], 0, []
    while queue and seen < limit:
        node = queue.pop(0)
        seen += 1
        if node is None:
            continue
        if match(node):
            found.append(node)
        queue.extend(node.getChildAtIndex(i) for i in range(node.childCount))
    return found


def showing(node):
    return node.getState().contains(pyatspi.STATE_SHOWING)


def artists_row(app):
    rows = walk(app, lambda n: n.name == "Artists" and n.getRole() == pyatspi.ROLE_PUSH_BUTTON)
    return rows[0] if rows else None


def open_artists(app):
    row = poll("no sidebar button named \"Artists\"", lambda: artists_row(app))
    action = row.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    if "Press" not in names:
        fail("the Artists row has no Press action")
    action.doAction(names.index("Press"))
    poll("pressing Artists did not select the row",
         lambda: artists_row(app).getState().contains(pyatspi.STATE_SELECTED))
    print("Artists selected")


def first_row(app, names):
    """The showing artist tiles whose top is the smallest, as (name, x, y, width)."""
    tiles = []
    for node in walk(app, lambda n: n.name in names and n.getRole() == pyatspi.ROLE_PUSH_BUTTON and showing(n)):
        x, y, width, _ = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        tiles.append((node.name, x, y, width))
    if not tiles:
        return []
    top = min(t[2] for t in tiles)
    return sorted((t for t in tiles if t[2] == top), key=lambda t: t[1])


def check_first_row(app, count, names):
    seen = []

    def matches():
        seen[:] = first_row(app, names)
        return len(seen) == count

    poll("the first row never held %d tiles" % count, matches, on_fail=lambda: print("first row: %s" % seen))
    print("first row: %d tiles: %s" % (len(seen), ", ".join("%s at x=%d y=%d w=%d" % t for t in seen)))


def main():
    mode, name = sys.argv[1], sys.argv[2]
    app = poll("no application named %r on the bus" % name, lambda: application(name))
    if mode == "open":
        open_artists(app)
    elif mode == "first-row":
        check_first_row(app, int(sys.argv[3]), set(sys.argv[4:]))
    else:
        fail("unknown mode " + mode)


main()
