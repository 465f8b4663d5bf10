/*
 * Loads a PNG into memory rows, writes such rows out again and converts them to and from bitmaps;
 * a thin graphic class on top passes its calls to a picture it may share. A load fills a separate
 * picture inside the libpng guard and takes the result over once the guard reports success.
 * fAlphaInverted links loading and assigning with copying and saving: it says whether the fourth
 * byte held is transparency or alpha. Rows points into Pixels, so the two change together.
 */
#include "io/png_image.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <ctime>

#include "io/png_glue.h"
#include "io/picture_size.h"
#include "platform/exception.h"
#include "platform/replacing_file.h"
#include "platform/streams.h"
#include "platform/vcl_bitmap.h"
#include "platform/vcl_canvas.h"

namespace {

constexpr char kNotPng[] = "Is not a valid PNG !";
constexpr uint64_t kReportIntervalMs = 101;
constexpr int64_t kDaysTo1970 = 25569;

uint64_t TickCount() {
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

bool SameText(const std::string& a, const char* b) {
    const size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

// Text of blanks alone gives an empty string, for which SaveToStream writes no text chunk.
std::string Trimmed(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

}  // namespace

// Runs after each row libpng handles, but calls the handler at most once per kReportIntervalMs.
// Row 50 of 200 gives 25; a height of 0 gives 0 instead of a division by zero.
void TPngImage::ReportRow(uint32_t row, int32_t height) {
    if (!OnProgress) return;
    const uint64_t now = TickCount();
    if (now - fLastReport < kReportIntervalMs) return;
    fLastReport = now;
    const int32_t percent = height > 0 ? static_cast<int32_t>(static_cast<int64_t>(row) * 100 / height) : 0;
    OnProgress(this, psRunning, static_cast<uint8_t>(std::clamp(percent, 0, 100)), false, TRect{}, "Running");
}

// RowBytes and Height must be set before the call. Rows gets pointers into Pixels: with 12 bytes a
// row, row 2 starts at byte 24. Resizing Pixels later would make them stale, so both are rebuilt
// here.
void TPngImage::AllocateRows() {
    Pixels.assign(static_cast<size_t>(RowBytes) * static_cast<size_t>(Height), 0);
    Rows.resize(static_cast<size_t>(Height));
    for (int32_t y = 0; y < Height; ++y) Rows[static_cast<size_t>(y)] = Pixels.data() + static_cast<size_t>(y) * RowBytes;
}

// The stream must stand at the signature, which need not be the stream's start. libpng parses the
// file inside PngGuard, and a failure there comes back as false and is turned into an exception
// only after the jump.
void TPngImage::LoadFromStream(TStream& stream) {
    // 1. The first four bytes of the signature.
    const int64_t start = stream.Position();
    uint8_t signature[4] = {};
    static constexpr uint8_t kSignature[4] = {0x89, 'P', 'N', 'G'};
    if (stream.Read(signature, 4) != 4 || std::memcmp(signature, kSignature, 4) != 0) throw EInvalidGraphic(kNotPng);
    stream.SetPosition(start);
    TPngReadSource source{&stream, ReadableEnd(stream)};
    stream.SetPosition(start + 4);

    // 2. The library's records.
    TPngReadRecord record;
    if (record.png == nullptr) return;
    if (OnProgress) OnProgress(this, psStarting, 0, false, TRect{}, "Start PNG read");
    if (record.info == nullptr) throw EInvalidGraphic("Failed to Create info struct");
    png_structp png = record.png;
    png_infop info = record.info;
    // Four signature bytes are already consumed; libpng reads and checks the other four itself.
    png_set_sig_bytes(png, 4);
    png_set_read_fn(png, &source, PngReadFromStream);
    png_set_chunk_malloc_max(png, 8000000);
    // The row callback finds the image through libpng's error pointer.
    png_set_error_fn(png, this, PngErrorJump, PngWarningIgnored);
    if (OnProgress)
        png_set_read_status_fn(png, [](png_structp p, png_uint_32 row, int) {
            auto* image = static_cast<TPngImage*>(png_get_error_ptr(p));
            // Height still belongs to the old picture while the rows come in, hence the separate
            // fProgressHeight.
            image->ReportRow(row, image->fProgressHeight);
        });

    TPngImage loaded;  // filled while libpng reads; taken over only when the whole file read
    // Declared, like loaded, outside the guarded call: a libpng error jumps out of that call
    // without running destructors, while loaded is still released when this function ends.
    bool fits = true;
    const bool read = PngGuard(png, [&] {
        // 3-4. Information, texts, header values.
        png_read_info(png, info);
        // png_read_info stops at the image data, so these are the texts stored in front of it.
        png_textp texts = nullptr;
        int count = 0;
        png_get_text(png, info, &texts, &count);
        for (int i = 0; i < count; ++i) {
            // Both strings end with each turn of the loop and no libpng call is made while they
            // live, so no jump can skip their destructors.
            const std::string key = texts[i].key != nullptr ? texts[i].key : "";
            const std::string text = texts[i].text != nullptr ? std::string(texts[i].text, texts[i].text_length) : "";
            loaded.TextList.push_back(key + "=" + text);
            // Letter case is ignored, and the last of several texts with the same keyword wins.
            // Other keywords reach TextList only.
            if (SameText(key, "Title")) loaded.Title = text;
            if (SameText(key, "Author")) loaded.Author = text;
            if (SameText(key, "Description")) loaded.Description = text;
        }
        png_uint_32 width = 0, height = 0;
        int depth = 0, colorType = 0, interlace = 0, compression = 0, filter = 0;
        png_get_IHDR(png, info, &width, &height, &depth, &colorType, &interlace, &compression, &filter);
        loaded.Width = static_cast<int32_t>(width);
        loaded.Height = static_cast<int32_t>(height);
        loaded.InterlaceType = interlace;
        loaded.CompressionType = compression;
        loaded.FilterType = filter;

        // 5. The background colour.
        png_color_16p background = nullptr;
        if (png_get_bKGD(png, info, &background) != 0 && background != nullptr) {
            const bool colour = (colorType & PNG_COLOR_MASK_COLOR) != 0;
            // Tested first because the palette type, 3, also has the colour bit set.
            if (colorType == PNG_COLOR_TYPE_PALETTE) {
                png_colorp palette = nullptr;
                int entries = 0;
                png_get_PLTE(png, info, &palette, &entries);
                if (palette != nullptr && background->index < entries) {
                    const png_color& c = palette[background->index];
                    loaded.BackgroundColor = RGB(c.red, c.green, c.blue);
                }
            } else if (colour) {
                const int shift = depth == 16 ? 8 : 0;
                loaded.BackgroundColor = RGB(background->red >> shift, background->green >> shift, background->blue >> shift);
            } else {
                // Scales the level to 0 to 255: the highest 2-bit value gives 3 * 85 = 255, the
                // highest 4-bit value 15 * 17 = 255.
                const int gray = depth == 16 ? background->gray >> 8
                                 : depth == 1 ? (background->gray ? 255 : 0)
                                 : depth == 2 ? background->gray * 85
                                 : depth == 4 ? background->gray * 17
                                              : background->gray;
                loaded.BackgroundColor = RGB(gray, gray, gray);
            }
        }
        // 6-7. Transparency and the transformations.
        loaded.Transparent = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
        // ExpandToRGB is the setting of this picture; loaded has only the default. Expanded rows
        // hold colours and need no palette, so PaletteCount stays 0 for them.
        if (colorType == PNG_COLOR_TYPE_PALETTE && depth <= 8) {
            if (ExpandToRGB) {
                png_set_palette_to_rgb(png);
            } else {
                png_colorp palette = nullptr;
                int entries = 0;
                png_get_PLTE(png, info, &palette, &entries);
                loaded.PaletteCount = std::clamp(entries, 0, 256);
                for (int i = 0; i < loaded.PaletteCount; ++i)
                    loaded.Palette[static_cast<size_t>(i)] = TPngRGB{palette[i].red, palette[i].green, palette[i].blue};
            }
        }
        if (colorType == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
        // Turns the transparency chunk into a full alpha channel, so an RGB file then has four
        // channels.
        if (loaded.Transparent) png_set_tRNS_to_alpha(png);
        if (ExpandToRGB && (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA))
            png_set_gray_to_rgb(png);
        double fileGamma = 0;
        loaded.FileGamma = png_get_gAMA(png, info, &fileGamma) != 0 ? fileGamma : 0.0;
        // A file without a gamma value is taken as 0.45455: with the default ScreenGamma of 2.2
        // the product is about 1, and libpng leaves the samples as they are. FileGamma stays 0 to
        // show that the file gave none.
        png_set_gamma(png, ScreenGamma, loaded.FileGamma != 0 ? loaded.FileGamma : 0.45455);
        // Makes libpng deliver 255 minus alpha, which is the transparency byte of the bitmaps;
        // fAlphaInverted records this below.
        png_set_invert_alpha(png);
        // Palette indices of fewer than 8 bits get a byte each; a 2-bit row would otherwise hold
        // four pixels in one byte.
        if (depth < 8) png_set_packing(png);
        // The bitmaps take one byte a sample.
        if (depth == 16) png_set_strip_16(png);
        // Gives 7 for an interlaced file and 1 otherwise; png_read_image goes over the rows that
        // many times.
        loaded.Passes = png_set_interlace_handling(png);

        // 8. The rows.
        png_read_update_info(png, info);
        // Asked only after png_read_update_info, so the values describe the rows as delivered: a
        // palette file 10 pixels wide, expanded to RGB, has 3 channels and 30 bytes a row.
        loaded.RowBytes = static_cast<int32_t>(png_get_rowbytes(png, info));
        loaded.Channels = png_get_channels(png, info);
        loaded.BitDepth = png_get_bit_depth(png, info);
        loaded.ColorType = png_get_color_type(png, info);
        const TDeclaredPicture declared{width, height, 8 * loaded.Channels, 1};
        // Weighs the declared size against the bytes left in the stream before AllocateRows asks
        // for the memory.
        fits = IEPictureSizeAcceptable(declared, stream.Size() - stream.Position(), kPixelsPerByteDeflate);
        // This leaves only the lambda. PngGuard still returns true, which is why fits is tested
        // separately below.
        if (!fits) return;
        loaded.AllocateRows();
        fProgressHeight = loaded.Height;
        png_read_image(png, loaded.Rows.data());
        // Reads the chunks behind the image data. The time may be among them, so it is fetched
        // only afterwards.
        png_read_end(png, info);

        // 9. The time.
        png_timep time = nullptr;
        if (png_get_tIME(png, info, &time) != 0 && time != nullptr) {
            using namespace std::chrono;
            const year_month_day ymd{year(time->year), month(time->month), day(time->day)};
            // A date such as 30 February is dropped and Time stays 0. Noon on 1 January 1970 gives
            // 25569 + 43200 / 86400 = 25569.5.
            if (ymd.ok())
                loaded.Time = static_cast<double>(sys_days(ymd).time_since_epoch().count() + kDaysTo1970) +
                              (time->hour * 3600.0 + time->minute * 60.0 + time->second) / 86400.0;
        }
    });
    if (!read || !fits) throw EInvalidGraphic(kNotPng);

    // Taken over one by one, not as a whole object, so that this picture's settings, progress
    // handler, Software text and reference count survive the load.
    Width = loaded.Width;
    Height = loaded.Height;
    BitDepth = loaded.BitDepth;
    ColorType = loaded.ColorType;
    InterlaceType = loaded.InterlaceType;
    CompressionType = loaded.CompressionType;
    FilterType = loaded.FilterType;
    BackgroundColor = loaded.BackgroundColor;
    Transparent = loaded.Transparent;
    RowBytes = loaded.RowBytes;
    Channels = loaded.Channels;
    FileGamma = loaded.FileGamma;
    Passes = loaded.Passes;
    // Moving a vector hands over its buffer, so the pointers in Rows still point into Pixels.
    // Copies would leave them pointing into loaded.
    Pixels = std::move(loaded.Pixels);
    Rows = std::move(loaded.Rows);
    TextList = std::move(loaded.TextList);
    Title = loaded.Title;
    Author = loaded.Author;
    Description = loaded.Description;
    Time = loaded.Time;
    PaletteCount = loaded.PaletteCount;
    Palette = loaded.Palette;
    fAlphaInverted = true;
    // 10.
    if (OnProgress) OnProgress(this, psEnding, 100, false, TRect{}, "Ended PNG read");
}

void TPngImage::LoadFromFile(const std::string& fileName) {
    TFileStream file(fileName, fmOpenRead);
    LoadFromStream(file);
}

void TPngImage::SaveToStream(TStream& stream) {
    // An image with no rows would make a file of a header alone, which no reader accepts.
    if (Rows.empty() || Pixels.empty() || Width <= 0 || Height <= 0)
        throw EInvalidGraphic("Cannot save an empty PNG image");
    TPngWriteRecord record;
    if (OnProgress) OnProgress(this, psStarting, 0, false, TRect{}, "Starting PNG write");
    if (record.png == nullptr || record.info == nullptr) throw EInvalidGraphic("Failed to Create info struct");
    png_structp png = record.png;
    png_infop info = record.info;
    bool aborted = false;
    TPngWriteTarget target{&stream, &aborted};
    std::vector<png_text> texts;
    // The trimmed strings must outlive the guarded call, because the png_text records point at
    // their characters. Like the two vectors, they stand outside it so that a jump does not skip
    // their destructors.
    const std::pair<const char*, std::string> fields[] = {
        {"Author", Trimmed(Author)}, {"Description", Trimmed(Description)}, {"Software", Trimmed(Software)},
        {"Title", Trimmed(Title)}};
    std::vector<png_color> palette;
    const bool written = PngGuard(png, [&] {
        png_set_write_fn(png, &target, PngWriteToStream, PngFlushNothing);
        png_set_compression_level(png, CompressionLevel);
        png_set_IHDR(png, info, static_cast<png_uint_32>(Width), static_cast<png_uint_32>(Height), BitDepth, ColorType,
                     InterlaceType, CompressionType, FilterType);
        if (ColorType == PNG_COLOR_TYPE_PALETTE) {
            for (int32_t i = 0; i < PaletteCount; ++i) {
                const TPngRGB& c = Palette[static_cast<size_t>(i)];
                palette.push_back(png_color{c.Red, c.Green, c.Blue});
            }
            png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
        }
        for (const auto& [key, text] : fields) {
            if (text.empty()) continue;
            png_text t{};
            t.compression = PNG_TEXT_COMPRESSION_NONE;
            t.key = const_cast<char*>(key);
            t.text = const_cast<char*>(text.c_str());
            t.text_length = text.size();
            texts.push_back(t);
        }
        // Must come before png_write_info, which writes the texts ahead of the image data.
        if (!texts.empty()) png_set_text(png, info, texts.data(), static_cast<int>(texts.size()));
        png_write_info(png, info);
        png_set_filter(png, 0, Filters);
        // PNG stores the high byte of a 16-bit sample first; the swap is for rows held low byte
        // first. Loading and AssignBitmap both leave 8-bit rows.
        if (BitDepth == 16) png_set_swap(png);
        // Rows read from a file hold the transparency byte; the file holds alpha.
        if (fAlphaInverted) png_set_invert_alpha(png);
        png_set_error_fn(png, this, PngErrorJump, PngWarningIgnored);
        if (OnProgress)
            png_set_write_status_fn(png, [](png_structp p, png_uint_32 row, int) {
                auto* image = static_cast<TPngImage*>(png_get_error_ptr(p));
                image->ReportRow(row, image->Height);
            });
        png_write_image(png, Rows.data());
        // The file gets the time of the save, in UTC, not the member Time. Being set after
        // png_write_info, it is written by png_write_end, behind the image data.
        png_time now{};
        png_convert_from_time_t(&now, std::time(nullptr));
        png_set_tIME(png, info, &now);
        png_write_end(png, info);
    });
    // A libpng error makes written false, while a short write only sets aborted, so both are
    // tested.
    if (!written || aborted) throw EWriteError("Stream write error");
    if (OnProgress) OnProgress(this, psEnding, 100, false, TRect{}, "Ended PNG write");
}

void TPngImage::SaveToFile(const std::string& fileName) {
    TReplacingFileStream file(fileName);
    SaveToStream(file);
    // Not reached when SaveToStream throws.
    file.Commit();
}

void TPngImage::CopyToBitmap(TBitmap& bitmap, int32_t x, int32_t y) {
    if (Height < 0) throw EInvalidGraphic("Image too high");
    if (Width < 0) throw EInvalidGraphic("Image too wide");
    const TPixelFormat format = Channels == 1 ? pf8bit : Channels == 2 ? pf16bit : Channels == 3 ? pf24bit : pf32bit;
    bitmap.SetPixelFormat(format);
    // The bitmap grows but does not shrink: with x 20 and Width 90, a bitmap 100 wide becomes 110
    // wide and one 200 wide keeps its width.
    if (bitmap.Width() < x + Width || bitmap.Height() < y + Height)
        bitmap.SetSize(std::max(bitmap.Width(), x + Width), std::max(bitmap.Height(), y + Height));
    if (Channels == 1) {
        std::vector<TPaletteEntry> entries(256);
        for (int32_t i = 0; i < 256; ++i) {
            // Entries beyond the stored palette form a gray ramp. A gray picture loaded from a
            // file has no stored entries, so its sample 128 shows as gray 128.
            const bool stored = i < PaletteCount;
            const TPngRGB& c = Palette[static_cast<size_t>(i)];
            entries[static_cast<size_t>(i)] = stored ? TPaletteEntry{c.Red, c.Green, c.Blue, 0}
                                                     : TPaletteEntry{uint8_t(i), uint8_t(i), uint8_t(i), 0};
        }
        bitmap.SetPaletteEntries(0, 256, entries.data());
    }
    for (int32_t row = 0; row < Height && row < static_cast<int32_t>(Rows.size()); ++row) {
        if (y + row < 0) continue;
        const uint8_t* s = Rows[static_cast<size_t>(row)];
        uint8_t* d = bitmap.ScanLine(y + row) + static_cast<size_t>(std::max(0, x)) * static_cast<size_t>(Channels);
        switch (Channels) {
        case 1:
        case 2: std::memcpy(d, s, static_cast<size_t>(Width) * static_cast<size_t>(Channels)); break;
        case 3:
            for (int32_t i = 0; i < Width; ++i, s += 3, d += 3) {
                // PNG rows hold red, green, blue; bitmap pixels hold blue, green, red.
                d[0] = s[2];
                d[1] = s[1];
                d[2] = s[0];
            }
            break;
        default:
            for (int32_t i = 0; i < Width; ++i, s += 4, d += 4) {
                d[0] = s[2];
                d[1] = s[1];
                d[2] = s[0];
                // Loaded rows have the transparency byte already; assigned rows hold alpha, so 200
                // becomes 55.
                d[3] = fAlphaInverted ? s[3] : static_cast<uint8_t>(255 - s[3]);
            }
            break;
        }
    }
    bitmap.Changed();
}

void TPngImage::AssignBitmap(TBitmap& bitmap) {
    PaletteCount = 0;
    switch (bitmap.PixelFormat()) {
    case pf8bit: {
        ColorType = 0;
        Channels = 1;
        const int32_t n = std::min(bitmap.PaletteLength(), 256);
        bool grayRamp = true;
        for (int32_t i = 0; i < n; ++i) {
            const TPaletteEntry e = bitmap.PaletteEntry(i);
            Palette[static_cast<size_t>(i)] = TPngRGB{e.peRed, e.peGreen, e.peBlue};
            // In a gray ramp each entry equals its index, so the pixel values already are gray
            // levels and the picture can be saved without a palette. One differing entry makes it
            // a palette picture.
            grayRamp = grayRamp && e.peRed == i && e.peGreen == i && e.peBlue == i;
        }
        PaletteCount = n;
        if (n > 0 && !grayRamp) ColorType = 3;
        break;
    }
    case pf24bit:
        ColorType = 2;
        Channels = 3;
        break;
    case pf32bit:
        ColorType = 6;
        Channels = 4;
        break;
    default: throw EInvalidGraphicOperation("Unsupported bitmap format");
    }
    Width = bitmap.Width();
    Height = bitmap.Height();
    BitDepth = 8;
    // Must be set before AllocateRows, which sizes the buffer from it. Rows have no padding: 10
    // pixels of 3 channels take 30 bytes.
    RowBytes = Width * Channels;
    AllocateRows();
    for (int32_t y = 0; y < Height; ++y) {
        const uint8_t* s = bitmap.ScanLine(y);
        uint8_t* d = Rows[static_cast<size_t>(y)];
        if (Channels == 1) {
            std::memcpy(d, s, static_cast<size_t>(Width));
            continue;
        }
        for (int32_t x = 0; x < Width; ++x, s += Channels, d += Channels) {
            d[0] = s[2];
            d[1] = s[1];
            d[2] = s[0];
            // Turns transparency into alpha: 0, opaque in the bitmap, becomes 255.
            if (Channels == 4) d[3] = static_cast<uint8_t>(255 - s[3]);
        }
    }
    // Makes SaveToStream write the fourth byte as it is and CopyToBitmap turn it back into
    // transparency.
    fAlphaInverted = false;
}

void TPngImage::Draw(TCanvas& canvas) {
    TBitmap temporary;
    CopyToBitmap(temporary, 0, 0);
    canvas.CopyRect(TRect{0, 0, Width, Height}, temporary.Canvas(), TRect{0, 0, Width, Height});
}

// ---------------------------------------------------------------------------------------

TPngGraphic::TPngGraphic() : fImage(std::make_shared<TPngImage>()) { SetTransparent(true); }

TPngGraphic::~TPngGraphic() { ReleaseImage(); }

// The count goes down before reset, which may destroy the picture. The shared_ptr owns the
// picture; the count itself frees nothing.
void TPngGraphic::ReleaseImage() {
    if (fImage) fImage->Release();
    fImage.reset();
}

// A refused source throws before anything is released. Graphics that already share a picture
// return early, leaving the count alone and firing no change.
void TPngGraphic::Assign(TObject* source) {
    auto* other = dynamic_cast<TPngGraphic*>(source);
    if (other == nullptr) throw EConvertError("Cannot assign to a TPngGraphic");
    if (other == this || other->fImage == fImage) return;
    ReleaseImage();
    fImage = other->fImage;
    if (fImage) fImage->AddRef();
    Changed();
}

void TPngGraphic::SetWidth(int32_t) { throw EInvalidGraphicOperation("Cannot set width on a TPngGraphic"); }
void TPngGraphic::SetHeight(int32_t) { throw EInvalidGraphicOperation("Cannot set height on a TPngGraphic"); }

// Compares identity, not pixels: two graphics are equal when they share a picture or both have
// none.
bool TPngGraphic::Equals(const TGraphic* other) const {
    const auto* png = dynamic_cast<const TPngGraphic*>(other);
    return png != nullptr && png->fImage == fImage;
}

void TPngGraphic::Draw(TCanvas& canvas, const TRect&) {
    if (fImage) fImage->Draw(canvas);
}

// Loads into the picture itself, so graphics sharing it get the new content too, while Changed
// runs for this one alone. A load that throws skips Changed.
void TPngGraphic::LoadFromStream(TStream& stream) {
    if (!fImage) fImage = std::make_shared<TPngImage>();
    fImage->LoadFromStream(stream);
    Changed();
}

void TPngGraphic::SaveToStream(TStream& stream) {
    if (fImage) fImage->SaveToStream(stream);
}

void TPngGraphic::LoadFromFile(const std::string& fileName) {
    if (!fImage) fImage = std::make_shared<TPngImage>();
    fImage->LoadFromFile(fileName);
    Changed();
}

// Without a picture no file is created or replaced.
void TPngGraphic::SaveToFile(const std::string& fileName) {
    if (fImage) fImage->SaveToFile(fileName);
}

void TPngGraphic::LoadFromClipboardFormat(uint16_t, const std::vector<uint8_t>&) {
    throw EInvalidGraphicOperation("Cannot load a TPngGraphic from the Clipboard");
}

void TPngGraphic::SaveToClipboardFormat(uint16_t&, std::vector<uint8_t>&) {
    throw EInvalidGraphicOperation("Cannot save a TPngGraphic to the Clipboard");
}
