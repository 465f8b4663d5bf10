#!/usr/bin/env python3
"""Independent transcription of the smooth drawing component's dots, lines and ellipse
outlines and of the Wu and wide anti-aliased lines, written from their descriptions:
doubles throughout, halves to even through round(), integer division truncating.

    vector_oracle.py in.ppm OUT "COMMAND; COMMAND; ..." ...

Each script starts from in.ppm and writes OUT-N.ppm (N from 0).

Commands: pen R G B WIDTH MODE STYLE (mode and style by name) | moveto X Y | lineto X Y |
spot X Y | ellipse X1 Y1 X2 Y2 | wu X0 Y0 X1 Y1 | wide W X0 Y0 X1 Y1 (the last two in the
pen colour).
"""
import math
import sys



sys.path.insert(0, __file__.rsplit('/', 1)[0])
from effects_oracle import read_ppm, write_ppm  # noqa: E402

NOTHING = {'nop', 'not', 'mergepennot', 'maskpennot', 'masknotpen', 'notmerge', 'mask', 'notmask', 'xor', 'notxor'}


class Page:
    def __init__(self, w, h, pix):
        self.w, self.h = w, h
        self.pix = [list(row) for row in pix]
        self.colour, self.width, self.mode, self.style = (0, 0, 0), 1, 'copy', 'solid'
        self.pos = (0, 0)

    # --- the smooth component ---
    def kind(self):
        if self.style in ('clear', 'insideframe') or self.mode in NOTHING:
            return None
        inv = tuple(255 - c for c in self.colour)
        return {'merge': ('add', self.colour), 'white': ('add', (255, 255, 255)), 'mergenotpen': ('add', inv),
                'copy': ('blend', self.colour), 'black': ('blend', (0, 0, 0)), 'notcopy': ('blend', inv)}[self.mode]

    def mix(self, kind, x, y, d):
        if not (0 <= x < self.w and 0 <= y < self.h):
            return
        c = 1 - d / 1.5
        if c <= 0:
            return
        c = min(c, 1.0)
        how, colour = kind
        old = self.pix[y][x]
        if how == 'add':
            self.pix[y][x] = tuple(min(255, round(colour[i] * c) + old[i]) for i in range(3))
        else:
            self.pix[y][x] = tuple(old[i] + round(c * (colour[i] - old[i])) for i in range(3))

    def spot(self, x, y):
        kind = self.kind()
        if kind is None:
            return
        w = self.width
        e = 0.75 * w
        for row in range(round(y - e), round(y + e) + 1):
            for col in range(round(x - e), round(x + e) + 1):
                d = math.sqrt((x - col) ** 2 + (y - row) ** 2) - 0.51 * w + 0.42
                if d > e:
                    continue
                self.mix(kind, col, row, d)

    def lineto(self, X, Y):
        kind = self.kind()
        if kind is None:
            return
        X0, Y0 = self.pos
        Xf = X + 0.000001 if X0 == X else X
        m = (Y0 - Y) / (X0 - Xf)
        b = Y0 - m * X0
        self.spot(X0, Y0)
        w = self.width
        c1 = c2 = 1

        def skip():
            nonlocal c1, c2
            c1 = 1 if c1 == 20 else c1 + 1
            c2 = 1 if c2 == 5 else c2 + 1
            return {'dash': c1 > 10, 'dot': c2 > 3, 'dashdot': c1 > 10 and c2 > 3,
                    'dashdotdot': c1 > 5 and c2 > 3}.get(self.style, False)
        if abs(m) >= 1:
            s = abs(math.sin(math.atan(m)))
            span = 5.25 * w / s
            for k in range(min(Y0, Y), max(Y0, Y)):
                if skip():
                    continue
                x = 999999 if m == 0 else (k - b) / m
                for l in range(round(x - span / 2), round(x + span / 2) + 1):
                    self.mix(kind, l, k, abs(x - l) * s - 0.51 * w + 0.42)
        else:
            s = abs(math.cos(math.atan(m)))
            span = 5.25 * w / s
            for i in range(min(X0, X), max(X0, X)):
                if skip():
                    continue
                y = b + m * i
                for row in range(round(y - span / 2), round(y + span / 2) + 1):
                    self.mix(kind, i, row, abs(y - row) * s - 0.51 * w + 0.42)
        self.pos = (X, Y)

    def ellipse(self, X1, Y1, X2, Y2):
        X1, X2 = min(X1, X2), max(X1, X2)
        Y1, Y2 = min(Y1, Y2), max(Y1, Y2)
        a, c = (X2 - X1) / 2, (Y2 - Y1) / 2
        if Y2 - Y1 < X2 - X1:
            e = math.sqrt(a * a - c * c)
            f1 = (round(X1 + a - e), Y1 + round(c))
            f2 = (round(X1 + a + e), Y1 + round(c))
            L = X2 - X1
        else:
            e = math.sqrt(c * c - a * a)
            f1 = (X1 + round(a), round(Y1 + c - e))
            f2 = (X1 + round(a), round(Y1 + c + e))
            L = Y2 - Y1
        kind = self.kind()
        if kind is None:
            return
        w = self.width
        v = 1.5 * w
        for row in range(round(Y1 - v), round(Y2 + v) + 1):
            for col in range(round(X1 - v), round(X2 + v) + 1):
                d1 = math.sqrt((col - f1[0]) ** 2 + (row - f1[1]) ** 2)
                d2 = math.sqrt((col - f2[0]) ** 2 + (row - f2[1]) ** 2)
                d = abs(L - (d1 + d2)) - w + 0.42
                if d > v:
                    continue
                self.mix(kind, col, row, d)

    # --- lines through the canvas ---
    def set(self, x, y):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.pix[y][x] = self.colour

    def weigh(self, x, y, pen_weight):
        if 0 <= x < self.w and 0 <= y < self.h:
            old = self.pix[y][x]
            self.pix[y][x] = tuple((old[i] * (255 - pen_weight) + self.colour[i] * pen_weight) // 255 for i in range(3))

    def wu(self, X0, Y0, X1, Y1):
        if Y0 > Y1:
            X0, Y0, X1, Y1 = X1, Y1, X0, Y0
        self.set(X0, Y0)
        dx, xdir, dy = abs(X1 - X0), (1 if X1 >= X0 else -1), Y1 - Y0
        x, y = X0, Y0
        if dy == 0:
            for _ in range(dx):
                x += xdir
                self.set(x, y)
            return
        if dx == 0:
            for _ in range(dy):
                y += 1
                self.set(x, y)
            return
        if dx == dy:
            for _ in range(dy):
                x += xdir
                y += 1
                self.set(x, y)
            return
        acc = 0
        if dy > dx:
            step = ((dx << 16) // dy) & 0xFFFF
            for _ in range(dy - 1):
                new = (acc + step) & 0xFFFF
                if new <= acc:
                    x += xdir
                acc = new
                y += 1
                W = acc >> 8
                self.weigh(x, y, 255 - W)
                self.weigh(x + xdir, y, W)
        else:
            step = ((dy << 16) // dx) & 0xFFFF
            for _ in range(dx - 1):
                new = (acc + step) & 0xFFFF
                if new <= acc:
                    y += 1
                acc = new
                x += xdir
                W = acc >> 8
                self.weigh(x, y, 255 - W)
                self.weigh(x, y + 1, W)
        self.set(X1, Y1)

    def wide(self, w, X0, Y0, X1, Y1):
        h = w // 2
        if X0 != X1 and Y0 != Y1 and abs(X1 - X0) >= abs(Y1 - Y0):
            X0, Y0, X1, Y1 = X0 + h, Y0 - h, X1 + h, Y1 - h
        if Y1 < Y0:
            X0, Y0, X1, Y1 = X1, Y1, X0, Y0
        dx, xdir, dy = abs(X1 - X0), (1 if X1 >= X0 else -1), Y1 - Y0
        x, y = X0, Y0
        if dy == 0:
            for _ in range(dx):
                x += xdir
                for yy in range(Y0 - h, Y0 + h + 1):
                    self.set(x, yy)
            return
        if dx == 0:
            for _ in range(dy):
                y += 1
                for xx in range(X0 - h, X0 + h + 1):
                    self.set(xx, y)
            return
        acc = 0
        if dy > dx:
            if xdir > 0:
                x = X0 - h
                for xx in range(x, x + w + 1):
                    self.set(xx, y)
            else:
                x = X0 + h
                for xx in range(x - w, x + 1):
                    self.set(xx, y)
            step = ((dx << 16) // dy) & 0xFFFF
            for _ in range(dy):
                new = (acc + step) & 0xFFFF
                if new <= acc:
                    x += xdir
                acc = new
                y += 1
                W = acc >> 8
                self.weigh(x, y, 255 - W)
                for j in range(1, w + 1):
                    self.set(x + j * xdir, y)
                self.weigh(x + (w + 1) * xdir, y, W)
        else:
            x = X0 - h
            for yy in range(Y0, Y0 + w + 1):
                self.set(x, yy)
            step = ((dy << 16) // dx) & 0xFFFF
            for _ in range(dx):
                new = (acc + step) & 0xFFFF
                if new <= acc:
                    y += 1
                acc = new
                x += xdir
                W = acc >> 8
                self.weigh(x, y, 255 - W)
                for j in range(1, w + 1):
                    self.set(x, y + j)
                self.weigh(x, y + w + 1, W)


def run(w, h, pix, script):
    page = Page(w, h, pix)
    for command in script.split(';'):
        parts = command.split()
        if not parts:
            continue
        op, args = parts[0], parts[1:]
        if op == 'pen':
            page.colour = tuple(int(a) for a in args[:3])
            page.width, page.mode, page.style = int(args[3]), args[4], args[5]
        elif op == 'moveto':
            page.pos = (int(args[0]), int(args[1]))
        else:
            getattr(page, op)(*(int(a) for a in args))
    return page.pix


def main():
    src, out = sys.argv[1:3]
    w, h, pix = read_ppm(src)
    for n, script in enumerate(sys.argv[3:]):
        write_ppm('%s-%d.ppm' % (out, n), w, h, run(w, h, pix, script))


main()
