#!/usr/bin/env python3
"""Independent transcription of the pixel library's effect kernels and colour filters,
written from their descriptions: halves to even through round(), MulDiv rounding halves
away from zero.

    kernels_oracle.py OP in.ppm out.ppm ARGS...
"""
import colorsys
import math
import sys

from effects_oracle import f32, read_ppm, write_ppm


def muldiv(a, b, c):
    p = a * b
    q = (abs(p) + abs(c) // 2) // abs(c)
    return -q if (p < 0) != (c < 0) else q


def mix(t, result, base):
    """The opacity mix: t percent of the base shows through."""
    if t <= 0:
        return result
    return round(t / 100 * (base - result) + result)


def buttonize(w, h, pix, left, top, right, bottom, s, light, r, g, b):
    x0, y0, x1, y1 = max(0, left), max(0, top), min(w, right), min(h, bottom)
    W, H = x1 - x0, y1 - y0
    s = min(s, min(W, H) // 2)
    if s <= 1:
        return pix
    hh, ll, ss = colorsys.rgb_to_hls(r / 255, g / 255, b / 255)
    lit = max(ll, 0.75)
    lc = [round(v * 255) for v in colorsys.hls_to_rgb(hh, lit, ss)]
    grey = 255 - round(lit * 255)
    sh = [grey] * 3
    bk = [0, 0, 0]
    edges = {1: (lc, sh, sh, lc), 2: (sh, lc, sh, lc), 3: (lc, sh, lc, sh), 4: (sh, lc, lc, sh)}.get(light, (bk,) * 4)
    part = [[list(pix[y0 + y][x0 + x]) for x in range(W)] for y in range(H)]
    n = s - 1
    for e in range(4):
        c = edges[e]
        cells = []
        if e == 0:
            cells = [(W - s + k, y, k, True) for y in range(H) for k in range(s)]
        elif e == 1:
            cells = [(k, y, k, False) for y in range(H) for k in range(s)]
        elif e == 2:
            cells = [(x, H - s + rr, rr, True) for rr in range(s) for x in range(s - rr, W - (s - rr))]
        else:
            cells = [(x, rr, rr, False) for rr in range(s) for x in range(rr, W - rr)]
        new = {}
        for x, y, k, toward in cells:
            v = part[y][x]
            rgb = [v[i] + muldiv(k, c[i] - v[i], n) if toward else c[i] + muldiv(k, v[i] - c[i], n) for i in range(3)]
            new[(x, y)] = [mix(50, rgb[i], v[i]) for i in range(3)]
        for (x, y), v in new.items():
            part[y][x] = v
    for y in range(H):
        for x in range(W):
            pix[y0 + y][x0 + x] = part[y][x]
    return pix


def sine_ramp(i):
    return round(math.sin(i / 255 * math.pi / 2) * 255)


def splitlight(w, h, pix, left, top, right, bottom, passes, weight):
    table = [min(255, max(0, round(v * weight + (1 - weight) * sine_ramp(v)))) for v in range(256)]
    for y in range(max(0, top), min(h, bottom)):
        for x in range(max(0, left), min(w, right)):
            for _ in range(passes):
                pix[y][x] = [table[v] for v in pix[y][x]]
    return pix


def fisheye(w, h, pix, factor):
    cx, cy, R = w / 2, h / 2, factor * w
    out = [[list(p) for p in row] for row in pix]

    def wrap(t, size):
        if t < 0:
            return size - int(math.fmod(-t, size)) - 1
        if t > size - 1:
            return int(math.fmod(t, size))
        return int(t)

    for y in range(h):
        for x in range(w):
            dx, dy = x - cx, y - cy
            r = f32(math.sqrt(dx * dx + dy * dy))
            sx, sy = cx, cy
            if r != 0:
                q = r / R
                if abs(1 - q) < 1e-6:
                    continue
                u = (1 / (1 - q) - 1) * R / 2
                sx, sy = cx + dx * u / r, cy + dy * u / r
            tx, ty = math.trunc(sx), math.trunc(sy)
            fx = sx - tx if sx >= 0 else tx - sx
            fy = sy - ty if sy >= 0 else ty - sy
            wx0 = 1 - fx if sx >= 0 else fx
            wy0 = 1 - fy if sy >= 0 else fy
            ix, iy = wrap(tx, w), wrap(ty, h)
            ix1 = w - ix - 1 if ix + 1 >= w else ix + 1
            iy1 = h - iy - 1 if iy + 1 >= h else iy + 1
            out[y][x] = [round((pix[iy][ix][c] * wx0 + pix[iy][ix1][c] * (1 - wx0)) * wy0 +
                               (pix[iy1][ix][c] * wx0 + pix[iy1][ix1][c] * (1 - wx0)) * (1 - wy0)) for c in range(3)]
    return out


def resample(w, h, pix, dw, dh):
    sx, sy = (w - 1) * 32768 // dw, (h - 1) * 32768 // dh
    out = []
    for j in range(dh):
        y0, hf = j * sy // 32768, j * sy % 32768
        row = []
        for i in range(dw):
            x0, g = i * sx // 32768, i * sx % 32768
            l = g * (32768 - hf) // 32768
            m = 32768 - hf - l
            o = hf * g // 32768
            x1, y1 = min(x0 + 1, w - 1), min(y0 + 1, h - 1)
            row.append([(pix[y0][x1][c] * l + pix[y0][x0][c] * m + pix[y1][x0][c] * (hf - o) + pix[y1][x1][c] * o)
                        // 32768 for c in range(3)])
        out.append(row)
    return dw, dh, out


def tiles(w, h, pix, count, gap):
    gy = round(h / w * gap)
    tw, th = max(1, w // count - 2 * gap), max(1, h // count - 2 * gy)
    _, _, tile = resample(w, h, pix, tw, th)
    out = [[[255, 255, 255] for _ in range(w)] for _ in range(h)]
    y = gy
    while y <= h:
        x = gap
        while x <= w:
            for j in range(th):
                for i in range(tw):
                    if y + j < h and x + i < w:
                        out[y + j][x + i] = list(tile[j][i])
            x += gap + tw
        y += gy + th
    return out


def filt(w, h, pix, r, g, b, density, method):
    """The colour filter in mode Normal keeping the brightness by the method (1..4)."""
    t = 100 - density
    for row in pix:
        for p in row:
            pr, pg, pb = p[0], p[1], p[2]
            rr, rg, rb = mix(t, r, pr), mix(t, g, pg), mix(t, b, pb)
            if method == 1:
                y = 0.257 * pr + 0.504 * pg + 0.098 * pb
                cr = 0.439 * rr - 0.368 * rg - 0.071 * rb
                cb = -0.148 * rr - 0.291 * rg + 0.439 * rb
                rr = min(255, max(0, round(1.164 * y + 1.596 * cr)))
                rg = min(255, max(0, round(1.164 * y - 0.813 * cr - 0.391 * cb)))
                rb = min(255, max(0, round(1.164 * y + 2.018 * cb)))
            elif method == 2:
                _, pl, _ = colorsys.rgb_to_hls(pr / 255, pg / 255, pb / 255)
                hh, _, ss = colorsys.rgb_to_hls(rr / 255, rg / 255, rb / 255)
                rr, rg, rb = [round(v * 255) for v in colorsys.hls_to_rgb(hh, pl, ss)]
            elif method == 4:
                a = (pr + pg + pb) // 3 / 255
                k = round(a * a * 100)
                rr, rg, rb = mix(k, rr, pr), mix(k, rg, pg), mix(k, rb, pb)
            p[0], p[1], p[2] = rr, rg, rb
    return pix


def tint(w, h, pix, r, g, b):
    for row in pix:
        for p in row:
            gr = round(0.11 * p[0] + 0.56 * p[1] + 0.33 * p[2])

            def one(k):
                m = k * gr // 255
                return min(255, max(0, ((k + gr - m) * gr + (255 - gr) * m) // 255))
            p[0], p[1], p[2] = one(r), one(g), one(b)
    return pix


def main():
    op, src, dst = sys.argv[1:4]
    args = [float(a) if '.' in a else int(a) for a in sys.argv[4:]]
    w, h, pix = read_ppm(src)
    pix = [[list(p) for p in row] for row in pix]
    if op == 'resample':
        w, h, pix = resample(w, h, pix, *args)
    else:
        pix = {'buttonize': buttonize, 'splitlight': splitlight, 'fisheye': fisheye, 'tiles': tiles,
               'filter': filt, 'tint': tint}[op](w, h, pix, *args)
    write_ppm(dst, w, h, pix)


if __name__ == '__main__':
    main()
