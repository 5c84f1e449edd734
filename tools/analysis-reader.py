#!/usr/bin/python3
"""Reads the running Kavro's analysis progress panel through the accessibility bus (AT-SPI).

Usage: analysis-reader.py shown APP REGEX    waits until a showing label's whole text matches REGEX
                                             and prints it
       analysis-reader.py gone APP REGEX     waits until no showing label matches REGEX
Exits 1 with the reason on the first failed check.
"""
import functools
import re
import sys

import pyatspi

import atspi_reader
from atspi_reader import application, fail, showing

poll = functools.partial(atspi_reader.poll, timeout=60)
walk = functools.partial(atspi_reader.walk, limit=40000)


def labels(app, pattern):
    return walk(app, lambda n: n.getRole() == pyatspi.ROLE_LABEL and showing(n) and pattern.fullmatch(n.name or ""))


def main():
    mode, name, pattern = sys.argv[1], sys.argv[2], re.compile(sys.argv[3])
    app = poll("no application named %r on the bus" % name, lambda: application(name))
    if mode == "shown":
        found = poll("no showing label matching %r" % sys.argv[3], lambda: labels(app, pattern))
        print(found[0].name)
    elif mode == "gone":
        poll("a label matching %r still shows" % sys.argv[3], lambda: not labels(app, pattern) or None)
        print("gone")
    else:
        fail("unknown mode " + mode)


main()
