#include "io/editor/picture_loader.h"
#include "io/editor/bitmap_stream_swap.h"

// Before Qt: oneTBB uses a name that Qt defines as a macro.
#include "imaging/parallel_rows.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "codecs/raw/camera_raw.h"
#include "effects/pixel_access.h"
#include "imaging/ie_bitmap.h"
#include "io/editor/raw_import_settings.h"
#include "io/format_registry.h"
#include "io/icc.h"
#include "io/imvora_io.h"
#include "io/io_params.h"
#include "io/picture_size.h"
#include "platform/ini_file.h"
#include "platform/replacing_file.h"
#include "platform/streams.h"
#include "platform/vcl_bitmap.h"
#include "shell/services/app_paths.h"
#include "shell/services/utility_routines.h"

namespace {

TRawImportFormHook& RawImportFormHook() {
    static TRawImportFormHook hook;
    return hook;
}

constexpr const char* kRawSection = "RawImport_General";

void AppendOption(std::string& options, char letter, const std::string& value) {
    if (!options.empty()) options += ' ';
    options += '-';
    options += letter;
    options += ' ';
    options += value;
}

// The camera of a RAW file whose family this program cannot decode; empty otherwise. A file
// with one of the RAW extensions is taken as a RAW file, so that cameras known only by the
// size of their files count; any other is one when the RAW reader recognises its content
// (the Kodak ".kdc" and Rollei ".rdc" files among them).
std::string UnsupportedCameraOf(const std::string& fileName) {
    try {
        TFileStream stream(fileName, fmOpenRead);
        if (!IsRawExt(ExtractFileExt(fileName)) && !IsCameraRawStream(stream)) return {};
        return UnsupportedRawCamera(stream);
    } catch (const Exception&) {
        return {};
    }
}

// The editor holds a picture as 24-bit rows, and a second copy of them while it takes the
// picture over from the reader (and while it composes it).
constexpr int64_t kHeldBitsPerPixel = 24;
constexpr int64_t kHeldCopies = 2;

bool EditorCanHold(int64_t width, int64_t height) {
    return IEPictureSizeAcceptable({width, height, kHeldBitsPerPixel, kHeldCopies}, -1, 1);
}

// Loads the file through io (whose params the caller prepared) into its IEBitmap and fails
// loudly when nothing came of it. Every way of the editor into a picture file comes through
// here, and here alone the picture is turned upright.
void LoadAndCheck(TImvoraIO& io, TIEBitmap& picture, const std::string& fileName, int applyIcc) {
    // A FIFO or a device would hold the reader for ever: refused before any reader looks.
    RequireRegularFile(fileName);
    io.Params().GetOutputICCProfile()->LoadSRGB();
    io.Params().ApplyICC = static_cast<int8_t>(applyIcc < 0 ? (ApplyICCOnLoad ? 1 : 0) : (applyIcc != 0 ? 1 : 0));
    // A camera photo stored sideways (EXIF or TIFF orientation) is worked on as every viewer
    // shows it: the readers turn it upright, so that turns, straightening, watermarks and saves
    // act on what the person sees, and every save of it says orientation 1.
    io.Params().SetEnableAdjustOrientation(true);
    {
        // The readers refuse, before they allocate, a picture the editor could not hold.
        const TPictureHoldScope held(kHeldBitsPerPixel, kHeldCopies);
        io.LoadFromFile(fileName);
    }
    // A sound header whose size the memory cannot hold is no damage: the user is told the
    // picture is too large, with its size, rather than that the file is broken. A reader of
    // a plug-in, which may not ask the check, is caught here before the 24-bit copies.
    const bool loaded = !io.Aborting() && picture.Width() > 0 && picture.Height() > 0;
    const int64_t width = loaded ? picture.Width() : io.Params().WIDTH;
    const int64_t height = loaded ? picture.Height() : io.Params().HEIGHT;
    if (width > 0 && height > 0 && !EditorCanHold(width, height))
        throw EPictureNotLoaded("Cannot open the picture \"" + fileName + "\": at " + std::to_string(width) + " x " +
                                std::to_string(height) + " pixels it is too large for the memory of this computer.");
    if (io.Aborting() || picture.Width() == 0 || picture.Height() == 0) {
        // A camera the RAW reader knows by name but cannot decode is no damage: the user is
        // told that this camera is not supported.
        if (const std::string camera = UnsupportedCameraOf(fileName); !camera.empty())
            throw EPictureNotLoaded("Cannot open the picture \"" + fileName + "\": its camera, " + camera +
                                    ", is not supported: its RAW format cannot be decoded by this program.");
        throw EPictureNotLoaded("Cannot read the picture \"" + fileName + "\": its format is unknown or it is damaged.");
    }
    picture.SetPixelFormat(ie24RGB);
}

// Puts a picture's partly transparent pixels on white, as the editor's pictures have no
// transparency of their own; true when any pixel was not opaque.
bool FlattenOnWhite(TIEBitmap& picture) {
    if (!picture.HasAlphaChannel()) return false;
    TIEBitmap* alpha = picture.AlphaChannel();
    if (alpha->Width() != picture.Width() || alpha->Height() != picture.Height()) return false;
    bool transparent = false;
    for (int32_t y = 0; y < picture.Height(); ++y) {
        const std::vector<uint8_t> a(alpha->GetScanline(y), alpha->GetScanline(y) + picture.Width());
        uint8_t* row = picture.PinScanline(y);
        for (int32_t x = 0; x < picture.Width(); ++x) {
            const int32_t opacity = a[static_cast<size_t>(x)];
            if (opacity == 255) continue;
            transparent = true;
            for (int c = 0; c < 3; ++c) {
                uint8_t& v = row[3 * x + c];
                v = static_cast<uint8_t>((v * opacity + 255 * (255 - opacity) + 127) / 255);
            }
        }
        picture.UnpinScanline(y);
    }
    return transparent;
}

}  // namespace

void SetRawImportFormHook(TRawImportFormHook hook) { RawImportFormHook() = std::move(hook); }

void BuildRawImportOptionString(const TIniFile& ini, std::string& options) {
    options.clear();
    const int32_t h = ini.ReadInteger(kRawSection, "HighLightsRecovery", -1);
    if (h != -1) AppendOption(options, 'H', std::to_string(h));
    const double red = ini.ReadFloat(kRawSection, "ChromaticAberration_Red", -1.0);
    const double blue = ini.ReadFloat(kRawSection, "ChromaticAberration_Blue", -1.0);
    // The decoder takes both scales or none: an unset one is 1.0 (no correction).
    if (red != -1.0 || blue != -1.0)
        AppendOption(options, 'C', FixedPoint(red != -1.0 ? red : 1.0, 4) + " " + FixedPoint(blue != -1.0 ? blue : 1.0, 4));
    const int32_t d = ini.ReadInteger(kRawSection, "Denoising", -1);
    if (d != -1) AppendOption(options, 'n', std::to_string(d));
}

void AskRawImportOptions(const std::string& fileName, std::string& options) {
    options.clear();
    if (!IsRawExt(ExtractFileExt(fileName)) || IniFile == nullptr) return;
    IniFile->WriteString("Current_File", "Name", fileName);
    bool confirmed = IniFile->ReadBool(kRawSection, "Keep_Settings", false);
    if (!confirmed && RawImportFormHook()) confirmed = RawImportFormHook()();
    if (confirmed) BuildRawImportOptionString(*IniFile, options);
}

void SetRawImportParams(TIOParamsVals& params, const std::string& extraParams, bool quickInterpolate,
                        bool halfSize) {
    params.RAW_QUICKINTERPOLATE = quickInterpolate;
    params.RAW_HALFSIZE = halfSize;
    params.RAW_FOURCOLORRGB = false;
    params.RAW_AUTOADJUSTCOLORS = false;
    params.RAW_USEAUTOWB = false;
    params.RAW_USECAMERAWB = true;
    if (!extraParams.empty()) params.RAW_EXTRAPARAMS = extraParams;
}

namespace {

// A JPEG stream by its first bytes (start of image, then a marker), whatever the name says.
bool HoldsJpeg(const std::string& fileName) {
    const int handle = OpenRegularFileForReading(fileName);
    if (handle < 0) return false;
    THandleStream file(handle, true);
    uint8_t head[3] = {};
    return file.Read(head, 3) == 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF;
}

// What a JPEG decode tells besides its rows.
struct TJpegRead {
    int32_t Dpi = 120;
    int32_t StoredWidth = 0, StoredHeight = 0;  // the size as stored, before any reduction
    int32_t Reduction = 1;                      // each side was divided by this
};

// A JPEG has no transparency to keep: it is decoded straight into the bitmap, without a
// picture of the library's own and a copy of every row (a photo's fresh memory costs more
// than its decoding). The open and the first look at a large photo both decode this way, so
// that they see the picture alike. jpegScale is the reader's JPEG_SCALE (1: every pixel).
TJpegRead DecodeJpegInto(TBitmap& bitmap, int32_t pageIndex, const std::string& fileName,
                         const std::string& rawOptions, int applyIcc, uint8_t jpegScale) {
    TJpegRead read;
    TBitmap loaded;
    loaded.SetPixelFormat(pf24bit);
    {
        TImvoraIO io;
        io.SetAttachedBitmap(&loaded);
        io.Params().SetImageIndex(pageIndex);
        io.Params().JPEG_SCALE = jpegScale;
        SetRawImportParams(io.Params(), rawOptions, false, false);
        LoadAndCheck(io, *io.IEBitmap(), fileName, applyIcc);
        read.Dpi = io.Params().DPIX();
        read.StoredWidth = io.Params().ORIGINALWIDTH;
        read.StoredHeight = io.Params().ORIGINALHEIGHT;
        read.Reduction = io.Params().JPEG_SCALE_USED;
    }
    ConvertPixelFormat(loaded, pf24bit);
    bitmap.Swap(loaded);
    return read;
}

}  // namespace

void OpenPictureFile(TBitmap& bitmap, int32_t pageIndex, const std::string& fileName, int32_t& dpi,
                     const std::string& rawOptions, int applyIcc, bool* transparent) {
    dpi = 120;
    if (transparent) *transparent = false;
    if (HoldsJpeg(fileName)) {
        dpi = DecodeJpegInto(bitmap, pageIndex, fileName, rawOptions, applyIcc, 1).Dpi;
        return;
    }
    // The picture is read into a picture of the image library's own, which keeps the file's
    // transparency (a VCL bitmap would drop it), and the caller's bitmap takes it over only
    // when the load worked.
    TBitmap loaded;
    loaded.SetPixelFormat(pf24bit);
    {
        TIEBitmap picture;
        TImvoraIO io;
        io.SetAttachedIEBitmap(&picture);
        io.Params().SetImageIndex(pageIndex);
        SetRawImportParams(io.Params(), rawOptions, false, false);
        LoadAndCheck(io, picture, fileName, applyIcc);
        const bool flattened = FlattenOnWhite(picture);
        if (transparent) *transparent = flattened;
        dpi = io.Params().DPIX();
        picture.RemoveAlphaChannel(false, 0);
        picture.CopyToTBitmap(&loaded);
    }
    ConvertPixelFormat(loaded, pf24bit);
    bitmap.Swap(loaded);
}

bool OpenReducedJpeg(TBitmap& bitmap, const std::string& fileName, int32_t boxWidth, int32_t boxHeight,
                     int32_t& fullWidth, int32_t& fullHeight, int32_t& dpi, int applyIcc) {
    if (boxWidth <= 0 || boxHeight <= 0 || !HoldsJpeg(fileName)) return false;
    int64_t width = 0, height = 0;
    {
        TImvoraIO io;
        io.ReadParamsFromFile(fileName);
        if (io.Params().FILETYPE != ioJPEG) return false;
        width = io.Params().WIDTH;
        height = io.Params().HEIGHT;
    }
    // A picture the memory cannot hold gets no first look: its open says why.
    if (width <= 0 || height <= 0 || !EditorCanHold(width, height)) return false;
    // Upright, the picture may stand either way: the reduction must do for both.
    const long double zoom =
        std::max(std::min(static_cast<long double>(boxWidth) / width, static_cast<long double>(boxHeight) / height),
                 std::min(static_cast<long double>(boxWidth) / height, static_cast<long double>(boxHeight) / width));
    // The reader's JPEG_SCALE of each reduction, the strongest first.
    constexpr std::pair<uint8_t, int32_t> kReductions[] = {{4, 8}, {3, 4}, {2, 2}};
    uint8_t jpegScale = 1;
    for (const auto& [scale, divisor] : kReductions)
        if (divisor * zoom <= 1) {
            jpegScale = scale;
            break;
        }
    if (jpegScale == 1) return false;  // the whole picture is needed to fill the box
    TBitmap reduced;
    const TJpegRead read = DecodeJpegInto(reduced, 0, fileName, "", applyIcc, jpegScale);
    // libjpeg rounds each reduced side up.
    const int32_t n = read.Reduction;
    if (n <= 1 || read.StoredWidth <= 0 || read.StoredHeight <= 0) return false;
    const int32_t w = (read.StoredWidth + n - 1) / n, h = (read.StoredHeight + n - 1) / n;
    if (reduced.Width() == w && reduced.Height() == h) {
        fullWidth = read.StoredWidth;
        fullHeight = read.StoredHeight;
    } else if (reduced.Width() == h && reduced.Height() == w) {  // turned upright by the load
        fullWidth = read.StoredHeight;
        fullHeight = read.StoredWidth;
    } else {
        return false;
    }
    dpi = read.Dpi;
    bitmap.Swap(reduced);
    return true;
}

void LoadPictureToBitmap(TBitmap& bitmap, const std::string& fileName, const std::string& rawOptions, int applyIcc) {
    TBitmap loaded;
    loaded.SetPixelFormat(pf24bit);
    {
        TImvoraIO io;
        io.SetAttachedBitmap(&loaded);
        io.Params().ICO_BACKGROUND = TBGRTriple{255, 255, 255};
        SetRawImportParams(io.Params(), rawOptions, true, false);
        LoadAndCheck(io, *io.IEBitmap(), fileName, applyIcc);
    }
    ConvertPixelFormat(loaded, pf24bit);
    bitmap.Swap(loaded);
}

void LoadPngWithAlpha(TBitmap& bitmap, const std::string& fileName) {
    TIEBitmap picture;
    TImvoraIO io;
    io.SetAttachedIEBitmap(&picture);
    io.LoadPngFromFile(fileName);
    if (io.Aborting()) throw EPictureNotLoaded("Cannot read the PNG picture \"" + fileName + "\".");
    if (!picture.HasAlphaChannel() || picture.Width() == 0 || picture.Height() == 0) {
        bitmap.Assign(TBitmap());
        return;
    }
    picture.SetPixelFormat(ie24RGB);
    TIEBitmap* alpha = picture.AlphaChannel();
    TBitmap result;
    ConvertPixelFormat(result, pf32bit);
    result.SetSize(picture.Width(), picture.Height());
    for (int32_t y = 0; y < picture.Height(); ++y) {
        const uint8_t* colour = picture.PinScanline(y);
        const uint8_t* a = alpha->GetScanline(y);
        uint8_t* out = result.ScanLine(y);
        for (int32_t x = 0; x < picture.Width(); ++x) {
            std::memcpy(out + 4 * x, colour + 3 * x, 3);
            out[4 * x + 3] = static_cast<uint8_t>(255 - a[x]);
        }
        picture.UnpinScanline(y);
    }
    bitmap.Swap(result);
}

void LoadBitmapAs32Bit(TBitmap& bitmap, const std::string& fileName) {
    bitmap.LoadFromFile(fileName);
    ConvertPixelFormat(bitmap, pf32bit);
}

namespace {

// The bytes of a row that hold pixels; the rest, up to the row's 4-byte end, is padding.
int64_t UsedRowBytes(const TBitmap& bitmap) {
    const int64_t bits = int64_t{bitmap.Width()} * TBitmap::BitsOf(bitmap.PixelFormat());
    return std::min<int64_t>(bitmap.RowLength(), (bits + 7) / 8);
}

}  // namespace

void StoreBitmapInStream(const TBitmap& bitmap, TMemoryStream& stream) {
    stream.SetPosition(0);
    bitmap.SaveHeaderToStream(stream);
    const int64_t rowsAt = stream.Position();
    const int64_t rowLength = bitmap.RowLength(), height = bitmap.Height();
    // Sized once (a shorter picture than the last one leaves no old tail behind); a stream
    // kept between calls keeps its memory, so the rows go into pages that are already there.
    stream.SetSize(rowsAt);
    uint8_t* rows = stream.WriteSpace(rowLength * height);  // filled below, every byte
    // The rows bottom-up, as the file form holds them, copied by bands on all cores; the
    // padding to the row's 4-byte end is zeros, whatever the picture's memory holds there.
    const int64_t used = UsedRowBytes(bitmap);
    if (rowLength > 0)
        parallel_rows::ForEachBand(0, height, 2 * rowLength, true, [&](int64_t first, int64_t last) {
            for (int64_t y = first; y < last; ++y) {
                uint8_t* row = rows + (height - 1 - y) * rowLength;
                std::memcpy(row, bitmap.ScanLine(static_cast<int32_t>(y)), static_cast<size_t>(used));
                std::memset(row + used, 0, static_cast<size_t>(rowLength - used));
            }
        });
}

void StoreBitmapInFile(const TBitmap& bitmap, const std::string& fileName) {
    TReplacingFileStream file(fileName);
    bitmap.SaveHeaderToStream(file);
    const int64_t rowLength = bitmap.RowLength(), height = bitmap.Height(), used = UsedRowBytes(bitmap);
    if (rowLength > 0 && height > 0) {
        // The rows bottom-up, gathered a few at a time into a buffer that stays in the
        // cache: the file takes large writes and the picture needs no second copy.
        constexpr int64_t kChunkBytes = int64_t{1} << 20;
        const int64_t rowsPerChunk = std::max<int64_t>(1, kChunkBytes / rowLength);
        std::vector<uint8_t> chunk(static_cast<size_t>(std::min(rowsPerChunk, height) * rowLength));
        for (int64_t y = height - 1; y >= 0;) {
            const int64_t rows = std::min(rowsPerChunk, y + 1);
            for (int64_t i = 0; i < rows; ++i) {
                std::memcpy(chunk.data() + i * rowLength, bitmap.ScanLine(static_cast<int32_t>(y - i)),
                            static_cast<size_t>(used));
                std::memset(chunk.data() + i * rowLength + used, 0, static_cast<size_t>(rowLength - used));
            }
            file.WriteBuffer(chunk.data(), rows * rowLength);
            y -= rows;
        }
    }
    file.Commit();
}

bool SwapBitmapWithStream(TBitmap& bitmap, TMemoryStream& stream) {
    // Formats that a load gives back as they are; the others are left to the plain load.
    if (bitmap.PixelFormat() != pf24bit && bitmap.PixelFormat() != pf32bit) return false;
    TMemoryStream head;
    bitmap.SaveHeaderToStream(head);
    const int64_t rowsAt = head.Size();
    const int64_t rowLength = bitmap.RowLength(), height = bitmap.Height();
    if (rowLength <= 0 || height <= 0 || stream.Size() != rowsAt + rowLength * height) return false;
    if (std::memcmp(head.Memory(), stream.Memory(), static_cast<size_t>(rowsAt)) != 0) return false;
    uint8_t* rows = stream.Memory() + rowsAt;
    const int64_t used = UsedRowBytes(bitmap);
    parallel_rows::ForEachBand(0, height, 2 * rowLength, true, [&](int64_t first, int64_t last) {
        for (int64_t y = first; y < last; ++y) {
            uint8_t* line = bitmap.ScanLine(static_cast<int32_t>(y));
            uint8_t* row = rows + (height - 1 - y) * rowLength;
            std::swap_ranges(line, line + rowLength, row);
            // The stream's rows are padded with zeros, as a stored picture's are.
            std::memset(row + used, 0, static_cast<size_t>(rowLength - used));
        }
    });
    bitmap.Changed();
    stream.SetPosition(stream.Size());
    return true;
}

void RestoreBitmapFromStream(TBitmap& bitmap, TMemoryStream& stream) {
    stream.SetPosition(0);
    bitmap.LoadFromStream(stream);
}

void CaptureScreenArea(int32_t x, int32_t y, int32_t width, int32_t height, TBitmap& bitmap) {
    if (width <= 0 || height <= 0 || QGuiApplication::instance() == nullptr) return;
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return;
    const QImage image = screen->grabWindow(0, x, y, width, height).toImage().convertToFormat(QImage::Format_RGB32);
    if (image.isNull()) return;  // the system refused the grab
    ConvertPixelFormat(bitmap, pf24bit);
    bitmap.SetSize(image.width(), image.height());
    for (int32_t row = 0; row < image.height(); ++row) {
        const uint8_t* in = image.constScanLine(row);
        uint8_t* out = bitmap.ScanLine(row);
        for (int32_t col = 0; col < image.width(); ++col) std::memcpy(out + 3 * col, in + 4 * col, 3);
    }
}
