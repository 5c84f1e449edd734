#!/usr/bin/python3
"""Finds where things are in the running Kavro through the accessibility bus (AT-SPI) for the device
shelf check.

Usage: device-shelf-reader.py named APP NAME     prints "X Y", the centre of the showing node NAME
       device-shelf-reader.py extents APP NAME   prints "X Y W H", the showing node NAME's rectangle
       device-shelf-reader.py tile APP TITLE     prints "X Y", the centre of the album tile whose
                                                 name begins with TITLE
Exits 1 with the reason on the first failed check.
"""
import functools
import sys

import pyatspi

import atspi_reader
from atspi_reader import application, centre, extents, fail, showing

poll = functools.partial(atspi_reader.poll, timeout=60)
walk = functools.partial(atspi_reader.walk, limit=40000)


def named(app, text):
    def find():
        found = walk(app, lambda n: n.name == text and showing(n) and extents(n)[2] > 0)
        return found[0] if found else None
    return poll("no showing node named %r" % text, find)


def main():
    mode, name, text = sys.argv[1], sys.argv[2], sys.argv[3]
    app = poll("no application named %r on the bus" % name, lambda: application(name))
    if mode == "tile":
        # The grid reads as the list "Albums"; each tile is named "title, artist".
        def tile():
            for grid in walk(app, lambda n: n.name == "Albums" and n.getRole() == pyatspi.ROLE_LIST):
                for i in range(grid.childCount):
                    child = grid.getChildAtIndex(i)
                    if child is not None and child.name.startswith(text + ",") and extents(child)[2] > 0:
                        return child
            return None
        print("%d %d" % centre(poll("no album tile named %r" % text, tile)))
    elif mode == "named":
        print("%d %d" % centre(named(app, text)))
    elif mode == "extents":
        print("%d %d %d %d" % tuple(extents(named(app, text))))
    else:
        fail("unknown mode " + mode)


if __name__ == "__main__":
    main()
