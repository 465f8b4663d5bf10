/*
 * Changes the target's pixels under one brush dab, and separately mixes a quick view of a layer
 * stroke. PaintDab builds a short-lived painter that clips the dab box to the target, prepares
 * what the paint mode needs, then goes through the rows. For each pixel a gate combines selection,
 * density, brush mask and pattern into one level, or rejects it; the tool's row method uses that
 * level to weigh new colour against old. Mask and row lookups start from picture coordinates, with
 * the layer's corner subtracted only to reach target pixels. The restore table must be filled
 * beforehand by the caller, as the painter only reads it.
 */
#include "editing/dab_painter.h"

#include <algorithm>
#include <cmath>

#include "editing/brush_random.h"
#include "editing/canvas_gestures.h"
#include "editing/document.h"
#include "editing/retouch_mixers.h"
#include "effects/mypix.h"
#include "platform/arith.h"
#include "platform/vcl_bitmap.h"

// The amount subtracted from the old byte i shrinks along a power curve as the mask level j rises.
// For i = 100 and j = 128, s is 0.498 and e is 1.735, so about 30 is taken off and the entry is
// 70. Level 0 subtracts all of i, level 255 nothing.
void FillRestoreTable(TRestoreTable& table) {
    for (int32_t i = 0; i < 256; ++i) {
        // Single precision on purpose: the table's soft curve is defined by these values.
        const float e = 1.2f + std::sqrt(static_cast<float>(i) / 350.0f);
        for (int32_t j = 0; j < 256; ++j) {
            const float s = static_cast<float>(255 - j) / 255.0f;
            const float kept = static_cast<float>(i) * std::pow(s, e);
            table[i][j] = static_cast<uint8_t>(std::max(0, i - Round(kept)));
        }
    }
}

namespace {

struct TKernelRow {
    int32_t mode;
    TRetouchKernel kernel;
};

// In every row the weights add up to the divisor, so an evenly coloured area keeps its colour:
// "Sharpen" has 16 - 8 = 8 over 8, the emboss kernels 1 over 1. A changed weight needs a matching
// divisor, or the brush brightens or darkens.
constexpr TKernelRow kKernels[] = {
    {15, {{-1, -1, -1, -1, 16, -1, -1, -1, -1}, 8}},  // "Sharpen"
    {16, {{1, 1, 1, 1, 0, 1, 1, 1, 1}, 8}},           // "Blur"
    {17, {{-1, -1, -1, 0, 1, 0, 1, 1, 1}, 1}},        // "Emboss Up"
    {18, {{1, 1, 1, 0, 1, 0, -1, -1, -1}, 1}},        // "Emboss Down"
    {19, {{-1, 0, 1, -1, 1, 1, -1, 0, 1}, 1}},        // "Emboss Left"
    {20, {{1, 0, -1, 1, 1, -1, 1, 0, -1}, 1}},        // "Emboss Right"
};

// x mod n for the tiled pattern and texture, never negative.
int32_t Wrap(int32_t x, int32_t n) {
    // The remainder takes the sign of x, so -3 % 10 is -3 and becomes 7. n must not be zero; the
    // callers test the tile size first.
    const int32_t m = x % n;
    return m < 0 ? m + n : m;
}

// The mask level of the pixel after the gate; -1 when the pixel is skipped.
class TGate {
public:
    // Only references are kept, so the stroke and the dab must outlive the gate.
    TGate(const TDabStroke& stroke, const TDabBox& dab) : fS(stroke), fD(dab) {}

    // The mask row of picture row y; none when the mask has no such row.
    void BeginRow(int32_t y) {
        // DabTop reads mask row DabMaskOffsetY, so a box clipped at the picture's edge still meets
        // the right part of the brush: with DabTop 20 and offset 5, picture row 22 reads mask row
        // 7.
        const int32_t row = y + fD.DabMaskOffsetY - fD.DabTop;
        const TBrushShapeArray& mask = *fS.Mask;
        fMaskRow = row >= 0 && static_cast<size_t>(row) < mask.size() ? &mask[static_cast<size_t>(row)] : nullptr;
    }

    // Relies on BeginRow having been called for the same y. The order of the tests matters with
    // density on: a random number is drawn for each pixel that passes the selection, even one
    // outside the mask, so moving a test changes which pixels the later numbers fall on.
    int32_t Level(int32_t x, int32_t y) const {
        if (fS.SelectionActive) {
            const TMaskArray* sel = fS.SelectionMask;
            // An active selection without a mask rejects every pixel rather than letting all
            // through.
            if (!sel || x < 0 || y < 0 || x >= sel->Width() || y >= sel->Height() || (*sel)[x][y] == 0) return -1;
        }
        if (fS.DensityOn && BrushRandom() > fS.BrushDensity) return -1;
        const int32_t col = x + fD.DabMaskOffsetX - fD.DabLeft;
        if (!fMaskRow || col < 0 || static_cast<size_t>(col) >= fMaskRow->size()) return -1;
        int32_t b = (*fMaskRow)[static_cast<size_t>(col)] & 0xFF;
        // Erase/restore does not skip a full level: its formulas keep the byte there.
        if (fS.Tool != kToolEraseLayer && b >= 255) return -1;
        if (fS.UsePattern && fS.PatternMask && fS.PatternWidth > 0 && fS.PatternHeight > 0) {
            // The pattern is indexed column first, unlike the brush mask, which is row first.
            const TBrushShapeArray& pattern = *fS.PatternMask;
            const auto px = static_cast<size_t>(Wrap(x, fS.PatternWidth));
            const auto py = static_cast<size_t>(Wrap(y, fS.PatternHeight));
            if (px < pattern.size() && py < pattern[px].size()) {
                const int32_t t = pattern[px][py] & 0xFF;
                // The pattern moves the level towards 255, that is, towards less paint. Level 100
                // with t = 128 gives 155 * 128 / 255 = 77, plus 100, so 177; t = 0 changes
                // nothing.
                b = std::min(255, (255 - b) * t / 255 + b);
            }
        }
        return b;
    }

private:
    const TDabStroke& fS;
    const TDabBox& fD;
    const std::vector<int32_t>* fMaskRow = nullptr;
};

uint8_t ToByte(int32_t v) { return static_cast<uint8_t>(ClampTo(v, 0, 255)); }

// ((orig - mixed) * b + mixed * 255) div 255: the mask level keeps that much of the original.
uint8_t MixByLevel(int32_t orig, int32_t mixed, int32_t b) { return ToByte(((orig - mixed) * b + mixed * 255) / 255); }

// Does nothing unless the stroke edits opacity, the pixels have a fourth byte and a table is set,
// so the row methods can call it unconditionally.
void RestoreAlpha(const TDabStroke& s, uint8_t* p, int32_t b) {
    if (s.LayerAlphaEditing && s.BytesPerPixel == 4 && s.RestoreTable) p[3] = (*s.RestoreTable)[p[3]][b];
}

void BlendInto(TBlendMode mode, int32_t b, int32_t blendR, int32_t blendG, int32_t blendB, uint8_t* p) {
    int32_t r = 0, g = 0, bl = 0;
    // Dividing by 2.55 turns the level 0..255 into a transparency of 0..100 percent: 128 becomes
    // 50. Pixels are stored blue first, hence the reversed indexes.
    PixelLibrary().BlendPixel(mode, Round(b / 2.55L), blendR, blendG, blendB, p[2], p[1], p[0], r, g, bl);
    p[0] = ToByte(bl);
    p[1] = ToByte(g);
    p[2] = ToByte(r);
}

// Null stands for a position outside the bitmap or no bitmap at all, and callers skip such pixels.
// Any format other than 32-bit is read as three bytes per pixel.
const uint8_t* SourcePixel(const TBitmap* bitmap, int32_t x, int32_t y) {
    if (!bitmap || x < 0 || y < 0 || x >= bitmap->Width() || y >= bitmap->Height()) return nullptr;
    const int32_t bpp = bitmap->PixelFormat() == pf32bit ? 4 : 3;
    return bitmap->ScanLine(y) + static_cast<ptrdiff_t>(x) * bpp;
}

class TDabPainter {
public:
    TDabPainter(const TDabStroke& stroke, const TDabBox& dab) : s(stroke), d(dab), gate(stroke, dab) {}

    void Run() {
        if (!s.Mask || d.DabRight < d.DabLeft || d.DabBottom < d.DabTop) return;
        // The box as the target can hold it; the mask is still read relative to the dab box.
        x0 = std::max(d.DabLeft, s.LayerLeft);
        // Both ends are inclusive, hence the - 1: a target at LayerLeft 10 and 50 wide ends at
        // column 59, even if the dab reaches 70.
        x1 = std::min(d.DabRight, s.LayerLeft + s.TargetWidth - 1);
        const int32_t y0 = std::max(d.DabTop, s.LayerTop);
        const int32_t y1 = std::min(d.DabBottom, s.LayerTop + s.TargetHeight - 1);
        if (x1 < x0 || y1 < y0 || static_cast<int32_t>(s.TargetRows.size()) < s.TargetHeight) return;
        // The kernel result has to be ready before the first row reads it; if it cannot be made,
        // the dab paints nothing.
        if (s.Tool == kToolPaintBrush && RetouchConvolvesIn(s.PaintMode) && !Convolve()) return;
        if (s.Tool == kToolPaintBrush && s.PaintMode == 0) PrepareColourLevels();
        for (int32_t y = y0; y <= y1; ++y) {
            uint8_t* row = s.TargetRows[static_cast<size_t>(y - s.LayerTop)];
            gate.BeginRow(y);
            switch (s.Tool) {
                case kToolEraseLayer: EraseRow(row, y); break;
                case kToolPaintBrush: PaintRow(row, y); break;
                case kToolHistoryBrush: HistoryRow(row, y); break;
                case kToolClone: CloneRow(row, y); break;
                default: return;
            }
        }
    }

private:
    // x is a picture column and must already lie within x0..x1, since nothing is checked here.
    uint8_t* Pixel(uint8_t* row, int32_t x) const {
        return row + static_cast<ptrdiff_t>(x - s.LayerLeft) * s.BytesPerPixel;
    }

    void EraseRow(uint8_t* row, int32_t y) {
        // Three-byte pixels have no transparency to erase or restore.
        if (s.BytesPerPixel != 4) return;
        for (int32_t x = x0; x <= x1; ++x) {
            const int32_t b = gate.Level(x, y);
            if (b < 0) continue;
            uint8_t* p = Pixel(row, x);
            // Erasing moves the byte towards 255 by the share the mask lets through. A byte of 55
            // at level 100 becomes 255 - 200 * 100 / 255 = 177; level 0 gives 255 and level 255
            // leaves it at 55.
            if (s.EraseLayerMode)
                p[3] = ToByte(255 + (p[3] - 255) * b / 255);  // div truncates toward zero
            else if (s.RestoreTable)
                p[3] = (*s.RestoreTable)[p[3]][b];
        }
    }

    // The colour mode's level after the intensity and its transparency, by mask level, once
    // per dab rather than per pixel.
    void PrepareColourLevels() {
        const long double intensity = s.BrushIntensity;
        for (int32_t b = 0; b < 256; ++b) {
            // Lower intensity pulls each level towards 255, no paint. Intensity 0.4 at level 100
            // gives 153 + 40 = 193, which the next table holds as 76 percent. The clamp keeps an
            // intensity outside 0..1 from wrapping in the byte.
            const int32_t level = ClampTo(Round((1 - intensity) * 255 + b * intensity), 0, 255);
            colourLevel[static_cast<size_t>(b)] = static_cast<uint8_t>(level);
            colourTransparency[static_cast<size_t>(b)] = static_cast<uint8_t>(Round(level / 2.55L));
        }
    }

    void PaintRow(uint8_t* row, int32_t y) {
        const int32_t mode = s.PaintMode;
        // A TColor holds red in its lowest byte, the reverse of the pixel order in the rows.
        const int32_t red = s.CurrentColor & 0xFF, green = (s.CurrentColor >> 8) & 0xFF,
                      blue = (s.CurrentColor >> 16) & 0xFF;
        const Tmypix& pix = PixelLibrary();
        for (int32_t x = x0; x <= x1; ++x) {
            int32_t b = gate.Level(x, y);
            if (b < 0) continue;
            uint8_t* p = Pixel(row, x);
            if (mode == 0) {
                const auto level = static_cast<size_t>(b);
                // From here b includes the intensity, so a weaker brush also restores less
                // opacity.
                b = colourLevel[level];
                RestoreAlpha(s, p, b);
                const int32_t t = colourTransparency[level];
                if (s.ColorBlendMode == TBlendMode::Normal) {
                    // Normal takes the colour, so only the opacity mix is left.
                    p[0] = ToByte(MixOpacity(t, blue, p[0]));
                    p[1] = ToByte(MixOpacity(t, green, p[1]));
                    p[2] = ToByte(MixOpacity(t, red, p[2]));
                    continue;
                }
                int32_t r = 0, g = 0, bl = 0;
                pix.BlendPixel(s.ColorBlendMode, t, red, green, blue, p[2], p[1], p[0], r, g, bl);
                p[0] = ToByte(bl);
                p[1] = ToByte(g);
                p[2] = ToByte(r);
            } else if (RetouchConvolvesIn(mode)) {
                // The kernel output is laid out like the target, so it is read relative to the
                // layer's corner.
                const uint8_t* k = SourcePixel(s.BrushSourceBitmap, x - s.LayerLeft, y - s.LayerTop);
                if (!k) continue;
                for (int c = 0; c < 3; ++c) p[c] = MixByLevel(p[c], k[c], b);
            } else {
                MixPixel(p, x, y, b);
            }
        }
    }

    // Texture painting and the retouch kinds that mix the pixel with an operand.
    void MixPixel(uint8_t* p, int32_t x, int32_t y, int32_t b) {
        const int32_t mode = s.PaintMode;
        int32_t opR = 0, opG = 0, opB = 0;
        if (mode == 1) {
            // Also keeps Wrap from dividing by zero.
            if (s.TextureWidth <= 0 || s.TextureHeight <= 0) return;
            const uint8_t* t = SourcePixel(s.BrushAuxBitmap, Wrap(x, s.TextureWidth), Wrap(y, s.TextureHeight));
            if (!t) return;
            opR = t[2];
            opG = t[1];
            opB = t[0];
        }
        RestoreAlpha(s, p, b);
        // The mixers overwrite r, g and bl, so the old colour is kept for the final mix by mask
        // level.
        const int32_t origR = p[2], origG = p[1], origB = p[0];
        int32_t r = origR, g = origG, bl = origB;
        if (mode != 1) {
            // Without a texture the pixel is its own operand.
            opR = origR;
            opG = origG;
            opB = origB;
        }
        if (mode == 2) {
            ColorizeByLuminance(s.EyeColor & 0xFF, (s.EyeColor >> 8) & 0xFF, (s.EyeColor >> 16) & 0xFF, r, g, bl);
        } else {
            const int32_t slot = MixerSlotForPaintMode(mode);
            // A mode without a mixer leaves the colour bytes as they are.
            if (slot < 0) return;
            // For a texture the mask level enters the mixer amount as well as the final mix; other
            // modes pass the slider value unchanged.
            const double amount = mode == 1 ? TextureMixerAmount(b, ClampedRound(s.BrushIntensity, -100000, 100000))
                                            : s.BrushIntensity;
            Ops_BlendModes[static_cast<size_t>(slot)](r, g, bl, opR, opG, opB, amount, s.PaintColorSaturation,
                                                      s.PaintColorHue, s.PaintColorLightness);
        }
        // The mask level is the old colour's share: old 200, mixed 100 and level 51 give (100 * 51
        // + 25500) / 255 = 120.
        p[2] = MixByLevel(origR, r, b);
        p[1] = MixByLevel(origG, g, b);
        p[0] = MixByLevel(origB, bl, b);
    }

    void HistoryRow(uint8_t* row, int32_t y) {
        for (int32_t x = x0; x <= x1; ++x) {
            const int32_t b = gate.Level(x, y);
            if (b < 0) continue;
            const uint8_t* src = SourcePixel(s.BrushSourceBitmap, x - s.LayerLeft, y - s.LayerTop);
            if (!src) continue;
            uint8_t* p = Pixel(row, x);
            RestoreAlpha(s, p, b);
            // Level 0 copies the history pixel, and higher levels keep more of the present one.
            for (int c = 0; c < 3; ++c) p[c] = ToByte(((255 - b) * src[c] + b * p[c]) / 255);
        }
    }

    void CloneRow(uint8_t* row, int32_t y) {
        const TBitmap* source = s.BrushSourceBitmap;
        if (!source) return;
        // Source and anchor give a fixed offset for the stroke: with CloneSourceY 300 and
        // CloneAnchorY 100, row 120 reads source row 320.
        const int32_t sy = s.CloneSourceY - s.CloneAnchorY + y;
        if (sy < 0 || sy >= source->Height()) return;  // before any other test
        for (int32_t x = x0; x <= x1; ++x) {
            const int32_t sx = s.CloneSourceX - s.CloneAnchorX + x;
            const uint8_t* src = SourcePixel(source, sx, sy);
            if (!src) continue;  // before the selection test
            // Pixels without a source never reach the gate and so draw no random number; asking
            // the gate earlier would shift the density pattern.
            const int32_t b = gate.Level(x, y);
            if (b < 0) continue;
            uint8_t* p = Pixel(row, x);
            RestoreAlpha(s, p, b);
            if (s.CloneBlendMode == TBlendMode::Normal) {
                for (int c = 0; c < 3; ++c) p[c] = MixByLevel(p[c], src[c], b);
            } else {
                BlendInto(s.CloneBlendMode, b, src[2], src[1], src[0], p);
            }
        }
    }

    // The kernel result around the dab, from the stroke-start copy, so dabs never compound.
    bool Convolve() {
        TRetouchKernel kernel;
        if (!RetouchKernelFor(s.PaintMode, kernel) || !s.BrushSourceBitmap || !s.BrushAuxBitmap) return false;
        // WorkArea excludes its right and bottom edges, while clip names the last column and row:
        // Right 640 becomes 639.
        const TRect clip{s.WorkArea.Left, s.WorkArea.Top, s.WorkArea.Right - 1, s.WorkArea.Bottom - 1};
        PixelLibrary().ConvolveBrushArea(*s.BrushSourceBitmap, *s.BrushAuxBitmap, clip,
                                         std::span<const int32_t, 9>(kernel.Weights), kernel.Divisor, 0,
                                         TPoint{d.DabX - s.LayerLeft, d.DabY - s.LayerTop}, s.Radius);
        return true;
    }

    const TDabStroke& s;
    const TDabBox& d;
    TGate gate;
    // Set by Run and read by the row methods; the initial values describe an empty range.
    int32_t x0 = 0, x1 = -1;
    std::array<uint8_t, 256> colourLevel{}, colourTransparency{};
};

}  // namespace

// On false the caller's kernel is left untouched.
bool RetouchKernelFor(int32_t paintMode, TRetouchKernel& kernel) {
    for (const TKernelRow& row : kKernels)
        if (row.mode == paintMode) {
            kernel = row.kernel;
            return true;
        }
    return false;
}

// The painter lives for one dab, so its level tables are rebuilt each time and nothing carries
// over between dabs except the stroke's own bitmaps and rows.
void PaintDab(const TDabStroke& stroke, const TDabBox& dab) { TDabPainter(stroke, dab).Run(); }

void PreviewLayerStroke(const TRect& rect, std::span<const int32_t> pictureX, std::span<const int32_t> pictureY,
                        TBitmap& view, const TBitmap& background, const TBitmap& layer, int32_t layerLeft,
                        int32_t layerTop, int32_t layerTransparencyPercent) {
    const long double t = layerTransparencyPercent / 100.0L;
    for (int32_t sy = rect.Top; sy <= rect.Bottom; ++sy) {
        const auto iy = static_cast<size_t>(sy - rect.Top);
        // The span may be shorter than rect; rows without a picture coordinate are skipped.
        if (sy < 0 || sy >= view.Height() || iy >= pictureY.size()) continue;
        const int32_t py = pictureY[iy];
        const int32_t ly = py - layerTop;
        if (ly < 0 || ly >= layer.Height() || py < 0 || py >= background.Height()) continue;
        uint8_t* out = view.ScanLine(sy);
        const uint8_t* lrow = layer.ScanLine(ly);
        const uint8_t* brow = background.ScanLine(py);
        for (int32_t sx = rect.Left; sx <= rect.Right; ++sx) {
            const auto ix = static_cast<size_t>(sx - rect.Left);
            if (sx < 0 || sx >= view.Width() || ix >= pictureX.size()) continue;
            const int32_t lx = pictureX[ix] - layerLeft;
            const int32_t bx = layerLeft + lx;
            if (lx < 0 || lx >= layer.Width() || bx < 0 || bx >= background.Width()) continue;
            const uint8_t* lp = lrow + static_cast<ptrdiff_t>(lx) * 4;
            const uint8_t* bp = brow + static_cast<ptrdiff_t>(bx) * 3;
            // k is the background's share. With t = 0.2 and a transparency byte of 102 it is 0.8 *
            // 0.4 + 0.2 = 0.52, so layer 100 over background 200 shows 48 + 104 = 152. The cap
            // guards against rounding just above 1.
            const long double k = std::min(1.0L, (1 - t) * lp[3] / 255 + t);
            uint8_t* vp = out + static_cast<ptrdiff_t>(sx) * 3;
            for (int c = 0; c < 3; ++c) vp[c] = ToByte(Round((1 - k) * lp[c] + k * bp[c]));
        }
    }
}
