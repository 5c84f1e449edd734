#!/usr/bin/python3
"""Measures the album grid's right gutter in a screen grab, from pixels alone: along the first row's
middle, from a point of background just past its last tile, leftwards to the tile's last pixel and
rightwards to the window's right edge.

Usage: gutter-grab.py PNG X Y WINDOW_RIGHT    (X Y: background past the row's last tile, screen px)
Prints the gutter in pixels.
"""
import sys

from PIL import Image


def main():
    path, x, y, right = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
    image = Image.open(path).convert("RGB")
    background = image.getpixel((x, y))

    def differs(px):
        return sum(abs(a - b) for a, b in zip(px, background)) > 24

    tile_right = x
    while tile_right > 0 and not differs(image.getpixel((tile_right, y))):
        tile_right -= 1
    if tile_right == 0:
        sys.exit("FAIL: no tile left of (%d, %d)" % (x, y))
    # Background all the way to the window's edge: nothing else sits in the gutter.
    for px in range(x, right):
        if differs(image.getpixel((px, y))):
            sys.exit("FAIL: something is drawn in the gutter at x=%d" % px)
    print(right - (tile_right + 1))


main()
