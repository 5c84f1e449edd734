#!/usr/bin/python3
"""Reads the running Kavro's Equalizer window through the accessibility bus (AT-SPI).

Usage: equalizer-window-reader.py button APP NAME
                                               prints "X Y", the centre of the showing button NAME
       equalizer-window-reader.py curve APP     waits until the Equalizer window's curve shows
       equalizer-window-reader.py drag APP HZ TO_HZ
                                               prints "X Y TX TY": the handle of a 0 dB bell at HZ
                                                 on the showing curve, and the point at TO_HZ on the
                                                 same gain line, in screen pixels
       equalizer-window-reader.py label APP NAME
                                               prints "X Y", the centre of the showing label NAME
       equalizer-window-reader.py inside APP NAME X Y W H
                                               waits until the showing label NAME lies wholly inside
                                                 that screen rectangle (the window's); prints its "X Y W H"
Exits 1 with the reason on the first failed check.
"""
import functools
import math
import sys

import pyatspi

import atspi_reader
from atspi_reader import application, fail, showing

poll = functools.partial(atspi_reader.poll, timeout=60)
walk = functools.partial(atspi_reader.walk, limit=40000)
# Settings' panes are opened by their tabs.
BUTTONS = (pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_CHECK_BOX,
           pyatspi.ROLE_RADIO_BUTTON, pyatspi.ROLE_PAGE_TAB)

# The curve's plot inside its view, as the view lays it out: an 8 px margin, then 40 px left,
# 14 px top and right, and 172 px below the plot for the knob panel of the graph mode.
MARGIN, LEFT, TOP, RIGHT, BOTTOM = 8, 40, 14, 14, 172
LOG_SPAN = math.log10(30000) - 1


def button(app, name):
    found = walk(app, lambda n: n.name == name and n.getRole() in BUTTONS and showing(n))
    return found[0] if found else None


def curve(app):
    found = walk(app, lambda n: n.name == "EQ curve" and n.getRole() != pyatspi.ROLE_LABEL and showing(n))
    return found[0] if found else None


def centre_of(app, name):
    found = poll("no showing button named %r" % name, lambda: button(app, name))
    x, y, width, height = found.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    print("%d %d" % (x + width // 2, y + height // 2))


def wait_for_curve(app):
    poll("the Equalizer window's curve never showed", lambda: curve(app))
    print("the Equalizer window shows its curve")


def drag_points(app, hz, to_hz):
    view = poll("the Equalizer window's curve is not showing", lambda: curve(app))
    x, y, width, height = view.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    plot_w = width - 2 * MARGIN - LEFT - RIGHT
    plot_h = height - 2 * MARGIN - TOP - BOTTOM
    if plot_w < 50 or plot_h < 20:
        fail("the curve is too small to drag on: %dx%d" % (width, height))

    def at(f):
        return round(x + MARGIN + LEFT + plot_w * (math.log10(f) - 1) / LOG_SPAN)

    # The gain scale is symmetric, so 0 dB lies halfway down the plot.
    middle = round(y + MARGIN + TOP + plot_h / 2)
    print("%d %d %d %d" % (at(hz), middle, at(to_hz), middle))


def label(app, name):
    found = walk(app, lambda n: n.name == name and n.getRole() == pyatspi.ROLE_LABEL and showing(n))
    return found[0] if found else None


def label_centre(app, name):
    found = poll("no showing label %r" % name, lambda: label(app, name))
    x, y, width, height = found.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    print("%d %d" % (x + width // 2, y + height // 2))


def inside_window(app, name, bounds):
    wx, wy, ww, wh = bounds
    seen = {}

    def probe():
        found = label(app, name)
        if not found:
            return None
        seen["label"] = x, y, width, height = found.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        inside = wx <= x and x + width <= wx + ww and wy <= y and y + height <= wy + wh
        return (x, y, width, height) if inside else None
    print("%d %d %d %d" % poll("the label %r never lay inside %s" % (name, bounds), probe,
                               on_fail=lambda: print("last seen: %s" % seen)))


def main():
    mode, name = sys.argv[1], sys.argv[2]
    app = poll("no application named %r on the bus" % name, lambda: application(name))
    if mode == "button":
        centre_of(app, sys.argv[3])
    elif mode == "curve":
        wait_for_curve(app)
    elif mode == "label":
        label_centre(app, sys.argv[3])
    elif mode == "inside":
        inside_window(app, sys.argv[3], [int(v) for v in sys.argv[4:8]])
    elif mode == "drag":
        drag_points(app, float(sys.argv[3]), float(sys.argv[4]))
    else:
        fail("unknown mode " + mode)


main()
