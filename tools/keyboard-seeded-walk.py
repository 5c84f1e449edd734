#!/usr/bin/python3
"""The seeded part of tools/check-keyboard.sh: on the running Kavro, after the fixed walk, RUNS walks
of STEPS keys drawn from a seed (Tab, Shift+Tab, the arrows, Return, Space and Escape, now and then
Meta+Tab or Shift+arrow, which in a box must leave the keys where they are), each from a
surface drawn too: a section opened from the sidebar, the folder's page, Settings, Fix Metadata (from
Home's tile, where a Fix drawn from a stream of its own is made first and the keys must stand on a
control that acts inside the window after it; from Albums or Up Next an album or a chip may be
removed first, and the keys must stand on the next still listed), or a section with
the Up Next band opened from the playback bar's queue button (Tab from it must reach a chip, and the
band must stay open while the keys are there). After each key it reads the focus through AT-SPI and fails on a
focused control with no name and on a Kavro window that holds the focus nowhere; after each walk,
Escape must bring the main window back, and a Tab round of it must reach every control that can act
(the Up Next chips too, while the band shows), with no trap.

Usage: keyboard-seeded-walk.py APP MUSIC SHOTS SEED RUNS STEPS
Walk i uses seed SEED+i and prints it first; a fault prints "FAULT seed N step K <surface>: ..." with
the keys so far, and `keyboard-seeded-walk.py ... N 1 STEPS` (KAVRO_KEYBOARD_SEED=N
KAVRO_KEYBOARD_RUNS=1 tools/check-keyboard.sh) replays that walk. Exits 1 on any fault.
"""
import importlib.util
import os
import random
import sys
import time

import pyatspi

here = os.path.dirname(os.path.abspath(__file__))


def load(name, file):
    spec = importlib.util.spec_from_file_location(name, os.path.join(here, file))
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


walk = load("keyboard_walk", "keyboard-walk.py")
reader = walk.reader

# The keys and how often each is drawn: mostly moves, now and then an act or a way back.
KEYS = (("Tab", 26), ("shift+Tab", 12), ("Left", 8), ("Right", 10), ("Up", 8), ("Down", 12),
        ("Return", 8), ("space", 6), ("Escape", 10), ("super+Tab", 2), ("shift+Left", 1), ("shift+Right", 2),
        ("shift+Up", 1), ("shift+Down", 1))

# Chords a button would read as its plain key: in a box they move the keys nowhere.
MOVING_CHORDS = ("super+Tab", "shift+Left", "shift+Right", "shift+Up", "shift+Down")
BOXES = (pyatspi.ROLE_ALERT, pyatspi.ROLE_DIALOG)


MENUS = (pyatspi.ROLE_MENU, pyatspi.ROLE_POPUP_MENU)


def file_chooser(window):
    """Qt's own file dialog (the folder chooser of "Add library folder", an image chooser): its
    controls are Qt's, not Kavro's, so the walk leaves it by Escape and judges nothing inside."""
    try:
        return window is not None and window.getRole() == pyatspi.ROLE_DIALOG and reader.find(
            window, lambda n: n.getRole() == pyatspi.ROLE_LABEL and (n.name or "") == "Look in:", limit=60) is not None
    except Exception:
        return False


def main_window(window):
    name = (window.name or "") if window is not None else ""
    return name == "Kavro" or name.startswith("Kavro ")


def kavro_windows(app):
    out = []
    for i in range(app.childCount):
        window = app.getChildAtIndex(i)
        try:
            if window is not None and window.getState().contains(pyatspi.STATE_SHOWING):
                out.append(window)
        except Exception:
            pass
    return out


class Walk:
    def __init__(self, app, shots, seed, steps):
        self.app, self.shots, self.seed, self.steps = app, shots, seed, steps
        self.keys = []
        self.trail = []
        self.surface = ""
        self.faults = []
        self.place = None  # (window, role, name) of the last focus read outside menus and choosers

    def fault(self, what):
        line = "FAULT seed %d step %d %s: %s (keys: %s)" % (self.seed, len(self.keys), self.surface, what,
                                                             " ".join(self.keys) or "none")
        print(line, flush=True)
        # Where each key left the focus, to tell which key lost it.
        for step, (pressed, place) in enumerate(self.trail, 1):
            print("    %2d %-10s -> %s" % (step, pressed, place), flush=True)
        self.faults.append(line)

    def press(self, name):
        self.keys.append(name)
        walk.key(name)

    def read_focus(self):
        """The focused node once the key has been taken (the focus read twice alike), or None when
        Kavro's active window holds it nowhere for 3 s."""
        last = [None]

        def steady():
            node = walk.focused(self.app)
            place = walk.chain(node) if node is not None else None
            same = place is not None and place == last[0]
            last[0] = place
            return node if same else None
        return walk.settle(steady, 3)

    def open_menu(self):
        """A popup menu of Kavro's on screen (a button's or a row's), or None: it has the keys while it
        shows, though the window it opened from stays the active one."""
        for window in kavro_windows(self.app):
            try:
                if window.getRole() in MENUS or any(
                        window.getChildAtIndex(i) is not None and window.getChildAtIndex(i).getRole() in MENUS
                        for i in range(min(window.childCount, 4))):
                    return window
            except Exception:
                continue
        return None

    def check_step(self):
        if reader.application("Kavro") is None:
            self.fault("Kavro left the accessibility bus (it quit or crashed)")
            raise SystemExit(1)
        menu = walk.settle(self.open_menu, 0.5)
        if menu is not None:
            # The keys walk the menu's items: the one they stand on (none before the first arrow) is named.
            item = walk.settle(lambda: reader.find(menu, lambda n: n.getRole() in (pyatspi.ROLE_MENU_ITEM, pyatspi.ROLE_MENU)
                                                   and reader.showing(n) and n.getState().contains(pyatspi.STATE_FOCUSED)), 1)
            self.trail.append((self.keys[-1], "menu item %r" % (item.name or "") if item is not None else "a menu, no item chosen"))
            if item is not None and not (item.name or "").strip():
                self.fault("the focus is on a menu item with no name in %s" % walk.path(item))
            return
        window = walk.active_window(self.app)
        if window is None:
            self.trail.append((self.keys[-1], "no Kavro window active"))
            return  # another program's window (none is started here) or a menu closing
        if file_chooser(window):
            self.trail.append((self.keys[-1], "Qt's file chooser %r" % (window.name or "")))
            return
        node = self.read_focus()
        if node is not None and file_chooser(walk.window_of(node)):
            self.trail.append((self.keys[-1], "Qt's file chooser %r" % (walk.window_of(node).name or "")))
            return
        try:
            self.trail.append((self.keys[-1], "%s in %s" % (walk.describe(node), walk.path(node)) if node is not None
                               else "nowhere (active window %r)" % (window.name or "")))
        except Exception:
            self.trail.append((self.keys[-1], "(gone)"))
        if node is None:
            if self.open_menu() is not None:
                self.trail[-1] = (self.keys[-1], "a menu that opened late")
                return  # the key opened a menu while the focus was read
            if walk.active_window(self.app) is not None:
                self.fault("the window %r holds the focus nowhere" % (window.name or ""))
            return
        try:
            role, name = node.getRoleName(), (node.name or "").strip()
        except Exception:
            return
        if not name and role not in ("table cell",):
            self.fault("the focus is on a %s with no name in %s" % (role, walk.path(node)))
        self.place = self.where(node)

    def where(self, node):
        window = walk.window_of(node) if node is not None else None
        try:
            return ((window.name or "") if window is not None else None, node.getRoleName(), node.name or "") if node is not None else None
        except Exception:
            return None

    def leave_chooser(self, wait):
        """Escape out of Qt's file chooser once one opened (waiting up to `wait` s for it): the keys
        must come back where they stood before the key that opened it. True when one was open."""
        chooser = walk.settle(lambda: (lambda w: w if file_chooser(w) else None)(walk.active_window(self.app)), wait) \
            if wait else (lambda w: w if file_chooser(w) else None)(walk.active_window(self.app))
        if chooser is None:
            return False
        name, held = chooser.name or "", self.place
        self.press("Escape")
        self.trail.append(("Escape", "out of Qt's file chooser %r" % name))
        if not walk.settle(lambda: not file_chooser(walk.active_window(self.app)) and walk.active_window(self.app) is not None, 10):
            self.fault("Escape left Qt's file chooser %r open" % name)
            return True
        back = [None]

        def came_back():
            back[0] = self.where(self.read_focus())
            return back[0] is not None and back[0] == held
        if held is not None and not walk.settle(came_back, 5):
            self.fault("Escape out of Qt's file chooser %r left the keys on %s, not back on %s" % (name, back[0], held))
        else:
            print("  Qt's file chooser %r opened: Escape gave the keys back to %s" % (name, back[0] or held), flush=True)
        return True

    def back_to_main(self):
        """Escape (at most six times) until the main window is the only one and active."""
        for _ in range(6):
            others = [w for w in kavro_windows(self.app) if not main_window(w)]
            active = walk.active_window(self.app)
            if not others and main_window(active):
                return True
            self.press("Escape")
            time.sleep(0.3)
        still = [w.name for w in kavro_windows(self.app) if not main_window(w)]
        self.fault("Escape six times left %s open" % (", ".join(repr(n) for n in still) or "the main window inactive"))
        return False

    def open_surface(self, surfaces, music):
        self.surface = self.rng.choice(surfaces)
        if self.surface == "Settings":
            self.press("ctrl+comma")
            return reader.poll("Ctrl+, opened no Settings window", lambda: (lambda w: w if w is not None and "Settings" in (
                w.name or "") else None)(walk.active_window(self.app)), 20) is not None
        if self.surface == "Fix Metadata":
            # From Home's tile; its suggested-fix tables take the keys too.
            if not walk.open_section(self.app, "Home") or walk.tab_to(self.app, walk.named("Fix metadata"), "Fix metadata") is None:
                self.fault("the keys never reached Home's \"Fix metadata\"")
                return False
            self.press("Return")
            return reader.poll("Return on Fix metadata opened no Fix Metadata window", lambda: (lambda w: w if w is not None and (
                w.name or "") == "Fix Metadata" else None)(walk.active_window(self.app)), 20) is not None
        section = self.surface.split(" + ")[0]
        if section == "the folder's page":
            section = os.path.basename(music.rstrip("/"))
            # An earlier walk may have hidden the folders' rows (Return on "Hide Library Folders").
            shown = reader.find(walk.active_window(self.app) or self.app, walk.named("Show Library Folders"))
            if shown is not None:
                if walk.tab_to(self.app, walk.named("Show Library Folders"), "Show Library Folders") is None:
                    self.fault("the folders' rows are hidden and Tab never reached \"Show Library Folders\"")
                    return False
                self.press("space")
                walk.settle(lambda: reader.find(walk.active_window(self.app) or self.app, walk.named("Hide Library Folders")), 5)
                print("  the folders' rows were hidden: Space on \"Show Library Folders\"", flush=True)
        if not walk.open_section(self.app, section):
            rows = []
            window = walk.active_window(self.app)
            for node in walk.showing_tree(window) if window is not None else ():
                if walk.within(node, "Sidebar") and (node.name or "") and len(rows) < 40:
                    rows.append(node.name)
            self.fault("the keys never reached the sidebar's %r row (it shows %s; the keys on %s)"
                       % (section, ", ".join(repr(r) for r in rows) or "nothing", walk.describe(walk.focused(self.app))))
            return False
        time.sleep(0.5)
        if self.surface.endswith(" + Up Next"):
            return self.open_up_next()
        return True

    def open_up_next(self):
        # Something plays, or the band has no chips.
        if walk.playerctl("status") != "Playing":
            walk.playerctl("play")
            walk.settle(lambda: walk.playerctl("status") == "Playing", 10)
        button = walk.tab_to(self.app, walk.named("Queue timeline"), "the bar's queue button")
        if button is None:
            self.fault("Tab never reached the playback bar's \"Queue timeline\"")
            return False
        if not button.getState().contains(pyatspi.STATE_CHECKED):
            walk.key("space")
        if not walk.settle(lambda: self.up_next() is not None, 5):
            self.fault("Space on \"Queue timeline\" opened no Up Next band")
            return False
        # Tab goes on from the button into the chips it opened, and the band stays open while the
        # keys are there, past the idle seconds that close it.
        chip = walk.tab_to(self.app, lambda n: walk.within(n, "Up Next"), "an Up Next chip", limit=40)
        if chip is None:
            self.fault("Up Next: Tab never reaches a chip")
            return False
        time.sleep(6)
        if self.up_next() is None or not walk.within(walk.focused(self.app) or chip, "Up Next"):
            self.fault("Up Next: the band closed, or the focus left it, with the keys on %s" % walk.describe(chip))
            return False
        return True

    def fix_step(self):
        """In Fix Metadata: Analyze, then a Fix drawn from a stream of its own (a row's Fix a few rows
        down, or a section's Fix section; the sheet's "Enable file tag writes" step taken or not), and
        the keys must come to stand on a control that acts, inside the window (they fell to "Deselect
        all", scrolled out of sight)."""
        rng = random.Random("fix %d" % self.seed)
        row, down, enable = rng.random() < 0.7, rng.randrange(3), rng.random() < 0.7
        analyze = walk.tab_to(self.app, walk.named("Analyze"), "Analyze", limit=80)
        if analyze is None:
            self.fault("Tab never reached Analyze")
            return
        self.press("space")

        def listed():
            # A section's Fix section that acts, in this window (Home's "Fix metadata" is a "Fix " too).
            node, window = walk.focused(self.app), walk.active_window(self.app)
            return node is not None and window is not None and (node.name or "") == "Analyze" \
                and node.getState().contains(pyatspi.STATE_ENABLED) \
                and reader.find(window, lambda n: (n.name or "") == "Fix section" and n.getRole() == pyatspi.ROLE_PUSH_BUTTON
                                and reader.showing(n) and n.getState().contains(pyatspi.STATE_ENABLED)) is not None
        if not walk.settle(listed, 60):
            print("  Fix step: no fix listed (fixed by an earlier walk), none made", flush=True)
            return
        if row:
            target = walk.tab_to(self.app, lambda n: n.getRole() == pyatspi.ROLE_PUSH_BUTTON and (n.name or "").startswith("Fix ")
                                 and n.parent is not None and n.parent.getRole() == pyatspi.ROLE_TABLE_ROW, "a row's Fix", limit=80)
            for _ in range(down if target is not None else 0):
                self.press("Down")
                time.sleep(0.3)
        else:
            target = walk.tab_to(self.app, walk.named("Fix section"), "Fix section", limit=80)
        what = "a row's Fix (%d down)" % down if row else "Fix section"
        if target is None:
            self.fault("Tab never reached %s" % what)
            return
        target = walk.focused(self.app)
        self.press("Return")
        sheet = reader.poll("Return on %s opened no sheet" % what, lambda: (lambda w: w if w is not None and w.name
                            and (w.name or "") != "Fix Metadata" else None)(walk.active_window(self.app)), 20)
        step = walk.settle(lambda: reader.find(sheet, lambda n: (n.name or "") == "Enable file tag writes" and reader.showing(n)), 1)
        if step is not None and enable:
            if walk.tab_to(self.app, walk.named("Enable file tag writes"), "Enable file tag writes", limit=12) is None:
                self.fault("Tab never reached the sheet's \"Enable file tag writes\"")
                return
            self.press("Return")
            walk.settle(lambda: reader.find(sheet, lambda n: (n.name or "") == "Enable file tag writes" and reader.showing(n)) is None, 5)
        what += ", the tag-writes step taken" if step is not None and enable else ""
        if walk.tab_to(self.app, lambda n: (n.name or "") == "Fix" and n.getRole() == pyatspi.ROLE_PUSH_BUTTON, "the sheet's Fix",
                       limit=12) is None:
            self.fault("Tab never reached the sheet's Fix")
            return
        self.press("Return")
        print("  Fix step: %s on %s" % (what, walk.describe(target)), flush=True)
        last = [None, ""]

        def stands():
            window = walk.active_window(self.app)
            node = walk.focused(self.app)
            if window is None or (window.name or "") != "Fix Metadata" or node is None:
                last[1] = "nothing (active window %r)" % (window.name if window is not None else None)
                return None
            state = node.getState()
            wx, wy, ww, wh = reader.extents(window)
            x, y, w, h = reader.extents(node)
            last[1] = "%s at %d,%d %dx%d (window %d,%d %dx%d)%s" % (walk.describe(node), x, y, w, h, wx, wy, ww, wh,
                                                                   "" if state.contains(pyatspi.STATE_ENABLED) else ", disabled")
            good = state.contains(pyatspi.STATE_ENABLED) and reader.showing(node) and node.getRole() != pyatspi.ROLE_SCROLL_PANE \
                and wx <= x and x + w <= wx + ww and wy <= y and y + h <= wy + wh
            # The same node twice, half a second apart: where the keys came to stand.
            place = walk.identity(node) if good else None
            same = place is not None and place == last[0]
            last[0] = place
            if not same:
                time.sleep(0.4)
            return node if same else None
        if walk.settle(stands, 30) is None:
            self.fault("after %s the keys are on %s, not on a control that acts inside the window" % (what, last[1]))
        else:
            print("  the keys stand on %s" % last[1], flush=True)

    def removal_step(self):
        """From Albums or the Up Next band, now and then (from a stream of its own): the keys' album
        removed from its tile's menu and sheet, or the keys' upcoming chip removed with Delete; the keys
        must then stand on the next one still listed (the one before after the last), named."""
        rng = random.Random("removal %d" % self.seed)
        if rng.random() >= 0.5:
            return
        on, moves = self.surface, rng.randrange(3)
        if on == "Albums":
            if walk.tab_to(self.app, lambda n: n.getRoleName() == "push button" and n.parent is not None
                           and n.parent.getRole() == pyatspi.ROLE_LIST and n.parent.name == "Albums", "an album tile") is None:
                self.fault("Tab never reached an album tile")
                return
            listed = lambda: [t.name or "" for t in walk.album_tiles(self.app)]
        else:
            def listed():
                # The chips beside the keys' own: the strip's children.
                node = walk.focused(self.app)
                strip = node.parent if node is not None and walk.within(node, "Up Next") else None
                return [c.name or "" for c in (strip.getChildAtIndex(i) for i in range(strip.childCount)) if c is not None] \
                    if strip is not None else []
            moves += 1  # off the playing chip, which Delete leaves
        for _ in range(moves):
            self.press("Right")
            time.sleep(0.3)
        node = walk.focused(self.app)
        names = listed()
        removed = (node.name or "") if node is not None else ""
        if removed not in names or len(names) < 2 or names.count(removed) > 1:
            print("  removal step: the keys on %s, not on one of %d listed; none made" % (walk.describe(node), len(names)), flush=True)
            return
        at = names.index(removed)
        expected = names[at + 1] if at + 1 < len(names) else names[at - 1]
        if on == "Albums":
            walk.open_menu_item(self.app, "shift+F10", ["Remove Album\u2026"], "the album's menu")
            if not walk.settle(lambda: (lambda n: n is not None and (n.name or "") == "Cancel")(walk.focused(self.app)), 10):
                self.fault("the Remove Album sheet did not open on Cancel (the keys on %s)" % walk.describe(walk.focused(self.app)))
                return
            self.press("Tab")
            if not walk.settle(lambda: (lambda n: n is not None and (n.name or "").startswith("Remove"))(walk.focused(self.app)), 3):
                self.fault("Tab from the sheet's Cancel reached %s, not its Remove" % walk.describe(walk.focused(self.app)))
                return
            self.press("Return")
        else:
            self.press("Delete")
        print("  removal step: %r removed (%s), the keys must go to %r" % (removed, on, expected), flush=True)
        if not walk.settle(lambda: (lambda n: n is not None and (n.name or "") == expected)(walk.focused(self.app)), 15):
            self.fault("after %r was removed the keys are on %s, not on %r" % (removed, walk.describe(walk.focused(self.app)), expected))

    def up_next(self):
        return reader.find(self.app, lambda n: (n.name or "") == "Up Next" and reader.showing(n)
                           and n.getRole() != pyatspi.ROLE_PUSH_BUTTON)

    def round_of_main(self):
        """A Tab round of the main window: every control that can act is reached, none unnamed, no
        trap; with the band open, Tab must stand on one of its chips."""
        band = self.up_next()
        # Paused: each play recorded reloads Home's rows, and a control made after the round passed
        # its place would read as one Tab never reaches.
        walk.playerctl("pause")
        walk.settle(lambda: walk.playerctl("status") in ("Paused", "Stopped"), 10)
        surface = self.surface + " (Tab round after the walk)"
        before = len(walk.faults)
        stops = walk.tab_cycle(self.app, "seed %d %s" % (self.seed, surface), self.shots, check_drawn=False)
        for line in walk.faults[before:]:
            self.faults.append(line + " (keys: %s)" % (" ".join(self.keys) or "none"))
        if band is not None and reader.showing(band):
            on_chip = [s for s in stops if s[0] is not None and walk.within(s[0], "Up Next")]
            if not on_chip:
                self.fault("Up Next: Tab never reaches a chip (it went through %s)"
                           % ", ".join("%s %r" % (s[1][0], s[1][1]) for s in stops))

    def run(self, surfaces, music):
        self.rng = random.Random(self.seed)
        print("seed %d" % self.seed, flush=True)
        if not self.back_to_main():
            return
        if not self.open_surface(surfaces, music):
            return
        print("  from %s" % self.surface, flush=True)
        if self.surface == "Fix Metadata":
            self.fix_step()
        if self.surface in ("Albums", "Albums + Up Next", "Songs + Up Next"):
            self.removal_step()
        keys, weights = zip(*KEYS)
        for _ in range(self.steps):
            chord = self.rng.choices(keys, weights)[0]
            box = walk.active_window(self.app) if chord in MOVING_CHORDS else None
            held = None
            if box is not None and box.getRole() in BOXES and not file_chooser(box) and self.open_menu() is None:
                held = walk.identity(walk.focused(self.app))
            self.press(chord)
            self.check_step()
            # Return or Space may have opened Qt's file chooser: it is closed before the next key,
            # which would act in it (a Return there adds the folder it shows).
            if self.leave_chooser(1.5 if chord in ("Return", "space") else 0):
                continue
            if held is not None:
                after = walk.active_window(self.app)
                now = walk.identity(walk.focused(self.app))
                if after is not None and (after.name or "") == (box.name or "") and now != held:
                    self.fault("%s in the box %r moved the keys from %s to %s" % (chord, box.name or "", held[:2], now[:2] if now else None))
        print("  keys: %s" % " ".join(self.keys), flush=True)
        if self.back_to_main():
            self.round_of_main()


def main():
    if len(sys.argv) != 7:
        sys.exit(__doc__)
    app_name, music, shots = sys.argv[1:4]
    seed, runs, steps = (int(x) for x in sys.argv[4:7])
    app = reader.poll("no application named %r on the accessibility bus" % app_name,
                      lambda: reader.application(app_name), 60)
    folder = "the folder's page"
    surfaces = walk.SECTIONS + (folder, "Settings", "Fix Metadata", "Albums + Up Next", "Songs + Up Next")
    faults = []
    for i in range(runs):
        one = Walk(app, shots, seed + i, steps)
        one.run(surfaces, music)
        faults += one.faults
    if faults:
        print("%d fault(s) in the seeded walks; the first seed that failed: %s" % (len(faults), faults[0].split()[2]))
        sys.exit(1)
    print("%d seeded walk(s) of %d keys from seed %d: no fault" % (runs, steps, seed))


if __name__ == "__main__":
    main()
