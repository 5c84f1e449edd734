#!/usr/bin/python3
"""Finds where things are in the running Kavro through the accessibility bus (AT-SPI) for the device
shelf check.

Usage: device-shelf-reader.py named APP NAME     prints "X Y", the centre of the showing node NAME
       device-shelf-reader.py extents APP NAME   prints "X Y W H", the showing node NAME's rectangle
       device-shelf-reader.py tile APP TITLE     prints "X Y", the centre of the album tile whose
                                                 name begins with TITLE
       device-shelf-reader.py row APP TITLE      prints "X Y W H", the showing list row TITLE
       device-shelf-reader.py inside APP PARENT=NAME
                                                 prints "X Y", the centre of the showing node NAME
                                                 under the node PARENT
       device-shelf-reader.py describes APP NAME=TEXT
                                                 waits until the showing node NAME's description
                                                 reads TEXT; prints it
       device-shelf-reader.py follows APP PREFIX the showing node whose name begins with PREFIX
                                                 changes name by itself; prints "OLD -> NEW"
       device-shelf-reader.py absent APP TEXT    no showing node's name holds TEXT; prints "absent"
       device-shelf-reader.py checkbox APP NAME  prints "X Y", the centre of the showing check box NAME
       device-shelf-reader.py holds APP TEXT     waits until a showing node's name holds TEXT;
                                                 prints that name
       device-shelf-reader.py gone APP TEXT      waits until no showing node's name holds TEXT;
                                                 prints "gone"
       device-shelf-reader.py listed APP NAME    a visible node NAME, on screen or in a scrolled-away
                                                 part of its column; prints its state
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
    elif mode == "row":
        def row():
            found = walk(app, lambda n: n.name == text and n.getRole() == pyatspi.ROLE_LIST_ITEM and showing(n)
                         and extents(n)[2] > 0)
            return found[0] if found else None
        print("%d %d %d %d" % tuple(extents(poll("no showing list row %r" % text, row))))
    elif mode == "describes":
        node_name, _, expected = text.partition("=")
        read = []

        def described():
            node = named(app, node_name)
            read.append(node.description)
            return node.description == expected
        poll("%r is described %r" % (node_name, expected), described,
             on_fail=lambda: print("it reads %r" % (read[-1] if read else None)))
        print(expected)
    elif mode == "follows":
        def starting():
            found = walk(app, lambda n: n.name.startswith(text) and showing(n))
            return found[0] if found else None
        first = poll("no showing node named %r…" % text, starting).name
        later = poll("%r stayed as it was" % first, lambda: (lambda n: n and n.name != first and n.name)(starting()))
        print("%s -> %s" % (first, later))
    elif mode == "absent":
        found = walk(app, lambda n: text in n.name and showing(n))
        if found:
            fail("%r shows" % found[0].name)
        print("absent")
    elif mode == "checkbox":
        def box():
            found = walk(app, lambda n: n.name == text and n.getRole() == pyatspi.ROLE_CHECK_BOX and showing(n) and extents(n)[2] > 0)
            return found[0] if found else None
        print("%d %d" % centre(poll("no showing check box named %r" % text, box)))
    elif mode == "holds":
        def holding():
            found = walk(app, lambda n: text in n.name and showing(n))
            return found[0] if found else None
        print(poll("no showing node holds %r" % text, holding).name)
    elif mode == "gone":
        poll("a node holding %r still shows" % text, lambda: not walk(app, lambda n: text in n.name and showing(n)))
        print("gone")
    elif mode == "inside":
        parent_name, _, child_name = text.partition("=")

        def inside():
            for parent in walk(app, lambda n: n.name == parent_name and showing(n)):
                found = walk(parent, lambda n: n.name == child_name and showing(n) and extents(n)[2] > 0, limit=2000)
                if found:
                    return found[0]
            return None
        print("%d %d" % centre(poll("no showing %r under %r" % (child_name, parent_name), inside)))
    elif mode == "listed":
        # A sidebar taller than its window scrolls: a row below the fold is still listed.
        def listed():
            found = walk(app, lambda n: n.name == text and n.getState().contains(pyatspi.STATE_VISIBLE))
            return found[0] if found else None

        def rows_seen():
            for node in walk(app, lambda n: n.getRole() == pyatspi.ROLE_FRAME or n.name.startswith(text.split()[0])):
                print("seen %r %s at %s%s" % (node.name, node.getRoleName(), tuple(extents(node)),
                                              "" if showing(node) else " (not showing)"))
        node = poll("no visible node named %r" % text, listed, on_fail=rows_seen)
        print("on screen" if showing(node) else "scrolled away")
    elif mode == "named":
        print("%d %d" % centre(named(app, text)))
    elif mode == "extents":
        print("%d %d %d %d" % tuple(extents(named(app, text))))
    else:
        fail("unknown mode " + mode)


if __name__ == "__main__":
    main()
