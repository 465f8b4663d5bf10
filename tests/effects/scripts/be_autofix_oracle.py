#!/usr/bin/env python3
"""Review oracle of the automatic correction's analysis, transcribed from the behaviour it
must have: limits and single-precision constants as 32-bit floats, rounding halves to even.

Arguments: S M H DS DH LumLow LumHigh ChLow(b g r) ChHigh(b g r)  S2 M2 H2 DS2 DH2  W H
           [given HistoStretch Gamma Contrast Saturation ColorCast FillLight BackLight]
Output: lines "name value ..." (values as Python reprs of ints or floats).
"""
import struct
import sys


def f32(x):
    return struct.unpack('f', struct.pack('f', x))[0]


MAX_GAMMA, MIN_GAMMA = f32(0.55), f32(-0.08)
MAX_CONTRAST, MIN_CONTRAST = f32(0.48), f32(-0.002)


def clamp(x, a, b):
    return min(max(x, a), b)


def blend(value, neutral, strength):
    return round((value * strength + (255 - strength) * neutral) / 255)


def main(a):
    v = [float(x) for x in a[:20]]
    S, M, H, DS, DH = (f32(x) for x in v[0:5])
    lum_low, lum_high = v[5], v[6]
    ch_low, ch_high = v[7:10], v[10:13]
    S2, M2, H2, DS2, DH2 = (f32(x) for x in v[13:18])
    W, Hgt = int(v[18]), int(v[19])
    given = None
    if len(a) > 20 and a[20] == 'given':
        given = [int(x) for x in a[21:28]]
    out = {}
    min_low = min(ch_low)
    max_high = max(ch_high) or 1

    # the stretch
    A1 = clamp((M - 1.8 * H + (1 - DS) * S) * 0.2 * (2 - lum_high / max_high), 0, 0.5)
    A2 = clamp(((255 - min_low) / max(1, 255 - lum_low) + 1) * (M - 1.8 * S) * 0.1, 0, 0.5)
    K = 0.2 * DH * H + 0.2 * (1 - DS)
    HiT = min(255, round((1 + A1) * lum_high))
    WH = min(2 * A1 + 1 - max(0, (HiT - 100) * 0.5 / 155), 1)
    LowT = max(0, round((1 - A2) * lum_low))
    WL = min(2 * A2 + 1 - max(0, (76 - 4 * LowT) / 80), 1)
    new_low = [round((1 - WL) * c) for c in ch_low]
    new_high = [min(255, round((1 - WH) * c + 255 * WH)) for c in ch_high]
    if given:
        hs = given[0]
        new_low = [blend(x, 0, hs) for x in new_low]
        new_high = [blend(x, 255, hs) for x in new_high]
        LowT = blend(LowT, 0, hs)
        HiT = blend(HiT, 255, hs)
    out['NewLow'] = new_low
    out['NewHigh'] = new_high
    out['Stretch'] = [round(LowT * WL), round((1 - WH) * 255 + WH * HiT)]
    out['A'] = [A1, A2, K]

    Sb = 0.05 * S + 0.95 * S2
    Mb = 0.05 * M + 0.95 * M2
    Hb = 0.01 * H + 0.99 * H2
    DSh = DS2 * Sb
    LSh = Sb - DSh
    BrH = DH2 * Hb
    LHi = Hb - BrH

    # fill light
    F = (2 * LSh * (3 * LHi + Mb) + 5 * DSh * (1 - A1)) / (12 * Mb + 1 + 4 * (1 - DH2) + 3.5 * Hb)
    F = (1 - min(F, 1)) * ((1 + LSh) * Hb - 1.5 * DSh) * 0.7 + F
    if F < 0.01:
        F = 0.01
    Fill0 = F
    Fill = F + 0.05
    if S > 0:
        X = (1 - min(Fill, 1)) * Fill
        P = max((Mb + 1) * Sb / S, (S + 5 * A1) * 5 / (M + 0.001))
        P = min(P, (BrH + 1) * 4)
        Fill = max(P * X, Fill)
    Fill = max(((Hb - H) * 18 / (0.3 * M + 1 + 3 * A1) + 1) * Fill, Fill)

    # back light
    Back = abs(0.6 - DH2) * (3 * Hb + 2) / (((Fill / 5 + Mb) * 0.1 + 1 + 0.5 * Sb) * 2)
    if H > 0:
        Back = Back * max(min(Hb / H, 1.5), Back)
    Back0 = Back
    Back = (4 * A1 + 1) * Back

    if Back > Fill:
        Fill = max(1 - Fill, 0) * (min(Back, 1) / 3 + 1) * Fill
    else:
        Back = max(1 - Back, 0) * (min(Fill, 1) / 5 + 1) * Back
    if Fill > 1:
        Fill = 1
    if Fill < 0.02:
        Fill = 0
    if Back > 1:
        Back = 1
    if Back < 0.05:
        Back = 0
    FillExtra = clamp(Fill - Fill0, 0, 0.5)
    BackExtra = max(Back - Back0, 0)
    D = Back - BackExtra

    FillCap = min(255, round((1.45 * K + 1) * 255 / (0.56 * Mb + 1 + 1.3 * LHi + 1.1 * (1 - DS2))))
    BackCap = min(255, round((1.45 * K + 1) * 255 / (0.39 * Mb * (2.7 * K * LHi + 1) + 1 + 1.3 * BrH + 1.1 * DH2)))
    FillAmt = min(round(255 * Fill), FillCap)
    BackAmt = min(round(255 * Back), BackCap)
    R0 = min(3.5 * LSh * (1 - DH2), 0.5)
    Radius = clamp(round((W + Hgt) * ((Fill + Back) / 2 + 1) / (400 - (3 * R0 + 1) * 110)), 1, 70)
    out['FillBack'] = [Fill, Back, D]
    out['Light'] = [FillAmt, BackAmt, Radius]
    computed_fill, computed_back = FillAmt, BackAmt
    if given:
        FillAmt, BackAmt = given[5], given[6]
    out['AppliedLight'] = [FillAmt, BackAmt]

    # contrast
    P = ((min(DSh, 0.3) + 1) * 0.48 * Mb + (Back - BackExtra) * 0.15 * (1 - DH2) - (DH2 * Fill + 0.2 * Hb) * 0.45
         - 1.1 * A1 * (1 - LHi) - 1.5 * A2 * (1 - DSh) - 2 * DH2 * Hb - 0.5 * (1 - DS2) * Sb)
    Q = (Sb * (1 - 0.2 * Fill) - (1.1 * A2 + 1) * S + Hb * (1 - 0.3 * Back) - (1.02 * A1 + 1) * H) / 2
    Contrast = clamp(P + Q, MIN_CONTRAST, MAX_CONTRAST)
    CNorm = (Contrast - MIN_CONTRAST) / (MAX_CONTRAST - MIN_CONTRAST)
    applied = round(Contrast * 125)
    computed_contrast = round(applied / 125 * 255)
    if given:
        applied = round(given[2] / 255 * 125)
    out['Contrast'] = [applied, computed_contrast]
    out['CNorm'] = [CNorm]

    # gamma
    Top = (2 * A1 + 1 + 2 * A2) * 0.3 - Fill / 7 - H / 5
    GLow = min((1 - (1 - DH2) * Hb - Fill / 3) * MIN_GAMMA, 0)
    Y = min((2.5 * max(1 - 1.3 * DS2, 0) + (12 * CNorm * M + 1.2) * D - 0.5 * Fill - 2 * BrH) * Sb - M, Top)
    Y = max(Y, 0.01)
    X0 = Y
    C1 = max(0.5 * CNorm, (DS2 + 1) * 0.25 * S)
    Y = min(Y + (C1 + 1 - Y / Top) * 8.5 * D * (Sb / (Sb + Hb + 0.0001) + 1)
            - Y / Top * (2 * Hb * (1 - DH2) + Mb / 1.7 + A1), X0)
    Y0 = Y
    if Y0 >= 0:
        if S > 0.0005:
            Y = max((35 * A2 * Mb * (1 - Y0 / Top) + 1 - (max(Fill - FillExtra, 0) + 0.1) * M) * Sb
                    * (Y0 + (1.03 - Y0 / Top) * 0.18) * (Fill * CNorm / 4 + Sb) * (10 * Mb * CNorm + 1 - 4 * A1)
                    / (S + 0.0001), Y0)
        Y = max(((1 - Y0 / Top) * 60 * (Hb - H) * (40 * A1 + 1 + (CNorm + 1) * 1.8 * D) / (0.58 * M + 1) + 1) * Y, Y)
        Y = min(Y, 1)
        Y = max(min((2 * Sb + Fill + 2 * A2) * Y * (2 * D + 1) - (6 * CNorm + 1) * 0.25 * Hb
                    - 6 * A1 * (Fill + 1) * (1 - Y0 / Top), Y), 0.1 * Y)
    if abs(Y) < 0.01:
        Y = 0
    G = clamp(Y, GLow, MAX_GAMMA)
    GNorm = (G - GLow) / (MAX_GAMMA - GLow)
    applied_gamma = given[1] / 255 * MAX_GAMMA if given else G
    out['Gamma'] = [G, GNorm, applied_gamma]
    out['GammaStrength'] = [round(G * 255 / MAX_GAMMA)]

    # shadows and highlights
    HL = round((1 - Fill) * 450 * (D / 9 + A1))
    SH = round((50 * Fill + 350) * (1 - D / 2) * A2)
    E1 = max(20 * GNorm * (2 * S + 1) + 50 - 1.5 * SH, 0)
    E2 = max(20 * GNorm + 50 - 1.5 * HL, 0)
    HL = round(E2 * DH2 * (1 - CNorm) + HL)
    SH = round(E1 * (1 - DS2) * (1 - CNorm) + SH)
    Mid = round(0.5 * SH + 0.5 * HL)
    out['ShadowsHighlights'] = [SH, HL, Mid]

    Str = (0.3 * Sb + 0.5 * BrH + 0.2 * LHi) / 2
    if given:
        Str = given[4] * Str / 255
    out['Cast'] = [Str]
    out['SaturationBase'] = [round((1 - Mid / 30) * 2 + (0.05 - CNorm) * 3 - (Fill + Back) * 10)]
    out['Computed'] = [255, round(G * 255 / MAX_GAMMA), computed_contrast, 0, 255, computed_fill, computed_back]
    for name, values in out.items():
        print(name, *[repr(float(x)) for x in values])


if __name__ == '__main__':
    main(sys.argv[1:])
