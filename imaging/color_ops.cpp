#include "imaging/color_ops.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "imaging/histogram.h"
#include "imaging/ie_bitmap.h"
#include "imaging/imvora_proc.h"
#include "imaging/proc_area.h"
#include "platform/arith.h"

int32_t RGBToGrayLevel(const TBGRTriple& c) {
    return (c.rgbtRed * GrayWeightRed + c.rgbtGreen * GrayWeightGreen + c.rgbtBlue * GrayWeightBlue) / 100;
}

TBGRTriple ColorToTRGB(TColor c) {
    const TColor rgb = ColorToRGB(c);
    return TBGRTriple{GetBValue(rgb), GetGValue(rgb), GetRValue(rgb)};
}

uint32_t ColorToBGRA(TColor c, uint8_t alpha) {
    const TColor rgb = ColorToRGB(c);
    return GetBValue(rgb) | (static_cast<uint32_t>(GetGValue(rgb)) << 8) | (static_cast<uint32_t>(GetRValue(rgb)) << 16) |
           (static_cast<uint32_t>(alpha) << 24);
}

// ---------------------------------------------------------------------------------------
// Small routines

int32_t CeilToInt(double x) {
    const int32_t t = Trunc(x);
    return x - t > 0 ? t + 1 : t;
}

int32_t FloorToInt(double x) {
    const int32_t t = Trunc(x);
    return x - t < 0 ? t - 1 : t;
}

void OrderCorners(int32_t& x1, int32_t& y1, int32_t& x2, int32_t& y2) {
    if (x2 < x1) SwapIntegers(x1, x2);
    if (y2 < y1) SwapIntegers(y1, y2);
}

void MaxMinOf3(int32_t a, int32_t b, int32_t c, int32_t& max, int32_t& min) {
    max = std::max({a, b, c});
    min = std::min({a, b, c});
}

void InvertBytes(uint8_t* buffer, int32_t count) {
    for (int32_t i = 0; i < count; ++i) buffer[i] = static_cast<uint8_t>(~buffer[i]);
}

void InvertBitmapBits(TIEBitmap& bitmap) {
    if (bitmap.IsEmpty()) return;
    const int32_t words = bitmap.RowLength() / 2;
    for (int32_t y = 0; y < bitmap.Height(); ++y) {
        uint8_t* row = bitmap.GetScanline(y);
        for (int32_t i = 0; i < 2 * words; ++i) row[i] = static_cast<uint8_t>(~row[i]);
    }
    bitmap.SetFull(false);
}

void CopySwapRB(uint8_t* dest, const uint8_t* source, int32_t n) {
    for (int32_t i = 0; i < n; ++i, dest += 3, source += 3) {
        const uint8_t b0 = source[0], b1 = source[1], b2 = source[2];
        dest[0] = b2;
        dest[1] = b1;
        dest[2] = b0;
    }
}

void SwapRBInRow(uint8_t* p, int32_t n) {
    for (int32_t i = 0; i < n; ++i, p += 3) std::swap(p[0], p[2]);
}

void SwapRB48(uint8_t* p, int32_t n) {
    for (int32_t i = 0; i < n; ++i, p += 6) {
        std::swap(p[0], p[4]);
        std::swap(p[1], p[5]);
    }
}

void SwapPaletteRB(TBGRTriple* palette, int32_t, int32_t n) {
    for (int32_t i = 0; i < n; ++i) std::swap(palette[i].rgbtRed, palette[i].rgbtBlue);
}

// ---------------------------------------------------------------------------------------
// HSL and HSV

void RGBToHSL(const TBGRTriple& c, double& H, double& S, double& L) {
    const double r = c.rgbtRed / 255.0, g = c.rgbtGreen / 255.0, b = c.rgbtBlue / 255.0;
    const double max = std::max({r, g, b}), min = std::min({r, g, b});
    L = (max + min) / 2;
    if (max == min) {
        H = S = 0;
        return;
    }
    const double d = max - min;
    S = L >= 0.5 ? d / (2 - max - min) : d / (max + min);
    double h;
    if (max == r)
        h = (g - b) / d;
    else if (max != g)
        h = (r - g) / d + 4;
    else
        h = (b - r) / d + 2;
    H = h / 6;
    if (H < 0) H += 1;
}

double HueToRGBComponent(double h, double m2, double m1) {
    if (h < 0) h += 1;
    if (h > 1) h -= 1;
    if (6 * h < 1) return m1 + (m2 - m1) * 6 * h;
    if (2 * h < 1) return m2;
    if (3 * h < 2) return m1 + (m2 - m1) * (2.0 / 3 - h) * 6;
    return m1;
}

void HSLToRGB(TBGRTriple& c, double H, double S, double L) {
    if (H < 0) H += 1;
    if (H > 1) H -= 1;
    S = ClampTo(S, 0.0, 1.0);
    L = ClampTo(L, 0.0, 1.0);
    double r = L, g = L, b = L;
    if (S != 0) {
        const double m2 = L > 0.5 ? L + S - L * S : L * (1 + S);
        const double m1 = 2 * L - m2;
        r = HueToRGBComponent(H + 1.0 / 3, m2, m1);
        g = HueToRGBComponent(H, m2, m1);
        b = HueToRGBComponent(H - 1.0 / 3, m2, m1);
    }
    c.rgbtRed = ClampToByte(Round(r * 255));
    c.rgbtGreen = ClampToByte(Round(g * 255));
    c.rgbtBlue = ClampToByte(Round(b * 255));
}

void RGBToHSV(int32_t& H, int32_t& S, int32_t& V, const TBGRTriple& c) {
    const int32_t r = Round(c.rgbtRed / 255.0 * 99), g = Round(c.rgbtGreen / 255.0 * 99),
                  b = Round(c.rgbtBlue / 255.0 * 99);
    int32_t max, min;
    MaxMinOf3(r, g, b, max, min);
    V = max;
    S = max == 0 ? 0 : (max - min) * 99 / max;
    if (S == 0) {
        H = 0;
        return;
    }
    const int32_t d = max - min;
    if (r == max)
        H = (g - b) * 60 / d;
    else if (g == max)
        H = (b - r) * 60 / d + 120;
    else
        H = (r - g) * 60 / d + 240;
    if (H < 0) H += 360;
}

void HSVToRGB(TBGRTriple& c, int32_t H, int32_t S, int32_t V) {
    if (H < 0) H += 360;
    if (H >= 360) H -= 360;
    S = ClampTo(S, 0, 99);
    V = ClampTo(V, 0, 99);
    int32_t r = V, g = V, b = V;
    if (S != 0) {
        // A hue still outside 0..359 after the single wrap is brought in fully, so that the
        // sector below is always one of the six.
        H = ((H % 360) + 360) % 360;
        const int32_t f = H % 60;
        const int32_t p = V - S * V / 99;
        const int32_t q = V - S * V * f / 5940;
        const int32_t t = V - S * V * (60 - f) / 5940;
        switch (H / 60) {
        case 0: r = V, g = t, b = p; break;
        case 1: r = q, g = V, b = p; break;
        case 2: r = p, g = V, b = t; break;
        case 3: r = p, g = q, b = V; break;
        case 4: r = t, g = p, b = V; break;
        default: r = V, g = p, b = q; break;
        }
    }
    c.rgbtRed = ClampToByte(Round(r / 99.0 * 255));
    c.rgbtGreen = ClampToByte(Round(g / 99.0 * 255));
    c.rgbtBlue = ClampToByte(Round(b / 99.0 * 255));
}

// ---------------------------------------------------------------------------------------
// Tone operations

namespace {

// Limits an area to the picture; false when nothing is left.
bool ClipArea(TIEBitmap& bitmap, int32_t& x1, int32_t& y1, int32_t& x2, int32_t& y2) {
    if (bitmap.IsEmpty()) return false;
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    x2 = std::min(x2, bitmap.Width());
    y2 = std::min(y2, bitmap.Height());
    return x1 < x2 && y1 < y2;
}

void RowDone(const TRowDoneEvent& rowDone, int32_t rows) {
    if (rowDone) rowDone(rows);
}

template <class T>
T LoadAt(const uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <class T>
void StoreAt(uint8_t* p, const T& v) {
    std::memcpy(p, &v, sizeof v);
}

// The gray level of every pixel of a row segment into all three channels. With the usual
// non-negative weights the arithmetic is unsigned and branch-free, which lets the compiler
// work on many pixels at once.
void GrayRow(uint8_t* p, int32_t count, int32_t wr, int32_t wg, int32_t wb) {
    if (wr >= 0 && wg >= 0 && wb >= 0) {
        const uint32_t ur = static_cast<uint32_t>(wr), ug = static_cast<uint32_t>(wg), ub = static_cast<uint32_t>(wb);
        for (int32_t x = 0; x < count; ++x, p += 3) {
            const uint32_t v = std::min((p[2] * ur + p[1] * ug + p[0] * ub) / 100u, 255u);
            p[0] = p[1] = p[2] = static_cast<uint8_t>(v);
        }
        return;
    }
    for (int32_t x = 0; x < count; ++x, p += 3) {
        const uint8_t v = ClampToByte((p[2] * wr + p[1] * wg + p[0] * wb) / 100);
        p[0] = p[1] = p[2] = v;
    }
}

}  // namespace

void ConvertToGrayArea(TIEBitmap& bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                       const TRowDoneEvent& rowDone) {
    if (bitmap.PixelFormat() != ie24RGB || !ClipArea(bitmap, x1, y1, x2, y2)) return;
    const int32_t wr = GrayWeightRed, wg = GrayWeightGreen, wb = GrayWeightBlue;
    for (int32_t y = y1; y < y2; ++y) {
        GrayRow(bitmap.GetScanline(y) + static_cast<int64_t>(x1) * 3, x2 - x1, wr, wg, wb);
        RowDone(rowDone, y - y1 + 1);
    }
}

void ThresholdArea(TIEBitmap& bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const TBGRTriple& downLimit,
                   const TBGRTriple& upLimit, const TBGRTriple& downVal, const TBGRTriple& upVal,
                   const TRowDoneEvent& rowDone) {
    if (bitmap.PixelFormat() != ie24RGB || !ClipArea(bitmap, x1, y1, x2, y2)) return;
    if (downLimit == TBGRTriple{0, 0, 0} && upLimit == TBGRTriple{255, 255, 255}) return;
    // One table per channel (blue, green, red): the two tests in their order.
    uint8_t table[3][256];
    const uint8_t lows[3] = {downLimit.rgbtBlue, downLimit.rgbtGreen, downLimit.rgbtRed};
    const uint8_t highs[3] = {upLimit.rgbtBlue, upLimit.rgbtGreen, upLimit.rgbtRed};
    const uint8_t lowValues[3] = {downVal.rgbtBlue, downVal.rgbtGreen, downVal.rgbtRed};
    const uint8_t highValues[3] = {upVal.rgbtBlue, upVal.rgbtGreen, upVal.rgbtRed};
    for (int c = 0; c < 3; ++c)
        for (int v = 0; v < 256; ++v) {
            int32_t r = v <= lows[c] ? lowValues[c] : v;
            if (r > highs[c]) r = highValues[c];
            table[c][v] = static_cast<uint8_t>(r);
        }
    for (int32_t y = y1; y < y2; ++y) {
        uint8_t* p = bitmap.GetScanline(y) + static_cast<int64_t>(x1) * 3;
        for (int32_t x = x1; x < x2; ++x, p += 3) {
            p[0] = table[0][p[0]];
            p[1] = table[1][p[1]];
            p[2] = table[2][p[2]];
        }
        RowDone(rowDone, y - y1 + 1);
    }
}

void HistAutoEqualizeArea(TIEBitmap& bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                          const TRowDoneEvent& rowDone) {
    if (bitmap.PixelFormat() != ie24RGB || !ClipArea(bitmap, x1, y1, x2, y2)) return;
    const int32_t width = bitmap.Width(), height = bitmap.Height();

    // 1. The gray histogram of the whole picture, and the even share of each level.
    TIEHistogram hist;
    ComputeHistogram(bitmap, hist, 0, 0, width, height, nullptr);
    const double avg = static_cast<double>(width) * height / 256;

    // 2. The range of output levels [Left, Right] that each input level spreads over.
    uint8_t left[256], right[256], middle[256];
    int32_t R = 0;
    double A = 0;
    for (int z = 0; z < 256; ++z) {
        left[z] = ClampToByte(R);
        A += hist[static_cast<size_t>(z)].Gray;
        while (A > avg) {
            A -= avg;
            ++R;
        }
        right[z] = ClampToByte(R);
    }
    for (int v = 0; v < 256; ++v) middle[v] = static_cast<uint8_t>((left[v] + right[v]) / 2);

    // 3. Each pixel of the area takes the level from Left, Right or their middle by how its
    // neighbourhood compares with its own level. The results are written in place: the
    // rows above and at the pixel are kept as they were, so every neighbourhood sees the
    // original picture (rows and columns beyond the edge repeat the edge).
    const int32_t wr = GrayWeightRed, wg = GrayWeightGreen, wb = GrayWeightBlue;
    const size_t rowBytes = static_cast<size_t>(width) * 3;
    std::vector<uint8_t> above(rowBytes), here(rowBytes), below(rowBytes);
    std::vector<uint32_t> columns(rowBytes);  // per column and channel: the sum of the three rows
    const auto readRow = [&](int32_t y, std::vector<uint8_t>& into) {
        std::memcpy(into.data(), bitmap.GetScanline(std::clamp(y, 0, height - 1)), rowBytes);
    };
    readRow(y1 - 1, above);
    readRow(y1, here);
    for (int32_t y = y1; y < y2; ++y) {
        readRow(y + 1, below);
        const int32_t cx1 = std::max(x1 - 1, 0), cx2 = std::min(x2 + 1, width);
        for (size_t i = static_cast<size_t>(cx1) * 3; i < static_cast<size_t>(cx2) * 3; ++i)
            columns[i] = above[i] + here[i] + below[i];
        uint8_t* out = bitmap.GetScanline(y);
        for (int32_t x = x1; x < x2; ++x) {
            const size_t l = static_cast<size_t>(std::max(x - 1, 0)) * 3, c = static_cast<size_t>(x) * 3,
                         r = static_cast<size_t>(std::min(x + 1, width - 1)) * 3;
            TBGRTriple mean;
            mean.rgbtBlue = ClampToByte(static_cast<int32_t>((columns[l] + columns[c] + columns[r]) / 9));
            mean.rgbtGreen = ClampToByte(static_cast<int32_t>((columns[l + 1] + columns[c + 1] + columns[r + 1]) / 9));
            mean.rgbtRed = ClampToByte(static_cast<int32_t>((columns[l + 2] + columns[c + 2] + columns[r + 2]) / 9));
            const int32_t m = (mean.rgbtRed * wr + mean.rgbtGreen * wg + mean.rgbtBlue * wb) / 100;
            const uint8_t* p = here.data() + c;
            const int32_t z = ClampToByte((p[2] * wr + p[1] * wg + p[0] * wb) / 100);
            const uint8_t* table;
            if (left[z] == right[z] || m < left[z])
                table = left;
            else if (m > right[z])
                table = right;
            else
                table = middle;
            uint8_t* q = out + c;
            q[0] = table[p[0]];
            q[1] = table[p[1]];
            q[2] = table[p[2]];
        }
        std::swap(above, here);
        std::swap(here, below);
        RowDone(rowDone, y - y1 + 1);
    }
    bitmap.SetFull(false);
}

namespace {

template <class F>
void MapColourRows(TIEBitmap& bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t bytesPerPixel,
                   const TRowDoneEvent& rowDone, F map) {
    for (int32_t y = y1; y < y2; ++y) {
        uint8_t* p = bitmap.GetScanline(y) + static_cast<int64_t>(x1) * bytesPerPixel;
        for (int32_t x = x1; x < x2; ++x, p += bytesPerPixel) map(p);
        RowDone(rowDone, y - y1 + 1);
    }
}

}  // namespace

void NegativeArea(TIEBitmap& bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const TRowDoneEvent& rowDone) {
    const TIEPixelKind kind = bitmap.PixelFormat();
    if (kind == ieNoPixels || !ClipArea(bitmap, x1, y1, x2, y2)) return;
    switch (kind) {
    case ie1g:
        for (int32_t y = y1; y < y2; ++y) {
            uint8_t* row = bitmap.GetScanline(y);
            int32_t x = x1;
            for (; x < x2 && (x & 7) != 0; ++x) row[x >> 3] ^= static_cast<uint8_t>(0x80 >> (x & 7));
            for (; x + 8 <= x2; x += 8) row[x >> 3] = static_cast<uint8_t>(~row[x >> 3]);
            for (; x < x2; ++x) row[x >> 3] ^= static_cast<uint8_t>(0x80 >> (x & 7));
            RowDone(rowDone, y - y1 + 1);
        }
        break;
    case ie8p:
        // The colours are in the palette: inverting it inverts every pixel at once.
        for (int32_t i = 0; i < bitmap.PaletteLength(); ++i) {
            const TBGRTriple c = bitmap.GetPaletteColor(i);
            bitmap.SetPaletteColor(i, TBGRTriple{static_cast<uint8_t>(255 - c.rgbtBlue),
                                                 static_cast<uint8_t>(255 - c.rgbtGreen),
                                                 static_cast<uint8_t>(255 - c.rgbtRed)});
        }
        break;
    case ie8g:
    case ie24RGB:
        for (int32_t y = y1; y < y2; ++y) {
            const int32_t n = kind == ie8g ? 1 : 3;
            uint8_t* p = bitmap.GetScanline(y) + static_cast<int64_t>(x1) * n;
            const int32_t count = (x2 - x1) * n;
            for (int32_t i = 0; i < count; ++i) p[i] = static_cast<uint8_t>(255 - p[i]);
            RowDone(rowDone, y - y1 + 1);
        }
        break;
    case ie16gray:
    case ieRGB48:
        for (int32_t y = y1; y < y2; ++y) {
            const int32_t n = kind == ie16gray ? 1 : 3;
            uint8_t* p = bitmap.GetScanline(y) + static_cast<int64_t>(x1) * n * 2;
            const int32_t count = (x2 - x1) * n * 2;
            // 65535 - v is the complement of each byte of the word.
            for (int32_t i = 0; i < count; ++i) p[i] = static_cast<uint8_t>(~p[i]);
            RowDone(rowDone, y - y1 + 1);
        }
        break;
    case ie32f:
        MapColourRows(bitmap, x1, y1, x2, y2, 4, rowDone, [](uint8_t* p) { StoreAt(p, 1.0f - LoadAt<float>(p)); });
        break;
    case ieCMYK:
        MapColourRows(bitmap, x1, y1, x2, y2, 4, rowDone, [](uint8_t* p) {
            TBGRTriple c = CMYKToRGB(LoadAt<TCMYKQuad>(p));
            c = TBGRTriple{static_cast<uint8_t>(255 - c.rgbtBlue), static_cast<uint8_t>(255 - c.rgbtGreen),
                           static_cast<uint8_t>(255 - c.rgbtRed)};
            StoreAt(p, RGBToCMYK(c));
        });
        break;
    case ieCIELab:
        MapColourRows(bitmap, x1, y1, x2, y2, 3, rowDone, [](uint8_t* p) {
            TBGRTriple c = CIELabToRGB(LoadAt<TCIELabTriple>(p));
            c = TBGRTriple{static_cast<uint8_t>(255 - c.rgbtBlue), static_cast<uint8_t>(255 - c.rgbtGreen),
                           static_cast<uint8_t>(255 - c.rgbtRed)};
            StoreAt(p, RGBToCIELab(c));
        });
        break;
    case ie32bgrx:
        MapColourRows(bitmap, x1, y1, x2, y2, 4, rowDone, [](uint8_t* p) {
            p[0] = static_cast<uint8_t>(255 - p[0]);
            p[1] = static_cast<uint8_t>(255 - p[1]);
            p[2] = static_cast<uint8_t>(255 - p[2]);
        });
        break;
    default: break;
    }
    bitmap.SetFull(false);
}

// ---------------------------------------------------------------------------------------
// The tone operations of the processing component

TRowDoneEvent TImvoraProc::AreaProgress(TIEBitmap& work, int32_t y1, int32_t y2) {
    const int32_t rows = std::min(y2, work.Height()) - y1;
    return [this, rows](int32_t done) {
        if (OnProgress) OnProgress(this, RowProgress(done, rows));
    };
}


void TImvoraProc::ConvertToGray() {
    ProcessArea(*this, {}, "ConvertToGray", [this](TIEBitmap& work, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
        ConvertToGrayArea(work, x1, y1, x2, y2, AreaProgress(work, y1, y2));
    });
}

void TImvoraProc::Threshold(const TBGRTriple& downLimit, const TBGRTriple& upLimit, const TBGRTriple& downVal,
                            const TBGRTriple& upVal) {
    ProcessArea(*this, {ie24RGB}, "Threshold", [&](TIEBitmap& work, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
        ThresholdArea(work, x1, y1, x2, y2, downLimit, upLimit, downVal, upVal, AreaProgress(work, y1, y2));
    });
}

void TImvoraProc::HistAutoEqualize() {
    ProcessArea(*this, {ie24RGB}, "HistAutoEqualize",
                [this](TIEBitmap& work, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
                    HistAutoEqualizeArea(work, x1, y1, x2, y2, AreaProgress(work, y1, y2));
                });
}

void TImvoraProc::Negative() {
    ProcessArea(*this, {}, "Negative", [this](TIEBitmap& work, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
        NegativeArea(work, x1, y1, x2, y2, AreaProgress(work, y1, y2));
    });
}
