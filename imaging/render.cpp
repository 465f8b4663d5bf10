/*
 * Draws a rectangle of a picture onto a 24-bit or 32-bit colour picture, scaling it, blending it
 * by alpha and combining it with what is already there. The RenderTo and DrawTo methods funnel
 * into RenderCore, which clips the rectangles, builds maps from destination to source columns and
 * rows, and lets DispatchRows pick the row renderer for the source's pixel format. With a filter,
 * RenderResampled first makes a scaled temporary picture and sends it back through RenderCore at
 * 1:1. Most row renderers hand a small per-pixel function to the shared loop RenderRange; plain
 * colour copies take shorter routes. StretchRectTo is a separate path that overwrites the
 * destination's pixels and fills its alpha channel instead of blending.
 */
#include "imaging/render.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "imaging/color_ops.h"
#include "imaging/dib_decode.h"
#include "imaging/ie_bitmap.h"
#include "imaging/pixel_rows.h"
#include "imaging/resample.h"
#include "imaging/resample_fast.h"
#include "platform/arith.h"
#include "platform/debug_log.h"
#include "platform/geometry.h"
#include "platform/vcl_bitmap.h"

// ---------------------------------------------------------------------------------------
// Combining operations

namespace {

// T[i] = Round(64 - 64 cos(pi i / 255)): the cosine ramp of the interpolation operation.
const std::array<int32_t, 256>& CosineRamp() {
    // Built once, on the first call. The ramp climbs from 0 at i = 0 to 128 at i = 255, so the sum
    // of two entries can reach 256 and the caller has to limit it.
    static const std::array<int32_t, 256> table = [] {
        std::array<int32_t, 256> t{};
        for (int i = 0; i < 256; ++i) t[i] = Round(64 - 64 * std::cos(std::numbers::pi * i / 255));
        return t;
    }();
    return table;
}

uint8_t Limit(int32_t v) { return ClampToByte(v); }

// S is the source channel and D the destination channel, both 0..255. Results that can leave that
// range go through Limit; the others are cast directly because their formula stays inside a byte.
uint8_t CombineChannel(int op, int32_t S, int32_t D) {
    switch (op) {
    case roNormal: return static_cast<uint8_t>(S);
    case roAdd: return Limit(D + S);
    case roDifference: return static_cast<uint8_t>(std::abs(D - S));
    // A source of 0 divides by 1 instead, which leaves D as it is.
    case roDivide: return Limit(D / std::max(S, 1));
    // The shift divides by 256, not 255, so white times white gives 65025 >> 8 = 254.
    case roMultiply: return static_cast<uint8_t>((S * D) >> 8);
    case roOr: return static_cast<uint8_t>(D | S);
    case roAnd: return static_cast<uint8_t>(D & S);
    case roXor: return static_cast<uint8_t>(D ^ S);
    case roLighten: return static_cast<uint8_t>(std::max(D, S));
    case roDarken: return static_cast<uint8_t>(std::min(D, S));
    case roAverage: return static_cast<uint8_t>((D + S) >> 1);
    case roScreen: return static_cast<uint8_t>(255 - (((255 - D) * (255 - S)) >> 8));
    case roNegation: return static_cast<uint8_t>(255 - std::abs(255 - S - D));
    case roExclusion: return static_cast<uint8_t>((D + S - S * D / 128) & 255);
    case roOverlay:
        // The destination picks the half: dark pixels are multiplied, light ones screened, each at
        // double strength. S = 100 on D = 64 gives 6400 >> 7 = 50.
        return static_cast<uint8_t>(D < 128 ? (S * D) >> 7 : 255 - (((255 - D) * (255 - S)) >> 7));
    case roHardLight:
        // The overlay formula with the choice made by the source instead of the destination.
        return static_cast<uint8_t>(S < 128 ? (S * D) >> 7 : 255 - (((255 - D) * (255 - S)) >> 7));
    case roSoftLight: {
        // Computed on a 0..1 scale. Both halves of the formula give exactly d at s = 0.5, so there
        // is no jump where the case changes.
        const double s = S / 255.0, d = D / 255.0;
        const double r = s >= 0.5 ? std::sqrt(d) * (2 * s - 1) + 2 * d * (1 - s) : d * d * (1 - 2 * s) + 2 * s * d;
        return static_cast<uint8_t>(ClampedTrunc(r * 255, 0, 255));
    }
    case roSoftLightScreen: {
        // m is the multiplied value and c the distance from it to the screened one; D sets how
        // much of that distance is added. For S = D = 128, m is 64, the screen is 192, c is 128,
        // and the result is 64 + 64 = 128.
        const int32_t m = (S * D) >> 8;
        const int32_t c = 255 - (((255 - D) * (255 - S)) >> 8) - m;
        return Limit(m + ((D * c) >> 8));
    }
    // In this group the extreme value is answered before the division, because it would make the
    // divisor zero.
    case roColorDodge: return S == 255 ? 255 : Limit(D * 256 / (255 - S));
    case roColorBurn: return S == 0 ? 0 : Limit(255 - ((255 - D) << 8) / S);
    case roInverseColorDodge: return D == 255 ? 255 : Limit(S * 256 / (255 - D));
    case roInverseColorBurn: return D == 0 ? 0 : Limit(255 - ((255 - S) << 8) / D);
    case roSoftDodge:
        // Below a sum of 256 the divisor 255 - S is zero only for S = 255, which is caught here.
        if (S + D < 256) return S == 255 ? 255 : Limit(D * 128 / (255 - S));
        // The sum is at least 256 here and S is at most 255, so D is at least 1 and the division
        // is defined. The same holds for S in roSoftBurn.
        return Limit(255 - ((255 - S) << 7) / D);
    case roSoftBurn:
        if (S + D < 256) return D == 255 ? 255 : Limit(S * 128 / (255 - D));
        return Limit(255 - ((255 - D) << 7) / S);
    case roReflect: return S == 255 ? 255 : Limit(D * D / (255 - S));
    case roGlow: return D == 255 ? 255 : Limit(S * S / (255 - D));
    case roFreeze: return S == 0 ? 0 : Limit(255 - (255 - D) * (255 - D) / S);
    case roHeat: return D == 0 ? 0 : Limit(255 - (255 - S) * (255 - S) / D);
    case roSubtractive: return Limit(D + S - 256);
    // S and D index the ramp directly, so both must be 0..255. Two whites add up to 256, which
    // Limit brings down to 255.
    case roInterpolation: return Limit(CosineRamp()[S] + CosineRamp()[D]);
    case roStamp: return Limit(D + 2 * S - 256);
    // An operation without a case keeps the destination channel.
    default: return static_cast<uint8_t>(D);
    }
}

}  // namespace

// d points to blue, green and red bytes that already hold the destination colour; they are read
// first and then overwritten. Operations numbered up to roStamp treat each channel alone, and the
// later ones need the whole pixel. An operation numbered above roStamp therefore needs its own
// case in the switch, or it leaves d unchanged.
void CombineRenderPixel(TRenderOperation operation, const TBGRTriple& s, uint8_t* d) {
    const int op = operation;
    if (op <= roStamp) {
        d[0] = CombineChannel(op, s.rgbtBlue, d[0]);
        d[1] = CombineChannel(op, s.rgbtGreen, d[1]);
        d[2] = CombineChannel(op, s.rgbtRed, d[2]);
        return;
    }
    switch (op) {
    case roRedChannel: d[2] = s.rgbtRed; return;
    case roGreenChannel: d[1] = s.rgbtGreen; return;
    case roBlueChannel: d[0] = s.rgbtBlue; return;
    case roHue:
    case roSaturation:
    case roColor:
    case roLuminosity: {
        double hs, ss, ls, hd, sd, ld;
        RGBToHSL(s, hs, ss, ls);
        // A copy of the destination pixel, read for its hue, saturation and luminosity before
        // HSLToRGB overwrites it with the result.
        TBGRTriple dc{d[0], d[1], d[2]};
        RGBToHSL(dc, hd, sd, ld);
        switch (op) {
        case roHue: HSLToRGB(dc, hs, sd, ld); break;
        case roSaturation: HSLToRGB(dc, hd, ss, ld); break;
        case roColor: HSLToRGB(dc, hs, ss, ld); break;
        // This is roLuminosity, the one operation of the four not named above: hue and saturation
        // stay the destination's and the luminosity comes from the source.
        default: HSLToRGB(dc, hs, sd, ls); break;
        }
        d[0] = dc.rgbtBlue, d[1] = dc.rgbtGreen, d[2] = dc.rgbtRed;
        return;
    }
    default: return;
    }
}

uint8_t* TIERenderTarget::Row(int32_t y) const {
    // y counts in destination rows, while the table or bitmap may begin at a later one. The
    // pointer returned is for column ColumnOrigin, so callers subtract that origin from their own
    // column before adding bytes.
    const int32_t r = y - RowOrigin;
    // Without a row table Bitmap must be set. GetScanline is then called for each request, which
    // is what a file-backed picture needs, since its rows do not keep their addresses.
    return Rows ? Rows[r] : Bitmap->GetScanline(r);
}

// ---------------------------------------------------------------------------------------
// Row renderers

namespace {

// The colour transform of the 24, 32 and 48-bit renderers: channel offsets and contrast.
struct TColourTransform {
    bool active = false;
    int64_t factor = 65536;     // 16.16 contrast factor
    double realFactor = 1.0;    // the same as a real, for 48-bit pixels
    int32_t offsets[3] = {0, 0, 0};  // red, green, blue

    // Reads the display settings once per drawing call, so they must not change while the rows are
    // drawn.
    TColourTransform(TIEBitmap& source, TRenderOperation op) {
        const int32_t c = source.DisplayContrast();
        // Negative contrast flattens by a square root and positive contrast steepens linearly: -25
        // gives 0.5, -100 gives 0 and 10 gives 2. The value is widened before it is negated,
        // because the lowest 32-bit integer has no positive counterpart.
        realFactor = c < 0 ? 1 - std::sqrt(static_cast<double>(-static_cast<int64_t>(c))) / 10 : c / 10.0 + 1;
        factor = Trunc64(static_cast<long double>(realFactor) * 65536);
        // The offsets stay 0 while the source has them switched off, so the channel functions can
        // add them without a test.
        if (source.UseChannelOffsets())
            for (int i = 0; i < 3; ++i) offsets[i] = source.ChannelOffset(i);
        // An operation other than roNormal counts as active even with neutral settings, because
        // each pixel then has to pass through CombineRenderPixel.
        active = source.UseChannelOffsets() != 0 || c != 0 || op != roNormal;
    }
    // Contrast pivots on the middle gray 128, after the offset is added. With a factor of 2, 100
    // becomes -28 * 2 + 128 = 72, and 200 becomes 272 and is limited to 255.
    uint8_t Channel8(int32_t v, int32_t offset) const {
        const int64_t x = factor * (static_cast<int64_t>(v) + offset - 128) / 65536 + 128;
        return static_cast<uint8_t>(x < 0 ? 0 : (x > 255 ? 255 : x));
    }
    // The pixel bytes run blue, green, red while offsets runs red, green, blue, hence the reversed
    // indices.
    TBGRTriple Apply8(const uint8_t* bgr) const {
        return TBGRTriple{Channel8(bgr[0], offsets[2]), Channel8(bgr[1], offsets[1]), Channel8(bgr[2], offsets[0])};
    }
    // trunc((w + o - 32768) * F + 32768) shr 8, limited to 0..255: a value below 0 is black
    // (not the wrapped pattern of a negative number shifted as unsigned).
    uint8_t Channel16(int32_t w, int32_t offset) const {
        // The pivot is 32768 here. With a factor of 2 and no offset, 40000 becomes 7232 * 2 +
        // 32768 = 47232, which is shown as 184.
        const int64_t t = Trunc64((static_cast<long double>(w) + offset - 32768) * realFactor + 32768);
        if (t <= 0) return 0;
        return static_cast<uint8_t>(std::min<int64_t>(t >> 8, 255));
    }
};

// Renders the range of args from source, one destination row at a time. pixel(row, sx, p)
// writes the rendered colour of source column sx into the three bytes at p, which hold
// the destination colour when it is called (the combining operations read it).
template <int DB, bool Alpha, bool OneBit = false, class Pixel>
void RenderRange(TIEBitmap& source, const TIERenderRowsArgs& a, bool reuseRows, Pixel pixel) {
    // A last index below the first means an empty range; RenderCore relies on this when clipping
    // leaves nothing to draw.
    if (a.LastRow < a.FirstRow || a.LastColumn < a.FirstColumn || !a.Target) return;
    // A blended row depends on the destination row under it as much as on the source row:
    // a copy of the row above would show that row's background.
    if constexpr (Alpha) reuseRows = false;
    const TIERenderTarget& t = *a.Target;
    const int32_t sw = source.Width(), sh = source.Height();
    if (sw <= 0 || sh <= 0) return;
    const int32_t count = a.LastColumn - a.FirstColumn + 1;
    // The source column of each destination column is the same for every row, so it is worked out
    // once.
    std::vector<int32_t> columns(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        const int32_t x = a.FirstColumn + i;
        // Without a map the drawing is 1:1 and only shifted. Clamping repeats the border pixel for
        // columns that would fall outside the source.
        columns[i] = ClampTo(a.XMap ? a.XMap[x] : x + a.SrcX - a.DstX, 0, sw - 1);
    }
    TIEBitmap* alphaChannel = Alpha && a.UseAlphaChannel ? source.GetAlphaChannel() : nullptr;
    const uint8_t constant = static_cast<uint8_t>(ClampTo(a.Transparency, 0, 255));
    std::vector<uint8_t> previous;
    // Clamped source rows are never negative, so -1 makes sure the first row is rendered before
    // anything can be copied.
    int32_t previousSource = -1;
    for (int32_t y = a.FirstRow; y <= a.LastRow; ++y) {
        const int32_t sy = ClampTo(a.YMap ? a.YMap[y] : y + a.SrcY - a.DstY, 0, sh - 1);
        // Points at the first drawn pixel, not at the start of the row.
        uint8_t* d = t.Row(y) + static_cast<int64_t>(a.FirstColumn - t.ColumnOrigin) * DB;
        // When a picture is enlarged, several destination rows in succession map to one source
        // row, and the later ones are copied. This is right only if the pixel function ignores the
        // destination colour, so callers must pass reuseRows as false for combining operations.
        if (reuseRows && sy == previousSource) {
            // Only the drawn range: the pixels beside it belong to the destination.
            std::memcpy(d, previous.data(), previous.size());
            continue;
        }
        const uint8_t* s = source.GetScanline(sy);
        const uint8_t* alphaRow = nullptr;
        // Both kinds of alpha row are indexed by source column, so ConstAlphaRow needs an entry
        // for each source column, not for each destination column.
        if constexpr (Alpha) alphaRow = alphaChannel ? alphaChannel->GetScanline(sy) : a.ConstAlphaRow;
        for (int32_t i = 0; i < count; ++i) {
            uint8_t* p = d + static_cast<int64_t>(i) * DB;
            const int32_t sx = columns[i];
            if constexpr (Alpha) {
                // Transparency caps the alpha of a pixel and does not multiply it: alpha 200 under
                // a transparency of 128 gives 128.
                const int32_t av = alphaRow ? std::min<int32_t>(a.Transparency, alphaRow[sx]) : constant;
                // The pixel function works on a copy that starts as the destination colour, so
                // combining operations can read it while p keeps the original value for the blend
                // below.
                uint8_t rendered[3] = {p[0], p[1], p[2]};
                pixel(s, sx, rendered);
                for (int c = 0; c < 3; ++c) {
                    const int32_t D = p[c];
                    // The weight is av / 256. With av = 128, a D of 100 becomes 100 + 77 = 177 for
                    // a set bit and 100 - 50 = 50 for a clear one.
                    if constexpr (OneBit)
                        // Toward white for a set bit, toward black for a clear one.
                        p[c] = static_cast<uint8_t>(rendered[c] ? D + (((255 - D) * av) >> 8) : D - ((D * av) >> 8));
                    else
                        p[c] = static_cast<uint8_t>(D + Asr(av * (rendered[c] - D), 8));
                }
            } else {
                pixel(s, sx, p);
            }
            // The fourth byte is written only when the target asks for it; otherwise it keeps its
            // value.
            if constexpr (DB == 4)
                if (t.OpaqueFourthByte) p[3] = 255;
        }
        // The finished pixels are kept as a copy, since the row pointer may no longer be valid
        // once another row has been fetched.
        if (reuseRows) {
            previous.assign(d, d + static_cast<int64_t>(count) * DB);
            previousSource = sy;
        }
    }
}

// Turns the pixel size, known only at run time, into a template parameter so that the inner loop
// does not test it. A missing target takes the 3-byte branch, where RenderRange returns at once.
template <bool Alpha, bool OneBit = false, class Pixel>
void RenderRangeAnyTarget(TIEBitmap& source, const TIERenderRowsArgs& a, bool reuseRows, Pixel pixel) {
    if (a.Target && a.Target->PixelBytes == 4)
        RenderRange<4, Alpha, OneBit>(source, a, reuseRows, pixel);
    else
        RenderRange<3, Alpha, OneBit>(source, a, reuseRows, pixel);
}

// The 1:1 copy of 24-bit rows: whole segments when they lie inside the source.
bool CopySegments24(TIEBitmap& source, const TIERenderRowsArgs& a) {
    // Returning false means that nothing was drawn and the caller must take another route. Maps
    // rule this copy out because mapped columns need not be neighbours in the source.
    if (a.XMap || a.YMap || !a.Target || a.Target->PixelBytes != 3 || a.LastRow < a.FirstRow ||
        a.LastColumn < a.FirstColumn)
        return false;
    const int32_t count = a.LastColumn - a.FirstColumn + 1;
    const int32_t sx = a.FirstColumn + a.SrcX - a.DstX;
    const int32_t firstSy = a.FirstRow + a.SrcY - a.DstY, lastSy = a.LastRow + a.SrcY - a.DstY;
    // Nothing is clamped per pixel here, so the whole range has to lie inside the source or memcpy
    // would read past a row.
    if (sx < 0 || sx + count > source.Width() || firstSy < 0 || lastSy >= source.Height()) return false;
    for (int32_t y = a.FirstRow; y <= a.LastRow; ++y) {
        const uint8_t* s = source.GetScanline(y + a.SrcY - a.DstY) + static_cast<int64_t>(sx) * 3;
        uint8_t* d = a.Target->Row(y) + static_cast<int64_t>(a.FirstColumn - a.Target->ColumnOrigin) * 3;
        std::memcpy(d, s, static_cast<size_t>(count) * 3);
    }
    return true;
}

// Plain copies of mapped colour pixels (no blending, transform or operation), the common
// case of drawing on screen: byte offsets of the source columns computed once, four-byte
// loads where the row has the bytes for them.
template <int SB>
bool CopyMapped(TIEBitmap& source, const TIERenderRowsArgs& a) {
    // The source must have at least one row and one column, because the clamps below run up to sw
    // - 1 and sh - 1. RenderCore returns earlier for an empty source.
    if (!a.Target || a.LastRow < a.FirstRow || a.LastColumn < a.FirstColumn) return false;
    const TIERenderTarget& t = *a.Target;
    const int32_t sw = source.Width(), sh = source.Height();
    const int32_t count = a.LastColumn - a.FirstColumn + 1;
    const int64_t rowLength = source.RowLength();
    std::vector<uint32_t> offsets(static_cast<size_t>(count));
    int32_t wide = 0;  // leading columns whose four bytes lie inside the row
    for (int32_t i = 0; i < count; ++i) {
        const int32_t x = a.FirstColumn + i;
        const int64_t sx = ClampTo(a.XMap ? a.XMap[x] : x + a.SrcX - a.DstX, 0, sw - 1);
        offsets[i] = static_cast<uint32_t>(sx * SB);
        // A four-byte load of a three-byte pixel touches one byte of what follows, so it must
        // still end inside the row. In a 12-byte row the pixel at offset 6 qualifies, as 10 <= 12,
        // but the one at offset 9 does not. Testing wide == i ends the run at the first column
        // that fails, so each column counted in wide can be loaded this way.
        if (sx * SB + 4 <= rowLength && wide == i) ++wide;
    }
    const bool four = t.PixelBytes == 4;
    const bool opaque = four && t.OpaqueFourthByte;
    int32_t previousSource = -1;
    uint8_t* previousRow = nullptr;
    std::vector<uint8_t> previous;
    for (int32_t y = a.FirstRow; y <= a.LastRow; ++y) {
        const int32_t sy = ClampTo(a.YMap ? a.YMap[y] : y + a.SrcY - a.DstY, 0, sh - 1);
        uint8_t* d = t.Row(y) + static_cast<int64_t>(a.FirstColumn - t.ColumnOrigin) * t.PixelBytes;
        const size_t bytes = static_cast<size_t>(count) * t.PixelBytes;
        if (a.ReuseRows && sy == previousSource) {
            // previousRow is set when the target has a row table, whose rows stay in place;
            // otherwise the saved copy is used.
            std::memcpy(d, previousRow ? previousRow : previous.data(), bytes);
            continue;
        }
        const uint8_t* s = source.GetScanline(sy);
        // Only an opaque target may be written as whole 32-bit values, because that replaces the
        // fourth byte too.
        if (opaque) {
            auto* out = reinterpret_cast<uint32_t*>(d);
            for (int32_t i = 0; i < wide; ++i) {
                uint32_t v;
                std::memcpy(&v, s + offsets[i], 4);
                // The load brings blue, green and red in the low three bytes and a foreign byte on
                // top, which the OR turns into 255.
                out[i] = v | 0xFF000000u;
            }
            // The remaining columns are read byte by byte and give the same value without reading
            // past the row.
            for (int32_t i = wide; i < count; ++i) {
                const uint8_t* p = s + offsets[i];
                out[i] = 0xFF000000u | (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
            }
        } else {
            const int32_t db = t.PixelBytes;
            for (int32_t i = 0; i < count; ++i) {
                const uint8_t* p = s + offsets[i];
                uint8_t* q = d + static_cast<int64_t>(i) * db;
                // Three bytes are written whatever the pixel size, so a fourth byte in the target
                // keeps its value.
                q[0] = p[0], q[1] = p[1], q[2] = p[2];
            }
        }
        if (a.ReuseRows) {
            previousSource = sy;
            // Rows of a table stay where they are; a file-backed row is kept as a copy.
            if (t.Rows) {
                previousRow = d;
            } else {
                previous.assign(d, d + bytes);
            }
        }
    }
    return true;
}

// Tries the cheapest route that fits: whole segments, then mapped copies, then the general loop.
// An active transform or a blend goes straight to the general loop. SB is the size of a source
// pixel, 3 or 4 bytes, with blue, green and red first in both cases.
template <bool Alpha, int SB>
void RenderBGR(TIEBitmap& source, const TIERenderRowsArgs& a) {
    const TColourTransform transform(source, a.Operation);
    const TRenderOperation op = a.Operation;
    if (transform.active) {
        // Only a plain copy of the transformed colour can be reused: every other operation
        // combines it with the destination row's own pixels.
        RenderRangeAnyTarget<Alpha>(source, a, a.ReuseRows && op == roNormal,
                                    [&](const uint8_t* s, int32_t sx, uint8_t* p) {
            CombineRenderPixel(op, transform.Apply8(s + static_cast<int64_t>(sx) * SB), p);
        });
        return;
    }
    // CopySegments24 draws either everything or nothing, so a false result can fall through to the
    // next route.
    if (!Alpha && SB == 3 && !a.ReuseRows && CopySegments24(source, a)) return;
    // CopyMapped returns false only for a missing target or an empty range, and the general loop
    // then draws nothing either.
    if (!Alpha && CopyMapped<SB>(source, a)) return;
    RenderRangeAnyTarget<Alpha>(source, a, a.ReuseRows, [](const uint8_t* s, int32_t sx, uint8_t* p) {
        const uint8_t* q = s + static_cast<int64_t>(sx) * SB;
        p[0] = q[0], p[1] = q[1], p[2] = q[2];
    });
}

template <bool Alpha>
void RenderOneBit(TIEBitmap& source, const TIERenderRowsArgs& a) {
    RenderRangeAnyTarget<Alpha, true>(source, a, a.ReuseRows, [](const uint8_t* s, int32_t sx, uint8_t* p) {
        // The highest bit is the leftmost pixel of a byte: column 10 is byte 1 under the mask 0x80
        // >> 2 = 0x20.
        const uint8_t v = (s[sx >> 3] & (0x80 >> (sx & 7))) ? 255 : 0;
        p[0] = p[1] = p[2] = v;
    });
}

// The value window of the gray formats: levels from Black to White spread over 0..255.
// Black and White are taken as integers for the limiting and the subtraction, the divisor
// stays their real difference. Equal (or unusable) bounds mean the natural scale.
bool WindowActive(TIEBitmap& source) {
    const double b = source.DisplayBlack(), w = source.DisplayWhite();
    // Rejecting equal bounds matters to the callers, which divide by white - black.
    return std::isfinite(b) && std::isfinite(w) && b != w;
}

// Works out the shown value of each possible level once, so that drawing a pixel is a single
// lookup. levels must cover each value a pixel can hold: 256 for 8 bits, 65536 for 16.
// naturalShift reduces a level to a byte when no window is set.
std::vector<uint8_t> GrayWindowTable(TIEBitmap& source, int32_t levels, int32_t naturalShift) {
    std::vector<uint8_t> table(static_cast<size_t>(levels));
    if (!WindowActive(source)) {
        for (int32_t v = 0; v < levels; ++v) table[v] = static_cast<uint8_t>(v >> naturalShift);
        return table;
    }
    const double black = source.DisplayBlack(), white = source.DisplayWhite();
    const int64_t bi = Trunc64(black), wi = Trunc64(white);
    const double range = white - black;
    for (int32_t v = 0; v < levels; ++v) {
        const int64_t limited = std::min<int64_t>(std::max<int64_t>(v, bi), wi);
        // With a window from 50 to 150, level 100 gives 50 / 100 * 255 = 127, levels up to 50 give
        // 0 and levels from 150 give 255.
        table[v] = static_cast<uint8_t>(ClampedTrunc((limited - bi) / range * 255, 0, 255));
    }
    return table;
}

template <bool Alpha>
void RenderGray8(TIEBitmap& source, const TIERenderRowsArgs& a) {
    const std::vector<uint8_t> table = GrayWindowTable(source, 256, 0);
    RenderRangeAnyTarget<Alpha>(source, a, false, [&](const uint8_t* s, int32_t sx, uint8_t* p) {
        p[0] = p[1] = p[2] = table[s[sx]];
    });
}

// The table has an entry for each 16-bit value, so the pixel needs no range check. Without a
// window the high byte is shown: 40000 >> 8 = 156.
template <bool Alpha>
void RenderGray16(TIEBitmap& source, const TIERenderRowsArgs& a) {
    const std::vector<uint8_t> table = GrayWindowTable(source, 65536, 8);
    RenderRangeAnyTarget<Alpha>(source, a, false, [&](const uint8_t* s, int32_t sx, uint8_t* p) {
        uint16_t w;
        std::memcpy(&w, s + 2 * static_cast<int64_t>(sx), 2);
        p[0] = p[1] = p[2] = table[w];
    });
}

// Floating-point pixels cannot index a table, so the window is applied to each pixel as it is
// drawn.
template <bool Alpha>
void RenderFloat(TIEBitmap& source, const TIERenderRowsArgs& a) {
    const bool window = WindowActive(source);
    const double black = source.DisplayBlack(), white = source.DisplayWhite();
    RenderRangeAnyTarget<Alpha>(source, a, false, [&](const uint8_t* s, int32_t sx, uint8_t* p) {
        float f;
        std::memcpy(&f, s + 4 * static_cast<int64_t>(sx), 4);
        uint8_t v;
        if (window) {
            // A NaN would pass through the limits unpredictably, so it is shown as the black
            // level. The limits are sorted first, so a window with black above white inverts the
            // picture: with black 1 and white 0, a value of 0.25 gives -0.75 / -1 * 255 = 191.
            const double kept = std::isnan(f) ? black : std::min(std::max<double>(f, std::min(black, white)),
                                                                  std::max(black, white));
            v = static_cast<uint8_t>(ClampedTrunc((kept - black) / (white - black) * 255, 0, 255));
        } else {
            v = FloatToByteLevel(f);
        }
        p[0] = p[1] = p[2] = v;
    });
}

template <bool Alpha>
void RenderPalette(TIEBitmap& source, const TIERenderRowsArgs& a) {
    const int32_t n = source.PaletteLength();
    if (n <= 0) return;  // no colours to show
    // Sized for each possible index byte and zero-filled, so an index past the end of the palette
    // shows black instead of reading outside the array.
    std::array<TBGRTriple, 256> colours{};
    for (int32_t i = 0; i < std::min(n, 256); ++i) colours[i] = source.GetPaletteColor(i);
    RenderRangeAnyTarget<Alpha>(source, a, false, [&](const uint8_t* s, int32_t sx, uint8_t* p) {
        const TBGRTriple& c = colours[s[sx]];
        p[0] = c.rgbtBlue, p[1] = c.rgbtGreen, p[2] = c.rgbtRed;
    });
}

template <bool Alpha>
void RenderCMYK(TIEBitmap& source, const TIERenderRowsArgs& a) {
    RenderRangeAnyTarget<Alpha>(source, a, false, [](const uint8_t* s, int32_t sx, uint8_t* p) {
        const uint8_t* q = s + 4 * static_cast<int64_t>(sx);
        const TBGRTriple c = CMYKToRGB(TCMYKQuad{q[0], q[1], q[2], q[3]});
        p[0] = c.rgbtBlue, p[1] = c.rgbtGreen, p[2] = c.rgbtRed;
    });
}

template <bool Alpha>
void RenderLab(TIEBitmap& source, const TIERenderRowsArgs& a) {
    RenderRangeAnyTarget<Alpha>(source, a, false, [](const uint8_t* s, int32_t sx, uint8_t* p) {
        const uint8_t* q = s + 3 * static_cast<int64_t>(sx);
        // The second and third bytes are signed: a stored 200 is read as -56.
        const TBGRTriple c = CIELabToRGB(TCIELabTriple{q[0], static_cast<int8_t>(q[1]), static_cast<int8_t>(q[2])});
        p[0] = c.rgbtBlue, p[1] = c.rgbtGreen, p[2] = c.rgbtRed;
    });
}

// Source rows are never reused here, because an active operation may combine the pixel with the
// destination row's own colour.
template <bool Alpha>
void Render48(TIEBitmap& source, const TIERenderRowsArgs& a) {
    const TColourTransform transform(source, a.Operation);
    const TRenderOperation op = a.Operation;
    RenderRangeAnyTarget<Alpha>(source, a, false, [&](const uint8_t* s, int32_t sx, uint8_t* p) {
        // The memcpy avoids any demand on the alignment of the row. Red comes first in the source
        // and blue first in the destination, so the indices are swapped when writing.
        uint16_t w[3];  // red, green, blue
        std::memcpy(w, s + 6 * static_cast<int64_t>(sx), 6);
        if (transform.active) {
            const TBGRTriple c{transform.Channel16(w[2], transform.offsets[2]),
                               transform.Channel16(w[1], transform.offsets[1]),
                               transform.Channel16(w[0], transform.offsets[0])};
            CombineRenderPixel(op, c, p);
        } else {
            // Without a transform the high byte of each channel is the result.
            p[0] = static_cast<uint8_t>(w[2] >> 8), p[1] = static_cast<uint8_t>(w[1] >> 8),
            p[2] = static_cast<uint8_t>(w[0] >> 8);
        }
    });
}

}  // namespace

// These methods only fix the template parameters: whether to blend and, for the colour formats,
// how many bytes a source pixel has. None of them checks the source's format; DispatchRows makes
// the matching choice.
void TIEBitmap::RenderRows24(const TIERenderRowsArgs& a) { RenderBGR<false, 3>(*this, a); }
void TIEBitmap::RenderRows24Alpha(const TIERenderRowsArgs& a) { RenderBGR<true, 3>(*this, a); }
void TIEBitmap::RenderRows32RGB(const TIERenderRowsArgs& a) { RenderBGR<false, 4>(*this, a); }
void TIEBitmap::RenderRows32RGBAlpha(const TIERenderRowsArgs& a) { RenderBGR<true, 4>(*this, a); }
void TIEBitmap::RenderRows1g(const TIERenderRowsArgs& a) { RenderOneBit<false>(*this, a); }
void TIEBitmap::RenderRows1gAlpha(const TIERenderRowsArgs& a) { RenderOneBit<true>(*this, a); }
void TIEBitmap::RenderRows8g(const TIERenderRowsArgs& a) { RenderGray8<false>(*this, a); }
void TIEBitmap::RenderRows8gAlpha(const TIERenderRowsArgs& a) { RenderGray8<true>(*this, a); }
void TIEBitmap::RenderRows8p(const TIERenderRowsArgs& a) { RenderPalette<false>(*this, a); }
void TIEBitmap::RenderRows8pAlpha(const TIERenderRowsArgs& a) { RenderPalette<true>(*this, a); }
void TIEBitmap::RenderRows16g(const TIERenderRowsArgs& a) { RenderGray16<false>(*this, a); }
void TIEBitmap::RenderRows16gAlpha(const TIERenderRowsArgs& a) { RenderGray16<true>(*this, a); }
void TIEBitmap::RenderRows32f(const TIERenderRowsArgs& a) { RenderFloat<false>(*this, a); }
void TIEBitmap::RenderRows32fAlpha(const TIERenderRowsArgs& a) { RenderFloat<true>(*this, a); }
void TIEBitmap::RenderRowsCMYK(const TIERenderRowsArgs& a) { RenderCMYK<false>(*this, a); }
void TIEBitmap::RenderRowsCMYKAlpha(const TIERenderRowsArgs& a) { RenderCMYK<true>(*this, a); }
void TIEBitmap::RenderRowsCIELab(const TIERenderRowsArgs& a) { RenderLab<false>(*this, a); }
void TIEBitmap::RenderRowsCIELabAlpha(const TIERenderRowsArgs& a) { RenderLab<true>(*this, a); }
void TIEBitmap::RenderRows48(const TIERenderRowsArgs& a) { Render48<false>(*this, a); }
void TIEBitmap::RenderRows48Alpha(const TIERenderRowsArgs& a) { Render48<true>(*this, a); }

// ---------------------------------------------------------------------------------------
// Rendering into pictures

void DispatchRows(TIEBitmap& source, const TIERenderRowsArgs& a, bool alpha) {
    // The renderers read rows in the layout of their own format, so this pairing must stay exact.
    // A format without a case draws nothing.
    switch (source.PixelFormat()) {
    case ie24RGB: alpha ? source.RenderRows24Alpha(a) : source.RenderRows24(a); break;
    case ie32bgrx: alpha ? source.RenderRows32RGBAlpha(a) : source.RenderRows32RGB(a); break;
    case ie1g: alpha ? source.RenderRows1gAlpha(a) : source.RenderRows1g(a); break;
    case ie8g: alpha ? source.RenderRows8gAlpha(a) : source.RenderRows8g(a); break;
    case ie8p: alpha ? source.RenderRows8pAlpha(a) : source.RenderRows8p(a); break;
    case ie16gray: alpha ? source.RenderRows16gAlpha(a) : source.RenderRows16g(a); break;
    case ie32f: alpha ? source.RenderRows32fAlpha(a) : source.RenderRows32f(a); break;
    case ieCMYK: alpha ? source.RenderRowsCMYKAlpha(a) : source.RenderRowsCMYK(a); break;
    case ieCIELab: alpha ? source.RenderRowsCIELabAlpha(a) : source.RenderRowsCIELab(a); break;
    case ieRGB48: alpha ? source.RenderRows48Alpha(a) : source.RenderRows48(a); break;
    default: break;
    }
}

namespace {

// Tests the same three conditions as TColourTransform::active, without computing the contrast
// factor.
bool TransformActive(TIEBitmap& source, TRenderOperation op) {
    return source.UseChannelOffsets() != 0 || source.DisplayContrast() != 0 || op != roNormal;
}

// The rows of dest as a table, when they keep their addresses (not file-backed): the
// caller's table when it still describes dest, else a new one.
void PrepareRowTable(TIERenderTarget& target, TIERenderMaps* maps, std::vector<uint8_t*>& own) {
    // target.Rows ends up pointing either into the caller's maps or into own, so whichever it is
    // must outlive the drawing.
    TIEBitmap* dest = target.Bitmap;
    // For a file-backed picture Rows stays null, and TIERenderTarget::Row then fetches each row
    // when it is needed.
    if (target.Rows || !dest || dest->Location() == ieInTempFile) return;
    const int32_t h = dest->Height();
    // A table counts as current when its length and the addresses of its first and last rows
    // match. The test on h comes before the element accesses, since an empty table has no first
    // entry.
    if (maps && static_cast<int32_t>(maps->RowTable.size()) == h && h > 0 && maps->RowTable[0] == dest->GetScanline(0) &&
        maps->RowTable[h - 1] == dest->GetScanline(h - 1)) {
        target.Rows = maps->RowTable.data();
        return;
    }
    own.resize(static_cast<size_t>(h));
    for (int32_t y = 0; y < h; ++y) own[y] = dest->GetScanline(y);
    target.Rows = own.data();
}

// A supplied map is used when it covers the range; its last entries that point past the
// source are dropped (shortening the range), and any other entry outside the source makes
// it unusable.
bool UsableMap(const std::vector<int32_t>& map, int32_t first, int32_t& last, int32_t sourceSize) {
    // last is used as an index, so the map needs at least last + 1 entries. It is passed by
    // reference, and shortening it narrows the range the caller goes on to draw.
    if (static_cast<int32_t>(map.size()) <= last) return false;
    while (last >= first && map[last] >= sourceSize) --last;
    for (int32_t i = first; i <= last; ++i)
        if (map[i] < 0 || map[i] >= sourceSize) return false;
    // If each entry was dropped, last is now below first; the map still counts as usable and the
    // renderers see an empty range.
    return true;
}

void BuildMap(std::vector<int32_t>& map, int32_t size, int32_t first, int32_t last, int32_t origin, double ratio,
              int32_t sourceOrigin, int32_t sourceSize) {
    // The map is indexed by destination coordinate, so it is given the full destination size
    // although only first to last are filled in.
    map.assign(static_cast<size_t>(size), 0);
    // The distance from the start of the drawn rectangle is scaled and then truncated: with origin
    // 10, ratio 0.5 and source origin 0, column 13 maps to 1. The clamp catches results just past
    // the source edge.
    for (int32_t i = first; i <= last; ++i)
        map[i] = ClampTo(Trunc((i - origin) * static_cast<long double>(ratio) + sourceOrigin), 0, sourceSize - 1);
}

// The arguments of a drawing call in one value. RenderCore takes it by value, so RenderResampled
// can alter a copy for the second pass without touching the first.
struct TRenderRequest {
    // Belongs to the caller and may be null. Maps found here are used when they fit the range.
    TIERenderMaps* maps = nullptr;
    // Narrows the drawn area when set. Right and Bottom are themselves drawn, since RenderCore
    // uses them as last column and last row.
    const TRect* updateRect = nullptr;
    int32_t dstX = 0, dstY = 0, dstWidth = 0, dstHeight = 0;
    int32_t srcX = 0, srcY = 0, srcWidth = 0, srcHeight = 0;
    bool useAlpha = false, reuseRows = false;
    int32_t transparency = 255;
    TResampleFilter filter = rfNone;
    // When false, maps built during the call are handed back through maps for the next one.
    bool freeMaps = true;
    TRenderOperation operation = roNormal;
};

// Declared ahead because RenderResampled and RenderCore call each other.
void RenderCore(TIEBitmap& source, TIERenderTarget target, TRenderRequest r);

// The filtered path: the clipped source rectangle resampled to the destination size, then
// drawn 1:1.
void RenderResampled(TIEBitmap& source, const TIERenderTarget& target, const TRenderRequest& r, int32_t DX,
                     int32_t DY, int32_t DW, int32_t DH, int32_t SX, int32_t SY, int32_t SW, int32_t SH) {
    const TIEPixelKind kind = source.PixelFormat();
    const bool projection = r.filter == rfProjectBW || r.filter == rfProjectWB;
    const bool withAlpha = r.useAlpha && source.HasAlphaChannel();
    TIEBitmap scaled;
    // RenderCore sends only ie1g and ie24RGB sources here. What remains for the else branch is a
    // 1-bit picture that is not widened, uses no alpha and has no projection filter.
    if ((SW < DW || kind == ie24RGB || withAlpha || projection) && (kind == ie24RGB || (SW >= 1 && SH >= 1))) {
        // The resampler works on whole pictures, so the clipped rectangle is copied out first.
        TIEBitmap part(SW, SH, kind);
        if (part.IsEmpty()) return;
        source.CopyRectTo(&part, SX, SY, 0, 0, SW, SH);
        // Only a projection of a 1-bit picture stays 1-bit; other results have intermediate levels
        // and need 24 bits.
        scaled.Allocate(DW, DH, kind == ie1g && projection ? ie1g : ie24RGB);
        if (scaled.IsEmpty()) return;
        if (kind == ie1g)
            _Resample1BitEx(part, scaled, r.filter);
        else
            _ResampleEx(part, scaled, r.filter, nullptr, nullptr);
        // The alpha goes through the same rectangle, size and filter as the colours so that the
        // two stay aligned. The Full flag is copied along, because RenderCore decides by it
        // whether the channel is used at all.
        if (withAlpha) {
            TIEBitmap* sourceAlpha = source.GetAlphaChannel();
            TIEBitmap partAlpha(SW, SH, ie8g);
            sourceAlpha->CopyRectTo(&partAlpha, SX, SY, 0, 0, SW, SH);
            auto scaledAlpha = TIEBitmap::CreateAlpha(DW, DH, ieInMemory);
            ResampleFilteredGray(partAlpha, *scaledAlpha, r.filter);
            scaledAlpha->SetFull(sourceAlpha->Full());
            scaled.ReplaceAlphaChannel(std::move(scaledAlpha));
        }
    } else {
        scaled.Allocate(DW, DH, ie24RGB);
        if (scaled.IsEmpty()) return;
        // The end coordinates are inclusive, hence the - 1.
        Subsample1BitToGray(source, SX, SY, SX + SW - 1, SY + SH - 1, scaled);
    }
    // The display settings are applied when the scaled picture is drawn, not while it is
    // resampled, so it has to carry the source's values.
    for (int i = 0; i < 4; ++i) scaled.SetChannelOffset(i, source.ChannelOffset(i));
    scaled.SetUseChannelOffsets(source.UseChannelOffsets());
    scaled.SetDisplayContrast(source.DisplayContrast());
    // Equal source and destination sizes together with rfNone keep the second RenderCore call from
    // coming back here. The caller's maps are left out because they describe the original source.
    // The update rectangle, transparency and operation still apply.
    TRenderRequest direct = r;
    direct.maps = nullptr;
    direct.dstX = DX, direct.dstY = DY, direct.dstWidth = DW, direct.dstHeight = DH;
    direct.srcX = 0, direct.srcY = 0, direct.srcWidth = DW, direct.srcHeight = DH;
    direct.filter = rfNone;
    direct.freeMaps = true;
    RenderCore(scaled, target, direct);
}

void RenderCore(TIEBitmap& source, TIERenderTarget target, TRenderRequest r) {
    // Declared first so that it lasts until all drawing below is finished.
    TIEAccessScope access(source, AccessRead);
    const int32_t tw = target.Width, th = target.Height;
    const int32_t sw = source.Width(), sh = source.Height();
    if (sw <= 0 || sh <= 0 || tw <= 0 || th <= 0) return;
    if (r.srcWidth <= 0 || r.srcHeight <= 0 || r.dstWidth <= 0 || r.dstHeight <= 0) return;
    if (r.dstX > tw - 1 || r.dstY > th - 1) return;

    // Cut what lies before the destination's first row and column and after its last.
    const double RY = static_cast<double>(r.srcHeight) / r.dstHeight;
    // Source pixels per destination pixel, taken from the full rectangles before clipping, so that
    // cutting an edge off does not change the scale.
    const double RX = static_cast<double>(r.srcWidth) / r.dstWidth;
    // 64-bit values keep the sums of positions and sizes below from overflowing.
    int64_t srcX = r.srcX, srcY = r.srcY, srcW = r.srcWidth, srcH = r.srcHeight;
    int64_t dstX = r.dstX, dstY = r.dstY, dstW = r.dstWidth, dstH = r.dstHeight;
    if (dstY < 0) {
        // The hidden destination rows are converted into source rows and skipped. With dstY = -10
        // and RY = 0.5, 5 source rows are cut and the height shrinks by 10.
        const int64_t cut = Round64(-dstY * static_cast<long double>(RY));
        srcY += cut, srcH -= cut, dstH += dstY, dstY = 0;
    }
    if (dstX < 0) {
        const int64_t cut = Round64(-dstX * static_cast<long double>(RX));
        srcX += cut, srcW -= cut, dstW += dstX, dstX = 0;
    }
    // With a target 100 high, dstY = 90, dstH = 20 and RY = 2, 10 rows stick out, so the source
    // loses 20 rows and dstH becomes 10.
    if (dstY + dstH > th) {
        srcH -= Trunc64((dstY + dstH - th) * static_cast<long double>(RY));
        dstH = th - dstY;
    }
    if (dstX + dstW > tw) {
        srcW -= Trunc64((dstX + dstW - tw) * static_cast<long double>(RX));
        dstW = tw - dstX;
    }
    const int32_t DX = static_cast<int32_t>(ClampTo<int64_t>(dstX, 0, tw - 1));
    const int32_t DY = static_cast<int32_t>(ClampTo<int64_t>(dstY, 0, th - 1));
    // A size made negative by the clipping becomes 0 here and ends the call below; that is how a
    // rectangle wholly before the first row or column is dropped.
    const int32_t DW = static_cast<int32_t>(ClampTo<int64_t>(dstW, 0, tw));
    const int32_t DH = static_cast<int32_t>(ClampTo<int64_t>(dstH, 0, th));
    const int32_t SX = static_cast<int32_t>(ClampTo<int64_t>(srcX, 0, sw - 1));
    const int32_t SY = static_cast<int32_t>(ClampTo<int64_t>(srcY, 0, sh - 1));
    const int32_t SW = static_cast<int32_t>(ClampTo<int64_t>(srcW, 0, sw));
    const int32_t SH = static_cast<int32_t>(ClampTo<int64_t>(srcH, 0, sh));
    if (DW == 0 || DH == 0 || SW == 0 || SH == 0) return;

    const TIEPixelKind kind = source.PixelFormat();
    // Filtering is limited to these two formats and to real changes of size. Other cases continue
    // below, where each destination pixel takes one source pixel.
    if (r.filter != rfNone && (DW != SW || DH != SH) && (kind == ie1g || kind == ie24RGB)) {
        RenderResampled(source, target, r, DX, DY, DW, DH, SX, SY, SW, SH);
        return;
    }

    // Must be declared outside PrepareRowTable, because target.Rows may point into it until the
    // drawing ends.
    std::vector<uint8_t*> ownRows;
    PrepareRowTable(target, r.maps, ownRows);
    const int32_t transparency = ClampTo(r.transparency, 0, 255);
    std::vector<uint8_t> constantAlpha;
    // One entry per source column, since the renderers index an alpha row by source column.
    if (transparency < 255) constantAlpha.assign(static_cast<size_t>(sw), static_cast<uint8_t>(transparency));

    TIERenderRowsArgs a;
    a.Target = &target;
    a.Operation = r.operation;
    a.ReuseRows = r.reuseRows;
    // Scales carry 14 fractional bits, so 16384 stands for 1:1 and 200 source rows on 100
    // destination rows give 32768.
    a.YScale = Trunc(static_cast<double>(SH) / DH * 16384);
    a.XScale = Trunc(static_cast<double>(SW) / DW * 16384);
    a.FirstColumn = DX, a.LastColumn = DX + DW - 1;
    a.FirstRow = DY, a.LastRow = DY + DH - 1;
    if (r.updateRect) {
        a.FirstColumn = std::max(a.FirstColumn, r.updateRect->Left);
        a.LastColumn = std::min(a.LastColumn, r.updateRect->Right);
        a.FirstRow = std::max(a.FirstRow, r.updateRect->Top);
        a.LastRow = std::min(a.LastRow, r.updateRect->Bottom);
    }
    // The last column and row may become -1, so a range that lies wholly before the target stays
    // empty instead of being clamped onto column or row 0.
    a.FirstColumn = ClampTo(a.FirstColumn, 0, tw - 1), a.LastColumn = ClampTo(a.LastColumn, -1, tw - 1);
    a.FirstRow = ClampTo(a.FirstRow, 0, th - 1), a.LastRow = ClampTo(a.LastRow, -1, th - 1);
    a.DstX = DX, a.DstY = DY, a.SrcX = SX, a.SrcY = SY;
    // A channel marked Full would not change the result, so it is skipped and the faster renderers
    // without blending can be used.
    const bool alphaNeeded = r.useAlpha && source.HasAlphaChannel() && !source.GetAlphaChannel()->Full();
    a.UseAlphaChannel = alphaNeeded;
    a.ConstAlphaRow = constantAlpha.empty() ? nullptr : constantAlpha.data();
    a.Transparency = transparency;

    // In this case the maps stay null, which is what lets RenderBGR copy whole row segments.
    const bool fastPath = a.YScale == 16384 && a.XScale == 16384 && kind == ie24RGB && transparency == 255 &&
                          !alphaNeeded && !TransformActive(source, r.operation);
    // Lives until the end of the call, because a.XMap and a.YMap may point into it while rows are
    // drawn.
    TIERenderMaps built;
    bool builtX = false, builtY = false;
    if (!fastPath && a.FirstColumn <= a.LastColumn && a.FirstRow <= a.LastRow) {
        // UsableMap may reduce a.LastColumn, so the drawn range can become narrower than the
        // clipped rectangle.
        if (r.maps && UsableMap(r.maps->XMap, a.FirstColumn, a.LastColumn, sw)) {
            a.XMap = r.maps->XMap.data();
        } else {
            BuildMap(built.XMap, tw, a.FirstColumn, a.LastColumn, DX, RX, SX, sw);
            a.XMap = built.XMap.data();
            builtX = true;
        }
        if (r.maps && UsableMap(r.maps->YMap, a.FirstRow, a.LastRow, sh)) {
            a.YMap = r.maps->YMap.data();
        } else {
            BuildMap(built.YMap, th, a.FirstRow, a.LastRow, DY, RY, SY, sh);
            a.YMap = built.YMap.data();
            builtY = true;
        }
    }

    // A failure while drawing (a row of a file-backed picture that cannot be read or
    // written) goes to the caller: a half-drawn picture must not pass for a finished one.
    DispatchRows(source, a, transparency < 255 || alphaNeeded);

    // Only what was built in this call is stored; maps that were supplied and used stay in place.
    // ownRows is empty when the caller's row table was still good or the destination is
    // file-backed.
    if (r.maps && !r.freeMaps) {
        if (builtX) r.maps->XMap = std::move(built.XMap);
        if (builtY) r.maps->YMap = std::move(built.YMap);
        if (!ownRows.empty()) r.maps->RowTable = std::move(ownRows);
    }
}

// The row and column origins keep their defaults, since the target is the whole picture. Any
// format other than ie32bgrx is taken as 3 bytes per pixel, so the caller has to rule out the rest
// first.
TIERenderTarget TargetOf(TIEBitmap& dest) {
    TIERenderTarget t;
    t.Width = dest.Width();
    t.Height = dest.Height();
    t.PixelBytes = dest.PixelFormat() == ie32bgrx ? 4 : 3;
    t.Bitmap = &dest;
    return t;
}

}  // namespace

void TIEBitmap::RenderToTIEBitmap(TIEBitmap* dest, TIERenderMaps* maps, const TRect* updateRect, int32_t dstX,
                                  int32_t dstY, int32_t dstWidth, int32_t dstHeight, int32_t srcX, int32_t srcY,
                                  int32_t srcWidth, int32_t srcHeight, bool useAlpha, bool reuseRows,
                                  int32_t transparency, TResampleFilter filter, bool freeMaps,
                                  TRenderOperation operation) {
    // Drawing a picture onto itself is refused, because source rows could be overwritten before
    // they are read. These cases return without an error.
    if (!dest || dest == this || IsEmpty() || dest->IsEmpty()) return;
    const TIEPixelKind destKind = dest->PixelFormat();
    // The renderers write 3-byte or 4-byte colour pixels; any other destination would be
    // overrun.
    if (destKind != ie24RGB && destKind != ie32bgrx) return;
    TRenderRequest r;
    r.maps = maps, r.updateRect = updateRect;
    r.dstX = dstX, r.dstY = dstY, r.dstWidth = dstWidth, r.dstHeight = dstHeight;
    r.srcX = srcX, r.srcY = srcY, r.srcWidth = srcWidth, r.srcHeight = srcHeight;
    r.useAlpha = useAlpha, r.reuseRows = reuseRows, r.transparency = transparency;
    r.filter = filter, r.freeMaps = freeMaps, r.operation = operation;
    RenderCore(*this, TargetOf(*dest), r);
}

void TIEBitmap::RenderToTBitmap(TBitmap* dest, TIERenderMaps* maps, const TRect* updateRect, int32_t dstX,
                                int32_t dstY, int32_t dstWidth, int32_t dstHeight, int32_t srcX, int32_t srcY,
                                int32_t srcWidth, int32_t srcHeight, bool useAlpha, bool reuseRows,
                                int32_t transparency, TResampleFilter filter, bool freeMaps,
                                TRenderOperation operation) {
    if (!dest) return;
    // Presents dest as a TIEBitmap so that both kinds of destination share one path. The format
    // check in RenderToTIEBitmap applies to the wrapper as well.
    TIEBitmap wrapper;
    wrapper.EncapsulateTBitmap(dest, false);
    RenderToTIEBitmap(&wrapper, maps, updateRect, dstX, dstY, dstWidth, dstHeight, srcX, srcY, srcWidth, srcHeight,
                      useAlpha, reuseRows, transparency, filter, freeMaps, operation);
}

void TIEBitmap::DrawToTBitmap(TBitmap* dest, int32_t dstX, int32_t dstY, int32_t dstWidth, int32_t dstHeight,
                              int32_t srcX, int32_t srcY, int32_t srcWidth, int32_t srcHeight, int32_t transparency,
                              TResampleFilter filter, TRenderOperation operation) {
    // The short form: no kept maps, no update rectangle, the source's alpha channel in use and no
    // copying of repeated rows.
    RenderToTBitmap(dest, nullptr, nullptr, dstX, dstY, dstWidth, dstHeight, srcX, srcY, srcWidth, srcHeight, true,
                    false, transparency, filter, true, operation);
}

void TIEBitmap::DrawToTIEBitmap(TIEBitmap* dest, int32_t dstX, int32_t dstY, int32_t dstWidth, int32_t dstHeight,
                                int32_t srcX, int32_t srcY, int32_t srcWidth, int32_t srcHeight,
                                int32_t transparency, TResampleFilter filter, TRenderOperation operation) {
    RenderToTIEBitmap(dest, nullptr, nullptr, dstX, dstY, dstWidth, dstHeight, srcX, srcY, srcWidth, srcHeight, true,
                      false, transparency, filter, true, operation);
}

// ---------------------------------------------------------------------------------------
// StretchRectTo

void TIEBitmap::StretchRectTo(TIEBitmap* dest, int32_t dstX, int32_t dstY, int32_t dstWidth, int32_t dstHeight,
                              int32_t srcX, int32_t srcY, int32_t srcWidth, int32_t srcHeight,
                              TResampleFilter filter, uint8_t alphaValue) {
    if (!dest || dest == this || IsEmpty() || dest->IsEmpty()) return;
    if (dstWidth <= 0 || dstHeight <= 0 || srcWidth <= 0 || srcHeight <= 0) return;
    // The source rectangle is cut to the picture, so that no row or column outside is read.
    const int32_t sw = Width(), sh = Height();
    // Only the source rectangle is cut; the destination keeps its size, so what remains is
    // stretched over all of it. With srcX = -10 and srcWidth = 50, 40 columns from 0 are used. The
    // width must be adjusted before srcX is reset. RenderCore differs in clipping both rectangles
    // together.
    if (srcX < 0) srcWidth += srcX, srcX = 0;
    if (srcY < 0) srcHeight += srcY, srcY = 0;
    srcWidth = std::min(srcWidth, sw - srcX), srcHeight = std::min(srcHeight, sh - srcY);
    if (srcWidth <= 0 || srcHeight <= 0) return;
    const TIEPixelKind kind = PixelFormat();

    if (filter != rfNone && (dstWidth != srcWidth || dstHeight != srcHeight)) {
        TIEBitmap scaled;
        // A 1-bit picture that is not widened and has no alpha channel goes to the else branch,
        // which averages it to gray directly from the source.
        if (srcWidth < dstWidth || kind != ie1g || HasAlphaChannel()) {
            TIEBitmap part(srcWidth, srcHeight, kind);
            if (part.IsEmpty()) return;
            CopyRectTo(&part, srcX, srcY, 0, 0, srcWidth, srcHeight);
            const bool projection = filter == rfProjectBW || filter == rfProjectWB;
            if (kind == ie1g) {
                scaled.Allocate(dstWidth, dstHeight, projection ? ie1g : ie24RGB);
                if (scaled.IsEmpty()) return;
                _Resample1BitEx(part, scaled, filter);
            } else {
                // Formats other than 1-bit are brought to 24 bits first, so that unlike in
                // RenderCore the filter applies to them too.
                part.ConvertToPixelFormat(ie24RGB);
                scaled.Allocate(dstWidth, dstHeight, ie24RGB);
                if (scaled.IsEmpty() || part.PixelFormat() != ie24RGB) return;
                _ResampleEx(part, scaled, filter, nullptr, nullptr);
            }
            if (HasAlphaChannel()) {
                TIEBitmap* alpha = GetAlphaChannel();
                TIEBitmap partAlpha(srcWidth, srcHeight, ie8g);
                alpha->CopyRectTo(&partAlpha, srcX, srcY, 0, 0, srcWidth, srcHeight);
                auto scaledAlpha = TIEBitmap::CreateAlpha(dstWidth, dstHeight, ieInMemory);
                ResampleFilteredGray(partAlpha, *scaledAlpha, filter);
                scaledAlpha->SetFull(alpha->Full());
                scaled.ReplaceAlphaChannel(std::move(scaledAlpha));
            }
        } else {
            scaled.Allocate(dstWidth, dstHeight, ie24RGB);
            if (scaled.IsEmpty()) return;
            Subsample1BitToGray(*this, srcX, srcY, srcX + srcWidth - 1, srcY + srcHeight - 1, scaled);
        }
        // The size now matches and the filter is rfNone, so this second call goes straight to the
        // copying part. alphaValue is first applied there.
        scaled.StretchRectTo(dest, dstX, dstY, dstWidth, dstHeight, 0, 0, dstWidth, dstHeight, rfNone, alphaValue);
        return;
    }

    // The colour pixels are written as blue, green, red triples: only into a 24-bit picture.
    if (dest->PixelFormat() != ie24RGB) return;
    const int32_t dw = dest->Width(), dh = dest->Height();
    const int32_t x1 = std::max(dstX, 0), y1 = std::max(dstY, 0);
    // The sum is formed in 64 bits so that a large position plus size cannot overflow. x2 and y2
    // are the last column and row drawn, not one past them.
    const int32_t x2 = static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(dstX) + dstWidth, dw)) - 1;
    const int32_t y2 = static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(dstY) + dstHeight, dh)) - 1;
    if (x2 < x1 || y2 < y1) return;
    // The same 14-bit scale as in RenderCore. Stretching 3 columns onto 2 gives 24576, so column 1
    // reads source column 24576 >> 14 = 1.
    const int64_t yScale = Trunc(static_cast<double>(srcHeight) / dstHeight * 16384);
    const int64_t xScale = Trunc(static_cast<double>(srcWidth) / dstWidth * 16384);
    const int32_t count = x2 - x1 + 1;
    // Positions are measured from dstX, not from the clipped x1, so a picture cut at the left edge
    // keeps its alignment.
    std::vector<int32_t> columns(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        columns[i] = srcX + static_cast<int32_t>(std::min<int64_t>(((x1 + i - dstX) * xScale) >> 14, srcWidth - 1));
    // Gives an absolute row of this picture. The alpha and colour passes share it, so both read
    // the same row.
    auto sourceRow = [&](int32_t y) {
        return srcY + static_cast<int32_t>(std::min<int64_t>(((y - dstY) * yScale) >> 14, srcHeight - 1));
    };
    // The columns then follow one another from columns[0], and a 24-bit row can be copied in one
    // piece.
    const bool oneToOne = xScale == 16384 && srcWidth >= count;

    TIEAccessScope access(*this, AccessRead);
    // Alpha first: the source's mapped alpha capped at alphaValue, or alphaValue throughout.
    TIEBitmap* destAlpha = dest->GetAlphaChannel();
    if (HasAlphaChannel() && !GetAlphaChannel()->Full()) {
        TIEBitmap* alpha = GetAlphaChannel();
        // Stays true only while each written value is 255. The Full flags are cleared when it is
        // not, but never set here, because pixels outside the rectangle may be less than opaque.
        bool full = true;
        for (int32_t y = y1; y <= y2; ++y) {
            const uint8_t* s = alpha->GetScanline(sourceRow(y));
            uint8_t* d = destAlpha->GetScanline(y) + x1;
            for (int32_t i = 0; i < count; ++i) {
                d[i] = std::min(s[columns[i]], alphaValue);
                full = full && d[i] == 255;
            }
        }
        if (!full) destAlpha->SetFull(false), dest->SetFull(false);
    } else {
        // Without a usable alpha channel in the source the rectangle gets one constant value; x2
        // and y2 are included.
        destAlpha->FillRect(x1, y1, x2, y2, alphaValue);
        if (alphaValue != 255) destAlpha->SetFull(false), dest->SetFull(false);
    }

    // Kept outside the loop so that its memory is reused from row to row.
    std::vector<TBGRTriple> decoded;
    for (int32_t y = y1; y <= y2; ++y) {
        const int32_t sy = sourceRow(y);
        const uint8_t* s = GetScanline(sy);
        auto* d = reinterpret_cast<TBGRTriple*>(dest->GetScanline(y)) + x1;
        switch (kind) {
        case ie1g:
            for (int32_t i = 0; i < count; ++i) {
                const int32_t sx = columns[i];
                const uint8_t v = (s[sx >> 3] & (0x80 >> (sx & 7))) ? 255 : 0;
                d[i] = TBGRTriple{v, v, v};
            }
            break;
        case ie24RGB:
            if (oneToOne) {
                std::memcpy(d, s + static_cast<int64_t>(columns[0]) * 3, static_cast<size_t>(count) * 3);
            } else {
                const auto* sp = reinterpret_cast<const TBGRTriple*>(s);
                for (int32_t i = 0; i < count; ++i) d[i] = sp[columns[i]];
            }
            break;
        default:
            // Every other format through the common row decoder, as the pictures show it.
            decoded.resize(static_cast<size_t>(srcWidth));
            // Only the columns of the source rectangle are decoded, so decoded[0] is column srcX
            // and the absolute indices in columns are reduced by srcX below.
            DecodeRowToBGR(kind, s, decoded.data(), srcX, srcWidth, Palette(), PaletteLength());
            for (int32_t i = 0; i < count; ++i) d[i] = decoded[columns[i] - srcX];
            break;
        }
    }
}
