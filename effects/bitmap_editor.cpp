// The adjustment engine's object, its rectangle frame, the blend primitives and the general
// table builders.
#include "effects/bitmap_editor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "effects/be_color_models.h"
#include "imaging/parallel_rows.h"
#include "platform/arith.h"

// The classes are ordered so that a class below 4 is the number of bytes per pixel minus one,
// which PixelFormatByteCounts relies on. A null bitmap and any format not listed both give 4.
void ClassifyPixelFormat(uint8_t& PixelClass, const TBitmap* Bitmap) {
    PixelClass = 4;
    if (!Bitmap) return;
    switch (Bitmap->PixelFormat()) {
        case pf8bit: PixelClass = 0; break;
        case pf16bit: PixelClass = 1; break;
        case pf24bit: PixelClass = 2; break;
        case pf32bit: PixelClass = 3; break;
        default: break;
    }
}

// Class 4 yields 0 bytes and a last byte of -1, so a loop up to LastByte does nothing. ColourOnly
// changes only the 32-bit case: LastByte drops to 2, while the step between pixels stays 4.
void PixelFormatByteCounts(int32_t& BytesPerPixel, int32_t& LastByte, uint8_t PixelClass, bool ColourOnly) {
    BytesPerPixel = PixelClass < 4 ? PixelClass + 1 : 0;
    LastByte = BytesPerPixel - 1;
    if (PixelClass == 3 && ColourOnly) LastByte = 2;
}

// The results are inclusive on all four sides: in a width of 100, a rectangle from -5 to 120
// becomes 0 to 99. A rectangle outside the picture comes out with Left above Right or Top above
// Bottom, and callers have to check for that.
void ClipRectToBitmap(int32_t& Left, int32_t& Top, int32_t& Right, int32_t& Bottom, const TRect& Rect, int32_t Width,
                      int32_t Height) {
    Left = std::max(0, Rect.Left);
    Top = std::max(0, Rect.Top);
    Right = std::min(Width - 1, Rect.Right);
    Bottom = std::min(Height - 1, Rect.Bottom);
}

Tbitmapeditor::Tbitmapeditor(TObject* /*AOwner*/) {}
Tbitmapeditor::~Tbitmapeditor() = default;

void Tbitmapeditor::ReportProgress(int32_t percent) {
    if (OnProgress) OnProgress(this, percent);
}

// The common frame of the row operations: it classifies the format, clips the rectangle and hands
// each row to RowWork with inclusive left and right. Rows go out through ForEachBand in groups, so
// RowWork should not rely on their order or on results from other rows. Progress is reported
// between groups, outside RowWork.
void Tbitmapeditor::ForEachRectRow(TBitmap* Bitmap, const TRect& Rect, bool ColourOnly, const TRowWork& RowWork) {
    uint8_t pixelClass;
    ClassifyPixelFormat(pixelClass, Bitmap);
    // Class 4 includes a null Bitmap, so it has to be tested before Width is called. This exit
    // makes no progress report.
    if (pixelClass == 4 || Bitmap->Width() <= 0 || Bitmap->Height() <= 0) return;
    int32_t bytesPerPixel, lastByte, left, top, right, bottom;
    PixelFormatByteCounts(bytesPerPixel, lastByte, pixelClass, ColourOnly);
    ClipRectToBitmap(left, top, right, bottom, Rect, Bitmap->Width(), Bitmap->Height());
    constexpr int32_t kProgressRows = 50;
    // A failure must not look like a finished operation: it reaches the caller, after the
    // closing progress report that every path makes.
    try {
        if (left <= right) {
            // At least 1, because a single row would otherwise divide by zero in the percentage.
            const int64_t span = std::max(bottom - top, 1);
            const int64_t width = right - left + 1;
            for (int32_t band = top; band <= bottom; band += kProgressRows) {
                // For rows 0 to 199 the span is 199 and the four bands report 0, 25, 50 and 75.
                // The product is formed in 64 bits so that tall pictures cannot overflow it.
                ReportProgress(static_cast<int32_t>(static_cast<int64_t>(band - top) * 100 / span));
                const int32_t last = std::min(bottom, band + kProgressRows - 1);
                // last is inclusive while ForEachBand takes an exclusive end, hence last + 1.
                parallel_rows::ForEachBand(band, last + 1, width * bytesPerPixel, true, [&](int64_t from, int64_t to) {
                    for (auto y = static_cast<int32_t>(from); y < to; ++y)
                        RowWork(y, Bitmap->ScanLine(y), left, right, bytesPerPixel, lastByte);
                });
            }
        }
    } catch (...) {
        ReportProgress(0);
        throw;
    }
    ReportProgress(0);
}

// Reads the value as if red were in the third byte and lets RGB put it in the first, so 0x112233
// becomes 0x332211. The top byte is cleared.
int32_t Tbitmapeditor::SwapRedBlue(int32_t Value) {
    return static_cast<int32_t>(RGB(static_cast<uint8_t>(Value >> 16), static_cast<uint8_t>(Value >> 8),
                                    static_cast<uint8_t>(Value)));
}

namespace {
// The mask also removes the sign bits that the shift brings in when a pixel with its top bit set
// is asked for byte 3.
int32_t ByteOf(int32_t pixel, int32_t i) { return (pixel >> (8 * i)) & 0xFF; }
// The colours are clamped, so callers may pass results outside 0..255; the fourth byte is only
// masked. The shifts are done unsigned to keep the top byte out of the sign bit.
int32_t PackBgr(int32_t red, int32_t green, int32_t blue, int32_t fourth) {
    return static_cast<int32_t>(static_cast<uint32_t>(Tbitmapeditor::ClampByte(blue)) |
                                static_cast<uint32_t>(Tbitmapeditor::ClampByte(green)) << 8 |
                                static_cast<uint32_t>(Tbitmapeditor::ClampByte(red)) << 16 |
                                static_cast<uint32_t>(fourth & 0xFF) << 24);
}
int32_t RedOf(int32_t p) { return ByteOf(p, 2); }
int32_t GreenOf(int32_t p) { return ByteOf(p, 1); }
int32_t BlueOf(int32_t p) { return ByteOf(p, 0); }

void HlsOf(int32_t p, float& h, float& l, float& s) {
    BeRgbToHls(h, l, s, static_cast<float>(RedOf(p)) / 255.0f, static_cast<float>(GreenOf(p)) / 255.0f,
               static_cast<float>(BlueOf(p)) / 255.0f);
}

// The fourth byte comes back as 0; BlendPixelValues restores it from A.
int32_t FromHls(float h, float l, float s) {
    float r, g, b;
    BeHlsToRgb(r, g, b, h, l, s);
    return PackBgr(ClampedRound(r * 255.0f, 0, 255), ClampedRound(g * 255.0f, 0, 255), ClampedRound(b * 255.0f, 0, 255),
                   0);
}

// The Y of a with the Cr and Cb of colour, back in RGB.
int32_t KeepLuma(int32_t a, int32_t colour) {
    float ya, cra, cba, yc, crc, cbc;
    BeRgbToYCbCr(RedOf(a), GreenOf(a), BlueOf(a), ya, cra, cba);
    BeRgbToYCbCr(RedOf(colour), GreenOf(colour), BlueOf(colour), yc, crc, cbc);
    int32_t r, g, b;
    // Combining one colour's luma with another's chroma can leave the RGB range. PackBgr then
    // clamps, and in that case the luma is kept only approximately.
    BeYCbCrToRgb(r, g, b, ya, crc, cbc);
    return PackBgr(r, g, b, 0);
}
}  // namespace

// Scales B's channels by one common factor, so their proportions survive unless clamped. If A's
// luminance is 120 and B's is 60, a channel of 40 becomes 80 and one of 200 is capped at 255. The
// floor of 1 on the divisor covers a black B.
int32_t TransferLuminance(int32_t A, int32_t B) {
    const float lumA = static_cast<float>(BeLuminanceOf(RedOf(A), GreenOf(A), BlueOf(A)));
    // Divided by the luminance itself: "keep luminosity" must not darken what it keeps.
    const float lumB = static_cast<float>(std::max(1, BeLuminanceOf(RedOf(B), GreenOf(B), BlueOf(B))));
    auto channel = [&](int32_t v) { return ClampedRound(static_cast<float>(v) * lumA / lumB, 0, 255); };
    return PackBgr(channel(RedOf(B)), channel(GreenOf(B)), channel(BlueOf(B)), 0);
}

// Takes hue and value from B and mixes only the saturation, X being A's share. With X 0.5,
// saturations of 0.8 in A and 0.2 in B give 0.5.
int32_t BlendHsvSaturation(int32_t A, int32_t B, float X) {
    float ha, sa, va, hb, sb, vb;
    BeRgbIntToHsv(ha, sa, va, A & 0xFFFFFF);
    BeRgbIntToHsv(hb, sb, vb, B & 0xFFFFFF);
    TBGRTriple t;
    BeHsvToBgr(t, hb, X * sa + (1 - X) * sb, vb);
    return PackBgr(t.rgbtRed, t.rgbtGreen, t.rgbtBlue, 0);
}

// Hue and saturation come from B, lightness from A; BlendHlsHue differs only in keeping A's
// saturation too.
int32_t BlendHlsColor(int32_t A, int32_t B) {
    float ha, la, sa, hb, lb, sb;
    HlsOf(A, ha, la, sa);
    HlsOf(B, hb, lb, sb);
    return FromHls(hb, la, sb);
}

int32_t BlendHlsHue(int32_t A, int32_t B) {
    float ha, la, sa, hb, lb, sb;
    HlsOf(A, ha, la, sa);
    HlsOf(B, hb, lb, sb);
    return FromHls(hb, la, sa);
}

// Recolours A with B's hue and lightness and a limited saturation, then mixes that over A with a
// weight that shrinks as the two colours move apart. Equal colours give weight 1, and A comes back
// apart from rounding.
int32_t BlendNaturalColor(int32_t A, int32_t B) {
    float ha, la, sa, hb, lb, sb;
    HlsOf(A, ha, la, sa);
    HlsOf(B, hb, lb, sb);
    const int32_t d = std::max({std::abs(RedOf(A) - RedOf(B)), std::abs(GreenOf(A) - GreenOf(B)),
                                std::abs(BlueOf(A) - BlueOf(B))});
    // A largest channel difference of 50 gives t = 0.4 and c of about 0.73. From 125 on t stays at
    // 1, which leaves c at one third.
    const float t = std::min(static_cast<float>(d) / 125.0f, 1.0f);
    const float c = std::max(1.0f - t / 1.5f, 0.01f);
    const float a = std::max(1.0f - std::abs(sb - sa) * 2.5f * sb, 0.0f);
    // Reaches 0 once the lightness differs by a third or more; the weight is then 0 and A is
    // returned unchanged.
    const float e = std::max(1.0f - std::abs(lb - la) * 3.0f, 0.0f);
    // Each factor lies within 0..1, so the weight does too. Any factor at zero cancels the
    // recolouring, and the root lifts middling products: 0.25 becomes 0.5.
    const float w = std::sqrt(e * a * c);
    float s = sb;
    // Saturation is held near A's own. For a grey A the limit is 0, so B cannot bring colour into
    // it.
    const float upper = (1.2f + c) * sa;
    if (s > upper)
        s = upper;
    else
        s = std::max(s, 0.9f * sa - (e * c / 2.0f + c / 2.0f) * (1.0f - la) * (1.5f - sa));
    float r, g, b;
    BeHlsToRgb(r, g, b, hb, lb, s);
    auto mix = [&](int32_t original, float channel) {
        return ClampedRound(static_cast<float>(original) * (1 - w) + w * static_cast<float>(ClampedRound(channel * 255.0f, 0, 255)),
                            0, 255);
    };
    return PackBgr(mix(RedOf(A), r), mix(GreenOf(A), g), mix(BlueOf(A), b), 0);
}

// Two families of modes. Those that go through perByte change the first Count bytes and leave the
// rest as in A. Those that go through withFourth treat the pixel as one colour, ignore Count and
// Keep, and preserve A's fourth byte.
int32_t Tbitmapeditor::BlendPixelValues(int32_t A, int32_t B, TBeKeep Keep, TBeBlendMode Mode, int32_t Count) const {
    const int32_t count = std::clamp(Count, 0, 4);
    const int32_t fourthOfA = ByteOf(A, 3);
    auto withFourth = [&](int32_t pixel) {
        return static_cast<int32_t>((static_cast<uint32_t>(pixel) & 0xFFFFFFu) | static_cast<uint32_t>(fourthOfA) << 24);
    };
    auto perByte = [&](auto valueOf) {
        uint32_t out = static_cast<uint32_t>(A);
        for (int32_t i = 0; i < count; ++i) {
            const uint32_t v = static_cast<uint32_t>(ClampByte(valueOf(i)));
            out = (out & ~(0xFFu << (8 * i))) | v << (8 * i);
        }
        return static_cast<int32_t>(out);
    };
    switch (Mode) {
        case TBeBlendMode::ColorFilter: {
            int32_t s = 0;
            for (int32_t i = 0; i < count; ++i) s += Round(static_cast<float>(ByteOf(A, i)) * fFilterWeights[i]);
            return perByte([&](int32_t i) {
                const int32_t b = ByteOf(B, i);
                // s is A's level under the filter weights and m the product of b and s. The result
                // mixes the screen value b + s - m with m, weighted by s. With b 100 and s 128, m
                // is 50, the screen value 178 and the result 114.
                const int32_t m = (b * s) / 255;
                const int32_t v = ClampByte((((b + s - m) * s) + (255 - s) * m) / 255);
                // With a Keep of zero the value is used directly; otherwise Replace serves to
                // apply Keep between A's byte and the filtered one.
                return Keep.Value == 0 ? v : BlendChannelValue(ByteOf(A, i), v, Keep, TBeBlendMode::Replace);
            });
        }
        case TBeBlendMode::HsvSaturation: return withFourth(BlendHsvSaturation(A, B, 1.0f));
        case TBeBlendMode::HsvSaturationHalf: return withFourth(BlendHsvSaturation(A, B, 0.5f));
        case TBeBlendMode::HlsColor: return withFourth(BlendHlsColor(A, B));
        case TBeBlendMode::HlsHue: return withFourth(BlendHlsHue(A, B));
        // TransferLuminance may clamp a channel and so miss A's brightness; KeepLuma then puts A's
        // luma back.
        case TBeBlendMode::KeepLuminosity: return withFourth(KeepLuma(A, TransferLuminance(A, B)));
        case TBeBlendMode::HueKeepLuminance: return withFourth(KeepLuma(A, BlendHlsHue(A, B)));
        case TBeBlendMode::NaturalColor: return withFourth(KeepLuma(A, BlendNaturalColor(A, B)));
        case TBeBlendMode::InverseLuminance: {
            constexpr std::array<float, 4> w = {0.10f, 0.61f, 0.29f, 0.0f};
            int32_t s = 0;
            // A weighted level of the inverted B, so a white B gives 0. This one value is then
            // blended into every byte of A by soft light.
            for (int32_t i = 0; i < count; ++i) s += Round(static_cast<float>(255 - ByteOf(B, i)) * w[i]);
            return perByte([&](int32_t i) { return BlendChannelValue(ByteOf(A, i), s, Keep, TBeBlendMode::SoftLight); });
        }
        default:
            return perByte([&](int32_t i) { return BlendChannelValue(ByteOf(A, i), ByteOf(B, i), Keep, Mode); });
    }
}

// Interpolates between two weight sets by blue's share of red plus blue; green plays no part.
// Equal red and blue give 0.345, 0.54 and 0.115. Both sets add up to 1, so every mixture does as
// well. The result stays in the object, where the ColorFilter mode reads it.
void Tbitmapeditor::SetFilterWeightsFromColor(TColor Color) {
    constexpr TBeFilterWeights p = {0.33f, 0.56f, 0.11f, 0.0f};
    constexpr TBeFilterWeights q = {0.36f, 0.52f, 0.12f, 0.0f};
    const int32_t red = GetRValue(Color), blue = GetBValue(Color);
    // With neither red nor blue the divisor becomes 1 and x is 0, which selects q.
    const float x = static_cast<float>(blue) / static_cast<float>(std::max(1, red + blue));
    for (int i = 0; i < 4; ++i) fFilterWeights[i] = x * p[i] + (1 - x) * q[i];
}

void Tbitmapeditor::BuildIdentityTable(TbeTable& Table) {
    for (int i = 0; i < 256; ++i) Table[i] = static_cast<uint8_t>(i);
}

// The exponent is GammaTo / GammaFrom, so equal gammas give the identity and GammaFrom must not be
// 0. Going from 1 to 2 turns 128 into 64, while 0 and 255 stay put for any positive exponent.
void Tbitmapeditor::BuildGammaTable(TbeTable& Table, float GammaFrom, float GammaTo) {
    const float g = GammaTo / GammaFrom;
    for (int i = 0; i < 256; ++i)
        Table[i] = static_cast<uint8_t>(ClampedRound(std::pow(static_cast<double>(i) / 255.0, g) * 255.0, 0, 255));
}

// Entry v * 256 + m holds channel value v moved away from a reference m by Amount / 255 of their
// distance. With v 150, m 100 and Amount 51 the entry is 160; an Amount of -255 gives m itself.
void Tbitmapeditor::BuildSaturationTable(TbeTable65536& Table, int32_t Amount) {
    Table.assign(65536, 0);
    for (int32_t v = 0; v < 256; ++v)
        for (int32_t m = 0; m < 256; ++m)
            Table[static_cast<size_t>(v * 256 + m)] =
                static_cast<uint8_t>(ClampByte(v + static_cast<int32_t>((static_cast<int64_t>(v - m) * Amount) / 255)));
}

void Tbitmapeditor::BuildStretchTable(TbeTable& Table, int32_t Low, int32_t High) {
    // Avoids a division by zero; equal limits become a hard step, with 0 up to Low and 255 above
    // it.
    if (High == Low) High = Low + 1;
    const double span = static_cast<double>(High) - Low;
    for (int32_t i = 0; i < 256; ++i)
        Table[i] = static_cast<uint8_t>(ClampedRound((static_cast<double>(i) - Low) * 255.0 / span, 0, 255));
}

// Dest takes the source's format and the size of the clipped rectangle, not of Rect itself. The
// source needs a separate copy when both are one bitmap, because resizing Dest would destroy the
// pixels still to be read.
void CopyBitmapRect(TBitmap& Dest, const TBitmap& Source, const TRect& Rect) {
    if (&Dest == &Source) {  // a part of a picture copied onto itself
        TBitmap copy;
        copy.Assign(Source);
        CopyBitmapRect(Dest, copy, Rect);
        return;
    }
    int32_t left, top, right, bottom;
    ClipRectToBitmap(left, top, right, bottom, Rect, Source.Width(), Source.Height());
    const int32_t w = std::max(0, right - left + 1), h = std::max(0, bottom - top + 1);
    const int32_t bits = TBitmap::BitsOf(Source.PixelFormat());
    if (bits % 8 == 0 && (Dest.Width() != w || Dest.Height() != h)) {
        // Every byte of the new rows is copied below: the old rows are not carried over or
        // filled first, and the fresh rows are first touched by the cores that copy them.
        Dest.SetSizeForWriting(0, 0);
        Dest.SetPixelFormat(Source.PixelFormat());
        Dest.SetSizeForWriting(w, h);
    }
    // Still needed when the block above was skipped: Dest may already have the right size but
    // another format, or the format may pack several pixels into a byte.
    Dest.SetPixelFormat(Source.PixelFormat());
    Dest.SetSize(w, h);
    if (Source.PaletteLength() > 0 && Dest.PaletteLength() == Source.PaletteLength()) {
        std::vector<TPaletteEntry> palette(static_cast<size_t>(Source.PaletteLength()));
        for (int32_t i = 0; i < Source.PaletteLength(); ++i) palette[static_cast<size_t>(i)] = Source.PaletteEntry(i);
        Dest.SetPaletteEntries(0, Source.PaletteLength(), palette.data());
    }
    // An empty rectangle leaves here after Dest has taken the format and the empty size.
    if (w == 0 || h == 0) return;
    // The copy starts at the clipped corner, so a rectangle reaching left of or above the
    // picture copies the picture's own pixels, not a shifted area.
    if (bits % 8 == 0) {
        const size_t rowBytes = static_cast<size_t>(w) * (bits / 8);
        parallel_rows::ForEachBand(0, h, static_cast<int64_t>(rowBytes), true, [&](int64_t from, int64_t to) {
            for (auto y = static_cast<int32_t>(from); y < to; ++y)
                std::memcpy(Dest.ScanLine(y), Source.ScanLine(top + y) + static_cast<size_t>(left) * (bits / 8), rowBytes);
        });
        Dest.Changed();
        return;
    }
    // Pixels smaller than a byte are moved one at a time, since left may fall in the middle of a
    // source byte while the destination starts on a byte boundary.
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* from = Source.ScanLine(top + y);
        uint8_t* to = Dest.ScanLine(y);
        for (int32_t x = 0; x < w; ++x) {
            const int64_t sourceBit = static_cast<int64_t>(left + x) * bits, destBit = static_cast<int64_t>(x) * bits;
            const uint32_t mask = (1u << bits) - 1;
            // The leftmost pixel sits in the highest bits. With 4 bits and source pixel 3, the bit
            // offset is 12, so byte 1 is shifted by 0 and its low half is taken.
            const uint32_t v = (from[sourceBit / 8] >> (8 - bits - sourceBit % 8)) & mask;
            const int shift = static_cast<int>(8 - bits - destBit % 8);
            // Clears only this pixel's bits before setting them, so neighbours already written to
            // the same byte survive.
            to[destBit / 8] = static_cast<uint8_t>((to[destBit / 8] & ~(mask << shift)) | v << shift);
        }
    }
    Dest.Changed();
}
