#!/usr/bin/python3
"""The keyboard walk of tools/check-keyboard.sh: drives the running Kavro with xdotool keys only
(Tab, Shift+Tab, arrows, Return, Space, Escape and the listed shortcuts) and reads after each key what
has the focus through the accessibility bus (AT-SPI), what plays through playerctl (MPRIS), what is
stored through the settings file and sqlite3.

Usage: keyboard-walk.py APP MUSIC DATABASE SETTINGS SHOTS
  MUSIC     the folder the walk adds as the library, from the empty window
  DATABASE  the folder the library file (library.sqlite) is found under, read with sqlite3
  SETTINGS  Kavro.conf
  SHOTS     a folder for the window grabs that tell a drawn focus from none
Prints one line a step; a fault prints "FAULT <surface>: <control>: <what>" and the walk goes on where
it can; exits 1 when a step it needs fails or any fault was found.
"""
import configparser
import importlib.util
import os
import subprocess
import sys
import time

import pyatspi

here = os.path.dirname(os.path.abspath(__file__))
spec = importlib.util.spec_from_file_location("atspi_reader", os.path.join(here, "atspi_reader.py"))
reader = importlib.util.module_from_spec(spec)
spec.loader.exec_module(reader)

faults = []


def fault(surface, control, what):
    line = "FAULT %s: %s: %s" % (surface, control, what)
    print(line, flush=True)
    faults.append(line)


def say(text):
    print(text, flush=True)


def key(*names):
    subprocess.run(["xdotool", "key", "--clearmodifiers", "--delay", "60"] + list(names), check=True)


def type_text(text):
    subprocess.run(["xdotool", "type", "--clearmodifiers", "--delay", "20", text], check=True)


def playerctl(*args):
    done = subprocess.run(["playerctl", "-p", "kavro"] + list(args), capture_output=True, text=True)
    return done.stdout.strip() if done.returncode == 0 else ""


def sqlite(database, query):
    done = subprocess.run(["sqlite3", "-cmd", ".timeout 10000", database, query], capture_output=True, text=True)
    return done.stdout.strip()


def setting(path, group, name):
    parser = configparser.ConfigParser(interpolation=None, strict=False)
    try:
        parser.read(path)
        return parser.get(group, name, fallback=None)
    except configparser.Error:
        return None


# ---- What has the focus ----

TABLES = (pyatspi.ROLE_TABLE, pyatspi.ROLE_TREE_TABLE)


def showing_tree(root, limit=6000):
    """The showing nodes under root, breadth first; a table's cells are left out (read through it)."""
    queue, out = [root], []
    while queue and len(out) < limit:
        node = queue.pop(0)
        if node is None:
            continue
        try:
            state = node.getState()
        except Exception:
            continue
        if node is not root and not state.contains(pyatspi.STATE_SHOWING):
            continue
        out.append(node)
        if node.getRole() in TABLES:
            continue
        try:
            queue.extend(node.getChildAtIndex(i) for i in range(min(node.childCount, 400)))
        except Exception:
            pass
    return out


def window_of(node):
    while node is not None and node.parent is not None and node.parent.getRole() != pyatspi.ROLE_APPLICATION:
        node = node.parent
    return node


def active_window(app):
    for i in range(app.childCount):
        window = app.getChildAtIndex(i)
        if window is not None and window.getState().contains(pyatspi.STATE_ACTIVE):
            return window
    return None


def focused(app):
    """The deepest focused node of the active window (a table: its current cell), or None."""
    window = active_window(app)
    if window is None:
        return None
    found = [n for n in showing_tree(window) if n.getState().contains(pyatspi.STATE_FOCUSED)]
    if not found:
        return None
    node = found[-1]
    if node.getRole() in TABLES:
        try:
            table = node.queryTable()
        except NotImplementedError:
            # A table of rows that keeps no table interface (Fix Metadata's): its focused cell is a
            # row's child.
            return reader.find(node, lambda n: n is not node and n.getState().contains(pyatspi.STATE_FOCUSED), limit=4000) or node
        rows = table.getSelectedRows() if table.nSelectedRows else []
        if rows:
            for column in range(table.nColumns):
                cell = table.getAccessibleAt(rows[0], column)
                if cell is not None and cell.getState().contains(pyatspi.STATE_FOCUSED):
                    return cell
    return node


def path(node):
    """The names of the node's ancestors, outermost first, to tell an unnamed control by."""
    names = []
    node = node.parent
    while node is not None and node.getRole() != pyatspi.ROLE_APPLICATION:
        names.append("%s %r" % (node.getRoleName(), node.name or ""))
        node = node.parent
    return " / ".join(reversed(names[:4]))


def describe(node):
    if node is None:
        return "(nothing)"
    try:
        return "%s %r" % (node.getRoleName(), node.name)
    except Exception:
        return "(gone)"


def identity(node):
    if node is None:
        return None
    try:
        x, y, w, h = reader.extents(node)
        return (node.getRoleName(), node.name, x, y, w, h)
    except Exception:
        return None


def settle(probe, timeout):
    """The first truthy result of probe() within timeout seconds, or None: a wait that may end
    unanswered without failing the walk."""
    deadline = time.monotonic() + timeout
    while True:
        try:
            found = probe()
        except Exception:
            found = None
        if found or time.monotonic() > deadline:
            return found
        time.sleep(0.1)


def wait_focus(app, what, test, timeout=10):
    return reader.poll(what, lambda: (lambda n: n if n is not None and test(n) else None)(focused(app)), timeout,
                       on_fail=lambda: say("focus is on %s" % describe(focused(app))))


def tab_to(app, test, what, backwards=False, limit=60):
    """Presses Tab (Shift+Tab) until the focus is on a node test() accepts; None after limit presses."""
    seen = []
    for _ in range(limit):
        node = focused(app)
        if node is not None and test(node):
            return node
        seen.append(describe(node))
        key("shift+Tab" if backwards else "Tab")
        time.sleep(0.15)
    say("looking for %s, Tab went through: %s" % (what, ", ".join(dict.fromkeys(seen))))
    return None


def within(node, name):
    """Whether an ancestor of the node has the name."""
    node = node.parent
    while node is not None:
        if (node.name or "") == name:
            return True
        node = node.parent
    return False


def walk_rows(app, name, limit=25):
    """Down (then Up) through a list that has the focus until its focused row has the name."""
    for direction in ("Down", "Up"):
        for _ in range(limit):
            node = focused(app)
            if node is not None and (node.name or "") == name:
                return node
            key(direction)
            time.sleep(0.1)
    return None


def named(text):
    return lambda node: (node.name or "") == text


# The sections' header buttons in the sidebar, Tab stops beside its rows.
SIDEBAR_BUTTONS = ("Hide Library Folders", "Show Library Folders", "Add Library Folder", "Hide Playlists", "Show Playlists",
                   "New Playlist")


def open_section(app, name):
    """Tab to the sidebar (one stop), Up and Down to the section's row, Return; False when the keys
    never reach it."""
    # The rows, not the sections' Hide and Add buttons, which are stops of their own.
    row = tab_to(app, lambda n: within(n, "Sidebar") and (n.name or "") not in SIDEBAR_BUTTONS, "the sidebar")
    if row is None or not walk_rows(app, name):
        return False
    key("Return")
    return True


def tab_to_album_tile(app):
    tile = tab_to(app, lambda n: n.getRoleName() == "push button" and n.parent is not None
                  and n.parent.getRole() == pyatspi.ROLE_LIST and n.parent.name == "Albums", "an album tile")
    if tile is None:
        reader.fail("Tab never reached an album tile")
    return tile


# ---- A region's pixels ----

def grab(shots, name, box):
    x, y, w, h = box
    path = os.path.join(shots, name + ".png")
    subprocess.run(["import", "-silent", "-window", "root", "-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage", path],
                   check=True)
    return path


def same_pixels(a, b):
    done = subprocess.run(["compare", "-metric", "AE", a, b, "null:"], capture_output=True, text=True)
    try:
        return float(done.stderr.split()[0]) == 0
    except (IndexError, ValueError):
        return False


# ---- The Tab cycle of a surface ----

def chain(node):
    """The node's place in its window's tree (child indices from the window down): it stays while
    the page scrolls or a name changes, where the node's extents and name do not."""
    out = []
    try:
        while node is not None and node.parent is not None and node.parent.getRole() != pyatspi.ROLE_APPLICATION:
            out.append(node.getIndexInParent())
            node = node.parent
    except Exception:
        return None
    return tuple(reversed(out))


# A group of these the arrows walk (radio buttons, swatches, grid tiles): Tab reaches one of them.
GROUPED = (pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_CHECK_BOX, pyatspi.ROLE_RADIO_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON)


def arrows_walk(app, node):
    """Whether Right moves the focus from the node to another of its kind beside it (and Left brings
    it back): the node stands for a group the arrows walk."""
    try:
        parent, role, here = node.parent, node.getRole(), chain(node)
        if role not in GROUPED or parent is None or within(node, "Sidebar"):
            return False
        kin = [parent.getChildAtIndex(i) for i in range(min(parent.childCount, 400))]
        if not any(k is not None and k.getRole() == role and chain(k) != here for k in kin):
            return False
    except Exception:
        return False
    # The group's Tab stop is its chosen option, which may be its last: then Left finds the others.
    for there, back in (("Right", "Left"), ("Left", "Right")):
        key(there)
        moved = settle(lambda: (lambda n: n if n is not None and chain(n) != here else None)(focused(app)), 2)
        if moved is None:
            continue
        beside = moved.parent is not None and chain(moved.parent) == chain(parent) and moved.getRole() == role
        key(back)
        settle(lambda: (lambda n: n is not None and chain(n) == here)(focused(app)), 3)
        return beside
    return False


# Pauses between shots of one spot, uneven: a field's caret blinks (half a second on, half off),
# and shots a blink apart (one shot takes about that long on a busy machine) all fell in its off half.
SHOT_GAPS = (0.13, 0.37, 0.21, 0.44, 0.08, 0.29, 0.17, 0.33)


def drawn_late(app, shots, surface, step, roomy, on, off, left, here):
    """Whether the stop just left does draw its focus, only later than the focus moved: on a busy
    machine the window paints a while after it tells who has the focus, so a shot can catch the ring
    not yet drawn or not yet gone, and a caret in its off half. The spot is shot again until it
    changes (the ring goes), else the stop is given the focus back and shot, at uneven gaps, until its
    ring or caret shows; the focus then moves on again."""
    count = [0]

    def shot(kind):
        count[0] += 1
        if count[0] > 1:
            time.sleep(SHOT_GAPS[count[0] % len(SHOT_GAPS)])
        return grab(shots, "%s-%d-%s%d" % (surface, step, kind, count[0]), roomy)

    if settle(lambda: not same_pixels(on, shot("offlate")), 3):
        return True
    key("shift+Tab")
    if not settle(lambda: (lambda n: n is not None and chain(n) == left)(focused(app)), 5):
        return False
    drawn = bool(settle(lambda: not same_pixels(shot("onlate"), off), 4))
    key("Tab")
    settle(lambda: (lambda n: n is not None and chain(n) == here)(focused(app)), 5)
    return drawn


def tab_cycle(app, surface, shots, limit=70, check_drawn=True, card=False):
    """Tabs around the surface's window once: every stop must have a name, must be drawn focused
    (its pixels differ from the same spot once Tab moved on) and the cycle must come back (no trap);
    a stop whose arrows walk a group of its kind stands for the group. Returns the stops in order."""
    stops, seen, groups = [], set(), set()
    previous = None
    for step in range(limit):
        node = focused(app)
        ident = identity(node)
        place = chain(node) if node is not None else None
        if node is not None and ident is not None and place is not None:
            # Round once a stop comes again: a focus the window opened on that no Tab gives back is
            # no stop, and what the cycle never reached is told by unreached().
            if place in seen:
                unreached(app, surface, stops, groups, card)
                return stops
            seen.add(place)
            role = node.getRoleName()
            if not (node.name or "").strip() and role not in ("table cell",):
                fault(surface, "%s at %d,%d in %s" % (role, ident[2], ident[3], path(node)), "a focusable control with no name")
            elif not any(c.isalnum() for c in (node.name or "")) and role not in ("table cell",):
                fault(surface, "%s %r in %s" % (role, node.name, path(node)), "named by a glyph alone, which says nothing")
            box = ident[2:]
            shot = None
            if check_drawn and box[2] > 2 and box[3] > 2:
                # Room around the control: rings drawn just outside it, and a field's frame around its text.
                margin = 8
                roomy = (max(0, box[0] - margin), max(0, box[1] - margin), box[2] + 2 * margin, box[3] + 2 * margin)
                shot = (roomy, grab(shots, "%s-%d-on" % (surface, step), roomy))
            stops.append((node, ident, shot, place))
            if node.parent is not None and chain(node.parent) not in groups and arrows_walk(app, node):
                groups.add(chain(node.parent))
        if previous is not None and previous[2] is not None:
            roomy, on = previous[2]
            off = grab(shots, "%s-%d-off" % (surface, step), roomy)
            if same_pixels(on, off) and previous[3] != place and not drawn_late(app, shots, surface, step, roomy, on, off,
                                                                                   previous[3], place):
                fault(surface, "%s %r" % (previous[1][0], previous[1][1]), "takes the focus but draws no focus")
        previous = stops[-1] if stops and stops[-1][3] == place else None
        key("Tab")
        # Read on once the app has taken the key: on a busy machine the focus read 0.2 s later was still
        # the stop just left, which ended the round there as if it had come back.
        if place is None or settle(lambda: (lambda n: n is not None and chain(n) != place)(focused(app)), 5) is None:
            time.sleep(0.2)
    fault(surface, describe(focused(app)), "Tab never came back to where it started in %d presses (a trap)" % limit)
    return stops


# The sections walked round.
SECTIONS = ("Albums", "Songs", "Search", "Home", "Artists", "Genres", "All Playlists", "Favourites")

ACTING = (pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_CHECK_BOX, pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_RADIO_BUTTON,
          pyatspi.ROLE_COMBO_BOX, pyatspi.ROLE_SLIDER, pyatspi.ROLE_ENTRY, pyatspi.ROLE_SPIN_BUTTON)
# Reached by the arrows once their list has the focus, not by Tab.
ARROWED = (pyatspi.ROLE_TABLE, pyatspi.ROLE_MENU_BAR, pyatspi.ROLE_PAGE_TAB_LIST, pyatspi.ROLE_SCROLL_BAR)
ITEMS = (pyatspi.ROLE_LIST_ITEM, pyatspi.ROLE_TABLE_ROW, pyatspi.ROLE_TABLE_CELL)


def unreached(app, surface, stops, groups=(), card=False):
    """A control on screen that can act (enabled, with an action) that no Tab stop was, nor the
    arrows from one; over a card, only the controls within the card's stops count (the window
    behind it is out of reach by design)."""
    window = active_window(app)
    if window is None:
        return
    bounds = None
    if card and stops:
        boxes = [s[1][2:] for s in stops]
        bounds = (min(b[0] for b in boxes), min(b[1] for b in boxes),
                  max(b[0] + b[2] for b in boxes), max(b[1] + b[3] for b in boxes))
    # A stop counts by its place in the tree or by its kind and extents: a page that makes or drops
    # cells moves its siblings' places while the round goes on.
    reached = {s[3] for s in stops} | {(s[1][0],) + s[1][2:] for s in stops}
    for node in showing_tree(window):
        try:
            if node.getRole() not in ACTING or not node.getState().contains(pyatspi.STATE_ENABLED):
                continue
            # A list's own items are the arrows'; what stands deeper in a list (an album opened in
            # place among the tiles) is Tab's, unless it is part of an item.
            parent, arrowed = node.parent, node.parent is not None and node.parent.getRole() == pyatspi.ROLE_LIST
            while not arrowed and parent is not None and parent is not window:
                if parent.getRole() in ARROWED or parent.getRole() in ITEMS or (parent.name or "") == "Sidebar":
                    arrowed = True
                    break
                parent = parent.parent
            place, ident = chain(node), identity(node)
            if arrowed or place is None or place in reached or (ident is not None and (ident[0],) + ident[2:] in reached) \
                    or (node.parent is not None and chain(node.parent) in groups):
                continue
            x, y, w, h = reader.extents(node)
            if w <= 0 or h <= 0:
                continue
            if bounds is not None and not (bounds[0] <= x and bounds[1] <= y and x + w <= bounds[2] and y + h <= bounds[3]):
                continue
            fault(surface, describe(node), "can act but Tab never gives it the focus (Tab went through: %s)"
                  % ", ".join("%s %r" % (s[1][0], s[1][1]) for s in stops))
        except Exception:
            continue


# ---- What a screen reader is told of the mended surfaces ----

def dialog_around(node):
    """The nearest ancestor of the node read as a dialog, or None."""
    node = node.parent if node is not None else None
    while node is not None and node.getRole() != pyatspi.ROLE_APPLICATION:
        if node.getRole() == pyatspi.ROLE_DIALOG:
            return node
        node = node.parent
    return None


def album_tiles(app):
    """The tiles of the shown Albums grid (its list's buttons)."""
    grid = reader.find(app, lambda n: n.name == "Albums" and n.getRole() == pyatspi.ROLE_LIST and reader.showing(n))
    if grid is None:
        return []
    return [t for t in (grid.getChildAtIndex(i) for i in range(grid.childCount))
            if t is not None and t.getRole() == pyatspi.ROLE_PUSH_BUTTON]


def controls_menu_names(app):
    """Every item of the menu bar's Controls menu must read by its title alone: a shortcut drawn after
    a tab is its accelerator, not part of the name a screen reader says."""
    # The bar's entry is a menu item whose children are the menu's items, read while it is closed too.
    menu = reader.find(app, lambda n: n.getRole() in (pyatspi.ROLE_MENU, pyatspi.ROLE_MENU_ITEM) and n.name == "Controls"
                       and n.childCount > 0)
    if menu is None:
        fault("Controls", "the menu", "the menu bar has no Controls menu over AT-SPI")
        return
    items = reader.walk(menu, lambda n: n is not menu and n.getRole() in (
        pyatspi.ROLE_MENU_ITEM, pyatspi.ROLE_CHECK_MENU_ITEM, pyatspi.ROLE_RADIO_MENU_ITEM), limit=400)
    names = [n.name or "" for n in items]
    if not names:
        fault("Controls", "the menu", "AT-SPI lists no item under it")
    for name in names:
        if "\t" in name:
            fault("Controls", repr(name), "the item's name carries its shortcut after a tab")
    say("Controls' items read %s" % ", ".join(repr(n) for n in names if n))


# ---- Songs, row by row, as a screen reader reads them ----

def open_menu_item(app, chord, names, what):
    """Opens the focused row's menu with chord, then walks it with Down (and Right into a submenu)
    to each name in turn and presses Return on the last: the menu's active item reads as focused."""
    key(chord)
    for depth, name in enumerate(names):
        def active():
            # The submenu's item, not the parent's item that opened it (it stays active too).
            for item in reader.walk(app, lambda n: n.getRole() in (pyatspi.ROLE_MENU_ITEM, pyatspi.ROLE_MENU)
                                    and reader.showing(n) and n.getState().contains(pyatspi.STATE_FOCUSED)):
                if (item.name or "") not in names[:depth]:
                    return item
            return None
        seen = []
        for _ in range(30):
            item = settle(active, 2)
            if item is not None and (item.name or "") == name:
                break
            seen.append(describe(item))
            key("Down")
        else:
            reader.fail("the keys never reached %r in %s (Down went through %s)" % (name, what, ", ".join(dict.fromkeys(seen))))
        key("Right" if depth < len(names) - 1 else "Return")


def songs_rows(app, database, settings):
    """Favourites and rates a row from its menu by the keys, then reads every row of Songs over AT-SPI
    and holds each against sqlite3 (title, artist, rating), Kavro.conf (favourite) and playerctl
    (the playing row)."""
    if not open_section(app, "Songs"):
        reader.fail("the keys never reached the sidebar's Songs row")
    cell = tab_to(app, lambda n: n.getRole() == pyatspi.ROLE_TABLE_CELL and within(n, "Songs"), "a row of Songs")
    if cell is None:
        reader.fail("Tab never reached a row of Songs")
    key("Down")
    time.sleep(0.3)
    table = reader.poll("Songs shows no table named \"Songs\"", lambda: reader.find(
        app, lambda n: n.getRole() == pyatspi.ROLE_TABLE and n.name == "Songs" and reader.showing(n)))
    grid = table.queryTable()
    headers = [(grid.getColumnHeader(c).name if grid.getColumnHeader(c) is not None else "") for c in range(grid.nColumns)]
    column = {name: headers.index(name) for name in ("Title", "Artist", "Rating", "Favourite") if name in headers}
    if len(column) < 4:
        reader.fail("Songs' columns are %r: no Title, Artist, Rating or Favourite" % headers)
    rows = grid.getSelectedRows() if grid.nSelectedRows else []
    if not rows:
        reader.fail("the current row of Songs is not selected over AT-SPI")
    chosen = grid.getAccessibleAt(rows[0], column["Title"]).name
    # The focused cell is what the reader says on moving: the whole song, not the row's number.
    cell = focused(app)
    artist = grid.getAccessibleAt(rows[0], column["Artist"]).name
    heard = (cell.name or "") if cell is not None else ""
    if chosen not in heard or artist not in heard:
        fault("Songs", "the focused row", "reads %r, not its title %r and artist %r" % (heard, chosen, artist))
    else:
        say("the focused row of Songs reads %r" % heard)
    if reader.find(app, lambda n: n.getRole() == pyatspi.ROLE_PUSH_BUTTON and n.name == "Track list options"
                   and reader.showing(n)) is None:
        fault("Songs", "the \u2026 button", "no shown button named \"Track list options\"")
    open_menu_item(app, "shift+F10", ["Add to Favourites"], "the row's menu")
    open_menu_item(app, "shift+F10", ["Set Rating", "4 stars"], "the row's menu")
    ids = lambda: set(int(x) for x in __import__("re").findall(r"\d+", setting(settings, "General", "favouriteTrackIds") or ""))
    chosen_id = int(sqlite(database, "SELECT id FROM tracks WHERE title = '%s'" % chosen.replace("'", "''")) or -1)
    reader.poll("Add to Favourites did not store %r in Kavro.conf" % chosen, lambda: chosen_id in ids(), 30)
    reader.poll("Set Rating did not store 4 stars for %r (sqlite3)" % chosen,
                lambda: sqlite(database, "SELECT rating FROM tracks WHERE id = %d" % chosen_id) == "4", 30)
    say("the keys made %r a favourite rated 4 stars" % chosen)

    expected = {}
    for line in sqlite(database, "SELECT id, title, artist, coalesce(rating, 0) FROM tracks").splitlines():
        tid, title, artist, rating = line.split("|")
        rating = int(rating)
        expected[title] = (artist, "Not rated" if rating <= 0 else "1 star" if rating == 1 else "%d stars" % rating,
                           "Favourite" if int(tid) in ids() else "Not favourite")
    if grid.nRows != len(expected):
        fault("Songs", "the table", "AT-SPI gives %d rows for %d tracks" % (grid.nRows, len(expected)))
    playing = playerctl("metadata", "xesam:title")
    state_word = "Playing" if playerctl("status") == "Playing" else "Paused"
    seen = set()
    for r in range(grid.nRows):
        # A row not read yet reads as empty until the asking has it read.
        read = settle(lambda: (lambda t: t if t else None)(grid.getAccessibleAt(r, column["Title"]).name), 10)
        title = read or ""
        got = tuple(grid.getAccessibleAt(r, column[c]).name for c in ("Artist", "Rating", "Favourite"))
        state = grid.getAccessibleAt(r, column["Title"]).description or ""
        if title not in expected:
            fault("Songs", "row %d" % r, "reads the title %r, which no track has" % title)
            continue
        seen.add(title)
        if got != expected[title]:
            fault("Songs", "row %d %r" % (r, title), "reads %r where the library has %r" % (got, expected[title]))
        want = state_word if title == playing else ""
        if state != want:
            fault("Songs", "row %d %r" % (r, title), "reads its playing state as %r, not %r" % (state, want))
    if seen != set(expected):
        fault("Songs", "the table", "never reads %s" % ", ".join(sorted(set(expected) - seen)))
    say("AT-SPI read all %d rows of Songs with title, artist, rating, favourite and %r on %r" % (grid.nRows, state_word, playing))


def search_and_removal(app, database, shots):
    """Tabs round Search's results for a query typed from the keyboard, then opens an album's Remove
    Album sheet from its menu by the keys: Tab stays in the sheet, and Escape closes it on Cancel
    with nothing removed (sqlite3)."""
    if not open_section(app, "Search"):
        reader.fail("the keys never reached the sidebar's Search row")
    field = tab_to(app, lambda n: n.getRole() in (pyatspi.ROLE_ENTRY, pyatspi.ROLE_TEXT), "Search's field")
    if field is None:
        reader.fail("Tab never reached Search's field")
    type_text("Album 0")
    key("Return")
    reader.poll("Search for \"Album 0\" showed no album result", lambda: reader.find(
        app, lambda n: n.getRole() == pyatspi.ROLE_PUSH_BUTTON and (n.name or "").startswith("Album 0") and reader.showing(n)), 30)
    stops = tab_cycle(app, "Search results", shots)
    names = [s[1][1] or "" for s in stops]
    if not any(n.startswith("Album 0") and "Song" not in n for n in names) or not any("Song" in n for n in names):
        fault("Search results", "the results", "Tab reached no album tile or no track of them (it went through %s)" % ", ".join(names))
    say("Tab went round %d stops of Search's results" % len(stops))

    tracks = sqlite(database, "SELECT count(*) FROM tracks")
    if not open_section(app, "Albums"):
        reader.fail("the keys never reached the sidebar's Albums row")
    album = tab_to_album_tile(app).name

    # The albums chosen earlier are let go first: with a selection the menu acts on all of them.
    def selected():
        grid = reader.find(app, lambda n: n.name == "Albums" and n.getRole() == pyatspi.ROLE_LIST and reader.showing(n))
        return grid is not None and any(grid.getChildAtIndex(i) is not None and grid.getChildAtIndex(i).getState().contains(
            pyatspi.STATE_SELECTED) for i in range(grid.childCount))
    if selected():
        key("Escape")
        if not settle(lambda: not selected(), 10):
            fault("Albums", "Escape", "the albums chosen stayed selected")
    open_menu_item(app, "shift+F10", ["Remove Album\u2026"], "the album's menu")
    cancel = wait_focus(app, "the Remove Album sheet did not open with the focus on Cancel", named("Cancel"))
    sheet = dialog_around(cancel)
    if sheet is None:
        fault("the Remove Album sheet", "Cancel", "no dialog around it: nothing tells the sheet opened (%s)" % path(cancel))
    elif not (sheet.name or "").startswith("Remove") or not (sheet.description or "").startswith("Are you sure"):
        fault("the Remove Album sheet", "the dialog", "reads %r / %r, not its title and question" % (sheet.name, sheet.description))
    elif not sheet.getState().contains(pyatspi.STATE_MODAL):
        fault("the Remove Album sheet", "the dialog", "is not modal")
    else:
        say("the Remove Album sheet reads as the dialog %r: %r" % (sheet.name, sheet.description))
    stops = tab_cycle(app, "the Remove Album sheet", shots, limit=12, card=True)
    names = [s[1][1] or "" for s in stops]
    if "Cancel" not in names or not any(n.startswith("Remove") for n in names):
        fault("the Remove Album sheet", "its buttons", "Tab went through %s, not Cancel and the removal" % ", ".join(names))
    wait_focus(app, "Tab round the Remove Album sheet did not come back to Cancel", named("Cancel"))
    # The window's shortcuts wait while the sheet is up: Find, typing and Settings act on nothing behind it.
    key("ctrl+f")
    type_text("zz")
    key("ctrl+comma")
    time.sleep(1)
    now = focused(app)
    around = dialog_around(now) if now is not None else None
    window = active_window(app)
    if around is None or not (around.name or "").startswith("Remove"):
        fault("the Remove Album sheet", "Ctrl+F, typing and Ctrl+,", "the keys left the sheet for %s" % describe(now))
    elif window is not None and (window.name or "") == "Kavro Settings":
        fault("the Remove Album sheet", "Ctrl+,", "Settings opened over the sheet")
    else:
        say("Ctrl+F, typing and Ctrl+, left the keys on %s in the sheet" % describe(now))
    if window is not None and (window.name or "") == "Kavro Settings":
        key("Escape")
    tab_to(app, named("Cancel"), "the sheet's Cancel", limit=6)
    key("Escape")
    wait_focus(app, "Escape did not bring the focus back to the album %r" % album, lambda n: (n.name or "") == album)
    if sqlite(database, "SELECT count(*) FROM tracks") != tracks:
        fault("the Remove Album sheet", "Escape", "the library lost tracks (sqlite3: %s of %s)" % (sqlite(database, "SELECT count(*) FROM tracks"), tracks))
    say("the Remove Album sheet kept Tab on %s and Escape closed it back on %r" % (", ".join(names), album))


def menu_bar(app):
    """Alt pressed and let go alone puts the keys on the menu bar's first menu and Escape gives them
    back where they were; Alt and a title's letter opens that menu with the keys on its items."""
    before = focused(app)
    back = chain(before) if before is not None else None
    key("alt")
    item = wait_focus(app, "Alt pressed and let go did not put the keys on the menu bar",
                      lambda n: n.getRole() == pyatspi.ROLE_MENU_ITEM and n.parent is not None
                      and n.parent.getRole() == pyatspi.ROLE_MENU_BAR)
    if (item.name or "") != "Kavro":
        fault("the menu bar", "Alt", "put the keys on %r, not the first menu \"Kavro\"" % item.name)
    key("Escape")
    wait_focus(app, "Escape on the menu bar did not give the keys back to %s" % describe(before),
               lambda n: back is None or chain(n) == back)
    for chord, title in (("alt+v", "View"), ("alt+c", "Controls"), ("alt+l", "Library")):
        key(chord)
        wait_focus(app, "%s opened no %s menu with the keys in it" % (chord, title),
                   lambda n: n.getRole() == pyatspi.ROLE_MENU_ITEM and within(n, title))
        key("Escape")
        time.sleep(0.3)
        if settle(lambda: (lambda n: n is not None and n.getRole() == pyatspi.ROLE_MENU_ITEM)(focused(app)), 1):
            key("Escape")  # the menu closed onto its title in the bar
    say("Alt alone reached the menu bar on %r, Escape gave the keys back, and Alt+V, Alt+C, Alt+L opened their menus" % item.name)


def fix_metadata(app, shots):
    """Home's Fix metadata from the keys: Analyze pressed with Space keeps the keys on its progress
    and gives them back to Analyze (never the first folder's box), Tab reaches a suggested fix's
    table on its first row's Fix, the arrows move along it as a screen reader hears, Return on a
    row's Fix opens its preflight and Escape closes it, and Escape closes the window."""
    if not open_section(app, "Home"):
        reader.fail("the keys never reached the sidebar's Home row")
    if tab_to(app, named("Fix metadata"), "Home's Fix metadata") is None:
        reader.fail("Tab never reached Home's \"Fix metadata\"")
    key("Return")
    reader.poll("Return on Fix metadata opened no Fix Metadata window",
                lambda: (lambda w: w if w is not None and (w.name or "") == "Fix Metadata" else None)(active_window(app)), 20)
    opens_on_analyze(app, "first")
    if tab_to(app, named("Analyze"), "Analyze", limit=80) is None:
        reader.fail("Tab never reached Analyze in Fix Metadata")
    key("space")
    # While it runs the keys may stand on its progress; once it is over they are back on Analyze.
    seen = []

    def back_on_analyze():
        node = focused(app)
        if node is not None:
            seen.append(describe(node))
        return node is not None and (node.name or "") == "Analyze" and node.getState().contains(pyatspi.STATE_ENABLED) \
            and reader.find(app, lambda n: (n.name or "").startswith("Fix ") and n.getRole() == pyatspi.ROLE_PUSH_BUTTON
                            and reader.showing(n)) is not None
    if not settle(back_on_analyze, 60):
        fault("Fix Metadata", "Analyze", "the run ended with the keys on %s, not on Analyze, or listed no fix (they went %s)"
              % (describe(focused(app)), " > ".join(dict.fromkeys(seen))))
        return
    strays = [d for d in dict.fromkeys(seen) if d.startswith("check box")]
    if strays:
        fault("Fix Metadata", "Analyze", "the keys left for %s while it ran" % ", ".join(strays))
    cell = tab_to(app, lambda n: n.getRole() == pyatspi.ROLE_PUSH_BUTTON and (n.name or "").startswith("Fix ")
                  and n.parent is not None and n.parent.getRole() == pyatspi.ROLE_TABLE_ROW, "a row's Fix", limit=80)
    if cell is None:
        fault("Fix Metadata", "the suggested fixes", "Tab never reached a table's row")
        return
    say("Tab reached the suggested fix %s" % describe(cell))
    key("Left")
    left = wait_focus(app, "Left on a row's Fix did not move to the cell beside it",
                      lambda n: n.getRole() == pyatspi.ROLE_TABLE_CELL and (n.name or "").strip())
    key("Right")
    wait_focus(app, "Right did not come back to the row's Fix", lambda n: identity(n) == identity(cell))
    key("Return")
    reader.poll("Return on a row's Fix opened no preflight", lambda: (lambda w: w if w is not None and (w.name or "") != "Fix Metadata"
                                                                       and w.name else None)(active_window(app)), 20)
    sheet = active_window(app).name
    key("Escape")
    reader.poll("Escape did not close %r" % sheet, lambda: (lambda w: w is not None and (w.name or "") == "Fix Metadata")(active_window(app)), 10)
    say("Left read %r, Return on the Fix opened %r and Escape closed it" % (left.name, sheet))
    tab_cycle(app, "Fix Metadata", shots, limit=120)
    key("Escape")
    reader.poll("Escape did not close Fix Metadata", lambda: (lambda w: w is not None and (w.name or "") != "Fix Metadata")(active_window(app)), 10)
    say("Escape closed Fix Metadata")
    # Opened again after the run, with its findings listed: the keys are on Analyze, in view (they
    # were on "Deselect all", scrolled above the window, where a Return cleared the folders).
    wait_focus(app, "Escape did not give the keys back to Home's Fix metadata", named("Fix metadata"))
    key("Return")
    reader.poll("Return on Fix metadata did not open Fix Metadata again",
                lambda: (lambda w: w if w is not None and (w.name or "") == "Fix Metadata" else None)(active_window(app)), 20)
    opens_on_analyze(app, "again after a run")
    key("Escape")
    reader.poll("Escape did not close Fix Metadata", lambda: (lambda w: w is not None and (w.name or "") != "Fix Metadata")(active_window(app)), 10)


def reads_as_window(app, surface):
    """The active window reads as a window (a frame) named by its title, not a filler."""
    window = active_window(app)
    if window is not None and window.getRole() != pyatspi.ROLE_FRAME:
        fault(surface, "its window %r" % window.name, "reads as a %s, not a window" % window.getRoleName())


def opens_on_analyze(app, when):
    """Fix Metadata has opened: the keys are on Analyze, within the window."""
    reads_as_window(app, "Fix Metadata")
    node = settle(lambda: (lambda n: n if n is not None and (n.name or "") == "Analyze" else None)(focused(app)), 10)
    if node is None:
        fault("Fix Metadata", "opened (%s)" % when, "with the keys on %s, not on Analyze" % describe(focused(app)))
        return
    wx, wy, ww, wh = reader.extents(active_window(app))
    x, y, w, h = reader.extents(node)
    if not (wy <= y and y + h <= wy + wh):
        fault("Fix Metadata", "opened (%s)" % when, "with the keys on Analyze at y=%d, out of the window (%d..%d)" % (y, wy, wy + wh))
    else:
        say("Fix Metadata opened (%s) with the keys on Analyze, in view" % when)


def click_beside_the_sheet(app, sheet, field):
    """One click on the main window beside the sheet (the desktop activates the window the sheet
    blocks): the sheet keeps the keys, or takes them back, on its field."""
    windows = [app.getChildAtIndex(i) for i in range(app.childCount)]
    main = next((w for w in windows if w is not None and ((w.name or "") == "Kavro" or (w.name or "").startswith("Kavro "))), None)
    box = next((w for w in windows if w is not None and (w.name or "") == sheet), None)
    if main is None or box is None:
        fault("the tag editor", "a click beside it", "no main window or sheet on the accessibility bus")
        return
    mx, my, mw, mh = reader.extents(main)
    bx, by, bw, bh = reader.extents(box)
    spots = [(mx + 40, my + mh // 2), (mx + mw - 40, my + mh // 2), (mx + mw // 2, my + 40), (mx + mw // 2, my + mh - 40)]
    spot = next(((x, y) for x, y in spots if not (bx <= x < bx + bw and by <= y < by + bh)), None)
    if spot is None:
        say("the tag editor covers the window: no click beside it")
        return
    subprocess.run(["xdotool", "mousemove", str(spot[0]), str(spot[1]), "click", "1"], check=True)
    kept = settle(lambda: (lambda w, n: n if w is not None and (w.name or "") == sheet and n is not None and n.name == field.name
                           and n.getRole() in (pyatspi.ROLE_ENTRY, pyatspi.ROLE_TEXT) else None)(active_window(app), focused(app)), 10)
    if kept is None:
        window = active_window(app)
        fault("the tag editor", "a click beside it at %d,%d" % spot, "left the keys on %s in %r, not on its field %r"
              % (describe(focused(app)), window.name if window is not None else None, field.name))
    else:
        say("a click beside the tag editor left the keys on its field %r" % field.name)


def tag_editor(app):
    """Edit Album Metadata… from a tile's menu key: the sheet opens with the keys on its first field;
    its section tabs are one Tab stop, the shown tab; Ctrl+Tab and the arrows switch the section."""
    if not open_section(app, "Albums"):
        reader.fail("the keys never reached the sidebar's Albums row")
    tab_to_album_tile(app)
    key("Menu")
    # The menu is a window of its own whose focus this walk does not read: its item is pressed as a
    # screen reader would, the sheet then taken from the keys.
    item = reader.poll("the Menu key opened no menu with Edit Album Metadata\u2026 on the tile", lambda: reader.find(
        app, lambda n: n.getRole() == pyatspi.ROLE_MENU_ITEM and (n.name or "") == "Edit Album Metadata\u2026" and reader.showing(n)), 10)
    item.queryAction().doAction(0)
    reader.poll("Edit Album Metadata\u2026 opened no sheet",
                lambda: (lambda w: w if w is not None and (w.name or "") == "Edit Album Metadata" else None)(active_window(app)), 20)
    first = settle(lambda: (lambda n: n if n is not None and n.getRole() in (pyatspi.ROLE_ENTRY, pyatspi.ROLE_TEXT) else None)(focused(app)), 10)
    if first is None:
        fault("the tag editor", "opened", "with the keys on %s, not its first field" % describe(focused(app)))
    else:
        say("the tag editor opened on its field %r" % first.name)
        click_beside_the_sheet(app, "Edit Album Metadata", first)
    tabs = []
    for _ in range(40):
        node = focused(app)
        if node is not None and node.getRole() == pyatspi.ROLE_PAGE_TAB:
            tabs.append((node.name, node.getState().contains(pyatspi.STATE_SELECTED)))
        elif tabs:
            break
        key("Tab")
        time.sleep(0.15)
    if [selected for _, selected in tabs] != [True]:
        fault("the tag editor", "its section tabs", "Tab stopped on %r, not on the shown tab alone" % tabs)
        key("Escape")
        return
    key("shift+Tab")
    wait_focus(app, "Shift+Tab did not come back to the shown section tab", lambda n: n.getRole() == pyatspi.ROLE_PAGE_TAB)
    shown = focused(app).name
    for chord in ("ctrl+Tab", "Right", "ctrl+shift+Tab", "Left"):
        before = focused(app).name
        key(chord)
        moved = settle(lambda: (lambda n: n if n is not None and n.getRole() == pyatspi.ROLE_PAGE_TAB and n.name != before
                                and n.getState().contains(pyatspi.STATE_SELECTED) else None)(focused(app)), 5)
        if moved is None:
            fault("the tag editor", "the %r tab" % before, "%s did not show another section (%s)" % (chord, describe(focused(app))))
    if (focused(app).name or "") != shown:
        fault("the tag editor", "its section tabs", "Ctrl+Tab, Right, Ctrl+Shift+Tab and Left came to %r, not back to %r"
              % (focused(app).name, shown))
    say("the tag editor's section tabs are one stop, %r, and Ctrl+Tab and the arrows switch them" % shown)
    # Tab goes from the tabs into the fields; Keep Editing on the question an edit asks gives the keys
    # back to the field edited.
    key("Tab")
    field = settle(lambda: (lambda n: n if n is not None and n.getRole() in (pyatspi.ROLE_ENTRY, pyatspi.ROLE_TEXT) else None)(focused(app)), 5)
    if field is None:
        fault("the tag editor", "the %r tab" % shown, "Tab went to %s, not into its fields" % describe(focused(app)))
    else:
        edited = field.name
        key("End")
        type_text("x")
        key("Escape")
        asked = settle(lambda: (lambda w: w if w is not None and (w.name or "").startswith("Discard") else None)(active_window(app)), 10)
        if asked is None:
            fault("the tag editor", "Escape on an edit", "asked nothing (%s)" % describe(active_window(app)))
        else:
            key("Escape")
            back = settle(lambda: (lambda n: n if n is not None and (n.name or "") == edited
                                   and n.getRole() in (pyatspi.ROLE_ENTRY, pyatspi.ROLE_TEXT) else None)(focused(app)), 10)
            if back is None:
                fault("the tag editor", "Keep Editing", "left the keys on %s, not the field %r" % (describe(focused(app)), edited))
            else:
                say("Keep Editing gave the keys back to the field %r" % edited)
        key("BackSpace")
    key("Escape")
    reader.poll("Escape did not close the tag editor",
                lambda: (lambda w: w is not None and (w.name or "") != "Edit Album Metadata")(active_window(app)), 10)


def playback_options(app):
    """The bar's Playback options reads as collapsed, Space opens its strip, Tab goes on into the strip's
    Visualizer and Output, and Space on the button closes it again."""
    button = tab_to(app, named("Playback options"), "the bar's Playback options")
    if button is None:
        fault("the playback bar", "Playback options", "Tab never reached it")
        return
    if button.getRole() != pyatspi.ROLE_PUSH_BUTTON or not button.getState().contains(pyatspi.STATE_EXPANDABLE):
        fault("the playback bar", "Playback options", "reads as %s, not a button that opens its strip" % describe(button))
    key("space")
    if settle(lambda: button.getState().contains(pyatspi.STATE_EXPANDED) or None, 5) is None:
        fault("the playback bar", "Playback options", "Space left it reading collapsed")
    walked = []
    for _ in range(2):
        key("Tab")
        time.sleep(0.3)
        walked.append((focused(app).name or "") if focused(app) is not None else "")
    if walked != ["Visualizer", "Output"]:
        fault("the playback bar", "the Playback options strip", "Tab from its button went through %r, not Visualizer and Output" % walked)
    else:
        say("Tab went from Playback options into %s" % ", ".join(walked))
    tab_to(app, named("Playback options"), "the bar's Playback options", backwards=True, limit=4)
    key("space")


def genres_list_arrows(app):
    """In Genres' list, Up and Down on an album's link move the keys and keep them inside the window."""
    if not open_section(app, "Genres"):
        fault("Genres", "the sidebar row", "the keys never reached it")
        return
    switch = tab_to(app, lambda n: (n.name or "") in ("Grid", "List") and n.getRole() == pyatspi.ROLE_RADIO_BUTTON,
                    "Genres' Grid/List switch")
    if switch is None:
        fault("Genres", "the Grid/List switch", "Tab never reached it as a radio button")
        return
    if switch.name == "Grid":
        key("Right")
    if settle(lambda: (lambda n: n is not None and n.name == "List" and n.getState().contains(pyatspi.STATE_CHECKED) or None)(focused(app)), 5) is None:
        fault("Genres", "the Grid/List switch", "Right did not choose List (%s)" % describe(focused(app)))
        return
    in_genres = lambda n: (n.getRole() == pyatspi.ROLE_LIST_ITEM and n.parent is not None
                           and n.parent.getRole() == pyatspi.ROLE_LIST and n.parent.name == "Genres")
    row = tab_to(app, in_genres, "the list of genres", limit=10)
    if row is None:
        fault("Genres", "the list of genres", "Tab never reached it")
        return
    first = row.name
    genres = [row.parent.getChildAtIndex(i) for i in range(row.parent.childCount)]
    if sum(1 for g in genres if g is not None and g.getRole() == pyatspi.ROLE_LIST_ITEM) < 2:
        say("Tab reached Genres' list on %s, the library's only genre" % first)
        genres = None
    if genres is not None:
        key("Down")
        chosen = settle(lambda: (lambda n: n if n is not None and in_genres(n) and n.name != first
                                 and n.getState().contains(pyatspi.STATE_SELECTED) else None)(focused(app)), 5)
        if chosen is None:
            fault("Genres", "Down on %s" % describe(row), "no other genre was chosen (%s)" % describe(focused(app)))
            return
        follows = lambda: reader.find(active_window(app), lambda n: n.getRole() == pyatspi.ROLE_PUSH_BUTTON
                                      and n.name == "Play " + chosen.name and reader.showing(n))
        if settle(follows, 5) is None:
            fault("Genres", "Down on %s" % describe(row), "the page did not follow to %s" % chosen.name)
            return
        say("Tab reached Genres' list on %s; Down chose %s and the page followed" % (first, chosen.name))
    link = tab_to(app, lambda n: n.getRole() == pyatspi.ROLE_LINK, "a link of Genres' list", limit=30)
    if link is None:
        fault("Genres", "the list", "Tab reached no album link")
        return
    frame = active_window(app).queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    for press in ("Down", "Down", "Up", "Up", "Up"):
        key(press)
        time.sleep(0.3)
        node = focused(app)
        if node is None:
            fault("Genres", "%s on a link" % press, "the keys went nowhere")
            return
        if node.getRole() not in (pyatspi.ROLE_LINK, pyatspi.ROLE_PUSH_BUTTON):
            continue  # a list of the album's tracks takes the arrows itself
        box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        if box.y < frame.y or box.y + box.height > frame.y + frame.height:
            fault("Genres", "%s on %s" % (press, describe(node)), "the focus went out of the window (y %d..%d, window %d..%d)"
                  % (box.y, box.y + box.height, frame.y, frame.y + frame.height))
            return
    say("Up and Down in Genres' list kept the keys in sight, now on %s" % describe(focused(app)))
    tab_to(app, lambda n: (n.name or "") == "List" and n.getRole() == pyatspi.ROLE_RADIO_BUTTON, "Genres' List", backwards=True)
    key("Left")


def metadata_review(app):
    """Library > Review Metadata…: the arrows on the findings list move the keys to a finding a
    screen reader hears as focused (only the list read focused), and the window reads as one."""
    key("alt+l")
    wait_focus(app, "Alt+L opened no Library menu", lambda n: n.getRole() == pyatspi.ROLE_MENU_ITEM and within(n, "Library"))
    for _ in range(20):
        node = focused(app)
        if node is not None and (node.name or "") == "Review Metadata\u2026":
            break
        key("Down")
        time.sleep(0.15)
    wait_focus(app, "the Library menu has no Review Metadata\u2026", named("Review Metadata\u2026"))
    key("Return")
    reader.poll("Review Metadata\u2026 opened no Metadata Review window",
                lambda: (lambda w: w if w is not None and (w.name or "") == "Metadata Review" else None)(active_window(app)), 20)
    reads_as_window(app, "Metadata Review")
    if tab_to(app, lambda n: n.getRole() == pyatspi.ROLE_LIST and (n.name or "") == "Findings", "the findings list", limit=30) is None:
        fault("Metadata Review", "the findings list", "Tab never reached it")
    else:
        key("Down")
        item = settle(lambda: (lambda n: n if n is not None and n.getRole() == pyatspi.ROLE_LIST_ITEM
                               and n.getState().contains(pyatspi.STATE_SELECTED) else None)(focused(app)), 5)
        if item is None:
            fault("Metadata Review", "the findings list", "Down selected a finding no item reads focused for (%s)" % describe(focused(app)))
        else:
            say("Down on the findings put the keys on %r" % item.name)
    key("Escape")
    reader.poll("Escape did not close Metadata Review",
                lambda: (lambda w: w is not None and (w.name or "") != "Metadata Review")(active_window(app)), 10)


def album_panel(app, shots):
    """With the window wide enough to open an album in place: Return on the first tile opens its
    panel, a Tab round of the grid reaches the panel's title and artist links and its tracks (and
    fails on any control of it no key reaches), and Escape in it closes it with the keys back on the
    tile. The window goes back to its size after."""
    window = subprocess.run(["xdotool", "getactivewindow"], capture_output=True, text=True).stdout.strip()
    size = subprocess.run(["xdotool", "getwindowgeometry", window], capture_output=True, text=True).stdout
    width, height = size.split("Geometry: ")[1].split()[0].split("x")
    subprocess.run(["xdotool", "windowsize", window, "1900", "1000"], check=True)
    try:
        reader.poll("the window never took 1900 points of width", lambda: (lambda w: w is not None and reader.extents(w)[2] >= 1880)(
            active_window(app)), 10)
        if not open_section(app, "Albums"):
            reader.fail("the keys never reached the sidebar's Albums row")
        tile = tab_to_album_tile(app)
        album, artist = (tile.name or "").split(", ", 1)
        key("Return")
        link = settle(lambda: reader.find(app, lambda n: n.getRole() == pyatspi.ROLE_LINK and (n.name or "") == artist
                                          and reader.showing(n)), 10)
        if link is None:
            fault("Albums", "Return on %r" % tile.name, "opened no panel whose artist %r reads as a link" % artist)
            return
        stops = tab_cycle(app, "Albums with %r open in place" % album, shots)
        names = [(s[1][0], s[1][1] or "") for s in stops]
        for want in (("link", album), ("link", artist)):
            if want not in names:
                fault("Albums", "the panel of %r" % album, "Tab never reached its %s %r" % want)
        # The tracks are titled after their folder ("Album 12 Song 1"), whatever the album's tag says.
        if not any(role == "list item" and name.startswith(album.split(" (")[0] + " Song") for role, name in names):
            fault("Albums", "the panel of %r" % album, "Tab never reached its tracks")
        if tab_to(app, lambda n: n.getRole() == pyatspi.ROLE_LINK and (n.name or "") == artist, "the panel's artist") is None:
            return
        key("Escape")
        wait_focus(app, "Escape in the panel did not give the keys back to the tile %r" % tile.name,
                   lambda n: (n.name or "") == tile.name)
        say("the panel of %r read its title and artist as links Tab reaches, and Escape gave the keys back to its tile" % album)
    finally:
        subprocess.run(["xdotool", "windowsize", window, width, height])
        time.sleep(1)


def main():
    if len(sys.argv) != 6:
        sys.exit(__doc__)
    app_name, music, data_home, settings, shots = sys.argv[1:]

    def library_file():
        for folder, _, files in os.walk(data_home):
            if "library.sqlite" in files:
                return os.path.join(folder, "library.sqlite")
        return None
    database = reader.poll("no library file under %s" % data_home, library_file, 60)
    app = reader.poll("no application named %r on the accessibility bus" % app_name,
                      lambda: reader.application(app_name), 60)
    reader.poll("the main window is not active", lambda: active_window(app), 30)

    # ---- A folder added from the empty window ----
    choose = tab_to(app, lambda n: (n.name or "").startswith("Choose a folder"), "Choose a folder")
    if choose is None:
        reader.fail("Tab never reached \"Choose a folder…\" on the empty window")
    key("space")
    picker = reader.poll("Choose a folder opened no folder picker", lambda: (lambda w: w if w is not None and w.name != "Kavro" and not w.name.startswith("Kavro ") else None)(active_window(app)), 20)
    say("the folder picker %r is open" % picker.name)
    time.sleep(0.5)
    key("ctrl+a")
    type_text(music)
    key("Return")
    count = reader.poll("the library never held the folder's tracks",
                        lambda: (lambda c: c if c and int(c) >= 36 else None)(sqlite(database, "SELECT count(*) FROM tracks")), 90)
    say("indexed %s tracks from the keyboard's folder" % count)

    # ---- Albums, the tenth tile, its third track ----
    # The sidebar is one Tab stop; Up and Down walk its rows, Return opens one.
    row = tab_to(app, lambda n: within(n, "Sidebar") and (n.name or "") not in SIDEBAR_BUTTONS, "the sidebar")
    if row is None:
        reader.fail("Tab never reached the sidebar")
    say("Tab reached the sidebar on %s" % describe(row))
    if not walk_rows(app, "Albums"):
        reader.fail("Up and Down in the sidebar never reached its Albums row")
    key("Return")
    tile = tab_to_album_tile(app)
    say("Tab reached the tile %r" % tile.name)
    for _ in range(9):
        key("Right")
        time.sleep(0.1)
    tenth = focused(app)
    say("the tenth tile: %s" % describe(tenth))
    album_titles = sqlite(database, "SELECT DISTINCT album FROM tracks ORDER BY album").splitlines()
    key("Return")
    opened_on = settle(lambda: (lambda n: n if n is not None and identity(n) != identity(tenth) else None)(focused(app)), 5)
    if opened_on is not None and not (opened_on.name or "").strip():
        fault("Albums", "Return on the tenth tile", "the focus landed on a nameless %s (%s)" % (opened_on.getRoleName(), path(opened_on)))
    # The album opens (in place or as its page): its tracks show before Tab looks for them.
    reader.poll("Return on the tenth tile opened no album (the focus is on %s)" % describe(focused(app)), lambda: reader.find(
        app, lambda n: n.getRole() == pyatspi.ROLE_LIST_ITEM and (n.name or "").startswith("Album 10 ") and reader.showing(n)), 30)
    # Tab reaches its track list, on its first row.
    row = tab_to(app, lambda n: n.getRole() == pyatspi.ROLE_LIST_ITEM and (n.name or "").startswith("Album 10 "),
                 "the opened album's first track")
    if row is None:
        reader.fail("Tab never reached a track of the opened album")
    say("Tab reached the track %s" % describe(row))
    key("Down", "Down")
    third = wait_focus(app, "Down twice did not reach the third track", named("Album 10 Song 3"))
    key("Return")
    reader.poll("Return on the third track did not play it (playerctl has %r)" % playerctl("metadata", "xesam:title"),
                lambda: playerctl("metadata", "xesam:title") == "Album 10 Song 3", 20)
    say("Return played %r (%s)" % (playerctl("metadata", "xesam:title"), playerctl("status")))

    # ---- Three albums selected, played with Ctrl+Return ----
    # Escape leaves the album for the grid, the focus back on its tile.
    key("Escape")
    back = wait_focus(app, "Escape did not bring the focus back to the tenth tile",
                      lambda n: (n.name or "").startswith("Album 10,"))
    key("shift+Right", "shift+Right")

    def selected_tiles():
        grid = reader.find(app, lambda n: n.name == "Albums" and n.getRole() == pyatspi.ROLE_LIST and reader.showing(n))
        if grid is None:
            return None
        tiles = [grid.getChildAtIndex(i) for i in range(grid.childCount)]
        return [t.name.split(",")[0] for t in tiles if t is not None and t.getState().contains(pyatspi.STATE_SELECTED)]
    chosen = reader.poll("Shift+Right twice did not select three albums", lambda: (lambda s: s if s and len(s) == 3 else None)(selected_tiles()))
    say("selected %s" % ", ".join(chosen))
    key("ctrl+Return")
    reader.poll("Ctrl+Return did not play the selection's first album (playerctl has %r from %r)"
                % (playerctl("metadata", "xesam:title"), playerctl("metadata", "xesam:album")),
                lambda: playerctl("metadata", "xesam:album") == chosen[0] and playerctl("metadata", "xesam:title") == chosen[0] + " Song 1", 20)
    say("Ctrl+Return plays %r from %r" % (playerctl("metadata", "xesam:title"), playerctl("metadata", "xesam:album")))
    # The playing album's tile says so in words the bridge carries for a button.
    def playing_tile():
        for t in album_tiles(app):
            if (t.name or "").startswith(chosen[0] + ",") and (t.description or "").split(",")[0] in ("Playing", "Paused"):
                return t
        return None
    told = settle(playing_tile, 10)
    if told is None:
        fault("Albums", "the tile of %r" % chosen[0], "never says it plays (%s)" % ", ".join(
            "%r %r" % (t.name, t.description) for t in album_tiles(app) if (t.name or "").startswith(chosen[0] + ",")))
    else:
        say("the playing tile reads %r, %r" % (told.name, told.description))
    grid_tiles = album_tiles(app)

    # ---- Settings: the Metadata pane, writing allowed, Escape ----
    key("ctrl+comma")
    reader.poll("Ctrl+, opened no Settings window", lambda: (lambda w: w if w is not None and "Settings" in (w.name or "") else None)(active_window(app)), 20)
    reads_as_window(app, "Settings")
    # The pane list is one Tab stop, its shown tab (selected); the arrows and Ctrl+Tab switch panes,
    # and Space on the shown tab keeps it shown.
    def shown_tab(name):
        return lambda n: n.name == name and n.getRole() == pyatspi.ROLE_PAGE_TAB and n.getState().contains(pyatspi.STATE_SELECTED)
    if tab_to(app, lambda n: n.getRole() == pyatspi.ROLE_PAGE_TAB, "the pane list") is None:
        reader.fail("Tab never reached the pane list of Settings")
    if not shown_tab("Appearance")(focused(app)):
        fault("Settings", describe(focused(app)), "Tab entered the pane list off its shown tab (Appearance)")
    key("Down")
    wait_focus(app, "Down on Appearance did not show the General pane", shown_tab("General"))
    key("space")
    if settle(lambda: (lambda n: n is not None and shown_tab("General")(n))(focused(app)), 3) is None:
        fault("Settings", "the General tab", "Space on the shown tab left it unselected (%s)" % describe(focused(app)))
    for chord, name in (("ctrl+Tab", "Playback"), ("ctrl+Prior", "General")):
        key(chord)
        if settle(lambda: (lambda n: n is not None and shown_tab(name)(n))(focused(app)), 5) is None:
            fault("Settings", "the pane list", "%s did not show the %s pane (%s)" % (chord, name, describe(focused(app))))
    say("the arrows, Space, Ctrl+Tab and Ctrl+PageUp on the pane list show %s" % describe(focused(app)))
    combo = tab_to(app, lambda n: n.getRole() == pyatspi.ROLE_COMBO_BOX, "the General pane's first combo box")
    if combo is None:
        fault("Settings", "the General pane", "Tab reached no combo box")
    elif combo.name != "Duration format":
        fault("Settings", "the General pane's combo box", "reads %r, not its label \"Duration format\"" % combo.name)
    else:
        say("the General pane's combo box reads %r (%r)" % (combo.name, combo.description))
    # From within the pane, Ctrl+PageDown goes on to the next pane, its tab taking the keys.
    key("ctrl+Next")
    if settle(lambda: (lambda n: n is not None and shown_tab("Playback")(n))(focused(app)), 5) is None:
        fault("Settings", "the General pane", "Ctrl+PageDown in the pane did not show Playback (%s)" % describe(focused(app)))
    for _ in range(9):
        if shown_tab("Metadata")(focused(app)):
            break
        key("Down")
        time.sleep(0.15)
    wait_focus(app, "Down never reached the Metadata tab of Settings", shown_tab("Metadata"))
    box = tab_to(app, named("Allow writing metadata to audio files"), "the file-writes check box")
    if box is None:
        reader.fail("Tab never reached \"Allow writing metadata to audio files\"")
    allowed = lambda: setting(settings, "General", "libraryMetadataAllowWritingTagsToFiles") == "true"
    if allowed():
        reader.fail("Kavro.conf allows writing metadata before the walk asked for it")
    key("space")
    wait_focus(app, "the confirmation did not put the focus on Enable", named("Enable"))
    tab_cycle(app, "the file-writes confirmation", shots, limit=12)
    wait_focus(app, "Tab round the confirmation did not come back to Enable", named("Enable"))
    key("Return")
    reader.poll("Enable did not store the permission in Kavro.conf", allowed, 10)
    say("Enable stored the permission in Kavro.conf")
    stops = tab_cycle(app, "Settings", shots)
    tabs = [s for s in stops if s[1][0] == "page tab"]
    if len(tabs) != 1:
        fault("Settings", "the pane list", "Tab stops on %d of its tabs (%s), not on the shown one alone"
              % (len(tabs), ", ".join(repr(s[1][1]) for s in tabs)))
    key("Escape")
    reader.poll("Escape did not close Settings", lambda: (lambda w: w is not None and "Settings" not in (w.name or ""))(active_window(app)), 10)
    say("Escape closed Settings")

    # ---- The listed shortcuts change what they name ----
    shortcuts = [
        ("shift+ctrl+s", "Shuffle On/Off", lambda: playerctl("shuffle")),
        ("ctrl+Right", "Next Track", lambda: playerctl("metadata", "xesam:title")),
        ("ctrl+Down", "Volume Down", lambda: playerctl("volume")),
    ]
    for chord, item, read in shortcuts:
        before = read()
        key(chord)
        if settle(lambda: read() != before, 5):
            say("%s (%s) changed %r to %r" % (chord, item, before, read()))
        else:
            fault("Controls", item, "its shortcut %s changed nothing over MPRIS (still %r)" % (chord, before))
    key("ctrl+f")
    wait_focus(app, "Ctrl+F (View > Find) did not put the focus in a search field",
               lambda n: n.getRole() in (pyatspi.ROLE_ENTRY, pyatspi.ROLE_TEXT) and "search" in (n.name or "").lower())
    say("Ctrl+F put the focus in %s" % describe(focused(app)))
    key("Tab")

    # ---- Every section's Tab cycle, then the folder's own page ----
    # Paused first: the library's songs last seconds, and each play recorded reloads Home's rows, so a
    # tile made after the round passed its place was told as one Tab never reaches.
    playerctl("pause")
    reader.poll("MPRIS Pause did not pause (status %r)" % playerctl("status"), lambda: playerctl("status") in ("Paused", "Stopped"), 10)
    for section in SECTIONS + (os.path.basename(music.rstrip("/")),):
        if not open_section(app, section):
            fault(section, "the sidebar row", "the keys never reached it")
            continue
        time.sleep(1)
        tab_cycle(app, section, shots)
        if section == "Genres":
            # The Albums page is put away: none of its tiles may still read as on screen.
            shown = [t.name for t in grid_tiles if settle(lambda: t.getState(), 2) and t.getState().contains(pyatspi.STATE_SHOWING)]
            if shown:
                fault("Genres", "the Albums page's tiles", "%d read as showing while Genres is shown (%s)" % (len(shown), ", ".join(shown[:3])))
            else:
                say("none of Albums' %d tiles reads as showing on Genres" % len(grid_tiles))
    controls_menu_names(app)

    songs_rows(app, database, settings)
    search_and_removal(app, database, shots)
    menu_bar(app)
    fix_metadata(app, shots)
    metadata_review(app)
    tag_editor(app)
    playback_options(app)
    genres_list_arrows(app)
    album_panel(app, shots)

    if faults:
        print("%d keyboard fault(s)" % len(faults))
        sys.exit(1)


if __name__ == "__main__":
    main()
