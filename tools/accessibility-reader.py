#!/usr/bin/python3
"""Reads the running Kavro through the accessibility bus (AT-SPI, via pyatspi) as a screen reader
would, opens the Albums section with the sidebar row's press action, and checks what it finds.

Usage: accessibility-reader.py grid APP MUSIC_DIR   the tiles: buttons named "title, artist" as the
                                                   files' own tags say (read with mutagen),
                                                   selected while a Ctrl-click (xdotool) selects them
       accessibility-reader.py skeleton APP         the loading placeholder named "Loading albums"
       accessibility-reader.py album-menu APP       a right click (xdotool) on a tile opens a menu
                                                   named "Album menu" that reads its items
       accessibility-reader.py va-switch APP MUSIC_DIR   the compilation's tile reads "Various Artists";
                                                   Settings' V.A switch, clicked (xdotool),
                                                   makes it read "V.A" at once, and back
Prints what it read; exits 1 with the reason on the first failed check.
"""
import os
import subprocess
import sys

import mutagen
import pyatspi

from atspi_reader import application, fail, find, poll, showing


def dump(node, depth=0, limit=8):
    """The tree under node, one line a node, for a failure report."""
    if node is None or depth > limit:
        return
    print("%s%s %r%s" % ("  " * depth, node.getRoleName(), node.name, "" if showing(node) else " (not showing)"))
    for i in range(node.childCount):
        dump(node.getChildAtIndex(i), depth + 1, limit)


def albums_row(app):
    return find(app, lambda n: n.name == "Albums" and n.getRole() == pyatspi.ROLE_PUSH_BUTTON)


def open_albums(app):
    row = poll("no sidebar button named \"Albums\"", lambda: albums_row(app))
    action = row.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    print("sidebar row %r: role %s, actions %s" % (row.name, row.getRoleName(), names))
    if "Press" not in names:
        fail("the Albums row has no Press action")
    action.doAction(names.index("Press"))
    # The sidebar may rebuild its rows on the switch: the row is looked up afresh each time.
    poll("pressing Albums did not select the row",
         lambda: albums_row(app).getState().contains(pyatspi.STATE_SELECTED))


def albums_list(app):
    return find(app, lambda n: n.name == "Albums" and n.getRole() == pyatspi.ROLE_LIST)


def tiles(app):
    grid = albums_list(app)
    # The tiles: the list also holds the title header over them.
    children = [grid.getChildAtIndex(i) for i in range(grid.childCount)] if grid else []
    return [c for c in children if c is not None and c.getRole() == pyatspi.ROLE_PUSH_BUTTON]


def expected_labels(music):
    """Album title to (label, compilation) as the files' tags say. The grid's albums come from the
    library's grouped album list, which carries no genre, so a label is "title, album artist"."""
    labels = {}
    for folder, _, files in os.walk(music):
        for name in files:
            tags = mutagen.File(os.path.join(folder, name), easy=True)
            if tags is None or not tags.get("album"):
                continue
            album = tags["album"][0]
            artist = (tags.get("albumartist") or tags.get("artist") or [""])[0]
            labels[album] = (album + ", " + artist, artist == "Various Artists")
    return labels


def tile_named(app, name):
    return next((t for t in tiles(app) if t.name == name), None)


def selected(app, name, want):
    tile = tile_named(app, name)
    return tile is not None and tile.getState().contains(pyatspi.STATE_SELECTED) == want


def ctrl_click(tile):
    x, y, width, _ = tile.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    # The artwork is the tile's top square; a Ctrl-click on it toggles the album's selection.
    subprocess.run(["xdotool", "mousemove", str(x + width // 2), str(y + width // 2),
                    "keydown", "ctrl", "click", "1", "keyup", "ctrl"], check=True)


def check_grid(app, music):
    labels = expected_labels(music)
    shown = poll("the Albums list shows no tiles", lambda: tiles(app))
    print("list %r: %d tiles in view" % (albums_list(app).name, len(shown)))
    for tile in shown:
        state = "selected" if tile.getState().contains(pyatspi.STATE_SELECTED) else "-"
        print("  %-12s %-9s %r" % (tile.getRoleName(), state, tile.name))
    for tile in shown:
        if tile.getRole() != pyatspi.ROLE_PUSH_BUTTON:
            fail("tile %r is a %s, not a button" % (tile.name, tile.getRoleName()))
    matched = []
    for tile in shown:
        album = next((a for a in labels if tile.name.startswith(a + ", ")), None)
        if album is None:
            fail("tile %r names no album of the library" % tile.name)
        label, compilation = labels[album]
        # A compilation's artist line is the grid's own Various Artists wording, not a tag.
        if not compilation:
            if tile.name != label:
                fail("tile %r should read %r" % (tile.name, label))
            matched.append(tile.name)
    if not matched:
        fail("no tile reads \"title, artist\" of a tagged album")

    name = sorted(matched)[0]
    ctrl_click(tile_named(app, name))
    poll("a Ctrl-click did not make %r selected" % name, lambda: selected(app, name, True))
    others = [t.name for t in tiles(app) if t.name != name and t.getState().contains(pyatspi.STATE_SELECTED)]
    if others:
        fail("selecting %r also selected %s" % (name, others))
    print("after Ctrl-click: %r selected" % name)
    ctrl_click(tile_named(app, name))
    poll("a second Ctrl-click left %r selected" % name, lambda: selected(app, name, False))
    print("after a second Ctrl-click: %r not selected" % name)


def check_skeleton(app):
    skeleton = poll("nothing showing is named \"Loading albums\"", lambda: find(
        app, lambda n: n.name == "Loading albums" and showing(n)), on_fail=lambda: dump(app))
    print("skeleton: role %s, name %r, showing" % (skeleton.getRoleName(), skeleton.name))
    if any(showing(t) for t in tiles(app)):
        fail("album tiles show beside the skeleton")


ALBUM_MENU_ITEMS = ["Play", "Shuffle Play", "Play Next", "Play After", "Add to Playlist",
                    "Add to Favourite Albums", "Edit Album Metadata\u2026", "Show in File Manager",
                    "Remove Album\u2026"]


def album_menu(app):
    return find(app, lambda n: n.name == "Album menu" and n.getRole() == pyatspi.ROLE_POPUP_MENU and showing(n))


def check_album_menu(app):
    tile = poll("the Albums list shows no tiles", lambda: tiles(app))[0]
    x, y, width, _ = tile.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    subprocess.run(["xdotool", "mousemove", "--sync", str(x + width // 2), str(y + width // 2), "click", "3"], check=True)
    menu = poll("a right click on %r opened no \"Album menu\" on the bus" % tile.name, lambda: album_menu(app),
                on_fail=lambda: dump(app, limit=2))
    items = [menu.getChildAtIndex(i) for i in range(menu.childCount)]
    names = [item.name for item in items if item.getRole() != pyatspi.ROLE_SEPARATOR]
    print("menu %r over %r: %s" % (menu.name, tile.name, names))
    if names != ALBUM_MENU_ITEMS:
        fail("the album menu reads %s, not %s" % (names, ALBUM_MENU_ITEMS))
    subprocess.run(["xdotool", "key", "Escape"], check=True)
    poll("Escape left the album menu open", lambda: album_menu(app) is None)


def click(node):
    x, y, width, height = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    subprocess.run(["xdotool", "mousemove", "--sync", str(x + width // 2), str(y + height // 2), "click", "1"], check=True)


VA_SWITCH = "Various Artists albums: abbreviate artist as \u201cV.A\u201d"


def check_va_switch(app, music):
    compilations = [album for album, (_, compilation) in expected_labels(music).items() if compilation]
    if not compilations:
        fail("the library holds no compilation")
    album = compilations[0]
    tile = lambda: next((t for t in tiles(app) if t.name.startswith(album + ", ")), None)
    reads = lambda artist: (lambda: tile() is not None and tile().name == album + ", " + artist)
    poll("the compilation %r does not read \"Various Artists\" with the switch off: %r"
         % (album, tile().name if tile() else None), reads("Various Artists"))
    print("switch off: %r" % tile().name)
    settings = find(app, lambda n: n.name == "Settings\u2026" and n.getRole() == pyatspi.ROLE_MENU_ITEM)
    if settings is None:
        fail("no \"Settings\u2026\" item on the bus")
    settings.queryAction().doAction(0)
    # Within the Settings window: the main window's tree is much larger.
    window = poll("\"Settings\u2026\" opened no \"Kavro Settings\" window", lambda: next(
        (w for w in (app.getChildAtIndex(i) for i in range(app.childCount)) if w is not None and w.name == "Kavro Settings"), None))
    general = poll("Settings shows no \"General\" tab", on_fail=lambda: dump(window, limit=6), probe=lambda: find(
        window, lambda n: n.name == "General" and n.getRole() in (pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_PAGE_TAB, pyatspi.ROLE_CHECK_BOX,
                                                                pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_RADIO_BUTTON)
        and showing(n)))
    click(general)
    # The switch sits in the row its label names.
    def va_switch():
        label = find(window, lambda n: (n.name or "").startswith(VA_SWITCH[:40]) and showing(n))
        row = label
        for _ in range(3):
            row = row.parent if row is not None else None
            box = find(row, lambda n: n.getRole() == pyatspi.ROLE_CHECK_BOX and showing(n), 200) if row else None
            if box is not None:
                return box
        return None
    switch = poll("Settings shows no %r switch" % VA_SWITCH, va_switch, on_fail=lambda: dump(window, limit=14))
    for artist in ("V.A", "Various Artists"):
        click(switch)
        poll("the switch pressed, the compilation %r does not read %r: %r"
             % (album, artist, tile().name if tile() else None), lambda: reads(artist)())
        print("switch pressed: %r" % tile().name)


def main():
    if len(sys.argv) < 3 or sys.argv[1] not in ("grid", "skeleton", "album-menu", "va-switch") \
            or (sys.argv[1] in ("grid", "va-switch")) != (len(sys.argv) == 4):
        sys.exit(__doc__)
    mode, name = sys.argv[1], sys.argv[2]
    app = poll("no application named %r on the accessibility bus" % name, lambda: application(name), 30)
    print("application %r (pid %d) on the accessibility bus" % (app.name, app.get_process_id()))
    open_albums(app)
    if mode == "grid":
        check_grid(app, sys.argv[3])
    elif mode == "va-switch":
        check_va_switch(app, sys.argv[3])
    elif mode == "album-menu":
        check_album_menu(app)
    else:
        check_skeleton(app)
    print("ok " + mode)


if __name__ == "__main__":
    main()
