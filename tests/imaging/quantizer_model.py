#!/usr/bin/env python3
"""A model of the colour quantizer's two engines, written from their description alone,
for the C++ engines to be checked against.

    quantizer_model.py neuquant|box N

builds the 60 x 50 model picture (red (37x + 11y) mod 256, green (5x + 23y) mod 256,
blue (x^2 + 3y) mod 256), runs the engine for N colours with the automatic sampling and
prints two lines: the palette as N hex triples "rrggbb" (entries the engine leaves alone
print as "------"), then the index of every pixel, rows top to bottom, as two hex digits
each.

Integer division truncates toward zero (as `div`), shifts of negative values keep the
sign, and rounding is half to even (Python's round), as the program's arithmetic rules say.
"""
import sys

W, H = 60, 50


def picture():
    return [[((x * 37 + y * 11) % 256, (x * 5 + y * 23) % 256, (x * x + y * 3) % 256) for x in range(W)]
            for y in range(H)]


def div(a, b):
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b >= 0) else -q


# ---- NeuQuant ----

def sampling_for(pixels):
    if pixels < 2000:
        return 1
    return min(30, max(1, round(13 * (pixels - 2000) / 148000 + 2)))


def radius_powers(alpha, rad):
    return [alpha * div((rad * rad - i * i) * 256, rad * rad) for i in range(rad)]


def neuquant(pic, n):
    pixels = W * H
    s = sampling_for(pixels)
    # neuron: [blue, green, red, index], in units of 1/16
    net = [[div(i * 4096, n)] * 3 + [i] for i in range(n)]
    freq = [div(65536, n)] * n
    bias = [0] * n
    radius = div(n, 8) * 64
    alpha = 1024

    alphadec = div(s - 1, 3) + 30
    length = pixels * 3
    samples = div(length, 3 * s)
    delta = max(1, div(samples, 100))
    rad = div(radius, 64)
    if rad < 2:
        rad = 0
    powers = radius_powers(alpha, rad)
    if length % 499:
        step = 499
    elif length % 491:
        step = 491
    elif length % 487:
        step = 487
    else:
        step = 503

    k = 0
    for i in range(1, samples + 1):
        r8, g8, b8 = pic[k // W][k % W]
        b, g, r = b8 * 16, g8 * 16, r8 * 16
        # contest
        bestd = bestbiasd = None
        bestpos = bestbiaspos = -1
        for m in range(n):
            nb, ng, nr, _ = net[m]
            dist = abs(nb - b) + abs(ng - g) + abs(nr - r)
            biased = dist - (bias[m] >> 12)
            if bestd is None or dist < bestd:
                bestd, bestpos = dist, m
            if bestbiasd is None or biased < bestbiasd:
                bestbiasd, bestbiaspos = biased, m
            betafreq = freq[m] >> 10
            freq[m] -= betafreq
            bias[m] += betafreq << 10
        freq[bestpos] += 64
        bias[bestpos] -= 65536
        j = bestbiaspos
        target = (b, g, r)
        for c in range(3):
            net[j][c] -= div((net[j][c] - target[c]) * alpha, 1024)
        if rad > 0:
            for ring in range(1, rad):
                for nb_index in (j + ring, j - ring):
                    if 0 <= nb_index <= n - 1:
                        for c in range(3):
                            net[nb_index][c] -= div((net[nb_index][c] - target[c]) * powers[ring], 262144)
        k = (k + step) % pixels
        if i % delta == 0:
            alpha -= div(alpha, alphadec)
            radius -= div(radius, 30)
            rad = div(radius, 64)
            if rad < 2:
                rad = 0
            powers = radius_powers(alpha, rad)

    for i in range(n):
        for c in range(3):
            v = (net[i][c] + 8) >> 4
            net[i][c] = 255 if v > 255 else v
        net[i][3] = i
    palette = [(net[i][2], net[i][1], net[i][0]) for i in range(n)]

    # index by green
    for i in range(n):
        small = i
        for m in range(i + 1, n):
            if net[m][1] < net[small][1]:
                small = m
        net[i], net[small] = net[small], net[i]
    index = [0] * 256
    previous = start = 0
    for i in range(n):
        g = net[i][1]
        if g != previous:
            index[previous] = div(start + i, 2)
            for v in range(previous + 1, g):
                index[v] = i
            previous, start = g, i
    index[previous] = div(start + n - 1, 2)
    for v in range(previous + 1, 256):
        index[v] = n - 1

    def lookup(colour):
        r, g, b = colour
        bestd, best = 1000, -1
        i = index[g]
        j = i - 1
        while i < n or j >= 0:
            if i < n:
                p = net[i]
                dist = p[1] - g
                if dist >= bestd:
                    i = n
                else:
                    i += 1
                    dist = abs(dist) + abs(p[0] - b)
                    if dist < bestd:
                        dist += abs(p[2] - r)
                        if dist < bestd:
                            bestd, best = dist, p[3]
            if j >= 0:
                p = net[j]
                dist = g - p[1]
                if dist >= bestd:
                    j = -1
                else:
                    j -= 1
                    dist = abs(dist) + abs(p[0] - b)
                    if dist < bestd:
                        dist += abs(p[2] - r)
                        if dist < bestd:
                            bestd, best = dist, p[3]
        return best

    return palette, lookup


# ---- box splitter ----

FAILED = 17523.6


class Box:
    def __init__(self, low, high):
        self.low, self.high = list(low), list(high)  # per axis, high exclusive
        self.h = [[0] * 32 for _ in range(3)]
        self.count = 0
        self.mean = [0.0] * 3
        self.variance = 0.0


def statistics(box, total):
    if box.count == 0:
        box.variance = 0.0
        return
    spread = 0.0
    for a in range(3):
        bins = range(box.low[a], box.high[a])
        mean = sum(j * box.h[a][j] for j in bins) / box.count
        box.mean[a] = mean
        spread += sum(j * j * box.h[a][j] for j in bins) - mean * mean * box.count
    box.variance = spread / total


def shrink(box):
    for a in range(3):
        used = [j for j in range(box.low[a], box.high[a]) if box.h[a][j]]
        if used:
            box.low[a], box.high[a] = used[0], used[-1] + 1


def box_quantizer(pic, n):
    total = W * H
    hist = [0] * 32768
    root = Box([0, 0, 0], [32, 32, 32])
    for row in pic:
        for r, g, b in row:
            cell = (r // 8, g // 8, b // 8)
            hist[cell[0] * 1024 + cell[1] * 32 + cell[2]] += 1
            for a in range(3):
                root.h[a][cell[a]] += 1
    root.count = total
    statistics(root, total)
    boxes = [root]

    def halves(box, a, cut):
        lower_high = list(box.high)
        lower_high[a] = cut + 1
        lower = Box(box.low, lower_high)
        for r in range(lower.low[0], lower.high[0]):
            for g in range(lower.low[1], lower.high[1]):
                for b in range(lower.low[2], lower.high[2]):
                    v = hist[r * 1024 + g * 32 + b]
                    if v:
                        lower.h[0][r] += v
                        lower.h[1][g] += v
                        lower.h[2][b] += v
                        lower.count += v
        upper_low = list(box.low)
        upper_low[a] = cut + 1
        upper = Box(upper_low, box.high)
        upper.h = [[box.h[x][j] - lower.h[x][j] for j in range(32)] for x in range(3)]
        upper.count = box.count - lower.count
        if lower.count == 0 or upper.count == 0:
            return None
        for half in (lower, upper):
            shrink(half)
            statistics(half, total)
        return lower, upper

    def try_axis(box, a):
        low, high, mean, h = box.low[a], box.high[a], box.mean[a], box.h[a]
        if high - low <= 1:
            return None
        c0 = round((low + mean) * 0.5)
        running = sum(h[j] for j in range(low, c0))
        t = 0.0
        best, cut = -1.0, None
        for e in range(c0, round((mean + high) * 0.5) + 1):
            running += h[e] if e < 32 else 0
            if running == box.count:
                break
            t += (h[e] if e < 32 else 0) * e / box.count
            score = running / (box.count - running) * (mean - t) ** 2
            if score > best:
                best, cut = score, e
        if cut is None:
            return None
        return halves(box, a, cut)

    while len(boxes) < n:
        chosen, top = None, 0.0
        for i, box in enumerate(boxes):
            if box.variance > top:
                chosen, top = i, box.variance
        if chosen is None:
            break
        box = boxes[chosen]
        winner, winning = None, FAILED
        for a in range(3):
            result = try_axis(box, a)
            summed = FAILED if result is None else result[0].variance + result[1].variance
            if summed < winning:
                winner, winning = result, summed
        if winner is None:
            box.variance = 0.0
            continue
        boxes[chosen] = winner[0]
        boxes.append(winner[1])

    palette = [(round(b.mean[0]) * 8, round(b.mean[1]) * 8, round(b.mean[2]) * 8) for b in boxes]
    palette += [None] * (n - len(palette))
    cell_map = [0] * 32768
    for i, box in enumerate(boxes):
        for r in range(box.low[0], box.high[0]):
            for g in range(box.low[1], box.high[1]):
                for b in range(box.low[2], box.high[2]):
                    cell_map[r * 1024 + g * 32 + b] = i
    return palette, lambda c: cell_map[(c[0] // 8) * 1024 + (c[1] // 8) * 32 + c[2] // 8]


def main():
    engine, n = sys.argv[1], int(sys.argv[2])
    pic = picture()
    palette, lookup = (neuquant if engine == "neuquant" else box_quantizer)(pic, n)
    print(" ".join("------" if p is None else "%02x%02x%02x" % p for p in palette))
    print("".join("%02x" % lookup(c) for row in pic for c in row))


if __name__ == "__main__":
    main()
