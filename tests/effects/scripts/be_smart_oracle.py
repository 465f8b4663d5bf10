#!/usr/bin/env python3
"""Review oracle of the smart corrections' analyses, transcribed from the behaviour they
must have: the dynamic range's weights and amounts, the histogram stretch it starts with,
and the decontrast amount. Rounding halves to even; the histogram's shares are 32-bit floats.

Arguments: S M H DS DH LumLow LumHigh ChLow(b g r) ChHigh(b g r) Strength Flash Reduce Gentle(0/1)
Output: lines "name value ...".
"""
import struct
import sys


def f32(x):
    return struct.unpack('f', struct.pack('f', x))[0]


def clamp(x, a, b):
    return min(max(x, a), b)


def main(a):
    v = [float(x) for x in a]
    S, M, H, DS, DH = (f32(x) for x in v[0:5])
    lum_low, lum_high = v[5], v[6]
    ch_low, ch_high = v[7:10], v[10:13]
    strength, flash_strength, reduce_strength, gentle = (int(x) for x in v[13:17])

    # dynamic range
    LSh = (1 - DS) * S
    DSh = DS * S
    LHi = (1 - DH) * H
    BrH = DH * H
    K = 0.5 * DH * (LHi + BrH) + 0.5 * (1 - DS)
    flash = max(5 * DSh * (K + 1) * (1 - 0.3 * LSh) - M, 0.1)
    reduce = max(6 * LHi * (K + 1) * (0.8 * BrH + 1) - 0.75 * M, 0.1)
    if not gentle:
        flash *= 5
        reduce *= 5
    flash = clamp(flash, 0, 1)
    reduce = clamp(reduce, 0, 1)
    merge = clamp(round((1 - M) * 255 * (K + 1)), 0, 255)
    flash_amt = clamp(round(flash_strength * flash * strength / 255), 0, 255)
    reduce_amt = clamp(round(strength * reduce_strength * reduce / 255), 0, 255)
    V = round((1 - K) * 130 * M)
    # the weights in units of 1e-9, as integers
    print('Range', *[round(x * 1e9) for x in (flash, reduce, K)])
    print('RangeAmounts', merge, flash_amt, reduce_amt, round(V * 0.2 * flash), round(0.2 * reduce * V))

    # the histogram stretch before it
    A1 = max((M - 5 * H) * 0.23, 0)
    A2 = max((M - 3 * S) * 0.08, 0)
    HiT = min(255, round((A1 + 1) * lum_high))
    WH = min(2 * A1 + 1 - max((HiT - 100) * 0.5 / 155, 0), 1)
    LowT = max(0, round((1 - A2) * lum_low))
    WL = min(2 * A2 + 1 - max((76 - 4 * LowT) / 80, 0), 1)
    print('StretchLow', *[round((1 - WL) * c) for c in ch_low])
    print('StretchHigh', *[min(255, round((1 - WH) * c + 255 * WH)) for c in ch_high])
    print('StretchTop', round((1 - WH) * 255 + WH * HiT))

    # decontrast
    P = round(((S + H) * 1.5 - M) * 255)
    Q = round(((S * DS + H * (1 - DH)) * 1.7 - M) * 255)
    print('Decontrast', clamp(round(0.35 * P + 0.65 * Q), 0, 255))


if __name__ == '__main__':
    main(sys.argv[1:])
