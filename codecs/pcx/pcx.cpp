/*
 * Reads and writes single PCX pictures, as streams of their own or as pages of a DCX container.
 * Decoding checks the header, takes the colours, fills the parameters and then pulls one
 * plane-line after another from TPlaneLineDecoder, turning each row into a scanline. Encoding
 * first brings the picture to 1-bit or 24-bit form, quantizes it for 4 and 8 bits, and gathers the
 * coded rows in a buffer that is written in large pieces. The palette of an 8-bit picture lies
 * behind the pixel data, so the decoder jumps to the end of the block for it and back before it
 * reads rows, while the encoder writes it last.
 */
#include "codecs/pcx/pcx.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "io/codec_routines.h"
#include "imaging/histogram.h"
#include "imaging/ie_bitmap.h"
#include "imaging/ie_utils.h"
#include "imaging/quantizer.h"
#include "io/codec_progress.h"
#include "io/io_params.h"
#include "io/io_startup.h"
#include "io/picture_size.h"
#include "platform/streams.h"
#include "platform/unaligned.h"

namespace {

constexpr int32_t kHeaderSize = 128;
constexpr int32_t kPaletteSize = 768;
constexpr uint8_t kManufacturer = 10;
// Written in front of the 256-colour palette. The reader finds the palette by its distance from
// the end of the block instead.
constexpr uint8_t kPaletteMarker = 12;
// A count shares its byte with the two marker bits 0xC0, which leaves six bits for it.
constexpr int32_t kMaxRun = 63;
// The writer collects rows up to this many bytes before it writes them.
constexpr size_t kWriteChunk = 1 << 18;


// The plane-lines of the pixel data, one after another, read from the stream a block at a
// time: only what the rows use is read, however long the file goes on after them. A run of
// the run-length coding may go on past the end of a plane-line; its rest starts the next one.
class TPlaneLineDecoder {
public:
    // The buffer is never larger than the data itself. A size of 0 or less gives an empty buffer,
    // and the first Refill then reports the end.
    TPlaneLineDecoder(TStream& stream, int64_t size, bool runLength)
        : fStream(stream), fLeft(size), fRunLength(runLength),
          fBuffer(static_cast<size_t>(std::clamp<int64_t>(size, 0, kBlock))) {}

    // Exactly count bytes into dest; false when the data ends first.
    bool Next(uint8_t* dest, size_t count) {
        size_t filled = 0;
        while (filled < count) {
            // The rest of a run comes before any new input, also when the run began in an earlier
            // call. With lines of 4 bytes, the pair C6 05 fills the first line with four fives and
            // leaves fPending at 2, so the next line starts with two more.
            if (fPending > 0) {
                const size_t n = std::min(fPending, count - filled);
                std::memset(dest + filled, fValue, n);
                filled += n;
                fPending -= n;
                continue;
            }
            if (fPos == fFilled && !Refill()) return false;
            if (!fRunLength) {
                const size_t n = std::min(fFilled - fPos, count - filled);
                std::memcpy(dest + filled, fBuffer.data() + fPos, n);
                filled += n;
                fPos += n;
                continue;
            }
            // Copied out of the buffer because the Refill below may overwrite it before the count
            // is used.
            const uint8_t b = fBuffer[fPos++];
            if (b < 0xC0) {
                dest[filled++] = b;
                continue;
            }
            // The count can be the last byte of one block and its value the first of the next.
            if (fPos == fFilled && !Refill()) return false;
            // A count of 0 (byte 0xC0) adds nothing to the line, but its value byte is still
            // consumed.
            fPending = b & 0x3F;
            fValue = fBuffer[fPos++];
        }
        return true;
    }

private:
    static constexpr int64_t kBlock = 1 << 16;

    // Replaces the whole buffer, so it may be called only when fPos has reached fFilled. A short
    // read is no error: fFilled takes what came, and the next call asks for more. Because want is
    // limited by fLeft, reading stops at the end of the block and does not run into a following
    // DCX page.
    bool Refill() {
        const int64_t want = std::min<int64_t>(fLeft, static_cast<int64_t>(fBuffer.size()));
        const int64_t got = want > 0 ? fStream.Read(fBuffer.data(), want) : 0;
        if (got <= 0) return false;
        fLeft -= got;
        fFilled = static_cast<size_t>(got);
        fPos = 0;
        return true;
    }

    TStream& fStream;
    // Bytes of the block not yet fetched from the stream; those waiting in fBuffer are already
    // subtracted.
    int64_t fLeft;
    bool fRunLength;
    std::vector<uint8_t> fBuffer;
    // The unread part of fBuffer runs from fPos up to fFilled.
    size_t fPos = 0;
    size_t fFilled = 0;
    // How many copies of fValue the current run still owes.
    size_t fPending = 0;
    uint8_t fValue = 0;
};

// The pixel layouts the reader decodes.
bool IsDecodable(int32_t bits, int32_t planes) {
    if (planes == 1) return bits == 1 || bits == 2 || bits == 4 || bits == 8;
    if ((planes == 3 || planes == 4) && bits == 8) return true;  // red, green, blue (and alpha, not read)
    // Up to four planes of one bit give an index from 0 to 15, which is what the 16 colours of the
    // header can serve.
    return bits == 1 && planes >= 2 && planes <= 4;
}

// Appends one plane-line run-length coded: runs of up to 63 equal bytes, and single bytes
// that look like a count, as (192 + count, byte); other bytes as themselves.
void EncodeRunLengthLine(const uint8_t* p, size_t n, std::vector<uint8_t>& out) {
    // Runs end with the plane-line, since each call sees only one, although the reader accepts
    // longer ones.
    size_t i = 0;
    while (i < n) {
        const uint8_t b = p[i];
        size_t run = 1;
        while (i + run < n && run < kMaxRun && p[i + run] == b) ++run;
        // A lone 0xC5 is written as C1 C5, because by itself it would read as a count of 5. A run
        // of 100 equal bytes b becomes FF b, E5 b: 63 and then 37.
        if (run > 1 || b >= 0xC0)
            out.insert(out.end(), {static_cast<uint8_t>(0xC0 + run), b});
        else
            out.push_back(b);
        i += run;
    }
}

}  // namespace

// Parameters are filled before the layout is tested and before the paramsOnly return, so they can
// be set even though the call ends in an abort. The rows are decoded last, once the bitmap has
// been allocated. A blockSize of 0 or less stands for everything up to the end of the stream.
void DecodePcxStream(TStream& stream, TIEBitmap* bitmap, TIOParamsVals& params, int64_t blockSize,
                     TCodecProgress& progress, bool paramsOnly) {
    const int64_t start = stream.Position();
    const int64_t available = std::max<int64_t>(0, stream.Size() - start);
    const int64_t block = blockSize > 0 ? std::min(blockSize, available) : available;
    uint8_t h[kHeaderSize];
    if (block < kHeaderSize || stream.Read(h, kHeaderSize) != kHeaderSize || h[0] != kManufacturer || h[2] > 1 ||
        h[3] > 8) {
        progress.Abort();
        return;
    }
    const bool runLength = h[2] == 1;
    const int32_t bits = h[3];
    const int32_t planes = h[65];
    const int32_t bytesPerLine = LoadAt<uint16_t>(h + 66);
    // Both corners belong to the picture: xmin 0 and xmax 639 make a width of 640. A right or
    // lower edge before the left or upper one gives 0 or less and is refused below.
    const int32_t xmin = LoadAt<uint16_t>(h + 4), ymin = LoadAt<uint16_t>(h + 6), xmax = LoadAt<uint16_t>(h + 8),
                  ymax = LoadAt<uint16_t>(h + 10);
    const int32_t width = xmax - xmin + 1;
    const int32_t height = ymax - ymin + 1;
    // A plane-line must hold a row's pixels, or the rows would read beyond it.
    if (width <= 0 || height <= 0 || planes < 1 ||
        static_cast<int64_t>(bytesPerLine) * 8 < static_cast<int64_t>(width) * bits) {
        progress.Abort();
        return;
    }
    int32_t dpiX = LoadAt<uint16_t>(h + 12), dpiY = LoadAt<uint16_t>(h + 14);
    // If either value is missing both are replaced, so a real value is never paired with a
    // default.
    if (dpiX == 0 || dpiY == 0) {
        dpiX = DefaultDpiX;
        dpiY = DefaultDpiY;
    }
    params.SetDpiX(dpiX);
    params.SetDpiY(dpiY);

    // The colour tables: 16 entries in the header, 256 at the end of an 8-bit picture's block.
    std::array<TBGRTriple, 256> lut{};
    for (int i = 0; i < 16; ++i)
        lut[static_cast<size_t>(i)] = TBGRTriple{h[16 + 3 * i + 2], h[16 + 3 * i + 1], h[16 + 3 * i]};
    const bool trailingPalette = planes == 1 && bits == 8;
    if (trailingPalette) {
        uint8_t pal[kPaletteSize];
        if (block < kHeaderSize + kPaletteSize) {
            progress.Abort();
            return;
        }
        // Counted back from the end of the block, not of the stream; for a page inside a container
        // the two differ.
        stream.SetPosition(start + block - kPaletteSize);
        if (stream.Read(pal, kPaletteSize) != kPaletteSize) {
            progress.Abort();
            return;
        }
        for (size_t i = 0; i < 256; ++i) lut[i] = TBGRTriple{pal[3 * i + 2], pal[3 * i + 1], pal[3 * i]};
        // The plane-line decoder reads from wherever the stream stands, so the position must
        // return to the first byte after the header.
        stream.SetPosition(start + kHeaderSize);
    }

    params.BITSPERSAMPLE = bits;
    params.SAMPLESPERPIXEL = planes;
    params.WIDTH = params.ORIGINALWIDTH = width;
    params.HEIGHT = params.ORIGINALHEIGHT = height;
    params.PCX_VERSION = h[1];
    // Emptied first, so that a true-colour picture does not keep the colours of an earlier one.
    params.COLORMAP.clear();
    if (trailingPalette) {
        params.COLORMAP.assign(lut.begin(), lut.end());
    } else if (bits == 1 && planes > 1 && planes <= 4) {
        // Bit planes of one index.
        params.COLORMAP.assign(lut.begin(), lut.begin() + (1 << planes));
        // Reported as one sample of several bits: four 1-bit planes become 4 bits, 1 sample and 16
        // colours.
        params.BITSPERSAMPLE = planes;
        params.SAMPLESPERPIXEL = 1;
    } else if (bits < 8 && planes == 1) {
        // The limit of 16 keeps depths of 5 to 7 bits within the header's colours; IsDecodable
        // refuses those depths right after.
        params.COLORMAP.assign(lut.begin(), lut.begin() + std::min(16, 1 << bits));
    }
    if (!IsDecodable(bits, planes)) {
        progress.Abort();
        return;
    }
    if (paramsOnly || bitmap == nullptr) return;

    // A 1-bit picture whose two colours are black and white (or not set) reads as ie1g;
    // other colours read like any palette picture.
    const bool invert = bits == 1 && planes == 1 && lut[0] == ieWhiteTriple && lut[1] == ieBlackTriple;
    // Two equal entries, such as an all-zero table, say nothing about the colours and are taken as
    // black and white.
    const bool blackWhite = bits == 1 && planes == 1 &&
                            (invert || lut[0] == lut[1] || (lut[0] == ieBlackTriple && lut[1] == ieWhiteTriple));
    const int64_t dataSize = block - kHeaderSize;
    // The claimed dimensions are judged against the amount of data before Allocate is called.
    // Run-length coding can pack more pixels into a byte, hence the separate ratio.
    if (!IEPictureSizeAcceptable({width, height, blackWhite ? 1 : 24, 1}, dataSize,
                                 runLength ? kPixelsPerByteRunLength : kPixelsPerByteUncompressed) ||
        !bitmap->Allocate(width, height, blackWhite ? ie1g : ie24RGB)) {
        progress.Abort();
        return;
    }
    TPlaneLineDecoder decoder(stream, dataSize, runLength);
    const size_t bpl = static_cast<size_t>(bytesPerLine);
    // Holds one row with its planes one behind the other; plane p starts at bpl * p.
    std::vector<uint8_t> line(bpl * static_cast<size_t>(planes) + 32);

    TIEAccessScope access(*bitmap, AccessWrite);
    TCodecRowProgress rows(progress, height);
    for (int32_t y = 0; y < height; ++y) {
        if (!rows.Next(y)) return;
        for (int32_t p = 0; p < planes; ++p)
            if (!decoder.Next(&line[bpl * static_cast<size_t>(p)], bpl)) {
                progress.Abort();  // the data ends inside the picture
                return;
            }
        uint8_t* dest = bitmap->GetScanline(y);
        if (blackWhite) {
            // Only the bytes that hold pixels are copied, as bytesPerLine may include padding. The
            // header check has ensured that it is not smaller than this.
            const size_t bytes = static_cast<size_t>((width + 7) / 8);
            if (invert)
                for (size_t i = 0; i < bytes; ++i) dest[i] = static_cast<uint8_t>(~line[i]);
            else
                std::memcpy(dest, line.data(), bytes);
        } else if (planes == 1 && bits == 8) {
            for (int32_t x = 0; x < width; ++x) std::memcpy(dest + 3 * static_cast<int64_t>(x), &lut[line[x]], 3);
        } else if (planes == 1) {
            const int32_t perByte = 8 / bits;
            const uint8_t maskBits = static_cast<uint8_t>((1 << bits) - 1);
            for (int32_t x = 0; x < width; ++x) {
                // The leftmost pixel sits in the highest bits. With 2 bits, x = 5 is the second
                // pixel of byte 1: the shift is 8 - 2 * 2 = 4, which picks bits 5 and 4.
                const int32_t shift = 8 - bits * (x % perByte + 1);
                const uint8_t index = (line[static_cast<size_t>(x / perByte)] >> shift) & maskBits;
                std::memcpy(dest + 3 * static_cast<int64_t>(x), &lut[index], 3);
            }
        } else if (bits == 8) {
            // The file holds all reds of the row, then all greens, then all blues, while the
            // bitmap wants blue, green, red for each pixel. A fourth plane is read into line but
            // not used.
            const uint8_t* r = line.data();
            const uint8_t* g = r + bpl;
            const uint8_t* b = g + bpl;
            uint8_t* d = dest;
            for (int32_t x = 0; x < width; ++x, d += 3) {
                d[0] = b[x];
                d[1] = g[x];
                d[2] = r[x];
            }
        } else {
            for (int32_t x = 0; x < width; ++x) {
                uint8_t index = 0;
                // For x = 10 this is 0x20, tested in byte 1 of each plane.
                const uint8_t bit = static_cast<uint8_t>(0x80 >> (x & 7));
                // Plane p supplies bit p of the index: set bits in planes 0 and 2 and a clear one
                // in plane 1 give colour 5.
                for (int32_t p = 0; p < planes; ++p)
                    if (line[bpl * static_cast<size_t>(p) + static_cast<size_t>(x >> 3)] & bit) index |= 1 << p;
                std::memcpy(dest + 3 * static_cast<int64_t>(x), &lut[index], 3);
            }
        }
    }
}

// The stored depth decides the rest: the working copy, the palette and where it goes, and the
// number of planes. The caller's bitmap is not converted in place; when another format is needed,
// a copy takes its part.
void EncodePcxStream(TStream& stream, TIEBitmap* bitmap, TIOParamsVals& params, TCodecProgress& progress) {
    bool localAbort = false;
    bool& abort = progress.AbortFlag != nullptr ? *progress.AbortFlag : localAbort;
    if (bitmap == nullptr || bitmap->IsEmpty()) {
        abort = true;
        return;
    }
    const int32_t width = bitmap->Width();
    const int32_t height = bitmap->Height();

    // The depth; a pair of BITSPERSAMPLE and SAMPLESPERPIXEL that PCX cannot store takes the
    // picture's own.
    int32_t depth = params.BITSPERSAMPLE == 1 ? 1 : params.BITSPERSAMPLE * params.SAMPLESPERPIXEL;
    if (depth != 1 && depth != 4 && depth != 8 && depth != 24) depth = bitmap->PixelFormat() == ie1g ? 1 : 24;
    const int32_t bitsPerPlane = depth == 24 ? 8 : depth;
    const int32_t planes = depth == 24 ? 3 : 1;
    int32_t bytesPerLine = depth == 1 ? (width + 7) / 8 : depth == 4 ? (width + 1) / 2 : width;
    // Makes the line length even: 5 pixels of 8 bits take 6 bytes.
    bytesPerLine += bytesPerLine & 1;
    // The header's 16-bit fields must hold the size.
    if (width > 65536 || height > 65536 || bytesPerLine > 65535) {
        abort = true;
        return;
    }

    // The picture in the form the rows are written from, and its palette.
    std::unique_ptr<TIEBitmap> copy;
    // Points either to the caller's bitmap or to copy, which owns the converted picture until the
    // function returns.
    TIEBitmap* pic = bitmap;
    std::array<TBGRTriple, 256> palette{};
    std::unique_ptr<TIEQuantizer> quantizer;
    if (depth == 1) {
        palette[0] = ieBlackTriple;
        palette[1] = ieWhiteTriple;
        if (bitmap->PixelFormat() != ie1g) {
            TBGRTriple c0, c1;
            copy = ExtractTwoColorBitmap(*bitmap, c0, c1);
            // When a two-colour picture comes back, its own colours go into the header. Otherwise
            // the picture is converted to ie1g and the black and white set above stay.
            if (copy) {
                palette[0] = c0;
                palette[1] = c1;
            } else {
                copy = std::make_unique<TIEBitmap>(width, height, ie1g);
                copy->CopyConvertFrom(bitmap);
            }
            pic = copy.get();
        }
    } else {
        // The row loops for 4, 8 and 24 bits all step through the scanline three bytes a pixel.
        if (bitmap->PixelFormat() != ie24RGB) {
            copy = std::make_unique<TIEBitmap>(width, height, ie24RGB);
            copy->CopyConvertFrom(bitmap);
            pic = copy.get();
        }
        if (depth == 4 || depth == 8) {
            const int32_t colours = depth == 4 ? 16 : 256;
            // The span covers the same array the header and the trailing palette are written from,
            // so the quantizer must be made before either of them.
            quantizer = std::make_unique<TIEQuantizer>(
                pic, std::span<TBGRTriple>(palette.data(), static_cast<size_t>(colours)), colours - 1, colours);
        }
    }

    uint8_t h[kHeaderSize] = {};
    h[0] = kManufacturer;
    h[1] = static_cast<uint8_t>(params.PCX_VERSION);
    h[2] = params.PCX_COMPRESSION != 0 ? 1 : 0;
    h[3] = static_cast<uint8_t>(bitsPerPlane);
    // The last coordinate is stored, not the width, so 65536 pixels still fit as 65535. The first
    // coordinates stay 0 from the initialisation.
    StoreAt<uint16_t>(h + 8, static_cast<uint16_t>(width - 1));
    StoreAt<uint16_t>(h + 10, static_cast<uint16_t>(height - 1));
    StoreAt<uint16_t>(h + 12, static_cast<uint16_t>(params.DPIX()));
    StoreAt<uint16_t>(h + 14, static_cast<uint16_t>(params.DPIY()));
    // Other depths leave these 48 bytes zero: 8-bit colours follow the pixels, and 24-bit pictures
    // have no palette.
    if (depth == 1 || depth == 4)
        for (int i = 0; i < 16; ++i) {
            h[16 + 3 * i] = palette[static_cast<size_t>(i)].rgbtRed;
            h[16 + 3 * i + 1] = palette[static_cast<size_t>(i)].rgbtGreen;
            h[16 + 3 * i + 2] = palette[static_cast<size_t>(i)].rgbtBlue;
        }
    h[65] = static_cast<uint8_t>(planes);
    StoreAt<uint16_t>(h + 66, static_cast<uint16_t>(bytesPerLine));
    StoreAt<uint16_t>(h + 68, static_cast<uint16_t>(depth == 24 ? 0 : 1));
    SafeStreamWrite(stream, abort, h, kHeaderSize);

    const bool runLength = h[2] == 1;
    const size_t bpl = static_cast<size_t>(bytesPerLine);
    // Starts as zeros because the rows of 1, 8 and 24 bits never touch the byte that evens out the
    // line, which would otherwise be undefined.
    std::vector<uint8_t> line(bpl * static_cast<size_t>(planes), 0);
    std::vector<uint8_t> out;
    // At worst each byte of a row takes two, and a row is added only while less than kWriteChunk
    // is waiting, so the buffer need not grow.
    out.reserve(kWriteChunk + 2 * line.size() + 16);
    TIEAccessScope access(*pic, AccessRead);
    TCodecRowProgress rows(progress, height);
    for (int32_t y = 0; y < height && !abort; ++y) {
        if (!rows.Next(y)) break;
        const uint8_t* src = pic->GetScanline(y);
        switch (depth) {
        case 1: std::memcpy(line.data(), src, static_cast<size_t>((width + 7) / 8)); break;
        case 4:
            // Two pixels are combined into each byte with |=, so the previous row has to be
            // cleared away.
            std::fill(line.begin(), line.end(), 0);
            for (int32_t x = 0; x < width; ++x) {
                TBGRTriple c;
                std::memcpy(&c, src + 3 * static_cast<int64_t>(x), 3);
                // A negative index from the quantizer counts as colour 0.
                const uint8_t index = static_cast<uint8_t>(std::max(0, quantizer->IndexOfColor(c)) & 0x0F);
                // The even pixel takes the high half: indexes 3 and 10 become 0x3A.
                line[static_cast<size_t>(x >> 1)] |= static_cast<uint8_t>((x & 1) ? index : index << 4);
            }
            break;
        case 8:
            for (int32_t x = 0; x < width; ++x) {
                TBGRTriple c;
                std::memcpy(&c, src + 3 * static_cast<int64_t>(x), 3);
                line[static_cast<size_t>(x)] = static_cast<uint8_t>(std::max(0, quantizer->IndexOfColor(c)));
            }
            break;
        default: {
            uint8_t* r = line.data();
            uint8_t* g = r + bpl;
            uint8_t* b = g + bpl;
            const uint8_t* s = src;
            for (int32_t x = 0; x < width; ++x, s += 3) {
                b[x] = s[0];
                g[x] = s[1];
                r[x] = s[2];
            }
            break;
        }
        }
        // Each plane is coded on its own, so no run crosses from one plane into the next.
        for (int32_t p = 0; p < planes; ++p) {
            const uint8_t* planeLine = &line[bpl * static_cast<size_t>(p)];
            if (runLength)
                EncodeRunLengthLine(planeLine, bpl, out);
            else
                out.insert(out.end(), planeLine, planeLine + bpl);
        }
        if (out.size() >= kWriteChunk) {
            SafeStreamWrite(stream, abort, out.data(), static_cast<int64_t>(out.size()));
            out.clear();
        }
    }
    if (abort) return;
    // The marker and 768 colour bytes must be the last thing written, since the reader counts back
    // from the end. They share the buffer with the rows still waiting there.
    if (depth == 8) {
        out.push_back(kPaletteMarker);
        for (const TBGRTriple& c : palette) out.insert(out.end(), {c.rgbtRed, c.rgbtGreen, c.rgbtBlue});
    }
    SafeStreamWrite(stream, abort, out.data(), static_cast<int64_t>(out.size()));
}
