/*
 * Reads one wanted frame of a GIF stream into a bitmap with an optional mask, writes a bitmap as a
 * GIF of one frame, and rewrites a file without one of its frames. The reader walks the blocks
 * after the header, keeps the graphic control found ahead of the wanted frame and passes over
 * other frames by their sub-block lengths. LZW coding goes through exchangeable routines: the one
 * in the parameters if set, else a global hook. Reader and writer report failure through the
 * progress record's abort state, and the progress handler can stop them between stages.
 */
#include "codecs/gif.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <span>
#include <vector>

#include "codecs/gif_lzw.h"
#include "imaging/histogram.h"
#include "imaging/ie_bitmap.h"
#include "imaging/ie_mask.h"
#include "imaging/ie_utils.h"
#include "imaging/quantizer.h"
#include "io/codec_progress.h"
#include "io/ie_streams.h"
#include "io/io_params.h"
#include "io/io_startup.h"
#include "io/picture_size.h"
#include "platform/replacing_file.h"
#include "platform/streams.h"

namespace {

constexpr uint8_t kExtension = 0x21;
constexpr uint8_t kImage = 0x2C;
constexpr uint8_t kTrailer = 0x3B;
constexpr uint8_t kControlLabel = 0xF9;
constexpr uint8_t kCommentLabel = 0xFE;
// Six bytes of signature and version, then the screen's width and height, a flags byte, the
// background index and the aspect ratio.
constexpr int32_t kHeaderSize = 13;
// Four 16-bit values (left, top, width, height) and a flags byte, counted after the block's
// introducing byte.
constexpr int32_t kDescriptorSize = 9;

// Files are read while others may read them too but not write them.
constexpr uint16_t kOpenReadDenyWrite = 0x0020;

uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
// Appends low byte first. Values out of range are clamped, not wrapped: 70000 is written as 65535
// and -5 as 0.
void Put16(std::vector<uint8_t>& out, int32_t v) {
    const uint16_t u = static_cast<uint16_t>(std::clamp(v, 0, 0xFFFF));
    out.push_back(static_cast<uint8_t>(u));
    out.push_back(static_cast<uint8_t>(u >> 8));
}

bool ReadByte(TStream& stream, uint8_t& b) { return stream.Read(&b, 1) == 1; }
bool ReadExact(TStream& stream, void* buffer, int64_t count) { return stream.Read(buffer, count) == count; }

// Skips sub-blocks up to and including the terminator; false when the stream ends first.
// dataBytes, when given, receives the bytes the sub-blocks hold.
bool SkipSubBlocks(TStream& stream, int64_t size, int64_t* dataBytes = nullptr) {
    int64_t total = 0;
    bool complete = true;
    for (;;) {
        uint8_t length = 0;
        if (!ReadByte(stream, length)) {
            complete = false;
            break;
        }
        if (length == 0) break;
        const int64_t position = stream.Position();
        // A sub-block that runs past the end counts only with the bytes that exist: length 200
        // with 50 left adds 50. The stream is then left at its end.
        if (position + length > size) {
            total += size - position;
            stream.SetPosition(size);
            complete = false;
            break;
        }
        stream.SetPosition(position + length);
        total += length;
    }
    if (dataBytes != nullptr) *dataBytes = total;
    return complete;
}

// A colour table of 2^(n+1) entries read from red, green, blue into blue, green, red; the
// table is padded with black to 256 entries so that any index byte finds an entry.
bool ReadColorTable(TStream& stream, int32_t entries, std::array<TBGRTriple, 256>& table) {
    // Filled ahead of the read, so a table cut short leaves 256 black entries along with the false
    // result.
    table.fill(ieBlackTriple);
    std::vector<uint8_t> raw(static_cast<size_t>(entries) * 3);
    if (!ReadExact(stream, raw.data(), static_cast<int64_t>(raw.size()))) return false;
    for (int32_t i = 0; i < entries; ++i) {
        const uint8_t* p = raw.data() + 3 * static_cast<size_t>(i);
        table[static_cast<size_t>(i)] = TBGRTriple{p[2], p[1], p[0]};
    }
    return true;
}

void Report(TCodecProgress& progress, int32_t percent) {
    if (progress.OnProgress) progress.OnProgress(progress.Sender, percent);
}

// The graphic control that belongs to a frame; the defaults hold for a frame without one. In
// flags, bit 0 marks transparency and bits 2 to 4 hold the disposal method.
struct TFrameControl {
    uint8_t flags = 0;
    int32_t delay = 0;
    uint8_t transparentIndex = 0;
};

// Decodes the wanted frame, whose descriptor and table have been read; the stream stands on
// its LZW data. False when the reading must stop (abort flag set, or aborted by the handler).
bool ReadWantedFrame(TStream& stream, int64_t size, TIEBitmap* bitmap, TIOParamsVals& params,
                     TCodecProgress& progress, TGifReadFlags flags, std::unique_ptr<TIEMask>& mask,
                     const uint8_t* descriptor, const std::array<TBGRTriple, 256>& map, int32_t bits,
                     const TFrameControl& control) {
    Report(progress, 30);
    // The handler called by Report may ask for a stop, so the state is tested right after it.
    if (progress.Aborting()) return false;
    const int32_t width = Get16(descriptor + 4);
    const int32_t height = Get16(descriptor + 6);
    const bool interlaced = (descriptor[8] & 0x40) != 0;
    const bool transparent = (control.flags & 1) != 0;
    // The table has 256 entries, so any index byte finds one, even beyond the frame's own colours.
    params.GIF_TRANSPCOLOR = map[control.transparentIndex];
    params.GIF_XPOS = Get16(descriptor);
    params.GIF_YPOS = Get16(descriptor + 2);
    params.WIDTH = params.ORIGINALWIDTH = width;
    params.HEIGHT = params.ORIGINALHEIGHT = height;
    params.GIF_DELAYTIME = control.delay;
    params.GIF_TRANSPARENT = transparent;
    params.GIF_INTERLACED = interlaced;
    // Flags of 0x09 give disposal method 2 with transparency on.
    params.GIF_DISPOSALMETHOD = static_cast<uint8_t>((control.flags >> 2) & 7);
    params.BITSPERSAMPLE = bits;
    // Takes only the entries the file declares, without the black padding: 3 bits give 8 colours.
    params.COLORMAP.assign(map.begin(), map.begin() + (1 << bits));

    if (flags.ParamsOnly || bitmap == nullptr) {
        // The code size byte and the data are passed over, so the walk can go on with the next
        // block. A missing bitmap without ParamsOnly counts as a failure, though the parameters
        // are filled by then.
        uint8_t codeSize = 0;
        if (ReadByte(stream, codeSize)) SkipSubBlocks(stream, size);
        if (!flags.ParamsOnly) progress.Abort();
        return !progress.Aborting();
    }

    // The frame's size must be one its data can paint: a forged size must not allocate
    // gigabytes for a few bytes of file.
    const int64_t dataStart = stream.Position();
    int64_t dataBytes = 0;
    // A first pass only measures: it steps over the code size byte, sums the sub-blocks and notes
    // where they end. The stream then goes back for the decoder.
    stream.SetPosition(dataStart + 1);
    SkipSubBlocks(stream, size, &dataBytes);
    const int64_t dataEnd = stream.Position();
    stream.SetPosition(dataStart);
    const int64_t pixels = static_cast<int64_t>(width) * height;
    // Two limits apply. The frame alone must be plausible for its data; and when ComposedPixels is
    // not negative, the running total of pixels must stay within the larger of kFreePixels and
    // what all the data so far could yield.
    if (!IEPictureSizeAcceptable({width, height, 8, 1}, dataBytes, kPixelsPerByteGifLzw) ||
        (flags.ComposedPixels >= 0 &&
         flags.ComposedPixels + pixels > std::max(kFreePixels, flags.ComposedDataPixels + GifLzwMostPixels(dataBytes)))) {
        progress.Abort();
        return false;
    }
    std::vector<uint8_t> indices;
    try {
        // An accepted size can still be more than memory allows, which becomes an abort instead of
        // an exception. Places the decoder leaves unwritten keep index 0.
        indices.assign(static_cast<size_t>(pixels), 0);
    } catch (const std::bad_alloc&) {
        progress.Abort();
        return false;
    }
    TGifLzwDecompressProc decode = params.GIF_LZWDECOMPRESS ? params.GIF_LZWDECOMPRESS : GifLzwDecompressHook;
    if (decode == nullptr) {
        progress.Abort();
        return false;
    }
    decode(stream, height, width, interlaced, indices.data());
    // The decoder returns no result here, so a stream that has not moved is taken as its failure.
    if (stream.Position() == dataStart) {
        progress.Abort();
        return false;
    }
    Report(progress, 70);
    if (progress.Aborting()) return false;

    // Only a table of exactly black then white fits the 1-bit format, where bit 0 is black. The
    // reverse order keeps its table or becomes 24-bit colour.
    const bool blackWhite = bits == 1 && map[0] == ieBlackTriple && map[1] == ieWhiteTriple;
    const TIEPixelKind kind = blackWhite ? ie1g : params.ISNATIVEPIXELFORMAT ? ie8p : ie24RGB;
    // The size is compared again because the loops below write width x height pixels into the
    // rows.
    if (!bitmap->Allocate(width, height, kind) || bitmap->Width() != width || bitmap->Height() != height) {
        progress.Abort();
        return false;
    }
    if (kind == ie8p)
        for (int32_t i = 0; i < 256; ++i) bitmap->SetPaletteColor(i, map[static_cast<size_t>(i)]);
    // The mask starts fully opaque at 255; the row loop sets transparent pixels to 0.
    if (transparent && !flags.IgnoreTransparency) {
        mask = std::make_unique<TIEMask>();
        mask->AllocateBits(width, height, 8);
        mask->Fill(255);
    }
    TIEAccessScope access(*bitmap, AccessWrite);
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* src = indices.data() + static_cast<int64_t>(y) * width;
        uint8_t* dst = bitmap->GetScanline(y);
        switch (kind) {
        case ie1g:
            // The row must be zero first, since pixels are only ORed in, the leftmost at the top
            // bit. A width of 10 clears 2 bytes.
            std::memset(dst, 0, static_cast<size_t>((width + 7) / 8));
            for (int32_t x = 0; x < width; ++x)
                if (src[x] & 1) dst[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
            break;
        case ie8p: std::memcpy(dst, src, static_cast<size_t>(width)); break;
        default:
            // Byte by byte: a call per pixel would cost more than the pixel.
            for (int32_t x = 0; x < width; ++x, dst += 3) {
                const TBGRTriple& c = map[src[x]];
                dst[0] = c.rgbtBlue;
                dst[1] = c.rgbtGreen;
                dst[2] = c.rgbtRed;
            }
            break;
        }
        // Transparency is decided by index, not by colour, so another entry with the same colour
        // stays opaque.
        if (mask) {
            uint8_t* alpha = mask->GetScanline(y);
            for (int32_t x = 0; x < width; ++x)
                if (src[x] == control.transparentIndex) alpha[x] = 0;
        }
    }
    if (mask) {
        mask->SyncFullFlag();
        // A mask that is still full says nothing, so it is dropped and the caller receives none.
        if (mask->Full())
            mask.reset();
        else
            mask->SyncBoundingBox();
    }
    // The next frame's read starts where a walk that skipped this frame would stand.
    if (flags.StopAfterFrame) stream.SetPosition(dataEnd);
    return true;
}

}  // namespace

// Reads the header, then walks the blocks until the trailer, the end of the stream, or the wanted
// frame when StopAfterFrame is set. frameCount receives the frames met on this walk, starting from
// 0 even after a resume, so the wanted index then counts from ResumeAt. An index past the last
// frame does not itself raise an abort; the bitmap stays as it was and mask stays empty.
void DecodeGifStream(TStream& stream, TIEBitmap* bitmap, int32_t& frameCount, TIOParamsVals& params,
                     TCodecProgress& progress, TGifReadFlags flags, std::unique_ptr<TIEMask>& mask) {
    mask.reset();
    frameCount = 0;
    Report(progress, 0);
    const int64_t size = stream.Size();
    uint8_t header[kHeaderSize];
    // Only the three letters are compared; the version is stored as the file has it.
    if (!ReadExact(stream, header, kHeaderSize) || std::memcmp(header, "GIF", 3) != 0) {
        progress.Abort();
        return;
    }
    params.GIF_VERSION.assign(reinterpret_cast<const char*>(header), 6);
    params.GIF_WINWIDTH = Get16(header + 6);
    params.GIF_WINHEIGHT = Get16(header + 8);
    params.GIF_RATIO = header[12];
    params.SetDpiX(DefaultDpiX);
    params.SetDpiY(DefaultDpiY);
    params.SAMPLESPERPIXEL = 1;

    // Without a table of its own or a global one a frame is shown in grey levels.
    std::array<TBGRTriple, 256> global;
    for (int32_t i = 0; i < 256; ++i) global[static_cast<size_t>(i)] = TBGRTriple{uint8_t(i), uint8_t(i), uint8_t(i)};
    int32_t globalBits = 8;
    if (header[10] & 0x80) {
        // The low three bits hold the table's bit count less one: 2 means 3 bits, or 8 entries.
        globalBits = (header[10] & 7) + 1;
        if (!ReadColorTable(stream, 1 << globalBits, global)) {
            progress.Abort();
            return;
        }
        params.GIF_BACKGROUND = global[header[11]];
    }
    if (stream.Position() >= size) {
        progress.Abort();
        return;
    }

    // The jump comes after the header and global table have been read, because a later frame
    // without its own table needs them.
    if (flags.ResumeAt > 0) stream.SetPosition(flags.ResumeAt);
    // Comments and the image count are stored only by a walk over the whole file; a partial one
    // would see just some of them.
    const bool wholeFile = !flags.StopAfterFrame && flags.ResumeAt <= 0;
    const int32_t wanted = params.GIF_IMAGEINDEX();
    int32_t counter = 0;
    TFrameControl control;
    for (;;) {
        if (progress.Aborting()) break;
        uint8_t block = 0;
        // A missing trailer is no error: the end of the stream closes the walk in the same way.
        if (!ReadByte(stream, block) || block == kTrailer) break;
        if (block == kExtension) {
            uint8_t label = 0;
            if (!ReadByte(stream, label)) break;
            // The control extension stands ahead of its frame, when counter already equals that
            // frame's index. Those of other frames fall through to plain skipping.
            if (label == kControlLabel && counter == wanted) {
                uint8_t length = 0;
                if (!ReadByte(stream, length)) break;
                // As large as a length byte can ask for, so the read cannot go past it.
                uint8_t data[255] = {};
                if (!ReadExact(stream, data, length)) break;
                if (length >= 4) {
                    control.flags = data[0];
                    control.delay = Get16(data + 1);
                    control.transparentIndex = data[3];
                }
                // A length of 0 was itself the terminator; otherwise the rest must still be passed
                // to reach the next block.
                if (length != 0 && !SkipSubBlocks(stream, size)) break;
            } else if (label == kCommentLabel && wholeFile) {
                for (;;) {
                    uint8_t length = 0;
                    if (!ReadByte(stream, length) || length == 0) break;
                    std::string line(length, '\0');
                    const int64_t got = stream.Read(line.data(), length);
                    // Each sub-block becomes one comment line. When the stream ends inside it, the
                    // bytes that came are kept.
                    line.resize(static_cast<size_t>(std::max<int64_t>(0, got)));
                    if (!line.empty()) params.GIF_COMMENTS.push_back(line);
                    if (got < length) break;
                }
            } else if (!SkipSubBlocks(stream, size)) {
                break;
            }
        } else if (block == kImage) {
            uint8_t descriptor[kDescriptorSize];
            if (!ReadExact(stream, descriptor, kDescriptorSize)) break;
            std::array<TBGRTriple, 256> local;
            const bool hasLocal = (descriptor[8] & 0x80) != 0;
            const int32_t localBits = (descriptor[8] & 7) + 1;
            if (hasLocal && !ReadColorTable(stream, 1 << localBits, local)) {
                // A frame whose colour table is cut off still counts, but the walk ends there.
                ++counter;
                break;
            }
            if (counter == wanted) {
                // A frame's own table wins over the global one, and the bit count has to come from
                // the same table.
                const bool goOn = ReadWantedFrame(stream, size, bitmap, params, progress, flags, mask, descriptor,
                                                  hasLocal ? local : global, hasLocal ? localBits : globalBits, control);
                ++counter;
                if (!goOn || flags.StopAfterFrame) break;
            } else {
                // Other frames are passed over without decoding: one code size byte, then the
                // sub-blocks.
                ++counter;
                uint8_t codeSize = 0;
                if (!ReadByte(stream, codeSize) || !SkipSubBlocks(stream, size)) break;
            }
        }
        // Any other byte between blocks is skipped.
    }
    if (wholeFile) params.SetImageCount(counter);
    frameCount = counter;
    if (!progress.Aborting()) Report(progress, 100);
}

namespace {

// The pixels to write as palette indexes, with the palette.
struct TGifIndexes {
    // One byte per pixel in row order, without padding between rows.
    std::vector<uint8_t> indices;
    std::vector<TBGRTriple> palette;
    // Set only when the colours were reduced; without it IndexOf searches the palette for the
    // nearest entry.
    std::unique_ptr<TIEQuantizer> quantizer;
};

// Tells whether a fully opaque pixel uses the entry that is to become transparent; it would vanish
// in the output. Less opaque pixels do not matter, as they are given that entry anyway. Rows must
// hold one index byte per pixel.
bool OpaqueUsesIndex(TIEBitmap& bitmap, TIEBitmap* alpha, int32_t index) {
    for (int32_t y = 0; y < bitmap.Height(); ++y) {
        const uint8_t* row = bitmap.GetScanline(y);
        const uint8_t* a = alpha->GetScanline(y);
        for (int32_t x = 0; x < bitmap.Width(); ++x)
            if (row[x] == index && a[x] == 255) return true;
    }
    return false;
}

// Checks that the indexes fit the chosen depth: at 4 bits the limit is 16, so a pixel of 16
// refuses them. Expects 8-bit rows.
bool IndicesBelow(TIEBitmap& bitmap, int32_t limit) {
    for (int32_t y = 0; y < bitmap.Height(); ++y) {
        const uint8_t* row = bitmap.GetScanline(y);
        for (int32_t x = 0; x < bitmap.Width(); ++x)
            if (row[x] >= limit) return false;
    }
    return true;
}

// The index of the palette entry for a colour: the quantizer's when it knows the colour,
// else the nearest entry.
int32_t IndexOf(TGifIndexes& pic, int32_t count, const TBGRTriple& colour) {
    // A negative answer means the quantizer does not know the colour. The fallback looks at the
    // first count entries only, which leaves out the one reserved for transparency.
    if (pic.quantizer) {
        const int32_t i = pic.quantizer->IndexOfColor(colour);
        if (i >= 0) return i;
    }
    return FindNearestPaletteColor(pic.palette, 0, count, colour);
}

}  // namespace

// Turns the bitmap into palette indexes in one of three ways (1-bit, the bitmap's own indexes, or
// quantized colours), then writes header, palette, control extension, descriptor, coded data,
// comments and trailer. The bitmap's pixels are only read; conversions work on copies.
// GIF_TRANSPARENT in the caller's parameters is switched on when there is an alpha channel.
void EncodeGifStream(TStream& stream, TIEBitmap* bitmap, TIOParamsVals& params, TCodecProgress& progress) {
    bool localAbort = false;
    // Without a flag from the caller a local one takes its place, so the steps below can test and
    // set abort without caring.
    bool& abort = progress.AbortFlag != nullptr ? *progress.AbortFlag : localAbort;
    Report(progress, 0);
    if (abort) return;
    // Sizes are stored in 16 bits, and Put16 would clamp a larger one without notice.
    if (bitmap == nullptr || bitmap->IsEmpty() || bitmap->Width() > 0xFFFF || bitmap->Height() > 0xFFFF) {
        abort = true;
        return;
    }
    const int32_t width = bitmap->Width();
    const int32_t height = bitmap->Height();
    const bool hasAlpha = bitmap->HasAlphaChannel();
    TIEBitmap* alpha = hasAlpha ? bitmap->GetAlphaChannel() : nullptr;
    // A black-and-white picture with transparency takes 2 bits, so that the transparent
    // entry does not take the place of white.
    int32_t depth = params.BITSPERSAMPLE >= 1 && params.BITSPERSAMPLE <= 8 ? params.BITSPERSAMPLE : 8;
    const bool blackWhite = depth == 1;
    if (blackWhite && hasAlpha) depth = 2;
    const int32_t paletteSize = 1 << depth;
    // With alpha the last entry is reserved: at 8 bits entry 255 is transparent and 255 colours
    // remain. Black and white with alpha gets 4 entries, of which entry 3 is transparent.
    const int32_t transparentEntry = paletteSize - 1;
    if (hasAlpha) params.GIF_TRANSPARENT = true;

    TGifIndexes pic;
    std::unique_ptr<TIEBitmap> work;  // a 24-bit copy for the quantizer, kept while it is asked
    pic.palette.assign(static_cast<size_t>(paletteSize), ieBlackTriple);
    pic.indices.assign(static_cast<size_t>(width) * height, 0);
    const int32_t colours = paletteSize - (hasAlpha ? 1 : 0);
    if (blackWhite) {
        std::unique_ptr<TIEBitmap> copy;
        TIEBitmap* bits = bitmap;
        if (bitmap->PixelFormat() == ie1g) {
            pic.palette[0] = ieBlackTriple;
            pic.palette[1] = ieWhiteTriple;
        } else {
            TBGRTriple c0, c1;
            // Two colours other than black and white survive as the palette. When no such bitmap
            // comes back, a copy is converted to 1 bit instead.
            copy = ExtractTwoColorBitmap(*bitmap, c0, c1);
            if (copy) {
                pic.palette[0] = c0;
                pic.palette[1] = c1;
            } else {
                copy = std::make_unique<TIEBitmap>();
                copy->Assign(bitmap);
                copy->ConvertToPixelFormat(ie1g);
                pic.palette[0] = ieBlackTriple;
                pic.palette[1] = ieWhiteTriple;
            }
            bits = copy.get();
        }
        for (int32_t y = 0; y < height; ++y) {
            const uint8_t* row = bits->GetScanline(y);
            const uint8_t* a = alpha != nullptr ? alpha->GetScanline(y) : nullptr;
            uint8_t* out = pic.indices.data() + static_cast<int64_t>(y) * width;
            for (int32_t x = 0; x < width; ++x) {
                out[x] = (row[x >> 3] >> (7 - (x & 7))) & 1;
                // GIF has no partial transparency, so anything less than fully opaque becomes
                // transparent.
                if (a != nullptr && a[x] < 255) out[x] = static_cast<uint8_t>(transparentEntry);
            }
        }
    } else {
        // The bitmap's own indexes are kept only if all fit the depth and no opaque pixel uses the
        // reserved entry. Otherwise the colours are quantized anew.
        const bool ownIndices = bitmap->PixelFormat() == ie8p && IndicesBelow(*bitmap, paletteSize) &&
                                (!hasAlpha || !OpaqueUsesIndex(*bitmap, alpha, transparentEntry));
        if (ownIndices) {
            // Stops before the reserved entry, and at the end of a shorter palette; what is left
            // stays black.
            for (int32_t i = 0; i < colours && i < bitmap->PaletteLength(); ++i)
                pic.palette[static_cast<size_t>(i)] = bitmap->GetPaletteColor(i);
        } else {
            TIEBitmap* source = bitmap;
            if (bitmap->PixelFormat() != ie24RGB) {
                work = std::make_unique<TIEBitmap>(width, height, ie24RGB);
                work->CopyConvertFrom(bitmap);
                source = work.get();
            }
            // The span covers only the usable colours, so the transparent entry is outside the
            // quantizer's reach.
            pic.quantizer = std::make_unique<TIEQuantizer>(source, std::span<TBGRTriple>(pic.palette.data(), colours),
                                                           255, colours);
            for (int32_t y = 0; y < height; ++y) {
                const uint8_t* row = source->GetScanline(y);
                uint8_t* out = pic.indices.data() + static_cast<int64_t>(y) * width;
                for (int32_t x = 0; x < width; ++x) {
                    TBGRTriple c;
                    std::memcpy(&c, row + 3 * static_cast<int64_t>(x), 3);
                    // An unknown colour gives a negative index, which is raised to 0 to fit the
                    // byte.
                    out[x] = static_cast<uint8_t>(std::max(0, pic.quantizer->IndexOfColor(c)));
                }
            }
        }
        // Copies the bitmap's own indexes if they are used, then lays transparency over them or
        // over the quantized ones. The order within the loop matters: copying last would undo the
        // transparent pixels.
        if (ownIndices || alpha != nullptr) {
            for (int32_t y = 0; y < height; ++y) {
                const uint8_t* row = bitmap->GetScanline(y);
                const uint8_t* a = alpha != nullptr ? alpha->GetScanline(y) : nullptr;
                uint8_t* out = pic.indices.data() + static_cast<int64_t>(y) * width;
                for (int32_t x = 0; x < width; ++x) {
                    if (ownIndices) out[x] = row[x];
                    if (a != nullptr && a[x] < 255) out[x] = static_cast<uint8_t>(transparentEntry);
                }
            }
        }
    }

    Report(progress, 30);
    if (abort) return;

    // Header and global table.
    const int32_t count = colours;
    const uint8_t background = static_cast<uint8_t>(IndexOf(pic, count, params.GIF_BACKGROUND));
    // The alpha channel's reserved entry comes first, then the entry closest to the caller's
    // transparent colour, and 0 when nothing is transparent.
    const uint8_t transparentIndex = static_cast<uint8_t>(
        hasAlpha ? transparentEntry : params.GIF_TRANSPARENT ? IndexOf(pic, count, params.GIF_TRANSPCOLOR) : 0);
    std::vector<uint8_t> out;
    const std::string& version = params.GIF_VERSION;
    // A well-formed version in the parameters is written back unchanged; anything else is replaced
    // by GIF89a.
    if (version.size() == 6 && version.compare(0, 3, "GIF") == 0)
        out.insert(out.end(), version.begin(), version.end());
    else
        out.insert(out.end(), {'G', 'I', 'F', '8', '9', 'a'});
    Put16(out, width);
    Put16(out, height);
    // Bit 7 announces a global table, and both three-bit fields hold depth - 1. Depth 8 gives 0xF7
    // and depth 2 gives 0x91; the palette written below must have exactly 2^depth entries to
    // match.
    out.push_back(static_cast<uint8_t>(0x80 | ((depth - 1) << 4) | (depth - 1)));
    out.push_back(background);
    out.push_back(0);
    for (const TBGRTriple& c : pic.palette) out.insert(out.end(), {c.rgbtRed, c.rgbtGreen, c.rgbtBlue});
    // Graphic control extension and image descriptor.
    out.insert(out.end(), {kExtension, kControlLabel, 4});
    // Packs the fields where ReadWantedFrame looks for them: method 1 without transparency gives
    // 0x04.
    out.push_back(static_cast<uint8_t>(((params.GIF_DISPOSALMETHOD & 7) << 2) | (params.GIF_TRANSPARENT ? 1 : 0)));
    Put16(out, params.GIF_DELAYTIME);
    out.push_back(transparentIndex);
    out.push_back(0);
    out.push_back(kImage);
    Put16(out, params.GIF_XPOS);
    Put16(out, params.GIF_YPOS);
    Put16(out, width);
    Put16(out, height);
    // Only the interlace bit can be set; with no local table announced, the frame uses the global
    // one.
    out.push_back(params.GIF_INTERLACED ? 0x40 : 0);
    SafeStreamWrite(stream, abort, out.data(), static_cast<int64_t>(out.size()));

    Report(progress, 70);
    if (abort) return;
    TGifLzwCompressProc encode = params.GIF_LZWCOMPRESS ? params.GIF_LZWCOMPRESS : GifLzwCompressHook;
    if (encode == nullptr) {
        abort = true;
        return;
    }
    // The coder writes into memory, so that a short write to the stream is seen here.
    TMemoryStream data;
    // The pixels are handed over in plain row order even for an interlaced file; the flag passed
    // last tells the coder.
    encode(data, height, width, depth, pic.indices.data(), params.GIF_INTERLACED);
    SafeStreamWrite(stream, abort, data.Memory(), data.Size());

    // Comment extension (always) and trailer. A line longer than a sub-block is split;
    // an empty line would end the extension and is left out.
    out.assign({kExtension, kCommentLabel});
    for (const std::string& line : params.GIF_COMMENTS) {
        // Splits at the largest sub-block length: a line of 300 characters becomes blocks of 255
        // and 45. An empty line never enters this loop.
        for (size_t at = 0; at < line.size(); at += 255) {
            const size_t n = std::min<size_t>(255, line.size() - at);
            out.push_back(static_cast<uint8_t>(n));
            out.insert(out.end(), line.begin() + static_cast<std::ptrdiff_t>(at),
                       line.begin() + static_cast<std::ptrdiff_t>(at + n));
        }
    }
    // The zero length closes the comment extension, and with no comments follows its label
    // directly.
    out.push_back(0);
    out.push_back(kTrailer);
    SafeStreamWrite(stream, abort, out.data(), static_cast<int64_t>(out.size()));
    if (!abort) Report(progress, 100);
}

namespace {

// Copies sub-blocks up to and including the terminator; a sub-block cut by the end of the
// file is copied as far as it goes. False when the file ended first.
bool CopySubBlocks(TStream& in, TStream& out) {
    // Room for the length byte and the 255 data bytes it can announce, so both go out in one
    // write.
    uint8_t buffer[256];
    for (;;) {
        if (!ReadByte(in, buffer[0])) return false;
        const uint8_t length = buffer[0];
        const int64_t got = length == 0 ? 0 : in.Read(buffer + 1, length);
        out.WriteBuffer(buffer, 1 + got);
        if (length == 0) return true;
        if (got < length) return false;
    }
}

}  // namespace

// Copies the file block by block into memory, leaving out the frame with the given index and its
// control extension, and returns the number of frames kept. With save false the file is only read.
// An index no frame has drops nothing; a file without the GIF letters returns 0 and is not
// rewritten.
int32_t DeleteGifFrame(const std::string& fileName, int32_t frameIndex, bool save) {
    TMemoryStream copy;
    int32_t copied = 0;
    {
        // The enclosing block ends this stream's life before the same file name is opened for
        // replacement below.
        TIEWideFileStream file(fileName, kOpenReadDenyWrite);
        const int64_t size = file.Size();
        uint8_t header[kHeaderSize];
        if (!ReadExact(file, header, kHeaderSize) || std::memcmp(header, "GIF", 3) != 0) return 0;
        // The copy is marked as version 89a whatever the source said.
        std::memcpy(header + 3, "89a", 3);
        copy.WriteBuffer(header, kHeaderSize);
        // Copies what is there and tells whether that was everything.
        const auto copyBytes = [&](int64_t count) {
            std::vector<uint8_t> bytes(static_cast<size_t>(count));
            const int64_t got = file.Read(bytes.data(), count);
            copy.WriteBuffer(bytes.data(), got);
            return got == count;
        };
        // The table has 2^(n+1) entries of 3 bytes: n = 7 gives 768 bytes, n = 1 gives 12.
        if (header[10] & 0x80) copyBytes(3 * (int64_t{2} << (header[10] & 7)));
        int32_t index = 0;
        for (;;) {
            // Preset so that a failed read looks like a trailer; the copy then gets one even if
            // the source had none.
            uint8_t block = kTrailer;
            ReadByte(file, block);  // the end of the file counts as a trailer
            if (block == kTrailer) {
                copy.WriteBuffer(&block, 1);
                break;
            }
            if (block == kExtension) {
                uint8_t label = 0;
                if (!ReadByte(file, label)) continue;  // the next read ends the walk
                // index is still that of the coming frame here, so this control belongs to the
                // frame being dropped. Other extensions are kept, even those just ahead of it.
                if (label == kControlLabel && index == frameIndex) {
                    SkipSubBlocks(file, size);
                } else {
                    const uint8_t intro[2] = {kExtension, label};
                    copy.WriteBuffer(intro, 2);
                    CopySubBlocks(file, copy);
                }
            } else if (block == kImage) {
                uint8_t descriptor[kDescriptorSize];
                if (!ReadExact(file, descriptor, kDescriptorSize)) break;
                const int64_t table = (descriptor[8] & 0x80) ? 3 * (int64_t{2} << (descriptor[8] & 7)) : 0;
                // index counts the frames met, copied the frames kept; they differ by one after
                // the dropped frame.
                if (index++ == frameIndex) {
                    // Steps over the local colour table and the code size byte, but not beyond the
                    // end of the file, then over the frame's data.
                    file.SetPosition(std::min(size, file.Position() + table + 1));
                    SkipSubBlocks(file, size);
                    continue;
                }
                copy.WriteBuffer(&block, 1);
                copy.WriteBuffer(descriptor, kDescriptorSize);
                ++copied;
                // The extra byte is the code size between table and data. A frame cut off by the
                // end of the file is copied as far as it goes, and was already counted.
                if (!copyBytes(table + 1) || !CopySubBlocks(file, copy)) break;
            }
        }
    }
    if (save) {
        TReplacingFileStream target(fileName);
        target.WriteBuffer(copy.Memory(), copy.Size());
        // Comes last, once the whole copy has been handed to the stream.
        target.Commit();
    }
    return copied;
}

// Puts the stream routines, the frame removal and the default LZW pair into the shared codec
// table, leaving its other entries alone.
void RegisterGifCodec() {
    TCodecRoutines& routines = CodecRoutines();
    routines.DecodeGifStream = DecodeGifStream;
    routines.EncodeGifStream = EncodeGifStream;
    routines.DeleteGifFrame = DeleteGifFrame;
    routines.GifLzwDecompress = GifLzwDecode;
    routines.GifLzwCompress = GifLzwEncode;
}
