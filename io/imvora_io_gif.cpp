// TImvoraIO's GIF loaders and savers. A GIF animation is read frame by frame: each frame is
// drawn over the picture the frames before it left, as a viewer shows it.
#include <algorithm>
#include <cstring>

#include "codecs/codec_routines.h"
#include "imaging/color_ops.h"
#include "imaging/ie_bitmap.h"
#include "imaging/ie_mask.h"
#include "io/format_registry.h"
#include "io/ie_streams.h"
#include "io/imvora_io.h"
#include "platform/arith.h"

namespace {

// A logical screen larger than this is believed only when a frame is as large: a forged
// screen size must not make a canvas of gigabytes around a few small frames.
constexpr int64_t kMaxTrustedScreenPixels = int64_t{1} << 26;

struct TFrameRect {
    int32_t x = 0, y = 0, width = 0, height = 0;
};

// Fills a rectangle of an ie24RGB picture and of its alpha channel, clipped to the picture.
void FillRect(TIEBitmap& canvas, const TFrameRect& r, const TBGRTriple& colour, uint8_t alpha) {
    const int32_t x1 = std::max(0, r.x), x2 = std::min(canvas.Width(), r.x + r.width);
    const int32_t y1 = std::max(0, r.y), y2 = std::min(canvas.Height(), r.y + r.height);
    TIEBitmap* a = canvas.GetAlphaChannel();
    for (int32_t y = y1; y < y2; ++y) {
        uint8_t* row = canvas.GetScanline(y);
        for (int32_t x = x1; x < x2; ++x) std::memcpy(row + 3 * static_cast<int64_t>(x), &colour, 3);
        if (x2 > x1) std::memset(a->GetScanline(y) + x1, alpha, static_cast<size_t>(x2 - x1));
    }
}

// A copy of a rectangle of the canvas (pixels and alpha), to put back after a frame whose
// disposal restores what was below it.
struct TSavedRect {
    TFrameRect rect;
    std::unique_ptr<TIEBitmap> pixels;
};

TSavedRect SaveRect(TIEBitmap& canvas, const TFrameRect& r) {
    TSavedRect saved{r, std::make_unique<TIEBitmap>(std::max(1, r.width), std::max(1, r.height), ie24RGB)};
    TIEBitmap* alpha = saved.pixels->GetAlphaChannel();
    for (int32_t y = 0; y < r.height; ++y) {
        const int32_t cy = r.y + y;
        if (cy < 0 || cy >= canvas.Height()) continue;
        for (int32_t x = 0; x < r.width; ++x) {
            const int32_t cx = r.x + x;
            if (cx < 0 || cx >= canvas.Width()) continue;
            saved.pixels->SetPixel24(x, y, canvas.GetPixel24(cx, cy));
            alpha->GetScanline(y)[x] = canvas.GetAlphaChannel()->GetScanline(cy)[cx];
        }
    }
    return saved;
}

void RestoreRect(TIEBitmap& canvas, const TSavedRect& saved) {
    const TFrameRect& r = saved.rect;
    TIEBitmap* alpha = saved.pixels->GetAlphaChannel();
    for (int32_t y = 0; y < r.height; ++y) {
        const int32_t cy = r.y + y;
        if (cy < 0 || cy >= canvas.Height()) continue;
        for (int32_t x = 0; x < r.width; ++x) {
            const int32_t cx = r.x + x;
            if (cx < 0 || cx >= canvas.Width()) continue;
            canvas.SetPixel24(cx, cy, saved.pixels->GetPixel24(x, y));
            canvas.GetAlphaChannel()->GetScanline(cy)[cx] = alpha->GetScanline(y)[x];
        }
    }
}

// The canvas enlarged to width x height at the top left, the new area in colour and opaque.
void EnlargeCanvas(TIEBitmap& canvas, int32_t width, int32_t height, const TBGRTriple& colour) {
    if (canvas.Width() >= width && canvas.Height() >= height) return;
    width = std::max(width, canvas.Width());
    height = std::max(height, canvas.Height());
    TIEBitmap larger(width, height, ie24RGB);
    FillRect(larger, {0, 0, width, height}, colour, 255);
    canvas.CopyRectTo(&larger, 0, 0, 0, 0, canvas.Width(), canvas.Height());
    TIEBitmap* from = canvas.GetAlphaChannel();
    TIEBitmap* to = larger.GetAlphaChannel();
    for (int32_t y = 0; y < canvas.Height(); ++y)
        std::memcpy(to->GetScanline(y), from->GetScanline(y), static_cast<size_t>(canvas.Width()));
    canvas.Assign(&larger);
}

// Draws an ie24RGB frame at x, y blended by its alpha; the canvas alpha keeps the larger value.
void DrawFrame(TIEBitmap& canvas, TIEBitmap& frame, int32_t x0, int32_t y0) {
    TIEBitmap* frameAlpha = frame.HasAlphaChannel() ? frame.GetAlphaChannel() : nullptr;
    TIEBitmap* canvasAlpha = canvas.GetAlphaChannel();
    const int32_t x1 = std::max(0, x0), x2 = std::min(canvas.Width(), x0 + frame.Width());
    const int32_t y1 = std::max(0, y0), y2 = std::min(canvas.Height(), y0 + frame.Height());
    for (int32_t y = y1; y < y2; ++y) {
        const uint8_t* src = frame.GetScanline(y - y0);
        const uint8_t* srcAlpha = frameAlpha != nullptr ? frameAlpha->GetScanline(y - y0) : nullptr;
        uint8_t* dst = canvas.GetScanline(y);
        uint8_t* dstAlpha = canvasAlpha->GetScanline(y);
        for (int32_t x = x1; x < x2; ++x) {
            const int32_t a = srcAlpha != nullptr ? srcAlpha[x - x0] : 255;
            const uint8_t* s = src + 3 * static_cast<int64_t>(x - x0);
            uint8_t* d = dst + 3 * static_cast<int64_t>(x);
            for (int c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>((s[c] * a + d[c] * (255 - a) + 127) / 255);
            dstAlpha[x] = static_cast<uint8_t>(std::max<int32_t>(dstAlpha[x], a));
        }
    }
    canvas.SetFull(false);
    canvasAlpha->SetFull(false);
}

}  // namespace

int32_t TImvoraIO::ReadGif(TStream& stream) {
    const int64_t start = stream.Position();
    const int32_t wanted = fParams->GIF_IMAGEINDEX();
    fIEBitmap->RemoveAlphaChannel(false, 0);
    TCodecProgress progress = MakeProgress(true);
    // Frames after the first read silently; the component reports per frame instead.
    TCodecProgress frameProgress = MakeProgress(wanted < 1);
    std::unique_ptr<TIEBitmap> canvas;
    std::unique_ptr<TSavedRect> saved;
    TFrameRect previous;
    int32_t previousDisposal = 0;
    int32_t frameCount = 0;
    for (int32_t i = 0;; ++i) {
        TIEBitmap frame;
        stream.SetPosition(start);
        fParams->SetImageIndex(i);
        std::unique_ptr<TIEMask> mask;
        CodecRoutines().DecodeGifStream(stream, &frame, frameCount, *fParams, frameProgress, {}, mask);
        const TIEPixelKind format = frame.PixelFormat();
        ApplyDefaultDpi();
        if (mask) {
            TIEBitmap* alpha = frame.GetAlphaChannel();
            alpha->CopyFromMask(mask.get());
            alpha->SetIsAlpha(true);
        }
        if (fAborting) break;
        TIEBitmap* result = &frame;
        if (frameCount > 1 && !frame.IsEmpty()) {
            const TBGRTriple background = fParams->GIF_BACKGROUND;
            const TFrameRect rect{fParams->GIF_XPOS, fParams->GIF_YPOS, frame.Width(), frame.Height()};
            int32_t width = std::max(fParams->GIF_WINWIDTH, frame.Width());
            int32_t height = std::max(fParams->GIF_WINHEIGHT, frame.Height());
            if (static_cast<int64_t>(width) * height > kMaxTrustedScreenPixels) {
                width = std::max(frame.Width(), std::min(width, rect.x + rect.width));
                height = std::max(frame.Height(), std::min(height, rect.y + rect.height));
                if (static_cast<int64_t>(width) * height > kMaxTrustedScreenPixels) {
                    width = frame.Width();
                    height = frame.Height();
                }
            }
            if (canvas && previousDisposal == 2) FillRect(*canvas, previous, background, 0);
            if (canvas && previousDisposal == 3 && saved) RestoreRect(*canvas, *saved);
            saved.reset();
            if (!canvas) {
                canvas = std::make_unique<TIEBitmap>(width, height, ie24RGB);
                FillRect(*canvas, {0, 0, width, height}, background, 0);
            }
            // Frames that would together stretch the canvas beyond belief are clipped instead.
            const int64_t grown = static_cast<int64_t>(std::max(width, canvas->Width())) *
                                  std::max(height, canvas->Height());
            if (grown <= std::max(kMaxTrustedScreenPixels, static_cast<int64_t>(frame.Width()) * frame.Height()))
                EnlargeCanvas(*canvas, width, height, background);
            if (fParams->GIF_DISPOSALMETHOD == 3) saved = std::make_unique<TSavedRect>(SaveRect(*canvas, rect));
            frame.SetPixelFormat(ie24RGB);
            DrawFrame(*canvas, frame, rect.x, rect.y);
            previous = rect;
            previousDisposal = fParams->GIF_DISPOSALMETHOD;
            // The parameters now describe the composed picture.
            fParams->GIF_DISPOSALMETHOD = 2;
            fParams->GIF_XPOS = fParams->GIF_YPOS = 0;
            fParams->WIDTH = fParams->ORIGINALWIDTH = canvas->Width();
            fParams->HEIGHT = fParams->ORIGINALHEIGHT = canvas->Height();
            result = canvas.get();
        }
        if (frameCount > 0 && !result->IsEmpty()) {
            fIEBitmap->Assign(result);
            fIEBitmap->SetPixelFormat(format);
        }
        if (progress.OnProgress && frameCount > 0) progress.OnProgress(this, Trunc(i * (100.0L / frameCount)));
        if (fAborting || i + 1 >= frameCount || i == wanted) break;
    }
    fParams->SetImageIndex(wanted);
    // A file without a single frame holds no picture.
    if (frameCount == 0) fAborting = true;
    if (fAutoAdjustDPI) AdjustDpi();
    fBackground = RGBToColor(fParams->GIF_TRANSPARENT ? fParams->GIF_TRANSPCOLOR : fParams->GIF_BACKGROUND);
    fParams->FILETYPE = ioGIF;
    fParams->FILENAME.clear();
    UpdateTarget();
    return frameCount;
}

int32_t TImvoraIO::LoadGifFromStream(TStream& stream) {
    int32_t frames = 0;
    LoadStreamWith(stream, [&](TStream& source) { frames = ReadGif(source); });
    return frames;
}

int32_t TImvoraIO::LoadGifFromFile(const std::string& fileName) {
    int32_t frames = 0;
    LoadFileWith(fileName, [&](TStream& file) {
        TIEBufferedReadStream buffered(file, true, 65536);
        frames = ReadGif(buffered);
        fParams->FILENAME = fileName;
    });
    return frames;
}

void TImvoraIO::WriteGif(TStream& stream) {
    TCodecProgress progress = MakeProgress(true);
    CodecRoutines().EncodeGifStream(stream, fIEBitmap, *fParams, progress);
}

void TImvoraIO::SaveGifToStream(TStream& stream) {
    SaveStreamWith(stream, ioGIF, [&](TStream& target) { WriteGif(target); });
}

void TImvoraIO::SaveGifToFile(const std::string& fileName) {
    SaveFileWith(fileName, ioGIF, [&](TStream& file) { WriteGif(file); });
}

int32_t CountGifImages(const std::string& fileName) {
    try {
        return CodecRoutines().DeleteGifFrame(fileName, -1, false);
    } catch (const std::exception&) {
        return 0;
    }
}
