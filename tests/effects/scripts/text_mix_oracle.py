#!/usr/bin/env python3
"""Mixes a drawn text picture into a picture and smooths the text's edges, transcribed
from the text renderer's rules, as the oracle of the pixel library's text tests.

text_mix_oracle.py dest.ppm text.ppm out.ppm X Y R G B transparency smoothing softening

The text picture's red sample is the inverted coverage (255 no ink, 0 full ink)."""
import math
import sys

from effects_oracle import read_ppm, write_ppm


def main():
    dw, dh, dest = read_ppm(sys.argv[1])
    dest = [[list(p) for p in row] for row in dest]
    w, h, text = read_ppm(sys.argv[2])
    out = sys.argv[3]
    X, Y, R, G, B = (int(a) for a in sys.argv[4:9])
    t = float(sys.argv[9])
    smoothing = sys.argv[10] == '1'
    s = int(sys.argv[11])
    if not t > 0:
        t = 0.0
    colour = (R, G, B)
    left, top = max(0, X), max(0, Y)
    right, bottom = min(X + w, dw), min(Y + h, dh)
    marked = set()
    for y in range(top, bottom):
        for x in range(left, right):
            c = text[y - Y][x - X][0] / 255
            k = t + (1 - t) * c * c
            dest[y][x] = [round(k * dest[y][x][i] + (1 - k) * colour[i]) for i in range(3)]
            if k < 1:
                marked.add((x, y))
    if smoothing:
        snap = [[list(p) for p in row] for row in dest]
        e = round(s * 0.5)
        for y in range(max(top, Y + 1), min(Y + h - 2, bottom - 1) + 1):
            for x in range(max(left, X + 1), min(X + w - 2, right - 1) + 1):
                block = [(bx, by) for by in range(max(top, y - 1), min(bottom - 1, y + 1) + 1)
                         for bx in range(max(left, x - 1), min(right - 1, x + 1) + 1)]
                n = sum(1 for cell in block if cell in marked)
                if n == 0 or n == 9:
                    continue
                d = max(1, (9 - n) // 2)
                a = math.sqrt((e // d) / 100)
                for i in range(3):
                    S = sum(snap[by][bx][i] for bx, by in block)
                    dest[y][x][i] = round(snap[y][x][i] * (1 - a) + a * S / len(block))
    write_ppm(out, dw, dh, dest)


main()
