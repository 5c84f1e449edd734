#!/usr/bin/python3
"""Reads the running Kavro's "Fix metadata" window through the accessibility bus (AT-SPI).

Usage: fix-metadata-reader.py button APP NAME     prints "X Y", the centre of the showing button or
                                                  check box NAME; "scroll X Y" (a point over the
                                                  window's column) while it lies below the visible part
       fix-metadata-reader.py named APP NAME      the same for any showing node NAME (a sidebar row, a card)
       fix-metadata-reader.py rowfix APP         the same for the first enabled row Fix ("Fix " and a
                                                  track title); "scrollright X Y" (a point on its row)
                                                  while it lies beside the visible part
       fix-metadata-reader.py prefix APP TEXT     the same for the first showing, enabled button whose
                                                  name begins with TEXT (case ignored), its name on the
                                                  line before
       fix-metadata-reader.py review APP TEXT     the same for the "Review album…" beside (on the line
                                                  of) the first section title holding TEXT
       fix-metadata-reader.py text APP TEXT       prints the name of the first showing label whose name
                                                  begins with TEXT (a notice's sentence)
       fix-metadata-reader.py walks APP N         reads name, role, state and extents of every node of
                                                  the window N times over, as a screen reader's
                                                  review does; prints the node counts
Exits 1 with the reason on the first failed check.
"""
import functools
import sys

import pyatspi

import atspi_reader
from atspi_reader import application, extents, fail, showing, visible_area

poll = functools.partial(atspi_reader.poll, timeout=90)
walk = functools.partial(atspi_reader.walk, limit=60000)
ROLES = (pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_CHECK_BOX)


def placed(node):
    """The centre, or a scroll request while the control lies outside the visible part: down or up
    over the column's middle, sideways over the control's own row (a repair table scrolls on its own)."""
    x, y, w, h = extents(node)
    left, top, right, bottom = visible_area(node)
    middle = "%d %d" % ((left + right) // 2, (top + bottom) // 2)
    if y + h > bottom - 4:
        return "scroll " + middle
    if y < top + 4:
        return "scrollup " + middle
    # A control in a repair table: the table's page sits in a content widget inside the viewport of
    # the table's own sideways scroll area.
    table = node.parent
    while table is not None and table.getRole() != pyatspi.ROLE_TABLE:
        table = table.parent
    if table is not None and table.parent is not None and table.parent.parent is not None:
        vx, _, vw, _ = extents(table.parent.parent)
        if vw > 0:
            left, right = max(left, vx), min(right, vx + vw)
    row = "%d %d" % ((left + right) // 2, y + h // 2)
    if x + w > right - 4:
        return "scrollright " + row
    if x < left + 4:
        return "scrollleft " + row
    return "%d %d" % (x + w // 2, y + h // 2)


def enabled(node):
    return node.getState().contains(pyatspi.STATE_ENABLED)


def main():
    mode, name = sys.argv[1], sys.argv[2]
    app = poll("no application named %r on the bus" % name, lambda: application(name))
    if mode == "button":
        wanted = sys.argv[3]
        match = lambda n: n.name == wanted and n.getRole() in ROLES and showing(n) and enabled(n)
    elif mode == "named":
        wanted = sys.argv[3]
        match = lambda n: n.name == wanted and showing(n) and extents(n)[2] > 0
    elif mode == "rowfix":
        match = lambda n: (n.getRole() == pyatspi.ROLE_PUSH_BUTTON and (n.name or "").startswith("Fix ")
                           and n.name not in ("Fix Section", "Fix section", "Fix metadata") and showing(n) and enabled(n))
    elif mode == "prefix":
        wanted = sys.argv[3].casefold()
        match = lambda n: ((n.name or "").casefold().startswith(wanted) and n.getRole() in ROLES and showing(n)
                           and enabled(n))
    elif mode == "review":
        wanted = sys.argv[3]

        def middle(node):
            x, y, w, h = extents(node)
            return y + h // 2

        def find_review():
            titles = walk(app, lambda n: n.getRole() == pyatspi.ROLE_LABEL and wanted in (n.name or "") and showing(n)
                          and extents(n)[2] > 0)
            if not titles:
                return None
            buttons = walk(app, lambda n: (n.name or "").casefold().startswith("review album") and n.getRole() in ROLES
                           and showing(n) and enabled(n))
            pairs = sorted((abs(middle(b) - middle(t)), i) for i, b in enumerate(buttons) for t in titles)
            # On screen its button is the one on its line; off screen the title is scrolled to.
            if pairs and pairs[0][0] < 30:
                return placed(buttons[pairs[0][1]])
            place = placed(titles[0])
            return place if place.startswith("scroll") else None
        print(poll("no section title holding %r with its Review album" % wanted, find_review))
        return
    elif mode == "text":
        wanted = sys.argv[3]
        label = poll("no showing label beginning %r" % wanted, lambda: next(iter(walk(
            app, lambda n: n.getRole() == pyatspi.ROLE_LABEL and (n.name or "").startswith(wanted) and showing(n))), None))
        print(label.name)
        return
    elif mode == "walks":
        counts = []
        for _ in range(int(sys.argv[3])):
            # Nodes may go away under the walk: a gone node is skipped, never a stop.
            queue, seen = [app], 0
            while queue and seen < 60000:
                node = queue.pop(0)
                if node is None:
                    continue
                for read in (lambda: node.name, node.getRole, node.getState, lambda: extents(node)):
                    try:
                        read()
                    except Exception:
                        pass
                try:
                    queue.extend(node.getChildAtIndex(i) for i in range(node.childCount))
                    seen += 1
                except Exception:
                    pass
            counts.append(seen)
        print(" ".join(map(str, counts)))
        return
    else:
        fail("unknown mode " + mode)

    def find():
        found = walk(app, match)
        return found[0] if found else None
    node = poll("no showing, enabled control for %r" % sys.argv[2:], find)
    if mode == "prefix":
        print(node.name)
    print(placed(node))


main()
