/*
 * Reads a PNG stream into a bitmap with its parameters and alpha channel, and writes a bitmap back
 * as PNG, both through libpng. Reading goes from the header and texts to the transformations, the
 * parameters, the size check and the rows; a failure aborts the progress object instead of
 * throwing. Writing first settles colour type, depth, palette and row mode together, since
 * FillRow, the chunks and the row size depend on their agreement, and raises EInvalidGraphic on
 * failure. Large pictures without interlacing or quantizing leave libpng after the header chunks
 * and go through the band coder.
 */
#include "io/png_codec.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <bit>
#include <csetjmp>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "imaging/color_ops.h"
#include "imaging/histogram.h"
#include "imaging/parallel_rows.h"
#include "imaging/ie_bitmap.h"
#include "imaging/ie_mask.h"
#include "imaging/quantizer.h"
#include "io/codec_progress.h"
#include "io/io_params.h"
#include "io/io_startup.h"
#include "io/picture_size.h"
#include "io/png_bands.h"
#include "io/png_glue.h"
#include "platform/arith.h"
#include "platform/streams.h"

namespace {

constexpr char kCreateError[] = "Error on creating PNG";

// Ancillary chunks (texts, profiles) are read whole, and compressed ones inflated: a chunk
// beyond this size is skipped, and no more than this many are kept, whatever the file claims.
constexpr png_alloc_size_t kMaxChunkBytes = 8000000;
// Both limits are handed to libpng before its first read, since texts can already come with the
// header chunks.
constexpr png_uint_32 kMaxCachedChunks = 1000;

// ---------------------------------------------------------------------------------------
// Texts: tEXt and zTXt hold Latin-1, iTXt UTF-8; the parameters hold UTF-8.

std::string Latin1ToUtf8(const char* text, size_t length) {
    std::string out;
    out.reserve(length);
    for (size_t i = 0; i < length; ++i) {
        const auto c = static_cast<uint8_t>(text[i]);
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else {
            // A code from 0x80 up becomes two bytes, its top two bits in the first and its low six
            // in the second: 0xE9 gives 0xC3 0xA9.
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

// Judges by lead bytes and the number of continuation bytes after them. Leads of 0xC0, 0xC1 and
// above 0xF4 are refused, as they cannot occur in UTF-8; an empty text passes.
bool IsUtf8(const char* text, size_t length) {
    for (size_t i = 0; i < length;) {
        const auto c = static_cast<uint8_t>(text[i]);
        size_t n = 0;
        if (c < 0x80)
            n = 1;
        else if (c >= 0xC2 && c <= 0xDF)
            n = 2;
        else if ((c & 0xF0) == 0xE0)
            n = 3;
        else if (c >= 0xF0 && c <= 0xF4)
            n = 4;
        // Also refuses a sequence cut off by the end of the text, so the loop below stays within
        // length.
        if (n == 0 || i + n > length) return false;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<uint8_t>(text[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

// A tEXt or zTXt text as UTF-8. Some writers put UTF-8 into them: a text that is valid
// UTF-8 is taken as it is (Latin-1 text with accents is hardly ever valid UTF-8).
std::string LegacyTextToUtf8(const char* text) {
    // The text must end in a zero byte, which alone gives its length here.
    const size_t length = std::strlen(text);
    return IsUtf8(text, length) ? std::string(text, length) : Latin1ToUtf8(text, length);
}

// The Latin-1 form of a UTF-8 text, nullopt when it holds a character Latin-1 lacks (or is
// not UTF-8).
std::optional<std::string> Utf8ToLatin1(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<uint8_t>(text[i]);
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if ((c == 0xC2 || c == 0xC3) && i + 1 < text.size() &&
                   (static_cast<uint8_t>(text[i + 1]) & 0xC0) == 0x80) {
            // Leads 0xC2 and 0xC3 cover exactly U+0080 to U+00FF, so two bits of the lead and six
            // of the next byte make the Latin-1 code: 0xC3 0xA9 gives 0xC0 | 0x29 = 0xE9.
            out.push_back(static_cast<char>(((c & 0x03) << 6) | (static_cast<uint8_t>(text[i + 1]) & 0x3F)));
            ++i;
        } else {
            return std::nullopt;
        }
    }
    return out;
}

// Replaces the lists rather than adding to them. ReadPng calls it after the header and again after
// the file's end, when info holds the earlier texts too; without the clearing they would appear
// twice.
void ReadTexts(png_structp png, png_infop info, TIOParamsVals& params) {
    params.PNG_TEXTKEYS.clear();
    params.PNG_TEXTVALUES.clear();
    png_textp texts = nullptr;
    int count = 0;
    png_get_text(png, info, &texts, &count);
    for (int i = 0; i < count; ++i) {
        const png_text& t = texts[i];
        const char* value = t.text != nullptr ? t.text : "";
        // The compression field also tells the chunk type: the two iTXt values mean UTF-8, the
        // others a tEXt or zTXt text whose encoding has to be guessed.
        const bool utf8 = t.compression == PNG_ITXT_COMPRESSION_NONE || t.compression == PNG_ITXT_COMPRESSION_zTXt;
        // Key and value are pushed as a pair, so equal indexes in the two lists belong together.
        params.PNG_TEXTKEYS.push_back(LegacyTextToUtf8(t.key));
        params.PNG_TEXTVALUES.push_back(utf8 ? std::string(value) : LegacyTextToUtf8(value));
    }
}

// ---------------------------------------------------------------------------------------
// Reading

// A background sample of a file of the given depth, as 8 bits.
uint8_t SampleTo8(uint32_t value, int depth) {
    // 16-bit samples keep their high byte. Shallower ones are stretched so that the top value
    // becomes 255: 5 at depth 4 gives 5 * 255 / 15 = 85. The minimum keeps a value beyond the
    // depth's range from wrapping.
    if (depth == 16) return static_cast<uint8_t>(value >> 8);
    const uint32_t top = (1u << depth) - 1;
    return static_cast<uint8_t>(std::min(value, top) * 255 / top);
}

TBGRTriple BackgroundOfFile(const png_color_16& bg, int depth, int colorType) {
    // Palette entries have 8 bits a sample whatever the depth of the indexes, so they are not
    // scaled.
    if (colorType == PNG_COLOR_TYPE_PALETTE)  // libpng gives the palette entry's colour
        return TBGRTriple{static_cast<uint8_t>(bg.blue), static_cast<uint8_t>(bg.green),
                          static_cast<uint8_t>(bg.red)};
    // Gray files, with or without alpha, carry their background in the gray field alone.
    if ((colorType & PNG_COLOR_MASK_COLOR) == 0) {
        const uint8_t level = SampleTo8(bg.gray, depth);
        return TBGRTriple{level, level, level};
    }
    return TBGRTriple{SampleTo8(bg.blue, depth), SampleTo8(bg.green, depth), SampleTo8(bg.red, depth)};
}

// Converts pixels per metre to dots per inch: 2835 / 100 * 2.54 is 72.009, hence 72. A result of
// zero, as when the file gives no resolution in metres, takes the fallback.
int32_t DpiOfPixelsPerMetre(png_uint_32 ppm, int32_t fallback) {
    const int32_t dpi = ClampedRound(static_cast<long double>(ppm) / 100 * 2.54L, 0,
                                     std::numeric_limits<int32_t>::max());
    return dpi != 0 ? dpi : fallback;
}

// The inverse for writing: 72 dpi is 2834.6, written as 2835. The upper bound is the largest
// number a PNG field may hold.
png_uint_32 PixelsPerMetreOfDpi(int32_t dpi) {
    return static_cast<png_uint_32>(ClampedRound(static_cast<long double>(dpi) * 100 / 2.54L, 0, 0x7FFFFFFF));
}

// Counts samples as the file stores them. A palette index counts as one sample, like a gray level.
int32_t SamplesOfColorType(int colorType) {
    switch (colorType) {
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
    default: return 1;
    }
}

// True when the rows the header announces need more data than the rest of the stream can
// inflate to: such a file is forged or cut short, and its size must not decide an allocation.
bool TooLargeForData(TStream& stream, png_uint_32 width, png_uint_32 height, int depth, int colorType) {
    // Bits as the file stores them, before any expansion. An 8-bit RGB file has 24, so a byte of
    // data is believed to describe at most 8256 / 24 = 344 pixels.
    const int64_t bitsPerPixel = int64_t{SamplesOfColorType(colorType)} * depth;
    // Held at zero because a negative count means an unknown size to IEPictureSizeAcceptable,
    // which would then check memory alone.
    const int64_t remaining = std::max<int64_t>(stream.Size() - stream.Position(), 0);
    // The deflate bound is for rows of 1-bit pixels; deeper pixels take more bytes each.
    const int64_t pixelsPerByte = std::max<int64_t>(1, kPixelsPerByteDeflate / std::max<int64_t>(1, bitsPerPixel));
    return !IEPictureSizeAcceptable({width, height, bitsPerPixel, 1}, remaining, pixelsPerByte);
}

// Fills params and, unless paramsOnly is set, the bitmap. Each failure calls progress.Abort() and
// returns; parameters set before that point stay set.
void ReadPng(TStream& stream, TIEBitmap* bitmap, TIOParamsVals& params, TCodecProgress& progress, bool paramsOnly) {
    TPngReadRecord record;
    png_structp png = record.png;
    png_infop info = record.info;
    if (png == nullptr || info == nullptr) {
        progress.Abort();
        return;
    }
    // libpng keeps a pointer to source, which therefore has to live as long as the reading does.
    TPngReadSource source{&stream, ReadableEnd(stream)};
    png_set_read_fn(png, &source, PngReadFromStream);
    png_set_chunk_malloc_max(png, kMaxChunkBytes);
    png_set_chunk_cache_max(png, kMaxCachedChunks);
    // libpng calls that can fail on bad data run inside PngGuard, and a false result ends the
    // read.
    if (!PngGuard(png, [&] { png_read_info(png, info); })) {
        progress.Abort();
        return;
    }
    png_uint_32 width = 0, height = 0;
    int depth = 0, colorType = 0, interlace = 0;
    // These are the file's own values. Later decisions and the parameters use them, while the
    // channel count and row size are asked for again after the transformations.
    png_get_IHDR(png, info, &width, &height, &depth, &colorType, &interlace, nullptr, nullptr);

    // Texts and background are taken before the transformations are set up, so the samples still
    // have the file's depth, which BackgroundOfFile scales from.
    ReadTexts(png, info, params);
    if (png_color_16p bg = nullptr; png_get_bKGD(png, info, &bg) != 0 && bg != nullptr)
        params.PNG_BACKGROUND = BackgroundOfFile(*bg, depth, colorType);

    // Transformations.
    const bool palette = colorType == PNG_COLOR_TYPE_PALETTE;
    const bool gray = colorType == PNG_COLOR_TYPE_GRAY;
    // Set when the file marks palette entries or one colour as transparent; a full alpha channel
    // shows in colorType instead.
    const bool transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    // Native reads keep palette indexes (one per byte) and 8- or 16-bit gray samples.
    const bool native = params.ISNATIVEPIXELFORMAT && (palette || (gray && depth >= 8));
    // 1-bit gray rows are ie1g rows as they are, unless a transparent level asks for alpha.
    const bool bilevel = gray && depth == 1 && !transparency;
    int passes = 1;
    const bool transformed = PngGuard(png, [&] {
        if (native) {
            // PNG stores 16-bit samples high byte first, so they are swapped on a little-endian
            // machine to read as native numbers.
            if (depth == 16 && std::endian::native == std::endian::little) png_set_swap(png);
            // Spreads packed indexes to one per byte, the layout of an ie8p row. Gray never gets
            // here with less than 8 bits, because native excludes it.
            if (depth < 8) png_set_packing(png);
        } else if (!bilevel) {
            // Every palette depth expands, 1 bit too: its rows then need no second buffer,
            // interlaced or not.
            if (palette) png_set_palette_to_rgb(png);
            if (gray && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
            if (depth == 16) png_set_strip_16(png);
            // The palette type carries the colour bit and so is not matched; this covers gray
            // files with and without alpha. After this branch a row has three channels, or four
            // with alpha.
            if ((colorType & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(png);
            // The bitmap's rows hold blue first, PNG red first.
            png_set_bgr(png);
            if (transparency) png_set_tRNS_to_alpha(png);
        }
        // Returns 7 for an interlaced file and 1 otherwise. It has to come before
        // png_read_update_info, which settles the row layout from the requests made so far.
        passes = png_set_interlace_handling(png);
        png_read_update_info(png, info);
    });
    if (!transformed) {
        progress.Abort();
        return;
    }

    // Parameters.
    params.WIDTH = params.ORIGINALWIDTH = static_cast<int32_t>(width);
    params.HEIGHT = params.ORIGINALHEIGHT = static_cast<int32_t>(height);
    // Depth and sample count describe the file, not the bitmap: a 16-bit RGB file reports 16
    // although its rows are reduced to 8 bits.
    params.BITSPERSAMPLE = depth;
    params.SAMPLESPERPIXEL = SamplesOfColorType(colorType);
    params.SetDpiX(DpiOfPixelsPerMetre(png_get_x_pixels_per_meter(png, info), DefaultDpiX));
    params.SetDpiY(DpiOfPixelsPerMetre(png_get_y_pixels_per_meter(png, info), DefaultDpiY));
    // The file's palette is kept here even when the pixels are expanded to 24 bits. A file without
    // one leaves the list empty.
    params.COLORMAP.clear();
    png_colorp entries = nullptr;
    int entryCount = 0;
    if (palette && png_get_PLTE(png, info, &entries, &entryCount) != 0)
        for (int i = 0; i < entryCount; ++i)
            params.COLORMAP.push_back(TBGRTriple{entries[i].blue, entries[i].green, entries[i].red});
    params.PNG_INTERLACED = interlace != PNG_INTERLACE_NONE;
    // A caller that wants just the parameters needs no bitmap, and the size check does not apply
    // as no pixels are allocated.
    if (paramsOnly) return;

    // Checked before Allocate, so that a header cannot claim memory its data does not back up.
    if (bitmap == nullptr || TooLargeForData(stream, width, height, depth, colorType)) {
        progress.Abort();
        return;
    }
    // Counts channels after the transformations: four means RGBA rows, which go through the
    // buffer; three or one means rows in the bitmap's own layout.
    const int channels = png_get_channels(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    TIEPixelKind kind = ie24RGB;
    if (bilevel)
        kind = ie1g;
    else if (native)
        kind = palette ? ie8p : depth == 16 ? ie16gray : ie8g;
    const auto w = static_cast<int32_t>(width), h = static_cast<int32_t>(height);
    // Rows other than RGBA ones go straight into the bitmap rows, which must hold them.
    if (!bitmap->Allocate(w, h, kind) || (channels != 4 && static_cast<int64_t>(rowBytes) > bitmap->RowLength())) {
        progress.Abort();
        return;
    }
    // The file's palette and the bitmap's may differ in length, so the shorter one sets the count.
    if (kind == ie8p)
        for (int32_t i = 0; i < std::min(params.COLORMAPCOUNT(), bitmap->PaletteLength()); ++i)
            bitmap->SetPaletteColor(i, params.COLORMAP[static_cast<size_t>(i)]);

    // A native palette read keeps the transparency of its entries in the alpha channel.
    std::vector<uint8_t> entryAlpha;
    if (native && palette && transparency) {
        png_bytep trans = nullptr;
        int transCount = 0;
        png_get_tRNS(png, info, &trans, &transCount, nullptr);
        // The tRNS chunk may list fewer entries than the palette has; the rest are opaque, hence
        // the fill with 255. With 256 entries any index byte can be looked up.
        entryAlpha.assign(256, 255);
        for (int i = 0; i < std::min(transCount, 256); ++i) entryAlpha[static_cast<size_t>(i)] = trans[i];
    }
    const bool withAlpha = channels == 4 || !entryAlpha.empty();
    TIEBitmap* alpha = nullptr;
    if (withAlpha) {
        alpha = bitmap->GetAlphaChannel();
        // An alpha channel that already has the right size and format is reused; otherwise it is
        // allocated anew, since the loops below write w bytes to each of h rows.
        if (alpha->Width() != w || alpha->Height() != h || alpha->PixelFormat() != ie8g) alpha->Allocate(w, h, ie8g);
        alpha->SetFull(false);
    }
    // RGBA rows go through a buffer; an interlaced file needs the whole picture in it, so
    // that every pass finds the pixels of the earlier ones.
    std::vector<uint8_t> buffer;
    // For a 4000 x 3000 RGBA picture this is 16,000 bytes without interlacing and 48,000,000 with
    // it.
    if (channels == 4) buffer.resize(passes == 1 ? rowBytes : rowBytes * height);

    TIEAccessScope access(*bitmap, AccessReadWrite);
    // Progress counts a row once per pass, so an interlaced picture of 100 rows takes 700 steps.
    TCodecRowProgress rows(progress, int64_t{h} * passes);
    int64_t done = 0;
    bool complete = true;
    // In each pass libpng is given all the rows and fills in the pixels of that pass, leaving the
    // others as they are. The same memory must therefore come back for a row every time.
    for (int pass = 0; pass < passes && complete; ++pass) {
        for (int32_t y = 0; y < h; ++y) {
            uint8_t* row = bitmap->GetScanline(y);
            uint8_t* target =
                channels == 4 ? buffer.data() + (passes == 1 ? 0 : rowBytes * static_cast<size_t>(y)) : row;
            // Broken or short data ends up here. The rows read so far stay in the bitmap, but the
            // read is reported as aborted.
            if (!PngGuard(png, [&] { png_read_row(png, target, nullptr); })) {
                complete = false;
                break;
            }
            if (channels == 4) {
                uint8_t* a = alpha->GetScanline(y);
                // Splits RGBA into the 24-bit row and the alpha row. With interlacing the row is
                // split again after each pass, so the last pass leaves the final pixels.
                for (int32_t x = 0; x < w; ++x) {
                    std::memcpy(row + 3 * x, target + 4 * x, 3);
                    a[x] = target[4 * x + 3];
                }
            } else if (!entryAlpha.empty()) {
                uint8_t* a = alpha->GetScanline(y);
                // The row holds one index per byte here, because entryAlpha is filled for native
                // palette reads only.
                for (int32_t x = 0; x < w; ++x) a[x] = entryAlpha[row[x]];
            }
            if (!rows.Next(++done)) {
                complete = false;
                break;
            }
        }
    }
    if (!complete || progress.Aborting()) {
        progress.Abort();
        return;
    }
    // Text chunks may also follow the image data.
    if (!PngGuard(png, [&] { png_read_end(png, info); })) {
        progress.Abort();
        return;
    }
    // Replaces the first list with the complete one, including texts found after the pixels.
    ReadTexts(png, info, params);
}

// ---------------------------------------------------------------------------------------
// Writing

[[noreturn]] void RaiseCreateError() { throw EInvalidGraphic(kCreateError); }

// The pixels the writer takes its rows from: the caller's picture or a converted copy.
class TPngWorkPicture {
public:
    // Borrows the caller's picture, which must outlive this object; a copy held before is
    // released.
    void Use(TIEBitmap& picture) {
        fCopy.reset();
        fPicture = &picture;
    }
    // Takes ownership, so the copy lives until the next Use or Take, or the end of this object.
    void Take(std::unique_ptr<TIEBitmap> copy) {
        fCopy = std::move(copy);
        fPicture = fCopy.get();
    }
    // Avoids the copy when the format already matches. The source itself is never changed.
    void Convert(TIEBitmap& source, TIEPixelKind kind) {
        if (source.PixelFormat() == kind) {
            Use(source);
            return;
        }
        auto copy = std::make_unique<TIEBitmap>(source.Width(), source.Height(), kind);
        copy->CopyConvertFrom(&source);
        Take(std::move(copy));
    }
    TIEBitmap& operator*() const { return *fPicture; }

private:
    std::unique_ptr<TIEBitmap> fCopy;
    // Points to the caller's picture or into fCopy. It is null until Use, Take or Convert has run,
    // so one of them must come before operator*.
    TIEBitmap* fPicture = nullptr;
};

// Tells FillRow which bytes to produce. The mode has to match the colour type and depth written in
// the header, and the row size EncodePngStream works out.
enum class TPngRows {
    Bilevel,       // ie1g rows as they are (gray or a two-entry palette)
    Indexes,       // ie8p indexes as they are
    Quantized,     // ie24RGB pixels by their palette index
    QuantizedAlpha,  // ie24RGB pixels by palette index + 1, transparent pixels index 0
    Gray8,
    Gray16,
    RGB,
    RGBA,
};

// The gray modes are chosen for pictures that are gray, where red, green and blue are equal, so
// reading red is enough. 16-bit samples give their high byte.
uint8_t GrayOfPixel(TIEBitmap& picture, const uint8_t* row, int32_t x) {
    switch (picture.PixelFormat()) {
    case ie8g: return row[x];
    case ie16gray: return static_cast<uint8_t>(reinterpret_cast<const uint16_t*>(row)[x] >> 8);
    case ie8p: return picture.GetPaletteColor(row[x]).rgbtRed;
    default: return reinterpret_cast<const TBGRTriple*>(row)[x].rgbtRed;  // a gray ie24RGB picture
    }
}

// Brings both mask kinds to 0..255: any set value of a 1-bit mask becomes 255, deeper masks give
// their value as it is.
uint8_t MaskValue(const TIEMask& mask, int32_t x, int32_t y) {
    const int32_t v = mask.GetPixel(x, y);
    return mask.BitsPerPixel() == 1 ? (v != 0 ? 255 : 0) : static_cast<uint8_t>(v);
}

// Puts one row into out in the layout of the mode. The quantizer is needed in the two quantized
// modes and the mask in the two alpha modes; elsewhere they may be null. Colour rows keep blue
// first, and the caller sees to the swap.
void FillRow(TPngRows mode, TIEBitmap& picture, int32_t y, int32_t width, TIEQuantizer* quantizer,
             const TIEMask* alpha, uint8_t* out) {
    const uint8_t* row = picture.GetScanline(y);
    const auto* rgb = reinterpret_cast<const TBGRTriple*>(row);
    switch (mode) {
    // Eight pixels share a byte and a partial byte counts as a whole one: 10 pixels take 2 bytes.
    case TPngRows::Bilevel: std::memcpy(out, row, static_cast<size_t>((width + 7) / 8)); break;
    case TPngRows::Indexes: std::memcpy(out, row, static_cast<size_t>(width)); break;
    // A negative index, for a colour the quantizer has no entry for, becomes entry 0 instead of
    // wrapping to a high index.
    case TPngRows::Quantized:
        for (int32_t x = 0; x < width; ++x)
            out[x] = static_cast<uint8_t>(std::max(quantizer->IndexOfColor(rgb[x]), 0));
        break;
    case TPngRows::QuantizedAlpha:
        // Transparency is all or nothing here: any mask value below 255 gives index 0. The added 1
        // steps over that entry and still fits a byte, as the quantizer is limited to 255 colours.
        for (int32_t x = 0; x < width; ++x)
            out[x] = MaskValue(*alpha, x, y) == 255
                         ? static_cast<uint8_t>(std::max(quantizer->IndexOfColor(rgb[x]), 0) + 1)
                         : 0;
        break;
    case TPngRows::Gray8:
        for (int32_t x = 0; x < width; ++x) out[x] = GrayOfPixel(picture, row, x);
        break;
    case TPngRows::Gray16:
        // Multiplying by 257 repeats the byte, so 0x80 becomes 0x8080 and 255 becomes 65535.
        for (int32_t x = 0; x < width; ++x) {
            // 16-bit samples keep all their bits; 8-bit levels spread over the full range.
            const uint16_t v = picture.PixelFormat() == ie16gray
                                   ? reinterpret_cast<const uint16_t*>(row)[x]
                                   : static_cast<uint16_t>(GrayOfPixel(picture, row, x) * 257);
            // Written high byte first, the file's order, so no swap is asked of libpng later.
            out[2 * x] = static_cast<uint8_t>(v >> 8);
            out[2 * x + 1] = static_cast<uint8_t>(v);
        }
        break;
    case TPngRows::RGB: std::memcpy(out, row, static_cast<size_t>(width) * 3); break;
    case TPngRows::RGBA:
        for (int32_t x = 0; x < width; ++x) {
            std::memcpy(out + 4 * x, rgb + x, 3);
            out[4 * x + 3] = MaskValue(*alpha, x, y);
        }
        break;
    }
}

// Writes one chunk through the target; a short write sets its abort flag.
void WriteChunk(png_structp png, const char (&type)[5], const uint8_t* data, size_t length) {
    // The length counts the data alone, without type and CRC, and is stored high byte first like
    // the CRC.
    uint8_t head[8] = {static_cast<uint8_t>(length >> 24), static_cast<uint8_t>(length >> 16),
                       static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)};
    std::memcpy(head + 4, type, 4);
    // The CRC covers the type and the data but not the length.
    uLong crc = crc32(crc32(0, nullptr, 0), head + 4, 4);
    // Skipped for an empty chunk: zlib answers a null pointer with the start value, which would
    // drop the type from the sum.
    if (length > 0) crc = crc32(crc, data, static_cast<uInt>(length));
    uint8_t tail[4] = {static_cast<uint8_t>(crc >> 24), static_cast<uint8_t>(crc >> 16), static_cast<uint8_t>(crc >> 8),
                       static_cast<uint8_t>(crc)};
    PngWriteToStream(png, head, 8);
    if (length > 0) PngWriteToStream(png, const_cast<uint8_t*>(data), length);
    PngWriteToStream(png, tail, 4);
}

// The image data of a large picture without interlacing, filtered and deflated on every core
// (see png_bands.h), then the file's end. libpng has written the chunks before the image
// data; its own row writer is not used, so the end chunk is ours too.
void WriteBandedImageData(png_structp png, TPngWriteTarget& target, const TIOParamsVals& params, int colorType,
                          int depth, TPngRows mode, TIEBitmap& picture, const TIEMask* alpha, size_t rowBytes,
                          TCodecRowProgress& rows) {
    TPngBandJob job;
    job.Height = picture.Height();
    job.RowBytes = rowBytes;
    // The filters compare bytes of the same sample in neighbouring pixels, so this is the pixel
    // size in bytes, and 1 where pixels share a byte.
    job.BytesPerPixel = mode == TPngRows::RGB ? 3 : mode == TPngRows::RGBA ? 4 : mode == TPngRows::Gray16 ? 2 : 1;
    // Follows the same PNG_FILTER numbers as the switch in EncodePngStream, which sets libpng's
    // own row writer; the two must stay in step.
    switch (params.PNG_FILTER) {
    case 0: job.Filters = PNG_FILTER_NONE; break;
    case 1: job.Filters = PNG_FILTER_SUB; break;
    case 2: job.Filters = PNG_FILTER_PAETH; break;
    default:
        // libpng's own choice: no filter for palette files and depths below 8, else all five.
        job.Filters = colorType == PNG_COLOR_TYPE_PALETTE || depth < 8 ? PNG_FILTER_NONE : PNG_ALL_FILTERS;
        break;
    }
    job.Level = std::clamp(params.PNG_COMPRESSION, 0, 9);
    // FillRow reads the picture from several threads at once when this is set, so the picture's
    // way of sharing rows decides.
    job.Parallel = parallel_rows::SharesRows(picture);
    const int32_t width = picture.Width();
    // No quantizer is passed, because the caller keeps the quantized modes away from this path.
    // The captured references stay valid, as DeflatePngBands returns before this function does.
    job.FillRow = [&, width](int32_t y, uint8_t* out) {
        FillRow(mode, picture, y, width, nullptr, alpha, out);
        // The file holds red first; the picture blue first.
        if (mode == TPngRows::RGB)
            for (int32_t x = 0; x < width; ++x) std::swap(out[3 * x], out[3 * x + 2]);
        else if (mode == TPngRows::RGBA)
            for (int32_t x = 0; x < width; ++x) std::swap(out[4 * x], out[4 * x + 2]);
    };
    // Coding stops when the progress object asks for it or the target's abort flag is set.
    job.Progress = [&](int64_t done) { return rows.Next(done) && !*target.AbortFlag; };
    const TPngBandsResult result =
        DeflatePngBands(job, [&](const uint8_t* data, size_t length) { WriteChunk(png, "IDAT", data, length); });
    if (result == TPngBandsResult::Failed) RaiseCreateError();
    // A stopped or aborted file gets no end chunk; the caller learns of it through the flag.
    if (result == TPngBandsResult::Stopped || *target.AbortFlag) return;
    // Written by hand, since libpng has seen no image data and would refuse to finish the file.
    WriteChunk(png, "IEND", nullptr, 0);
}

png_color PngColor(const TBGRTriple& c) { return png_color{c.rgbtRed, c.rgbtGreen, c.rgbtBlue}; }

// Clamped before the cast, so a level outside 0..255 cannot wrap.
uint8_t GrayLevelOf(const TBGRTriple& c) { return static_cast<uint8_t>(ClampTo(RGBToGrayLevel(c), 0, 255)); }

}  // namespace

// Turns exceptions into an aborted progress object, so a decoding caller checks that instead of
// catching. EncodePngStream differs: it lets its errors out as exceptions.
void DecodePngStream(TStream& stream, TIEBitmap* bitmap, TIOParamsVals& params, TCodecProgress& progress,
                     bool paramsOnly) {
    try {
        ReadPng(stream, bitmap, params, progress, paramsOnly);
    } catch (const std::exception&) {
        // No room for the picture, or a stream that failed outside libpng's reads.
        progress.Abort();
    }
}

void EncodePngStream(TStream& stream, TIEBitmap* bitmap, TIOParamsVals& params, TIEMask* alpha,
                     TCodecProgress& progress) {
    if (bitmap == nullptr || bitmap->IsEmpty()) RaiseCreateError();
    const int32_t width = bitmap->Width(), height = bitmap->Height();
    // A single-sample depth other than 1, 8 or 16 becomes 8, and the change is written back to the
    // caller's parameters: asking for 4 bits leaves 8 there.
    if (params.SAMPLESPERPIXEL == 1 && params.BITSPERSAMPLE != 1 && params.BITSPERSAMPLE != 8 &&
        params.BITSPERSAMPLE != 16)
        params.BITSPERSAMPLE = 8;
    // A mask of another size than the picture cannot say which pixels it covers.
    const bool partialAlpha =
        alpha != nullptr && !alpha->Full() && alpha->Width() == width && alpha->Height() == height;

    // The working picture, the PNG colour type and depth, the palette and the row mode.
    TPngWorkPicture work;
    int colorType = PNG_COLOR_TYPE_RGB;
    int depth = 8;
    TPngRows mode = TPngRows::RGB;
    // An empty palette means that no PLTE chunk is written; the same holds for transparent and
    // tRNS.
    std::vector<TBGRTriple> palette;
    std::vector<png_byte> transparent;
    std::unique_ptr<TIEQuantizer> quantizer;
    png_color_16 background{};
    const TBGRTriple wantedBackground = params.PNG_BACKGROUND;
    // Bilevel output. The mask plays no part in this branch, so no transparency is written.
    if (params.SAMPLESPERPIXEL == 1 && params.BITSPERSAMPLE == 1) {
        depth = 1;
        mode = TPngRows::Bilevel;
        colorType = PNG_COLOR_TYPE_GRAY;
        TBGRTriple color0{}, color1{};
        std::unique_ptr<TIEBitmap> twoColors;
        if (bitmap->PixelFormat() == ie1g) {
            work.Use(*bitmap);
        } else if ((twoColors = ExtractTwoColorBitmap(*bitmap, color0, color1)) != nullptr) {
            work.Take(std::move(twoColors));
            // Two colours other than black and white keep their colours in a two-entry palette.
            if (color0 != ieBlackTriple || color1 != ieWhiteTriple) {
                colorType = PNG_COLOR_TYPE_PALETTE;
                palette = {color0, color1};
            }
        } else {
            // More than two colours: the conversion to 1 bit decides which pixels become black or
            // white.
            work.Convert(*bitmap, ie1g);
        }
        // The background must be given in the file's own terms: an index for a palette, or 0 or 1
        // for 1-bit gray, split at level 128.
        if (colorType == PNG_COLOR_TYPE_PALETTE)
            background.index = static_cast<png_byte>(FindNearestPaletteColor(palette, 0, 2, wantedBackground));
        else
            background.gray = GrayLevelOf(wantedBackground) >= 128 ? 1 : 0;
    } else if (params.SAMPLESPERPIXEL == 1) {
        depth = params.BITSPERSAMPLE;
        const TIEPixelKind kind = bitmap->PixelFormat();
        const bool gray = kind == ie8g || kind == ie16gray;
        // With a partial mask the quantized rows are read as 24-bit pixels, so the picture must
        // have that format. Otherwise the four formats that FillRow can read directly are used
        // without a copy.
        if (partialAlpha || !(gray || kind == ie8p || kind == ie24RGB))
            work.Convert(*bitmap, ie24RGB);
        else
            work.Use(*bitmap);
        if (partialAlpha) {
            // Entry 0 is the transparent background; the picture's colours follow it.
            depth = 8;
            // Leaves one of the 256 indexes free for the transparent entry. At 8 bits that is
            // min(256, 255) = 255 colours.
            const int32_t colors = std::min(1 << params.BITSPERSAMPLE, 255);
            std::vector<TBGRTriple> found(static_cast<size_t>(colors));
            quantizer = std::make_unique<TIEQuantizer>(&*work, std::span<TBGRTriple>(found), 0, colors);
            palette.push_back(wantedBackground);
            palette.insert(palette.end(), found.begin(), found.end());
            palette.resize(static_cast<size_t>(std::min((1 << params.BITSPERSAMPLE) + 1, 256)));
            // One alpha value is enough: it belongs to entry 0, and entries without one count as
            // opaque.
            transparent = {0};
            colorType = PNG_COLOR_TYPE_PALETTE;
            mode = TPngRows::QuantizedAlpha;
            background.index = 0;
        } else {
            bool grayPicture = gray;
            // Gray formats need no analysis. For the others the quantizer fills the palette and
            // also tells whether the picture is gray.
            if (!gray) {
                palette.assign(256, ieBlackTriple);
                quantizer = std::make_unique<TIEQuantizer>(&*work, std::span<TBGRTriple>(palette), 0, 256);
                grayPicture = quantizer->IsGray();
            }
            if (grayPicture) {
                // A gray picture is written without a palette, so the entries collected above are
                // dropped.
                palette.clear();
                colorType = PNG_COLOR_TYPE_GRAY;
                mode = depth == 16 ? TPngRows::Gray16 : TPngRows::Gray8;
                const uint8_t level = GrayLevelOf(wantedBackground);
                background.gray = depth == 16 ? static_cast<png_uint_16>(level * 257) : level;
            } else {
                colorType = PNG_COLOR_TYPE_PALETTE;
                mode = kind == ie8p ? TPngRows::Indexes : TPngRows::Quantized;
                // The quantizer exists here, because gray formats, the ones without it, went the
                // other way.
                const int32_t at = quantizer->IndexOfColor(wantedBackground);
                const auto count = static_cast<int32_t>(palette.size());
                // A background that is not among the colours takes the nearest palette entry.
                background.index =
                    static_cast<png_byte>(at >= 0 ? at : FindNearestPaletteColor(palette, 0, count, wantedBackground));
            }
        }
    } else {
        // Any other sample count is written as true colour with 8 bits a sample, whatever
        // BITSPERSAMPLE says. A partial mask adds the alpha channel.
        work.Convert(*bitmap, ie24RGB);
        colorType = partialAlpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB;
        mode = partialAlpha ? TPngRows::RGBA : TPngRows::RGB;
        background.red = wantedBackground.rgbtRed;
        background.green = wantedBackground.rgbtGreen;
        background.blue = wantedBackground.rgbtBlue;
    }

    TPngWriteRecord record;
    png_structp png = record.png;
    png_infop info = record.info;
    if (png == nullptr || info == nullptr) RaiseCreateError();
    bool localAbort = false;
    // The flag pointer is never null, even when the caller's progress has none, so it can be read
    // below without a test.
    TPngWriteTarget target{&stream, progress.AbortFlag != nullptr ? progress.AbortFlag : &localAbort};
    png_set_write_fn(png, &target, PngWriteToStream, PngFlushNothing);

    // Texts: Latin-1 ones as tEXt, others as uncompressed iTXt; a pair without a key has
    // nothing to be stored under.
    const size_t textCount = std::min(params.PNG_TEXTKEYS.size(), params.PNG_TEXTVALUES.size());
    std::vector<std::string> keys, values;
    std::vector<png_text> texts;
    for (size_t i = 0; i < textCount; ++i) {
        // Skipped before anything is pushed, which keeps keys, values and texts at equal indexes.
        if (params.PNG_TEXTKEYS[i].empty()) continue;
        std::optional<std::string> key = Utf8ToLatin1(params.PNG_TEXTKEYS[i]);
        std::optional<std::string> value = Utf8ToLatin1(params.PNG_TEXTVALUES[i]);
        keys.push_back(key ? *key : params.PNG_TEXTKEYS[i]);
        values.push_back(value ? *value : params.PNG_TEXTVALUES[i]);
        png_text t{};
        t.compression = value ? PNG_TEXT_COMPRESSION_NONE : PNG_ITXT_COMPRESSION_NONE;
        texts.push_back(t);
    }
    // The pointers are set after both string lists are complete; growing a list can move its
    // strings and leave earlier pointers dangling.
    for (size_t i = 0; i < texts.size(); ++i) {
        texts[i].key = keys[i].data();
        texts[i].text = values[i].data();
        texts[i].text_length = values[i].size();
    }
    std::vector<png_color> entries;
    for (const TBGRTriple& c : palette) entries.push_back(PngColor(c));

    int passes = 1;
    const int32_t dpiX = params.DPIX(), dpiY = params.DPIY();
    // The chunks are gathered in info and leave together in png_write_info, so palette,
    // transparency, background and texts have to be set before that call.
    const bool started = PngGuard(png, [&] {
        png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), depth, colorType,
                     params.PNG_INTERLACED ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_set_pHYs(png, info, PixelsPerMetreOfDpi(dpiX), PixelsPerMetreOfDpi(dpiY), PNG_RESOLUTION_METER);
        switch (params.PNG_FILTER) {
        case 0: png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE); break;
        case 1: png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB); break;
        case 2: png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_PAETH); break;
        default: break;
        }
        if (!entries.empty()) png_set_PLTE(png, info, entries.data(), static_cast<int>(entries.size()));
        if (!transparent.empty())
            png_set_tRNS(png, info, transparent.data(), static_cast<int>(transparent.size()), nullptr);
        // The field that matches the colour type was filled in above; the rest stay zero.
        png_set_bKGD(png, info, &background);
        png_set_compression_level(png, std::clamp(params.PNG_COMPRESSION, 0, 9));
        if (!texts.empty()) png_set_text(png, info, texts.data(), static_cast<int>(texts.size()));
        png_write_info(png, info);
        // Rows come with blue first. Gray and palette rows are not affected.
        png_set_bgr(png);
        passes = png_set_interlace_handling(png);
    });
    if (!started) RaiseCreateError();

    TIEBitmap& picture = *work;
    TIEAccessScope access(picture, AccessRead);
    // Must equal the number of bytes FillRow writes in this mode; both the row buffer and the band
    // coder rely on it.
    const size_t rowBytes = mode == TPngRows::Bilevel ? static_cast<size_t>((width + 7) / 8)
                            : mode == TPngRows::RGB     ? static_cast<size_t>(width) * 3
                            : mode == TPngRows::RGBA    ? static_cast<size_t>(width) * 4
                            : mode == TPngRows::Gray16  ? static_cast<size_t>(width) * 2
                                                        : static_cast<size_t>(width);
    TCodecRowProgress rows(progress, int64_t{height} * passes, true);
    // Bands need rows that can be made in any order by several threads, which rules out
    // interlacing and the quantizer. A picture that fits one band gains nothing: RGB rows of
    // 12,000 bytes make 87 rows a band, so banding starts at 88.
    if (passes == 1 && mode != TPngRows::Quantized && mode != TPngRows::QuantizedAlpha &&
        height > PngBandRows(rowBytes)) {
        // This path writes its own end chunk, so png_write_end must not follow.
        WriteBandedImageData(png, target, params, colorType, depth, mode, picture, alpha, rowBytes, rows);
        return;
    }
    std::vector<uint8_t> row(rowBytes);
    int64_t done = 0;
    bool going = !*target.AbortFlag;
    for (int pass = 0; pass < passes && going; ++pass) {
        for (int32_t y = 0; y < height; ++y) {
            // For an interlaced file every pass is given all the rows again, and libpng picks the
            // pixels it needs.
            FillRow(mode, picture, y, width, quantizer.get(), alpha, row.data());
            if (!PngGuard(png, [&] { png_write_row(png, row.data()); })) RaiseCreateError();
            // A stop leaves the file without its end; nothing more is written once the abort flag
            // is set.
            if (!rows.Next(++done) || *target.AbortFlag) {
                going = false;
                break;
            }
        }
    }
    if (*target.AbortFlag) return;
    // No info is passed, because texts and other chunks already went out before the pixels.
    if (!PngGuard(png, [&] { png_write_end(png, nullptr); })) RaiseCreateError();
}
