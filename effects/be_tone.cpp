// The adjustment engine's tone operations: table appliers, levels, contrast, shadows and
// highlights, curves and hue/saturation/lightness.
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "effects/be_color_models.h"
#include "effects/be_histogram.h"
#include "effects/bitmap_editor.h"
#include "effects/pixel_access.h"
#include "platform/arith.h"

namespace {

// A level shift moves each channel by an amount that depends only on the channel's value, the
// pixel's level and that level's target: for one table every result is one of 256 x 256, so
// they are computed once, by the shift itself, and looked up per pixel.
using TShiftedChannels = std::array<std::array<uint8_t, 256>, 256>;  // [level][channel]

// Builds the whole 65,536-byte table on the heap, whatever the size of the rectangle. Both callers
// therefore do it once before their row loop and only look values up per pixel. The row is chosen
// by the pixel's level and the column by the channel's old value.
std::unique_ptr<TShiftedChannels> ShiftedChannels(const TbeTable& targets) {
    auto shifted = std::make_unique<TShiftedChannels>();
    for (int32_t level = 0; level < 256; ++level)
        for (int32_t channel = 0; channel < 256; ++channel) {
            int32_t r, g, b;
            // The same value goes in as red, green and blue because the shift treats the channels
            // alike, so the one result read back, r, serves for each of them.
            BeShiftLevel(channel, channel, channel, level, targets[level], r, g, b);
            (*shifted)[level][channel] = static_cast<uint8_t>(Tbitmapeditor::ClampByte(r));
        }
    return shifted;
}

}  // namespace

// Works on bytes rather than pixels: bytes per pixel only decide where the span starts and ends.
// At 32 bits the fourth byte goes through the table as well, because the rows are requested
// without ColourOnly.
void Tbitmapeditor::ApplyTable(const TbeTable& Table, TBitmap* Bitmap, const TRect& Rect) {
    ForEachRectRow(Bitmap, Rect, false, [&](int32_t, uint8_t* row, int32_t left, int32_t right, int32_t bpp, int32_t) {
        uint8_t* p = row + static_cast<size_t>(left) * bpp;
        // The right edge belongs to the rectangle, hence the + 1. With left 2, right 4 and three
        // bytes per pixel, the loop covers bytes 6 to 14 and stops at 15.
        uint8_t* end = row + static_cast<size_t>(right + 1) * bpp;
        for (; p < end; ++p) *p = Table[*p];
    });
}

// Table gives a target for each luminance level, not for each byte; ShiftedChannels turns it into
// the change each channel gets at that level. A null bitmap or one that is not 24-bit is left
// untouched, and that exit comes before the row loop, so it makes no progress report.
void Tbitmapeditor::ApplyTableToLuminance(const TbeTable& Table, TBitmap* Bitmap, const TRect& Rect) {
    if (!Bitmap || Bitmap->PixelFormat() != pf24bit) return;
    const std::unique_ptr<TShiftedChannels> shifted = ShiftedChannels(Table);
    ForEachRectRow(Bitmap, Rect, true, [&](int32_t, uint8_t* row, int32_t left, int32_t right, int32_t, int32_t) {
        for (uint8_t* p = row + static_cast<size_t>(left) * 3; p < row + static_cast<size_t>(right + 1) * 3; p += 3) {
            // The level must be taken from all three old bytes before the first one is
            // overwritten. The reference then stays on that level's row, so the writes below
            // cannot change the choice.
            const auto& out = (*shifted)[BeLuminanceOf(p[2], p[1], p[0])];
            p[0] = out[p[0]];
            p[1] = out[p[1]];
            p[2] = out[p[2]];
        }
    });
}

// Both modes apply the channel's own table first. PerChannel then sends each result through
// MasterTable separately; the other mode takes the luminance of the three results and shifts them
// together towards MasterTable's target for that level. The tables are indexed by byte position,
// so 0 is blue, 1 green and 2 red. At 32 bits the fourth byte passes through the master in
// PerChannel mode only.
void Tbitmapeditor::ApplyChannelTables(const TbeChannelTables& ChannelTables, const TbeTable& MasterTable,
                                       TBitmap* Bitmap, const TRect& Rect, TbeChannelTableMode Mode) {
    if (Mode == TbeChannelTableMode::PerChannel) {
        // Both lookups folded into one table per byte.
        TbeChannelTables combined;
        // The order of the lookups matters: if a channel table turns 10 into 20 and the master
        // turns 20 into 35, the combined entry for 10 is 35. All four tables are folded because
        // the general loop below indexes by byte up to the fourth.
        for (int k = 0; k < 4; ++k)
            for (int i = 0; i < 256; ++i) combined[k][i] = MasterTable[ChannelTables[k][i]];
        ForEachRectRow(Bitmap, Rect, false,
                       [&](int32_t, uint8_t* row, int32_t left, int32_t right, int32_t bpp, int32_t) {
                           uint8_t* p = row + static_cast<size_t>(left) * bpp;
                           const int32_t count = right - left + 1;
                           // The three-byte case gives the same result as the general loop below,
                           // with the inner loop written out.
                           if (bpp == 3) {
                               for (int32_t x = 0; x < count; ++x, p += 3) {
                                   p[0] = combined[0][p[0]];
                                   p[1] = combined[1][p[1]];
                                   p[2] = combined[2][p[2]];
                               }
                               return;
                           }
                           for (int32_t x = 0; x < count; ++x, p += bpp)
                               for (int32_t k = 0; k < bpp; ++k) p[k] = combined[k][p[k]];
                       });
        return;
    }
    const std::unique_ptr<TShiftedChannels> shifted = ShiftedChannels(MasterTable);
    ForEachRectRow(Bitmap, Rect, false, [&](int32_t, uint8_t* row, int32_t left, int32_t right, int32_t bpp, int32_t) {
        uint8_t* p = row + static_cast<size_t>(left) * bpp;
        if (bpp == 3) {
            for (int32_t x = left; x <= right; ++x, p += 3) {
                // The channel results are kept in locals because they serve twice: together they
                // select the level, and separately they are the columns looked up in that level's
                // row.
                const uint8_t b = ChannelTables[0][p[0]], g = ChannelTables[1][p[1]], r = ChannelTables[2][p[2]];
                const auto& out = (*shifted)[BeLuminanceOf(r, g, b)];
                p[0] = out[b];
                p[1] = out[g];
                p[2] = out[r];
            }
            return;
        }
        // For one byte per pixel the value is repeated in all three channels, so the level is that
        // of a grey. Only bytes that exist in the pixel are written back.
        for (int32_t x = left; x <= right; ++x, p += bpp) {
            int32_t v[4] = {0, 0, 0, 0};
            for (int32_t k = 0; k < bpp; ++k) v[k] = ChannelTables[k][p[k]];
            // Pixels of fewer than three bytes repeat their last byte as the missing channels.
            for (int32_t k = bpp; k < 3; ++k) v[k] = v[bpp - 1];
            const auto& out = (*shifted)[BeLuminanceOf(v[2], v[1], v[0])];
            for (int32_t k = 0; k < std::min(bpp, 3); ++k) p[k] = out[v[k]];
            // The fourth byte takes its own table's value but has no part in the luminance and is
            // not shifted with the colour.
            if (bpp == 4) p[3] = static_cast<uint8_t>(v[3]);
        }
    });
}

// Turns each list of points into a table and leaves the pixel work to ApplyChannelTables. A curve
// needs two points; an empty list or a single point means the channel stays as it is. The
// arguments come as red, green, blue, while the tables are stored in byte order, blue first.
void Tbitmapeditor::ApplyCurvePoints(TBitmap* Bitmap, const TRect& Rect, const TbeDpointarray& Red,
                                     const TbeDpointarray& Green, const TbeDpointarray& Blue,
                                     const TbeDpointarray& Master, TbeChannelTableMode Mode) {
    auto table = [](const TbeDpointarray& points, TbeTable& t) {
        if (points.size() < 2)
            BuildIdentityTable(t);
        else
            BuildSplineTable(t, points);
    };
    TbeChannelTables tables;
    TbeTable master;
    table(Blue, tables[0]);
    table(Green, tables[1]);
    table(Red, tables[2]);
    BuildIdentityTable(tables[3]);
    table(Master, master);
    ApplyChannelTables(tables, master, Bitmap, Rect, Mode);
}

// The counterpart of ApplyCurvePoints for callbacks: the callbacks are sampled into tables before
// any row is processed, so their cost does not grow with the picture. The fourth table is the
// identity.
void Tbitmapeditor::ApplyToneCallbackTables(TBitmap* Bitmap, const TRect& Rect, TbeChannelTableMode Mode,
                                            const TbeToneCallback& Red, const TbeToneCallback& Green,
                                            const TbeToneCallback& Blue, const TbeToneCallback& Master) {
    TbeChannelTables tables;
    TbeTable master;
    BuildCallbackTable(tables[0], Blue);
    BuildCallbackTable(tables[1], Green);
    BuildCallbackTable(tables[2], Red);
    BuildIdentityTable(tables[3]);
    BuildCallbackTable(master, Master);
    ApplyChannelTables(tables, master, Bitmap, Rect, Mode);
}

void Tbitmapeditor::ApplyToneCallbacks(TBitmap* Bitmap, const TRect& Rect, TbeToneFunction Red, TbeToneFunction Green,
                                       TbeToneFunction Blue, TbeToneFunction Master, TbeChannelTableMode Mode) {
    // A null function pointer becomes an empty callback rather than a wrapper around null.
    auto callback = [](TbeToneFunction f) { return f ? CallToneFunction(f) : TbeToneCallback(); };
    ApplyToneCallbackTables(Bitmap, Rect, Mode, callback(Red), callback(Green), callback(Blue), callback(Master));
}

// Lo is mapped to 0, Hi to 255, and values outside are clamped. With Lo 50 and Hi 200, a byte of
// 100 becomes 50 * 255 / 150 = 85.
void Tbitmapeditor::StretchLevels(TBitmap* Bitmap, const TRect& Rect, int32_t Lo, int32_t Hi) {
    TbeTable table;
    BuildStretchTable(table, Lo, Hi);
    ApplyTable(table, Bitmap, Rect);
}

// Lows and Highs each pack three limits, the lowest byte for channel 0, which is blue. Lows of
// 0x00102030 means 48 for blue, 32 for green and 16 for red; the top byte is ignored.
void Tbitmapeditor::StretchLevelsPerChannel(TBitmap* Bitmap, const TRect& Rect, uint32_t Lows, uint32_t Highs) {
    TbeChannelTables tables;
    for (int k = 0; k < 3; ++k)
        BuildStretchTable(tables[k], static_cast<int32_t>((Lows >> (8 * k)) & 0xFF),
                          static_cast<int32_t>((Highs >> (8 * k)) & 0xFF));
    // ColourOnly must stay true here: it holds last at 2 for 32-bit pixels, and the fourth table
    // is never filled.
    ForEachRectRow(Bitmap, Rect, true, [&](int32_t, uint8_t* row, int32_t left, int32_t right, int32_t bpp, int32_t last) {
        uint8_t* p = row + static_cast<size_t>(left) * bpp;
        for (int32_t x = left; x <= right; ++x, p += bpp)
            for (int32_t k = 0; k <= last; ++k) p[k] = tables[k][p[k]];
    });
}

void Tbitmapeditor::AdjustContrast(TBitmap* Bitmap, const TRect& Rect, int32_t Amount, TbeToneTarget Target) {
    if (Amount == 0) return;
    TbeTable table;
    BuildContrastTable(table, Amount);
    if (Target == TbeToneTarget::Luminance)
        ApplyTableToLuminance(table, Bitmap, Rect);
    else
        ApplyTable(table, Bitmap, Rect);
}

// Two separate passes, shadows first. The highlights table is applied to bytes the shadows pass
// has already rounded and written, so swapping the passes can change the result. An amount of zero
// skips its pass, and two zeros leave the bitmap untouched.
void Tbitmapeditor::AdjustShadowsHighlights(TBitmap* Bitmap, const TRect& Rect, int32_t Shadows, int32_t Highlights,
                                            TbeToneTarget Target) {
    auto apply = [&](const TbeTable& table) {
        if (Target == TbeToneTarget::Luminance)
            ApplyTableToLuminance(table, Bitmap, Rect);
        else
            ApplyTable(table, Bitmap, Rect);
    };
    TbeTable table;
    if (Shadows != 0) {
        BuildShadowsTable(table, Shadows);
        apply(table);
    }
    if (Highlights != 0) {
        BuildHighlightsTable(table, Highlights);
        apply(table);
    }
}

// Works in HSV. Hue is added in degrees; Saturation is relative, so 0 keeps it, -1 removes it and
// 1 doubles it up to the limit; Lightness is added to the value component on a 0..1 scale.
void Tbitmapeditor::AdjustHueSaturationLightness(TBitmap* Bitmap, const TRect& Rect, double Hue, double Saturation,
                                                 double Lightness) {
    auto adjust = [&](int32_t& r, int32_t& g, int32_t& b) {
        float h, s, v;
        BeRgbToHsv(r, g, b, h, s, v);
        // Shifts of more than one turn still name a hue.
        double hue = static_cast<double>(h) + Hue;
        // Within one turn either side fmod leaves the hue as it is, and between one and two
        // turns it takes one turn off exactly: only farther shifts need the library call.
        if (hue >= 360.0 && hue < 720.0) hue -= 360.0;
        else if (!(hue > -360.0 && hue < 360.0)) hue = std::fmod(hue, 360.0);
        // An infinite or NaN shift ends up as NaN after fmod, so the pixel keeps its own hue.
        if (!std::isfinite(hue)) hue = h;
        // Brings negative hues back into the turn: a hue of 30 shifted by -90 gives -60, which
        // becomes 300.
        if (hue < 0) hue += 360.0;
        const float sat = static_cast<float>(std::clamp(s + s * Saturation, 0.0, 1.0));
        const float val = static_cast<float>(std::clamp(v + Lightness, 0.0, 1.0));
        uint8_t nr, ng, nb;
        BeHsvToRgb(nr, ng, nb, static_cast<float>(hue), sat, val);
        r = nr;
        g = ng;
        b = nb;
    };
    uint8_t pixelClass;
    ClassifyPixelFormat(pixelClass, Bitmap);
    ForEachRectRow(Bitmap, Rect, true, [&](int32_t y, uint8_t* row, int32_t left, int32_t right, int32_t bpp, int32_t) {
        if (pixelClass == 1) {
            // A 16-bit pixel is a packed colour: decoded, adjusted and packed again.
            std::vector<TBgra> pixels(static_cast<size_t>(right - left + 1));
            // The buffer is local to the row callback, so rows share no state. It starts at left,
            // whereas row is addressed from the start of the scan line, hence the two different
            // indexes below.
            ReadPixels(*Bitmap, y, left, right - left + 1, pixels.data());
            for (int32_t x = left; x <= right; ++x) {
                const TBgra& c = pixels[static_cast<size_t>(x - left)];
                int32_t r = c.r, g = c.g, b = c.b;
                adjust(r, g, b);
                const uint32_t value = Bitmap->PixelValueOf(RGB(static_cast<uint8_t>(r), static_cast<uint8_t>(g),
                                                                static_cast<uint8_t>(b)));
                row[2 * x] = static_cast<uint8_t>(value);
                row[2 * x + 1] = static_cast<uint8_t>(value >> 8);
            }
            return;
        }
        uint8_t* p = row + static_cast<size_t>(left) * bpp;
        for (int32_t x = left; x <= right; ++x, p += bpp) {
            if (bpp == 1) {  // an 8-bit pixel is a grey level
                int32_t r = p[0], g = p[0], b = p[0];
                adjust(r, g, b);
                p[0] = static_cast<uint8_t>(r);  // a grey stays grey: r = g = b
                continue;
            }
            // Only the three colour bytes are read and written; p advances by bpp, so a fourth
            // byte is stepped over and kept.
            int32_t r = p[2], g = p[1], b = p[0];
            adjust(r, g, b);
            p[0] = static_cast<uint8_t>(b);
            p[1] = static_cast<uint8_t>(g);
            p[2] = static_cast<uint8_t>(r);
        }
    });
}

// The histogram holds the byte channels at indexes 0 to 3 and luminance at 4. With LuminanceOnly
// the three channel arrays are not written, so a caller must not expect results there.
void Tbitmapeditor::GetLevels(bool LuminanceOnly, const TBitmap* Bitmap, const TRect& Rect,
                              std::array<uint8_t, 4>& ChannelLows, std::array<uint8_t, 4>& ChannelHighs,
                              std::array<uint8_t, 4>& ChannelMeans, uint8_t& LumLow, uint8_t& LumHigh,
                              uint8_t& LumMean) {
    TbeHistogram histogram;
    AnalyzeToneBands(histogram, Bitmap, Rect, LuminanceOnly);
    if (!LuminanceOnly)
        for (int k = 0; k < 4; ++k) {
            ChannelLows[k] = histogram.LowLimit[k];
            ChannelHighs[k] = histogram.HighLimit[k];
            ChannelMeans[k] = static_cast<uint8_t>(histogram.Mean[k]);
        }
    LumLow = histogram.LowLimit[4];
    LumHigh = histogram.HighLimit[4];
    LumMean = static_cast<uint8_t>(histogram.Mean[4]);
}

void Tbitmapeditor::GetLuminanceLevels(const TBitmap* Bitmap, const TRect& Rect, uint8_t& LumLow, uint8_t& LumHigh,
                                       uint8_t& LumMean) {
    // Placeholders to satisfy GetLevels' signature; they are not filled in this mode.
    std::array<uint8_t, 4> lows{}, highs{}, means{};
    GetLevels(true, Bitmap, Rect, lows, highs, means, LumLow, LumHigh, LumMean);
}
