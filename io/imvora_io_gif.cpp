// TImvoraIO's GIF loaders and savers. A GIF animation is read frame by frame: each frame is
// drawn over the picture the frames before it left, as a viewer shows it.
#include <algorithm>
#include <cstring>

#include "io/codec_routines.h"
#include "imaging/color_ops.h"
#include "imaging/ie_bitmap.h"
#include "imaging/ie_mask.h"
#include "io/format_registry.h"
#include "io/ie_streams.h"
#include "io/imvora_io.h"
#include "io/picture_size.h"
#include "platform/arith.h"

namespace {

struct TFrameRect {
    int32_t x = 0, y = 0, width = 0, height = 0;
};

// Fills a rectangle of an ie24RGB picture and of its alpha channel, clipped to the picture.
void FillRect(TIEBitmap& canvas, const TFrameRect& r, const TBGRTriple& colour, uint8_t alpha) {
    const int32_t x1 = std::max(0, r.x), x2 = std::min(canvas.Width(), r.x + r.width);
    const int32_t y1 = std::max(0, r.y), y2 = std::min(canvas.Height(), r.y + r.height);
    TIEBitmap* a = canvas.GetAlphaChannel();
    if (x2 <= x1) return;
    const size_t rowBytes = 3 * static_cast<size_t>(x2 - x1);
    for (int32_t y = y1; y < y2; ++y) {
        uint8_t* row = canvas.GetScanline(y) + 3 * static_cast<int64_t>(x1);
        // The first pixel, then the filled part doubled until the row is full.
        std::memcpy(row, &colour, 3);
        for (size_t done = 3; done < rowBytes; done *= 2) std::memcpy(row + done, row, std::min(done, rowBytes - done));
        std::memset(a->GetScanline(y) + x1, alpha, static_cast<size_t>(x2 - x1));
    }
}

// A copy of a rectangle of the canvas (pixels and alpha), to put back after a frame whose
// disposal restores what was below it.
struct TSavedRect {
    TFrameRect rect;
    std::unique_ptr<TIEBitmap> pixels;
};

// The part of r that lies on the canvas, in canvas coordinates.
TFrameRect ClippedTo(TIEBitmap& canvas, const TFrameRect& r) {
    const int32_t x1 = std::max(0, r.x), x2 = static_cast<int32_t>(std::min<int64_t>(canvas.Width(), int64_t{r.x} + r.width));
    const int32_t y1 = std::max(0, r.y), y2 = static_cast<int32_t>(std::min<int64_t>(canvas.Height(), int64_t{r.y} + r.height));
    return {x1, y1, std::max(0, x2 - x1), std::max(0, y2 - y1)};
}

// Copies rows of 24-bit pixels and their alpha between two pictures.
void CopyBlock(TIEBitmap& from, int32_t fromX, int32_t fromY, TIEBitmap& to, int32_t toX, int32_t toY, int32_t width,
               int32_t height) {
    TIEBitmap* fromAlpha = from.GetAlphaChannel();
    TIEBitmap* toAlpha = to.GetAlphaChannel();
    for (int32_t y = 0; y < height; ++y) {
        std::memcpy(to.GetScanline(toY + y) + 3 * static_cast<int64_t>(toX),
                    from.GetScanline(fromY + y) + 3 * static_cast<int64_t>(fromX), 3 * static_cast<size_t>(width));
        std::memcpy(toAlpha->GetScanline(toY + y) + toX, fromAlpha->GetScanline(fromY + y) + fromX,
                    static_cast<size_t>(width));
    }
}

TSavedRect SaveRect(TIEBitmap& canvas, const TFrameRect& r) {
    const TFrameRect on = ClippedTo(canvas, r);
    TSavedRect saved{on, std::make_unique<TIEBitmap>(std::max(1, on.width), std::max(1, on.height), ie24RGB)};
    CopyBlock(canvas, on.x, on.y, *saved.pixels, 0, 0, on.width, on.height);
    return saved;
}

void RestoreRect(TIEBitmap& canvas, const TSavedRect& saved) {
    const TFrameRect& on = saved.rect;
    CopyBlock(*saved.pixels, 0, 0, canvas, on.x, on.y, on.width, on.height);
}

// The canvas enlarged to width x height at the top left, the new area in colour and opaque.
// The larger picture takes the canvas's place, so that the pixels are copied once.
void EnlargeCanvas(std::unique_ptr<TIEBitmap>& canvas, int32_t width, int32_t height, const TBGRTriple& colour) {
    if (canvas->Width() >= width && canvas->Height() >= height) return;
    width = std::max(width, canvas->Width());
    height = std::max(height, canvas->Height());
    auto larger = std::make_unique<TIEBitmap>(width, height, ie24RGB);
    FillRect(*larger, {0, 0, width, height}, colour, 255);
    canvas->CopyRectTo(larger.get(), 0, 0, 0, 0, canvas->Width(), canvas->Height());
    TIEBitmap* from = canvas->GetAlphaChannel();
    TIEBitmap* to = larger->GetAlphaChannel();
    for (int32_t y = 0; y < canvas->Height(); ++y)
        std::memcpy(to->GetScanline(y), from->GetScanline(y), static_cast<size_t>(canvas->Width()));
    canvas = std::move(larger);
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
        if (x2 <= x1) break;
        if (srcAlpha == nullptr) {
            // An opaque frame covers what is below it.
            std::memcpy(dst + 3 * static_cast<int64_t>(x1), src + 3 * static_cast<int64_t>(x1 - x0),
                        3 * static_cast<size_t>(x2 - x1));
            std::memset(dstAlpha + x1, 255, static_cast<size_t>(x2 - x1));
            continue;
        }
        for (int32_t x = x1; x < x2; ++x) {
            const int32_t a = srcAlpha[x - x0];
            if (a == 0) continue;  // the blend would keep the canvas pixel and its alpha
            const uint8_t* s = src + 3 * static_cast<int64_t>(x - x0);
            uint8_t* d = dst + 3 * static_cast<int64_t>(x);
            for (int c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>((s[c] * a + d[c] * (255 - a) + 127) / 255);
            dstAlpha[x] = static_cast<uint8_t>(std::max<int32_t>(dstAlpha[x], a));
        }
    }
    canvas.SetFull(false);
    canvasAlpha->SetFull(false);
}

// The canvas of an animation is a picture like any other a reader allocates, and only its
// frames' data can describe it: beyond what those frames can decode to, no more canvas is
// made (counting every canvas made as frames stretch it, so that many small stretches of a
// large canvas cost no more than one) than a picture may hold whatever its data.
bool CanvasAcceptable(int64_t width, int64_t height, int64_t canvasPixelsMade, int64_t dataPixels) {
    if (!IEPictureSizeAcceptable({width, height, 32, 1}, -1, 0)) return false;
    return canvasPixelsMade + width * height <= kFreePixels + dataPixels;
}

}  // namespace

int32_t TImvoraIO::ReadGif(TStream& stream) {
    const int64_t start = stream.Position();
    const int32_t wanted = fParams->GIF_IMAGEINDEX();
    fIEBitmap->RemoveAlphaChannel(false, 0);
    TCodecProgress progress = MakeProgress(true);
    // Frames after the first read silently; the component reports per frame instead.
    TCodecProgress frameProgress = MakeProgress(wanted < 1);
    // The frames are read in one pass: the first with a walk over the whole file (which
    // counts the frames and collects the comments), each later one from where the one
    // before it ended. The canvas goes to the target once, at the end.
    std::unique_ptr<TIEBitmap> canvas;
    std::unique_ptr<TIEBitmap> single;  // the frame itself when the file holds one
    TIEPixelKind shownFormat = ie24RGB;
    std::unique_ptr<TSavedRect> saved;
    TFrameRect previous;
    int32_t previousDisposal = 0;
    int32_t frameCount = 0;
    int64_t resumeAt = 0;
    int64_t framePixels = 0;
    int64_t dataPixels = 0;  // what the data of the frames read so far can decode to
    int64_t canvasPixelsMade = 0;  // the pixels of every canvas made so far
    for (int32_t i = 0;; ++i) {
        auto frame = std::make_unique<TIEBitmap>();
        TGifReadFlags flags;
        if (i > 0) {
            flags.StopAfterFrame = true;
            flags.ResumeAt = resumeAt;
            // The frame is refused before it is decoded when the composed frames would hold
            // more pixels than the frames' bytes can decode to, or than one picture may hold
            // whatever its data. (The canvas has a bound of its own.)
            flags.ComposedPixels = framePixels;
            flags.ComposedDataPixels = dataPixels;
        }
        if (fAborting) break;
        stream.SetPosition(start);
        fParams->SetImageIndex(0);
        std::unique_ptr<TIEMask> mask;
        int32_t found = 0;
        CodecRoutines().DecodeGifStream(stream, frame.get(), found, *fParams, frameProgress, flags, mask);
        if (i == 0) {
            frameCount = found;
            if (frameCount > 1 && !fAborting) {
                // Where the first frame ends, and so what its data can decode to: a walk over
                // it that decodes nothing.
                TGifReadFlags skip;
                skip.ParamsOnly = skip.StopAfterFrame = true;
                TCodecProgress silent = MakeProgress(false);
                int32_t walked = 0;
                std::unique_ptr<TIEMask> none;
                stream.SetPosition(start);
                CodecRoutines().DecodeGifStream(stream, nullptr, walked, *fParams, silent, skip, none);
                if (walked == 0) fAborting = true;
                resumeAt = stream.Position();
                dataPixels += GifLzwMostPixels(resumeAt - start);
            }
        } else {
            if (found == 0) fAborting = true;  // the file ends before the frame it counted
            dataPixels += GifLzwMostPixels(stream.Position() - resumeAt);
            resumeAt = stream.Position();
        }
        const TIEPixelKind format = frame->PixelFormat();
        ApplyDefaultDpi();
        if (mask) {
            TIEBitmap* alpha = frame->GetAlphaChannel();
            alpha->CopyFromMask(mask.get());
            alpha->SetIsAlpha(true);
        }
        framePixels += static_cast<int64_t>(frame->Width()) * frame->Height();
        if (fAborting) break;
        if (frameCount > 1 && !frame->IsEmpty()) {
            const TBGRTriple background = fParams->GIF_BACKGROUND;
            const TFrameRect rect{fParams->GIF_XPOS, fParams->GIF_YPOS, frame->Width(), frame->Height()};
            int32_t width = std::max(fParams->GIF_WINWIDTH, frame->Width());
            int32_t height = std::max(fParams->GIF_WINHEIGHT, frame->Height());
            // A logical screen the frames could not fill is believed only as far as the frame
            // reaches into it.
            const int32_t oldWidth = canvas ? canvas->Width() : 0, oldHeight = canvas ? canvas->Height() : 0;
            const auto acceptable = [&](int32_t w, int32_t h) {
                w = std::max(w, oldWidth);
                h = std::max(h, oldHeight);
                return (w == oldWidth && h == oldHeight) || CanvasAcceptable(w, h, canvasPixelsMade, dataPixels);
            };
            if (!acceptable(width, height)) {
                width = std::max(frame->Width(), std::min(width, rect.x + rect.width));
                height = std::max(frame->Height(), std::min(height, rect.y + rect.height));
                if (!acceptable(width, height)) {
                    width = frame->Width();
                    height = frame->Height();
                }
            }
            if (!acceptable(width, height)) {
                // A frame that would stretch the canvas beyond belief is clipped to it; without
                // a canvas yet, the composition stops here.
                if (!canvas) {
                    fAborting = true;
                    break;
                }
                width = oldWidth;
                height = oldHeight;
            }
            if (canvas && previousDisposal == 2) FillRect(*canvas, previous, background, 0);
            if (canvas && previousDisposal == 3 && saved) RestoreRect(*canvas, *saved);
            saved.reset();
            if (!canvas) {
                canvas = std::make_unique<TIEBitmap>(width, height, ie24RGB);
                FillRect(*canvas, {0, 0, width, height}, background, 0);
                canvasPixelsMade += static_cast<int64_t>(width) * height;
            } else if (width > canvas->Width() || height > canvas->Height()) {
                EnlargeCanvas(canvas, width, height, background);
                canvasPixelsMade += static_cast<int64_t>(canvas->Width()) * canvas->Height();
            }
            // "Restore to previous" keeps only what the frame covers.
            if (fParams->GIF_DISPOSALMETHOD == 3) saved = std::make_unique<TSavedRect>(SaveRect(*canvas, rect));
            frame->SetPixelFormat(ie24RGB);
            DrawFrame(*canvas, *frame, rect.x, rect.y);
            previous = rect;
            previousDisposal = fParams->GIF_DISPOSALMETHOD;
            // The parameters now describe the composed picture.
            fParams->GIF_DISPOSALMETHOD = 2;
            fParams->GIF_XPOS = fParams->GIF_YPOS = 0;
            fParams->WIDTH = fParams->ORIGINALWIDTH = canvas->Width();
            fParams->HEIGHT = fParams->ORIGINALHEIGHT = canvas->Height();
            shownFormat = format;
        } else if (frameCount > 0 && !frame->IsEmpty()) {
            single = std::move(frame);
            shownFormat = format;
        }
        if (progress.OnProgress && frameCount > 0) progress.OnProgress(this, Trunc(i * (100.0L / frameCount)));
        if (fAborting || i + 1 >= frameCount || i == wanted) break;
    }
    // What the frames up to the last good one show.
    if (TIEBitmap* shown = canvas ? canvas.get() : single.get(); shown != nullptr) {
        fIEBitmap->Assign(shown);
        fIEBitmap->SetPixelFormat(shownFormat);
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
    if (StartedOnWorker([&stream, this] { LoadGifFromStream(stream); })) return -1;
    int32_t frames = 0;
    LoadStreamWith(stream, [&](TStream& source) { frames = ReadGif(source); });
    return frames;
}

int32_t TImvoraIO::LoadGifFromFile(const std::string& fileName) {
    if (StartedOnWorker([=, this] { LoadGifFromFile(fileName); })) return -1;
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
    if (StartedOnWorker([&stream, this] { SaveGifToStream(stream); })) return;
    SaveStreamWith(stream, ioGIF, [&](TStream& target) { WriteGif(target); });
}

void TImvoraIO::SaveGifToFile(const std::string& fileName) {
    if (StartedOnWorker([=, this] { SaveGifToFile(fileName); })) return;
    SaveFileWith(fileName, ioGIF, [&](TStream& file) { WriteGif(file); });
}

int32_t CountGifImages(const std::string& fileName) {
    try {
        return CodecRoutines().DeleteGifFrame(fileName, -1, false);
    } catch (const std::exception&) {
        return 0;
    }
}
