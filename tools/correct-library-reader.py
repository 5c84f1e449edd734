#!/usr/bin/python3
"""Reads the running Kavro through the accessibility bus (AT-SPI) for the correct-library check.

Usage: correct-library-reader.py tiles APP TITLE        prints how many tiles of the Albums grid are
                                                        named TITLE and an artist ("TITLE, …")
       correct-library-reader.py inview APP NAME...     waits until every showing node named NAME
                                                        (a button, a label) lies wholly inside the
                                                        part of its window that shows; prints each
                                                        one's "X Y W H"
       correct-library-reader.py none APP NAME          prints how many showing nodes are named NAME
Exits 1 with the reason on the first failed check.
"""
import functools
import sys

import pyatspi

import atspi_reader
from atspi_reader import application, extents, fail, showing, visible_area

poll = functools.partial(atspi_reader.poll, timeout=90)
walk = functools.partial(atspi_reader.walk, limit=60000)

def inside(node):
    x, y, w, h = extents(node)
    left, top, right, bottom = visible_area(node)
    return w > 0 and h > 0 and x >= left and y >= top and x + w <= right and y + h <= bottom


def main():
    mode, name, texts = sys.argv[1], sys.argv[2], sys.argv[3:]
    app = poll("no application named %r on the bus" % name, lambda: application(name))
    if mode == "tiles":
        grids = poll("no Albums grid", lambda: walk(app, lambda n: n.name == "Albums" and n.getRole() == pyatspi.ROLE_LIST) or None)
        count = 0
        for grid in grids:
            for i in range(grid.childCount):
                child = grid.getChildAtIndex(i)
                if child is not None and child.name.startswith(texts[0] + ","):
                    count += 1
        print(count)
    elif mode == "inview":
        # Read in the window that holds the first node only: the main window's grid is a large tree.
        def window():
            for i in range(app.childCount):
                top = app.getChildAtIndex(i)
                if top is not None and walk(top, lambda n: n.name == texts[0] and showing(n)):
                    return top
            return None
        top = poll("no showing %r" % texts[0], window)

        def placed():
            nodes = []
            for text in texts:
                found = walk(top, lambda n: n.name == text and showing(n))
                if not found or not inside(found[0]):
                    return None
                nodes.append(found[0])
            return nodes
        def report():
            for text in texts:
                for node in walk(top, lambda n: n.name == text):
                    print("%r: showing %s at %s, visible part %s" % (text, showing(node), extents(node), visible_area(node)))
        for node in poll("not all of %r are in view" % texts, placed, on_fail=report):
            print("%d %d %d %d" % tuple(extents(node)))
    elif mode == "none":
        print(len(walk(app, lambda n: n.name == texts[0] and showing(n))))
    else:
        fail("unknown mode " + mode)


main()
