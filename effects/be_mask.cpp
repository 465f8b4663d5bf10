// The adjustment engine's weight masks: builders, fill, blur, invert and the merge of a
// processed copy back through a mask.
#include "effects/be_mask.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <vector>

#include "effects/be_color_models.h"
#include "effects/be_histogram.h"
#include "effects/gauss_blur.h"
#include "effects/pixel_access.h"
#include "imaging/parallel_rows.h"
#include "platform/arith.h"
#include "platform/row_kernel.h"

namespace {
int32_t BytesOf(const TBitmap& bitmap) { return TBitmap::BitsOf(bitmap.PixelFormat()) / 8; }

// The builders call this before they change any field, so a refused bitmap leaves the mask as it
// was.
bool Usable(const TBitmap* bitmap) {
    uint8_t pixelClass;
    ClassifyPixelFormat(pixelClass, bitmap);
    return pixelClass != 4 && bitmap->Width() > 0 && bitmap->Height() > 0;
}

// The picture with three colour bytes per pixel: itself when it has them, else a 24-bit
// copy in temp (8-bit grey and 16-bit pixels hold no blue, green, red bytes to read).
const TBitmap& Colour24(const TBitmap& bitmap, TBitmap& temp) {
    if (bitmap.PixelFormat() == pf24bit || bitmap.PixelFormat() == pf32bit) return bitmap;
    temp.Assign(bitmap);
    ConvertPixelFormat(temp, pf24bit);
    return temp;
}

// Rows of the picture shared over the cores.
template <class Row>
void ForRows(int32_t height, int64_t rowBytes, Row row) {
    parallel_rows::ForEachBand(0, height, rowBytes, true, [&](int64_t from, int64_t to) {
        for (auto y = static_cast<int32_t>(from); y < to; ++y) row(y);
    });
}

float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

void MakeGray8(TBitmap& bitmap, int32_t width, int32_t height) {
    bitmap.SetPixelFormat(pf8bit);
    bitmap.SetSize(width, height);
    SetGray8Palette(bitmap);
}

// The builders' grey working picture: reduced with Reduced, else an average-grey copy.
void WorkingGrey(TBitmap& w, const TBitmap& bitmap, TBeMaskReduced reduced) {
    // The two branches weigh colours differently: the reduced copy uses the 10/61/29 luminance,
    // the full-size one the plain mean of the three bytes.
    if (reduced == TBeMaskReduced::Yes) {
        TBEMask::MakeWorkingCopy(w, bitmap, true);
        return;
    }
    TBitmap temp;
    // ConvertToGray8Average ignores 8- and 16-bit pictures, so the colour copy has to come first;
    // a grey pixel v comes back as 3v / 3 = v.
    w.Assign(Colour24(bitmap, temp));
    ConvertToGray8Average(w);
}

// count bytes of d mixed with those of source, each byte keeping keep[i] / 255 of d:
// (d × keep + (255 - keep) × source) / 255, the replace blend of BlendChannelValue. The sums
// stay below 65536, so the compiler can take many bytes at a time.
ZT_WIDE_ROW_KERNEL void MixKeepingBytes(uint8_t* __restrict d, const uint8_t* __restrict source,
                                        const uint8_t* __restrict keep, int32_t count) {
    // The pointers are declared __restrict, so the three rows must not overlap. For example, d =
    // 200, source = 100 and keep = 51 give (10200 + 20400) / 255 = 120.
    for (int32_t i = 0; i < count; ++i) {
        const auto sum = static_cast<uint16_t>(d[i] * keep[i] + (255 - keep[i]) * source[i]);
        d[i] = static_cast<uint8_t>(sum / 255);
    }
}

// The mean of the three bytes of each of w pixels (rounded down), or 255 less that.
ZT_WIDE_ROW_KERNEL void AverageOf3Bytes(const uint8_t* __restrict p, uint8_t* __restrict out, int32_t w, bool invert) {
    // An xor with 0 leaves the mean alone and one with 255 inverts it (100 becomes 155), so one
    // loop without a branch serves both cases.
    const int32_t flip = invert ? 255 : 0;
    for (int32_t x = 0; x < w; ++x) {
        const int32_t v = (p[3 * x] + p[3 * x + 1] + p[3 * x + 2]) / 3;
        out[x] = static_cast<uint8_t>(flip ^ v);  // 255 - v is 255 xor v for a byte
    }
}
}  // namespace

// Must give the same grey as ConvertToLuminance8: MakeWorkingCopy takes that one for small
// pictures and this one, through ResizeBitmap, for reduced ones, so a difference would make masks
// depend on picture size. Blue 10, green 20, red 30 give 1 + 12 + 9 = 22.
int32_t BeMaskGrey(int32_t blue, int32_t green, int32_t red) {
    const int32_t sum = Round(static_cast<float>(blue) * 0.10f) + Round(static_cast<float>(green) * 0.61f) +
                        Round(static_cast<float>(red) * 0.29f);
    return std::min(sum, 255);
}

// Sets every value to 0, so earlier content is lost even when the size stays the same. Negative
// sizes allocate nothing.
void TBEMask::SetSize(int32_t width, int32_t height) {
    Width = width;
    Height = height;
    // Rows taken and cleared on every core: a large mask's many row blocks are otherwise
    // faulted in one page at a time by one thread.
    Mask.resize(static_cast<size_t>(std::max(height, 0)));
    ForRows(std::max(height, 0), std::max(width, 0), [&](int32_t y) { Mask[static_cast<size_t>(y)].assign(static_cast<size_t>(std::max(width, 0)), 0); });
    // Right and Bottom are inclusive and follow from Left and Top, so a builder that moves the
    // mask to the origin sets those two before calling this. Left 10 and Width 5 give Right 14; a
    // width of 0 gives Left - 1, an empty range.
    Right = Left + Width - 1;
    Bottom = Top + Height - 1;
}

// Moves the mask without touching its values. Right has to follow, since MergeThroughMask clips
// with it.
void TBEMask::SetLeft(int32_t Value) {
    Left = Value;
    Right = Left + Width - 1;
}

void TBEMask::SetTop(int32_t Value) {
    Top = Value;
    Bottom = Top + Height - 1;
}

// Takes the bytes as weights without looking at the palette. Other formats are ignored and leave
// the mask unchanged, so callers bring an 8-bit bitmap.
void TBEMask::LoadFromGray8(const TBitmap& Bitmap) {
    if (Bitmap.PixelFormat() != pf8bit) return;
    SetSize(Bitmap.Width(), Bitmap.Height());
    Depth = 8;
    for (int32_t y = 0; y < Height; ++y) std::copy_n(Bitmap.ScanLine(y), Width, Mask[static_cast<size_t>(y)].begin());
}

// Values are written unscaled, so a mask whose Depth is 1 gives bytes of 0 and 1.
void TBEMask::SaveToGray8(TBitmap& Bitmap) const {
    MakeGray8(Bitmap, Width, Height);
    for (int32_t y = 0; y < Height; ++y) std::copy_n(Mask[static_cast<size_t>(y)].begin(), Width, Bitmap.ScanLine(y));
}

// Mode 1 stores 255 less the mean, other modes the mean itself. Left and Top are kept, unlike in
// the colour, saturation and threshold builders, so the mask stays where it was placed.
void TBEMask::BuildLuminanceMask(const TBitmap* Bitmap, uint8_t Mode) {
    if (!Usable(Bitmap)) return;
    const int32_t bytes = BytesOf(*Bitmap);
    Depth = 8;
    SetSize(Bitmap->Width(), Bitmap->Height());
    ForRows(Height, static_cast<int64_t>(Width) * bytes, [&](int32_t y) {
        const uint8_t* p = Bitmap->ScanLine(y);
        uint8_t* out = Mask[static_cast<size_t>(y)].data();
        if (bytes == 3) {
            AverageOf3Bytes(p, out, Width, Mode == 1);
            return;
        }
        // The mean runs over all bytes of a pixel, the fourth of a 32-bit one included. For an
        // 8-bit picture it is the byte itself, which TakeWorking relies on to invert a grey
        // working picture.
        for (int32_t x = 0; x < Width; ++x, p += bytes) {
            int32_t sum = 0;
            for (int32_t k = 0; k < bytes; ++k) sum += p[k];
            const int32_t v = sum / bytes;
            out[static_cast<size_t>(x)] = static_cast<uint8_t>(Mode == 1 ? 255 - v : v);
        }
    });
}

void TBEMask::BuildContoursMask(const TBitmap* Bitmap, uint8_t Mode) {
    if (!Usable(Bitmap)) return;
    TBitmap copy;
    // The convolution and the blur overwrite their bitmap, so they run on a copy and the caller's
    // picture stays as it was.
    copy.Assign(*Bitmap);
    Tbitmapeditor editor;
    editor.ApplyPresetConvolution(&copy, TRect{0, 0, copy.Width(), copy.Height()}, 13);
    GaussianBlurBitmap(copy, 2);
    BuildLuminanceMask(&copy, Mode);
}

void TBEMask::BuildColorMask(const TBitmap* Bitmap, TColor Color, float Tolerance, bool UseSaturation,
                             TBeMaskInvert Invert) {
    if (!Usable(Bitmap)) return;
    float hue, lightness, saturation;
    // The conversion gets components scaled to 0..1. Of its results, hue and saturation go into
    // the weight below; lightness is not used.
    BeRgbToHls(hue, lightness, saturation, static_cast<float>(GetRValue(Color)) / 255.0f,
               static_cast<float>(GetGValue(Color)) / 255.0f, static_cast<float>(GetBValue(Color)) / 255.0f);
    TBitmap temp;
    const TBitmap& source = Colour24(*Bitmap, temp);
    const int32_t bytes = BytesOf(source);
    // Set before SetSize, which computes Right and Bottom from them.
    Left = Top = 0;
    Depth = 8;
    SetSize(source.Width(), source.Height());
    ForRows(Height, static_cast<int64_t>(Width) * bytes * 8, [&](int32_t y) {
        const uint8_t* p = source.ScanLine(y);
        auto& out = Mask[static_cast<size_t>(y)];
        for (int32_t x = 0; x < Width; ++x, p += bytes) {
            const float w = BeHueRangeWeight(p[2], p[1], p[0], hue, saturation, Tolerance, UseSaturation);
            // The weight is scaled to a byte, and inverting follows the rounding, so a mask and
            // its inverse add up to exactly 255: a weight of 0.2 gives 51, or 204 inverted.
            const int32_t v = ClampedRound(255.0f * w, 0, 255);
            out[static_cast<size_t>(x)] = static_cast<uint8_t>(Invert == TBeMaskInvert::Yes ? 255 - v : v);
        }
    });
}

void TBEMask::BuildSaturationMask(const TBitmap* Bitmap, TBeMaskInvert Invert) {
    if (!Usable(Bitmap)) return;
    TBitmap temp;
    const TBitmap& source = Colour24(*Bitmap, temp);
    const int32_t bytes = BytesOf(source);
    Left = Top = 0;
    Depth = 8;
    SetSize(source.Width(), source.Height());
    ForRows(Height, static_cast<int64_t>(Width) * bytes, [&](int32_t y) {
        const uint8_t* p = source.ScanLine(y);
        auto& out = Mask[static_cast<size_t>(y)];
        for (int32_t x = 0; x < Width; ++x, p += bytes) {
            const int32_t hi = std::max({p[0], p[1], p[2]}), lo = std::min({p[0], p[1], p[2]});
            // Spread of the colour bytes relative to the largest: 50, 100, 200 gives 150 / 200 =
            // 0.75 and a mask value of 191. Black has a largest byte of 0 and is treated as
            // unsaturated, which avoids dividing by zero.
            const float s = hi == 0 ? 0.0f : static_cast<float>(hi - lo) / static_cast<float>(hi);
            const int32_t v = ClampedRound(255.0f * s, 0, 255);
            out[static_cast<size_t>(x)] = static_cast<uint8_t>(Invert == TBeMaskInvert::Yes ? 255 - v : v);
        }
    });
}

void TBEMask::BuildChannelThresholdMask(const TBitmap* Bitmap, int32_t Min, int32_t Max,
                                        const TBeChannelFlags& Channels, TBeMaskInvert Invert) {
    if (!Usable(Bitmap)) return;
    TBitmap temp;
    const TBitmap& source = Colour24(*Bitmap, temp);
    const int32_t bytes = BytesOf(source);
    int32_t count = 0;
    // Flags are counted only for bytes the pixel really has. A flag for the fourth byte of a
    // 24-bit picture would otherwise enlarge the divisor without adding to the sum.
    for (int32_t k = 0; k < bytes && k < 4; ++k) count += Channels[static_cast<size_t>(k)] != 0;
    Left = Top = 0;
    Depth = 8;
    SetSize(source.Width(), source.Height());
    const uint8_t inside = Invert == TBeMaskInvert::Yes ? 0 : 255;
    ForRows(Height, static_cast<int64_t>(Width) * bytes, [&](int32_t y) {
        const uint8_t* p = source.ScanLine(y);
        auto& out = Mask[static_cast<size_t>(y)];
        for (int32_t x = 0; x < Width; ++x, p += bytes) {
            int32_t sum = 0;
            for (int32_t k = 0; k < bytes && k < 4; ++k)
                if (Channels[static_cast<size_t>(k)] != 0) sum += p[k];
            // Both bounds belong to the range: bytes 90, 120, 150 with the first three flags set
            // give 120, which is inside for Max = 120. With no channel chosen the mean is taken as
            // 0 and compared like any other.
            const int32_t m = count > 0 ? sum / count : 0;
            out[static_cast<size_t>(x)] = m < Min || m > Max ? static_cast<uint8_t>(255 - inside) : inside;
        }
    });
}

// Nearest-pixel scaling without averaging. The result is 8-bit grey whatever the source format
// was, except when the size already matches: then the bitmap is returned as it is, in its own
// format.
void TBEMask::ResizeBitmap(TBitmap& Bitmap, int32_t NewWidth, int32_t NewHeight) {
    if (Bitmap.Empty() || NewWidth <= 0 || NewHeight <= 0) return;
    if (NewWidth == Bitmap.Width() && NewHeight == Bitmap.Height()) return;
    TBitmap temp;
    const bool grey8 = Bitmap.PixelFormat() == pf8bit;
    const TBitmap& source = grey8 ? Bitmap : Colour24(Bitmap, temp);
    const int32_t bytes = BytesOf(source);
    TBitmap result;
    MakeGray8(result, NewWidth, NewHeight);
    // Source pixels per target pixel. Going from 2 columns to 4 the ratio is 0.5 and the columns
    // read are 0, 0, 1, 1; from 4 to 2 it is 2 and columns 0 and 2 are read.
    const double sx = static_cast<double>(source.Width()) / NewWidth;
    const double sy = static_cast<double>(source.Height()) / NewHeight;
    ForRows(NewHeight, NewWidth, [&](int32_t r) {
        // The min keeps the row inside the source should the floating-point product land on its
        // height.
        const uint8_t* from = source.ScanLine(std::min(Trunc(r * sy), source.Height() - 1));
        uint8_t* to = result.ScanLine(r);
        for (int32_t i = 0; i < NewWidth; ++i) {
            const uint8_t* p = from + static_cast<size_t>(std::min(Trunc(i * sx), source.Width() - 1)) * bytes;
            to[i] = static_cast<uint8_t>(grey8 ? p[0] : BeMaskGrey(p[0], p[1], p[2]));
        }
    });
    // source may be Bitmap itself, so the new picture is built apart and assigned after all rows
    // are read.
    Bitmap.Assign(result);
}

// Halves large pictures but keeps the longer side at 300 or more. A 1000 × 400 source becomes 500
// × 200, a 400 × 300 one 300 × 225, and a 250 × 200 one keeps its size. Without ToGray, Dest is a
// plain full-size copy.
void TBEMask::MakeWorkingCopy(TBitmap& Dest, const TBitmap& Source, bool ToGray) {
    uint8_t pixelClass;
    ClassifyPixelFormat(pixelClass, &Source);
    if (pixelClass == 4) return;
    const int32_t w = Source.Width(), h = Source.Height();
    const int32_t n = std::max(Round(static_cast<double>(std::max(w, h)) / 2), 300);
    Dest.Assign(Source);
    if (n < w || n < h) {
        int32_t newWidth, newHeight;
        if (w > h) {
            newWidth = std::min(w, n);
            newHeight = Round(static_cast<double>(h) / w * newWidth);
        } else {
            newHeight = std::min(h, n);
            newWidth = Round(static_cast<double>(w) / h * newHeight);
        }
        // Both sides are kept at 1 or more, because ResizeBitmap does nothing for a size of 0 and
        // Dest would stay full-size.
        if (ToGray) ResizeBitmap(Dest, std::max(newWidth, 1), std::max(newHeight, 1));
    } else if (ToGray) {
        // ConvertToLuminance8 leaves 16-bit pictures alone, so they go through 24 bits first; an
        // 8-bit picture passes unchanged.
        if (Dest.PixelFormat() == pf16bit) ConvertPixelFormat(Dest, pf24bit);
        ConvertToLuminance8(Dest);
    }
}

// Blocks are twice the radius wide, and at least 1 so that dividing by the block size is possible:
// radius 4 gives 8, radius 0 gives 1.
int32_t TBEMask::BlockSizeOf(float Radius) { return std::max(1, Round(2.0 * static_cast<double>(Radius))); }

// Reduces a grey picture to one byte per square block, stored as [column][row]. A bitmap that is
// empty or not 8-bit leaves Coeffs untouched, though BlockSize is set.
void TBEMask::ComputeBlockCoefficients(TBeMaskCoeffArray& Coeffs, int32_t& BlockSize, const TBitmap& Bitmap,
                                       float Radius, TBeBlockKind Kind, TBeMaskInvert Invert) {
    BlockSize = BlockSizeOf(Radius);
    if (Bitmap.PixelFormat() != pf8bit || Bitmap.Empty()) return;
    const int32_t bs = BlockSize;
    const float n = static_cast<float>(std::max<int64_t>(1, static_cast<int64_t>(bs) * bs));
    const int32_t w = Bitmap.Width(), h = Bitmap.Height();
    // Rounded up so that a partial block at the edge gets its coefficient: 100 pixels in blocks of
    // 8 give 12 + 1 = 13 columns, the last covering pixels 96 to 99.
    const int32_t columns = w / bs + (w % bs != 0), rows = h / bs + (h % bs != 0);
    // All columns get their full length before the threads start. Each thread then writes just the
    // elements of its own block rows, so no lock is needed.
    Coeffs.assign(static_cast<size_t>(columns), std::vector<uint8_t>(static_cast<size_t>(rows), 0));
    ForRows(rows, static_cast<int64_t>(w) * bs, [&](int32_t i) {
        const int32_t y0 = i * bs, y1 = std::min(h - 1, (i + 1) * bs - 1);
        for (int32_t j = 0; j < columns; ++j) {
            const int32_t x0 = j * bs, x1 = std::min(w - 1, (j + 1) * bs - 1);
            float c = 0;
            // Detail needs the block's mean before the main loop, which measures how far each
            // pixel lies from it.
            if (Kind == TBeBlockKind::Detail) {
                int64_t sum = 0;
                for (int32_t y = y0; y <= y1; ++y)
                    for (int32_t x = x0; x <= x1; ++x) sum += Bitmap.ScanLine(y)[x];
                c = static_cast<float>(std::clamp<int64_t>(sum / static_cast<int64_t>(n), 0, 255));
            }
            float o = 0, t = 0, hh = 0, s = 0;
            for (int32_t y = y0; y <= y1; ++y)
                for (int32_t x = x0; x <= x1; ++x) {
                    const float u = Bitmap.ScanLine(y)[x];
                    switch (Kind) {
                        case TBeBlockKind::Shadows:
                        case TBeBlockKind::Highlights:
                            // Each pixel is split between a middle part o and either a bright part
                            // hh or a dark part t, the two adding up to 1: u = 192 gives 0.5 to hh
                            // and 0.5 to o.
                            if (u >= 128) {
                                hh += (u - 128) / 128;
                                o += 1 - (u - 128) / 128;
                            } else {
                                // The square root raises q for Shadows, so a moderately dark pixel
                                // counts less as dark: at u = 32, t grows by about 0.50 instead of
                                // 0.75.
                                const float q = Kind == TBeBlockKind::Shadows ? std::sqrt(u / 127) : u / 127;
                                o += q;
                                t += 1 - q;
                            }
                            break;
                        // Peaks at 127 with 1 and falls to about 0.5 at black and white, so the
                        // extremes are weakened rather than removed.
                        case TBeBlockKind::Midtones: o += 1 - std::abs((u - 127) / 255); break;
                        case TBeBlockKind::DarkTones:
                            // The same split with its border at 80: u = 20 gives 0.25 to o and
                            // 0.75 to t. The bright side is divided by 175, the distance from 80
                            // to 255.
                            if (u >= 80) {
                                const float e = (u - 80) / 175;
                                hh += e;
                                o += 1 - e;
                            } else {
                                const float q = u / 80;
                                o += q;
                                t += 1 - q;
                            }
                            break;
                        // Zero where a pixel equals the block mean, so flat blocks give no detail;
                        // the factor u makes bright pixels weigh more than dark ones at the same
                        // distance.
                        case TBeBlockKind::Detail: s += u * std::sqrt(std::abs(u - c) / 255) / 255; break;
                        case TBeBlockKind::Mean: o += u / 255; break;
                    }
                }
            const float a = o / n, d = t / n, b = hh / n;
            float k = 0;
            switch (Kind) {
                // The dark part raises the coefficient and the bright part lowers it. Parts d =
                // 0.3, a = 0.7, b = 0 give 0.72 + 0.035 = 0.755 and a stored value of 193; a
                // wholly black block would reach 2.4 and is clamped to 1.
                case TBeBlockKind::Shadows: k = Clamp01(2.4f * d + 0.05f * a - 0.35f * b); break;
                case TBeBlockKind::Highlights: k = Clamp01(1.2f * b - 0.2f * a - 0.6f * d); break;
                case TBeBlockKind::Midtones:
                case TBeBlockKind::Mean: k = a; break;
                case TBeBlockKind::DarkTones: k = Clamp01(1.6f * d + 0.25f * a - 0.15f * b); break;
                case TBeBlockKind::Detail: k = std::min(std::max(s / n, 0.0f), 1.0f); break;
            }
            const int32_t v = ClampedRound(k * 255.0f, 0, 255);
            Coeffs[static_cast<size_t>(j)][static_cast<size_t>(i)] =
                static_cast<uint8_t>(Invert == TBeMaskInvert::Yes ? 255 - v : v);
        }
    });
}

// Paints each block's coefficient over its pixels. Bitmap supplies just the size, which has to be
// the one the coefficients were computed for; its previous content is replaced.
void CoefficientsToGrayBitmap(const TBeMaskCoeffArray& Coeffs, TBitmap& Bitmap, int32_t BlockSize, float BlurRadius,
                              bool Blur) {
    const int32_t w = Bitmap.Width(), h = Bitmap.Height();
    MakeGray8(Bitmap, w, h);
    const int32_t bs = std::max(BlockSize, 1);
    if (Coeffs.empty()) return;
    ForRows(h, w, [&](int32_t y) {
        uint8_t* row = Bitmap.ScanLine(y);
        // Row 20 with blocks of 8 reads block 2. The min keeps the index on the last block if the
        // bitmap reaches beyond the grid. The empty check above has to come first, because
        // Coeffs[0] is read here.
        const auto by = static_cast<size_t>(std::min<int32_t>(y / bs, static_cast<int32_t>(Coeffs[0].size()) - 1));
        for (int32_t x = 0; x < w; ++x)
            row[x] = Coeffs[static_cast<size_t>(std::min<int32_t>(x / bs, static_cast<int32_t>(Coeffs.size()) - 1))][by];
    });
    // The blur dissolves the block edges. BuildDetailMask turns it off because it stretches the
    // levels first and blurs afterwards.
    if (Blur) GaussianBlurBitmap(Bitmap, BlurRadius);
}

// Last step of the builders that use a grey working picture: W has to be 8-bit and already at the
// size of the original, since its size becomes the mask's. Inversion goes through
// BuildLuminanceMask, which on single-byte pixels gives 255 - v.
void TBEMask::TakeWorking(TBitmap& W, TBeMaskInvert Invert) {
    Depth = 8;
    Left = Top = 0;
    if (Invert == TBeMaskInvert::Yes)
        BuildLuminanceMask(&W, 1);
    else
        LoadFromGray8(W);
    Right = Left + Width - 1;
    Bottom = Top + Height - 1;
}

// Builds a coarse map of where a tone dominates its surroundings: working grey, block
// coefficients, blur, back to full size. Except for midtones, that map is then multiplied by a
// curve of each original pixel, so the mask follows the picture's own edges instead of the soft
// blocks.
void TBEMask::BuildToneArea(const TBitmap* Bitmap, int32_t Radius, TBeMaskInvert Invert, TBeMaskReduced Reduced,
                            TBeBlockKind Kind) {
    if (!Usable(Bitmap)) return;
    TBitmap w;
    WorkingGrey(w, *Bitmap, Reduced);
    TBeMaskCoeffArray coeffs;
    int32_t blockSize;
    // The radius is given in original pixels and scaled to the working copy. For a picture 1000
    // wide reduced to 500, radius 20 becomes 10 and the blocks are 20 wide, which covers 40
    // original pixels.
    ComputeBlockCoefficients(coeffs, blockSize, w,
                             static_cast<float>(Radius) * static_cast<float>(w.Width()) /
                                 static_cast<float>(Bitmap->Width()),
                             Kind, TBeMaskInvert::No);
    // Tied to the block size, so the smoothing keeps step with the blocks: a size of 20 gives 72
    // for shadows and 64 for the others.
    const float blur = static_cast<float>(blockSize) * (Kind == TBeBlockKind::Shadows ? 3.6f : 3.2f);
    CoefficientsToGrayBitmap(coeffs, w, blockSize, blur, true);
    ResizeBitmap(w, Bitmap->Width(), Bitmap->Height());
    if (Kind != TBeBlockKind::Midtones) {
        TBitmap temp;
        const TBitmap& source = Colour24(*Bitmap, temp);
        const int32_t bytes = BytesOf(source);
        ForRows(w.Height(), static_cast<int64_t>(w.Width()) * bytes, [&](int32_t y) {
            const uint8_t* p = source.ScanLine(y);
            uint8_t* row = w.ScanLine(y);
            for (int32_t x = 0; x < w.Width(); ++x, p += bytes) {
                const float v = row[x];
                const float brightest = std::max({p[0], p[1], p[2]});
                float out;
                if (Kind == TBeBlockKind::Highlights) {
                    // The curve below is 0 for black and 1 for white, so v passes whole only at
                    // full brightness; q = 0.25 lets through about 0.39 of it.
                    const float q = static_cast<float>(BeMaskGrey(p[0], p[1], p[2])) / 255;
                    out = (std::sqrt(q) * (1 - q) + q * q * q) * v;
                } else {
                    // Distance of the brightest colour byte from 255, so a saturated bright colour
                    // does not pass as dark. With a brightest byte of 204 q is 0.2, and v = 100
                    // gives 12 for shadows and 20 for dark tones; where that byte is 255 the
                    // result is 0.
                    const float q = (255 - brightest) / 255;
                    out = Kind == TBeBlockKind::Shadows ? (q * q * (1 - q) + q * std::sqrt(q)) * v : (v + 1 - q) * q;
                }
                row[x] = static_cast<uint8_t>(ClampedRound(out, 0, 255));
            }
        });
    }
    TakeWorking(w, Invert);
}

void TBEMask::BuildShadowsMask(const TBitmap* Bitmap, int32_t Radius, TBeMaskInvert Invert, TBeMaskReduced Reduced) {
    BuildToneArea(Bitmap, Radius, Invert, Reduced, TBeBlockKind::Shadows);
}
void TBEMask::BuildHighlightsMask(const TBitmap* Bitmap, int32_t Radius, TBeMaskInvert Invert,
                                  TBeMaskReduced Reduced) {
    BuildToneArea(Bitmap, Radius, Invert, Reduced, TBeBlockKind::Highlights);
}
void TBEMask::BuildMidtonesMask(const TBitmap* Bitmap, int32_t Radius, TBeMaskInvert Invert, TBeMaskReduced Reduced) {
    BuildToneArea(Bitmap, Radius, Invert, Reduced, TBeBlockKind::Midtones);
}
void TBEMask::BuildDarkTonesMask(const TBitmap* Bitmap, int32_t Radius, TBeMaskInvert Invert,
                                 TBeMaskReduced Reduced) {
    BuildToneArea(Bitmap, Radius, Invert, Reduced, TBeBlockKind::DarkTones);
}

void TBEMask::BuildDetailMask(const TBitmap* Bitmap, int32_t Radius, TBeMaskInvert Invert, TBeMaskReduced Reduced) {
    if (!Usable(Bitmap)) return;
    TBitmap w;
    WorkingGrey(w, *Bitmap, Reduced);
    TBeMaskCoeffArray coeffs;
    int32_t blockSize;
    // Inversion happens here, on the coefficients, so the stretch and blur below work on inverted
    // values. TakeWorking therefore gets No at the end; passing Invert again would undo it.
    ComputeBlockCoefficients(coeffs, blockSize, w,
                             static_cast<float>(Radius) * static_cast<float>(w.Width()) /
                                 static_cast<float>(Bitmap->Width()),
                             TBeBlockKind::Detail, Invert);
    CoefficientsToGrayBitmap(coeffs, w, blockSize, 0, false);
    Tbitmapeditor editor;
    const TRect whole{0, 0, w.Width(), w.Height()};
    uint8_t low, high, mean;
    // The levels are measured on the unblurred blocks, because blurring would pull the extremes
    // together before they were read. The mean is required by the call but not used.
    editor.GetLuminanceLevels(&w, whole, low, high, mean);
    editor.StretchLevels(&w, whole, low, high);
    GaussianBlurBitmap(w, static_cast<double>(blockSize) * 5);
    ResizeBitmap(w, Bitmap->Width(), Bitmap->Height());
    TakeWorking(w, TBeMaskInvert::No);
}

void TBEMask::BuildRangeMask(const TBitmap* Bitmap, int32_t Min, int32_t Max, int32_t Radius, TBeMaskInvert Invert,
                             TBeMaskReduced Reduced) {
    if (!Usable(Bitmap)) return;
    TBitmap w;
    WorkingGrey(w, *Bitmap, Reduced);
    TBEMask range;
    // The 8-bit working picture is expanded to three equal colour bytes there, so averaging the
    // first three channels gives the grey level itself.
    range.BuildChannelThresholdMask(&w, Min, Max, TBeChannelFlags{1, 1, 1, 0}, TBeMaskInvert::No);
    // w now holds 0 or 255 per pixel, and Mean turns that into the part of each block inside the
    // range: 16 of 64 pixels give 0.25 and a coefficient of 64.
    range.SaveToGray8(w);
    TBeMaskCoeffArray coeffs;
    int32_t blockSize;
    ComputeBlockCoefficients(coeffs, blockSize, w,
                             static_cast<float>(Radius) * static_cast<float>(w.Width()) /
                                 static_cast<float>(Bitmap->Width()),
                             TBeBlockKind::Mean, TBeMaskInvert::No);
    CoefficientsToGrayBitmap(coeffs, w, blockSize, static_cast<float>(blockSize) * 3.2f, true);
    ResizeBitmap(w, Bitmap->Width(), Bitmap->Height());
    TakeWorking(w, Invert);
}

void TBEMask::FillHoles() {
    if (Width <= 0 || Height <= 0) return;
    // The background is every zero value connected to the border through zero values;
    // whatever it cannot reach is enclosed, whatever the outline's thickness or shape.
    std::vector<uint8_t> reached(static_cast<size_t>(Width) * static_cast<size_t>(Height), 0);
    std::deque<std::pair<int32_t, int32_t>> queue;
    auto visit = [&](int32_t x, int32_t y) {
        if (x < 0 || y < 0 || x >= Width || y >= Height) return;
        uint8_t& r = reached[static_cast<size_t>(y) * static_cast<size_t>(Width) + static_cast<size_t>(x)];
        // Pixels are marked when queued, not when taken out, so none enters the queue twice,
        // although corners and neighbours are visited repeatedly.
        if (r || Mask[static_cast<size_t>(y)][static_cast<size_t>(x)] != 0) return;
        r = 1;
        queue.emplace_back(x, y);
    };
    // All four borders are seeds, so a zero area that touches the edge anywhere counts as
    // background and stays empty.
    for (int32_t x = 0; x < Width; ++x) {
        visit(x, 0);
        visit(x, Height - 1);
    }
    for (int32_t y = 0; y < Height; ++y) {
        visit(0, y);
        visit(Width - 1, y);
    }
    while (!queue.empty()) {
        const auto [x, y] = queue.front();
        queue.pop_front();
        // Only the four side neighbours are followed, so background does not leak through a
        // diagonal gap: in a 3 × 3 mask with zeros at the centre and one corner, the centre is
        // still filled.
        visit(x - 1, y);
        visit(x + 1, y);
        visit(x, y - 1);
        visit(x, y + 1);
    }
    // The value of full weight depends on Depth: 1 for a mask of zeros and ones, 255 otherwise.
    const uint8_t full = Depth == 1 ? 1 : 255;
    for (int32_t y = 0; y < Height; ++y)
        for (int32_t x = 0; x < Width; ++x) {
            uint8_t& v = Mask[static_cast<size_t>(y)][static_cast<size_t>(x)];
            if (v == 0 && !reached[static_cast<size_t>(y) * static_cast<size_t>(Width) + static_cast<size_t>(x)])
                v = full;
        }
}

// Applying it twice restores the mask. With Depth 1 the values have to be 0 or 1, since a larger
// one would wrap round in the byte.
void TBEMask::Invert() {
    const uint8_t full = Depth == 1 ? 1 : 255;
    for (auto& row : Mask)
        for (auto& v : row) v = static_cast<uint8_t>(full - v);
}

void TBEMask::Blur(float Radius) {
    if (Width <= 0 || Height <= 0) return;
    TBitmap bitmap;
    SaveToGray8(bitmap);
    GaussianBlurBitmap(bitmap, Radius);
    // Copied back by hand rather than with LoadFromGray8, which would set Depth to 8 and clear the
    // rows first.
    for (int32_t y = 0; y < Height; ++y) std::copy_n(bitmap.ScanLine(y), Width, Mask[static_cast<size_t>(y)].begin());
}

// Mixes Source into Dest with the mask as a per-pixel weight scaled by Strength: where the mask is
// 0 the pixel keeps its value. Missing bitmaps, an empty mask or an unsupported Source format
// leave Dest unchanged.
void TBEMask::MergeThroughMask(TBitmap* Dest, const TBitmap* Source, TStrength255 Strength, TBeBlendMode Mode,
                               TBeMergeSource Relative) const {
    if (!Dest || !Source || Width <= 0 || Height <= 0) return;
    uint8_t pixelClass;
    ClassifyPixelFormat(pixelClass, Source);
    if (pixelClass == 4) return;
    if (Dest->PixelFormat() != Source->PixelFormat()) {
        // Only the colour formats can be reached from another format.
        if (pixelClass < 2) return;
        // From here both bitmaps have the same bytes per pixel, which lets one step size serve
        // both. The conversion remains even if the areas turn out not to overlap.
        ConvertPixelFormat(*Dest, Source->PixelFormat());
    }
    int32_t bytes, last;
    PixelFormatByteCounts(bytes, last, pixelClass, false);
    // The range lies inside Dest, the mask and Source wherever each is read.
    int32_t left = std::max(0, Left), top = std::max(0, Top);
    int32_t right = std::min(Dest->Width() - 1, Right), bottom = std::min(Dest->Height() - 1, Bottom);
    // Position in Dest of Source's first pixel: the mask's corner for MaskRelative, otherwise the
    // origin, meaning both pictures share coordinates.
    const int32_t sourceX = Relative == TBeMergeSource::MaskRelative ? Left : 0;
    const int32_t sourceY = Relative == TBeMergeSource::MaskRelative ? Top : 0;
    left = std::max(left, sourceX);
    top = std::max(top, sourceY);
    // With Dest 100 wide and a mask from 90 to 109, the range is 90 to 99; a mask-relative Source
    // 5 wide shortens it to 90 to 94.
    right = std::min(right, sourceX + Source->Width() - 1);
    bottom = std::min(bottom, sourceY + Source->Height() - 1);
    if (left > right || top > bottom) return;
    const int32_t s = Strength.Value;
    // Depends on the order of the enum: modes from HsvSaturation to NaturalColor need the whole
    // colour of a pixel, the others work on one byte at a time. A new mode has to be placed on the
    // matching side.
    const bool pixelMode = Mode >= TBeBlendMode::HsvSaturation && Mode <= TBeBlendMode::NaturalColor;
    const Tbitmapeditor editor;
    auto pack = [bytes](const uint8_t* p) {
        uint32_t v = 0;
        // The first byte goes into the lowest bits, which is the order the unpacking shifts below
        // expect.
        for (int32_t k = 0; k < bytes; ++k) v |= static_cast<uint32_t>(p[k]) << (8 * k);
        return static_cast<int32_t>(v);
    };
    // The byte-wise path is open only if the last byte to blend is also the pixel's last;
    // otherwise the remaining byte would be overwritten too.
    if (Mode == TBeBlendMode::Replace && last == bytes - 1) {
        // Every byte replaced in part: the share kept of each mask value looked up once, then
        // spread over the bytes of each pixel so that whole rows mix as plain bytes.
        uint8_t keepOf[256];
        // Share of Dest kept, out of 255: strength 51 and mask value 100 give (51 × 155 + 204 ×
        // 255) / 255 = 235. Strength 0 gives 255 for all mask values, so nothing changes. The
        // general path below repeats this formula and has to agree with it.
        for (int32_t v = 0; v < 256; ++v) keepOf[v] = static_cast<uint8_t>((s * (255 - v) + (255 - s) * 255) / 255);
        const int32_t count = (right - left + 1) * bytes;
        parallel_rows::ForEachBand(top, bottom + 1, count, true, [&](int64_t from, int64_t to) {
            // One buffer per band, reused for its rows; a shared one would be overwritten by other
            // threads.
            std::vector<uint8_t> keep(static_cast<size_t>(count));
            for (auto y = static_cast<int32_t>(from); y < to; ++y) {
                // Mask rows and columns count from the mask's own corner, so the clipped position
                // is shifted by Top and Left.
                const uint8_t* maskRow = Mask[static_cast<size_t>(y - Top)].data() + (left - Left);
                for (int32_t x = 0, i = 0; x <= right - left; ++x)
                    for (int32_t k = 0; k < bytes; ++k, ++i) keep[static_cast<size_t>(i)] = keepOf[maskRow[x]];
                MixKeepingBytes(Dest->ScanLine(y) + static_cast<size_t>(left) * bytes,
                                Source->ScanLine(y - sourceY) + static_cast<size_t>(left - sourceX) * bytes, keep.data(), count);
            }
        });
        return;
    }
    parallel_rows::ForEachBand(top, bottom + 1, static_cast<int64_t>(right - left + 1) * bytes * (pixelMode ? 16 : 1),
                               true, [&](int64_t from, int64_t to) {
        for (auto y = static_cast<int32_t>(from); y < to; ++y) {
            uint8_t* d = Dest->ScanLine(y) + static_cast<size_t>(left) * bytes;
            const uint8_t* src = Source->ScanLine(y - sourceY) + static_cast<size_t>(left - sourceX) * bytes;
            const auto& maskRow = Mask[static_cast<size_t>(y - Top)];
            for (int32_t x = left; x <= right; ++x, d += bytes, src += bytes) {
                const int32_t v = maskRow[static_cast<size_t>(x - Left)];
                const TBeKeep keep(static_cast<uint8_t>((s * (255 - v) + (255 - s) * 255) / 255));
                if (pixelMode) {
                    // The blend is asked for in full (keep 0), and the mask is applied afterwards
                    // by mixing the result into each byte with Replace. d is packed before the
                    // loop changes it, so the blend sees the pixel's original colour.
                    const int32_t r = editor.BlendPixelValues(pack(d), pack(src), TBeKeep(0), Mode, 3);
                    for (int32_t k = 0; k <= last; ++k)
                        d[k] = static_cast<uint8_t>(Tbitmapeditor::BlendChannelValue(
                            d[k], (r >> (8 * k)) & 0xFF, keep, TBeBlendMode::Replace));
                } else {
                    // Channel modes need no such detour: the blend takes mode and keep together,
                    // and bytes beyond last are left alone.
                    for (int32_t k = 0; k <= last; ++k)
                        d[k] = static_cast<uint8_t>(Tbitmapeditor::BlendChannelValue(d[k], src[k], keep, Mode));
                }
            }
        }
    });
}
