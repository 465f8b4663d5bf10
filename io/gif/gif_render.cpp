// A frame's indices as a bitmap (plain or dithered to the 216-colour cube) with its
// transparency mask, frames drawn into rectangles (placed, stretched or tiled, through the
// mask or not), and the image's composite bitmap.
#include <algorithm>
#include <cstring>

#include "io/gif/gif_image.h"
#include "io/gif/gif_reduce.h"
#include "io/picture_size.h"
#include "platform/arith.h"
#include "platform/vcl_bitmap.h"
#include "platform/vcl_canvas.h"

namespace {

// The bitmap's colour table from a palette: its entries, then black.
void SetBitmapPalette(TBitmap& bitmap, const HPALETTE& palette) {
    TLogPalette table(static_cast<size_t>(bitmap.PaletteLength()));
    // The smaller of the two sizes bounds the copy, so a palette longer than the bitmap's table is
    // cut off; a null palette copies nothing.
    if (palette) std::copy_n(palette->begin(), std::min(palette->size(), table.size()), table.begin());
    bitmap.SetPaletteEntries(0, static_cast<int32_t>(table.size()), table.data());
}

// The pixel format is set before the palette because SetBitmapPalette sizes its table from the
// bitmap's own PaletteLength.
std::unique_ptr<TBitmap> NewFrameBitmap(int32_t width, int32_t height, const HPALETTE& palette) {
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetPixelFormat(pf8bit);
    bitmap->SetSize(width, height);
    SetBitmapPalette(*bitmap, palette);
    return bitmap;
}

// Rows of a 1-bit mask: bit 1 marks a transparent pixel, the leftmost pixel in the top bit.
struct TMaskRows {
    int32_t stride = 0;
    std::vector<uint8_t> bits;
    bool any = false;
    // Rows are rounded up to whole bytes: a width of 10 gives a stride of 2. A size of 0 by 0
    // gives an empty buffer, which the renderers use when no mask is wanted.
    TMaskRows(int32_t width, int32_t height) : stride((width + 7) / 8), bits(static_cast<size_t>(stride) * height, 0) {}
    void Set(int32_t x, int32_t y) {
        // For x = 10 this sets 0x20 in byte 1 of the row; MaskBit reads the same bit back with a
        // shift of 5.
        bits[static_cast<size_t>(y) * stride + x / 8] |= static_cast<uint8_t>(0x80 >> (x & 7));
        any = true;
    }
};

bool MaskBit(const TBitmap& mask, int32_t x, int32_t y) { return (mask.ScanLine(y)[x >> 3] >> (7 - (x & 7))) & 1; }

// Copies source (stretched to dest, nearest pixel) onto the target bitmap, leaving the
// target where mask marks a transparent pixel. dest may reach outside the target.
void MaskedStretch(TBitmap& target, const TRect& dest, const TBitmap& source, const TBitmap* mask) {
    const int32_t dw = dest.Right - dest.Left, dh = dest.Bottom - dest.Top;
    const int32_t sw = source.Width(), sh = source.Height();
    // Besides skipping empty work, this keeps dw and dh from being zero where they divide below.
    if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return;
    // Only the loop bounds are clipped. Source positions are still measured from the unclipped
    // dest, so a partly hidden picture keeps its place: with dest.Left = -10, dw = 20 and sw = 10,
    // target column 0 reads source column 5.
    const int32_t x0 = std::max(dest.Left, 0), x1 = std::min(dest.Right, target.Width());
    const int32_t y0 = std::max(dest.Top, 0), y1 = std::min(dest.Bottom, target.Height());
    const TPixelFormat format = target.PixelFormat();
    const bool direct = format == pf24bit || format == pf32bit || format == pfDevice;
    const int32_t bytes = format == pf32bit ? 4 : 3;
    // A source that is not pf8bit is read as three bytes per pixel in blue, green, red order, so
    // callers must pass one of these two layouts.
    const bool indexedSource = source.PixelFormat() == pf8bit;
    TLogPalette palette(static_cast<size_t>(source.PaletteLength()));
    for (int32_t i = 0; i < source.PaletteLength(); ++i) palette[static_cast<size_t>(i)] = source.PaletteEntry(i);
    for (int32_t y = y0; y < y1; ++y) {
        // The product is taken in 64 bits so that large sizes cannot overflow. As y - dest.Top is
        // below dh, the result stays below sh.
        const int32_t sy = static_cast<int32_t>(static_cast<int64_t>(y - dest.Top) * sh / dh);
        const uint8_t* in = source.ScanLine(sy);
        uint8_t* out = target.ScanLine(y);
        for (int32_t x = x0; x < x1; ++x) {
            const int32_t sx = static_cast<int32_t>(static_cast<int64_t>(x - dest.Left) * sw / dw);
            if (mask != nullptr && MaskBit(*mask, sx, sy)) continue;
            uint8_t r, g, b;
            if (indexedSource) {
                const TPaletteEntry& e = palette[in[sx]];
                r = e.peRed;
                g = e.peGreen;
                b = e.peBlue;
            } else {
                b = in[3 * sx];
                g = in[3 * sx + 1];
                r = in[3 * sx + 2];
            }
            if (direct) {
                uint8_t* p = out + static_cast<size_t>(x) * bytes;
                p[0] = b;
                p[1] = g;
                p[2] = r;
            } else {
                target.Canvas().SetPixels(x, y, RGB(r, g, b));
            }
        }
    }
    target.Changed();
}

}  // namespace

// The mask and fNeedMask are left alone, so a rebuild after this call does not search for
// transparent pixels again unless FreeMask was called too.
void TGIFSubImage::FreeBitmap() {
    fBitmap.reset();
    fBitmapPalette = nullptr;
}

// Setting fNeedMask makes the next render collect a mask again; HasMask forces that render when
// the frame is transparent.
void TGIFSubImage::FreeMask() {
    fMask.reset();
    fNeedMask = true;
}

void TGIFSubImage::MakeMask(const std::vector<uint8_t>& rows, bool anyTransparent) {
    // With no transparent pixel found no mask is created. fNeedMask is already cleared by then, so
    // HasMask does not render the frame again just to find nothing.
    if (!anyTransparent) return;
    fMask = std::make_unique<TBitmap>();
    fMask->SetPixelFormat(pf1bit);
    fMask->SetSize(Width(), Height());
    const int32_t stride = (Width() + 7) / 8;
    // The collected rows are packed to whole bytes, while the bitmap places its own rows, so each
    // is copied to the address ScanLine gives.
    for (int32_t y = 0; y < Height(); ++y)
        std::memcpy(fMask->ScanLine(y), rows.data() + static_cast<size_t>(y) * stride, static_cast<size_t>(stride));
}

// Renders on first use and keeps the result until FreeBitmap; an empty frame gives null. If
// rendering throws, fBitmap stays empty, the progress is still closed with psEnding, and the
// exception goes on to the caller.
TBitmap* TGIFSubImage::GetFrameBitmap() {
    if (!fBitmap && !IsEmptyFrame()) {
        ReportProgress(psStarting, 0, false, gif_text::kRendering);
        try {
            fBitmap = fImage != nullptr && fImage->ShouldDither() ? RenderFrameDithered() : RenderFrame();
            fBitmapPalette = GetPalette();
        } catch (...) {
            ReportProgress(psEnding, 0, fImage != nullptr && fImage->PaletteModified(), gif_text::kRendering);
            throw;
        }
        ReportProgress(psEnding, 100, fImage != nullptr && fImage->PaletteModified(), gif_text::kRendering);
    }
    return fBitmap.get();
}

// Reading the request also clears it, so one render answers it. The result is the transparent
// colour index, or -1 when no mask is to be built.
int32_t TGIFSubImage::TakeMaskRequest() {
    const bool wanted = fNeedMask && fTransparent && fGCE != nullptr;
    fNeedMask = false;
    return wanted ? fGCE->TransparentColorIndex() : -1;
}

std::unique_ptr<TBitmap> TGIFSubImage::RenderFrame() {
    const int32_t width = Width(), height = Height();
    auto bitmap = NewFrameBitmap(width, height, GetPalette());
    if (IsEmptyFrame()) return bitmap;
    const int32_t transparentIndex = TakeMaskRequest();
    const bool wantMask = transparentIndex >= 0;
    TMaskRows mask(wantMask ? width : 0, wantMask ? height : 0);
    for (int32_t y = 0; y < height; ++y) {
        if (y % 32 == 0) ReportProgress(psRunning, MulDiv(y, 100, height), false, gif_text::kRendering);
        const uint8_t* in = fData.data() + static_cast<int64_t>(y) * width;
        // The indices are copied unchanged because the bitmap carries the frame's palette.
        // Transparent pixels keep their index too; only the mask marks them.
        std::memcpy(bitmap->ScanLine(y), in, static_cast<size_t>(width));
        if (wantMask)
            for (int32_t x = 0; x < width; ++x)
                if (in[x] == transparentIndex) mask.Set(x, y);
    }
    if (wantMask) MakeMask(mask.bits, mask.any);
    return bitmap;
}

// Floyd-Steinberg dithering with six levels per channel. The index written is 36 * red + 6 * green
// + blue, from 0 to 215, so the palette must list the cube in that order.
std::unique_ptr<TBitmap> TGIFSubImage::RenderFrameDithered() {
    const int32_t width = Width(), height = Height();
    auto bitmap = NewFrameBitmap(width, height, GetPalette());
    if (IsEmptyFrame()) return bitmap;
    const int32_t transparentIndex = TakeMaskRequest();
    const bool wantMask = transparentIndex >= 0;
    TMaskRows mask(wantMask ? width : 0, wantMask ? height : 0);
    TGIFColorMap& table = ActiveColorTable();
    // Errors scaled by 1024; entry k + 1 belongs to column k.
    std::vector<int32_t> current[3], next[3];
    for (int c = 0; c < 3; ++c) {
        // The two extra entries let the first and last columns write to k and k + 2 without bounds
        // checks.
        current[c].assign(static_cast<size_t>(width) + 2, 0);
        next[c].assign(static_cast<size_t>(width) + 2, 0);
    }
    // Levels are 51 apart, so 130 gives level 3 (153). The clamp is needed because carried error
    // can push a value outside 0 to 255.
    const auto level = [](int32_t v) { return std::clamp(Round(v / 51.0L), 0, 5); };
    bool leftToRight = true;
    for (int32_t y = 0; y < height; ++y) {
        if (y % 32 == 0) ReportProgress(psRunning, MulDiv(y, 100, height), false, gif_text::kRendering);
        // After the swap below, next holds the errors of a row already used up, so it must be
        // cleared before it collects new ones.
        for (int c = 0; c < 3; ++c) std::fill(next[c].begin(), next[c].end(), 0);
        const uint8_t* in = fData.data() + static_cast<int64_t>(y) * width;
        uint8_t* out = bitmap->ScanLine(y);
        for (int32_t i = 0; i < width; ++i) {
            // i counts the pixels done and k is the column; odd rows run from right to left.
            const int32_t k = leftToRight ? i : width - 1 - i;
            const TColor color = table.Count() > 0 ? table.GetColor(in[k]) : 0;
            const int32_t channel[3] = {GetRValue(color), GetGValue(color), GetBValue(color)};
            // A transparent pixel takes its nearest cube colour without the carried error and
            // passes none on, so hidden colours do not bleed into visible neighbours.
            if (wantMask && in[k] == transparentIndex) {
                mask.Set(k, y);
                out[k] = static_cast<uint8_t>(36 * level(channel[0]) + 6 * level(channel[1]) + level(channel[2]));
                continue;
            }
            int32_t q[3];
            for (int c = 0; c < 3; ++c) {
                const int32_t v = channel[c] + current[c][static_cast<size_t>(k + 1)] / 1024;
                q[c] = level(v);
                // For a channel of 130 with no carried error, q is 3 and e is (130 - 153) * 1024 =
                // -23552. The next pixel receives 7/16 of it, -10304, which lowers its value by
                // 10.
                const int32_t e = (v - 51 * q[c]) * 1024;
                if (leftToRight) {
                    current[c][static_cast<size_t>(k + 2)] += 7 * e / 16;
                    next[c][static_cast<size_t>(k)] += 3 * e / 16;
                    next[c][static_cast<size_t>(k + 1)] += 5 * e / 16;
                    next[c][static_cast<size_t>(k + 2)] += e / 16;
                } else {
                    // The mirror image of the branch above: the pixel ahead is now column k - 1,
                    // which is entry k.
                    current[c][static_cast<size_t>(k)] += 7 * e / 16;
                    next[c][static_cast<size_t>(k + 2)] += 3 * e / 16;
                    next[c][static_cast<size_t>(k + 1)] += 5 * e / 16;
                    next[c][static_cast<size_t>(k)] += e / 16;
                }
            }
            out[k] = static_cast<uint8_t>(36 * q[0] + 6 * q[1] + q[2]);
        }
        for (int c = 0; c < 3; ++c) std::swap(current[c], next[c]);
        leftToRight = !leftToRight;
    }
    if (wantMask) MakeMask(mask.bits, mask.any);
    return bitmap;
}

// May free and rebuild the frame bitmap, since the mask is only collected while rendering. A
// pointer obtained earlier from GetFrameBitmap is then no longer valid.
bool TGIFSubImage::HasMask() {
    if (fNeedMask && fTransparent) {
        FreeBitmap();
        GetFrameBitmap();
    }
    return fMask != nullptr;
}

// Maps the frame's place on the logical screen into r. Each edge is scaled by itself rather than
// adding a scaled width, so frames sharing an edge still meet. With an image 100 wide and r from 0
// to 50, a frame at 20 with width 40 lands on 10 to 30.
TRect TGIFSubImage::ScaleFrameRect(const TRect& r) const {
    const int32_t w = r.Right - r.Left, h = r.Bottom - r.Top;
    const int32_t iw = fImage->Width(), ih = fImage->Height();
    return {r.Left + MulDiv(Left(), w, iw), r.Top + MulDiv(Top(), h, ih), r.Left + MulDiv(Left() + Width(), w, iw),
            r.Top + MulDiv(Top() + Height(), h, ih)};
}

void TGIFSubImage::DrawFrame(TCanvas& canvas, const TRect& rect, bool tile, bool transparent) {
    // Tiling gets the rectangle unscaled because StretchDrawFrame places the copies at natural
    // size and adds the frame's offset itself.
    StretchDrawFrame(canvas, tile ? rect : ScaleFrameRect(rect), tile, transparent);
}

void TGIFSubImage::StretchDrawFrame(TCanvas& canvas, const TRect& rect, bool tile, bool transparent) {
    // HasMask has to run before GetFrameBitmap, as it can replace the bitmap. The order of the
    // tests also avoids building a mask for an opaque draw.
    const bool masked = transparent && fTransparent && HasMask();
    TBitmap* bitmap = GetFrameBitmap();
    if (bitmap == nullptr) return;
    const TBitmap* mask = masked ? fMask.get() : nullptr;
    TBitmap& target = canvas.Bitmap();
    if (tile) {
        // Copies repeat at the image's size, not the frame's: a frame at Left 10 in an image 100
        // wide is drawn at 10, 110, 210 and so on. The minimum of 1 keeps the loops advancing.
        const int32_t stepX = std::max(fImage->Width(), 1), stepY = std::max(fImage->Height(), 1);
        for (int32_t x = rect.Left + Left(); x < rect.Right; x += stepX)
            for (int32_t y = rect.Top + Top(); y < rect.Bottom; y += stepY)
                MaskedStretch(target, {x, y, x + Width(), y + Height()}, *bitmap, mask);
    } else {
        MaskedStretch(target, rect, *bitmap, mask);
    }
}

// ---- the composite bitmap ----

// The logical screen's size comes from the file: a bitmap of it must fit in memory.
void CheckCompositeSize(int32_t width, int32_t height) {
    // Checked at 24 bits per pixel before anything is allocated; a zero side counts as 1.
    if (!IEPictureSizeAcceptable({std::max(width, 1), std::max(height, 1), 24, 1}, -1, 0))
        throw EOutOfMemory("Failed to allocate memory for GIF DIB");
}

// Draws no frame into the new bitmap. A composite that exists already is returned as it is, with
// its content.
TBitmap* TGIFImage::NewCompositeBitmap() {
    if (!fBitmap) {
        CheckCompositeSize(Width(), Height());
        fBitmap = std::make_unique<TBitmap>();
        fBitmap->SetPixelFormat(pf24bit);
        fBitmap->SetSize(Width(), Height());
        fBitmapPalette = GetPalette();
        fBitmap->OnChange = [this](TObject*) { Changed(); };
    }
    return fBitmap.get();
}

TBitmap* TGIFImage::GetCompositeBitmap() {
    if (Empty()) return nullptr;
    if (fBitmap) return fBitmap.get();
    CheckCompositeSize(Width(), Height());
    TGIFSubImage* first = fImages.SubImage(0);
    auto bitmap = std::make_unique<TBitmap>();
    // A first frame that covers the whole logical screen is assigned directly, keeping its own
    // pixel format and palette; otherwise it is drawn at its offset on a 24-bit bitmap.
    if (first->Width() == Width() && first->Height() == Height() && first->GetFrameBitmap() != nullptr) {
        bitmap->Assign(*first->GetFrameBitmap());
        fBitmapPalette = first->GetPalette();
    } else {
        bitmap->SetPixelFormat(pf24bit);
        bitmap->SetSize(Width(), Height());
        fBitmapPalette = GetPalette();
        // Drawn without the mask, so transparent pixels show the colour of their index.
        first->DrawFrame(bitmap->Canvas(), {0, 0, Width(), Height()}, false, false);
    }
    // Attached only after drawing, because MaskedStretch calls Changed on its target and building
    // the composite would otherwise report a change of the image.
    bitmap->OnChange = [this](TObject*) { Changed(); };
    fBitmap = std::move(bitmap);
    return fBitmap.get();
}

void TGIFImage::FreeCompositeBitmap() {
    StopOwnPainter();
    fBitmap.reset();
    fBitmapPalette = nullptr;
}
