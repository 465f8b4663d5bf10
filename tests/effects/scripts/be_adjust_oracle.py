#!/usr/bin/python3
"""Reference values for the adjustment engine's channel and colour adjustments, its
sharpening table and its mask arithmetic, written out from their descriptions.

Pixels come as "b g r" triples after "--"; each command prints one line per pixel
("b g r") or named tables ("name v0 v1 ...").  Single-precision steps use numpy.float32;
round() rounds halves to even and int(a / b) truncates like the engine's div.
"""
import sys

import numpy as np

from be_oracle import clamp_round, luminance, spline, tone_shift

f32 = np.float32


def clamp(v):
    return max(0, min(255, v))


def div(a, b):
    return int(a / b)


def exposure_shift(a, v):
    a, v = f32(a), f32(v)
    if abs(a) < f32(0.01):
        return v
    return f32(255) * np.power(max(v, f32(0)) / f32(255), f32(1.05) / (a / f32(255) + f32(1.05)))


def channel_shift(pixels, mode, amounts):
    tables = [[clamp_round(tone_shift(mode, a, i)) for i in range(256)] if a else None for a in amounts]
    out = []
    for p in pixels:
        n = [div(p[c] + tables[c][p[c]], 2) if amounts[c] else p[c] for c in range(3)]
        d = [int((p[c] - n[c]) / 2) for c in range(3)]
        b, g, r = n
        g = clamp(g + d[0]); r = clamp(r + d[0])
        b = clamp(b + d[1]); r = clamp(r + d[1])
        b = clamp(b + d[2]); g = clamp(g + d[2])
        out.append((b, g, r))
    return out


def balance(pixels, s, m, h, a):
    def value(k, j1, j2, x):
        v = f32(x)
        v = exposure_shift(m[k], v)
        v = exposure_shift(-m[j1], v)
        v = exposure_shift(-m[j2], v)
        v = tone_shift(0, -(s[j1] + s[j2]), v)
        v = tone_shift(2, -(h[j1] + h[j2]), v)
        v = tone_shift(3, a[k], v)
        v = tone_shift(3, -a[j1], v)
        v = tone_shift(3, -a[j2], v)
        return clamp_round(v)
    tb = [value(0, 1, 2, i) for i in range(256)]
    tg = [value(1, 2, 0, i) for i in range(256)]
    tr = [value(2, 1, 0, i) for i in range(256)]
    return [(tb[p[0]], tg[p[1]], tr[p[2]]) for p in pixels]


def transfer_luminance(old, new):
    la = f32(luminance(old[2], old[1], old[0]))
    lb = f32(max(1, luminance(new[2], new[1], new[0])))
    return tuple(clamp_round(f32(v) * la / lb) for v in new)


def mix(pixels, offsets, keep):
    out = []
    for p in pixels:
        n = tuple(clamp(p[c] + offsets[c]) for c in range(3))
        out.append(transfer_luminance(p, n) if keep else n)
    return out


def exposure(pixels, amount):
    curve = spline([(0, 0), (64, 64 + amount / 5), (255, 255)])
    table = [clamp_round(f32(curve(i))) for i in range(256)]
    return [tuple(table[c] for c in p) for p in pixels]


def saturation(pixels, amount):
    out = []
    for p in pixels:
        m = div(sum(p), 3)
        out.append(tuple(clamp(v + div((v - m) * amount, 255)) for v in p))
    return out


def sharpen_table(amount):
    k = float(amount) ** 1.4
    rows = []
    for i in range(256):
        row = []
        for j in range(256):
            e = (abs(i - j) / 255) ** 1.4 * 255
            b = round(e) if j < i else -round(e)
            d = i + round(b * (255 - i) * k / 255) if b > 0 else i + round(b * i * k / 255)
            row.append(clamp(d))
        rows.append(row)
    return rows


def merge(strength, value, a, b):
    keep = div(strength * (255 - value) + (255 - strength) * 255, 255)
    return div(a * keep + (255 - keep) * b, 255) if keep > 0 else b


def block_coefficients(path, radius, kind):
    """Coefficients of an 8-bit PGM's blocks, printed block row by block row."""
    with open(path, 'rb') as f:
        data = f.read()
    parts = data.split(maxsplit=4)
    w, h = int(parts[1]), int(parts[2])
    pix = parts[4][:w * h]
    bs = max(1, round(2 * radius))
    n = f32(max(1, bs * bs))
    columns, rows = w // bs + (w % bs != 0), h // bs + (h % bs != 0)
    for i in range(rows):
        line = []
        for j in range(columns):
            ys = range(i * bs, min(h - 1, (i + 1) * bs - 1) + 1)
            xs = range(j * bs, min(w - 1, (j + 1) * bs - 1) + 1)
            values = [pix[y * w + x] for y in ys for x in xs]
            c = f32(max(0, min(255, int(sum(values) / int(n))))) if kind == 4 else f32(0)
            o = t = hh = s = f32(0)
            for v in values:
                u = f32(v)
                if kind in (0, 1):
                    if u >= 128:
                        hh += (u - f32(128)) / f32(128)
                        o += f32(1) - (u - f32(128)) / f32(128)
                    else:
                        q = np.sqrt(u / f32(127)) if kind == 0 else u / f32(127)
                        o += q
                        t += f32(1) - q
                elif kind == 2:
                    o += f32(1) - abs((u - f32(127)) / f32(255))
                elif kind == 3:
                    if u >= 80:
                        e = (u - f32(80)) / f32(175)
                        hh += e
                        o += f32(1) - e
                    else:
                        q = u / f32(80)
                        o += q
                        t += f32(1) - q
                elif kind == 4:
                    s += u * np.sqrt(abs(u - c) / f32(255)) / f32(255)
                else:
                    o += u / f32(255)
            a, d, b = o / n, t / n, hh / n
            k = {0: lambda: min(max(f32(2.4) * d + f32(0.05) * a - f32(0.35) * b, 0), 1),
                 1: lambda: min(max(f32(1.2) * b - f32(0.2) * a - f32(0.6) * d, 0), 1),
                 2: lambda: a, 6: lambda: a,
                 3: lambda: min(max(f32(1.6) * d + f32(0.25) * a - f32(0.15) * b, 0), 1),
                 4: lambda: min(max(s / n, 0), 1)}[kind]()
            line.append(clamp_round(f32(k) * f32(255)))
        print('row%d' % i, *line)


def main():
    """Commands are separated by '+'; their outputs follow one another."""
    pixels_at = sys.argv.index('--') if '--' in sys.argv else len(sys.argv)
    pixel_args = sys.argv[pixels_at:]
    command = []
    for word in sys.argv[1:pixels_at] + ['+']:
        if word == '+':
            if command:
                run(command + pixel_args)
            command = []
        else:
            command.append(word)


def run(args):
    cmd = args[0]
    if '--' in args:
        cut = args.index('--')
        nums = [int(v) for v in args[cut + 1:]]
        pixels = [tuple(nums[i:i + 3]) for i in range(0, len(nums), 3)]
        params = args[1:cut]
    else:
        pixels, params = [], args[1:]
    if cmd == 'chshift':
        result = channel_shift(pixels, int(params[0]), [int(v) for v in params[1:4]])
    elif cmd == 'balance':
        v = [int(x) for x in params]
        result = balance(pixels, v[0:4], v[4:8], v[8:12], v[12:16])
    elif cmd == 'mix':
        result = mix(pixels, [int(v) for v in params[0:3]], params[3] == '1')
    elif cmd == 'exposure':
        result = exposure(pixels, int(params[0]))
    elif cmd == 'saturation':
        result = saturation(pixels, int(params[0]))
    elif cmd == 'sharpen':
        for i, row in enumerate(sharpen_table(float(params[0]))):
            print('row%d' % i, *row)
        return
    elif cmd == 'fillholes':
        from scipy import ndimage
        with open(params[0], 'rb') as f:
            parts = f.read().split(maxsplit=4)
        w, h = int(parts[1]), int(parts[2])
        grid = np.frombuffer(parts[4][:w * h], dtype=np.uint8).reshape(h, w) > 0
        filled = ndimage.binary_fill_holes(grid)  # background 4-connected to the border
        for y in range(h):
            print('row%d' % y, *[int(v) for v in filled[y]])
        return
    elif cmd == 'blocks':
        block_coefficients(params[0], float(params[1]), int(params[2]))
        return
    elif cmd == 'merge':
        for s in (0, 1, 100, 128, 254, 255):
            for v in (0, 1, 64, 128, 200, 255):
                print('s%d_v%d' % (s, v), *[merge(s, v, a, b) for a, b in ((200, 0), (0, 255), (37, 180), (255, 255))])
        return
    else:
        raise SystemExit('unknown command ' + cmd)
    for p in result:
        print(*p)


if __name__ == '__main__':
    main()
