#!/usr/bin/python3
"""Drives the tag editor sheet of the running Kavro with real input (xdotool), finding where to click
and type through the accessibility bus (AT-SPI, via pyatspi).

Usage: metadata-editor-reader.py track APP YEAR TITLE...  opens Songs, right-clicks row 0, chooses "Edit
                                     Track Metadata…", gives the first track TITLE[0] and YEAR, steps to
                                     the next track for each further TITLE, ticks "Also write tags to
                                     audio files" when it is not, and presses Return
       metadata-editor-reader.py album APP ALBUM IMAGE  opens Albums, right-clicks the tile of ALBUM,
                                     chooses "Edit Album Metadata…", picks IMAGE in the cover's file
                                     dialog and presses Return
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


def extents(node):
    return node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)


def xdotool(*arguments):
    subprocess.run(["xdotool", *arguments], check=True)


def click(node, button="1"):
    x, y, width, height = extents(node)
    xdotool("mousemove", "--sync", str(x + width // 2), str(y + height // 2), "click", button)


def showing_named(root, name, role):
    return reader.find(root, lambda n: n.name == name and n.getRole() == role and reader.showing(n))


def text_of(node):
    text = node.queryText()
    return text.getText(0, text.characterCount)


def choose_menu_item(app, title):
    item = reader.poll("no menu item %r showed" % title, lambda: showing_named(app, title, pyatspi.ROLE_MENU_ITEM),
                       on_fail=lambda: reader.dump(app, limit=10))
    click(item)
    print("chose %r" % title)


def sheet(app, title):
    return reader.poll("no sheet titled %r opened" % title, lambda: showing_named(app, title, pyatspi.ROLE_DIALOG),
                       on_fail=lambda: reader.dump(app, limit=6))


def retype(dialog, label, value):
    field = reader.poll("the sheet has no field %r" % label, lambda: showing_named(dialog, label, pyatspi.ROLE_TEXT))
    # The focus as a user's Tab gives it: the field may lie below the sheet's scrolled view.
    field.queryComponent().grabFocus()
    reader.poll("the field %r took no focus" % label, lambda: field.getState().contains(pyatspi.STATE_FOCUSED))
    xdotool("key", "ctrl+a", "BackSpace")
    xdotool("type", "--delay", "30", value)
    reader.poll("the field %r did not take %r" % (label, value), lambda: text_of(field) == value)
    print("%s: %r" % (label, value))
    return field


def edit_tracks(app, year, titles):
    row = reader.poll("no sidebar button named \"Songs\"",
                      lambda: reader.find(app, lambda n: n.name == "Songs" and n.getRole() == pyatspi.ROLE_PUSH_BUTTON))
    action = row.queryAction()
    action.doAction([action.getName(i) for i in range(action.nActions)].index("Press"))
    table = reader.poll("Songs shows no table", lambda: reader.find(
        app, lambda n: n.getRole() == pyatspi.ROLE_TABLE and reader.showing(n) and n.queryTable().nRows >= len(titles)))
    cell = table.queryTable().getAccessibleAt(0, 1)
    click(cell, "3")
    choose_menu_item(app, "Edit Track Metadata\u2026")
    dialog = sheet(app, "Edit Track Metadata")
    for index, title in enumerate(titles):
        if index:
            before = text_of(showing_named(dialog, "Title", pyatspi.ROLE_TEXT))
            click(showing_named(dialog, "Next track", pyatspi.ROLE_PUSH_BUTTON))
            reader.poll("Next track showed no other track",
                        lambda: text_of(showing_named(dialog, "Title", pyatspi.ROLE_TEXT)) != before)
        retype(dialog, "Title", title)
        field = retype(dialog, "Year", year)
    box = reader.poll("the footer has no \"Also write tags to audio files\"",
                      lambda: showing_named(dialog, "Also write tags to audio files", pyatspi.ROLE_CHECK_BOX))
    if not box.getState().contains(pyatspi.STATE_CHECKED):
        click(box)
        reader.poll("the write box did not tick", lambda: box.getState().contains(pyatspi.STATE_CHECKED))
    field.queryComponent().grabFocus()
    xdotool("key", "Return")
    print("pressed Return")
    # A sheet of several tracks stays open; once saved its footer goes, and Escape closes it.
    reader.poll("the sheet's footer stayed after the save", lambda: showing_named(
        dialog, "Also write tags to audio files", pyatspi.ROLE_CHECK_BOX) is None, timeout=30)
    xdotool("key", "Escape")
    reader.poll("Escape did not close the saved sheet",
                lambda: showing_named(app, "Edit Track Metadata", pyatspi.ROLE_DIALOG) is None)
    print("closed the sheet")


def edit_album(app, album, image):
    reader.open_albums(app)
    tile = reader.poll("no album tile for %r" % album,
                       lambda: next((t for t in reader.tiles(app) if t.name.startswith(album + ", ")), None))
    x, y, width, _ = extents(tile)
    xdotool("mousemove", "--sync", str(x + width // 2), str(y + width // 2), "click", "3")
    choose_menu_item(app, "Edit Album Metadata\u2026")
    dialog = sheet(app, "Edit Album Metadata")
    click(reader.poll("the cover well has no \"Replace cover art\"",
                      lambda: showing_named(dialog, "Replace cover art", pyatspi.ROLE_PUSH_BUTTON)))
    files = reader.poll("no file dialog opened", lambda: showing_named(
        app, "Choose an image to use as album cover art.", pyatspi.ROLE_DIALOG), on_fail=lambda: reader.dump(app, limit=6))
    name = reader.poll("the file dialog has no file name field", lambda: reader.find(
        files, lambda n: n.getRole() == pyatspi.ROLE_TEXT and reader.showing(n)
        and n.getState().contains(pyatspi.STATE_FOCUSED)))
    xdotool("type", "--delay", "20", image)
    reader.poll("the file name field did not take the path", lambda: text_of(name).endswith(os.path.basename(image)))
    xdotool("key", "Return")
    reader.poll("the sheet shows no caption for the new cover", lambda: showing_named(
        dialog, "New cover will apply to every track on this album when you save.", pyatspi.ROLE_LABEL),
        on_fail=lambda: reader.dump(dialog, limit=12))
    print("picked %s" % image)
    # The picker gives the focus back to "Replace cover art", where Return would open it again:
    # Return on the focused Save saves.
    save = reader.poll("the sheet has no \"Save to Library\"",
                       lambda: showing_named(dialog, "Save to Library", pyatspi.ROLE_PUSH_BUTTON))
    save.queryComponent().grabFocus()
    reader.poll("Save to Library took no focus", lambda: save.getState().contains(pyatspi.STATE_FOCUSED))
    xdotool("key", "Return")
    print("pressed Return on Save to Library")


def main():
    if len(sys.argv) < 5 or sys.argv[1] not in ("track", "album"):
        sys.exit(__doc__)
    mode, name = sys.argv[1:3]
    app = reader.poll("no application named %r on the accessibility bus" % name, lambda: reader.application(name), 30)
    if mode == "track":
        edit_tracks(app, sys.argv[3], sys.argv[4:])
    else:
        edit_album(app, sys.argv[3], sys.argv[4])
    print("ok " + mode)


if __name__ == "__main__":
    main()
