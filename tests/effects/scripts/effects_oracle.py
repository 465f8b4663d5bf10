#!/usr/bin/env python3
"""Independent transcription of the pixel library's distortions and multi-stop gradient,
written from their descriptions: single precision through struct, halves to even through
round(), integer division truncating toward zero.

    effects_oracle.py OP in.ppm out.ppm ARGS...
"""
import math
import struct
import sys


def f32(v):
    return struct.unpack('f', struct.pack('f', v))[0]


def div(a, b):
    return int(a / b)


def read_ppm(path):
    data = open(path, 'rb').read()
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        start = pos
        while not data[pos:pos + 1].isspace():
            pos += 1
        fields.append(data[start:pos])
    pos += 1
    w, h = int(fields[1]), int(fields[2])
    pix = [[tuple(data[pos + 3 * (y * w + x):pos + 3 * (y * w + x) + 3]) for x in range(w)] for y in range(h)]
    return w, h, pix


def write_ppm(path, w, h, pix):
    with open(path, 'wb') as f:
        f.write(b'P6\n%d %d\n255\n' % (w, h))
        f.write(bytes(c for row in pix for p in row for c in p))


WHITE = (255, 255, 255)


class Cache:
    """The picture with five black rows and columns beyond its right and bottom edges."""

    def __init__(self, w, h, pix):
        self.w, self.h, self.pix = w, h, pix

    def get(self, x, y):
        assert 0 <= x < self.w + 5 and 0 <= y < self.h + 5
        return self.pix[y][x] if x < self.w and y < self.h else (0, 0, 0)

    def holds(self, x, y):
        return x >= 0 and y >= 0 and x + 1 < self.w + 5 and y + 1 < self.h + 5

    def bilinear(self, ix, iy, fx, fy):
        w00 = f32(f32(1 - fx) * f32(1 - fy))
        w01 = f32(f32(1 - fx) * fy)
        w10 = f32(fx * f32(1 - fy))
        w11 = f32(fx * fy)
        p00, p01, p10, p11 = self.get(ix, iy), self.get(ix, iy + 1), self.get(ix + 1, iy), self.get(ix + 1, iy + 1)
        return tuple(min(255, max(0, round(w00 * p00[c] + w01 * p01[c] + w10 * p10[c] + w11 * p11[c]))) for c in range(3))


def wave_source(cache, minx, miny, maxx, maxy, fsx, fsy, interpolate):
    sx, sy = int(fsx), int(fsy)
    if not (minx < sx < maxx - 1 and miny < sy < maxy - 1 and cache.holds(sx, sy)):
        return WHITE
    if interpolate:
        return cache.bilinear(sx, sy, f32(fsx - sx), f32(fsy - sy))
    return cache.get(sx, sy)


def wave(w, h, pix, minx, miny, maxx, maxy, amp, period, phase, interp):
    cache = Cache(w, h, pix)
    g = [f32(math.sin(phase / 180 + x / period) * amp) for x in range(w)]
    out = [[wave_source(cache, minx, miny, maxx, maxy, f32(x), f32(g[x] + y), interp) for x in range(w)] for y in range(h)]
    return w, h, out


def wave2d(w, h, pix, minx, miny, maxx, maxy, amp, colperiod, rowperiod, interp):
    cache = Cache(w, h, pix)
    dx = [f32(math.sin(y / rowperiod) * amp) for y in range(h)]
    dy = [f32(amp * math.sin(x / colperiod)) for x in range(w)]
    out = [[wave_source(cache, minx, miny, maxx, maxy, f32(x + dx[y]), f32(y + dy[x]), interp) for x in range(w)]
           for y in range(h)]
    return w, h, out


def whirl(w, h, pix, interp, angle):
    a = max(w, h)
    ox, oy = div(a - w, 2), div(a - h, 2)
    square = [[WHITE] * a for _ in range(a)]
    for y in range(h):
        for x in range(w):
            square[y + oy][x + ox] = pix[y][x]
    cache = Cache(a, a, square)
    half = (a + a) / 4
    r2 = max(half * half, 0.1)
    c = div(a, 2)
    out = [[WHITE] * a for _ in range(a)]
    for y in range(a):
        for x in range(a):
            dx, dy = x - c, y - c
            theta = f32(angle * (1 - (dx * dx + dy * dy) / r2))
            cs, sn = f32(math.cos(theta)), f32(math.sin(theta))
            fsx = f32(f32(f32(cs * dx) - f32(sn * dy)) + c)
            fsy = f32(f32(f32(dy * cs) + f32(dx * sn)) + c)
            sx, sy = int(fsx), int(fsy)
            if sx < 0 or sx >= a - 1 or sy < 0 or sy >= a - 1:
                continue
            out[y][x] = cache.bilinear(sx, sy, f32(fsx - sx), f32(fsy - sy)) if interp else cache.get(sx, sy)
    return a, a, out


def rotate(w, h, pix, enlarge, angle, cx, cy):
    c, s = math.cos(angle), math.sin(angle)
    nw, nh = w, h
    if enlarge:
        nw = int(abs(math.cos(abs(angle)) * w) + abs(math.sin(abs(angle)) * h))
        nh = int(abs(math.sin(abs(angle)) * w) + abs(math.cos(abs(angle)) * h))
    ox, oy = cx + div(nw - w, 2), cy + div(nh - h, 2)
    out = [[WHITE] * nw for _ in range(nh)]
    for y in range(nh):
        for x in range(nw):
            sx = int((x - ox) * c - (y - oy) * s + cx)
            sy = int((y - oy) * c + (x - ox) * s + cy)
            if 0 <= sx < w and 0 <= sy < h:
                out[y][x] = pix[sy][sx]
    return nw, nh, out


def rotinterp(w, h, pix, enlarge, angle, cx, cy):
    a = f32(abs(angle))
    nw, nh, ox, oy = w, h, cx, cy
    if enlarge:
        fw = abs(math.cos(a) * w) + abs(math.sin(a) * h)
        fh = abs(math.sin(a) * w) + abs(math.cos(a) * h)
        ox, oy = cx + round((fw - w) / 2), cy + round((fh - h) / 2)
        nw, nh = round(fw), round(fh)
    cache = Cache(w, h, pix)
    c, s = f32(math.cos(f32(angle))), f32(math.sin(f32(angle)))
    out = [[WHITE] * nw for _ in range(nh)]
    for y in range(nh):
        for x in range(nw):
            rx, ry = f32(x - ox), f32(y - oy)
            sx = f32(f32(f32(rx * c) + cx) - f32(ry * s))
            sy = f32(f32(f32(ry * c) + cy) + f32(rx * s))
            ix, iy = int(sx), int(sy)
            if ix < 0 or iy < 0 or ix >= w - 1 or iy >= h - 1:
                continue
            out[y][x] = cache.get(ix, iy) if ix == 0 or iy == 0 else cache.bilinear(ix, iy, f32(sx - ix), f32(sy - iy))
    return nw, nh, out


def skew(w, h, pix, interp, angle):
    cache = Cache(w, h, pix)
    nw = w + round(abs(math.sin(angle)) * h)
    nh = round(h * math.cos(angle))
    d = 0 if angle >= 0 else round(h * abs(math.sin(angle)))
    S, C = f32(math.sin(angle)), f32(math.cos(angle))
    out = [[WHITE] * nw for _ in range(nh)]
    for y in range(nh):
        t = f32(f32(abs(f32(S / C))) * y)
        o = f32(math.sqrt(f32(f32(t * t) + f32(f32(y) * y))))
        for x in range(nw):
            fsx = f32(f32(x - f32(S * o)) - d)
            fsy = f32(y + f32(f32(1 - C) * o))
            sx, sy = int(fsx), int(fsy)
            if sx <= 0 or sy < 0 or sx >= w - 1 or sy >= h - 1:
                continue
            out[y][x] = cache.bilinear(sx, sy, f32(fsx - sx), f32(fsy - sy)) if interp else cache.get(sx, sy)
    return nw, nh, out


def bayer():
    m = [[0] * 16 for _ in range(16)]
    for a in range(256):
        row = col = 0
        for k in range(4):
            g = (a >> (2 * k)) & 3
            if g in (1, 2):
                row |= 1 << (3 - k)
            col |= (g & 1) << (3 - k)
        m[row][col] = a
    # The two rows every description of this matrix prints.
    assert m[0] == [0, 192, 48, 240, 12, 204, 60, 252, 3, 195, 51, 243, 15, 207, 63, 255]
    assert m[1] == [128, 64, 176, 112, 140, 76, 188, 124, 131, 67, 179, 115, 143, 79, 191, 127]
    return m


def ramp(stops, interp):
    """stops: list of (r, g, b, width, value)."""
    n = len(stops)
    e = []
    for k in range(n - 1):
        e.append((e[-1] if e else 0) + int(stops[k][3] / 100 * 4096))
    e.append(4096)
    out, f = [], 0.0
    for i in range(4096):
        k = next((j for j in range(n) if i < e[j]), n - 1)
        s = e[k - 1] if k > 0 else 0
        a, b = stops[k], stops[k + 1] if k < n - 1 else stops[k]
        if interp in (0, 1):
            f = abs((i - s) / (e[k] - s))
            if interp == 1:
                f = f * f
        mix = [round((1 - f) * a[c] + f * b[c]) for c in range(3)]
        t = round((1 - f) * (100 - a[4]) + f * (100 - b[4]))
        out.append((mix[0], mix[1], mix[2], t))
    return out


def gradient(w, h, pix, left, top, right, bottom, cl, ct, cr, cb, cxp, cyp, angle, interp, kind, *flat):
    stops = [tuple(flat[i:i + 5]) for i in range(0, len(flat), 5)]
    r = ramp(stops, interp)
    m = bayer()
    W, H = right - left, bottom - top
    pi = math.pi
    if kind == 1:
        cx, cy = round(w * cxp / 100), round(h * cyp / 100)
        dx, dy = max(right - cx, cx - left), max(bottom - cy, cy - top)
        L = round(math.sqrt(dx * dx + dy * dy)) + 1
    else:
        L = round(W * abs(math.cos(angle)) + H * abs(math.sin(angle)))
    step = 18 if len(stops) == 2 else 16
    out = [list(row) for row in pix]
    for y in range(max(top, ct, 0), min(bottom, cb, h)):
        for x in range(max(left, cl, 0), min(right, cr, w)):
            if kind == 1:
                p = math.sqrt((x - cx) ** 2 + (y - cy) ** 2)
            elif abs(angle) <= pi / 2:
                a = f32(max(-pi / 2, min(pi / 2, angle)))
                p = math.cos(a) * (x - left) + math.sin(abs(a)) * ((y - top) if angle > 0 else (bottom - y))
            else:
                a = f32(max(-pi, min(pi, angle)))
                p = math.cos(pi - abs(a)) * (right - x) + math.sin(pi - abs(a)) * ((y - top) if angle > 0 else (bottom - y))
            i = min(4095, max(0, round(p / L * 4095)))
            red, green, blue, t = r[i]
            if step < i < 4095 - step:
                d = m[x % 16][y % 16]
                nxt = r[i + step]
                red, green, blue = [nxt[c] if v > d else v for c, v in enumerate((red, green, blue))]
            base = pix[y][x]
            res = (red, green, blue)
            if t > 0:
                res = tuple(round(t / 100 * (base[c] - res[c]) + res[c]) for c in range(3))
            out[y][x] = res
    return w, h, out


def stats_of(w, h, pix, left, top, right, bottom):
    """Prints LumLo LumHi RedLo RedHi GreenLo GreenHi BlueLo BlueHi MeanLum MeanRed MeanGreen MeanBlue."""
    hist = [[0] * 256 for _ in range(4)]
    sums = [0] * 4
    for y in range(top, bottom):
        for x in range(left, right):
            r, g, b = pix[y][x]
            for c, v in enumerate((round(0.3 * r + 0.6 * g + 0.1 * b), r, g, b)):
                hist[c][v] += 1
                sums[c] += v
    rows, cols = bottom - top, right - left
    means = [round(sums[c] / rows / cols) for c in range(4)]

    def low(hh, t, m):
        v = total = 0
        while v < m and total < t:
            total += hh[v]
            v += 1
        return v

    def high(hh, t, m):
        v, total = 255, 0
        while v > m and total < t:
            total += hh[v]
            v -= 1
        return v

    clip = lambda f: round(rows * (cols * f))
    out = [low(hist[0], clip(0.0015), means[0]), high(hist[0], clip(0.0009), means[0])]
    for c in (1, 2, 3):
        out += [low(hist[c], clip(0.0022), means[c]), high(hist[c], clip(0.0005), means[c])]
    print(' '.join(str(v) for v in out + means))
    return w, h, pix


def clamp(v):
    return min(255, max(0, v))


def tone(w, h, pix, method, *a):
    """Integer and RGB tone formulas over the whole picture, without a hue range."""
    out = []
    for row in pix:
        new = []
        for p in row:
            r, g, b = p
            if method == 'smh':
                bylum, sh, mid, hi = a
                c = [r, g, b]
                A = div(55 * g + 30 * r + 15 * b, 100)
                if mid:
                    c = [div(255 * v + (div(2 * (255 - A) * mid * A, 255) if bylum else div(2 * mid * (255 - v) * v, 255)), 255) for v in c]
                if sh:
                    c = [v + (round(((255 - A) / 255) ** 2 * sh) if bylum else round((255 - v) / 255 * sh)) for v in c]
                if hi:
                    c = [v + div(A * hi, 255) if bylum else div((hi + 255) * v, 255) for v in c]
                new.append(tuple(clamp(v) for v in c))
            elif method == 'contrast':
                pivot, amount = a
                t = f32(pivot / 255)
                lo, hi = round(amount * t), round(255 - amount * (1 - t))
                vv = max(1, hi - lo)
                if amount > 0:
                    new.append(tuple(clamp(round((v - lo) * 255 / vv)) for v in p))
                else:
                    new.append(tuple(clamp(v + div((v - pivot) * amount, 255)) for v in p))
            elif method == 'bright':
                curve, k = a
                f = [lambda v: v + div(k * (255 - v), 255), lambda v: div(div(v * k * (510 - 2 * v), 255) + 255 * v, 255),
                     lambda v: v + div(k * v, 255), lambda v: v + k][curve]
                new.append(tuple(clamp(f(v)) for v in p))
            elif method == 'sat':
                pr, pg, pb = a
                m = div(r + g + b, 3)
                new.append((clamp(r + div(pr * (r - m), 100)), clamp(g + div(pg * (g - m), 100)), clamp(b + div(pb * (b - m), 100))))
            elif method == 'mode':
                mode, percent = a
                q = percent / 100
                v = [r / 255, g / 255, b / 255]
                m = sum(v) / 3
                k6 = (0.23, 0.7, 0.07)
                f = {1: lambda x, i: x + q * (1 - x), 2: lambda x, i: x + q * (x - 0.5), 3: lambda x, i: x + q * (x - m),
                     4: lambda x, i: x + q * x, 5: lambda x, i: x + x * 0.4 * q + 0.6 * q * (1 - x),
                     6: lambda x, i: x + k6[i] * q * (x - 0.5), 7: lambda x, i: x + q}
                if mode <= 7:
                    v = [f[mode](x, i) for i, x in enumerate(v)]
                    new.append(tuple(round(min(1, max(0, x)) * 255) for x in v))
                else:
                    i = (mode - 8) % 3
                    x = v[i]
                    x = x + q * x if mode <= 10 else x + q * (0.3 * x + 0.7 * (1 - x)) if mode <= 13 else x + q * (1 - x)
                    c = list(p)
                    c[i] = round(min(1, max(0, x)) * 255)
                    new.append(tuple(c))
        out.append(new)
    return w, h, out


def main():
    op, src, dst = sys.argv[1:4]
    args = [a if a.isalpha() else float(a) if '.' in a else int(a) for a in sys.argv[4:]]
    w, h, pix = read_ppm(src)
    result = {'wave': wave, 'wave2d': wave2d, 'whirl': whirl, 'rotate': rotate, 'rotinterp': rotinterp,
              'skew': skew, 'gradient': gradient, 'stats': stats_of, 'tone': tone}[op](w, h, pix, *args)
    write_ppm(dst, *result)


if __name__ == '__main__':
    main()
