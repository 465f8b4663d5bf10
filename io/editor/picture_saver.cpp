#include "io/editor/picture_saver.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "effects/mypix.h"
#include "effects/pixel_access.h"
#include "imaging/ie_bitmap.h"
#include "imaging/imvora_proc.h"
#include "io/gif/gif_image.h"
#include "io/gif/gif_reduce.h"
#include "io/icon_writer.h"
#include "io/imvora_io.h"
#include "io/io_params.h"
#include "io/targa_image.h"
#include "platform/arith.h"
#include "platform/exception.h"
#include "platform/replacing_file.h"
#include "platform/streams.h"
#include "platform/vcl_bitmap.h"
#include "shell/services/utility_routines.h"

namespace {

std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

TSaveStatus Failure(TSaveResult result, std::string message) { return {result, std::move(message)}; }

// The picture as the input/output component takes it: 24-bit colour, and for a 32-bit bitmap
// an alpha channel of 255 minus each fourth byte.
void ToIEBitmap(const TBitmap& bitmap, TIEBitmap& picture) {
    const bool withAlpha = bitmap.PixelFormat() == pf32bit;
    // CopyFromTBitmap only reads its source: the picture is taken without a copy of it first.
    picture.CopyFromTBitmap(const_cast<TBitmap*>(&bitmap));
    picture.SetPixelFormat(ie24RGB);
    if (!withAlpha) return;
    TIEBitmap* alpha = picture.AlphaChannel();
    for (int32_t y = 0; y < bitmap.Height(); ++y) {
        const uint8_t* in = bitmap.ScanLine(y);
        uint8_t* a = alpha->GetScanline(y);
        for (int32_t x = 0; x < bitmap.Width(); ++x) a[x] = static_cast<uint8_t>(255 - in[4 * x + 3]);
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

TSaveStatus InvalidBits(const std::string& fileName) {
    return Failure(TSaveResult::Failed, "Cannot save \"" + fileName + "\": Invalid Bits Per Pixel value");
}

// Small pictures and dithered ones go through the GIF library: one frame reduced to an
// optimised palette of 2^bitDepth colours (3 to 8 bits), plain GIF87a when nothing needs more.
// With transparent, the colour the top-left pixel was given is the transparent one, as on
// the other path, so that the user's choice holds whichever writer runs.
void SaveGifThroughLibrary(TBitmap& bitmap, const std::string& fileName, int32_t bitDepth, bool dither,
                           bool transparent, bool gifLzw) {
    TGIFImage image;
    image.SetReductionDepth(bitDepth);
    image.ReductionMethod = rmQuantize;
    image.DitherKind = dither ? dmFloydSteinberg : dmNearest;
    image.CodingMethod = gifLzw ? gcLZW : gcRLE;
    image.Assign(bitmap);
    if (transparent && image.Images().Count() > 0) {
        TGIFSubImage* frame = image.Images().SubImage(0);
        if (frame->DataSize() > 0) {
            auto control = TGIFExtension::Create(TGIFExtensionKind::GraphicControl, frame);
            auto* gce = static_cast<TGIFGraphicControlExtension*>(control.get());
            gce->SetTransparentColorIndex(frame->Data()[0]);
            gce->SetTransparent(true);
            frame->Extensions().Add(std::move(control));
        }
    }
    TReplacingFileStream file(fileName);
    image.SaveToStream(file);
    file.Commit();
}

// The other GIFs go through the input/output component, interlaced, with the top-left
// pixel's colour as the transparent one when asked.
TSaveStatus SaveGifThroughIO(TBitmap& bitmap, const std::string& fileName, int32_t bitDepth, bool transparent) {
    if (bitDepth < 1 || bitDepth > 8) return InvalidBits(fileName);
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
    params.GIF_INTERLACED = true;
    return SaveThroughIO(io, fileName, [&] { io.SaveGifToFile(fileName); });
}

bool GifLibraryRules(const TBitmap& bitmap, bool ditherGif) {
    return bitmap.Width() <= 23 || bitmap.Height() <= 23 || ditherGif;
}

TSaveStatus SaveGif(TBitmap& bitmap, const std::string& fileName, bool ditherGif, bool transparent,
                    int32_t bitDepth, bool gifLzw) {
    if (!GifLibraryRules(bitmap, ditherGif)) return SaveGifThroughIO(bitmap, fileName, bitDepth, transparent);
    if (bitDepth < 3 || bitDepth > 8) return InvalidBits(fileName);
    SaveGifThroughLibrary(bitmap, fileName, bitDepth, ditherGif, transparent, gifLzw);
    return {};
}

TSaveStatus SaveTarga(const TBitmap& bitmap, const std::string& fileName) {
    TTarga targa;
    targa.SetAlphaMask(nullptr);
    targa.Bitmap().Assign(bitmap);
    targa.SaveToFile(fileName);
    return {};
}

TSaveStatus SaveIcon(const TBitmap& bitmap, const std::string& fileName) {
    TBitmap copy;
    copy.Assign(bitmap);
    TIcon icon;
    BitmapToIcon(icon, copy);
    TjvIcon writer;
    SaveIconToFile(writer, icon, fileName);
    return {};
}

}  // namespace

TSaveStatus SavePictureByExtension(TBitmap& bitmap, const std::string& fileName, int32_t jpegQuality,
                                   bool progressive, bool ditherGif, bool transparent, int32_t bitDepth,
                                   bool gifLzw) {
    const std::string ext = Upper(ExtractFileExt(fileName));
    try {
        if (ext == ".BMP") {
            bitmap.SaveToFile(fileName);
            return {};
        }
        if (ext == ".PNG") return SavePng(bitmap, fileName, bitDepth);
        if (ext == ".GIF") return SaveGif(bitmap, fileName, ditherGif, transparent, bitDepth, gifLzw);
        const bool jpeg = ext == ".JPG" || ext == ".JPEG" || ext == ".JPE";
        if (jpeg || ext == ".TIF" || ext == ".TIFF") {
            // A 24-bit bitmap is written where it lies; others go through a 24-bit copy.
            TIEBitmap picture;
            TImvoraIO io;
            if (bitmap.PixelFormat() == pf24bit) {
                io.SetAttachedBitmap(&bitmap);
            } else {
                CopyAs24(bitmap, picture);
                io.SetAttachedIEBitmap(&picture);
            }
            if (!jpeg) return SaveThroughIO(io, fileName, [&] { io.SaveTiffToFile(fileName); });
            io.Params().JPEG_QUALITY = jpegQuality;
            io.Params().JPEG_PROGRESSIVE = progressive;
            return SaveThroughIO(io, fileName, [&] { io.SaveJpegToFile(fileName); });
        }
        if (ext == ".TGA") return SaveTarga(bitmap, fileName);
        if (ext == ".ICO") return SaveIcon(bitmap, fileName);
    } catch (const std::exception& e) {
        return Failure(TSaveResult::Failed, "Cannot save \"" + fileName + "\": " + e.what());
    }
    return Failure(TSaveResult::UnknownExtension,
                   "Cannot save \"" + fileName + "\": pictures cannot be saved with the extension \"" +
                       ExtractFileExt(fileName) + "\".");
}

void SavePictureWithIOParams(const TBitmap& picture, const std::string& fileName, const TImvoraIO* sourceIO,
                             bool useGifLibrary, bool gifLzw) {
    if (sourceIO == nullptr) return;
    const TIOParamsVals& source = sourceIO->Params();
    const int32_t bits = source.BITSPERSAMPLE * source.SAMPLESPERPIXEL;
    const std::string ext = Upper(ExtractFileExt(fileName));
    if (ext == ".BMP" && picture.PixelFormat() != pf24bit) {
        picture.SaveToFile(fileName);
        return;
    }
    if (ext == ".GIF") {
        // The GIF writers take a bitmap of their own.
        TBitmap bitmap;
        bitmap.Assign(picture);
        if (useGifLibrary) {
            if (bits < 3 || bits > 8) throw Exception("Invalid Bits Per Pixel value");
            SaveGifThroughLibrary(bitmap, fileName, bits, true, source.GIF_TRANSPARENT, gifLzw);
            return;
        }
        const TSaveStatus status = SaveGifThroughIO(bitmap, fileName, bits, source.GIF_TRANSPARENT);
        if (!status.Ok()) throw Exception(status.Message);
        return;
    }
    // Every other format keeps the options of the file the picture came from. The JPEG writer
    // reads 24-bit rows as they are and changes nothing: it works on the caller's rows.
    TIEBitmap converted;
    if ((ext == ".JPG" || ext == ".JPEG") && picture.PixelFormat() == pf24bit)
        converted.EncapsulateTBitmap(const_cast<TBitmap*>(&picture), true);
    else
        ToIEBitmap(picture, converted);
    TImvoraIO io;
    io.Params().Assign(source);
    io.SetAttachedIEBitmap(&converted);
    io.SaveToFile(fileName);
    if (io.Aborting()) throw Exception("Cannot save \"" + fileName + "\".");
}

namespace {

// The parameters the saved JPEG gets from its source: the source's EXIF with our software tag
// and a thumbnail remade from the picture in the old thumbnail's size.
void PrepareExifCopy(TImvoraIO& io, const TImvoraIO& sourceIO, const TBitmap& picture, const std::string& software) {
    io.Params().Assign(sourceIO.Params());
    io.Params().EXIF_SOFTWARE = software;
    // The block describes the picture written, whatever size the source had, and the editor
    // holds every picture upright: the source's orientation told how its stored pixels were
    // to be turned, which the loader has done already.
    io.Params().SetEXIF_Orientation(1);
    if (!picture.Empty()) {
        io.Params().EXIF_EXIFIMAGEWIDTH = picture.Width();
        io.Params().EXIF_EXIFIMAGEHEIGHT = picture.Height();
    }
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
}

}  // namespace

namespace {

// The offset from the stream's position of the first scan's marker (FF DA), found by walking
// the segments from the start of the image; -1 when the data does not lead to one.
int64_t FindFirstScan(TStream& source) {
    const int64_t start = source.Position();
    const int64_t size = source.Size();
    uint8_t head[2] = {};
    if (source.Read(head, 2) != 2 || head[0] != 0xFF || head[1] != 0xD8) return -1;
    for (;;) {
        uint8_t code = 0;
        if (source.Read(&code, 1) != 1 || code != 0xFF) return -1;
        int64_t markerAt = source.Position() - 1;
        while (code == 0xFF) {
            if (source.Read(&code, 1) != 1) return -1;
            if (code == 0xFF) markerAt = source.Position() - 1;
        }
        if (code == 0xDA) return markerAt - start;
        if (code == 0x01 || (code >= 0xD0 && code <= 0xD7)) continue;
        uint8_t length[2] = {};
        if (source.Read(length, 2) != 2) return -1;
        const int64_t segment = (static_cast<int64_t>(length[0]) << 8) | length[1];
        if (segment < 2 || source.Position() + segment - 2 > size) return -1;
        source.SetPosition(source.Position() + segment - 2);
    }
}

// The resolution in dots per inch that the JFIF header among the segments before the first
// scan states (the JPEG writers of this program state dots per inch); false when there is no
// such header or it gives another unit.
bool JfifResolution(TMemoryStream& head, int32_t& dpiX, int32_t& dpiY) {
    const uint8_t* b = head.Memory();
    const int64_t size = head.Size();
    for (int64_t at = 2; at + 4 <= size && b[at] == 0xFF;) {
        const uint8_t marker = b[at + 1];
        const int64_t length = (int64_t{b[at + 2]} << 8) | b[at + 3];
        if (length < 2 || at + 2 + length > size) return false;
        const uint8_t* data = b + at + 4;
        if (marker == 0xE0 && length >= 16 && std::memcmp(data, "JFIF", 5) == 0) {
            const int32_t x = (data[8] << 8) | data[9], y = (data[10] << 8) | data[11];
            if (data[7] != 1 || x == 0 || y == 0) return false;
            dpiX = x;
            dpiY = y;
            return true;
        }
        at += 2 + length;
    }
    return false;
}

}  // namespace

bool CopyExifIntoJpegStream(TStream& source, TStream& dest, const TImvoraIO& sourceIO, const TBitmap& picture,
                            const std::string& software) {
    TImvoraIO io;
    PrepareExifCopy(io, sourceIO, picture, software);
    // A JPEG this program wrote has no segments after its first scan, so only the part before
    // it is rewritten and the compressed data is copied as it is.
    const int64_t start = source.Position();
    const int64_t scan = FindFirstScan(source);
    source.SetPosition(start);
    const int64_t headSize = scan > 0 ? scan : source.Size() - start;
    TMemoryStream head;
    if (headSize > 0) head.CopyFrom(source, headSize);
    // The file states one resolution: the EXIF block says what the written JFIF header says.
    if (int32_t dpiX = 0, dpiY = 0; JfifResolution(head, dpiX, dpiY)) {
        io.Params().SetDpiX(dpiX);
        io.Params().SetDpiY(dpiY);
    }
    head.SetPosition(0);
    TMemoryStream withExif;
    if (!io.InjectJpegEXIFIntoStream(head, withExif)) return false;
    withExif.SetPosition(0);
    if (!io.InjectJpegIPTCIntoStream(withExif, dest)) return false;
    const int64_t rest = source.Size() - source.Position();
    if (rest > 0) dest.CopyFrom(source, rest);
    return true;
}

bool CopyExifToSavedJpeg(const std::string& fileName, const TImvoraIO& sourceIO, const TBitmap& picture,
                         const std::string& software) {
    if (!sourceIO.Params().EXIF_HASEXIF) return true;
    try {
        TFileStream saved(fileName, fmOpenRead);
        TReplacingFileStream file(fileName);
        if (!CopyExifIntoJpegStream(saved, file, sourceIO, picture, software)) return false;
        file.Commit();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void BitmapToIcon(TIcon& icon, TBitmap& bitmap) {
    const int32_t width = kSystemIconWidth, height = kSystemIconHeight;
    std::unique_ptr<TBitmap> reduced = ReduceBitmapColors(bitmap, rmQuantize, dmFloydSteinberg, 8);
    bitmap.Assign(*reduced);
    // Cut or extended at the right and bottom, not scaled.
    bitmap.SetSize(width, height);
    icon.Mask.SetPixelFormat(pf1bit);
    icon.Mask.SetSize(width, height);
    for (int32_t y = 0; y < height; ++y) std::fill_n(icon.Mask.ScanLine(y), (width + 7) / 8, uint8_t{0});
    icon.Color.Assign(bitmap);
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
