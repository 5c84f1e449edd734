#!/usr/bin/python3
"""Reads the running Kavro's question about a pairing whose key the library file holds, through the
accessibility bus (AT-SPI), for the hostile library check.

Usage: hostile-library-reader.py prompt APP NAME   waits for the question that names the device NAME;
                                                   prints "X Y", the centre of its "Not Now" button,
                                                   then the question's sentence
       hostile-library-reader.py noprompt APP      waits until no such question shows
       hostile-library-reader.py refusal APP TEXT  waits for an alert whose sentence holds TEXT; prints
                                                   "X Y", the centre of its OK button, then the sentence
Exits 1 with the reason on the first failed check.
"""
import functools
import sys

import pyatspi

import atspi_reader
from atspi_reader import application, centre, fail, find, showing, walk

poll = functools.partial(atspi_reader.poll, timeout=60)


def question(app):
    return find(app, lambda n: n.getRole() == pyatspi.ROLE_LABEL and showing(n)
                and "is paired with this computer" in (n.name or ""), limit=40000)


def alert_of(node):
    """The dialog (alert) the node is in, or None."""
    while node is not None:
        if node.getRole() in (pyatspi.ROLE_ALERT, pyatspi.ROLE_DIALOG):
            return node
        node = node.parent
    return None


def main():
    mode, name = sys.argv[1], sys.argv[2]
    app = poll("no application named %r on the bus" % name, lambda: application(name))
    if mode == "prompt":
        device = sys.argv[3]
        sentence = poll("no question about a pairing kept in the library file", lambda: question(app))
        if "“%s”" % device not in sentence.name:
            fail("the question does not name %r: %r" % (device, sentence.name))
        later = poll("no Not Now button", lambda: find(app, lambda n: n.getRole() == pyatspi.ROLE_PUSH_BUTTON and showing(n)
                                                        and n.name == "Not Now", limit=40000))
        print("%d %d" % centre(later))
        print(sentence.name)
    elif mode == "refusal":
        text = sys.argv[3]

        def alert():
            for label in walk(app, lambda n: n.getRole() == pyatspi.ROLE_LABEL and showing(n) and text in (n.name or "")):
                dialog = alert_of(label)
                ok = dialog and find(dialog, lambda n: n.getRole() == pyatspi.ROLE_PUSH_BUTTON and showing(n) and n.name == "OK",
                                     limit=2000)
                if ok:
                    return label, ok
            return None
        label, ok = poll("no alert with an OK says %r" % text, alert)
        print("%d %d" % centre(ok))
        print(label.name)
    elif mode == "noprompt":
        poll("the pairing question is still showing", lambda: question(app) is None or None)
        print("gone")
    else:
        fail("unknown mode " + mode)


main()
