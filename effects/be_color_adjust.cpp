// The adjustment engine's channel and colour adjustments and the blending of one bitmap
// onto another.
#include <algorithm>

#include "effects/be_color_models.h"
#include "effects/bitmap_editor.h"
#include "effects/ycbcr_avx2.h"
#include "platform/arith.h"
#include "platform/row_kernel.h"

namespace {
// Looks at the first three amounts only; a caller that also uses the fourth has to test it itself.
bool AnyOf3(const TbeChannelAmounts& a) { return a[0] != 0 || a[1] != 0 || a[2] != 0; }

// The tone function of byte k with the two other bytes j1 and j2.
float ColorBalanceValue(const TbeColorBalance& p, int32_t k, int32_t j1, int32_t j2, float x) {
    // Each step works on the result of the step before, so the order is part of the curve. A
    // byte's own Midtones and All amounts push it one way and those of the other two bytes push it
    // back, while Shadows and Highlights act on it only through the other two.
    auto f = [](int32_t v) { return static_cast<float>(v); };
    float v = x;
    v = ExposureShiftValue(f(p.Midtones[k]), v);
    v = ExposureShiftValue(-f(p.Midtones[j1]), v);
    v = ExposureShiftValue(-f(p.Midtones[j2]), v);
    v = ToneShiftValue(TbeToneShiftMode::TowardWhite, -f(p.Shadows[j1] + p.Shadows[j2]), v);
    v = ToneShiftValue(TbeToneShiftMode::Gain, -f(p.Highlights[j1] + p.Highlights[j2]), v);
    v = ToneShiftValue(TbeToneShiftMode::Offset, f(p.All[k]), v);
    v = ToneShiftValue(TbeToneShiftMode::Offset, -f(p.All[j1]), v);
    v = ToneShiftValue(TbeToneShiftMode::Offset, -f(p.All[j2]), v);
    return v;
}

// The first byte lands in bits 0..7, so bytes 0x10, 0x20, 0x30 give 0x302010, blue lowest and red
// in bits 16..23 as the colour models expect. The work is done unsigned because a fourth byte
// reaches the sign bit.
int32_t Pack(const uint8_t* p, int32_t bytes) {
    uint32_t v = 0;
    for (int32_t k = 0; k < bytes; ++k) v |= static_cast<uint32_t>(p[k]) << (8 * k);
    return static_cast<int32_t>(v);
}
#if defined(ZT_YCBCR_AVX2)
// The "keep luminosity" blend (BlendPixelValues in that mode) of the target's pixels of 3 or
// 4 bytes with the overlay's, eight at a time, the fourth byte left alone; returns how many
// pixels it did (a whole number of eights).
__attribute__((target("avx2"))) int32_t KeepLuminosityAvx2(uint8_t* t, const uint8_t* o, int32_t n, int32_t bpp) {
    using namespace ycbcr_avx2;
    // One row per channel, blue, green, red: rows 0..2 hold the target and rows 3..5 the overlay,
    // with one pixel in each of the eight columns.
    alignas(32) int32_t lanes[6][8];
    alignas(32) int32_t result[3][8];
    const __m256 zero = _mm256_setzero_ps(), top = _mm256_set1_ps(255.0f);
    int32_t x = 0;
    // Stops before a group that would run past n, so fewer than eight pixels return 0 and the
    // caller has to finish the rest one by one.
    for (; x + 8 <= n; x += 8) {
        for (int32_t i = 0; i < 8; ++i) {
            const uint8_t* pt = t + static_cast<size_t>(x + i) * bpp;
            const uint8_t* po = o + static_cast<size_t>(x + i) * bpp;
            for (int32_t c = 0; c < 3; ++c) {
                lanes[c][i] = pt[c];
                lanes[3 + c][i] = po[c];
            }
        }
        const __m256 ab = FloatsOf(lanes[0]), ag = FloatsOf(lanes[1]), ar = FloatsOf(lanes[2]);
        const __m256 bb = FloatsOf(lanes[3]), bg = FloatsOf(lanes[4]), br = FloatsOf(lanes[5]);
        // BeLuminanceOf: the processor's conversion rounds halves to even.
        const __m256 lumA = _mm256_cvtepi32_ps(
            _mm256_cvtps_epi32(_mm256_add_ps(_mm256_add_ps(Times(0.3f, ar), Times(0.6f, ag)), Times(0.1f, ab))));
        // Held at 1 or more because it is the divisor below; a black overlay pixel then simply
        // stays black. With lumA 120 and lumB 80, an overlay channel of 100 becomes 150, and one
        // of 200 would be 300 and is held at 255.
        const __m256 lumB = _mm256_cvtepi32_ps(_mm256_max_epi32(
            _mm256_set1_epi32(1),
            _mm256_cvtps_epi32(_mm256_add_ps(_mm256_add_ps(Times(0.3f, br), Times(0.6f, bg)), Times(0.1f, bb)))));
        // TransferLuminance: each channel of the overlay times lumA / lumB, rounded and held.
        const __m256 cb = _mm256_min_ps(
            _mm256_max_ps(_mm256_round_ps(_mm256_div_ps(_mm256_mul_ps(bb, lumA), lumB), _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC), zero), top);
        const __m256 cg = _mm256_min_ps(
            _mm256_max_ps(_mm256_round_ps(_mm256_div_ps(_mm256_mul_ps(bg, lumA), lumB), _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC), zero), top);
        const __m256 cr = _mm256_min_ps(
            _mm256_max_ps(_mm256_round_ps(_mm256_div_ps(_mm256_mul_ps(br, lumA), lumB), _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC), zero), top);
        // The colours are passed red first while the rows of result are blue first, hence the
        // falling indices. Swapping them would exchange red and blue in the bitmap.
        LumaWithChroma(ar, ag, ab, cr, cg, cb, result[2], result[1], result[0]);
        for (int32_t i = 0; i < 8; ++i) {
            uint8_t* pt = t + static_cast<size_t>(x + i) * bpp;
            for (int32_t c = 0; c < 3; ++c) pt[c] = static_cast<uint8_t>(result[c][i]);
        }
    }
    return x;
}
#endif
}  // namespace

// The indices follow the pixel bytes, 0 blue, 1 green, 2 red. The function's own byte comes first;
// the order of the other two decides which of them acts first inside ColorBalanceValue.
float ColorBalanceRed(const TbeColorBalance& Balance, float x) { return ColorBalanceValue(Balance, 2, 1, 0, x); }
float ColorBalanceGreen(const TbeColorBalance& Balance, float x) { return ColorBalanceValue(Balance, 1, 2, 0, x); }
float ColorBalanceBlue(const TbeColorBalance& Balance, float x) { return ColorBalanceValue(Balance, 0, 1, 2, x); }

void Tbitmapeditor::ApplyChannelToneShift(TBitmap* Bitmap, const TRect& Rect, const TbeChannelAmounts& Amounts,
                                          TbeToneShiftMode Mode) {
    if (!AnyOf3(Amounts)) return;
    if (!Bitmap || (Bitmap->PixelFormat() != pf24bit && Bitmap->PixelFormat() != pf32bit)) return;
    // The table of a channel with amount 0 stays filled with zeros, which is harmless only because
    // the row loop tests the amount before it looks anything up.
    std::array<TbeTable, 3> tables{};
    for (size_t c = 0; c < 3; ++c)
        if (Amounts[c] != 0) BuildToneShiftTable(tables[c], Amounts[c], Mode);
    ForEachRectRow(Bitmap, Rect, true, [&](int32_t, uint8_t* row, int32_t left, int32_t right, int32_t bpp, int32_t) {
        uint8_t* p = row + static_cast<size_t>(left) * bpp;
        for (int32_t x = left; x <= right; ++x, p += bpp) {
            int32_t n[3], d[3];
            for (size_t c = 0; c < 3; ++c) {
                // The channel goes halfway to its table value, and half of what it lost is kept in
                // d for the other two. Blue 100 with a table value of 60 becomes 80 and leaves d =
                // 10, so green and red each rise by 10; a channel that gains lowers the others in
                // the same way.
                n[c] = Amounts[c] != 0 ? (p[c] + tables[c][p[c]]) / 2 : p[c];
                d[c] = (p[c] - n[c]) / 2;
            }
            int32_t& blue = n[0];
            int32_t& green = n[1];
            int32_t& red = n[2];
            // All three d values were fixed before the first transfer, so no transfer feeds
            // another. Limiting after each addition keeps the values in byte range, but it makes
            // the order matter near 0 and 255.
            green = ClampByte(green + d[0]);
            red = ClampByte(red + d[0]);
            blue = ClampByte(blue + d[1]);
            red = ClampByte(red + d[1]);
            blue = ClampByte(blue + d[2]);
            green = ClampByte(green + d[2]);
            for (size_t c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(n[c]);
        }
    });
}

void Tbitmapeditor::ApplyToneShiftPerChannel(TBitmap* Bitmap, const TRect& Rect, const TbeChannelAmounts& Amounts,
                                             TbeToneShiftMode Mode) {
    // The fourth amount counts here, unlike in ApplyChannelToneShift, because the row loop runs
    // over every channel up to last.
    if (!AnyOf3(Amounts) && Amounts[3] == 0) return;
    TbeChannelTables tables;
    for (size_t c = 0; c < 4; ++c) {
        if (Amounts[c] != 0)
            BuildToneShiftTable(tables[c], Amounts[c], Mode);
        else
            BuildIdentityTable(tables[c]);
    }
    ForEachRectRow(Bitmap, Rect, true, [&](int32_t, uint8_t* row, int32_t left, int32_t right, int32_t bpp,
                                           int32_t last) {
        uint8_t* p = row + static_cast<size_t>(left) * bpp;
        for (int32_t x = left; x <= right; ++x, p += bpp)
            for (int32_t k = 0; k <= last; ++k) p[k] = tables[static_cast<size_t>(k)][p[k]];
    });
}

void Tbitmapeditor::ApplyToneShift(TBitmap* Bitmap, const TRect& Rect, int32_t Amount, TbeToneShiftMode Mode) {
    if (Amount == 0) return;
    TbeTable table;
    // The curve is worked out once per byte value rather than once per pixel; the same table then
    // serves every channel ApplyTable covers.
    BuildToneShiftTable(table, Amount, Mode);
    ApplyTable(table, Bitmap, Rect);
}

void Tbitmapeditor::ApplyGamma(TBitmap* Bitmap, const TRect& Rect, float GammaFrom, float GammaTo) {
    // Equal gammas leave the bitmap untouched. The comparison is exact, so even a tiny difference
    // builds and applies a table.
    if (GammaFrom == GammaTo) return;
    TbeTable table;
    BuildGammaTable(table, GammaFrom, GammaTo);
    ApplyTable(table, Bitmap, Rect);
}

void Tbitmapeditor::ApplyColorBalance(TBitmap* Bitmap, const TRect& Rect, const TbeColorBalance& Balance) {
    TbeChannelTables tables;
    // The tables must stand in byte order, blue first. The fourth channel and the master table are
    // identities, so the balance alone changes the picture.
    BuildCallbackTable(tables[0], [&](float x) { return ColorBalanceBlue(Balance, x); });
    BuildCallbackTable(tables[1], [&](float x) { return ColorBalanceGreen(Balance, x); });
    BuildCallbackTable(tables[2], [&](float x) { return ColorBalanceRed(Balance, x); });
    BuildIdentityTable(tables[3]);
    TbeTable master;
    BuildIdentityTable(master);
    ApplyChannelTables(tables, master, Bitmap, Rect, TbeChannelTableMode::PerChannel);
}

void Tbitmapeditor::MixChannels(TBitmap* Bitmap, const TRect& Rect, const TbeChannelAmounts& Offsets,
                                TbeKeepLuminosity KeepLuminosity) {
    ForEachRectRow(Bitmap, Rect, false, [&](int32_t, uint8_t* row, int32_t left, int32_t right, int32_t bpp,
                                            int32_t last) {
        uint8_t* p = row + static_cast<size_t>(left) * bpp;
        for (int32_t x = left; x <= right; ++x, p += bpp) {
            // The old colour has to be packed before the offsets are added, since the pixel is
            // overwritten in place and TransferLuminance needs both colours. Pixels of fewer than
            // three bytes have no such colour and only get their offsets.
            const int32_t old = bpp >= 3 ? Pack(p, 3) : 0;
            // Limited to a byte, so 250 with an offset of 20 becomes 255 instead of wrapping to
            // 14.
            for (int32_t k = 0; k <= last; ++k) p[k] = static_cast<uint8_t>(ClampByte(p[k] + Offsets[static_cast<size_t>(k)]));
            if (KeepLuminosity == TbeKeepLuminosity::Yes && bpp >= 3) {
                const int32_t kept = TransferLuminance(old, Pack(p, 3));
                // Only the three colour bytes are written back; a fourth byte keeps the value the
                // offset gave it.
                for (int32_t k = 0; k < 3; ++k) p[k] = static_cast<uint8_t>(kept >> (8 * k));
            }
        }
    });
}

void Tbitmapeditor::ApplyExposureCurve(TBitmap* Bitmap, const TRect& Rect, int32_t Amount) {
    // The ends stay fixed and only the point at 64 moves, by a fifth of Amount: 50 puts it at 74.
    // The division is done in double, so 7 still moves it by 1.4.
    const TbeDpointarray master = {{0, 0}, {64, 64 + static_cast<double>(Amount) / 5}, {255, 255}};
    ApplyCurvePoints(Bitmap, Rect, {}, {}, {}, master, TbeChannelTableMode::PerChannel);
}

void Tbitmapeditor::AdjustSaturation(TBitmap* Bitmap, const TRect& Rect, int32_t Amount) {
    if (Amount == 0) return;
    TbeTable65536 table;
    BuildSaturationTable(table, Amount);
    ForEachRectRow(Bitmap, Rect, true, [&](int32_t, uint8_t* row, int32_t left, int32_t right, int32_t bpp,
                                           int32_t last) {
        uint8_t* p = row + static_cast<size_t>(left) * bpp;
        for (int32_t x = left; x <= right; ++x, p += bpp) {
            int32_t sum = 0;
            for (int32_t k = 0; k <= last; ++k) sum += p[k];
            // The mean must be complete before the next loop overwrites the channels it is made
            // of.
            const int32_t m = sum / (last + 1);
            // The table is indexed by the channel in the high byte and the mean in the low byte:
            // channels 100, 50, 30 have the mean 60, so the first one reads entry 25660. Both are
            // at most 255, which keeps the index within 65535.
            for (int32_t k = 0; k <= last; ++k) p[k] = table[static_cast<size_t>(p[k] * 256 + m)];
        }
    });
}

// Every channel up to last is mirrored about the middle of the byte range, so a second call
// restores the picture.
void Tbitmapeditor::InvertColors(TBitmap* Bitmap, const TRect& Rect) {
    ForEachRectRow(Bitmap, Rect, true, [&](int32_t, uint8_t* row, int32_t left, int32_t right, int32_t bpp,
                                           int32_t last) {
        uint8_t* p = row + static_cast<size_t>(left) * bpp;
        for (int32_t x = left; x <= right; ++x, p += bpp)
            for (int32_t k = 0; k <= last; ++k) p[k] = static_cast<uint8_t>(255 - p[k]);
    });
}

void Tbitmapeditor::BlendBitmap(const TBitmap* Overlay, TBitmap* Target, const TPoint& Position, const TRect& Rect,
                                int32_t Amount, TBeBlendMode Mode) {
    // The formats must match because one bpp is used to step through the rows of both bitmaps.
    if (!Overlay || !Target || Overlay->PixelFormat() != Target->PixelFormat()) return;
    if (Overlay->Empty() || Target->Empty()) return;
    // Only pixels that lie in the rectangle, on the Overlay and on the Target.
    const TRect area{std::max(Rect.Left, Position.X), std::max(Rect.Top, Position.Y),
                     std::min(Rect.Right - 1, Position.X + Overlay->Width() - 1),
                     std::min(Rect.Bottom - 1, Position.Y + Overlay->Height() - 1)};
    // Rect excludes its right and bottom edges while area includes them. An overlay 50 wide at X =
    // 10 in a Rect from 0 to 40 gives the columns 10 to 39. Without a common pixel, progress is
    // still reported once.
    if (area.Left > area.Right || area.Top > area.Bottom) {
        ReportProgress(0);
        return;
    }
    // Amount is held to 0..255 before it is turned round, so 200 gives 55 and anything above 255
    // gives 0 rather than a wrapped byte.
    const TBeKeep keep(static_cast<uint8_t>(255 - std::clamp(Amount, 0, 255)));
    ForEachRectRow(Target, area, false, [&](int32_t y, uint8_t* row, int32_t left, int32_t right, int32_t bpp,
                                            int32_t last) {
        uint8_t* t = row + static_cast<size_t>(left) * bpp;
        // Subtracting Position turns target coordinates into overlay coordinates; area starts no
        // earlier than Position, so neither offset is negative.
        const uint8_t* o = Overlay->ScanLine(y - Position.Y) + static_cast<size_t>(left - Position.X) * bpp;
        int32_t x = left;
#if defined(ZT_YCBCR_AVX2)
        // The wide version takes the whole groups of eight, then x and both pointers move past
        // them together so that the loop below finishes the row. Leaving one behind would blend
        // mismatched pixels or overrun the row.
        if (Mode == TBeBlendMode::KeepLuminosity && bpp >= 3 && CpuHasAvx2()) {
            const int32_t done = KeepLuminosityAvx2(t, o, right - left + 1, bpp);
            x += done;
            t += static_cast<size_t>(done) * bpp;
            o += static_cast<size_t>(done) * bpp;
        }
#endif
        for (; x <= right; ++x, t += bpp, o += bpp) {
            int32_t result;
            // Takes two steps: the overlay pixel is first combined with the target pixel by
            // BlendHsvSaturation, and that result is then blended in place of the plain overlay
            // pixel.
            if (Mode == TBeBlendMode::ColorFilter) {
                const int32_t o2 = BlendHsvSaturation(Pack(t, bpp), Pack(o, bpp), 1.0f);
                result = BlendPixelValues(Pack(t, bpp), o2, keep, Mode, bpp);
            } else if ((Mode >= TBeBlendMode::HsvSaturation && Mode <= TBeBlendMode::NaturalColor) ||
                       Mode == TBeBlendMode::InverseLuminance) {
                // These modes need all channels of a pixel at once. They are picked partly by a
                // range of enum values, so a mode added or moved between HsvSaturation and
                // NaturalColor changes which branch it takes.
                result = BlendPixelValues(Pack(t, bpp), Pack(o, bpp), keep, Mode, bpp);
            } else {
                // The remaining modes treat each channel alone and write it straight back, so the
                // unpacking of result below is skipped.
                for (int32_t k = 0; k <= last; ++k)
                    t[k] = static_cast<uint8_t>(BlendChannelValue(t[k], o[k], keep, Mode));
                continue;
            }
            for (int32_t k = 0; k <= last; ++k) t[k] = static_cast<uint8_t>(result >> (8 * k));
        }
    });
}
