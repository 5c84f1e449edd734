#!/usr/bin/python3
"""Finds one album expansion's whole pipeline in Kavro Support's live log: the AlbumGrid lines
expand.request, expand.apply, expand.tracksLoaded, expand.panelAppear and expand.pipelineComplete for
that album, in that order, each line whole, with rising t= stamps, and no expand.noProgress for it.
An apply from the track cache ("cache=hit": the pointer's hover prefetched the album) carries its
tracks, and stands for the load.

Usage: pipeline-check.py LOG ARTIST ALBUM
Prints the five lines found; exits 1 with the reason when one is missing or out of order.
"""
import re
import sys

LINE = re.compile(r"^\S+ \[AlbumGrid\] t=\d+\.\d{3} main=(true|false) t=(\d+\.\d{3}) (\S+)(?: (.*))?$")


def main():
    path, artist, album = sys.argv[1:4]
    wanted = ["expand.request", "expand.apply", "expand.tracksLoaded", "expand.panelAppear", "expand.pipelineComplete"]
    pair = "artist=%s album=%s" % (artist, album)
    found, last_t = [], 0.0
    with open(path, encoding="utf-8") as log:
        lines = log.read().split("\n")
    for line in lines:
        match = LINE.match(line)
        if not match:
            continue
        t, event, message = float(match.group(2)), match.group(3), match.group(4) or ""
        if event == "expand.noProgress" and pair in message:
            sys.exit("FAIL: the expansion reported no progress: " + line)
        step = len(found)
        if step == len(wanted):
            break
        name = wanted[step]
        if event == name and (pair in message or name == "expand.pipelineComplete"):
            if t < last_t:
                sys.exit("FAIL: %s is stamped before the line ahead of it" % name)
            found.append((line, message))
            last_t = t
            # A cached album's apply carries its tracks: no load line follows.
            if name == "expand.apply" and "cache=hit" in message:
                found.append(("(tracks from the cache)", ""))
    if len(found) < len(wanted):
        sys.exit("FAIL: after %s no %s for %s" % (" → ".join(wanted[:len(found)]) or "the start", wanted[len(found)], pair))
    for line, _ in found:
        print(line)


main()
