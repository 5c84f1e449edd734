#!/usr/bin/python3
"""Reads the running Kavro's "Fix metadata" window through the accessibility bus (AT-SPI).

Usage: fix-metadata-reader.py button APP NAME     prints "X Y", the centre of the showing button or
                                                  check box NAME; "scroll X Y" (a point over the
                                                  window's column) while it lies below the visible part
       fix-metadata-reader.py rowfix APP         the same for the first enabled row Fix ("Fix " and a
                                                  track title)
Exits 1 with the reason on the first failed check.
"""
import functools
import sys

import pyatspi

import atspi_reader
from atspi_reader import application, extents, fail, showing

poll = functools.partial(atspi_reader.poll, timeout=90)
walk = functools.partial(atspi_reader.walk, limit=60000)
ROLES = (pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_CHECK_BOX)


def frame_of(node):
    while node is not None and node.getRole() not in (pyatspi.ROLE_FRAME, pyatspi.ROLE_DIALOG, pyatspi.ROLE_WINDOW):
        node = node.parent
    return node


def placed(node):
    """The centre, or a scroll request while the control lies below the bottom of its window."""
    x, y, w, h = extents(node)
    frame = frame_of(node)
    if frame is not None:
        fx, fy, fw, fh = extents(frame)
        if y + h > fy + fh - 8:
            return "scroll %d %d" % (fx + fw // 2, fy + fh // 2)
        if y < fy:
            return "scrollup %d %d" % (fx + fw // 2, fy + fh // 2)
    return "%d %d" % (x + w // 2, y + h // 2)


def enabled(node):
    return node.getState().contains(pyatspi.STATE_ENABLED)


def main():
    mode, name = sys.argv[1], sys.argv[2]
    app = poll("no application named %r on the bus" % name, lambda: application(name))
    if mode == "button":
        wanted = sys.argv[3]
        match = lambda n: n.name == wanted and n.getRole() in ROLES and showing(n) and enabled(n)
    elif mode == "rowfix":
        match = lambda n: (n.getRole() == pyatspi.ROLE_PUSH_BUTTON and (n.name or "").startswith("Fix ")
                           and n.name not in ("Fix Section", "Fix metadata") and showing(n) and enabled(n))
    else:
        fail("unknown mode " + mode)

    def find():
        found = walk(app, match)
        return found[0] if found else None
    node = poll("no showing, enabled control for %r" % sys.argv[2:], find)
    print(placed(node))


main()
