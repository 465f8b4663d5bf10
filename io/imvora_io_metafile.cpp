// Windows metafiles in TImvoraIO.
#include <QImage>

#include "imaging/ie_bitmap.h"
#include "io/format_registry.h"
#include "io/imvora_io.h"
#include "io/io_startup.h"
#include "io/metafile.h"
#include "io/picture_size.h"

namespace {

// What a metafile leaves undrawn keeps this colour in the second playback: such pixels are
// transparent.
constexpr QRgb kMetafileKeyColor = 0xFF030201;  // red 3, green 2, blue 1

// The rendered size by the caller's wishes: false when no picture can be made.
bool MetafileSize(const TIEMetafile& metafile, int32_t& width, int32_t& height) {
    // The sides are held in 64 bits because the products below can exceed 32 bits before they are
    // divided.
    const int64_t ownW = metafile.Width(), ownH = metafile.Height();
    int64_t w = width, h = height;
    // A negative side is free: with both free the metafile's own size is used, with one free it
    // follows the aspect.
    if (w < 0 && h < 0) {
        w = ownW;
        h = ownH;
    } else if (w < 0) {
        // An own side of 0 gives no aspect to follow: nothing can be rendered.
        if (ownH == 0) return false;
        // An own size of 400 x 200 with height 100 asked for gives 100 * 400 / 200 = 200.
        w = h * ownW / ownH;
    } else if (h < 0) {
        if (ownW == 0) return false;
        h = w * ownH / ownW;
    }
    // The division rounds down, so a thin metafile can lose a side: own size 1 x 1000 at height
    // 100 gives width 0.
    if (w <= 0 || h <= 0) return false;
    const int64_t side = MaxMetafileSide;
    // The longer side is cut to the limit and the shorter scaled with it, so a picture twice as
    // wide as the limit ends at half its height.
    if (w > side || h > side) {
        if (w < h) {
            w = w * side / h;
            h = side;
        } else {
            h = h * side / w;
            w = side;
        }
    }
    // Scaling down may have rounded the shorter side to 0. The caller's width and height are
    // written only after this check, so a refusal leaves them as they were.
    if (w <= 0 || h <= 0) return false;
    width = static_cast<int32_t>(w);
    height = static_cast<int32_t>(h);
    return true;
}

}  // namespace

// Plays the metafile once over the background colour for the pixels and, when withAlpha is set, a
// second time over the key colour to find what it leaves undrawn. Failures after the first checks
// are reported through fAborting, not by a return value.
void TImvoraIO::RenderMetafile(const TIEMetafile& metafile, int32_t width, bool withAlpha, int32_t height) {
    fAborting = false;
    // A side of exactly 0 returns with fAborting still false and the parameters untouched; only
    // negative sides mean "choose for me".
    if (width == 0 || height == 0 || !PrepareTargetBitmap()) return;
    // MetafileSize must run first: it replaces width and height with the final size, which the
    // acceptance check and everything below use.
    fParams->ResetInfo();
    // Two pictures of 32 bits while the metafile plays.
    if (!MetafileSize(metafile, width, height) || !IEPictureSizeAcceptable({width, height, 32, 2}, -1, 0)) {
        fAborting = true;
        return;
    }
    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull()) {
        fAborting = true;
        return;
    }
    fParams->FILENAME.clear();
    fParams->FILETYPE = metafile.Enhanced() ? ioEMF : ioWMF;
    fParams->BITSPERSAMPLE = 8;
    fParams->SAMPLESPERPIXEL = 3;
    fParams->WIDTH = width;
    fParams->HEIGHT = height;
    fParams->SetDpiX(DefaultDpiX);
    fParams->SetDpiY(DefaultDpiY);
    fParams->COLORMAP.clear();
    SyncViewDpi();

    // Areas the metafile does not draw show this colour in the finished picture, also when they
    // become transparent.
    image.fill(QColor(GetRValue(fBackground), GetGValue(fBackground), GetBValue(fBackground)));
    metafile.Play(image);
    if (!fIEBitmap->Allocate(width, height, ie24RGB)) {
        fAborting = true;
        return;
    }
    for (int32_t y = 0; y < height; ++y) {
        const auto* source = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        uint8_t* row = fIEBitmap->GetScanline(y);
        for (int32_t x = 0; x < width; ++x, row += 3) {
            // The target stores its 24-bit pixels as blue, green, red.
            row[0] = static_cast<uint8_t>(qBlue(source[x]));
            row[1] = static_cast<uint8_t>(qGreen(source[x]));
            row[2] = static_cast<uint8_t>(qRed(source[x]));
        }
    }
    fIEBitmap->RemoveAlphaChannel(false, 0);

    if (withAlpha) {
        // The same image is reused, since its colours have already been copied to the target.
        image.fill(kMetafileKeyColor);
        metafile.Play(image);
        TIEBitmap* alpha = fIEBitmap->GetAlphaChannel();
        alpha->SetIsAlpha(true);
        bool full = true;
        for (int32_t y = 0; y < height; ++y) {
            const auto* source = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            uint8_t* row = alpha->GetScanline(y);
            for (int32_t x = 0; x < width; ++x) {
                // Only the three colour bytes are compared; the top byte of a pixel in this format
                // carries no colour. The alpha is therefore 0 or 255, never a value between.
                const bool undrawn = (source[x] & 0xFFFFFF) == (kMetafileKeyColor & 0xFFFFFF);
                row[x] = undrawn ? 0 : 255;
                full = full && !undrawn;
            }
        }
        // The channel is marked full only when not a single pixel was left undrawn.
        alpha->SetFull(full);
    }
    UpdateTarget();
}

void TImvoraIO::LoadMetafileFromFile(const std::string& fileName, int32_t width, bool withAlpha, int32_t height) {
    if (StartedOnWorker([=, this] { LoadMetafileFromFile(fileName, width, withAlpha, height); })) return;
    TIEMetafile metafile;
    try {
        if (!metafile.LoadFromFile(fileName)) {
            // Not a metafile we can play: a bad file, reported like every reader's.
            fAborting = true;
            DoFinishWork();
            return;
        }
        RenderMetafile(metafile, width, withAlpha, height);
        // Set after rendering, because RenderMetafile clears the name.
        fParams->FILENAME = fileName;
    } catch (...) {
        // The abort flag is set before DoFinishWork so that the work finishes as failed, and the
        // exception then goes on to the caller.
        fAborting = true;
        DoFinishWork();
        throw;
    }
    DoFinishWork();
}
