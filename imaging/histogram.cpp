#include "imaging/histogram.h"

#include <cstring>
#include <vector>

#include "imaging/color_ops.h"
#include "imaging/ie_bitmap.h"
#include "imaging/pixel_rows.h"
#include "imaging/rotate.h"
#include "platform/exception.h"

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
            for (int32_t x = 0; x < width; ++x) ++hist[row[2 * x + 1]];
            break;
        case ie32f:
            for (int32_t x = 0; x < width; ++x) {
                float v;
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
            a.UnpinScanline(y);
            if (!same) return false;
        }
    }
    if (a.HasAlphaChannel()) return IsSameImage(*a.GetAlphaChannel(), *b.GetAlphaChannel());
    return true;
}
