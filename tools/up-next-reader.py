#!/usr/bin/python3
"""Finds, through the accessibility bus, where the Up Next check points in the running Kavro, and
prints them as shell assignments.

Usage: up-next-reader.py songs APP   opens Songs (the sidebar row's press action); prints ROW0_X/Y
                                      (title cell of row 0) and ROW5_TITLE
       up-next-reader.py queue APP   prints QUEUE_X/Y, the playing bar's queue button
       up-next-reader.py band APP    prints BAND_X/Y/W/H, the open Up Next band's screen extents
       up-next-reader.py closed APP  waits until no Up Next band shows
       up-next-reader.py next APP TITLE  waits until the band's chip after the playing one is TITLE's
       up-next-reader.py options APP prints OPTIONS_X/Y, the playing bar's "Playback options" button
       up-next-reader.py eqtile APP  waits for the extras strip's "Equalizer" tile; prints EQ_HINT (its
                                      description) and EQ_ENABLED (1 when it reads as enabled)
Exits 1 with the reason when a piece is not found.
"""
import os
import shlex
import sys

import pyatspi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import atspi_reader as reader  # noqa: E402


def songs_table(app):
    def match(node):
        if node.getRole() != pyatspi.ROLE_TABLE or not reader.showing(node):
            return False
        table = node.queryTable()
        return table.nRows >= 6 and "Title" in headers(table)
    return reader.find(app, match)


def headers(table):
    return [table.getColumnHeader(c).name if table.getColumnHeader(c) else "" for c in range(table.nColumns)]


def press(node, what):
    action = node.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    if "Press" not in names:
        reader.fail(what + " has no Press action")
    action.doAction(names.index("Press"))


def centre(node):
    x, y, w, h = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return x + w // 2, y + h // 2


def main():
    if len(sys.argv) != (4 if sys.argv[1:2] == ["next"] else 3) or sys.argv[1] not in (
            "songs", "queue", "band", "closed", "options", "eqtile", "next"):
        sys.exit(__doc__)
    mode, name = sys.argv[1], sys.argv[2]
    app = reader.poll("no application named %r on the accessibility bus" % name, lambda: reader.application(name), 30)
    out = {}
    if mode == "songs":
        row = reader.poll("no sidebar button named \"Songs\"", lambda: reader.find(
            app, lambda n: n.name == "Songs" and n.getRole() == pyatspi.ROLE_PUSH_BUTTON))
        press(row, "the Songs row")
        node = reader.poll("Songs shows no table with six rows", lambda: songs_table(app))
        table = node.queryTable()
        title = headers(table).index("Title")
        cell = table.getAccessibleAt(0, title)
        x, y, w, h = cell.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        out.update(ROW0_X=x + min(w // 2, 60), ROW0_Y=y + h // 2, ROW5_TITLE=table.getAccessibleAt(5, title).name)
    elif mode == "queue":
        button = reader.poll("no showing button named \"Queue timeline\"", lambda: reader.find(
            app, lambda n: n.name == "Queue timeline" and reader.showing(n)))
        out["QUEUE_X"], out["QUEUE_Y"] = centre(button)
    elif mode == "options":
        button = reader.poll("no showing button named \"Playback options\"", lambda: reader.find(
            app, lambda n: n.name == "Playback options" and reader.showing(n)))
        out["OPTIONS_X"], out["OPTIONS_Y"] = centre(button)
    elif mode == "eqtile":
        tile = reader.poll("no showing \"Equalizer\" tile", lambda: reader.find(
            app, lambda n: n.name == "Equalizer" and n.getRole() == pyatspi.ROLE_PUSH_BUTTON and reader.showing(n)))
        states = tile.getState()
        out["EQ_HINT"] = tile.description
        out["EQ_ENABLED"] = int(states.contains(pyatspi.STATE_ENABLED) or states.contains(pyatspi.STATE_SENSITIVE))
    elif mode == "next":
        # The chips are the strip's children in queue order; the playing one says so.
        def after_playing():
            playing = reader.find(app, lambda n: n.name.startswith("Now playing. "))
            strip = playing.parent
            names = [strip.getChildAtIndex(i).name for i in range(strip.childCount)]
            at = names.index(playing.name)
            return names[at + 1] if at + 1 < len(names) else ""
        reader.poll("the chip after the playing one is not %r's" % sys.argv[3],
                    lambda: after_playing().startswith(sys.argv[3] + " by "))
    elif mode == "closed":
        reader.poll("the \"Up Next\" band still shows", lambda: not reader.find(
            app, lambda n: n.name == "Up Next" and reader.showing(n)))
    else:
        band = reader.poll("no showing \"Up Next\" band", lambda: reader.find(
            app, lambda n: n.name == "Up Next" and reader.showing(n)
            and n.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)[3] >= 90))
        x, y, w, h = band.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        out.update(BAND_X=x, BAND_Y=y, BAND_W=w, BAND_H=h)
    for key, value in out.items():
        print("%s=%s" % (key, shlex.quote(str(value))))


if __name__ == "__main__":
    main()
