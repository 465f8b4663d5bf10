#!/usr/bin/python3
"""Independent reference values for the adjustment engine's tests.

Splines come from scipy's natural cubic spline; the tone formulas, the CIELAB conversion,
the luminance level shift and the colour-cast and saturation analyses are written out
here from their descriptions, in float32 where the engine works in single precision.
Python's round() rounds halves to even and int(a / b) truncates like the engine's div.
"""
import sys

import numpy as np

f32 = np.float32

PRESETS = {
    2: [(0, 0), (30.26978, 58.90823), (127.5, 127.5), (205.4676, 171.0759), (255, 255)],
    3: [(0, 0), (18.34532, 3.227848), (42.19424, 14.52532), (75.21582, 50.03164), (165.1079, 187.2152),
        (213.723, 238.8607), (240, 251), (255, 255)],
    4: [(0, 0), (29.69178, 8.25), (59.38356, 24.75), (93.44178, 57.75), (153.6986, 153), (170.2911, 171),
        (192, 192), (217, 217), (255, 255)],
    5: [(0, 0), (22.70548, 23.25), (38.42466, 39.75), (65.49657, 65.25), (96.93493, 99), (134, 163),
        (172, 214), (205, 238), (255, 255)],
}


def spline(points):
    from scipy.interpolate import CubicSpline
    xs = [float(f32(p[0])) for p in points]
    ys = [float(f32(p[1])) for p in points]
    s = CubicSpline(xs, ys, bc_type='natural')

    def value(x):
        if x <= xs[0]:
            return ys[0]
        if x >= xs[-1]:
            return ys[-1]
        return float(s(x))
    return value


def clamp_round(v):
    v = float(v)
    if v != v:
        return 0
    return max(0, min(255, round(v)))


def curve_tables():
    curves = {n: spline(p) for n, p in PRESETS.items()}

    def contrast(x, amount):
        if amount == 0:
            return f32(x)
        w = np.sqrt(f32(abs(amount)) / f32(128))
        c = f32(curves[3 if amount > 0 else 2](x))
        return w * c + f32(x) * (f32(1) - w)

    def mix(n, x, amount):
        return (f32(curves[n](x)) * f32(amount) + f32(x) * f32(255 - amount)) / f32(255)

    tables = {}
    for amount in (128, -128, 64, -64, 200, -30):
        tables['contrast%d' % amount] = [clamp_round(contrast(i, amount)) for i in range(256)]
    for amount in (255, 100):
        tables['shadows%d' % amount] = [clamp_round(mix(4, i, amount)) for i in range(256)]
        tables['highlights%d' % amount] = [clamp_round(mix(5, i, amount)) for i in range(256)]
    for n in PRESETS:
        tables['curve%d' % n] = [clamp_round(f32(curves[n](i))) for i in range(256)]
    return tables


def tone_shift(mode, a, v):
    a, v = f32(a), f32(v)
    if abs(a) < f32(0.01):
        return v
    if mode == 0:
        return v + a * (f32(255) - v) / f32(255)
    if mode == 1:
        return (f32(255) * v + v * (a * (f32(255) - v) * f32(2)) / f32(255)) / f32(255)
    if mode == 2:
        return v + a * v / f32(255)
    if mode == 3:
        return v + a
    return v


def luminance(r, g, b):
    return round(float(f32(0.3) * f32(r) + f32(0.6) * f32(g) + f32(0.1) * f32(b)))


def shift_level(rgb, current, target):
    if target == current:
        return rgb
    darken = target < current
    if darken:
        delta = f32(max(0, target) - current)
        g = f32(127 - current) / f32(127) if current < 127 else f32(0)
    else:
        delta = f32(min(255, target) - current)
        g = f32(current - 127) / f32(127) if current > 127 else f32(0)
    out = []
    for c in rgb:
        x = f32(c)
        ref = max(g * f32(current) + (f32(1) - g) * x, f32(0.0001))
        v = round(float(x + x / ref * delta))
        out.append(max(v, 0) if darken else min(v, 255))
    return out


def read_ppm(path):
    with open(path, 'rb') as f:
        data = f.read()
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        start = pos
        while not data[pos:pos + 1].isspace():
            pos += 1
        fields.append(data[start:pos])
    w, h = int(fields[1]), int(fields[2])
    raw = data[pos + 1:pos + 1 + w * h * 3]
    return w, h, [tuple(raw[i:i + 3]) for i in range(0, len(raw), 3)]


def pull_to_gray(ref, count, n):
    r, g, b = ref
    grey = int((30 * r + 60 * g + 10 * b) / 100)
    if count < 0.025 * n:
        s = 0.75
    elif count < 0.05 * n:
        s = 0.7
    elif count < 0.1 * n:
        s = 0.65
    else:
        return ref
    return tuple(max(0, min(255, round(s * grey + (1 - s) * c))) for c in ref)


def color_cast(path):
    w, h, pixels = read_ppm(path)
    factor = [1.0, 0.95, 0.9]
    bright, dark = [210.0] * 3, [25.0] * 3  # blue, green, red
    nb = nd = 0
    wt = 0.0
    for (r, g, b) in pixels:
        c = [b, g, r]
        u = int((c[0] + c[1] + c[2]) / 3)
        e = [int((2 * c[0] - c[1] - c[2]) / 2), int((2 * c[1] - c[2] - c[0]) / 2), int((2 * c[2] - c[1] - c[0]) / 2)]
        k = 0 if e[0] >= e[1] and e[0] >= e[2] else (1 if e[1] >= e[0] and e[1] >= e[2] else 2)
        a = e[k]
        if a <= 0:
            continue
        if u > 182:
            wt = (u - 182) / (255 - 182)
        elif u < 70:
            wt = (70 - u) / 70
        limit = min((wt + 1) * 6, 30)
        if a < limit and (u > 182 or u < 70):
            ref = bright if u > 182 else dark
            if u > 182:
                nb += 1
            else:
                nd += 1
            f = (1 - a / limit) * factor[k]
            for i in range(3):
                ref[i] = round(ref[i] * (1 - f) + f * c[i])
    n = w * h
    bright_rgb = pull_to_gray((int(bright[2]), int(bright[1]), int(bright[0])), nb, n)
    dark_rgb = pull_to_gray((int(dark[2]), int(dark[1]), int(dark[0])), nd, n)
    total = nb + nd
    if total < w * h * 0.0001 or total == 0:
        cast = bright_rgb
    else:
        cast = tuple(round(d * nd / total + b * nb / total) for d, b in zip(dark_rgb, bright_rgb))
    print(*cast)


def saturation(path):
    w, h, pixels = read_ppm(path)
    s1 = s2 = c1 = c2 = 0
    for (r, g, b) in pixels:
        v = int((r + g + b) / 3)
        d = min(abs(b - g), abs(r - g), abs(b - r))
        if 31 <= v <= 54 or 221 <= v <= 244:
            s1 += d
            c1 += 1
        elif 111 <= v <= 159:
            s2 += d
            c2 += 1
    c1, c2 = max(c1, 1), max(c2, 1)
    level = round(s1 / c1)
    bb = 2 * level if c2 <= 1.5 * c1 else round(s2 / c2)
    c = max(8, min(20, bb))
    amount = round((5.5 - round((2 - c / 25) * level)) * 2)
    print(amount, level)


def luminance_table(path, out_path, table):
    """ApplyTableToLuminance of a PPM."""
    w, h, pixels = read_ppm(path)
    out = bytearray()
    for (r, g, b) in pixels:
        y = luminance(r, g, b)
        out += bytes(max(0, min(255, v)) for v in shift_level((r, g, b), y, table[y]))
    with open(out_path, 'wb') as f:
        f.write(b'P6\n%d %d\n255\n' % (w, h) + bytes(out))


def lab(r, g, b):
    px, py = [f32(0.64), f32(0.30), f32(0.15)], [f32(0.33), f32(0.60), f32(0.06)]
    white = np.array([0.95, 1.0, 1.09], dtype=np.float32)
    p = np.array([px, py, [f32(1) - px[i] - py[i] for i in range(3)]], dtype=np.float64)
    s = np.linalg.inv(p) @ white.astype(np.float64)
    m = p * s
    gamma = 2.2222223
    lin = np.array([c ** gamma if c > 0 else 0.0 for c in (r, g, b)])
    xyz = m @ lin

    def comp(t):
        return t * 7.787037037 + 16 / 116 if t < 0.008856451679 else t ** (1 / 3)
    fy = comp(xyz[1] / white[1])
    print(116 * fy - 16, 500 * (comp(xyz[0] / white[0]) - fy), 200 * (fy - comp(xyz[2] / white[2])))


def main():
    cmd = sys.argv[1]
    if cmd == 'spline':
        nums = [float(a) for a in sys.argv[2:]]
        value = spline(list(zip(nums[0::2], nums[1::2])))
        print(' '.join(repr(value(x)) for x in range(-5, 261)))
    elif cmd == 'curves':
        for name, table in curve_tables().items():
            print(name, *table)
    elif cmd == 'toneshift':
        for mode in range(4):
            for amount in (95, -60, 200):
                print('shift%d_%d' % (mode, amount), *[clamp_round(tone_shift(mode, amount, i)) for i in range(256)])
    elif cmd == 'cast':
        color_cast(sys.argv[2])
    elif cmd == 'saturation':
        saturation(sys.argv[2])
    elif cmd == 'luminance':
        luminance_table(sys.argv[2], sys.argv[3], [int(v) for v in sys.argv[4:]])
    elif cmd == 'lab':
        lab(*[float(a) for a in sys.argv[2:5]])


if __name__ == "__main__":
    main()
