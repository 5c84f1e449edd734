#!/usr/bin/python3
"""Finds, through the accessibility bus, the transport of the open floating widget in the running
Kavro and prints its click points as shell assignments.

Usage: flow-widget-reader.py bar APP X Y W H   the bar row inside the widget's window (X Y W H, desktop
                                              coordinates): its buttons left to right are Shuffle,
                                              Previous Track, Play (or Pause), Next Track, Repeat and
                                              Volume; prints
                                              PLAY_X/Y and VOLUME_X/Y
       flow-widget-reader.py shown APP X Y W H    waits until the volume panel's "Volume" slider shows there
       flow-widget-reader.py hidden APP X Y W H   waits until it no longer shows there
Exits 1 with the reason when they are not found.
"""
import os
import shlex
import sys

import pyatspi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import atspi_reader as reader  # noqa: E402


def centre(node):
    x, y, w, h = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return x + w // 2, y + h // 2


def inside(node, rect):
    x, y = centre(node)
    left, top, width, height = rect
    return left <= x < left + width and top <= y < top + height


# A toggle (shuffle, repeat) reads as a check box or a toggle button, as the bridge maps it.
BUTTONS = (pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_CHECK_BOX)
TRANSPORT = ("Shuffle", "Previous Track", "Play", "Next Track", "Repeat", "Volume")


def bar_buttons(app, rect):
    """The bar row's buttons by the names a screen reader hears (play/pause reads "Pause" while
    playing; shuffle and repeat are toggles), in the row's order."""
    found = reader.walk(app, lambda n: n.getRole() in BUTTONS
                        and ("Play" if n.name == "Pause" else n.name) in TRANSPORT
                        and reader.showing(n) and inside(n, rect))
    named = {("Play" if n.name == "Pause" else n.name): n for n in found}
    if len(found) != len(TRANSPORT) or set(named) != set(TRANSPORT):
        return None
    row = sorted(found, key=lambda n: centre(n)[0])
    return row if [("Play" if n.name == "Pause" else n.name) for n in row] == list(TRANSPORT) else None


def volume_slider(app, rect):
    return reader.find(app, lambda n: n.name == "Volume" and n.getRole() == pyatspi.ROLE_SLIDER
                       and reader.showing(n) and inside(n, rect))


def main():
    if len(sys.argv) != 7 or sys.argv[1] not in ("bar", "shown", "hidden"):
        sys.exit(__doc__)
    mode, name, rect = sys.argv[1], sys.argv[2], tuple(int(v) for v in sys.argv[3:7])
    app = reader.poll("no application named %r on the accessibility bus" % name, lambda: reader.application(name), 30)
    if mode == "shown":
        reader.poll("no volume slider shows in the widget", lambda: volume_slider(app, rect))
        return
    if mode == "hidden":
        reader.poll("the volume slider still shows in the widget", lambda: volume_slider(app, rect) is None)
        return
    def seen():
        for n in reader.walk(app, lambda n: n.getRole() in BUTTONS
                             and reader.showing(n) and inside(n, rect)):
            print("seen: %s %r at %r" % (n.getRoleName(), n.name, centre(n)), file=sys.stderr)
    buttons = reader.poll("the widget shows no bar row of %s in %r" % (", ".join(TRANSPORT), rect),
                          lambda: bar_buttons(app, rect), on_fail=seen)
    out = {}
    out["PLAY_X"], out["PLAY_Y"] = centre(buttons[2])
    out["VOLUME_X"], out["VOLUME_Y"] = centre(buttons[5])
    for key, value in out.items():
        print("%s=%s" % (key, shlex.quote(str(value))))


if __name__ == "__main__":
    main()
