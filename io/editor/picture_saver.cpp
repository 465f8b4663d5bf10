#include "io/editor/picture_saver.h"

#include <algorithm>
#include <memory>

#include "effects/mypix.h"
#include "effects/pixel_access.h"
#include "imaging/ie_bitmap.h"
#include "imaging/imvora_proc.h"
#include "io/imvora_io.h"
#include "io/io_params.h"
#include "platform/arith.h"
#include "platform/exception.h"
#include "platform/replacing_file.h"
#include "platform/vcl_bitmap.h"
#include "shell/services/utility_routines.h"

namespace {

std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

TSaveStatus Failure(TSaveResult result, std::string message) { return {result, std::move(message)}; }

TSaveStatus NotYet(const std::string& what, const std::string& fileName) {
    return Failure(TSaveResult::NotAvailable,
                   "Cannot save \"" + fileName + "\": saving " + what + " pictures is not available yet.");
}

// The picture as the input/output component takes it: 24-bit colour, and for a 32-bit bitmap
// an alpha channel of 255 minus each fourth byte.
void ToIEBitmap(const TBitmap& bitmap, TIEBitmap& picture) {
    TBitmap copy;
    copy.Assign(bitmap);
    const bool withAlpha = copy.PixelFormat() == pf32bit;
    picture.CopyFromTBitmap(&copy);
    picture.SetPixelFormat(ie24RGB);
    if (!withAlpha) return;
    TIEBitmap* alpha = picture.AlphaChannel();
    for (int32_t y = 0; y < copy.Height(); ++y) {
        const uint8_t* in = copy.ScanLine(y);
        uint8_t* a = alpha->GetScanline(y);
        for (int32_t x = 0; x < copy.Width(); ++x) a[x] = static_cast<uint8_t>(255 - in[4 * x + 3]);
    }
    alpha->SyncFullFlag();
}

// The picture as 24-bit colour for the component; a 24-bit bitmap is read as it is.
void CopyAs24(TBitmap& bitmap, TIEBitmap& picture) {
    if (bitmap.PixelFormat() == pf24bit) {
        picture.CopyFromTBitmap(&bitmap);
    } else {
        TBitmap copy;
        copy.Assign(bitmap);
        ConvertPixelFormat(copy, pf24bit);
        picture.CopyFromTBitmap(&copy);
    }
    picture.SetPixelFormat(ie24RGB);
}

// Runs one save of the input/output component and turns its outcome into a status.
template <typename Save>
TSaveStatus SaveThroughIO(TImvoraIO& io, const std::string& fileName, Save save) {
    save();
    if (io.Aborting()) return Failure(TSaveResult::Failed, "Cannot save \"" + fileName + "\".");
    return {};
}

TSaveStatus SavePng(TBitmap& bitmap, const std::string& fileName, int32_t bitDepth) {
    if (bitDepth != 8 && bitDepth != 24 && bitDepth != 32)
        return Failure(TSaveResult::Failed, "Cannot save \"" + fileName + "\": Unsupported bitmap format");
    if (bitDepth == 24) ConvertPixelFormat(bitmap, pf24bit);
    if (bitDepth == 32) ConvertPixelFormat(bitmap, pf32bit);
    TIEBitmap picture;
    ToIEBitmap(bitmap, picture);
    TImvoraIO io;
    io.SetAttachedIEBitmap(&picture);
    if (bitDepth == 8) {
        // A palette of at most 256 colours (grey when the picture is grey).
        io.Params().BITSPERSAMPLE = 8;
        io.Params().SAMPLESPERPIXEL = 1;
    }
    return SaveThroughIO(io, fileName, [&] { io.SavePngToFile(fileName); });
}

TSaveStatus SaveGif(TBitmap& bitmap, const std::string& fileName, bool ditherGif, bool transparent,
                    int32_t bitDepth) {
    // Small pictures and dithered ones were the GIF library's: a plain, not interlaced file
    // of 3 to 8 bits per pixel.
    const bool libraryRules = bitmap.Width() <= 23 || bitmap.Height() <= 23 || ditherGif;
    if (libraryRules && (bitDepth < 3 || bitDepth > 8))
        return Failure(TSaveResult::Failed, "Cannot save \"" + fileName + "\": Invalid Bits Per Pixel value");
    if (bitDepth < 1 || bitDepth > 8)
        return Failure(TSaveResult::Failed, "Cannot save \"" + fileName + "\": Invalid Bits Per Pixel value");
    TIEBitmap picture;
    CopyAs24(bitmap, picture);
    TImvoraIO io;
    io.SetAttachedIEBitmap(&picture);
    TIOParamsVals& params = io.Params();
    if (transparent && picture.Width() > 0 && picture.Height() > 0) {
        const uint8_t* p = picture.GetScanline(0);
        params.GIF_TRANSPCOLOR = TBGRTriple{p[0], p[1], p[2]};
        params.GIF_TRANSPARENT = true;
    }
    params.SAMPLESPERPIXEL = 1;
    params.BITSPERSAMPLE = bitDepth;
    params.GIF_INTERLACED = !libraryRules;
    return SaveThroughIO(io, fileName, [&] { io.SaveGifToFile(fileName); });
}

}  // namespace

TSaveStatus SavePictureByExtension(TBitmap& bitmap, const std::string& fileName, int32_t jpegQuality,
                                   bool progressive, bool ditherGif, bool transparent, int32_t bitDepth,
                                   bool /*gifLzw: the one GIF coder writes LZW codes*/) {
    const std::string ext = Upper(ExtractFileExt(fileName));
    try {
        if (ext == ".BMP") {
            TReplacingFileStream file(fileName);
            bitmap.SaveToStream(file);
            file.Commit();
            return {};
        }
        if (ext == ".PNG") return SavePng(bitmap, fileName, bitDepth);
        if (ext == ".GIF") return SaveGif(bitmap, fileName, ditherGif, transparent, bitDepth);
        if (ext == ".JPG" || ext == ".JPEG" || ext == ".JPE") {
            // A 24-bit bitmap is written where it lies; others go through a 24-bit copy.
            TIEBitmap picture;
            TImvoraIO io;
            if (bitmap.PixelFormat() == pf24bit) {
                io.SetAttachedBitmap(&bitmap);
            } else {
                CopyAs24(bitmap, picture);
                io.SetAttachedIEBitmap(&picture);
            }
            io.Params().JPEG_QUALITY = jpegQuality;
            io.Params().JPEG_PROGRESSIVE = progressive;
            return SaveThroughIO(io, fileName, [&] { io.SaveJpegToFile(fileName); });
        }
        if (ext == ".TGA") return NotYet("Targa", fileName);
        if (ext == ".ICO") return NotYet("icon", fileName);
        if (ext == ".TIF" || ext == ".TIFF") return NotYet("TIFF", fileName);
    } catch (const std::exception& e) {
        return Failure(TSaveResult::Failed, "Cannot save \"" + fileName + "\": " + e.what());
    }
    return Failure(TSaveResult::UnknownExtension,
                   "Cannot save \"" + fileName + "\": pictures cannot be saved with the extension \"" +
                       ExtractFileExt(fileName) + "\".");
}

bool CopyExifToSavedJpeg(const std::string& fileName, const TImvoraIO& sourceIO, const TBitmap& picture,
                         const std::string& software) {
    if (!sourceIO.Params().EXIF_HASEXIF) return true;
    TImvoraIO io;
    io.Params().Assign(sourceIO.Params());
    io.Params().EXIF_SOFTWARE = software;
    // The parameters' copy need not carry the thumbnail: its size comes from the source.
    TIEBitmap* old = sourceIO.Params().EXIF_THUMBNAIL.get();
    if (old != nullptr && old->Width() > 0 && old->Height() > 0 && !picture.Empty()) {
        const int32_t t = std::max(old->Width(), old->Height());
        const double w = picture.Width(), h = picture.Height();
        const int32_t width = w > h ? t : std::max<int32_t>(1, Round(w / h * t));
        const int32_t height = w > h ? std::max<int32_t>(1, Round(h / w * t)) : t;
        TBitmap copy;
        copy.Assign(picture);
        ConvertPixelFormat(copy, pf24bit);
        auto remade = std::make_unique<TIEBitmap>();
        remade->CopyFromTBitmap(&copy);
        remade->SetPixelFormat(ie24RGB);
        TImvoraProc proc;
        proc.SetAttachedIEBitmap(remade.get());
        proc.Resample(width, height, rfFastLinear);
        io.Params().EXIF_THUMBNAIL = std::move(remade);
    }
    const bool exif = io.InjectJpegEXIF(fileName);
    const bool iptc = io.InjectJpegIPTC(fileName);
    return exif && iptc;
}

TSaveStatus SaveColorAndMaskAs32Bit(TBitmap& bitmap, const std::string& fileName) {
    const int32_t half = bitmap.Width() / 2;
    TBitmap mask;
    ConvertPixelFormat(mask, pf24bit);
    mask.SetSize(half, bitmap.Height());
    TBitmap colour;
    colour.Assign(bitmap);
    ConvertPixelFormat(colour, pf24bit);
    for (int32_t y = 0; y < bitmap.Height(); ++y)
        std::copy_n(colour.ScanLine(y) + 3 * half, 3 * half, mask.ScanLine(y));
    bitmap.SetWidth(half);
    Tmypix().SetAlphaFromGray(bitmap, mask);
    const std::string ext = Upper(ExtractFileExt(fileName));
    if (ext == ".PNG") return SavePictureByExtension(bitmap, fileName, 0, false, false, false, 32, true);
    if (ext == ".BMP") return SavePictureByExtension(bitmap, fileName, 0, false, false, false, 32, true);
    return Failure(TSaveResult::UnknownExtension,
                   "Cannot save \"" + fileName + "\": a layer with transparency is saved as PNG or BMP only.");
}
