#!/usr/bin/python3
"""Reference values for the 32-bit resampler, the lights and the edge-preserving blend.

Written from the behaviour descriptions: the resampler's filters, scales, centres, weights
and sums in float32 (numpy rounds every float32 operation), the lights in double precision
with s held as float32. Input and output pictures are raw rows of bytes without padding.

  resample <in> <w0> <h0> <w> <h> <filter>     32-bit rows in, 32-bit rows out (stdout, hex)
  light <in> <w> <h> <mode> <left> <top> <right> <bottom> <bright> <cx> <cy> <ra> <rb>
        <raywidth> <opening> <angle> <r> <g> <b> <ambient>   24-bit rows
  epblend <in> <blurred> <count>                three-byte pixels and their blurred copy
"""
import math
import sys

import numpy as np

f32 = np.float32


def box(x):
    return f32(1) if f32(-0.5) < x <= f32(0.5) else f32(0)


def triangle(x):
    a = abs(x)
    return f32(1) - a if a < 1 else f32(0)


def hermite(x):
    a = abs(x)
    return (f32(2) * a - f32(3)) * (x * x) + f32(1) if a < 1 else f32(0)


def bell(x):
    a = abs(x)
    if a < 0.5:
        return f32(0.75) - x * x
    if a < 1.5:
        d = a - f32(1.5)
        return f32(0.5) * (d * d)
    return f32(0)


def bspline(x):
    a = abs(x)
    x2 = x * x
    if a < 1:
        return f32(0.5) * (x2 * a) - x2 + f32(2) / f32(3)
    if a < 2:
        d = f32(2) - a
        return d * d * d / f32(6)
    return f32(0)


def sinc(x):
    if x == 0:
        return f32(1)
    p = f32(math.pi) * x
    return f32(math.sin(float(p))) / p


def lanczos3(x):
    return sinc(x) * sinc(x / f32(3)) if abs(x) < 3 else f32(0)


def mitchell(x):
    a = abs(x)
    x2 = x * x
    a3 = x2 * a
    if a < 1:
        return (f32(7) * a3 - f32(12) * x2 + f32(16) / f32(3)) / f32(6)
    if a < 2:
        return (-(f32(7) / f32(3)) * a3 + f32(12) * x2 - f32(20) * a + f32(32) / f32(3)) / f32(6)
    return f32(0)


FILTERS = [(box, 0.5), (triangle, 1), (hermite, 1), (bell, 1.5), (bspline, 2), (lanczos3, 3), (mitchell, 2)]


def contributors(src, dst, filt, support):
    support = f32(support)
    scale = f32(dst) / f32(src)
    reducing = scale < 1
    width = support / scale if reducing else support
    stretch = f32(1) / scale if reducing else f32(1)
    lists = []
    for i in range(dst):
        centre = f32(i) / scale
        out = []
        for j in range(math.floor(centre - width), math.ceil(centre + width) + 1):
            offset = centre - f32(j)
            w = filt(offset / stretch) / stretch if reducing else filt(offset)
            if w == 0:
                continue
            k = -j if j < 0 else j
            if k >= src:
                k = 2 * src - 1 - k
            k = min(max(k, 0), src - 1)
            out.append((k, f32(w)))
        lists.append(out)
    return lists


def store(s):
    if s > 255:
        return 255
    if s < 0:
        return 0
    return round(float(s))


def resample(path, w0, h0, w, h, row):
    data = open(path, 'rb').read()
    filt, support = FILTERS[row]
    if w < 3 or h < 3:
        filt, support = FILTERS[1]
    cols = contributors(w0, w, filt, support)
    between = [[0] * (4 * w) for _ in range(h0)]
    for y in range(h0):
        for i in range(w):
            for k in range(4):
                s = f32(0)
                for (j, wt) in cols[i]:
                    s = s + wt * f32(data[(y * w0 + j) * 4 + k])
                between[y][4 * i + k] = store(s)
    rows = contributors(h0, h, filt, support)
    out = bytearray()
    for y in range(h):
        for n in range(4 * w):
            s = f32(0)
            for (j, wt) in rows[y]:
                s = s + wt * f32(between[j][n])
            out.append(store(s))
    print(out.hex())


def light(args):
    path = args[0]
    (w, h, mode, left, top, right, bottom, bright, cx, cy, ra, rb, raywidth, opening, angle,
     red, green, blue) = [int(a) for a in args[1:19]]
    ambient = float(args[19])
    data = bytearray(open(path, 'rb').read())
    theta = angle / 360 * 2 * math.pi
    if abs(angle) == 90:
        m1, m2 = 100.0, 0.0
    else:
        m1 = math.tan(theta)
        m2 = math.tan((angle - 90) / 360 * 2 * math.pi)
    b = rb if rb > 0 else 1
    a = max(ra, b)
    light_bgr = (blue, green, red)
    for y in range(max(top, 0), min(bottom, h)):
        for x in range(max(left, 0), min(right, w)):
            dx, dy = x - cx, y - cy
            if mode == 0:
                u = math.cos(theta) * dx - math.sin(theta) * dy
                v = math.sin(theta) * dx + math.cos(theta) * dy
                j = a * a + v * v * (1 - (a * a) / (b * b))
                d = u * u + v * v
                if d > j:
                    d = j
                wt = d / j if j > 0 else 1.0
            else:
                px = (dy - m2 * dx) / (m1 - m2)
                py = m1 * px
                d = math.sqrt((px - dx) ** 2 + (py - dy) ** 2)
                t = math.sqrt(px * px + py * py)
                half = max(1, raywidth) * (t * opening / (w + h) * 2 + 1)
                wt = (d / half) * (d / half)
            wt = min(max(wt, 0.0), 1.0)
            s = float(f32(math.sqrt(1 - wt)))
            for k in range(3):
                i = (y * w + x) * 3 + k
                c1 = round(data[i] + (1 - ambient) * s * light_bgr[k])
                data[i] = max(0, min(255, round(c1 + bright * s)))
    print(data.hex())


def epblend(path, blurred, count):
    p = open(path, 'rb').read()
    q = open(blurred, 'rb').read()
    out = bytearray()
    for n in range(count):
        a = p[3 * n:3 * n + 3]
        b = q[3 * n:3 * n + 3]
        weight = max(255 - round(5 * abs(sum(a) - sum(b))), 0)
        for k in range(3):
            out.append(((255 - weight) * a[k] + weight * b[k]) // 255)
    print(out.hex())


def main():
    cmd = sys.argv[1]
    if cmd == 'resample':
        resample(sys.argv[2], *[int(a) for a in sys.argv[3:8]])
    elif cmd == 'light':
        light(sys.argv[2:])
    elif cmd == 'epblend':
        epblend(sys.argv[2], sys.argv[3], int(sys.argv[4]))


main()
