#!/usr/bin/python3
"""Reads and drives Kavro Support's General pane through the accessibility bus (AT-SPI).

Usage: reader.py stress APP   opens Settings… from the application menu and its General pane,
                              presses "Run full browse stress check…", waits for the summary the
                              pane shows under the button (a label beginning "Overall: ") and prints
                              it exactly, without a line feed of its own
Exits 1 with the reason on the first failed check.
"""
import functools
import subprocess
import sys

import pyatspi

import os
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import atspi_reader  # noqa: E402
from atspi_reader import application, fail, find  # noqa: E402

poll = functools.partial(atspi_reader.poll, timeout=60)


def click(node):
    """A real pointer click in the middle of the node, as a user makes it."""
    x, y, width, height = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    subprocess.run(["xdotool", "mousemove", str(x + width // 2), str(y + height // 2), "sleep", "0.2", "click", "1"], check=True)


def settings_window(app):
    """The settings window among the application's top levels (searched on its own: the main window's
    tree is larger than a search's limit)."""
    for i in range(app.childCount):
        child = app.getChildAtIndex(i)
        if child is not None and (child.name or "").endswith(" Settings"):
            return child
    return None


def stress(app):
    def report():
        window = settings_window(app)
        nodes = atspi_reader.walk(window, lambda n: True, limit=3000) if window else []
        print("settings window: %s; nodes: %s" % (window and window.name, [(n.getRoleName(), n.name) for n in nodes][:80]),
              file=sys.stderr)

    # Settings… from the application menu opens the settings window on its General pane.
    item = poll("no Settings… menu item", lambda: find(app, lambda n: n.getRole() == pyatspi.ROLE_MENU_ITEM
                                                        and n.name == "Settings\u2026", limit=60000))
    item.queryAction().doAction(0)
    window = poll("the settings window never opened", lambda: settings_window(app), on_fail=report)
    general = poll("the settings window has no General tab",
                   lambda: find(window, lambda n: n.getRole() == pyatspi.ROLE_PAGE_TAB and n.name == "General"))
    click(general)
    button = poll("no \"Run full browse stress check…\" button",
                  lambda: find(window, lambda n: n.getRole() == pyatspi.ROLE_PUSH_BUTTON
                               and n.name == "Run full browse stress check\u2026", limit=60000), on_fail=report)
    poll("the button is not enabled", lambda: button.getState().contains(pyatspi.STATE_ENABLED))
    button.queryAction().doAction(0)
    summary = atspi_reader.poll("the pane never showed the stress summary",
                                lambda: find(window, lambda n: n.getRole() == pyatspi.ROLE_LABEL
                                             and (n.name or "").startswith("Overall: "), limit=60000), timeout=240)
    sys.stdout.write(summary.name)


def main():
    if len(sys.argv) != 3 or sys.argv[1] != "stress":
        fail(__doc__)
    app = poll("%s is not on the accessibility bus" % sys.argv[2], lambda: application(sys.argv[2]))
    stress(app)


main()
