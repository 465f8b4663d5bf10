#include "codecs/tiff/tiff_strips.h"

#include <sys/mman.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <span>
#include <thread>
#include <vector>

#include "codecs/row_span.h"
#include "codecs/tiff/ccitt.h"
#include "codecs/tiff/tiff_directory.h"
#include "imaging/ie_bitmap.h"
#include "imaging/ie_mask.h"
#include "imaging/parallel_rows.h"
#include "io/codec_progress.h"
#include "io/icc.h"
#include "io/io_params.h"
#include "io/jpeg_codec.h"
#include "io/mem_stream.h"
#include "io/picture_size.h"
#include "platform/streams.h"

namespace {

// Uncompressed strips are read this many bytes at a time, so that a page stored as one
// strip never needs a second whole-page buffer.
constexpr int64_t kUncompressedChunk = int64_t{1} << 20;
// Blocks stored one after the other are read from the stream this many bytes at a time.
constexpr int64_t kReadWindow = int64_t{1} << 20;
// More samples per pixel than any layout uses with its extra samples.
constexpr int32_t kMaxSamples = 64;

enum class TLayout {
    Unknown,
    Rgb8,          // RGB with optional alpha and extra samples
    Rgb16,
    Rgb555,        // one 16-bit sample of 5-5-5 RGB
    PaletteAlpha,  // index and alpha
    Palette,
    Gray,  // 2, 4, 7 or 8 bits
    GrayAlpha,
    Gray16,
    Bilevel,
    Cmyk8,
    Cmyk16,
    Lab8,
    YCbCr,  // subsampled in blocks of h x v pixels
};

bool ValidSubsampling(int32_t s) { return s == 1 || s == 2 || s == 4; }

TLayout LayoutOf(const TTIFFVars& v) {
    const int32_t r = v.Photometric, s = v.SamplesPerPixel, b = v.BitsPerSample;
    if (r == 2 && s >= 3 && b == 8) return TLayout::Rgb8;
    if (r == 2 && s >= 3 && b == 16) return TLayout::Rgb16;
    if (r == 2 && s == 1 && b == 16) return TLayout::Rgb555;
    if (r == 3 && s == 2 && b == 8) return TLayout::PaletteAlpha;
    if (r == 3 && s == 1 && b >= 1 && b <= 8) return TLayout::Palette;
    if (r <= 1 && s == 1 && (b == 8 || b == 4 || b == 2 || b == 7)) return TLayout::Gray;
    if (r <= 1 && s == 2 && b == 8) return TLayout::GrayAlpha;
    if (r <= 1 && s == 1 && b == 16) return TLayout::Gray16;
    if (r <= 1 && s == 1 && b == 1) return TLayout::Bilevel;
    if (r == 5 && s >= 4 && b == 8) return TLayout::Cmyk8;
    if (r == 5 && s >= 4 && b == 16) return TLayout::Cmyk16;
    if (r == 8 && s == 3 && b == 8) return TLayout::Lab8;
    if (r == 6 && s == 3 && b == 8 && ValidSubsampling(v.YCbCrSubsamplingH) && ValidSubsampling(v.YCbCrSubsamplingV))
        return TLayout::YCbCr;
    return TLayout::Unknown;
}

bool IsFax(int32_t compression) { return compression >= 2 && compression <= 4; }
bool IsDeflate(int32_t compression) { return compression == 8 || compression == 32946; }

uint8_t ReverseBits(uint8_t b) {
    b = static_cast<uint8_t>((b & 0xF0) >> 4 | (b & 0x0F) << 4);
    b = static_cast<uint8_t>((b & 0xCC) >> 2 | (b & 0x33) << 2);
    return static_cast<uint8_t>((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

// Bytes of one coded row of pixels samples, bits each: ceil(samples x pixels x bits / 8).
int64_t RowBytes(int64_t samples, int64_t pixels, int64_t bits) { return (samples * pixels * bits + 7) / 8; }

// The bytes of a strip or tile, cut to what the stream holds: a count of 0 runs to the end
// of the stream; an offset outside the stream gives nothing.
std::vector<uint8_t> ReadBlock(const TTIFFDirectory& directory, int64_t offset, int64_t count, int64_t limit = -1) {
    std::vector<uint8_t> bytes;
    if (directory.Stream == nullptr || offset < 0) return bytes;
    const int64_t available = directory.Stream->Size() - directory.Base - offset;
    if (available <= 0) return bytes;
    if (count <= 0 || count > available) count = available;
    if (limit >= 0) count = std::min(count, limit);
    bytes.resize(static_cast<size_t>(count));
    if (!directory.ReadAt(offset, bytes.data(), count)) bytes.clear();
    return bytes;
}

// The strips or tiles of a page, cut as ReadBlock cuts them. The stream's size is asked
// once, and a block that starts where the previous one ended is read with the blocks after
// it in one window: pages of many small strips stored in order then cost few reads.
class TBlockSource {
public:
    explicit TBlockSource(const TTIFFDirectory& directory) : fDirectory(directory) {
        if (directory.Stream != nullptr) fEnd = directory.Stream->Size() - directory.Base;
    }

    // The block's bytes, valid until the next call.
    std::span<const uint8_t> Read(int64_t offset, int64_t count, int64_t limit) {
        if (fDirectory.Stream == nullptr || offset < 0) return {};
        const int64_t available = fEnd - offset;
        if (available <= 0) return {};
        if (count <= 0 || count > available) count = available;
        if (limit >= 0) count = std::min(count, limit);
        const bool sequential = offset == fNext;
        fNext = offset + count;
        if (offset < fStart || offset + count > fStart + fLength) {
            const int64_t want = sequential ? std::min(std::max(count, kReadWindow), available) : count;
            if (want > fCapacity) {
                fWindow.reset(new uint8_t[static_cast<size_t>(want)]);
                fCapacity = want;
            }
            fStart = offset;
            fLength = fDirectory.ReadAt(offset, fWindow.get(), want) ? want : 0;
            if (fLength == 0) return {};
        }
        return {fWindow.get() + (offset - fStart), static_cast<size_t>(count)};
    }

private:
    const TTIFFDirectory& fDirectory;
    int64_t fEnd = 0;
    std::unique_ptr<uint8_t[]> fWindow;
    int64_t fCapacity = 0;
    int64_t fStart = 0;
    int64_t fLength = 0;
    int64_t fNext = -1;
};

// One strip's (or one plane's) coded bytes and the state of their decompression, row after row.
class TRowDecoder {
public:
    TRowDecoder(const TTIFFVars& vars, std::span<const uint8_t> data, int64_t rowLength, int32_t pixels, int32_t rows)
        : fVars(vars), fData(data), fRowLength(rowLength), fPixels(pixels), fRows(rows) {
        fRow.resize(static_cast<size_t>(rowLength));
        // A reversed fill order is undone on a copy of the whole strip once, for the codings
        // that read bytes.
        if (vars.FillOrder == 2 && (vars.Compression == 1 || vars.Compression == 32773)) {
            fReversed.resize(data.size());
            for (size_t i = 0; i < data.size(); ++i) fReversed[i] = ReverseBits(data[i]);
            fData = fReversed;
        }
    }
    ~TRowDecoder() {
        if (fLzw != nullptr && fVars.LzwDecompress != nullptr) fVars.LzwDecompress(nullptr, 0, 0, fLzw, fVars.FillOrder);
    }
    TRowDecoder(const TRowDecoder&) = delete;
    TRowDecoder& operator=(const TRowDecoder&) = delete;

    // The next row of rowLength bytes; nil when the coding fails (LZW) or is unknown, when
    // uncompressed data ends before the row does, or when a fax strip's data ended before the
    // row began: its rows are missing, not white. Coded data that runs out within a row
    // leaves the rest of the row zero (white for fax).
    uint8_t* Next() {
        const int64_t size = static_cast<int64_t>(fData.size());
        uint8_t* row = fRow.data();
        switch (fVars.Compression) {
        case 1: {
            // Uncompressed data that ends before a row does is a cut file: the page fails
            // there, as a cut file of any other format does, rather than showing black rows.
            if (fPosition + fRowLength > size) return nullptr;
            row = const_cast<uint8_t*>(fData.data() + fPosition);  // read only: no predictor here
            fPosition += fRowLength;
            break;
        }
        case 2: {
            if (fPosition >= size) return nullptr;
            std::fill(fRow.begin(), fRow.end(), 0xFF);
            fPosition += CcittDecodeMHRow(row, fData.data() + fPosition, size - fPosition, fVars.FillOrder, fPixels);
            break;
        }
        case 3:
        case 4: {
            if (fBitPosition >= size * 8) return nullptr;
            std::fill(fRow.begin(), fRow.end(), 0xFF);
            const bool twoD = fVars.Compression == 4 || (fVars.T4Options & 1) != 0;
            if (!twoD)
                fBitPosition = CcittDecodeG3Row1D(row, fData.data(), size, fVars.FillOrder, fBitPosition, fPixels);
            else
                fBitPosition = CcittDecode2DRow(row, fData.data(), size,
                                                fVars.Compression == 3 || (fVars.T4Options & 4) != 0,
                                                fVars.FillOrder, fBitPosition, fReference, fPixels);
            break;
        }
        case 5: {
            if (fVars.LzwDecompress == nullptr) return nullptr;
            // The decoder's row is ours until the next call.
            row = fVars.LzwDecompress(fData.data(), size, static_cast<int32_t>(fRowLength), fLzw, fVars.FillOrder);
            if (row == nullptr) return nullptr;
            break;
        }
        case 8:
        case 32946: {
            if (!fInflated) Inflate();
            const int64_t at = fRowIndex * fRowLength;
            const int64_t have = static_cast<int64_t>(fInflatedBytes.size());
            if (at + fRowLength <= have) {
                row = fInflatedBytes.data() + at;  // each row is handed out once
                break;
            }
            // Damaged data fails the row it could not complete, as a bad LZW code does; data
            // that merely ends early leaves the rest zero.
            if (fInflateFailed) return nullptr;
            std::fill(fRow.begin(), fRow.end(), 0);
            if (at < have) std::memcpy(row, fInflatedBytes.data() + at, static_cast<size_t>(have - at));
            break;
        }
        case 32773: UnpackBits(row); break;
        default: return nullptr;
        }
        ++fRowIndex;
        return row;
    }

private:
    // The whole strip at once, but never more than its rows need.
    void Inflate() {
        fInflated = true;
        // Deflate codes at best about 1032 bytes in one: no more can come out of the data.
        const int64_t want = std::min(fRowLength * fRows, static_cast<int64_t>(fData.size()) * 1032 + 1024);
        fInflatedBytes.resize(static_cast<size_t>(want));
        // A sound zlib header is stepped over and the deflate data inflated raw: the rows are
        // the same, and the checksum, which could only come after them, is not computed.
        const size_t size = fData.size();
        const bool raw = size > 2 && (fData[0] & 0x0F) == 8 && (fData[0] >> 4) <= 7 &&
                         ((fData[0] << 8) | fData[1]) % 31 == 0 && (fData[1] & 0x20) == 0;
        z_stream z{};
        if ((raw ? inflateInit2(&z, -15) : inflateInit(&z)) != Z_OK) {
            fInflatedBytes.clear();
            fInflateFailed = true;
            return;
        }
        const size_t skip = raw ? 2 : 0;
        z.next_in = const_cast<uint8_t*>(fData.data() + skip);
        z.avail_in = static_cast<uInt>(std::min<size_t>(size - skip, 0xFFFFFFFFu));
        int64_t produced = 0;
        while (produced < want) {
            z.next_out = fInflatedBytes.data() + produced;
            const auto room = static_cast<uInt>(std::min<int64_t>(want - produced, 0x40000000));
            z.avail_out = room;
            // Finishing keeps inflate from copying what it gives into a window of its own.
            const int result = inflate(&z, Z_FINISH);
            produced += room - z.avail_out;
            // The end of the data, or damaged data: what came out stays, and damage is noted.
            if (result == Z_DATA_ERROR || result == Z_NEED_DICT || result == Z_MEM_ERROR || result == Z_STREAM_ERROR) {
                fInflateFailed = true;
                break;
            }
            if (result != Z_OK && !(result == Z_BUF_ERROR && z.avail_out == 0)) break;
            if (z.avail_out == room && z.avail_in == 0) break;
        }
        inflateEnd(&z);
        fInflatedBytes.resize(static_cast<size_t>(produced));
    }

    void UnpackBits(uint8_t* row) {
        const int64_t size = static_cast<int64_t>(fData.size());
        int64_t done = 0;
        std::fill(fRow.begin(), fRow.end(), 0);
        while (done < fRowLength && fPosition < size) {
            const auto n = static_cast<int8_t>(fData[static_cast<size_t>(fPosition++)]);
            if (n >= 0) {
                for (int32_t i = 0; i <= n && fPosition < size; ++i, ++fPosition)
                    if (done < fRowLength) row[done++] = fData[static_cast<size_t>(fPosition)];
            } else if (n != -128) {
                if (fPosition >= size) break;
                const uint8_t value = fData[static_cast<size_t>(fPosition++)];
                for (int32_t i = 0; i < 1 - n; ++i)
                    if (done < fRowLength) row[done++] = value;
            }
        }
    }

    const TTIFFVars& fVars;
    std::span<const uint8_t> fData;
    std::vector<uint8_t> fReversed;
    int64_t fRowLength;
    int32_t fPixels;
    int64_t fRows;
    std::vector<uint8_t> fRow;
    TCcittReferenceLine fReference;  // all white before the strip's first row
    int64_t fPosition = 0;
    int64_t fBitPosition = 0;
    int64_t fRowIndex = 0;
    TTiffLzwDecoderState* fLzw = nullptr;
    bool fInflated = false;
    bool fInflateFailed = false;
    std::vector<uint8_t> fInflatedBytes;
};

// Horizontal differencing undone: each sample plus the same sample of the pixel on its left.
void UndoPredictor(const TTIFFVars& v, uint8_t* row, int32_t pixels, int32_t samples) {
    if (v.Predictor != 2 || !(v.Compression == 5 || IsDeflate(v.Compression))) return;
    if (v.BitsPerSample == 8 && samples == 3 && pixels > 0) {
        // The three sums run side by side.
        uint8_t a = row[0], b = row[1], c = row[2];
        for (int64_t i = 1; i < pixels; ++i) {
            uint8_t* p = row + 3 * i;
            p[0] = a = static_cast<uint8_t>(a + p[0]);
            p[1] = b = static_cast<uint8_t>(b + p[1]);
            p[2] = c = static_cast<uint8_t>(c + p[2]);
        }
    } else if (v.BitsPerSample == 8) {
        const int64_t n = int64_t{pixels} * samples;
        for (int64_t i = samples; i < n; ++i) row[i] = static_cast<uint8_t>(row[i] + row[i - samples]);
    } else if (v.BitsPerSample == 16) {
        const int64_t n = int64_t{pixels} * samples;
        auto get = [&](int64_t i) {
            return v.LittleEndian ? static_cast<uint16_t>(row[2 * i] | (row[2 * i + 1] << 8))
                                  : static_cast<uint16_t>((row[2 * i] << 8) | row[2 * i + 1]);
        };
        for (int64_t i = samples; i < n; ++i) {
            const auto value = static_cast<uint16_t>(get(i) + get(i - samples));
            row[2 * i] = static_cast<uint8_t>(v.LittleEndian ? value : value >> 8);
            row[2 * i + 1] = static_cast<uint8_t>(v.LittleEndian ? value >> 8 : value);
        }
    }
}

// Samples of fewer than 8 bits, most significant first, one byte each.
void UnpackSamples(const uint8_t* row, int64_t count, int32_t bits, uint8_t* out) {
    if (bits == 4) {
        for (int64_t i = 0; i < count; ++i) out[i] = static_cast<uint8_t>(i % 2 == 0 ? row[i / 2] >> 4 : row[i / 2] & 15);
        return;
    }
    const int32_t mask = (1 << bits) - 1;
    for (int64_t i = 0; i < count; ++i) {
        const int64_t bit = i * bits;
        // The sample may straddle two bytes.
        const int32_t word = (row[bit / 8] << 8) | ((bit % 8) + bits > 8 ? row[bit / 8 + 1] : 0);
        out[i] = static_cast<uint8_t>((word >> (16 - bits - bit % 8)) & mask);
    }
}

// One page being decoded: its layout, the buffer and the scratch rows.
class TPageWriter {
public:
    TPageWriter(TTIFFVars& vars, TIEBitmap& bitmap)
        : fV(vars), fBitmap(bitmap), fTarget(bitmap.PixelFormat()), fLayout(LayoutOf(vars)),
          fMask(vars.IgnoreAlpha ? nullptr : vars.Mask) {
        fShift16 = vars.Software.compare(0, 15, "Look@Molli v1.1") == 0 ? 4 : 8;
        fGrayScale = vars.BitsPerSample == 4 ? 17 : vars.BitsPerSample == 2 ? 85 : vars.BitsPerSample == 7 ? 2 : 1;
        // The extra sample that carries alpha, and whether the colours are premultiplied by
        // it (associated alpha), which is divided out so that the picture keeps its colours.
        const bool rgb = fLayout == TLayout::Rgb8 || fLayout == TLayout::Rgb16;
        if (rgb && vars.SamplesPerPixel == 4) {
            fAlphaSample = 3;
            fAssociated = vars.ExtraSamplesCount > 0 && vars.ExtraSamples[0] == 1;
        } else if (rgb && vars.SamplesPerPixel > 4) {
            for (int32_t k = 0; k < vars.ExtraSamplesCount && 3 + k < vars.SamplesPerPixel; ++k)
                if (vars.ExtraSamples[k] == 1 || vars.ExtraSamples[k] == 2) {
                    fAlphaSample = 3 + k;
                    fAssociated = vars.ExtraSamples[k] == 1;
                    break;
                }
        } else if (fLayout == TLayout::GrayAlpha) {
            fAssociated = vars.ExtraSamplesCount > 0 && vars.ExtraSamples[0] == 1;
        }
    }

    TLayout Layout() const { return fLayout; }
    // Samples per coded pixel of a contiguous row.
    int64_t CodedRowLength(int32_t pixels) const {
        if (fLayout == TLayout::YCbCr) {
            const int32_t h = fV.YCbCrSubsamplingH, v = fV.YCbCrSubsamplingV;
            return ((int64_t{pixels} + h - 1) / h) * (int64_t{h} * v + 2);
        }
        return RowBytes(fV.SamplesPerPixel, pixels, fV.BitsPerSample);
    }
    // Pixel rows one coded row stands for.
    int32_t RowsPerCodedRow() const { return fLayout == TLayout::YCbCr ? fV.YCbCrSubsamplingV : 1; }

    // Unpacks sub-byte samples when the layout works on one byte per sample.
    const uint8_t* Samples(const uint8_t* row, int32_t pixels) {
        if (fV.BitsPerSample >= 8 || fLayout == TLayout::Bilevel) return row;
        const int64_t count = int64_t{pixels} * fV.SamplesPerPixel;
        fUnpacked.resize(static_cast<size_t>(count));
        UnpackSamples(row, count, fV.BitsPerSample, fUnpacked.data());
        return fUnpacked.data();
    }

    // Writes n pixels of a contiguous row of samples into buffer row y from pixel x on.
    void Write(const uint8_t* s, int32_t y, int32_t x, int32_t n) {
        uint8_t* d = fBitmap.GetScanline(y);
        const int32_t S = fV.SamplesPerPixel;
        TIOParamsVals* params = fV.Params;
        switch (fLayout) {
        case TLayout::Rgb8: {
            const uint8_t* rgb = s;
            if (S != 3) {
                fScratch.resize(3 * static_cast<size_t>(n));
                for (int32_t i = 0; i < n; ++i) {
                    const uint8_t* p = s + int64_t{i} * S;
                    uint8_t* q = fScratch.data() + 3 * i;
                    q[0] = p[0];
                    q[1] = p[1];
                    q[2] = p[2];
                    if (fAlphaSample >= 0) {
                        const uint8_t a = p[fAlphaSample];
                        if (fMask != nullptr) fMask->SetPixel(x + i, y, a);
                        if (fAssociated)
                            for (int c = 0; c < 3; ++c) q[c] = static_cast<uint8_t>(Unmultiplied(q[c], a, 255));
                    }
                }
                rgb = fScratch.data();
            }
            ConvertColorRowProc(rgb, iclRGB, d + 3 * int64_t{x}, params, n, iclBGR);
            break;
        }
        case TLayout::Rgb16: {
            auto* out = fTarget == ieRGB48 ? reinterpret_cast<uint16_t*>(d) + 3 * int64_t{x} : nullptr;
            if (out == nullptr) fScratch.resize(3 * static_cast<size_t>(n));
            for (int32_t i = 0; i < n; ++i) {
                uint16_t rgb[3];
                for (int c = 0; c < 3; ++c) rgb[c] = Word(s + (int64_t{i} * S + c) * 2);
                if (fAlphaSample >= 0) {
                    const uint16_t a = Word(s + (int64_t{i} * S + fAlphaSample) * 2);
                    if (fMask != nullptr) fMask->SetPixel(x + i, y, static_cast<uint8_t>(a >> 8));
                    if (fAssociated)
                        for (uint16_t& c : rgb) c = static_cast<uint16_t>(Unmultiplied(c, a, 65535));
                }
                for (int c = 0; c < 3; ++c) {
                    if (out != nullptr)
                        out[3 * i + c] = rgb[c];
                    else
                        fScratch[3 * static_cast<size_t>(i) + c] = static_cast<uint8_t>(rgb[c] >> 8);
                }
            }
            if (out == nullptr) ConvertColorRowProc(fScratch.data(), iclRGB, d + 3 * int64_t{x}, params, n, iclBGR);
            break;
        }
        case TLayout::Rgb555:
            for (int32_t i = 0; i < n; ++i) {
                const uint16_t w = Word(s + 2 * int64_t{i});
                uint8_t* q = d + 3 * (int64_t{x} + i);
                q[0] = static_cast<uint8_t>((w & 31) * 8);
                q[1] = static_cast<uint8_t>(((w >> 5) & 31) * 8);
                q[2] = static_cast<uint8_t>(((w >> 10) & 31) * 8);
            }
            break;
        case TLayout::PaletteAlpha:
            for (int32_t i = 0; i < n; ++i) {
                StoreTriple(d + 3 * (int64_t{x} + i), Entry(s[2 * i]));
                if (fMask != nullptr) fMask->SetPixel(x + i, y, s[2 * i + 1]);
            }
            break;
        case TLayout::Palette:
            if (fTarget == ie8p)
                std::memcpy(d + x, s, static_cast<size_t>(n));
            else
                for (int32_t i = 0; i < n; ++i) StoreTriple(d + 3 * (int64_t{x} + i), Entry(s[i]));
            break;
        case TLayout::Gray:
        case TLayout::GrayAlpha: {
            const int32_t step = fLayout == TLayout::GrayAlpha ? 2 : 1;
            for (int32_t i = 0; i < n; ++i) {
                uint8_t level = static_cast<uint8_t>(s[i * step] * fGrayScale);
                if (step == 2 && fAssociated) level = static_cast<uint8_t>(Unmultiplied(level, s[2 * i + 1], 255));
                if (fV.Photometric == 0) level = static_cast<uint8_t>(255 - level);
                if (fTarget == ie8g)
                    d[x + i] = level;
                else
                    std::memset(d + 3 * (int64_t{x} + i), level, 3);
                if (step == 2 && fMask != nullptr) fMask->SetPixel(x + i, y, s[2 * i + 1]);
            }
            break;
        }
        case TLayout::Gray16:
            for (int32_t i = 0; i < n; ++i) {
                const uint16_t w = Word(s + 2 * int64_t{i});
                if (fTarget == ie16gray) {
                    reinterpret_cast<uint16_t*>(d)[x + i] = fV.Photometric == 0 ? static_cast<uint16_t>(~w) : w;
                } else {
                    const int32_t value = fV.Photometric == 0 ? 65535 - w : w;
                    std::memset(d + 3 * (int64_t{x} + i), (value >> fShift16) & 255, 3);
                }
            }
            break;
        case TLayout::Bilevel: {
            const bool invert = (fV.Photometric == 0 && (fV.Compression == 1 || fV.Compression > 4)) ||
                                (fV.Photometric == 1 && IsFax(fV.Compression));
            if (x % 8 == 0) {
                uint8_t* q = d + x / 8;
                const int32_t whole = n / 8;
                for (int32_t i = 0; i < whole; ++i) q[i] = invert ? static_cast<uint8_t>(~s[i]) : s[i];
                // The last partial byte keeps the bits of the pixels beyond n.
                if (const int32_t rest = n % 8) {
                    const auto keep = static_cast<uint8_t>(0xFF >> rest);
                    const uint8_t bits = invert ? static_cast<uint8_t>(~s[whole]) : s[whole];
                    q[whole] = static_cast<uint8_t>((q[whole] & keep) | (bits & ~keep));
                }
            } else {
                for (int32_t i = 0; i < n; ++i) {
                    bool bit = (s[i / 8] >> (7 - i % 8)) & 1;
                    if (invert) bit = !bit;
                    const int32_t at = x + i;
                    if (bit)
                        d[at / 8] = static_cast<uint8_t>(d[at / 8] | (0x80 >> (at % 8)));
                    else
                        d[at / 8] = static_cast<uint8_t>(d[at / 8] & ~(0x80 >> (at % 8)));
                }
            }
            break;
        }
        case TLayout::Cmyk8:
        case TLayout::Cmyk16: {
            // ieCMYK keeps each ink inverted.
            uint8_t* q = fTarget == ieCMYK ? d + 4 * int64_t{x} : nullptr;
            if (q == nullptr) {
                fScratch.resize(4 * static_cast<size_t>(n));
                q = fScratch.data();
            }
            const int32_t bytes = fLayout == TLayout::Cmyk16 ? 2 : 1;
            for (int32_t i = 0; i < n; ++i)
                for (int c = 0; c < 4; ++c) {
                    const uint8_t* p = s + (int64_t{i} * S + c) * bytes;
                    const uint8_t ink = bytes == 1 ? p[0] : static_cast<uint8_t>(Word(p) >> 8);
                    q[4 * i + c] = static_cast<uint8_t>(255 - ink);
                }
            if (fTarget != ieCMYK) ConvertColorRowProc(q, iclCMYKInverted, d + 3 * int64_t{x}, params, n, iclBGR);
            break;
        }
        case TLayout::Lab8: ConvertColorRowProc(s, iclCIELab, d + 3 * int64_t{x}, params, n, iclBGR); break;
        case TLayout::YCbCr:
        case TLayout::Unknown: break;
        }
    }

    // Pixel row dy (0 to v - 1) of a coded row of subsampled YCbCr blocks.
    void WriteYCbCr(const uint8_t* s, int32_t dy, int32_t y, int32_t x, int32_t n) {
        const int32_t h = fV.YCbCrSubsamplingH, v = fV.YCbCrSubsamplingV;
        const int32_t unit = h * v + 2;
        fScratch.resize(3 * static_cast<size_t>(n));
        for (int32_t i = 0; i < n; ++i) {
            const uint8_t* block = s + int64_t{i / h} * unit;
            fScratch[3 * i] = block[dy * h + i % h];
            fScratch[3 * i + 1] = block[h * v];
            fScratch[3 * i + 2] = block[h * v + 1];
        }
        ConvertColorRowProc(fScratch.data(), iclYCbCr, fBitmap.GetScanline(y) + 3 * int64_t{x}, fV.Params, n, iclBGR);
    }

private:
    // A colour premultiplied by its alpha, divided back; colours above their alpha (which a
    // sound file never holds) stay at full.
    static int32_t Unmultiplied(int32_t colour, int32_t alpha, int32_t full) {
        return static_cast<int32_t>(std::min<int64_t>(full, int64_t{colour} * full / std::max(alpha, 1)));
    }
    uint16_t Word(const uint8_t* p) const {
        return fV.LittleEndian ? static_cast<uint16_t>(p[0] | (p[1] << 8)) : static_cast<uint16_t>((p[0] << 8) | p[1]);
    }
    TBGRTriple Entry(uint8_t index) const {
        return index < fV.ColorMap.size() ? fV.ColorMap[index] : TBGRTriple{0, 0, 0};
    }
    static void StoreTriple(uint8_t* q, const TBGRTriple& c) {
        q[0] = c.rgbtBlue;
        q[1] = c.rgbtGreen;
        q[2] = c.rgbtRed;
    }

    TTIFFVars& fV;
    TIEBitmap& fBitmap;
    TIEPixelKind fTarget;
    TLayout fLayout;
    TIEMask* fMask;
    int32_t fShift16 = 8;
    int32_t fGrayScale = 1;
    int32_t fAlphaSample = -1;
    bool fAssociated = false;
    std::vector<uint8_t> fScratch;
    std::vector<uint8_t> fUnpacked;
};

// Progress over all the rows a page decodes, tiles included, so that it stays within 0 to 100.
class TPageProgress {
public:
    TPageProgress(TCodecProgress& progress, int64_t totalRows) : fProgress(progress), fTotal(std::max<int64_t>(totalRows, 1)) {}
    [[nodiscard]] bool Row() {
        ++fDone;
        if (fProgress.OnProgress) {
            const auto percent = static_cast<int32_t>(std::min<int64_t>(fDone, fTotal) * 100 / fTotal);
            if (percent != fLast) fProgress.OnProgress(fProgress.Sender, fLast = percent);
        }
        return !fProgress.Aborting();
    }

private:
    TCodecProgress& fProgress;
    int64_t fTotal;
    int64_t fDone = 0;
    int32_t fLast = -1;
};

// A JPEG strip or tile: decoded by the JPEG reader into a picture of its own, then copied
// into the page. A damaged strip of a page with shared tables is left black and the page
// reported damaged once it is complete; without tables the page ends there.
class TJpegStrips {
public:
    TJpegStrips(TTIFFVars& vars, TIEBitmap& bitmap, TCodecProgress& progress, int32_t blockCount)
        : fV(vars), fBitmap(bitmap), fProgress(progress), fBlockCount(blockCount) {}

    void Decode(std::span<const uint8_t> data, int32_t firstRow, int32_t rows, int32_t x, int32_t visible) {
        TIEMemStream stream(data.data(), static_cast<int64_t>(data.size()));
        std::unique_ptr<TIEMemStream> tables;
        if (!fV.JpegTables.empty())
            tables = std::make_unique<TIEMemStream>(fV.JpegTables.data(), static_cast<int64_t>(fV.JpegTables.size()));
        TIEBitmap part;
        TIOParamsVals jpegParams;  // the page's own parameters stay as the TIFF reader filled them
        bool failed = false;
        TCodecProgress progress;
        progress.AbortFlag = &failed;
        if (fBlockCount == 1) {
            progress.OnProgress = fProgress.OnProgress;
            progress.Sender = fProgress.Sender;
        }
        const int32_t decoded =
            DecodeJpegStream(stream, tables.get(), &part, jpegParams, progress, JpegFlags(tables != nullptr));
        if (fProgress.Aborting()) return;
        if (failed || decoded < std::min(rows, part.Height()) || part.PixelFormat() != ie24RGB) {
            if (tables == nullptr) {
                fProgress.Abort();
                return;
            }
            fDamaged = true;
            const int32_t bytes = fBitmap.PixelFormat() == ie8g ? 1 : 3;
            for (int32_t r = 0; r < rows && firstRow + r < fBitmap.Height(); ++r)
                std::memset(fBitmap.GetScanline(firstRow + r) + int64_t{x} * bytes, 0, static_cast<size_t>(visible) * bytes);
            return;
        }
        const int32_t height = std::min({rows, part.Height(), fBitmap.Height() - firstRow});
        const int32_t width = std::min(visible, part.Width());
        for (int32_t r = 0; r < height; ++r) {
            const uint8_t* s = part.GetScanline(r);
            uint8_t* d = fBitmap.GetScanline(firstRow + r);
            if (fBitmap.PixelFormat() == ie8g)
                for (int32_t i = 0; i < width; ++i) d[x + i] = s[3 * i + 1];
            else
                std::memcpy(d + 3 * int64_t{x}, s, 3 * static_cast<size_t>(width));
        }
        ++fDone;
        if (fBlockCount > 1 && fProgress.OnProgress) {
            const int32_t percent = static_cast<int32_t>(int64_t{fDone} * 100 / fBlockCount);
            if (percent != fLast) fProgress.OnProgress(fProgress.Sender, fLast = percent);
        }
    }
    // Reports the damage of strips that could not be read.
    void Finish() {
        if (fDamaged) fProgress.Abort();
    }

private:
    // The page's photometric says what the samples hold, as for every other coding: RGB
    // pages are not converted from YCbCr whatever the JPEG's component ids, and CMYK pages
    // hold plain ink amounts, not the inverted form of Adobe's JPEG files. Strips that are
    // whole JPEG files of their own (no shared tables) may say otherwise by their markers.
    TJpegReadFlags JpegFlags(bool sharedTables) const {
        TJpegReadFlags flags;
        flags.MarkersDecide = !sharedTables;
        switch (fV.Photometric) {
        case 2: flags.StoredColors = TJpegStoredColors::Rgb; break;
        case 5:
            flags.StoredColors = TJpegStoredColors::Cmyk;
            flags.InvertCMYK = true;
            break;
        case 6: flags.StoredColors = TJpegStoredColors::YCbCr; break;
        default: break;
        }
        return flags;
    }

    TTIFFVars& fV;
    TIEBitmap& fBitmap;
    TCodecProgress& fProgress;
    int32_t fBlockCount;
    int32_t fDone = 0;
    int32_t fLast = -1;
    bool fDamaged = false;
};

// The rows of one strip or tile held in memory (one buffer per plane for separate planes)
// into buffer rows firstRow.. and pixels x.. (visible of them; the coded rows hold
// pixelsPerRow). False when the page must stop.
// The coded rows of one contiguous block, from nextRow() (nil when the coding fails), into
// buffer rows firstRow.. and pixels x.. . False when the page must stop.
template <class NextRow>
bool WriteBlockRows(TTIFFVars& v, TPageWriter& writer, NextRow&& nextRow, int32_t firstRow, int32_t rows, int32_t x,
                    int32_t visible, int32_t pixelsPerRow, int32_t pictureHeight, TPageProgress& progress,
                    TCodecProgress& record) {
    const int32_t rowsPer = writer.RowsPerCodedRow();
    const int32_t codedRows = (rows + rowsPer - 1) / rowsPer;
    for (int32_t r = 0; r < codedRows; ++r) {
        uint8_t* row = nextRow();
        if (row == nullptr) {
            record.Abort();
            return false;
        }
        UndoPredictor(v, row, pixelsPerRow, v.SamplesPerPixel);
        const uint8_t* samples = writer.Samples(row, pixelsPerRow);
        for (int32_t dy = 0; dy < rowsPer; ++dy) {
            const int32_t y = firstRow + r * rowsPer + dy;
            if (r * rowsPer + dy >= rows || y >= pictureHeight) break;
            if (writer.Layout() == TLayout::YCbCr)
                writer.WriteYCbCr(samples, dy, y, x, visible);
            else
                writer.Write(samples, y, x, visible);
            if (!progress.Row()) return false;
        }
    }
    return true;
}

bool DecodeBlockRows(TTIFFVars& v, TPageWriter& writer, const std::vector<std::span<const uint8_t>>& planes, int32_t firstRow,
                     int32_t rows, int32_t x, int32_t visible, int32_t pixelsPerRow, int32_t pictureHeight,
                     TPageProgress& progress, TCodecProgress& record) {
    const int32_t rowsPer = writer.RowsPerCodedRow();
    const int32_t codedRows = (rows + rowsPer - 1) / rowsPer;
    const bool separate = planes.size() > 1;
    if (!separate) {
        TRowDecoder decoder(v, planes[0], writer.CodedRowLength(pixelsPerRow), pixelsPerRow, codedRows);
        return WriteBlockRows(v, writer, [&] { return decoder.Next(); }, firstRow, rows, x, visible, pixelsPerRow,
                              pictureHeight, progress, record);
    }
    // Separate planes: each decoded with its own state as a one-sample row, then interleaved.
    const int32_t bytes = v.BitsPerSample / 8;
    const int64_t planeRow = RowBytes(1, pixelsPerRow, v.BitsPerSample);
    std::vector<std::unique_ptr<TRowDecoder>> decoders;
    for (const auto& plane : planes) decoders.push_back(std::make_unique<TRowDecoder>(v, plane, planeRow, pixelsPerRow, rows));
    std::vector<uint8_t> joined(static_cast<size_t>(planeRow) * planes.size());
    const size_t S = planes.size();
    for (int32_t r = 0; r < rows && firstRow + r < pictureHeight; ++r) {
        for (size_t p = 0; p < S; ++p) {
            uint8_t* row = decoders[p]->Next();
            if (row == nullptr) {
                record.Abort();
                return false;
            }
            UndoPredictor(v, row, pixelsPerRow, 1);
            for (int32_t i = 0; i < pixelsPerRow; ++i)
                std::memcpy(joined.data() + (i * S + p) * bytes, row + int64_t{i} * bytes, static_cast<size_t>(bytes));
        }
        writer.Write(joined.data(), firstRow + r, x, visible);
        if (!progress.Row()) return false;
    }
    return true;
}

int32_t At(const std::vector<int32_t>& values, int64_t index) {
    return index >= 0 && index < static_cast<int64_t>(values.size()) ? values[static_cast<size_t>(index)] : 0;
}

// Offsets and counts are unsigned in the file.
int64_t Unsigned(int32_t value) { return static_cast<uint32_t>(value); }

// LZW and deflate blocks are decompressed each on its own, so a run of them is decompressed
// on every core first (into rows of their own) and then written into the page in order on
// this thread, exactly as one block after another would be; progress and the abort flag
// keep their meaning, and a block whose coding fails ends the page at the same row.
void DecodeBlocksInRuns(TTIFFVars& v, TPageWriter& writer, TBlockSource& source, const std::vector<int32_t>& offsets,
                        const std::vector<int32_t>& counts, int32_t blockWidth, int32_t blockHeight, int32_t across,
                        int32_t firstBlock, int64_t end, int32_t width, int32_t height, bool single,
                        TPageProgress& progress, TCodecProgress& record) {
    constexpr int64_t kRunBytes = int64_t{8} << 20;  // decoded rows held at once
    struct TBlock {
        int32_t x, y, visible, rows, codedRows;
        std::vector<uint8_t> coded, decoded;
        int32_t good = 0;  // rows decoded before the coding failed
    };
    const int32_t rowsPer = writer.RowsPerCodedRow();
    const int64_t rowLength = writer.CodedRowLength(blockWidth);
    std::vector<TBlock> run;
    int64_t i = firstBlock;
    while (i < end) {
        run.clear();
        int64_t bytes = 0;
        for (; i < end && (run.empty() || bytes < kRunBytes); ++i) {
            const int32_t x = single ? 0 : static_cast<int32_t>((i % across) * blockWidth);
            const int32_t y = single ? 0 : static_cast<int32_t>((i / across) * blockHeight);
            if (x >= width || y >= height) {
                end = i;
                break;
            }
            TBlock& b = run.emplace_back();
            b.x = x;
            b.y = y;
            b.visible = std::min(blockWidth, width - x);
            b.rows = std::min(blockHeight, height - y);
            b.codedRows = (b.rows + rowsPer - 1) / rowsPer;
            const std::span<const uint8_t> block = source.Read(Unsigned(At(offsets, i)), Unsigned(At(counts, i)), -1);
            b.coded.assign(block.begin(), block.end());
            bytes += rowLength * b.codedRows;
        }
        parallel_rows::ForEachBand(0, static_cast<int64_t>(run.size()), bytes / std::max<int64_t>(1, static_cast<int64_t>(run.size())),
                                   true, [&](int64_t first, int64_t last) {
            for (int64_t k = first; k < last; ++k) {
                TBlock& b = run[static_cast<size_t>(k)];
                TRowDecoder decoder(v, b.coded, rowLength, blockWidth, b.codedRows);
                b.decoded.resize(static_cast<size_t>(rowLength * b.codedRows));
                for (; b.good < b.codedRows; ++b.good) {
                    const uint8_t* row = decoder.Next();
                    if (row == nullptr) break;
                    std::memcpy(b.decoded.data() + rowLength * b.good, row, static_cast<size_t>(rowLength));
                }
            }
        });
        for (TBlock& b : run) {
            int32_t r = 0;
            auto next = [&]() -> uint8_t* { return r < b.good ? b.decoded.data() + rowLength * r++ : nullptr; };
            if (!WriteBlockRows(v, writer, next, b.y, b.rows, b.x, b.visible, blockWidth, height, progress, record)) return;
            if (record.Aborting()) return;
        }
    }
}

// Common to strips and tiles: blocks of blockWidth x blockHeight pixels at the given
// positions, with their offsets and byte counts (planes after one another when separate).
void DecodeBlocks(const TTIFFDirectory& directory, TTIFFVars& v, TIEBitmap& bitmap, TCodecProgress& record,
                  const std::vector<int32_t>& offsets, const std::vector<int32_t>& counts, int32_t blockWidth,
                  int32_t blockHeight, int32_t across, int32_t firstBlock, int32_t blockTotal, bool single) {
    TPageWriter writer(v, bitmap);
    const bool separate = v.PlanarConfig == 2 && v.SamplesPerPixel > 1;
    const int32_t planes = separate ? v.SamplesPerPixel : 1;
    const int64_t blocksPerPlane = separate ? static_cast<int64_t>(offsets.size()) / planes : offsets.size();
    const int32_t width = bitmap.Width(), height = bitmap.Height();
    const int32_t last = single ? firstBlock + 1 : blockTotal;
    // Rows of every block to decode, edge blocks clipped.
    const int64_t rowsTotal = single ? std::min(blockHeight, height) : int64_t{across} * height;
    TPageProgress progress(record, rowsTotal);
    std::unique_ptr<TJpegStrips> jpeg;
    if (v.Compression == 7) jpeg = std::make_unique<TJpegStrips>(v, bitmap, record, last - firstBlock);
    TBlockSource source(directory);
    if (!separate && !jpeg && (v.Compression == 5 || IsDeflate(v.Compression))) {
        DecodeBlocksInRuns(v, writer, source, offsets, counts, blockWidth, blockHeight, across, firstBlock,
                           std::min<int64_t>(last, blocksPerPlane), width, height, single, progress, record);
        if (!record.Aborting() && blocksPerPlane < last) record.Abort();
        return;
    }
    // Separate planes are read one after the other, each kept in a buffer of its own.
    std::vector<std::vector<uint8_t>> copies(separate ? static_cast<size_t>(planes) : 0);
    std::vector<std::span<const uint8_t>> data(static_cast<size_t>(planes));
    for (int32_t i = firstBlock; i < last && i < blocksPerPlane; ++i) {
        const int32_t x = single ? 0 : (i % across) * blockWidth;
        const int32_t y = single ? 0 : (i / across) * blockHeight;
        if (x >= width || y >= height) break;
        const int32_t visible = std::min(blockWidth, width - x);
        const int32_t rows = std::min(blockHeight, height - y);
        // An uncompressed strip holds its rows whatever its byte count says, and needs no more.
        const int64_t need = v.Compression != 1 ? -1
                             : separate       ? RowBytes(1, blockWidth, v.BitsPerSample) * rows
                                              : writer.CodedRowLength(blockWidth) * rows;
        for (int32_t p = 0; p < planes; ++p) {
            const int64_t k = p * blocksPerPlane + i;
            const std::span<const uint8_t> block =
                source.Read(Unsigned(At(offsets, k)), need >= 0 ? need : Unsigned(At(counts, k)), need);
            if (separate) {
                std::vector<uint8_t>& copy = copies[static_cast<size_t>(p)];
                copy.assign(block.begin(), block.end());
                data[static_cast<size_t>(p)] = copy;
            } else {
                data[0] = block;
            }
        }
        if (jpeg) {
            jpeg->Decode(data[0], y, rows, x, visible);
        } else if (!DecodeBlockRows(v, writer, data, y, rows, x, visible, blockWidth, height, progress, record)) {
            return;
        }
        if (record.Aborting()) return;
    }
    if (jpeg) jpeg->Finish();
    // A page whose offsets do not cover it would come out partly blank.
    if (blocksPerPlane < last) record.Abort();
}

// A big uncompressed contiguous strip is read a slice of rows at a time.
void DecodeUncompressedStrips(const TTIFFDirectory& directory, TTIFFVars& v, TIEBitmap& bitmap, TCodecProgress& record) {
    TPageWriter writer(v, bitmap);
    const int32_t width = bitmap.Width(), height = bitmap.Height();
    const int64_t rowLength = writer.CodedRowLength(width);
    const int32_t rowsPer = writer.RowsPerCodedRow();
    const int32_t perStrip = std::clamp(v.RowsPerStrip, 1, height);
    TPageProgress progress(record, height);
    const int64_t slice = std::max<int64_t>(1, kUncompressedChunk / std::max<int64_t>(rowLength, 1));
    TBlockSource source(directory);
    std::vector<std::span<const uint8_t>> data(1);
    if (int64_t{v.StripOffsetsCount()} * perStrip < height) {
        record.Abort();  // strips missing: the page would come out partly blank
        return;
    }
    for (int32_t s = 0; s < v.StripOffsetsCount(); ++s) {
        const int32_t y0 = static_cast<int32_t>(std::min<int64_t>(int64_t{s} * perStrip, height));
        if (y0 >= height) break;
        const int32_t rows = std::min(perStrip, height - y0);
        const int64_t codedRows = (rows + rowsPer - 1) / rowsPer;
        const int64_t offset = Unsigned(v.StripOffsets[static_cast<size_t>(s)]);
        for (int64_t r = 0; r < codedRows; r += slice) {
            const int64_t n = std::min(slice, codedRows - r);
            data[0] = source.Read(offset + r * rowLength, n * rowLength, n * rowLength);
            const int32_t y = y0 + static_cast<int32_t>(r * rowsPer);
            const int32_t sliceRows = std::min(static_cast<int32_t>(n * rowsPer), y0 + rows - y);
            if (!DecodeBlockRows(v, writer, data, y, sliceRows, 0, width, width, height, progress, record)) return;
        }
    }
}

// The pages of a big picture are made ready by a second thread while the strips decode, in
// the order the rows are written: the kernel clears each new page on its first write, which
// would otherwise be the decoder's time. The picture's bytes are not touched.
class TPrefault {
public:
    explicit TPrefault(TIEBitmap& bitmap) {
#if defined(MADV_POPULATE_WRITE)
        constexpr uintptr_t kMinBytes = uintptr_t{16} << 20;
        TRowSpan span;
        if (!RowSpanOf(bitmap, span) || span.high - span.low < kMinBytes) return;
        fThread = std::thread([this, low = span.low, high = span.high, downward = span.downward] {
            constexpr uintptr_t kChunk = uintptr_t{1} << 21;
            const uintptr_t start = (low + kChunk - 1) & ~(kChunk - 1), end = high & ~(kChunk - 1);
            for (uintptr_t i = start; i < end && !fStop.load(std::memory_order_relaxed); i += kChunk) {
                const uintptr_t at = downward ? end - (i - start) - kChunk : i;
                if (::madvise(reinterpret_cast<void*>(at), kChunk, MADV_POPULATE_WRITE) != 0) break;
            }
        });
#else
        (void)bitmap;
#endif
    }
    ~TPrefault() {
        fStop = true;
        if (fThread.joinable()) fThread.join();
    }
    TPrefault(const TPrefault&) = delete;
    TPrefault& operator=(const TPrefault&) = delete;

private:
    std::atomic<bool> fStop{false};
    std::thread fThread;
};

}  // namespace

TIEPixelKind TiffPagePixelFormat(const TTIFFVars& v, bool native) {
    const int32_t r = v.Photometric, s = v.SamplesPerPixel, b = v.BitsPerSample;
    if (b == 1 && s == 1 && r != 3) return ie1g;
    if (!native) return ie24RGB;
    if (v.Compression == 7) return b == 8 && s == 1 && r <= 1 ? ie8g : ie24RGB;  // what the JPEG reader gives
    if (b == 8 && s == 1 && r == 3) return ie8p;
    if (b == 8 && s == 1 && r <= 1) return ie8g;
    if (b == 16 && s == 1 && r <= 1) return ie16gray;
    if (b == 8 && s > 3 && r == 5) return ieCMYK;
    if (b == 16 && s == 4 && r == 5) return ieCMYK;
    if (b == 16 && s == 3 && r == 2) return ieRGB48;
    return ie24RGB;
}

bool TiffLayoutSupported(const TTIFFVars& v) {
    // A coded row is then at most a few dozen times the buffer's row.
    if (v.SamplesPerPixel > kMaxSamples) return false;
    if (v.Compression == 7) return v.BitsPerSample == 8 && v.PlanarConfig != 2;
    const TLayout layout = LayoutOf(v);
    if (layout == TLayout::Unknown) return false;
    if (IsFax(v.Compression) && layout != TLayout::Bilevel) return false;
    if (v.PlanarConfig == 2 && v.SamplesPerPixel > 1) {
        // Planes are joined byte-wise: whole-byte samples of contiguous layouts only.
        if (v.BitsPerSample != 8 && v.BitsPerSample != 16) return false;
        if (layout == TLayout::YCbCr) return false;
    }
    switch (v.Compression) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 8:
    case 32946:
    case 32773: return true;
    default: return false;
    }
}

void DecodeTiffStrips(const TTIFFDirectory& directory, TTIFFVars& v, TIEBitmap& bitmap, TCodecProgress& progress) {
    TPrefault prefault(bitmap);
    const int32_t height = bitmap.Height();
    const int32_t perStrip = v.RowsPerStrip > 0 && v.RowsPerStrip < height ? v.RowsPerStrip : height;
    const bool separate = v.PlanarConfig == 2 && v.SamplesPerPixel > 1;
    if (v.Compression == 1 && !separate) {
        DecodeUncompressedStrips(directory, v, bitmap, progress);
        return;
    }
    const int32_t strips = (height + perStrip - 1) / perStrip;
    // Separate planes need a strip of every plane for each band of rows.
    if (separate && v.StripOffsetsCount() / v.SamplesPerPixel < 1) {
        progress.Abort();
        return;
    }
    DecodeBlocks(directory, v, bitmap, progress, v.StripOffsets, v.StripByteCounts, bitmap.Width(), perStrip, 1, 0,
                 strips, false);
}

void DecodeTiffTiles(const TTIFFDirectory& directory, TTIFFVars& v, TIEBitmap& bitmap, TCodecProgress& progress,
                     int32_t singleTile) {
    TPrefault prefault(bitmap);
    const int32_t tw = v.TileWidth, tl = v.TileLength;
    if (tw <= 0 || tl <= 0) {
        progress.Abort();
        return;
    }
    const int32_t across = static_cast<int32_t>((int64_t{v.ImageWidth} + tw - 1) / tw);
    const int32_t down = static_cast<int32_t>((int64_t{v.ImageHeight} + tl - 1) / tl);
    const int64_t total = int64_t{across} * down;
    if (total > INT32_MAX) {
        progress.Abort();
        return;
    }
    const std::vector<int32_t>& offsets = v.TileOffsets.empty() ? v.StripOffsets : v.TileOffsets;
    const std::vector<int32_t>& counts = v.TileOffsets.empty() ? v.StripByteCounts : v.TileByteCounts;
    const bool single = singleTile >= 0;
    if (single && singleTile >= static_cast<int64_t>(offsets.size())) {
        progress.Abort();
        return;
    }
    DecodeBlocks(directory, v, bitmap, progress, offsets, counts, tw, tl, across, single ? singleTile : 0,
                 static_cast<int32_t>(total), single);
}

void DecodeOldJpegTiff(const TTIFFDirectory& directory, TTIFFVars& v, TIEBitmap& bitmap, TCodecProgress& progress) {
    // The reader of each strip has a flag of its own, so that a damaged strip cannot clear
    // an abort the caller asked for.
    TIOParamsVals jpegParams;
    const int64_t header = Unsigned(v.JpegInterchangeFormat);
    const bool stripped = !v.StripByteCounts.empty() && v.StripOffsetsCount() > 1 && header > 0;
    if (!stripped) {
        // One JPEG stream: at JPEGInterchangeFormat, or at the first strip.
        const int64_t start = header > 0 ? header : (v.StripOffsets.empty() ? -1 : Unsigned(v.StripOffsets[0]));
        if (start <= 0) {
            progress.Abort();
            return;
        }
        const int64_t length = header > 0 && v.JpegInterchangeFormatLength > 0 ? Unsigned(v.JpegInterchangeFormatLength) : 0;
        std::vector<uint8_t> data = ReadBlock(directory, start, length);
        if (data.empty()) {
            progress.Abort();
            return;
        }
        TIEMemStream stream(data.data(), static_cast<int64_t>(data.size()));
        bool failed = false;
        TCodecProgress own = progress;
        own.AbortFlag = &failed;
        DecodeJpegStream(stream, nullptr, &bitmap, jpegParams, own, TJpegReadFlags{});
        if (failed || bitmap.IsEmpty()) progress.Abort();
        return;
    }
    // Strips that share the header stream: each decoded behind a copy of it.
    const int32_t perStrip = std::clamp(v.RowsPerStrip, 1, std::max(1, v.ImageHeight));
    // The page's size comes from the directory, not from a JPEG header: it must be one the
    // file's bytes could describe before its picture is made.
    const int64_t remaining = directory.Stream != nullptr ? directory.Stream->Size() - directory.Base : 0;
    if (!IEPictureSizeAcceptable({v.ImageWidth, v.ImageHeight, 24, 1}, remaining, kPixelsPerByteJpeg) ||
        !bitmap.Allocate(v.ImageWidth, v.ImageHeight, ie24RGB)) {
        progress.Abort();
        return;
    }
    const std::vector<uint8_t> tables = ReadBlock(directory, header, Unsigned(v.JpegInterchangeFormatLength));
    std::vector<uint8_t> firstSegment;
    {
        uint8_t lengthBytes[2];
        const int64_t first = Unsigned(v.StripOffsets[0]);
        if (directory.ReadAt(first + 2, lengthBytes, 2))
            firstSegment = ReadBlock(directory, first, ((lengthBytes[0] << 8) | lengthBytes[1]) + 2);
    }
    const int32_t strips = v.StripOffsetsCount();
    for (int32_t r = 0; r < strips && int64_t{r} * perStrip < v.ImageHeight; ++r) {
        std::vector<uint8_t> data = tables;
        if (r > 0) data.insert(data.end(), firstSegment.begin(), firstSegment.end());
        const std::vector<uint8_t> strip =
            ReadBlock(directory, Unsigned(v.StripOffsets[static_cast<size_t>(r)]), Unsigned(At(v.StripByteCounts, r)));
        data.insert(data.end(), strip.begin(), strip.end());
        TIEMemStream stream(data.data(), static_cast<int64_t>(data.size()));
        TIEBitmap part;
        bool failed = false;
        TCodecProgress own;
        own.AbortFlag = &failed;
        const int32_t lines = DecodeJpegStream(stream, nullptr, &part, jpegParams, own, TJpegReadFlags{}, perStrip);
        // A strip that gave more than half its rows counts as read.
        if (failed && lines <= perStrip / 2) {
            progress.Abort();
            return;
        }
        const int32_t y = r * perStrip;
        const int32_t rows = std::min({lines, part.Height(), v.ImageHeight - y});
        const int32_t width = std::min(part.Width(), bitmap.Width());
        if (part.PixelFormat() == ie24RGB)
            for (int32_t k = 0; k < rows; ++k)
                std::memcpy(bitmap.GetScanline(y + k), part.GetScanline(k), 3 * static_cast<size_t>(width));
        if (progress.OnProgress) progress.OnProgress(progress.Sender, static_cast<int32_t>(int64_t{r + 1} * 100 / strips));
        if (progress.Aborting()) return;
    }
}
