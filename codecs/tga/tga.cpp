/*
 * Recognises, reads and writes TGA pictures. Reading first looks at the end of the stream for an
 * extension area, then returns to the start and takes header, identification field, colour map and
 * rows in file order, filling the parameters on the way and a separate mask where there is alpha.
 * Writing chooses the depth from the parameters and the mask, makes a 1-bit copy or a palette
 * where needed, and closes with the extension area and footer that reading looks for. Offsets
 * count from the stream's position at the call, and failures reach the caller through the abort
 * flag.
 */
#include "codecs/tga/tga.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "codecs/read_params.h"
#include "imaging/color_ops.h"
#include "imaging/dib_decode.h"
#include "imaging/histogram.h"
#include "imaging/ie_bitmap.h"
#include "imaging/ie_mask.h"
#include "imaging/ie_utils.h"
#include "imaging/quantizer.h"
#include "io/codec_progress.h"
#include "io/io_params.h"
#include "io/io_startup.h"
#include "io/picture_size.h"
#include "io/stream_byte_reader.h"
#include "io/tga_format.h"
#include "platform/arith.h"
#include "platform/streams.h"
#include "platform/unaligned.h"

namespace {

// The extension area's offset at byte 0, four more bytes, then the 18 signature bytes from byte 8:
// 8 + 18 = 26.
constexpr int32_t kFooterSize = 26;
constexpr int32_t kExtensionSize = 495;
constexpr char kSignature[18] = "TRUEVISION-XFILE.";  // with its closing 0 byte


// A text field: its bytes up to the first 0 byte.
std::string FieldText(const uint8_t* p, size_t size) {
    // A field without a 0 byte is taken at its full size, as find then returns the end.
    const size_t n = static_cast<size_t>(std::find(p, p + size, uint8_t{0}) - p);
    return std::string(reinterpret_cast<const char*>(p), n);
}

// ---- dates: days since 30 December 1899 with the time of day as the fraction ----

constexpr int64_t kDaysTo1970 = 25569;

// Noon on 1 January 1970 gives 0 + 25569 + 0.5 = 25569.5. Only the calendar date is checked, so 31
// April clears valid; the caller has to check the ranges of the time of day.
double EncodeDateTime(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second,
                      bool& valid) {
    using namespace std::chrono;
    const year_month_day ymd{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                             std::chrono::day(static_cast<unsigned>(day))};
    valid = ymd.ok();
    if (!valid) return 0;
    const double days = static_cast<double>(sys_days(ymd).time_since_epoch().count() + kDaysTo1970);
    return days + (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
}

struct TDateParts {
    int32_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// Splits a day number into calendar parts, the reverse of EncodeDateTime. All parts stay 0 for a
// date that is not finite or lies more than 3 million days from the start, which also keeps the
// year within what the calendar types can hold.
TDateParts DecodeDateTime(double date) {
    using namespace std::chrono;
    TDateParts p;
    if (!std::isfinite(date) || std::fabs(date) > 3e6) return p;
    // Rounding down, not toward zero, keeps the time of day positive before the start date too:
    // -1.25 becomes day -2 and 0.75, or 18:00, matching how EncodeDateTime adds the time.
    double whole = std::floor(date);
    int64_t seconds = std::llround((date - whole) * 86400.0);
    // A time within half a second of midnight rounds up to 86400 seconds: a fraction of 0.999999
    // is 86399.91, so it becomes 0:00:00 of the next day instead of hour 24.
    if (seconds >= 86400) {
        whole += 1;
        seconds -= 86400;
    }
    const year_month_day ymd{sys_days{days{static_cast<int64_t>(whole) - kDaysTo1970}}};
    p.year = static_cast<int32_t>(ymd.year());
    p.month = static_cast<int32_t>(static_cast<unsigned>(ymd.month()));
    p.day = static_cast<int32_t>(static_cast<unsigned>(ymd.day()));
    p.hour = static_cast<int32_t>(seconds / 3600);
    p.minute = static_cast<int32_t>(seconds / 60 % 60);
    p.second = static_cast<int32_t>(seconds % 60);
    return p;
}

// A ratio stored as two 16-bit numbers: trunc(value x 10000) over 10000, with a smaller
// power of ten where the numerator would not fit (a gamma of 7 cannot be 70000 / 10000).
void PutRatio(uint8_t* p, double value) {
    // A value that is zero, negative or not finite is stored as 0 / 10000, which ReadExtensionArea
    // treats as not given.
    uint32_t numerator = 0, denominator = 10000;
    if (std::isfinite(value) && value > 0) {
        while (denominator > 1 && value * denominator > 65535) denominator /= 10;
        // 2.2 is stored as 22000 / 10000 and 7 as 7000 / 1000. Once the denominator is down to 1,
        // larger values are capped at 65535.
        numerator = static_cast<uint32_t>(std::min(65535.0, std::trunc(value * denominator)));
    }
    PutLE16(p, numerator);
    PutLE16(p + 2, denominator);
}

// ---- reading ----

// The version-2 extension area, when the stream's last 26 bytes are a footer that points
// at one lying wholly inside the stream after the header; anything else is a version-1 file.
void ReadExtensionArea(TStream& stream, int64_t start, TIOParamsVals& params) {
    const int64_t size = stream.Size();
    // The stream must have room for a header and a footer that do not overlap.
    if (size - kFooterSize < start + kTgaHeaderSize) return;
    uint8_t footer[kFooterSize];
    stream.SetPosition(size - kFooterSize);
    if (stream.Read(footer, kFooterSize) != kFooterSize || std::memcmp(footer + 8, kSignature, 18) != 0) return;
    const uint32_t offset = GetLE32(footer);
    // The offset counts from the picture's start, not the stream's. The sum is made in 64 bits, so
    // a large 32-bit offset cannot wrap round and pass the check.
    if (offset < kTgaHeaderSize || start + offset + kExtensionSize > size) return;
    uint8_t e[kExtensionSize];
    stream.SetPosition(start + offset);
    if (stream.Read(e, kExtensionSize) != kExtensionSize) return;
    params.TGA_AUTHOR = FieldText(e + 2, 41);
    params.TGA_IMAGENAME = FieldText(e + 379, 41);
    const int32_t month = GetLE16(e + 367), day = GetLE16(e + 369), year = GetLE16(e + 371);
    const int32_t hour = GetLE16(e + 373), minute = GetLE16(e + 375), second = GetLE16(e + 377);
    // These ranges bound the time of day and drop the zeros of an unset date; whether the month
    // has that day is left to EncodeDateTime. If either check fails, TGA_DATE keeps the value the
    // caller put there.
    if (month != 0 && day != 0 && year != 0 && year < 2500 && month <= 12 && day <= 31 && hour < 24 && minute < 60 &&
        second < 60) {
        bool valid = false;
        const double date = EncodeDateTime(year, month, day, hour, minute, second, valid);
        if (valid) params.TGA_DATE = date;
    }
    // The area stores red, green, blue at 471 to 473, while the triple takes blue first.
    params.TGA_BACKGROUND = TBGRTriple{e[473], e[472], e[471]};
    const uint16_t aspectNum = GetLE16(e + 474), aspectDen = GetLE16(e + 476);
    // A 0 in either number means the ratio is not given and leaves the caller's default; it also
    // avoids a division by zero. The gamma below follows the same rule.
    if (aspectNum != 0 && aspectDen != 0) params.TGA_ASPECTRATIO = static_cast<double>(aspectNum) / aspectDen;
    const uint16_t gammaNum = GetLE16(e + 478), gammaDen = GetLE16(e + 480);
    if (gammaNum != 0 && gammaDen != 0) params.TGA_GAMMA = static_cast<double>(gammaNum) / gammaDen;
}

// The palette before the file's colour map: a 256-colour cube.
void FillDefaultPalette(TTgaPalette& palette) {
    // Eight reds, eight greens and four blues make 256 entries. Index 255 is r 7, g 7, b 3: red
    // and green 7 * 32 + 28 = 252, blue 3 * 64 + 60 = 252.
    for (int32_t r = 0; r < 8; ++r)
        for (int32_t g = 0; g < 8; ++g)
            for (int32_t b = 0; b < 4; ++b)
                palette[static_cast<size_t>(32 * r + 4 * g + b)] =
                    TTgaColor{static_cast<uint8_t>(b * 64 + 60), static_cast<uint8_t>(g * 32 + 28),
                              static_cast<uint8_t>(r * 32 + 28), 255};
}

// Depths other than these leave both parameters as they were. Grey with alpha needs values of its
// own, which DecodeTgaStream sets after this call.
void SetDepthParams(TIOParamsVals& params, int32_t depth) {
    switch (depth) {
    case 1: params.BITSPERSAMPLE = 1, params.SAMPLESPERPIXEL = 1; break;
    case 4: params.BITSPERSAMPLE = 4, params.SAMPLESPERPIXEL = 1; break;
    case 8: params.BITSPERSAMPLE = 8, params.SAMPLESPERPIXEL = 1; break;
    case 16: params.BITSPERSAMPLE = 5, params.SAMPLESPERPIXEL = 3; break;
    case 24: params.BITSPERSAMPLE = 8, params.SAMPLESPERPIXEL = 3; break;
    case 32: params.BITSPERSAMPLE = 8, params.SAMPLESPERPIXEL = 4; break;
    default: break;
    }
}

}  // namespace

bool IsTgaStream(TStream& stream) {
    // TGA has no signature at its start, so the answer rests on whether the header's fields make
    // sense together. The position is put back even after a short read.
    const int64_t position = stream.Position();
    uint8_t b[kTgaHeaderSize];
    const bool got = stream.Read(b, kTgaHeaderSize) == kTgaHeaderSize;
    stream.SetPosition(position);
    return got && TTgaHeader::Parse(b).Valid();
}

void DecodeTgaStream(TStream& stream, TIEBitmap* bitmap, TIOParamsVals& params, TCodecProgress& progress,
                     TTgaReadFlags flags, std::unique_ptr<TIEMask>& mask) {
    // 1-2. The extension area of a version-2 file.
    const int64_t start = stream.Position();
    // ReadExtensionArea sets only what it finds, so the defaults must come first; otherwise values
    // from an earlier read with the same parameters would remain.
    params.TGA_AUTHOR.clear();
    params.TGA_DATE = IETodayDate();
    params.TGA_IMAGENAME.clear();
    params.TGA_BACKGROUND = ieBlackTriple;
    params.TGA_ASPECTRATIO = 1.0;
    params.TGA_GAMMA = 2.2;
    ReadExtensionArea(stream, start, params);

    // 3. The header.
    stream.SetPosition(start);
    TStreamByteReader reader(stream);
    uint8_t headerBytes[kTgaHeaderSize];
    if (reader.Read(headerBytes, kTgaHeaderSize) != kTgaHeaderSize) {
        progress.Abort();
        return;
    }
    const TTgaHeader header = TTgaHeader::Parse(headerBytes);
    // Set before the header is judged, so the origin is reported even for a header that is then
    // rejected.
    params.TGA_XPOS = header.XOrigin;
    params.TGA_YPOS = header.YOrigin;
    if (!header.Valid()) {
        progress.Abort();
        return;
    }

    // 4. The identification field.
    uint8_t id[255];
    // The length is a single byte, so it cannot exceed the 255 bytes of id. The field has to be
    // read in any case, as the colour map or the rows follow it directly.
    if (reader.Read(id, header.IdLength) != header.IdLength) {
        progress.Abort();
        return;
    }
    params.TGA_DESCRIPTOR = FieldText(id, header.IdLength);

    // 5. The palette.
    TTgaPalette palette;
    FillDefaultPalette(palette);
    params.COLORMAP.clear();
    if (header.ColorMapType == 1) {
        if (!ReadTgaColorMap(reader, header, palette)) {
            progress.Abort();
            return;
        }
        // The palette holds 256 entries, so a longer colour map is reported only up to there.
        const size_t count = std::min<size_t>(header.ColorMapLength, 256);
        params.COLORMAP.resize(count);
        for (size_t i = 0; i < count; ++i)
            params.COLORMAP[i] = TBGRTriple{palette[i].Blue, palette[i].Green, palette[i].Red};
        params.TGA_GRAYLEVEL = false;
    } else if (header.PixelDepth == 8) {
        // Without a colour map, an 8-bit pixel is its own grey level; this replaces the whole
        // colour cube.
        for (int32_t i = 0; i < 256; ++i) {
            const uint8_t v = static_cast<uint8_t>(i);
            palette[static_cast<size_t>(i)] = TTgaColor{v, v, v, 255};
        }
        params.TGA_GRAYLEVEL = true;
    } else if (header.PixelDepth == 1) {
        palette[0] = TTgaColor{0, 0, 0, 255};
        palette[1] = TTgaColor{255, 255, 255, 255};
    }

    // 6. What the parameters say about the file.
    params.TGA_COMPRESSED = header.RunLength();
    SetReadSize(params, header.Width, header.Height);
    SetDepthParams(params, header.PixelDepth);
    if (header.GreyWithAlpha()) {
        params.BITSPERSAMPLE = 8, params.SAMPLESPERPIXEL = 2;
        params.TGA_GRAYLEVEL = true;
    }

    // 7. The picture.
    if (flags.ParamsOnly || bitmap == nullptr) return;
    // Alpha can come from 32-bit pixels, from the second byte of grey pixels or from 32-bit colour
    // map entries. The picture itself stays 24-bit; the alpha goes into the mask.
    const bool withAlpha =
        !flags.IgnoreAlpha && (header.PixelDepth == 32 || header.GreyWithAlpha() ||
                               (header.ColorMapType == 1 && header.ColorMapEntrySize == 32));
    const bool packed = header.PixelDepth == 1;
    // The most pixels one byte of data can yield: 8 at 1 bit, 1 at 8 bits, and for 24 bits 8 / 24
    // = 0 is raised to 1. With it, a header declaring far more pixels than the remaining data
    // could fill is refused before any memory is allocated.
    const int64_t maxPixelsPerByte =
        header.RunLength() ? kPixelsPerByteRunLength : std::max<int64_t>(1, 8 / header.PixelDepth);
    const TDeclaredPicture declared{header.Width, header.Height, packed ? 1 : (withAlpha ? 32 : 24), 1};
    if (!IEPictureSizeAcceptable(declared, reader.Remaining(), maxPixelsPerByte) ||
        !bitmap->Allocate(header.Width, header.Height, packed ? ie1g : ie24RGB)) {
        progress.Abort();
        return;
    }
    if (withAlpha) {
        mask = std::make_unique<TIEMask>();
        mask->AllocateBits(header.Width, header.Height, 8);
        // Rows not reached when reading stops early stay opaque.
        mask->Fill(255);
        mask->SetFull(false);
    }

    // 8-9. The rows.
    TIEAccessScope access(*bitmap, AccessWrite);
    TTgaRowDecoder rows(header, palette, reader);
    // Holds one row without padding, so the copy into the picture leaves any padding there alone:
    // 10 pixels take 2 bytes at 1 bit and 30 at 24 bits.
    std::vector<uint8_t> row(packed ? (header.Width + 7) / 8 : 3 * static_cast<size_t>(header.Width));
    std::vector<uint8_t> alpha(header.Width, 255);
    TCodecRowProgress report(progress, header.Height, true);
    bool complete = true;
    for (int32_t k = 0; k < header.Height && complete; ++k) {
        complete = rows.NextRow(row.data(), withAlpha ? alpha.data() : nullptr);
        // Rows come in file order, and TargetRow gives the picture row each belongs to. A row that
        // fails is still copied before the loop ends, so what was decoded of the picture is kept.
        const int32_t y = rows.TargetRow(k);
        std::memcpy(bitmap->GetScanline(y), row.data(), row.size());
        if (mask) std::memcpy(mask->GetScanline(y), alpha.data(), alpha.size());
        if (!report.Next(k + 1)) break;
    }
    if (!complete) progress.Abort();

    // 10. A mask that is 0 everywhere is no transparency.
    if (mask) {
        bool anyAbove0 = false;
        for (int32_t y = 0; y < header.Height && !anyAbove0; ++y) {
            const uint8_t* m = mask->GetScanline(y);
            anyAbove0 = std::any_of(m, m + header.Width, [](uint8_t v) { return v > 0; });
        }
        // The rows were written straight into the mask's memory, so its bounding box and full flag
        // have to be brought up to date. Keeping a mask of zeros would make the whole picture
        // invisible.
        if (anyAbove0) {
            mask->SyncBoundingBox();
            mask->SyncFullFlag();
        } else {
            mask.reset();
        }
    }
}

// ---------------------------------------------------------------------------------------
// Writing

namespace {

// A mask that is smaller than the picture, not 8-bit or 255 throughout gives false, and the file
// gets 24 bits. A true result is what lets the 32-bit case below read alphaMask without further
// checks.
bool MaskHasTransparency(const TIEMask* mask, int32_t width, int32_t height) {
    if (mask == nullptr || mask->Width() < width || mask->Height() < height || mask->BitsPerPixel() != 8) return false;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* m = mask->GetScanline(y);
        if (std::any_of(m, m + width, [](uint8_t v) { return v < 255; })) return true;
    }
    return false;
}

void WriteExtensionAndFooter(TStream& stream, int64_t start, const TIOParamsVals& params, bool& abort) {
    uint8_t e[kExtensionSize] = {};
    PutLE16(e, kExtensionSize);
    auto putText = [&](uint8_t* p, const std::string& text) {
        // At most 40 of the 41 bytes are copied, so the last stays 0 from the cleared buffer and
        // closes the text.
        std::memcpy(p, text.data(), std::min<size_t>(text.size(), 40));
    };
    putText(e + 2, params.TGA_AUTHOR);
    // An unusable date comes back as zeros, and the month of 0 makes ReadExtensionArea ignore it.
    const TDateParts d = DecodeDateTime(params.TGA_DATE);
    PutLE16(e + 367, static_cast<uint32_t>(d.month));
    PutLE16(e + 369, static_cast<uint32_t>(d.day));
    PutLE16(e + 371, static_cast<uint32_t>(std::clamp(d.year, 0, 65535)));
    PutLE16(e + 373, static_cast<uint32_t>(d.hour));
    PutLE16(e + 375, static_cast<uint32_t>(d.minute));
    PutLE16(e + 377, static_cast<uint32_t>(d.second));
    putText(e + 379, params.TGA_IMAGENAME);
    e[470] = 0;
    e[471] = params.TGA_BACKGROUND.rgbtRed;
    e[472] = params.TGA_BACKGROUND.rgbtGreen;
    e[473] = params.TGA_BACKGROUND.rgbtBlue;
    PutRatio(e + 474, params.TGA_ASPECTRATIO);
    PutRatio(e + 478, params.TGA_GAMMA);
    // Must be taken before the area is written, as this is where it begins. Counting from start
    // matches ReadExtensionArea, which adds its own start again.
    const int64_t offset = stream.Position() - start;
    SafeStreamWrite(stream, abort, e, kExtensionSize);
    uint8_t footer[kFooterSize] = {};
    PutLE32(footer, static_cast<uint32_t>(offset));
    std::memcpy(footer + 8, kSignature, 18);
    SafeStreamWrite(stream, abort, footer, kFooterSize);
}

}  // namespace

void EncodeTgaStream(TStream& stream, TIEBitmap* bitmap, TIOParamsVals& params, TCodecProgress& progress,
                     const TIEMask* alphaMask) {
    bool localAbort = false;
    // The writes need a flag to report to; the local one stands in when the caller gave none.
    bool& abort = progress.AbortFlag != nullptr ? *progress.AbortFlag : localAbort;
    // 1. Only these two formats, and sizes the header can hold.
    if (bitmap == nullptr || bitmap->IsEmpty() || (bitmap->PixelFormat() != ie24RGB && bitmap->PixelFormat() != ie1g) ||
        bitmap->Width() > 65535 || bitmap->Height() > 65535) {
        abort = true;
        return;
    }
    const int32_t width = bitmap->Width();
    const int32_t height = bitmap->Height();
    const bool source1Bit = bitmap->PixelFormat() == ie1g;

    // 2. The depth, and the 1-bit picture or the palette it needs.
    int32_t bits = 24;
    int32_t mapEntries = 0;  // palette entries written into the file's colour map
    if (params.SAMPLESPERPIXEL == 1 && params.BITSPERSAMPLE == 1)
        bits = 1;
    else if (params.SAMPLESPERPIXEL == 1 && (params.BITSPERSAMPLE == 4 || params.BITSPERSAMPLE == 8)) {
        // A 4-bit request still stores one byte a pixel; only the palette shrinks to 16 entries.
        // The mask is not consulted for palette or 1-bit files.
        bits = 8;
        mapEntries = params.BITSPERSAMPLE == 4 ? 16 : 256;
    } else if (MaskHasTransparency(alphaMask, width, height))
        bits = 32;
    const bool gray = bits == 8 && params.TGA_GRAYLEVEL;
    const bool fourBits = mapEntries == 16;
    // Only 24-bit and 256-entry files are run-length coded. For the other kinds the parameter is
    // cleared below, so that it tells the caller how the file was really written.
    const bool compressed = params.TGA_COMPRESSED && (bits == 24 || (bits == 8 && !fourBits));
    if (bits == 1 || bits == 32 || fourBits) params.TGA_COMPRESSED = false;

    std::unique_ptr<TIEBitmap> twoColors;
    TIEBitmap* pixels = bitmap;
    std::vector<TBGRTriple> palette;
    std::unique_ptr<TIEQuantizer> quantizer;
    if (bits == 1 && !source1Bit) {
        TBGRTriple c0, c1;
        // A null result means no two-colour picture could be made, and the general conversion
        // takes over. twoColors owns the picture that pixels points to, so it must live until the
        // rows are written.
        twoColors = ExtractTwoColorBitmap(*bitmap, c0, c1);
        if (!twoColors) {
            twoColors = std::make_unique<TIEBitmap>(width, height, ie1g);
            twoColors->CopyConvertFrom(bitmap);
        }
        pixels = twoColors.get();
    } else if (bits == 8) {
        // The palette gets its final size here because the quantizer is given a span over it;
        // resizing it later would leave that span pointing at freed memory. A 1-bit source needs
        // no quantizer: entry 0 is black, entry 1 white.
        palette.assign(static_cast<size_t>(mapEntries), ieBlackTriple);
        if (source1Bit)
            palette[1] = ieWhiteTriple;
        else
            quantizer = std::make_unique<TIEQuantizer>(bitmap, std::span<TBGRTriple>(palette), 255, mapEntries);
        if (!gray) params.COLORMAP = palette;
    }

    // 3-4. Header, identification field, colour map.
    const int64_t start = stream.Position();
    // The length byte also counts the closing 0, so 254 characters give 255, the most it can hold.
    // An empty text still writes one byte.
    const std::string descriptor = params.TGA_DESCRIPTOR.substr(0, 254);
    TTgaHeader h;
    h.IdLength = static_cast<uint8_t>(descriptor.size() + 1);
    if (bits == 1) {
        h.ImageType = 3;
    } else if (bits == 8 && gray) {
        // The run-length types are the plain ones plus 8: 1 and 9 with a colour map, 2 and 10 true
        // colour, 3 and 11 grey.
        h.ImageType = compressed ? 11 : 3;
    } else if (bits == 8) {
        h.ColorMapType = 1;
        h.ImageType = compressed ? 9 : 1;
        h.ColorMapLength = static_cast<uint16_t>(mapEntries);
        h.ColorMapEntrySize = 24;
    } else {
        h.ImageType = compressed ? 10 : 2;
    }
    h.XOrigin = static_cast<uint16_t>(params.TGA_XPOS);
    h.YOrigin = static_cast<uint16_t>(params.TGA_YPOS);
    h.Width = static_cast<uint16_t>(width);
    h.Height = static_cast<uint16_t>(height);
    h.PixelDepth = static_cast<uint8_t>(bits);
    // 0x20 marks the top row as stored first, matching the row loop below; the low bits give the
    // alpha depth, so a 32-bit file gets 0x28.
    h.Descriptor = static_cast<uint8_t>(0x20 | (bits == 32 ? 8 : 0));
    std::vector<uint8_t> head(kTgaHeaderSize);
    h.Store(head.data());
    head.insert(head.end(), descriptor.begin(), descriptor.end());
    head.push_back(0);
    if (h.ColorMapType == 1)
        for (const TBGRTriple& c : palette) head.insert(head.end(), {c.rgbtBlue, c.rgbtGreen, c.rgbtRed});
    SafeStreamWrite(stream, abort, head.data(), static_cast<int64_t>(head.size()));

    // 5. The rows, top row first.
    std::array<uint8_t, 256> grayOf{};
    // A grey file carries no colour map, so each palette index is replaced by the grey level of
    // its colour.
    if (gray)
        for (size_t i = 0; i < palette.size(); ++i) grayOf[i] = static_cast<uint8_t>(RGBToGrayLevel(palette[i]));
    TIEAccessScope access(*pixels, AccessRead);
    const int32_t unit = bits == 1 ? 1 : bits / 8;
    std::vector<uint8_t> row(bits == 1 ? (width + 7) / 8 : static_cast<size_t>(width) * unit);
    std::vector<uint8_t> coded;
    TCodecRowProgress report(progress, height, true);
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* src = pixels->GetScanline(y);
        switch (bits) {
        case 1: std::memcpy(row.data(), src, row.size()); break;
        case 8:
            // The result is a palette index for each pixel, not yet a grey level. quantizer is
            // null for a 1-bit source.
            ConvertRowBitDepth(src, row.data(), source1Bit ? 1 : 24, quantizer.get(), palette, width, 8);
            if (gray)
                for (uint8_t& v : row) v = grayOf[v];
            break;
        case 24: std::memcpy(row.data(), src, row.size()); break;
        case 32: {
            const uint8_t* m = alphaMask->GetScanline(y);
            for (int32_t x = 0; x < width; ++x) {
                // The picture's three colour bytes are already in file order; the mask value
                // becomes the fourth.
                std::memcpy(&row[4 * static_cast<size_t>(x)], src + 3 * static_cast<size_t>(x), 3);
                row[4 * static_cast<size_t>(x) + 3] = m[x];
            }
            break;
        }
        default: break;
        }
        if (compressed) {
            // Each row is coded by itself, so no run crosses into the next row.
            coded.clear();
            EncodeTgaRleRow(row.data(), width, unit, coded);
            SafeStreamWrite(stream, abort, coded.data(), static_cast<int64_t>(coded.size()));
        } else {
            SafeStreamWrite(stream, abort, row.data(), static_cast<int64_t>(row.size()));
        }
        (void)report.Next(y + 1);
    }

    // 6-7. Extension area and footer.
    WriteExtensionAndFooter(stream, start, params, abort);
}

void RegisterTgaCodec() {
    TCodecRoutines& routines = CodecRoutines();
    routines.IsTgaStream = IsTgaStream;
    routines.DecodeTgaStream = DecodeTgaStream;
    routines.EncodeTgaStream = EncodeTgaStream;
}
