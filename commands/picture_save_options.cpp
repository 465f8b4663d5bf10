/*
 * Handles everything a picture save needs apart from the dialog: file names and extensions, writer
 * parameters, a measured trial run and the final write. TrialSave and SavePictureAs both go
 * through WriteDirect, which applies the BMP depth to a copy, fills the parameters and writes a
 * temporary file that a guard object removes on every way out. The trial reports its failures in
 * its result, while the final save throws and moves its finished file into the target through
 * Replace, with the source's EXIF added when both are JPEG. The format index ties the captions,
 * extensions and options together.
 */
#include "commands/picture_save_options.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <unordered_map>
#include <vector>

#include "imaging/ie_bitmap.h"
#include "imaging/quantizer.h"
#include "io/editor/picture_loader.h"
#include "io/editor/picture_saver.h"
#include "io/editor/save_picture.h"
#include "io/imvora_io.h"
#include "io/io_params.h"
#include "platform/arith.h"
#include "platform/exception.h"
#include "platform/replacing_file.h"
#include "platform/streams.h"
#include "shell/services/utility_routines.h"

namespace fs = std::filesystem;

// Same order as TSaveFormatIndex and kExtensions; a new format has to be entered at the same
// position in all three.
const std::array<const char*, kSaveFormatCount> kSaveFormatCaptions = {"BMP", "JPG", "GIF", "PNG", "TIF", "PCX", "ICO"};

namespace {

// Lower case, because SaveFormatOfFile lowers the name's extension before comparing.
constexpr std::array<const char*, kSaveFormatCount> kExtensions = {".bmp", ".jpg", ".gif", ".png", ".tif", ".pcx", ".ico"};

std::string Lower(std::string s) {
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // bytes above 127 can be where char is signed.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The extension with its dot when the name ends in one (not a leading dot of a hidden
// file); empty otherwise.
std::string ExtensionOf(const std::string& name) {
    const size_t dot = name.rfind('.');
    const size_t slash = name.find_last_of("/\\");
    // The dot must come at least two places after the last slash, so that neither a dot in a
    // folder name nor a leading one counts: "a.b/c" and "dir/.hid" give nothing, "dir/a.png" gives
    // ".png".
    if (dot == std::string::npos || dot == 0 || (slash != std::string::npos && dot < slash + 2)) return {};
    return name.substr(dot);
}

// Removes a temporary file however the work ends.
class TRemoveFile {
public:
    explicit TRemoveFile(std::string name) : fName(std::move(name)) {}
    ~TRemoveFile() {
        // The error_code form does not throw for a missing or locked file, which matters because
        // the destructor may run while another exception is on its way.
        std::error_code ignored;
        fs::remove(fName, ignored);
    }
    // A copy would delete the file when it went out of scope, while the first object still guards
    // it.
    TRemoveFile(const TRemoveFile&) = delete;
    TRemoveFile& operator=(const TRemoveFile&) = delete;

private:
    std::string fName;
};

}  // namespace

std::string ChosenExtension(int32_t formatIndex) {
    return formatIndex >= 0 && formatIndex < kSaveFormatCount ? kExtensions[static_cast<size_t>(formatIndex)] : ".bmp";
}

int32_t SaveFormatOfFile(const std::string& fileName) {
    // Only the last path component is looked at. The match is exact apart from case, so ".jpeg"
    // and ".tiff" give -1.
    const std::string ext = Lower(ExtensionOf(fs::path(fileName).filename().string()));
    for (int32_t i = 0; i < kSaveFormatCount; ++i)
        if (ext == kExtensions[static_cast<size_t>(i)]) return i;
    return -1;
}

bool IsKnownPictureExtension(const std::string& ext) {
    const std::string e = Lower(ext);
    // A lone dot or an ending without its dot is never known, so callers must pass the dot along.
    if (e.size() < 2 || e[0] != '.') return false;
    for (const std::string& w : WritableFileExtensions)
        if (e == w) return true;
    static const std::vector<std::string> read = {".fax", ".g3n", ".g3f", ".cur", ".wmf", ".emf", ".wbmp", ".j2c",
                                                  ".psd", ".pdd", ".webp", ".heic", ".avif", ".jfif", ".xcf"};
    return std::find(read.begin(), read.end(), e) != read.end() || IsRawExt(e);
}

std::string NameForExtension(const std::string& typed, const std::string& ext) {
    const std::string own = ExtensionOf(typed);
    // The comparison with ext respects case, so a known ending in capitals is replaced by the
    // chosen spelling. An unknown ending stays and ext is not added here; SaveTargetPath does
    // that.
    if (own.empty() || own == ext || !IsKnownPictureExtension(own)) return typed;
    return typed.substr(0, typed.size() - own.size()) + ext;
}

std::string NameWithoutPictureExtension(const std::string& typed) {
    const std::string own = ExtensionOf(typed);
    if (own.empty() || !IsKnownPictureExtension(own)) return typed;
    return typed.substr(0, typed.size() - own.size());
}

std::string SaveTargetPath(const std::string& folder, const std::string& typed, const std::string& ext) {
    const std::string stem = NameWithoutPictureExtension(typed);
    // "a.psd" in folder "/p/" with ".png" becomes "/p/a.png", while "/x/a.psd" becomes "/x/a.png".
    // No separator is inserted, so folder must bring its own.
    if (!stem.empty() && stem.front() == '/') return stem + ext;
    return folder + stem + ext;
}

// 1536 bytes are 1.5 and show as 2; 2560 bytes are 2.5 and also show as 2.
std::string TrialSizeLabel(int64_t bytes) { return " Kbytes: " + std::to_string(Round64(bytes / 1024.0L)); }

std::string CompressionLabel(int32_t width, int32_t height, int64_t bytes) {
    // The added 1 avoids a division by zero for an empty file, and long double keeps the product
    // from overflowing. 800 x 600 is 1440000 bytes, so a file of 143999 bytes shows 10:1.
    const long double ratio = static_cast<long double>(width) * height * 3 / (static_cast<long double>(bytes) + 1);
    return "Compression:  " + std::to_string(Round64(ratio)) + ":1";
}

namespace {

// The picture with 256 colours chosen for it, each pixel the nearest of them.
void ToOptimalPalette(TBitmap& bitmap) {
    TBitmap source;
    source.Assign(bitmap);
    // Forces three bytes per pixel in blue, green, red order, which the loop below steps through.
    source.SetPixelFormat(pf24bit);
    TIEBitmap ie;
    ie.CopyFromTBitmap(&source);
    ie.SetPixelFormat(ie24RGB);
    std::array<TBGRTriple, 256> palette{};
    ComputeOptimalPalette(&ie, palette, 0, 256);
    std::array<TPaletteEntry, 256> entries{};
    // The quantizer's entries are turned from blue-green-red into the palette's red-green-blue
    // order; the indexes stay the same, so they can be used directly as pixel values.
    for (size_t i = 0; i < 256; ++i) entries[i] = {palette[i].rgbtRed, palette[i].rgbtGreen, palette[i].rgbtBlue, 0};
    const int32_t w = source.Width(), h = source.Height();
    TBitmap result;
    result.SetPixelFormat(pf8bit);
    result.SetSize(w, h);
    result.SetPaletteEntries(0, 256, entries.data());
    // Remembers the answer for each colour already met, so the search through 256 entries runs
    // once per distinct colour and not once per pixel.
    std::unordered_map<uint32_t, uint8_t> nearest;
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* in = source.ScanLine(y);
        uint8_t* out = result.ScanLine(y);
        for (int32_t x = 0; x < w; ++x, in += 3) {
            const uint32_t key = in[0] | (in[1] << 8) | (in[2] << 16);
            auto found = nearest.find(key);
            if (found == nearest.end())
                found = nearest.emplace(key, static_cast<uint8_t>(FindNearestPaletteColor(
                                                 palette, -1, 256, TBGRTriple{in[0], in[1], in[2]})))
                            .first;
            out[x] = found->second;
        }
    }
    // The caller's bitmap is replaced only after every row is done, since source was copied from
    // it.
    bitmap.Assign(result);
}

}  // namespace

void ApplyBmpDepth(TBitmap& bitmap, const TSaveOptions& options) {
    if (options.Format != sfBmp) return;
    switch (options.BmpDepth) {
        case bd32: bitmap.SetPixelFormat(pf32bit); break;
        case bd16: bitmap.SetPixelFormat(pf16bit); break;
        case bd8: ToOptimalPalette(bitmap); break;
        // Takes in bd24 and any value outside the enum.
        default: bitmap.SetPixelFormat(pf24bit); break;
    }
}

void SetOutputParams(TIOParamsVals& p, const TSaveOptions& o, TPixelFormat format) {
    p.BITSPERSAMPLE = 8;
    p.SAMPLESPERPIXEL = 3;
    p.SetDpiX(o.DpiX);
    p.SetDpiY(o.DpiY);
    switch (o.Format) {
        case sfBmp:
            // For BMP the samples stand for bytes per pixel: 1, 2, 3 or 4. The format passed in
            // must therefore be the one after ApplyBmpDepth, not that of the original picture.
            p.SAMPLESPERPIXEL = format == pf8bit ? 1 : format == pf16bit ? 2 : format == pf32bit ? 4 : 3;
            break;
        case sfGif:
            p.BITSPERSAMPLE = std::clamp(o.GifBits, 1, 8);
            p.SAMPLESPERPIXEL = 1;
            break;
        case sfPng: p.SAMPLESPERPIXEL = o.Png256 ? 1 : 3; break;
        default: break;
    }
    // From here on the settings are filled in whatever the format is; out-of-range options are
    // pulled to the nearest limit.
    p.JPEG_QUALITY = std::clamp(o.JpegQuality, 1, 100);
    p.JPEG_PROGRESSIVE = true;
    p.GIF_TRANSPARENT = o.GifTransparent;
    p.PCX_COMPRESSION = 1;
    p.TIFF_COMPRESSION = 5;
    p.ICO_BITCOUNT[0] = o.Ico256 ? 8 : 24;
    // Index 0 gives 16, 1 gives 32, 2 gives 48 and 3 gives 64.
    const int32_t side = std::clamp(o.IcoSizeIndex, 0, 3) * 16 + 16;
    p.ICO_SIZES[0] = {side, side};
}

namespace {

// Writes the picture with the options to a file of the right extension, directly.
void WriteDirect(const TBitmap& picture, const std::string& fileName, const TSaveOptions& options, bool gifLzw) {
    // Only a BMP's depth changes the picture before it is written; the other formats write
    // it as it is, without a copy.
    TBitmap bmpDepth;
    if (options.Format == sfBmp) {
        bmpDepth.Assign(picture);
        ApplyBmpDepth(bmpDepth, options);
    }
    const TBitmap& bitmap = options.Format == sfBmp ? bmpDepth : picture;
    TImvoraIO io;
    // Uses the pixel format of the bitmap really written, so an 8-bit BMP is announced with one
    // sample.
    SetOutputParams(io.Params(), options, bitmap.PixelFormat());
    // The GIF library is the way to dithered GIFs; its codes are LZW when that is enabled.
    SavePictureWithIOParams(bitmap, fileName, &io, options.GifDither, gifLzw);
}

// A new file in folder with the extension, made exclusively.
std::string NewTempFile(const std::string& folder, const std::string& ext) {
    for (int32_t n = 0; n < 10000; ++n) {
        const std::string name = (fs::path(folder) / ("%save" + std::to_string(n) + ext)).string();
        std::error_code error;
        if (!fs::exists(name, error)) return name;
    }
    // Reached when the names from "%save0" to "%save9999" are all taken.
    throw EInOutError("Cannot create a temporary file in \"" + folder + "\"");
}

void Replace(const std::string& written, const std::string& target, const std::function<void(TStream&, TStream&)>& copy) {
    TReplacingFileStream out(target);
    TFileStream in(written, fmOpenRead);
    copy(in, out);
    // Commit comes last, so a copy that throws never gets here and the target keeps its old
    // content. Both streams are closed on return, before the caller's guard removes the temporary
    // file.
    out.Commit();
}

}  // namespace

void WritePictureWithOptions(const TBitmap& picture, const std::string& fileName, const TSaveOptions& options,
                             bool gifLzw) {
    // The empty source name means that no EXIF is looked for.
    SavePictureAs(picture, fileName, options, {}, gifLzw);
}

TTrialResult TrialSave(const TBitmap& picture, const TSaveOptions& options, const std::string& workDir,
                       bool wantPreview, bool gifLzw, const std::atomic<bool>* cancel) {
    TTrialResult r;
    // A null cancel means the run cannot be cancelled. The flag is read between steps, so a write
    // or load already under way is finished first.
    const auto cancelled = [cancel] { return cancel && cancel->load(); };
    if (cancelled()) return r;
    // The name is fixed for each format, so two trials in the same work folder must not overlap.
    const std::string file = (fs::path(workDir) / ("%temp" + ChosenExtension(options.Format))).string();
    // Set up before the write, so that a half-written file is removed too, also after an error or
    // a cancel.
    TRemoveFile remove(file);
    try {
        WriteDirect(picture, file, options, gifLzw);
        if (cancelled()) return r;
        std::error_code error;
        r.Size = static_cast<int64_t>(fs::file_size(file, error));
        if (error) throw EInOutError("Cannot read the size of \"" + file + "\"");
        r.SizeLabel = TrialSizeLabel(r.Size);
        if (options.Format == sfJpg) r.CompressionText = CompressionLabel(picture.Width(), picture.Height(), r.Size);
        if (wantPreview && !cancelled()) {
            r.Preview = std::make_unique<TBitmap>();
            // Loaded from the written file and not from picture, so the preview shows what the
            // format and its options did to it.
            LoadPictureToBitmap(*r.Preview, file, {});
        }
    } catch (const std::exception& e) {
        // Nothing derived from std::exception leaves this function. Size and label may already be
        // filled when the preview fails, so callers should go by Done and Error.
        r.Error = e.what();
        return r;
    }
    // A cancel during the preview still leaves Done false, even though the other fields are set.
    r.Done = !cancelled();
    return r;
}

void SavePictureAs(const TBitmap& picture, const std::string& fileName, const TSaveOptions& options,
                   const std::string& sourceFileName, bool gifLzw) {
    const fs::path target(fileName);
    // A bare file name has no parent path, so the temporary file goes into the current folder.
    const std::string folder = target.has_parent_path() ? target.parent_path().string() : ".";
    // Written first into a file of our own beside the target: the user's file is replaced
    // only by a complete one.
    const std::string temp = NewTempFile(folder, ChosenExtension(options.Format));
    TRemoveFile remove(temp);
    WriteDirect(picture, temp, options, gifLzw);

    std::error_code error;
    // EXIF is wanted only from a source that is named, has a JPEG extension and still exists as a
    // file; otherwise the plain copy at the end is used.
    const bool jpegSource = !sourceFileName.empty() && IsJpegExt(ExtractFileExt(sourceFileName)) &&
                            fs::is_regular_file(sourceFileName, error);
    if (jpegSource && options.Format == sfJpg) {
        TImvoraIO source;
        bool hasExif = false;
        try {
            // The source is read before the target is replaced, so saving over the source file
            // itself still keeps its EXIF.
            source.ReadParamsFromFile(sourceFileName);
            hasExif = !source.Aborting() && source.Params().EXIF_HASEXIF;
        } catch (const std::exception&) {
            hasExif = false;  // an unreadable source gives no EXIF; the picture is still saved
        }
        if (hasExif) {
            // The lambda throws when the EXIF copy reports failure, which leaves Replace before
            // its Commit.
            Replace(temp, fileName, [&](TStream& in, TStream& out) {
                if (!CopyExifIntoJpegStream(in, out, source, picture, kSavedPictureSoftware))
                    throw EInOutError("Cannot write the EXIF block into \"" + fileName + "\"");
            });
            return;
        }
    }
    // A count of 0 makes CopyFrom rewind the input and copy all of it.
    Replace(temp, fileName, [](TStream& in, TStream& out) { out.CopyFrom(in, 0); });
}
