#!/usr/bin/python3
"""Independent transcriptions for the curves control and the adjustment steps.

Usage: adjust_oracle.py OP INPUT.json
  curves:  {"curves": [master, red, green, blue] point lists, "A": percent,
            "pixels": [[b, g, r], ...]}  -> prints the four tables, then the pixels
  gamma:   {"divisor": d, "factors": [red, green, blue], "pixels": ...} -> the pixels
  grey:    {"rw": .., "gw": .., "pixels": ...} -> the pixels
  hist:    {"pixels": ...} -> the red, green, blue and luminance counts, a line each
Pixels are printed as blue green red per line.
"""
import json
import sys

from scipy.interpolate import CubicSpline


def table(points):
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    if len(points) == 1:
        return [min(255, max(0, round(ys[0])))] * 256
    s = CubicSpline(xs, ys, bc_type='natural')
    out = []
    for i in range(256):
        if i <= xs[0]:
            v = ys[0]
        elif i >= xs[-1]:
            v = ys[-1]
        else:
            v = float(s(i))
        out.append(min(255, max(0, round(v))))
    return out


def curves(data):
    m, r, g, b = (table(c) for c in data["curves"])
    a = data["A"]
    print(" ".join(map(str, m + r + g + b)))
    for (pb, pg, pr) in data["pixels"]:
        r1, g1, b1 = r[pr], g[pg], b[pb]
        colour = [m[b1], m[g1], m[r1]]
        lum = [b1, g1, r1]
        L = round(0.3 * r1 + 0.6 * g1 + 0.1 * b1)
        L2 = m[L]
        if L2 != L:
            out = []
            for c in lum:
                v = round(c + c * (L2 - L) / max(L, 0.0001))
                out.append(max(0, v) if L2 < L else min(255, v))
            lum = out
        print(" ".join(str(int((colour[k] * (100 - a) + lum[k] * a) / 100)) for k in range(3)))


def gamma(data):
    d = data["divisor"]
    fr, fg, fb = data["factors"]
    t = lambda f: [min(255, max(0, round(255 * (i / 255) ** (f / d)))) for i in range(256)]
    tr, tg, tb = t(fr), t(fg), t(fb)
    for (pb, pg, pr) in data["pixels"]:
        print(tb[pb], tg[pg], tr[pr])


def grey(data):
    rw, gw = data["rw"], data["gw"]
    for (pb, pg, pr) in data["pixels"]:
        v = min(255, max(0, round(rw * pr + gw * pg + (1 - rw - gw) * pb)))
        print(v, v, v)


def hist(data):
    counts = [[0] * 256 for _ in range(4)]
    for (pb, pg, pr) in data["pixels"]:
        counts[0][pr] += 1
        counts[1][pg] += 1
        counts[2][pb] += 1
        counts[3][round(0.3 * pr + 0.6 * pg + 0.1 * pb)] += 1
    for c in counts:
        print(" ".join(map(str, c)))


if __name__ == "__main__":
    with open(sys.argv[2]) as f:
        data = json.load(f)
    {"curves": curves, "gamma": gamma, "grey": grey, "hist": hist}[sys.argv[1]](data)
