#!/usr/bin/python3
"""Drives the album page of the running Kavro with real clicks (xdotool), finding where to click
through the accessibility bus (AT-SPI, via pyatspi) rather than from fixed pixels.

Usage: album-page-reader.py open APP ALBUM    opens Albums (the sidebar row's press action), clicks
                                              the artwork of the tile named "ALBUM, artist", waits
                                              for the page and clicks its Play
       album-page-reader.py format APP LABEL  on the open page, opens the format menu, chooses
                                              LABEL, waits for the row to read LABEL, clicks Play
Prints what it did; exits 1 with the reason on the first failure.
"""
import importlib.util
import os
import subprocess
import sys
import time

import pyatspi

spec = importlib.util.spec_from_file_location(
    "reader", os.path.join(os.path.dirname(os.path.abspath(__file__)), "accessibility-reader.py"))
reader = importlib.util.module_from_spec(spec)
spec.loader.exec_module(reader)


def extents(node):
    return node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)


def click_at(x, y):
    subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y), "click", "1"], check=True)


def click(node):
    x, y, width, height = extents(node)
    click_at(x + width // 2, y + height // 2)


def children(node):
    return [node.getChildAtIndex(i) for i in range(node.childCount)]


def format_label(app):
    """The page's "Format" caption, showing: the format row's value sits beside it."""
    return reader.find(app, lambda n: n.name == "Format" and n.getRole() == pyatspi.ROLE_LABEL and reader.showing(n))


def format_button(app):
    label = format_label(app)
    if label is None:
        return None
    siblings = children(label.parent)
    after = siblings[siblings.index(label) + 1:] if label in siblings else []
    return next((n for n in after if n.getRole() != pyatspi.ROLE_LABEL and reader.showing(n)), None)


def page_play(app):
    """The page's Play: the nearest one above the format row, so the playback bar's is never taken."""
    node = format_label(app)
    while node is not None and node.getRole() != pyatspi.ROLE_APPLICATION:
        node = node.parent
        play = reader.find(node, lambda n: n.name == "Play" and n.getRole() == pyatspi.ROLE_PUSH_BUTTON
                           and reader.showing(n), 2000)
        if play is not None:
            return play
    return None


def open_page(app, album):
    reader.open_albums(app)
    tile = reader.poll("no album tile for %r" % album,
                       lambda: next((t for t in reader.tiles(app) if t.name.startswith(album + ", ")), None))
    x, y, width, _ = extents(tile)
    print("tile %r at %d,%d, %d wide" % (tile.name, x, y, width))
    # The artwork is the tile's top square.
    click_at(x + width // 2, y + width // 2)
    play = reader.poll("a click on the tile opened no album page with a Play button", lambda: page_play(app),
                       on_fail=lambda: reader.dump(app, limit=12))
    print("album page open: %r, format row %r" % (play.name, format_button(app).name))
    click(play)
    print("clicked Play")


def turned_to(app, label, timeout):
    """Whether the format row reads label within timeout seconds."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        try:
            if format_button(app) is not None and format_button(app).name == label:
                return True
        except Exception:  # the row is rebuilt under the walk
            pass
        time.sleep(0.1)
    return False


def choose_format(app, label):
    button = reader.poll("the page has no format menu", lambda: format_button(app),
                         on_fail=lambda: reader.dump(app, limit=12))
    print("format row reads %r" % button.name)
    # The menu's items are walked with the keyboard as a user would: the k-th item is k Downs away. Each try reopens the menu; the row tells what was
    # chosen.
    for downs in range(1, 6):
        click(button)
        subprocess.run(["xdotool", "key", "--delay", "80", *(["Down"] * downs), "Return"], check=True)
        if turned_to(app, label, 3):
            break
        button = reader.poll("the format row vanished after a choice", lambda: format_button(app))
    reader.poll("the format row did not turn to %r" % label,
                lambda: format_button(app) is not None and format_button(app).name == label)
    print("format row reads %r" % label)
    click(reader.poll("the page lost its Play button", lambda: page_play(app)))
    print("clicked Play")


def main():
    if len(sys.argv) != 4 or sys.argv[1] not in ("open", "format"):
        sys.exit(__doc__)
    mode, name, argument = sys.argv[1:]
    app = reader.poll("no application named %r on the accessibility bus" % name, lambda: reader.application(name), 30)
    if mode == "open":
        open_page(app, argument)
    else:
        choose_format(app, argument)
    print("ok " + mode)


if __name__ == "__main__":
    main()
