/*
 * Takes measurements from the rows of a picture: means, histograms, colour counts, equality and a
 * split into two colours. Functions that accept many formats decode a row into a line of BGR
 * triples before looking at it, while the area functions read ie24RGB rows directly and clip their
 * rectangle first. Pixel rows are read under a read access scope. The TImvoraProc methods at the
 * end prepare the image, fetch the selection and pass it to the area functions.
 */
#include "imaging/histogram.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "imaging/color_hash.h"
#include "imaging/color_ops.h"
#include "imaging/ie_bitmap.h"
#include "imaging/ie_mask.h"
#include "imaging/imvora_proc.h"
#include "imaging/pixel_rows.h"
#include "imaging/rotate.h"
#include "platform/arith.h"
#include "platform/exception.h"

// Both divisions round down, so the result can lie below the true mean: a row with reds 1, 1, 0
// sums to 2 and contributes 2 / 3 = 0. The results start at 128, which is what the early return
// hands back.
void ComputeRGBMeans(TIEBitmap& bitmap, int32_t& r, int32_t& g, int32_t& b) {
    r = g = b = 128;
    const int32_t width = bitmap.Width(), height = bitmap.Height();
    const TIEPixelKind kind = bitmap.PixelFormat();
    // An empty picture has no mean; the neutral middle level serves the threshold callers.
    if (bitmap.IsEmpty() || kind == ieNoPixels) return;
    try {
        TIEAccessScope readOnly(bitmap, AccessRead);
        std::vector<TBGRTriple> line(static_cast<size_t>(width));
        int64_t sumR = 0, sumG = 0, sumB = 0;
        for (int32_t y = 0; y < height; ++y) {
            DecodeRowToBGR(kind, bitmap.GetScanline(y), line.data(), 0, width, bitmap.Palette(), bitmap.PaletteLength());
            int64_t rowR = 0, rowG = 0, rowB = 0;
            for (const TBGRTriple& c : line) {
                rowR += c.rgbtRed;
                rowG += c.rgbtGreen;
                rowB += c.rgbtBlue;
            }
            sumR += rowR / width;
            sumG += rowG / width;
            sumB += rowB / width;
        }
        r = static_cast<int32_t>(sumR / height);
        g = static_cast<int32_t>(sumG / height);
        b = static_cast<int32_t>(sumB / height);
    } catch (const Exception&) {
        // A row of a file-backed picture that cannot be read: the middle level, as for an
        // empty picture.
        r = g = b = 128;
    }
}

void ComputeGrayHistogram(TIEBitmap& bitmap, TIEGrayHistogram& hist) {
    hist.fill(0);
    const int32_t width = bitmap.Width(), height = bitmap.Height();
    const TIEPixelKind kind = bitmap.PixelFormat();
    if (bitmap.IsEmpty() || kind == ieNoPixels) return;
    TIEAccessScope readOnly(bitmap, AccessRead);
    // Sized for one full row and reused; the default branch below is the one that fills it.
    std::vector<TBGRTriple> line(static_cast<size_t>(width));
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = bitmap.GetScanline(y);
        switch (kind) {
        case ie1g:
            for (int32_t x = 0; x < width; ++x) ++hist[GetBitAt(row, x) ? 1 : 0];
            break;
        case ie8g:
            for (int32_t x = 0; x < width; ++x) ++hist[row[x]];
            break;
        case ie16gray:
            // Samples are stored low byte first, so byte 2 * x + 1 is the high one: 0x80FF is
            // counted in entry 128.
            for (int32_t x = 0; x < width; ++x) ++hist[row[2 * x + 1]];
            break;
        case ie32f:
            for (int32_t x = 0; x < width; ++x) {
                float v;
                // Copied out rather than read through a float pointer, because the row is a plain
                // byte buffer.
                std::memcpy(&v, row + 4 * static_cast<int64_t>(x), 4);
                ++hist[FloatToByteLevel(v)];
            }
            break;
        default:
            DecodeRowToBGR(kind, row, line.data(), 0, width, bitmap.Palette(), bitmap.PaletteLength());
            for (const TBGRTriple& c : line) ++hist[static_cast<size_t>(ClampToByte(RGBToGrayLevel(c)))];
            break;
        }
    }
}

// The cheap tests on size, format, row length and alpha come before any row is read. The alpha
// channels are compared by a recursive call, after the access scopes of the main pictures have
// closed.
bool IsSameImage(TIEBitmap& a, TIEBitmap& b) {
    if (&a == &b) return true;
    if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
    // Rows of another format or layout are not the same picture, and comparing A's row
    // length over B's shorter rows would read past them.
    if (a.PixelFormat() != b.PixelFormat() || a.RowLength() != b.RowLength()) return false;
    if (a.HasAlphaChannel() != b.HasAlphaChannel()) return false;
    {
        TIEAccessScope readA(a, AccessRead);
        TIEAccessScope readB(b, AccessRead);
        const size_t bytes = static_cast<size_t>(a.RowLength());
        for (int32_t y = 0; y < a.Height(); ++y) {
            // Both pictures may keep their rows in files: hold A's row while B's is read.
            const uint8_t* rowA = a.PinScanline(y);
            const bool same = std::memcmp(rowA, b.GetScanline(y), bytes) == 0;
            // Unpinned before the result is tested, so that the early return leaves no row of A
            // pinned.
            a.UnpinScanline(y);
            if (!same) return false;
        }
    }
    if (a.HasAlphaChannel()) return IsSameImage(*a.GetAlphaChannel(), *b.GetAlphaChannel());
    return true;
}

void ComputeHistogram(TIEBitmap& bitmap, TIEHistogram& hist, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                      const TIEMask* mask) {
    if (bitmap.PixelFormat() != ie24RGB) return;
    // Cleared before the area is tested, so an area that lies outside the picture gives a
    // histogram of zeros.
    hist.fill(TIEHistogramEntry{});
    // Clipping keeps row[x] inside the row: on a picture 10 wide, x from -5 to 20 becomes 0 to 10.
    // The upper bounds are exclusive.
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    x2 = std::min(x2, bitmap.Width());
    y2 = std::min(y2, bitmap.Height());
    if (x2 <= x1 || y2 <= y1) return;
    const bool masked = mask != nullptr && !mask->IsEmpty();
    const int32_t wr = GrayWeightRed, wg = GrayWeightGreen, wb = GrayWeightBlue;
    TIEAccessScope readOnly(bitmap, AccessRead);
    for (int32_t y = y1; y < y2; ++y) {
        const TBGRTriple* row = reinterpret_cast<const TBGRTriple*>(bitmap.GetScanline(y));
        for (int32_t x = x1; x < x2; ++x) {
            if (masked && !mask->IsPointInside(x, y)) continue;
            const TBGRTriple c = row[x];
            ++hist[c.rgbtRed].R;
            ++hist[c.rgbtGreen].G;
            ++hist[c.rgbtBlue].B;
            // The weights are percentages, hence the division by 100, which rounds down. The clamp
            // keeps the index inside the 256 entries.
            ++hist[ClampToByte((c.rgbtRed * wr + c.rgbtGreen * wg + c.rgbtBlue * wb) / 100)].Gray;
        }
    }
}

// An area that is empty after clipping runs no loop and adds nothing to the hash.
int32_t CountColorsInArea(TIEBitmap& bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    if (bitmap.PixelFormat() != ie24RGB) return 0;
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    x2 = std::min(x2, bitmap.Width());
    y2 = std::min(y2, bitmap.Height());
    THash1 hash(13);
    TIEAccessScope readOnly(bitmap, AccessRead);
    for (int32_t y = y1; y < y2; ++y) {
        const TBGRTriple* row = reinterpret_cast<const TBGRTriple*>(bitmap.GetScanline(y));
        for (int32_t x = x1; x < x2; ++x) {
            const TBGRTriple c = row[x];
            // Each channel gets its own byte of the key, so different colours have different keys:
            // red 255, green 128, blue 0 gives 0xFF8000.
            hash.AddValue(static_cast<uint32_t>(c.rgbtRed) << 16 | static_cast<uint32_t>(c.rgbtGreen) << 8 | c.rgbtBlue);
        }
    }
    return hash.Count();
}

// Builds the 1-bit picture while it is still counting colours, so one pass is enough; a wrong
// count throws the result away. color0 and color1 may be written even when nullptr is returned, so
// they mean something only together with a result.
std::unique_ptr<TIEBitmap> ExtractTwoColorBitmap(TIEBitmap& bitmap, TBGRTriple& color0, TBGRTriple& color1) {
    const TIEPixelKind kind = bitmap.PixelFormat();
    const int32_t width = bitmap.Width(), height = bitmap.Height();
    if (bitmap.IsEmpty() || kind == ieNoPixels) return nullptr;
    auto result = std::make_unique<TIEBitmap>(width, height, ie1g);
    if (result->IsEmpty()) return nullptr;
    THash1 hash(13);
    std::vector<TBGRTriple> line(static_cast<size_t>(width));
    {
        TIEAccessScope readOnly(bitmap, AccessRead);
        TIEAccessScope writeOnly(*result, AccessWrite);
        const size_t rowBytes = static_cast<size_t>(result->RowLength());
        for (int32_t y = 0; y < height && hash.Count() <= 2; ++y) {
            DecodeRowToBGR(kind, bitmap.GetScanline(y), line.data(), 0, width, bitmap.Palette(), bitmap.PaletteLength());
            uint8_t* out = result->GetScanline(y);
            // Bits are only ever set below, so each output row has to start out clear.
            std::memset(out, 0, rowBytes);
            for (int32_t x = 0; x < width; ++x) {
                const TBGRTriple c = line[static_cast<size_t>(x)];
                const uint32_t packed =
                    static_cast<uint32_t>(c.rgbtRed) << 16 | static_cast<uint32_t>(c.rgbtGreen) << 8 | c.rgbtBlue;
                // The first new colour goes to color0 and later ones to color1. A third colour
                // overwrites color1, which does no harm because the count then rejects the
                // picture.
                if (hash.AddValue(packed)) (hash.Count() == 1 ? color0 : color1) = c;
                // color0 is known by now, as the very first pixel has just stored it. Each pixel
                // that differs from it gets a set bit.
                if (!(c == color0)) SetBitAt(out, x, true);
            }
        }
    }
    if (hash.Count() != 2) return nullptr;
    const auto level = [](const TBGRTriple& c) {
        return Round((c.rgbtRed * 21 + c.rgbtGreen * 71 + c.rgbtBlue * 8) / 100.0L);
    };
    // Puts the darker colour on the clear bits. If white is found first and black second, the
    // levels are 255 and 0, so bits and colours are both exchanged; doing one without the other
    // would swap the picture's colours.
    if (level(color1) < level(color0)) {
        InvertBitmapBits(*result);
        std::swap(color0, color1);
    }
    result->SetFull(false);
    return result;
}

// ---------------------------------------------------------------------------------------
// Measurements of the processing component

void TImvoraProc::GetHistogram(TIEHistogram& hist) {
    if (!PrepareImage({ie24RGB})) return;
    int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0, polyCount = 0;
    TIEMask* mask = nullptr;
    const TPoint* polyPoints = nullptr;
    GetSelectionArea(x1, y1, x2, y2, mask, polyPoints, polyCount);
    ComputeHistogram(*IEBitmap(), hist, x1, y1, x2, y2, mask);
}

int32_t TImvoraProc::CountImageColors() {
    if (!PrepareImage({})) return 0;
    TIEBitmap& image = *IEBitmap();
    // Answered from the format without reading a pixel, so a 1-bit picture filled with a single
    // colour also gives 2.
    if (image.PixelFormat() == ie1g) return 2;
    if (image.PixelFormat() != ie24RGB) return 0;
    int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0, polyCount = 0;
    TIEMask* mask = nullptr;
    const TPoint* polyPoints = nullptr;
    GetSelectionArea(x1, y1, x2, y2, mask, polyPoints, polyCount);
    return CountColorsInArea(image, x1, y1, x2, y2);
}
