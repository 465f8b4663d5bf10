// A frame's pixel indices to and from the GIF image data block: the LZW decoder, and the two
// encoders the image's CodingMethod chooses between (LZW with a string table, and run-length
// codes that any LZW decoder reads without the encoder keeping a dictionary).
#include "io/gif/gif_coder.h"

#include <algorithm>
#include <cstring>

#include "io/gif/gif_image.h"
#include "io/gif/gif_lzw_core.h"
#include "io/gif/gif_stream_util.h"
#include "io/picture_size.h"
#include "platform/streams.h"

namespace {

// The largest minimum code size whose clear and end codes fit the 4096-entry table with room
// for strings; data declaring more is not decoded.
constexpr int32_t kMaxMinCodeSize = 11;
constexpr int32_t kBlockSize = 255;

// Pixels in coding order (rows in interlace order when asked).
class TPixelWalk {
public:
    TPixelWalk(const uint8_t* pixels, int32_t width, int32_t height, bool interlaced)
        : fPixels(pixels), fWidth(width), fRows(height, interlaced), fHeight(height) {}
    // False once every pixel was given.
    bool Next(uint8_t& p) {
        if (fWidth <= 0 || fRows.Row() >= fHeight) return false;
        p = fPixels[static_cast<int64_t>(fRows.Row()) * fWidth + fColumn];
        if (++fColumn == fWidth) {
            fColumn = 0;
            fRows.Next();
        }
        return true;
    }

private:
    const uint8_t* fPixels;
    int32_t fWidth;
    TGifInterlaceRows fRows;
    int32_t fHeight;
    int32_t fColumn = 0;
};

// Run-length coding in LZW codes: runs of one pixel are sent as the codes a decoder builds
// for ever longer runs of it (1, 2, 3, ... pixels), clearing the table when that is cheaper.
class TRLEEncoder {
public:
    TRLEEncoder(TGifCodeWriter& writer, int32_t bits, int32_t colorCount)
        : fWriter(writer), fColorCount(colorCount), fClear(1 << bits), fFirstFree(fClear + 2) {
        // The decoder gains one entry with every code but the first after a clear. At 8 bits, 255
        // codes fill entries 258 to 511, and the next one, 512, needs wider codes.
        fWidthBumpInit = fClear - 1;
        // Above 3 bits, a stretch of plain pixels clears one code before the width would grow: at
        // 8 bits after 254 codes, all still 9 bits wide.
        fClearLimitInit = bits <= 3 ? 9 : fClear - 2;
        // At 8 bits this allows 3837 codes, which leaves 4094 as the next free entry, so codes
        // never outgrow 12 bits.
        fMaxCodes = 4095 - fFirstFree;
    }

    void CompressData(const uint8_t* pixels, int32_t width, int32_t height, bool interlaced) {
        EmitClear();
        fRunPixel = -1;
        int32_t runCount = 0;
        TPixelWalk walk(pixels, width, height, interlaced);
        uint8_t p = 0;
        while (walk.Next(p)) {
            if (p >= fColorCount) throw GIFException(gif_text::kColorNotInTable);
            if (runCount > 0 && p != fRunPixel) {
                FlushRun(runCount);
                runCount = 0;
            }
            if (p == fRunPixel) {
                ++runCount;
            } else {
                fRunPixel = p;
                runCount = 1;
            }
        }
        if (runCount > 0) FlushRun(runCount);
    }

private:
    // Put comes before SetWidth because a decoder reads the clear code at the width still in force
    // and falls back to the initial one afterwards.
    void EmitClear() {
        fWidthBump = fWidthBumpInit;
        fClearLimit = fClearLimitInit;
        fEmitted = 0;
        fLongestRun = 0;
        fJustCleared = true;
        fWriter.Put(fClear);
        fWriter.SetWidth(fWriter.InitialWidth());
    }

    // Counts codes in step with the decoder's table. Reaching fClearLimit clears at once and
    // resets fLongestRun and fClearLimit, so a caller must not rely on either across this call.
    void EmitPlain(int32_t code) {
        fJustCleared = false;
        fWriter.Put(code);
        ++fEmitted;
        if (fEmitted == fWidthBump) {
            const int32_t old = fWriter.Width();
            fWriter.SetWidth(old + 1);
            fWidthBump += 1 << old;
        }
        if (fEmitted == fClearLimit) EmitClear();
    }

    void FlushRun(int32_t count) {
        if (count == 1)
            EmitPlain(fRunPixel);
        else if (fJustCleared)
            FlushAfterClear(count);
        else if (fLongestRun > 1 && fRunTablePixel == fRunPixel)
            FlushUsingRunTable(count);
        else
            FlushByClearOrRepeat(count);
    }

    // Must start on a cleared table. Each code covers one pixel more than the last, and a run of n
    // pixels (n above 1) has the code fFirstFree + n - 2. A run of 7 goes out as 1 + 2 + 3 pixels
    // and then a single one.
    void FlushAfterClear(int32_t count) {
        fClearLimit = fMaxCodes;
        fRunTablePixel = fRunPixel;
        int32_t n = 1;
        while (count > 0) {
            if (n == 1) {
                fLongestRun = 1;
                EmitPlain(fRunPixel);
                count -= 1;
            } else if (count >= n) {
                // Set before the code is sent, since EmitPlain may clear the table and leave 0
                // here.
                fLongestRun = n;
                EmitPlain(fFirstFree + n - 2);
                count -= n;
            } else if (count == 1) {
                ++fLongestRun;
                EmitPlain(fRunPixel);
                count = 0;
            } else {
                // The closing code is shorter, yet the decoder still stores the previous run plus
                // one pixel, so the longest known run grows by one.
                ++fLongestRun;
                EmitPlain(fFirstFree + count - 2);
                count = 0;
            }
            // Zero means that EmitPlain has just cleared the table, so the climb restarts with a
            // single pixel.
            n = fEmitted == 0 ? 1 : n + 1;
        }
        ResetClearPoint();
    }

    void FlushByClearOrRepeat(int32_t count) {
        // A run of 5 costs 1 + 3 codes with a clear against 5 without, so it clears; a run of 4
        // costs 4 either way and is repeated.
        if (1 + TriangularCost(count, fMaxCodes) < count) {
            EmitClear();
            FlushAfterClear(count);
        } else {
            for (int32_t i = 0; i < count; ++i) EmitPlain(fRunPixel);
        }
    }

    // Sends the longest known run as often as it fits, then the rest. With fLongestRun 4, 10
    // pixels take 2 codes plus 1 for the rest of 2, which beats the 1 + 4 codes of a clear and a
    // new climb.
    void FlushUsingRunTable(int32_t count) {
        int32_t repetitions = count / fLongestRun;
        int32_t rest = count % fLongestRun;
        int32_t restCodes = rest != 0 ? 1 : 0;
        if (fEmitted + repetitions + restCodes > fMaxCodes) {
            // Cut so that the last repetition fills the table and makes EmitPlain clear it. The
            // rest can then exceed fLongestRun and is priced as a clear and a new climb.
            repetitions = fMaxCodes - fEmitted;
            rest = count - repetitions * fLongestRun;
            restCodes = 1 + TriangularCost(rest, fMaxCodes);
        }
        if (1 + TriangularCost(count, fMaxCodes) < repetitions + restCodes) {
            EmitClear();
            FlushAfterClear(count);
            return;
        }
        fClearLimit = fMaxCodes;
        for (int32_t i = 0; i < repetitions; ++i) EmitPlain(fFirstFree + fLongestRun - 2);
        if (rest > 0) {
            // With no clear in between, rest is below fLongestRun, so its run code is in the
            // table.
            if (fJustCleared)
                FlushAfterClear(rest);
            else if (rest == 1)
                EmitPlain(fRunPixel);
            else
                EmitPlain(fFirstFree + rest - 2);
        }
        ResetClearPoint();
    }

    void ResetClearPoint() {
        fClearLimit = fClearLimitInit;
        // EmitPlain tests for equality only, so a count already at or past the lowered limit has
        // to be caught here.
        if (fEmitted >= fClearLimit) EmitClear();
    }

    TGifCodeWriter& fWriter;
    int32_t fColorCount;
    int32_t fClear;
    int32_t fFirstFree;
    int32_t fRunPixel = -1;
    int32_t fRunTablePixel = -1;
    int32_t fLongestRun = 0;
    int32_t fEmitted = 0;
    int32_t fWidthBump = 0, fWidthBumpInit = 0;
    int32_t fClearLimit = 0, fClearLimitInit = 0;
    int32_t fMaxCodes = 0;
    bool fJustCleared = false;
};

}  // namespace

// Newton's method from a power of two above the root, rounding down: for 8 the steps are 4, 3, 2,
// and the next value 3 shows that 2 is the result.
int64_t IntegerSqrt(int64_t x) {
    if (x < 2) return x;
    int32_t shifts = 0;
    for (int64_t y = x; y >= 4; y >>= 2) ++shifts;
    int64_t r = int64_t{1} << (shifts + 1);
    for (;;) {
        const int64_t next = (x / r + r) / 2;
        if (next == r || next == r + 1 || next > r) return r;
        r = next;
    }
}

// n codes cover 1 + 2 + ... + n pixels, so full tables are counted first. With n = 3 a run of 8
// costs 3 codes for 6 pixels and 2 for the remaining 2. The clears between tables are not
// included.
int32_t TriangularCost(int32_t count, int32_t n) {
    const int64_t per = static_cast<int64_t>(n) * (n + 1) / 2;
    if (per <= 0) return count;
    int64_t cost = static_cast<int64_t>(n) * (count / per);
    const int64_t r = count % per;
    if (r > 0) {
        int64_t m = IntegerSqrt(r);
        while (m > 0 && m * (m + 1) >= 2 * r) --m;
        while (m * (m + 1) < 2 * r) ++m;
        cost += m;
    }
    return static_cast<int32_t>(cost);
}

void EncodeFrame(TStream& stream, int32_t bitsPerPixel, int32_t width, int32_t height, bool interlaced,
                 const uint8_t* pixels, int32_t colorCount, TGIFCompression method) {
    const int32_t bits = std::max(2, std::min(8, bitsPerPixel));
    WriteByte(stream, static_cast<uint8_t>(bits));
    TGifCodeWriter writer(stream, bits + 1, kBlockSize);
    const int32_t end = (1 << bits) + 1;
    if (pixels != nullptr && width > 0 && height > 0) {
        if (method == gcRLE) {
            TRLEEncoder(writer, bits, colorCount).CompressData(pixels, width, height, interlaced);
            writer.Put(end);
        } else {
            // The LZW coder leaves the last code free: it clears once the next free code is 4095.
            GifLzwCompress(writer, bits, width, height, interlaced, pixels, 4095, [colorCount](uint8_t p) {
                if (p >= colorCount) throw GIFException(gif_text::kColorNotInTable);
                return static_cast<int32_t>(p);
            });
        }
    } else {
        writer.Put(end);
    }
    // Pending bits have to go out before the zero byte that ends the data, and ShortWrite is asked
    // afterwards so that this last output counts too.
    writer.Flush();
    if (writer.ShortWrite()) throw EWriteError("Stream write error");
    WriteByte(stream, 0);
}

void TGIFSubImage::EncodePixels(TStream& stream) {
    int32_t bits = fColorMap.BitsPerPixel();
    int32_t colors = fColorMap.Count();
    if (colors == 0) {
        bits = fImage->MaxBitsPerPixel();
        colors = 1 << bits;
    }
    EncodeFrame(stream, bits, Width(), Height(), Interlaced(), fData.empty() ? nullptr : fData.data(), colors,
                static_cast<TGIFCompression>(fImage->CodingMethod == gcRLE ? gcRLE : gcLZW));
}

void TGIFSubImage::DecodePixels(TStream& stream) {
    // The declared size must be one the rest of the stream (and memory) can stand for,
    // counting the frames already read.
    const int64_t pixels = static_cast<int64_t>(Width()) * Height();
    const int64_t before = fPixelBudget != nullptr ? *fPixelBudget : 0;
    const int64_t remaining = fStreamSize >= 0 ? fStreamSize : stream.Size();
    if (pixels > 0 && !IEPictureSizeAcceptable({before + pixels, 1, 8, 1}, remaining, kPixelsPerByteLzw))
        throw GIFException(gif_text::kPrematureEnd);
    // Added only after the check, so a refused frame does not enter the total.
    if (fPixelBudget != nullptr) *fPixelBudget += pixels;

    AllocatePixels();
    if (fData.empty()) return;
    // Pixels that the data never reaches keep this value, so a cut-off picture is transparent
    // there.
    const uint8_t fill = fTransparent && fGCE != nullptr ? fGCE->TransparentColorIndex() : 0;
    if (fill != 0) std::memset(fData.data(), fill, fData.size());
    uint8_t codeSize = 0;
    if (!ReadByte(stream, codeSize)) return;
    const TGifSubBlocks blocks = ReadGifSubBlocks(stream);
    if (blocks.truncated) ReportWarning(gif_text::kPrematureEnd);
    if (codeSize > kMaxMinCodeSize) return;

    TGifIndexWriter out(fData.data(), Width(), Height(), Interlaced());
    TGifCodeReader reader(blocks.data);
    const TGifDecodeEnd end = std::make_unique<TGifLzwDecoder>(codeSize)->Decode(
        reader, [&](const uint8_t* bytes, int32_t n) { out.Put(bytes, n); }, false);
    if (end == TGifDecodeEnd::DataEnded && !out.Full()) ReportWarning(gif_text::kBitBufferUnderrun);
}
