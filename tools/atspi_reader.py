"""What the AT-SPI readers of the end-to-end checks share: failing with a reason, polling for a state,
finding the application on the bus and searching its tree. Imported by the readers beside it."""
import os
import sys
import time

import pyatspi

# Generous: on two busy cores a page can take this long to show what a quiet machine shows at once.
TIMEOUT = 30


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def poll(what, probe, timeout=TIMEOUT, on_fail=None):
    """The first truthy result of probe(), tried every 0.1 s; after timeout seconds, on_fail() reports
    and the check fails."""
    deadline = time.monotonic() + timeout
    while True:
        try:
            found = probe()
        except Exception:  # the tree changes under the walk: a node went away between two calls
            found = None
        if found:
            return found
        if time.monotonic() > deadline:
            if on_fail:
                on_fail()
            fail(what)
        time.sleep(0.1)


def application(name):
    """The application so named; with KAVRO_ATSPI_PID set, only that process's (two of one program run)."""
    pid = os.environ.get("KAVRO_ATSPI_PID")
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name == name and (not pid or app.get_process_id() == int(pid)):
            return app
    return None


def walk(root, match, limit=20000, descend=lambda node: True):
    """Breadth-first: every node under root that match() accepts; descend() prunes subtrees."""
    queue, seen, found = [root], 0, []
    while queue and seen < limit:
        node = queue.pop(0)
        seen += 1
        if node is None:
            continue
        if match(node):
            found.append(node)
        if descend(node):
            queue.extend(node.getChildAtIndex(i) for i in range(node.childCount))
    return found


def find(root, match, limit=20000):
    """Breadth-first: the first node under root that match() accepts."""
    queue, seen = [root], 0
    while queue and seen < limit:
        node = queue.pop(0)
        seen += 1
        if node is None:
            continue
        if match(node):
            return node
        queue.extend(node.getChildAtIndex(i) for i in range(node.childCount))
    return None


def settled_cells(table, rows, columns, timeout=TIMEOUT):
    """The names of the cells in rows and columns of a table (rows of names, in order): a busy cell
    (its row or part of it still being read) is read again until it is not, for up to timeout
    seconds; then the check fails naming how many stayed busy."""
    names = {}
    pending = [(r, c) for r in rows for c in columns]
    deadline = time.monotonic() + timeout
    while True:
        still = []
        for r, c in pending:
            cell = table.getAccessibleAt(r, c)
            # The state first: a cell that reads busy may have its words by the time they are asked
            # for, and asking is what has the row read.
            busy = cell is None or cell.getState().contains(pyatspi.STATE_BUSY)
            name = cell.name if cell is not None else ""
            if busy:
                still.append((r, c))
            else:
                names[(r, c)] = name
        pending = still
        if not pending:
            return [[names[(r, c)] for c in columns] for r in rows]
        if time.monotonic() > deadline:
            fail("%d cells stayed busy, the first in row %d" % (len(pending), pending[0][0]))
        time.sleep(0.1)


def showing(node):
    return node.getState().contains(pyatspi.STATE_SHOWING)


def extents(node):
    """The node's rectangle on the desktop: x, y, width, height."""
    return node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)


def centre(node):
    x, y, width, height = extents(node)
    return x + width // 2, y + height // 2


def visible_area(node):
    """The part of the screen the control can be clicked in: its scroll area's, its window's and
    the screen's rectangles intersected."""
    top, bottom = 0, pyatspi.Registry.getDesktop(0).queryComponent().getExtents(pyatspi.DESKTOP_COORDS)[3] or 10 ** 6
    left, right = 0, 10 ** 6
    node = node.parent
    while node is not None:
        # The top-level node (a child of the application) bounds what shows, whatever role it has:
        # the Fix Metadata window is exposed as a filler.
        toplevel = node.parent is not None and node.parent.getRole() == pyatspi.ROLE_APPLICATION
        if toplevel or node.getRole() in (pyatspi.ROLE_SCROLL_PANE, pyatspi.ROLE_VIEWPORT, pyatspi.ROLE_FRAME, pyatspi.ROLE_DIALOG,
                                     pyatspi.ROLE_WINDOW):
            x, y, w, h = extents(node)
            if w > 0 and h > 0:
                left, top, right, bottom = max(left, x), max(top, y), min(right, x + w), min(bottom, y + h)
        node = node.parent
    return left, top, right, bottom
