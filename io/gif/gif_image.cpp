/*
 * Builds, loads, saves and copies a GIF picture as a header plus a list of frames, each holding
 * one byte per pixel as an index into a colour table. Bitmaps enter through AddFrame, where
 * ConvertBitmapToFrame fills the frame's indices and table. Palettes fall back between the two
 * levels: a frame without a table asks the image, and an image without one asks its first frame.
 * Rendered bitmaps are caches, dropped when the screen size or the palette they were made for
 * changes. Loading and saving go through header, frames and trailer in that order.
 */
#include "io/gif/gif_image.h"

#include <algorithm>
#include <cstring>

#include "io/gif/gif_painter.h"
#include "io/gif/gif_reduce.h"
#include "io/gif/gif_stream_util.h"
#include "platform/arith.h"
#include "platform/streams.h"
#include "platform/vcl_bitmap.h"

bool PaletteDisplay = false;

// ---- frames ----

TGIFSubImage::TGIFSubImage(TGIFImage* image) : TGIFItem(image), fColorMap(this) {}

TGIFSubImage::~TGIFSubImage() {
    // The extensions refer to the frame while they go.
    fExtensions.Clear();
}

// In the descriptor only width and height are reset; the position stays until it is set or copied
// again. fGCE and fTransparent describe a graphic control extension, so they are reset together
// with the extension list.
void TGIFSubImage::ClearFrame() {
    fExtensions.Clear();
    fColorMap.Clear();
    fData.clear();
    fData.shrink_to_fit();
    fDescriptor.Width = 0;
    fDescriptor.Height = 0;
    fTransparent = false;
    fGCE = nullptr;
    FreeBitmap();
    FreeMask();
}

bool TGIFSubImage::IsEmptyFrame() const { return fData.empty() || Width() == 0 || Height() == 0; }

// One index byte per pixel, all 0. The product is taken in 64 bits, and a frame without area gets
// no data at all.
void TGIFSubImage::AllocatePixels() {
    fData.clear();
    fData.shrink_to_fit();
    const int64_t size = static_cast<int64_t>(Width()) * Height();
    if (size > 0) fData.assign(static_cast<size_t>(size), 0);
}

// Can return an empty table: when neither the frame nor the image has colours, the caller gets the
// frame's own.
TGIFColorMap& TGIFSubImage::ActiveColorTable() {
    if (fColorMap.Count() > 0) return fColorMap;
    if (fImage != nullptr && fImage->GlobalColorMap().Count() > 0) return fImage->GlobalColorMap();
    return fColorMap;
}

int32_t TGIFSubImage::RequiredVersion() const { return fColorMap.Optimized() || fExtensions.Count() > 0 ? 2 : 1; }

void TGIFSubImage::ReportProgress(TProgressStage stage, int32_t percent, bool redraw, const char* message) {
    if (fImage != nullptr) fImage->DoProgress(this, stage, percent, redraw, message);
}

void TGIFSubImage::Assign(const TGIFSubImage& source) {
    if (&source == this) return;
    ClearFrame();
    if (source.IsEmptyFrame()) return;
    fDescriptor = source.fDescriptor;
    fTransparent = source.fTransparent;
    fData = source.fData;
    fColorMap.Assign(source.fColorMap);
    if (source.fExtensions.Count() > 0) {
        // Written and read back, so that a graphic control extension attaches to this frame.
        TMemoryStream stream;
        const_cast<TGIFExtensionList&>(source.fExtensions).SaveToStream(stream);
        stream.SetPosition(0);
        fExtensions.LoadFromStream(stream, this);
    }
    if (source.fBitmap) {
        fBitmap = std::make_unique<TBitmap>();
        fBitmap->Assign(*source.fBitmap);
    }
}

void TGIFSubImage::Assign(TBitmap& source) { ConvertBitmapToFrame(source); }

// Two ways lead to the indices. Bitmaps of 1, 4 and 8 bits keep their own indices and palette; in
// others each pixel's colour is looked up in or added to the table. Formats other than these and
// pfDevice first go through ReduceBitmapColors.
void TGIFSubImage::ConvertBitmapToFrame(TBitmap& source) {
    ClearFrame();
    if (source.Empty()) return;
    const TPixelFormat format = source.PixelFormat();
    HPALETTE reducedPalette;
    if (format == pfDevice || format == pf1bit || format == pf4bit || format == pf8bit) {
        fBitmap = std::make_unique<TBitmap>();
        fBitmap->Assign(source);
    } else {
        fBitmap = ReduceBitmapColors(source, fImage->ReductionMethod, fImage->DitherKind, fImage->ReductionDepth(),
                                     &reducedPalette);
    }
    SetWidth(fBitmap->Width());
    SetHeight(fBitmap->Height());
    AllocatePixels();
    const int32_t width = Width(), height = Height();
    bool ok = false;
    ReportProgress(psStarting, 0, false, gif_text::kConverting);
    try {
        const TPixelFormat bitmapFormat = fBitmap->PixelFormat();
        if (bitmapFormat == pf1bit || bitmapFormat == pf4bit || bitmapFormat == pf8bit) {
            // The indices are copied unchanged below, so the table has to come from the palette
            // they refer to.
            if (reducedPalette) {
                fColorMap.ImportPalette(reducedPalette);
            } else {
                TLogPalette entries(static_cast<size_t>(fBitmap->PaletteLength()));
                for (int32_t i = 0; i < fBitmap->PaletteLength(); ++i) entries[static_cast<size_t>(i)] = fBitmap->PaletteEntry(i);
                fColorMap.ImportEntries(entries.data(), static_cast<int32_t>(entries.size()));
            }
            for (int32_t y = 0; y < height; ++y) {
                if (y % 32 == 0) ReportProgress(psRunning, MulDiv(y, 100, height), false, gif_text::kConverting);
                const uint8_t* in = fBitmap->ScanLine(y);
                uint8_t* out = fData.data() + static_cast<int64_t>(y) * width;
                // In 4-bit rows the even pixel is the high half: byte 0xA3 gives the indices 10
                // and 3. In 1-bit rows pixel 0 is the top bit, so 0x80 gives a 1 and then seven
                // zeros.
                if (bitmapFormat == pf8bit)
                    std::memcpy(out, in, static_cast<size_t>(width));
                else if (bitmapFormat == pf4bit)
                    for (int32_t x = 0; x < width; ++x) out[x] = (x & 1) ? in[x >> 1] & 15 : in[x >> 1] >> 4;
                else
                    for (int32_t x = 0; x < width; ++x) out[x] = (in[x >> 3] >> (7 - (x & 7))) & 1;
            }
        } else {
            // Every colour found or added; a small cache of recent (colour, index) pairs.
            struct TCacheEntry {
                TColor color;
                int32_t index;
            };
            TCacheEntry cache[8];
            int32_t cached = 0, last = 0;
            const int32_t bytes = TBitmap::BitsOf(bitmapFormat) / 8;
            for (int32_t y = 0; y < height; ++y) {
                if (y % 32 == 0) ReportProgress(psRunning, MulDiv(y, 100, height), false, gif_text::kConverting);
                const uint8_t* in = fBitmap->ScanLine(y);
                uint8_t* out = fData.data() + static_cast<int64_t>(y) * width;
                for (int32_t x = 0; x < width; ++x, in += bytes) {
                    // The rows hold blue, green, red, so the bytes are turned round for RGB.
                    const TColor color = RGB(in[2], in[1], in[0]);
                    int32_t index = -1;
                    for (int32_t k = 0, i = last; k < cached; ++k, i = (i + 7) % 8)
                        if (cache[i].color == color) {
                            index = cache[i].index;
                            last = i;
                            break;
                        }
                    if (index < 0) {
                        index = fColorMap.AddColor(color);
                        last = (last + (cached > 0 ? 1 : 0)) % 8;
                        cache[last] = {color, index};
                        cached = std::min(cached + 1, 8);
                    }
                    out[x] = static_cast<uint8_t>(index);
                }
            }
        }
        ok = true;
    } catch (...) {
        // A failure still ends the progress that psStarting began, at 0 percent; the frame keeps
        // its size and the indices written so far.
        ReportProgress(psEnding, 0, fImage->PaletteModified(), gif_text::kConverting);
        throw;
    }
    ReportProgress(psEnding, ok ? 100 : 0, fImage->PaletteModified(), gif_text::kConverting);
}

void TGIFSubImage::AssignTo(TBitmap& dest) {
    if (TBitmap* bitmap = GetFrameBitmap()) dest.Assign(*bitmap);
}

// The first match wins: the palette of the rendered bitmap, the cached one, the web-safe one when
// dithering, the image's when the frame has no table, else the frame's own table. The image's
// palette is not cached here, so the next call asks the image again.
HPALETTE TGIFSubImage::GetPalette() {
    if (fBitmap && fBitmapPalette) return fBitmapPalette;
    if (fPalette) return fPalette;
    if (fImage != nullptr && fImage->ShouldDither()) {
        fPalette = CreateWebSafePalette();
        return fPalette;
    }
    if (fColorMap.Count() == 0) return fImage != nullptr ? fImage->GetPalette() : nullptr;
    fPalette = fColorMap.ExportPalette();
    return fPalette;
}

void TGIFSubImage::SetPalette(const HPALETTE& palette) {
    if (palette == fPalette) return;
    fPalette = palette;
    if (fBitmap && fBitmapPalette != palette) {
        FreeBitmap();
        if (fImage != nullptr) {
            fImage->SetPaletteModified(true);
            fImage->Changed();
        }
    }
}

// ---- the image ----

TGIFImage::TGIFImage() : fHeader(this) { ClearImage(); }

TGIFImage::~TGIFImage() {
    StopAllPainters();
    ClearImage();
    // The header's table no longer reports to the image.
    fImages.Clear();
}

void TGIFImage::ClearImage() {
    // Painters are stopped before the frames they may still be using are freed.
    StopAllPainters();
    FreeCompositeBitmap();
    fImages.Clear();
    fHeader.Clear();
    fHeader.PrepareHeaderFlags();
    fGlobalPalette = nullptr;
}

void TGIFImage::SetReductionDepth(int32_t bits) {
    if (bits < 3 || bits > 8) throw GIFException(gif_text::kInvalidBitsPerPixel);
    fReductionDepth = bits;
}

int32_t TGIFImage::AddFrame(TBitmap& source) {
    auto frame = std::make_unique<TGIFSubImage>(this);
    frame->Assign(source);
    return AddFrame(std::move(frame));
}

// The frame is used through added after the move, so the list has to keep the very same object.
// The screen only grows: at width 100, a frame at left 90 and 20 wide makes it 110. It stops at
// 65535, the most a 16-bit field holds, and the frame itself is neither moved nor cut.
int32_t TGIFImage::AddFrame(std::unique_ptr<TGIFSubImage> frame) {
    if (!frame) throw GIFException(gif_text::kUnsupportedClass);
    TGIFSubImage& added = *frame;
    const int32_t index = fImages.Add(std::move(frame));
    bool grew = false;
    auto& d = fHeader.Descriptor();
    if (added.Left() + added.Width() > d.ScreenWidth) {
        d.ScreenWidth = static_cast<uint16_t>(std::min(added.Left() + added.Width(), 65535));
        ReportWarning(this, 1, gif_text::kWidthTooSmall);
        grew = true;
    }
    if (added.Top() + added.Height() > d.ScreenHeight) {
        d.ScreenHeight = static_cast<uint16_t>(std::min(added.Top() + added.Height(), 65535));
        ReportWarning(this, 1, gif_text::kHeightTooSmall);
        grew = true;
    }
    if (grew) {
        ReportWarning(&added, 1, gif_text::kImageExceedsScreen);
        FreeCompositeBitmap();
        Changed();
    }
    return index;
}

int32_t TGIFImage::RequiredVersion() const {
    int32_t version = 0;
    for (int32_t i = 0; i < fImages.Count(); ++i) {
        version = std::max(version, fImages.SubImage(i)->RequiredVersion());
        if (version >= 2) break;
    }
    return version;
}

int32_t TGIFImage::MaxBitsPerPixel() const {
    int32_t bits = fHeader.BitsPerPixel();
    for (int32_t i = 0; i < fImages.Count(); ++i) bits = std::max(bits, fImages.SubImage(i)->ColorMap().BitsPerPixel());
    return bits;
}

int32_t TGIFImage::MaxColorResolution() const { return std::max(MaxBitsPerPixel() - 1, 0); }

bool TGIFImage::ShouldDither() const {
    // With goAutoDither set, goDither takes effect only while PaletteDisplay is true; without it
    // goDither alone is enough.
    return (PaintOptions & goDither) != 0 && ((PaintOptions & goAutoDither) == 0 || PaletteDisplay);
}

void TGIFImage::ReportWarning(TObject* sender, int32_t severity, const std::string& message) {
    if (OnGifWarning) OnGifWarning(sender, severity, message);
}

void TGIFImage::SetWidth(int32_t value) {
    // All frames are checked before the value is stored, so a refusal leaves the screen as it was.
    for (int32_t i = 0; i < fImages.Count(); ++i) {
        const TGIFSubImage* f = fImages.SubImage(i);
        if (f->Left() + f->Width() > value) throw GIFException(gif_text::kWidthTooSmall);
    }
    fHeader.Descriptor().ScreenWidth = static_cast<uint16_t>(value);
    FreeCompositeBitmap();
    Changed();
}

void TGIFImage::SetHeight(int32_t value) {
    for (int32_t i = 0; i < fImages.Count(); ++i) {
        const TGIFSubImage* f = fImages.SubImage(i);
        if (f->Top() + f->Height() > value) throw GIFException(gif_text::kHeightTooSmall);
    }
    fHeader.Descriptor().ScreenHeight = static_cast<uint16_t>(value);
    FreeCompositeBitmap();
    Changed();
}

// The old content is gone before the first byte is read. A failure is not rolled back: progress
// ends at 0 and the exception goes on, while the image keeps what was loaded until then.
void TGIFImage::LoadFromStream(TStream& stream) {
    DoProgress(this, psStarting, 0, false, gif_text::kLoading);
    try {
        ClearImage();
        fHeader.LoadFromStream(stream);
        fImages.LoadFromStream(stream, *this);
        ReadGIFTrailer(stream, *this);
    } catch (...) {
        DoProgress(this, psEnding, 0, true, gif_text::kLoading);
        throw;
    }
    DoProgress(this, psEnding, 100, true, gif_text::kLoading);
}

void TGIFImage::SaveToStream(TStream& stream) {
    DoProgress(this, psStarting, 0, false, gif_text::kSaving);
    try {
        fHeader.SaveToStream(stream);
        fImages.SaveToStream(stream, *this);
        WriteGIFTrailer(stream);
    } catch (...) {
        DoProgress(this, psEnding, 0, true, gif_text::kSaving);
        throw;
    }
    DoProgress(this, psEnding, 100, true, gif_text::kSaving);
}

void TGIFImage::Assign(const TGIFImage* source) {
    if (source == this) return;
    ClearImage();
    if (source == nullptr) return;
    // The source's handlers serve only while copying and are taken off on both ways out, so the
    // image has none afterwards, whatever it had before. A null source returns earlier and leaves
    // them alone.
    OnProgress = source->OnProgress;
    OnGifWarning = source->OnGifWarning;
    bool ok = false;
    DoProgress(this, psStarting, 0, false, gif_text::kCopying);
    try {
        // The screen size is copied before the frames; otherwise AddFrame would grow the screen
        // and warn about each frame that does not fit.
        fHeader.Descriptor() = source->fHeader.Descriptor();
        fHeader.ColorMap().Assign(source->fHeader.ColorMap());
        PainterPriority = source->PainterPriority;
        BackdropColor = source->BackdropColor;
        PaintOptions = source->PaintOptions;
        ReductionMethod = source->ReductionMethod;
        DitherKind = source->DitherKind;
        const int32_t count = source->fImages.Count();
        for (int32_t i = 0; i < count; ++i) {
            auto frame = std::make_unique<TGIFSubImage>(this);
            frame->Assign(*source->fImages.SubImage(i));
            AddFrame(std::move(frame));
            DoProgress(this, psRunning, MulDiv(i + 1, 100, count), false, gif_text::kCopying);
        }
        ok = true;
    } catch (...) {
        DoProgress(this, psEnding, 0, false, gif_text::kCopying);
        OnProgress = nullptr;
        OnGifWarning = nullptr;
        throw;
    }
    DoProgress(this, psEnding, ok ? 100 : 0, false, gif_text::kCopying);
    OnProgress = nullptr;
    OnGifWarning = nullptr;
}

void TGIFImage::Assign(TBitmap& source) {
    ClearImage();
    AddFrame(source);
}

void TGIFImage::AssignTo(TBitmap& dest) {
    if (TBitmap* composite = GetCompositeBitmap()) dest.Assign(*composite);
}

HPALETTE TGIFImage::GetPalette() {
    // Stops an endless circle: an image without a table asks frame 0, and a frame without a table
    // asks the image again. That second call ends here with an exception.
    if (fGettingPalette) throw GIFException(gif_text::kNoColorTable);
    fGettingPalette = true;
    // The guard clears the flag on each return and on an exception from the frame. The refusing
    // call above ends before this point, so it leaves the outer call's flag set.
    struct TGuard {
        bool& flag;
        ~TGuard() { flag = false; }
    } guard{fGettingPalette};
    if (fBitmap && fBitmapPalette) return fBitmapPalette;
    if (fGlobalPalette) return fGlobalPalette;
    if (ShouldDither()) return fGlobalPalette = CreateWebSafePalette();
    if (fHeader.ColorMap().Count() > 0) return fGlobalPalette = fHeader.ColorMap().ExportPalette();
    if (fImages.Count() == 0) return nullptr;
    return fImages.SubImage(0)->GetPalette();
}

void TGIFImage::SetPalette(const HPALETTE& palette) {
    if (palette == fGlobalPalette) return;
    // Only a composite rendered for another palette makes this count as a modification; otherwise
    // the palette is just stored.
    if (fBitmap && fBitmapPalette != palette) {
        FreeCompositeBitmap();
        fPaletteModified = true;
        fGlobalPalette = palette;
        Changed();
        return;
    }
    fGlobalPalette = palette;
}

void TGIFImage::SaveToClipboardFormat(std::vector<uint8_t>& gifData, TBitmap& bitmap) {
    // An empty image leaves both outputs as they were.
    if (Empty()) return;
    if (TBitmap* composite = GetCompositeBitmap()) bitmap.Assign(*composite);
    TMemoryStream stream;
    SaveToStream(stream);
    gifData.assign(stream.Memory(), stream.Memory() + stream.Size());
}

void TGIFImage::LoadFromClipboardFormat(const std::vector<uint8_t>* gifData, TBitmap* bitmap) {
    // GIF data wins over the bitmap when both are given; with neither, the image stays as it is.
    if (gifData != nullptr) {
        TMemoryStream stream;
        stream.WriteBuffer(gifData->data(), static_cast<int64_t>(gifData->size()));
        // Writing leaves the position at the end, so without this step back loading would find no
        // data.
        stream.SetPosition(0);
        LoadFromStream(stream);
    } else if (bitmap != nullptr) {
        Assign(*bitmap);
    }
}
