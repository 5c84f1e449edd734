#!/usr/bin/python3
"""Opens the artist page of the running Kavro from Home's and Search's artist cells with real clicks
(xdotool), finding where to click through the accessibility bus (AT-SPI, via pyatspi).

Usage: artist-page-reader.py home APP ARTISTS    on Home, clicks the first showing cell of one of the
                                                 artists (names joined by "|"), waits for the page (its
                                                 headline and its back button "Home"), clicks back
       artist-page-reader.py search APP ARTIST   opens Search, types the name, clicks the artist's
                                                 result cell, waits for the page ("Search"), clicks back
Prints what it did; exits 1 with the reason on the first failure.
"""
import importlib.util
import os
import subprocess
import sys

import pyatspi

spec = importlib.util.spec_from_file_location(
    "reader", os.path.join(os.path.dirname(os.path.abspath(__file__)), "accessibility-reader.py"))
reader = importlib.util.module_from_spec(spec)
spec.loader.exec_module(reader)

BACK_PREFIX = "\u2039 "


def click(node):
    x, y, width, height = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    subprocess.run(["xdotool", "mousemove", "--sync", str(x + width // 2), str(y + height // 2), "click", "1"], check=True)


def back_button(app):
    return reader.find(app, lambda n: n.getRole() == pyatspi.ROLE_PUSH_BUTTON and n.name.startswith(BACK_PREFIX)
                       and reader.showing(n))


def artist_cell(app, artists):
    """A showing cell named after one of the artists: not a label (the page's headline is one)."""
    return reader.find(app, lambda n: n.name in artists and n.getRole() not in (pyatspi.ROLE_LABEL, pyatspi.ROLE_TEXT)
                       and reader.showing(n))


def headline(app, artist):
    return reader.find(app, lambda n: n.name == artist and n.getRole() == pyatspi.ROLE_LABEL and reader.showing(n))


def open_and_return(app, artists, section):
    cell = reader.poll("no artist cell named %r on %s" % (artists, section), lambda: artist_cell(app, artists),
                       on_fail=lambda: reader.dump(app, limit=14))
    artist = cell.name
    print("%s cell %r: role %s" % (section, artist, cell.getRoleName()))
    click(cell)
    back = reader.poll("a click on %s's artist cell opened no artist page" % section,
                       lambda: headline(app, artist) and back_button(app), on_fail=lambda: reader.dump(app, limit=14))
    if back.name != BACK_PREFIX + section:
        reader.fail("the page's back button reads %r, not %r" % (back.name, BACK_PREFIX + section))
    print("artist page of %r open, back button %r" % (artist, back.name))
    click(back)
    reader.poll("back did not leave the artist page", lambda: back_button(app) is None)
    print("back returned to %s" % section)


def open_search(app, artist):
    row = reader.poll("no sidebar button named \"Search\"",
                      lambda: reader.find(app, lambda n: n.name == "Search" and n.getRole() == pyatspi.ROLE_PUSH_BUTTON))
    action = row.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    action.doAction(names.index("Press"))
    field = reader.poll("Search shows no text field",
                        lambda: reader.find(app, lambda n: n.getRole() in (pyatspi.ROLE_ENTRY, pyatspi.ROLE_TEXT)
                                            and n.getState().contains(pyatspi.STATE_EDITABLE) and reader.showing(n)))
    click(field)
    subprocess.run(["xdotool", "type", "--delay", "30", artist], check=True)
    print("typed %r into Search" % artist)


def main():
    if len(sys.argv) != 4 or sys.argv[1] not in ("home", "search"):
        reader.fail("usage: artist-page-reader.py home|search APP ARTIST")
    mode, name, artists = sys.argv[1:]
    artists = artists.split("|")
    app = reader.poll("no application named %r on the accessibility bus" % name, lambda: reader.application(name))
    if mode == "home":
        open_and_return(app, artists, "Home")
    else:
        open_search(app, artists[0])
        open_and_return(app, artists[:1], "Search")


if __name__ == "__main__":
    main()
