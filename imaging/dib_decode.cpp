#include "imaging/dib_decode.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "imaging/color_ops.h"
#include "imaging/dib_bitmap.h"
#include "imaging/ie_bitmap.h"
#include "imaging/quantizer.h"
#include "platform/arith.h"

namespace {

uint16_t ReadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t ReadU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

// ---- frame layouts ----

enum class TFrameKind { None, I420, YV12, YVU9, YUY2, UYVY, YVYU, IYU1, IYU2, Y41P, Y211, CLJR };

TFrameKind FrameKindOf(uint32_t fourCC) {
    switch (fourCC) {
    case MakeFourCC('I', '4', '2', '0'):
    case MakeFourCC('I', 'Y', 'U', 'V'): return TFrameKind::I420;
    case MakeFourCC('Y', 'V', '1', '2'): return TFrameKind::YV12;
    case MakeFourCC('Y', 'V', 'U', '9'): return TFrameKind::YVU9;
    case MakeFourCC('Y', 'U', 'Y', '2'):
    case MakeFourCC('Y', 'U', 'N', 'V'): return TFrameKind::YUY2;
    case MakeFourCC('U', 'Y', 'V', 'Y'):
    case MakeFourCC('U', 'Y', 'N', 'V'):
    case MakeFourCC('c', 'y', 'u', 'v'): return TFrameKind::UYVY;
    case MakeFourCC('Y', 'V', 'Y', 'U'): return TFrameKind::YVYU;
    case MakeFourCC('I', 'Y', 'U', '1'): return TFrameKind::IYU1;
    case MakeFourCC('I', 'Y', 'U', '2'): return TFrameKind::IYU2;
    case MakeFourCC('Y', '4', '1', 'P'): return TFrameKind::Y41P;
    case MakeFourCC('Y', '2', '1', '1'): return TFrameKind::Y211;
    case MakeFourCC('C', 'L', 'J', 'R'): return TFrameKind::CLJR;
    default: return TFrameKind::None;
    }
}

// Bytes of one row of a packed (non-planar) layout.
int64_t PackedRowBytes(TFrameKind kind, int64_t w) {
    switch (kind) {
    case TFrameKind::YUY2:
    case TFrameKind::UYVY:
    case TFrameKind::YVYU: return (w + 1) / 2 * 4;
    case TFrameKind::IYU1: return (w + 3) / 4 * 6;
    case TFrameKind::IYU2: return w * 3;
    case TFrameKind::Y41P: return (w + 7) / 8 * 12;
    case TFrameKind::Y211:
    case TFrameKind::CLJR: return (w + 3) / 4 * 4;
    default: return 0;
    }
}

int64_t FrameSize(TFrameKind kind, int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) return 0;
    const int64_t w = width, h = height;
    switch (kind) {
    case TFrameKind::None: return 0;
    case TFrameKind::I420:
    case TFrameKind::YV12: return w * h + 2 * ((w + 1) / 2) * ((h + 1) / 2);
    case TFrameKind::YVU9: return w * h + 2 * ((w + 3) / 4) * ((h + 3) / 4);
    default: return PackedRowBytes(kind, w) * h;
    }
}

// Calls put(x, y, u, v) for the pixels of one frame row: decode walks the frame rows and
// hands each picture row to rowFn(frameRow, destRow).
template <class RowFn>
bool ForEachFrameRow(int32_t width, int32_t height, bool bottomUp, TIEBaseBitmap& dest, RowFn rowFn) {
    if (dest.GetWidth() != width || dest.GetHeight() != height || dest.GetBitCount() != 24) return false;
    TIEAccessScope access(dest, AccessWrite);
    const int32_t rowLen = dest.GetRowLen();
    for (int32_t r = 0; r < height; ++r) {
        uint8_t* out = dest.GetScanline(bottomUp ? height - 1 - r : r);
        std::memset(out + static_cast<int64_t>(width) * 3, 0, static_cast<size_t>(rowLen - width * 3));
        rowFn(r, reinterpret_cast<TBGRTriple*>(out));
    }
    return true;
}

bool DecodePlanar(std::span<const uint8_t> frame, int32_t width, int32_t height, bool bottomUp, TIEBaseBitmap& dest,
                  int32_t step, bool uFirst) {
    const int64_t w = width, h = height;
    const int64_t cw = (w + step - 1) / step, ch = (h + step - 1) / step;
    if (width <= 0 || height <= 0 || static_cast<int64_t>(frame.size()) < w * h + 2 * cw * ch) return false;
    const uint8_t* luma = frame.data();
    const uint8_t* first = luma + w * h;
    const uint8_t* second = first + cw * ch;
    const uint8_t* uPlane = uFirst ? first : second;
    const uint8_t* vPlane = uFirst ? second : first;
    return ForEachFrameRow(width, height, bottomUp, dest, [&](int32_t r, TBGRTriple* out) {
        const uint8_t* y = luma + r * w;
        // The chroma row advances every step rows of the frame.
        const uint8_t* u = uPlane + (r / step) * cw;
        const uint8_t* v = vPlane + (r / step) * cw;
        for (int32_t x = 0; x < width; ++x) out[x] = YUVToRGB(y[x], u[x / step], v[x / step]);
    });
}

// Packed layouts: every group of groupPixels pixels takes groupBytes bytes; decodeGroup
// fills the pixels of one group (at most count of them).
template <class Group>
bool DecodePacked(std::span<const uint8_t> frame, int32_t width, int32_t height, bool bottomUp, TIEBaseBitmap& dest,
                  TFrameKind kind, int32_t groupPixels, int32_t groupBytes, Group decodeGroup) {
    const int64_t rowBytes = PackedRowBytes(kind, width);
    if (width <= 0 || height <= 0 || static_cast<int64_t>(frame.size()) < rowBytes * height) return false;
    return ForEachFrameRow(width, height, bottomUp, dest, [&](int32_t r, TBGRTriple* out) {
        const uint8_t* p = frame.data() + r * rowBytes;
        for (int32_t x = 0; x < width; x += groupPixels, p += groupBytes)
            decodeGroup(p, out + x, std::min(groupPixels, width - x));
    });
}

// ---- the DIB header ----

struct TDIBLayout {
    int32_t width = 0;
    int32_t height = 0;  // always positive
    bool topDown = false;
    int32_t bitCount = 0;
    uint32_t compression = 0;
    const uint8_t* table = nullptr;  // colour table entries of 4 bytes
    int64_t tableCount = 0;
    uint32_t masks[3] = {0, 0, 0};
    std::span<const uint8_t> pixels;
    int64_t rowLength = 0;  // source row length of the uncompressed layouts
    TFrameKind frame = TFrameKind::None;
};

// The largest run-length picture accepted: 16 Mpixels, plus 65536 pixels per byte of data
// (a blank page of 10000 x 14000 coded as line ends alone needs 28 KB, and is taken).
constexpr int64_t kRunLengthPixelsFree = int64_t{1} << 24;
constexpr int64_t kRunLengthPixelsPerByte = 65536;

bool ParseDIB(std::span<const uint8_t> dib, std::span<const uint8_t> bits, TDIBLayout& out) {
    if (dib.size() < 40) return false;
    const uint8_t* h = dib.data();
    const uint32_t biSize = ReadU32(h);
    if (biSize < 40 || biSize > dib.size()) return false;
    const int32_t biWidth = static_cast<int32_t>(ReadU32(h + 4));
    const int32_t biHeight = static_cast<int32_t>(ReadU32(h + 8));
    const int32_t bitCount = ReadU16(h + 14);
    const uint32_t compression = ReadU32(h + 16);
    const uint32_t clrUsed = ReadU32(h + 32);
    if (biWidth <= 0 || biHeight == 0 || biHeight == std::numeric_limits<int32_t>::min()) return false;

    out.width = biWidth;
    out.height = biHeight < 0 ? -biHeight : biHeight;
    out.topDown = biHeight < 0;
    out.bitCount = bitCount;
    out.compression = compression;

    int64_t offset = biSize;
    const bool rgbFamily = compression <= BI_BITFIELDS;
    if (rgbFamily) {
        switch (bitCount) {
        case 1: case 4: case 8: case 16: case 24: case 32: break;
        default: return false;
        }
        if (compression == BI_RLE8 && bitCount != 8) return false;
        if (compression == BI_RLE4 && bitCount != 4) return false;
        // Run-length data are always stored bottom-up.
        if ((compression == BI_RLE8 || compression == BI_RLE4) && out.topDown) return false;
        if (compression == BI_BITFIELDS && bitCount != 16 && bitCount != 32) return false;
    } else {
        out.frame = FrameKindOf(compression);
        if (out.frame == TFrameKind::None) return false;
    }

    // Bit masks: inside a version 4 or 5 header, else three double words after it.
    if (compression == BI_BITFIELDS) {
        const uint8_t* m = nullptr;
        if (biSize >= 52) {
            m = h + 40;
        } else {
            if (offset + 12 > static_cast<int64_t>(dib.size())) return false;
            m = h + offset;
            offset += 12;
        }
        for (int i = 0; i < 3; ++i) out.masks[i] = ReadU32(m + 4 * i);
    } else if (bitCount == 16) {
        out.masks[0] = 0x7C00, out.masks[1] = 0x03E0, out.masks[2] = 0x001F;
    } else if (bitCount == 32) {
        out.masks[0] = 0x00FF0000, out.masks[1] = 0x0000FF00, out.masks[2] = 0x000000FF;
    }

    // The colour table: biClrUsed entries, or the full table of the indexed depths when it
    // is 0. The deeper layouts may carry an optional table of biClrUsed entries too.
    int64_t entries = clrUsed;
    if (rgbFamily && bitCount <= 8 && entries == 0) entries = int64_t{1} << bitCount;
    if (entries * 4 > static_cast<int64_t>(dib.size()) - offset) return false;
    out.table = h + offset;
    out.tableCount = entries;
    offset += entries * 4;

    out.pixels = bits.empty() ? dib.subspan(static_cast<size_t>(offset)) : bits;

    if (out.frame != TFrameKind::None) {
        if (bitCount == 0) return false;
        return static_cast<int64_t>(out.pixels.size()) >= FrameSize(out.frame, out.width, out.height);
    }
    if (compression == BI_RLE8 || compression == BI_RLE4) {
        // The stream is checked while decoding, but its codes can stand for any size (an
        // early end of bitmap leaves the rest blank): a picture far larger than its data
        // could describe by runs and line ends is refused instead of being allocated.
        const int64_t pixels = static_cast<int64_t>(out.width) * out.height;
        return pixels <= kRunLengthPixelsFree + static_cast<int64_t>(out.pixels.size()) * kRunLengthPixelsPerByte;
    }
    out.rowLength = (static_cast<int64_t>(bitCount) * out.width + 31) / 32 * 4;
    const int64_t lastRow = (static_cast<int64_t>(bitCount) * out.width + 7) / 8;
    return static_cast<int64_t>(out.pixels.size()) >= out.rowLength * (out.height - 1) + lastRow;
}

TBGRTriple TableColor(const TDIBLayout& l, uint32_t index) {
    if (index >= l.tableCount) return TBGRTriple{};  // an index beyond the table shows black
    const uint8_t* e = l.table + static_cast<int64_t>(index) * 4;
    return TBGRTriple{e[0], e[1], e[2]};
}

// One channel out of a masked pixel, its field put into the top bits of the byte (a field
// of more than 8 bits keeps its top 8).
struct TMaskField {
    uint32_t mask = 0;
    int32_t shift = 0;
    int32_t width = 0;
    explicit TMaskField(uint32_t m) : mask(m) {
        if (m == 0) return;
        while (!((m >> shift) & 1)) ++shift;
        while (shift + width < 32 && ((m >> (shift + width)) & 1)) ++width;
    }
    uint8_t operator()(uint32_t pixel) const {
        if (width == 0) return 0;
        const uint32_t v = (pixel & mask) >> shift;
        return static_cast<uint8_t>(width >= 8 ? v >> (width - 8) : v << (8 - width));
    }
};

// ---- run-length layouts ----

// Walks a run-length stream. Each call of runs(...) reports either pixels (x, y, count,
// index provider) or nothing; the walk ends at the end-of-bitmap code or when all rows are
// done. False when the stream ends before either, or a code points outside the data.
template <class PutRun>
bool WalkRLE(const TDIBLayout& l, bool four, PutRun putRun) {
    const uint8_t* p = l.pixels.data();
    const uint8_t* end = p + l.pixels.size();
    int64_t x = 0, y = 0;  // y counts stored rows, 0 the bottom row
    while (y < l.height) {
        if (end - p < 2) return false;
        const uint8_t count = p[0], value = p[1];
        p += 2;
        if (count > 0) {
            putRun(x, y, count, [&](int32_t i) {
                return four ? static_cast<uint32_t>((i & 1) ? value & 15 : value >> 4) : static_cast<uint32_t>(value);
            });
            x += count;
            continue;
        }
        switch (value) {
        case 0:  // end of line
            x = 0, ++y;
            break;
        case 1:  // end of bitmap
            return true;
        case 2:  // delta
            if (end - p < 2) return false;
            x += p[0], y += p[1];
            p += 2;
            break;
        default: {  // absolute run of value pixels, padded to a 16-bit boundary
            const int64_t bytes = four ? (value + 1) / 2 : value;
            const int64_t padded = (bytes + 1) & ~int64_t{1};
            if (end - p < padded) return false;
            const uint8_t* data = p;
            putRun(x, y, value, [&](int32_t i) {
                return four ? static_cast<uint32_t>((i & 1) ? data[i / 2] & 15 : data[i / 2] >> 4)
                            : static_cast<uint32_t>(data[i]);
            });
            x += value;
            p += padded;
            break;
        }
        }
    }
    return true;
}

void DecodeRLE(const TDIBLayout& l, TIEBaseBitmap& dest) {
    const bool four = l.compression == BI_RLE4;
    const TBGRTriple background = TableColor(l, 0);
    std::vector<TBGRTriple> row(static_cast<size_t>(l.width), background);
    const int32_t rowLen = dest.GetRowLen();
    int64_t current = 0;  // stored row held in row
    // Rows are written once each, in order, so a write-only file-backed picture is filled
    // correctly; rows the stream skips keep the colour of index 0.
    auto flushTo = [&](int64_t y) {
        while (current < y && current < l.height) {
            uint8_t* out = dest.GetScanline(static_cast<int32_t>(l.height - 1 - current));
            std::memcpy(out, row.data(), static_cast<size_t>(l.width) * 3);
            std::memset(out + static_cast<int64_t>(l.width) * 3, 0, static_cast<size_t>(rowLen - l.width * 3));
            std::fill(row.begin(), row.end(), background);
            ++current;
        }
    };
    WalkRLE(l, four, [&](int64_t x, int64_t y, int32_t count, auto index) {
        flushTo(y);
        if (y >= l.height) return;
        for (int32_t i = 0; i < count && x + i < l.width; ++i) row[static_cast<size_t>(x + i)] = TableColor(l, index(i));
    });
    flushTo(l.height);
}

// ---- uncompressed layouts ----

void DecodeRow(const TDIBLayout& l, const uint8_t* src, uint8_t* out, bool invert1Bit,
               const TMaskField* fields) {
    const int32_t w = l.width;
    auto* px = reinterpret_cast<TBGRTriple*>(out);
    switch (l.bitCount) {
    case 1: {
        const int32_t bytes = (w + 7) / 8;
        if (invert1Bit)
            for (int32_t i = 0; i < bytes; ++i) out[i] = static_cast<uint8_t>(~src[i]);
        else
            std::memcpy(out, src, static_cast<size_t>(bytes));
        break;
    }
    case 4:
        for (int32_t x = 0; x < w; ++x) px[x] = TableColor(l, (x & 1) ? src[x / 2] & 15 : src[x / 2] >> 4);
        break;
    case 8:
        for (int32_t x = 0; x < w; ++x) px[x] = TableColor(l, src[x]);
        break;
    case 16:
        for (int32_t x = 0; x < w; ++x) {
            const uint32_t v = ReadU16(src + 2 * x);
            px[x] = TBGRTriple{fields[2](v), fields[1](v), fields[0](v)};
        }
        break;
    case 24: std::memcpy(out, src, static_cast<size_t>(w) * 3); break;
    case 32:
        if (l.masks[0] == 0x00FF0000 && l.masks[1] == 0x0000FF00 && l.masks[2] == 0x000000FF) {
            for (int32_t x = 0; x < w; ++x) px[x] = TBGRTriple{src[4 * x], src[4 * x + 1], src[4 * x + 2]};
        } else {
            for (int32_t x = 0; x < w; ++x) {
                const uint32_t v = ReadU32(src + 4 * x);
                px[x] = TBGRTriple{fields[2](v), fields[1](v), fields[0](v)};
            }
        }
        break;
    default: break;
    }
}

void DecodeUncompressed(const TDIBLayout& l, TIEBaseBitmap& dest) {
    // A 1-bit picture can only be black and white: a table that puts the brighter colour
    // first (white, black) means set bits are the dark ones.
    bool invert = false;
    if (l.bitCount == 1 && l.tableCount >= 2)
        invert = RGBToGrayLevel(TableColor(l, 0)) > RGBToGrayLevel(TableColor(l, 1));
    const TMaskField fields[3] = {TMaskField(l.masks[0]), TMaskField(l.masks[1]), TMaskField(l.masks[2])};
    const int32_t rowLen = dest.GetRowLen();
    const int64_t used = l.bitCount == 1 ? (l.width + 7) / 8 : static_cast<int64_t>(l.width) * 3;
    for (int32_t y = 0; y < l.height; ++y) {
        const int64_t stored = l.topDown ? y : l.height - 1 - y;
        uint8_t* out = dest.GetScanline(y);
        DecodeRow(l, l.pixels.data() + stored * l.rowLength, out, invert, fields);
        std::memset(out + used, 0, static_cast<size_t>(rowLen - used));
    }
}

bool DecodeFrame(const TDIBLayout& l, TIEBaseBitmap& dest) {
    // Frames run top-down when the height is positive, except Y41P and cyuv, which are
    // stored bottom-up; a negative height reverses either.
    const bool storedBottomUp = l.compression == MakeFourCC('Y', '4', '1', 'P') ||
                                l.compression == MakeFourCC('c', 'y', 'u', 'v');
    const bool bottomUp = storedBottomUp != l.topDown;
    switch (l.frame) {
    case TFrameKind::I420: return DecodeI420(l.pixels, l.width, l.height, bottomUp, dest);
    case TFrameKind::YV12: return DecodeYV12(l.pixels, l.width, l.height, bottomUp, dest);
    case TFrameKind::YVU9: return DecodeYVU9(l.pixels, l.width, l.height, bottomUp, dest);
    case TFrameKind::YUY2: return DecodeYUY2(l.pixels, l.width, l.height, bottomUp, dest);
    case TFrameKind::UYVY: return DecodeUYVY(l.pixels, l.width, l.height, bottomUp, dest);
    case TFrameKind::YVYU: return DecodeYVYU(l.pixels, l.width, l.height, bottomUp, dest);
    case TFrameKind::IYU1: return DecodeIYU1(l.pixels, l.width, l.height, bottomUp, dest);
    case TFrameKind::IYU2: return DecodeIYU2(l.pixels, l.width, l.height, bottomUp, dest);
    case TFrameKind::Y41P: return DecodeY41P(l.pixels, l.width, l.height, bottomUp, dest);
    case TFrameKind::Y211: return DecodeY211(l.pixels, l.width, l.height, bottomUp, dest);
    case TFrameKind::CLJR: return DecodeCLJR(l.pixels, l.width, l.height, bottomUp, dest);
    case TFrameKind::None: break;
    }
    return false;
}

}  // namespace

TBGRTriple YUVToRGB(int32_t y, int32_t u, int32_t v) {
    const double d = (y - 16) * 1.164;
    const int32_t b = Round(d + 2.018 * (u - 128));
    const int32_t g = Round(d - 0.813 * (v - 128) - 0.391 * (u - 128));
    const int32_t r = Round(d + 1.596 * (v - 128));
    return TBGRTriple{ClampToByte(b), ClampToByte(g), ClampToByte(r)};
}

int64_t FourCCFrameSize(uint32_t fourCC, int32_t width, int32_t height) {
    return FrameSize(FrameKindOf(fourCC), width, height);
}

bool DecodeI420(std::span<const uint8_t> frame, int32_t width, int32_t height, bool bottomUp, TIEBaseBitmap& dest) {
    return DecodePlanar(frame, width, height, bottomUp, dest, 2, true);
}

bool DecodeYV12(std::span<const uint8_t> frame, int32_t width, int32_t height, bool bottomUp, TIEBaseBitmap& dest) {
    return DecodePlanar(frame, width, height, bottomUp, dest, 2, false);
}

bool DecodeYVU9(std::span<const uint8_t> frame, int32_t width, int32_t height, bool bottomUp, TIEBaseBitmap& dest) {
    return DecodePlanar(frame, width, height, bottomUp, dest, 4, false);
}

bool DecodeYUY2(std::span<const uint8_t> frame, int32_t width, int32_t height, bool bottomUp, TIEBaseBitmap& dest) {
    return DecodePacked(frame, width, height, bottomUp, dest, TFrameKind::YUY2, 2, 4,
                        [](const uint8_t* p, TBGRTriple* out, int32_t n) {
                            out[0] = YUVToRGB(p[0], p[1], p[3]);
                            if (n > 1) out[1] = YUVToRGB(p[2], p[1], p[3]);
                        });
}

bool DecodeUYVY(std::span<const uint8_t> frame, int32_t width, int32_t height, bool bottomUp, TIEBaseBitmap& dest) {
    return DecodePacked(frame, width, height, bottomUp, dest, TFrameKind::UYVY, 2, 4,
                        [](const uint8_t* p, TBGRTriple* out, int32_t n) {
                            out[0] = YUVToRGB(p[1], p[0], p[2]);
                            if (n > 1) out[1] = YUVToRGB(p[3], p[0], p[2]);
                        });
}

bool DecodeYVYU(std::span<const uint8_t> frame, int32_t width, int32_t height, bool bottomUp, TIEBaseBitmap& dest) {
    return DecodePacked(frame, width, height, bottomUp, dest, TFrameKind::YVYU, 2, 4,
                        [](const uint8_t* p, TBGRTriple* out, int32_t n) {
                            out[0] = YUVToRGB(p[0], p[3], p[1]);
                            if (n > 1) out[1] = YUVToRGB(p[2], p[3], p[1]);
                        });
}

bool DecodeIYU1(std::span<const uint8_t> frame, int32_t width, int32_t height, bool bottomUp, TIEBaseBitmap& dest) {
    // U Y0 Y1 V Y2 Y3
    return DecodePacked(frame, width, height, bottomUp, dest, TFrameKind::IYU1, 4, 6,
                        [](const uint8_t* p, TBGRTriple* out, int32_t n) {
                            const uint8_t luma[4] = {p[1], p[2], p[4], p[5]};
                            for (int32_t i = 0; i < n; ++i) out[i] = YUVToRGB(luma[i], p[0], p[3]);
                        });
}

bool DecodeIYU2(std::span<const uint8_t> frame, int32_t width, int32_t height, bool bottomUp, TIEBaseBitmap& dest) {
    return DecodePacked(frame, width, height, bottomUp, dest, TFrameKind::IYU2, 1, 3,
                        [](const uint8_t* p, TBGRTriple* out, int32_t) { out[0] = YUVToRGB(p[1], p[0], p[2]); });
}

bool DecodeY41P(std::span<const uint8_t> frame, int32_t width, int32_t height, bool bottomUp, TIEBaseBitmap& dest) {
    // U0 Y0 V0 Y1 U4 Y2 V4 Y3 Y4 Y5 Y6 Y7
    return DecodePacked(frame, width, height, bottomUp, dest, TFrameKind::Y41P, 8, 12,
                        [](const uint8_t* p, TBGRTriple* out, int32_t n) {
                            const uint8_t luma[8] = {p[1], p[3], p[5], p[7], p[8], p[9], p[10], p[11]};
                            for (int32_t i = 0; i < n; ++i)
                                out[i] = i < 4 ? YUVToRGB(luma[i], p[0], p[2]) : YUVToRGB(luma[i], p[4], p[6]);
                        });
}

bool DecodeY211(std::span<const uint8_t> frame, int32_t width, int32_t height, bool bottomUp, TIEBaseBitmap& dest) {
    // Y0 U Y2 V: Y0 serves pixels 0 and 1, Y2 pixels 2 and 3.
    return DecodePacked(frame, width, height, bottomUp, dest, TFrameKind::Y211, 4, 4,
                        [](const uint8_t* p, TBGRTriple* out, int32_t n) {
                            for (int32_t i = 0; i < n; ++i) out[i] = YUVToRGB(i < 2 ? p[0] : p[2], p[1], p[3]);
                        });
}

bool DecodeCLJR(std::span<const uint8_t> frame, int32_t width, int32_t height, bool bottomUp, TIEBaseBitmap& dest) {
    // One little-endian word per four pixels: V in bits 0-5, U in 6-11, the lumas in 12-16,
    // 17-21, 22-26 and 27-31. The 5 and 6-bit fields are widened to 8 bits by repeating their
    // top bits, so that full scale stays full scale.
    return DecodePacked(frame, width, height, bottomUp, dest, TFrameKind::CLJR, 4, 4,
                        [](const uint8_t* p, TBGRTriple* out, int32_t n) {
                            const uint32_t word = ReadU32(p);
                            const uint32_t v6 = word & 63, u6 = (word >> 6) & 63;
                            const int32_t v = static_cast<int32_t>((v6 << 2) | (v6 >> 4));
                            const int32_t u = static_cast<int32_t>((u6 << 2) | (u6 >> 4));
                            for (int32_t i = 0; i < n; ++i) {
                                const uint32_t y5 = (word >> (12 + 5 * i)) & 31;
                                out[i] = YUVToRGB(static_cast<int32_t>((y5 << 3) | (y5 >> 2)), u, v);
                            }
                        });
}

int32_t DecodePackedDIB(std::span<const uint8_t> dib, TIEBaseBitmap& dest, std::span<const uint8_t> bits) {
    TDIBLayout l;
    if (!ParseDIB(dib, bits, l)) return 0;
    const bool rle = l.frame == TFrameKind::None && (l.compression == BI_RLE8 || l.compression == BI_RLE4);
    // A run-length stream is walked once without writing, so that a broken one is refused
    // before the picture is touched.
    if (rle && !WalkRLE(l, l.compression == BI_RLE4, [](int64_t, int64_t, int32_t, auto) {})) return 0;
    const bool oneBit = l.frame == TFrameKind::None && l.bitCount == 1;
    if (!dest.Allocate(l.width, l.height, oneBit ? ie1g : ie24RGB)) return 0;
    if (dest.GetWidth() != l.width || dest.GetHeight() != l.height) return 0;
    TIEAccessScope access(dest, AccessWrite);
    if (l.frame != TFrameKind::None) {
        if (!DecodeFrame(l, dest)) return 0;
    } else if (rle) {
        DecodeRLE(l, dest);
    } else {
        DecodeUncompressed(l, dest);
    }
    return l.bitCount;
}

int32_t PackedDIBToIEBitmap(std::span<const uint8_t> dib, TIEBitmap* bitmap, std::span<const uint8_t> bits) {
    if (!bitmap) return 0;
    TDIBLayout probe;
    if (!ParseDIB(dib, bits, probe)) return 0;
    // Decoding into a fresh picture keeps the caller's one intact when the block turns out
    // to be unusable half-way (a broken run-length stream, no memory).
    TIEBitmap decoded;
    decoded.SetFileThreshold(bitmap->FileThreshold());
    const int32_t result = DecodePackedDIB(dib, decoded, bits);
    if (result == 0) return 0;
    if (bitmap->Location() == ieTBitmap) {
        bitmap->Assign(&decoded);
    } else {
        decoded.SetDitherMode(bitmap->DitherMode());
        decoded.MoveStorageTo(*bitmap);
    }
    bitmap->RemoveAlphaChannel(false, 0);
    return result;
}

int32_t ConvertRowBitDepth(const uint8_t* source, uint8_t* dest, int32_t sourceBits, TIEQuantizer* quantizer,
                           std::span<const TBGRTriple> palette, int32_t count, int32_t destBits) {
    int32_t result = 0;
    switch (destBits) {
    case 1: result = (count + 7) / 8; break;
    case 4: result = (count + 1) / 2; break;
    case 8: result = count; break;
    case 24: result = count * 3; break;
    default: return 0;
    }
    if (count <= 0 || !source || !dest) return result;
    auto colour = [&](uint32_t index) { return index < palette.size() ? palette[index] : TBGRTriple{}; };
    auto bit = [&](int32_t i) { return (source[i >> 3] >> (7 - (i & 7))) & 1; };
    auto nibble = [&](int32_t i) { return (i & 1) ? source[i >> 1] & 15 : source[i >> 1] >> 4; };
    auto* out24 = reinterpret_cast<TBGRTriple*>(dest);
    const auto* in24 = reinterpret_cast<const TBGRTriple*>(source);
    const int32_t pair = sourceBits * 100 + destBits;
    switch (pair) {
    case 101: std::memcpy(dest, source, static_cast<size_t>(result)); break;
    case 104:
        for (int32_t i = 0; i < count; ++i) dest[i >> 1] |= static_cast<uint8_t>(bit(i) << ((i & 1) ? 0 : 4));
        break;
    case 108:
        for (int32_t i = 0; i < count; ++i) dest[i] = static_cast<uint8_t>(bit(i));
        break;
    case 124:
        for (int32_t i = 0; i < count; ++i) out24[i] = colour(bit(i));
        break;
    case 404: std::memcpy(dest, source, static_cast<size_t>(result)); break;
    case 408:
        for (int32_t i = 0; i < count; ++i) dest[i] = static_cast<uint8_t>(nibble(i));
        break;
    case 424:
        for (int32_t i = 0; i < count; ++i) out24[i] = colour(static_cast<uint32_t>(nibble(i)));
        break;
    case 801:
        std::memset(dest, 0, static_cast<size_t>(result));
        for (int32_t i = 0; i < count; ++i) dest[i >> 3] |= static_cast<uint8_t>((source[i] & 1) << (7 - (i & 7)));
        break;
    case 808: std::memcpy(dest, source, static_cast<size_t>(result)); break;
    case 824:
        for (int32_t i = 0; i < count; ++i) out24[i] = colour(source[i]);
        break;
    case 2404:
        if (!quantizer) break;
        for (int32_t i = 0; i < count; ++i) {
            const int32_t index = std::max(quantizer->IndexOfColor(in24[i]), 0) & 15;
            dest[i >> 1] |= static_cast<uint8_t>((i & 1) ? index : index << 4);
        }
        break;
    case 2408:
        if (!quantizer) break;
        for (int32_t i = 0; i < count; ++i) dest[i] = static_cast<uint8_t>(std::max(quantizer->IndexOfColor(in24[i]), 0));
        break;
    case 2424: std::memcpy(dest, source, static_cast<size_t>(result)); break;
    case 3224:
        for (int32_t i = 0; i < count; ++i) out24[i] = TBGRTriple{source[4 * i], source[4 * i + 1], source[4 * i + 2]};
        break;
    default: break;
    }
    return result;
}
