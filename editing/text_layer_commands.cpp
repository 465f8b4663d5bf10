/*
 * Turns text layers into pixels, reading every value from slot t of the text-layer tables.
 * Converting renders the text into a double-width picture, colour on the left and coverage on the
 * right, stores it as the current object and has a new image layer made from that object. Merging
 * draws the text over existing pixels instead and then keeps the old ones outside the work area
 * and the selection. The old pixels must therefore be copied, and the undo step taken, before the
 * text is drawn.
 */
#include "editing/text_layer_commands.h"

#include <algorithm>
#include <cstring>

#include "editing/current_object.h"
#include "editing/document.h"
#include "editing/editor_helpers.h"
#include "editing/image_layers.h"
#include "editing/layer_files.h"
#include "editing/selection.h"
#include "editing/undo_ring.h"
#include "effects/mypix.h"
#include "effects/pixel_access.h"
#include "io/picture_size.h"
#include "platform/arith.h"
#include "platform/exception.h"
#include "platform/geometry.h"
#include "platform/vcl_bitmap.h"
#include "platform/vcl_canvas.h"

namespace {

// Slots count from 1. The test against kMaxTextLayers keeps t inside the tables whatever
// TextLayerCount holds.
bool ValidTextLayer(int32_t t) { return t >= 1 && t <= TextLayerCount && t <= kMaxTextLayers; }

// Draws text layer t onto picture at (x, y) with all its values.
void DrawTextLayer(TBitmap& picture, int32_t t, int32_t x, int32_t y, double transparency) {
    PixelLibrary().RenderText(picture, TextAntialias, true, TextLayerText[t], TextLayerFontName[t],
                              TextLayerFontStyle[t], TextLayerColor[t], x, y, TextLayerFontHeight[t],
                              TextLayerFontWidth[t], TextLayerAngle[t], TextLayerWaveAmplitude[t],
                              TextLayerWavePeriod[t], transparency);
}

}  // namespace

void SolidifyTextColour(TBitmap& picture, uint32_t colour) {
    // The loop below writes three bytes per pixel, so other formats are left untouched.
    if (picture.PixelFormat() != pf24bit) return;
    const int32_t w = picture.Width() / 2;
    // The colour has red in its lowest byte while a 24-bit row stores blue first: 0x0000FF, pure
    // red, becomes the bytes 0, 0, 255.
    const uint8_t bgr[3] = {static_cast<uint8_t>((colour >> 16) & 0xFF), static_cast<uint8_t>((colour >> 8) & 0xFF),
                            static_cast<uint8_t>(colour & 0xFF)};
    for (int32_t y = 0; y < picture.Height(); ++y) {
        uint8_t* row = picture.ScanLine(y);
        // Smoothed edges on the left are a mix of the colour and the white paper. Making them
        // solid leaves the softness to the coverage half alone, so no white fringe shows. With w =
        // 10, pixel x = 2 is judged by pixel 12, whose third byte is at 3 * 12 + 2 = 38.
        for (int32_t x = 0; x < w; ++x)
            if (row[3 * (w + x) + 2] != 255) std::memcpy(row + 3 * x, bgr, 3);
    }
}

// Measures the text, bounds the size, renders it twice and joins the halves. t is not checked
// here, so the caller must pass a valid slot.
void BuildTextLayerPicture(int32_t t, TBitmap& picture) {
    // Measured unrotated with the layer's face, size and style.
    TBitmap measure;
    measure.SetPixelFormat(pf24bit);
    TFont font;
    font.Name = TextLayerFontName[t];
    font.Style = TextLayerFontStyle[t];
    font.SetHeight(TextLayerFontHeight[t]);
    PixelLibrary().SetRotatedFont(measure.Canvas(), 0, {TextLayerFontHeight[t], TextLayerFontWidth[t]},
                                  TFontRotation::Upright, font);
    // The values may come from a project file: the sizes are summed in 64 bits and checked
    // before anything of that size is made.
    const int64_t wave = 2 * int64_t{TextLayerWaveAmplitude[t]};
    // The wave can swing to both sides, hence twice its amplitude. A measured width of 100 with
    // amplitude 5 gives 100 + 10 + 4 = 114; a text height of 50 gives 57 + 10 + 4 = 71.
    int64_t wide = int64_t{measure.Canvas().TextWidth(TextLayerText[t] + " ")} + wave + 4;
    int64_t high = int64_t{Round(measure.Canvas().TextHeight(TextLayerText[t]) * 1.14L)} + wave + 4;
    // Tests the doubled width because the finished picture holds two halves. The exception leaves
    // this function before picture is touched.
    const auto refuseUnlessFits = [](int64_t width, int64_t height) {
        if (!IEPictureSizeAcceptable({2 * std::max<int64_t>(width, 1), std::max<int64_t>(height, 1), 24}, -1, 0))
            throw EOutOfMemory("The text is too large to be drawn");
    };
    // This must come before the casts to 32 bits below, which would cut off a larger value.
    refuseUnlessFits(wide, high);
    if (TextLayerAngle[t] != 0) {
        const TRotatedBounds box =
            PixelLibrary().CalcRotatedBounds(TextLayerAngle[t], static_cast<int32_t>(wide), static_cast<int32_t>(high));
        wide = box.NewWidth;
        high = box.NewHeight;
        // Turning can enlarge the box, as when a 200 x 20 strip turned by an eighth of a circle
        // needs about 156 x 156, so the new size is tested again.
        refuseUnlessFits(wide, high);
    }
    // At least one pixel each way, so that both halves exist even for an empty box.
    const int32_t w = static_cast<int32_t>(std::max<int64_t>(wide, 1));
    const int32_t h = static_cast<int32_t>(std::max<int64_t>(high, 1));
    picture.SetPixelFormat(pf24bit);
    picture.SetSize(2 * w, h);
    // Two halves of three bytes per pixel make 6 * w bytes a row.
    for (int32_t y = 0; y < h; ++y) std::memset(picture.ScanLine(y), 255, 6 * static_cast<size_t>(w));
    // The text in its colour on the left, in black on the right: the right half is then the
    // coverage. Each drawing stays within its own half.
    TBitmap half;
    // The first pass goes to the left half, the second to byte offset 3 * w. Both pass a
    // transparency of 0.0, so the layer's own transparency is not drawn into the picture.
    for (const bool coverage : {false, true}) {
        half.SetPixelFormat(pf24bit);
        half.SetSize(w, h);
        // Paper is made white again for each pass; otherwise the coloured text of the first would
        // show up as coverage in the second.
        for (int32_t y = 0; y < h; ++y) std::memset(half.ScanLine(y), 255, 3 * static_cast<size_t>(w));
        PixelLibrary().RenderText(half, TextAntialias, true, TextLayerText[t], TextLayerFontName[t],
                                  TextLayerFontStyle[t], coverage ? 0 : TextLayerColor[t], 0, 0,
                                  TextLayerFontHeight[t], TextLayerFontWidth[t], TextLayerAngle[t],
                                  TextLayerWaveAmplitude[t], TextLayerWavePeriod[t], 0.0);
        for (int32_t y = 0; y < h; ++y)
            std::memcpy(picture.ScanLine(y) + (coverage ? 3 * static_cast<size_t>(w) : 0), half.ScanLine(y),
                        3 * static_cast<size_t>(w));
    }
    // Runs last because it reads the finished coverage half to decide which left pixels to fill.
    SolidifyTextColour(picture, TextLayerColor[t]);
}

bool ConvertTextLayerToImageLayer(int32_t t) {
    if (!ValidTextLayer(t)) return false;
    TBitmap picture;
    BuildTextLayerPicture(t, picture);
    SaveObjectBitmap(picture);
    TextLayerVisible[t] = false;
    SetLayerCacheState(false, -2, -2);
    if (LayerHooks.TextLayersChanged) LayerHooks.TextLayersChanged();
    // Remembered because CurrentTextLayer is only lent to the call below; once it returns, the
    // former text layer is current again.
    const int32_t current = CurrentTextLayer;
    CurrentTextLayer = t;  // the new layer takes this text layer's place and text
    const bool added = NewLayerFromObject(TObjectLayerSource::TextLayer, "");
    CurrentTextLayer = current;
    return added;
}

bool MergeTextLayerIntoCurrentLayer(int32_t t) {
    if (!ValidTextLayer(t)) return false;
    // The table holds percent and the renderer takes a fraction: 25 becomes 0.25.
    const double transparency = TextLayerTransparency[t] / 100.0;
    // Image layers count from 1, so a CurrentLayer outside 1..LayerCount means the background,
    // which the undo step knows as 0.
    const bool onBackground = LayerCount == 0 || CurrentLayer <= 0 || CurrentLayer > LayerCount;
    SaveUndoStep(onBackground ? 0 : CurrentLayer);
    const TRect area{WorkAreaLeft, WorkAreaTop, WorkAreaRight, WorkAreaBottom};
    if (onBackground) {
        // The text goes straight onto the background, so this copy is the source for putting back
        // pixels outside the work area and the selection.
        TBitmap before;
        CopyBitmapInto(BackgroundBitmap, before);
        ConvertPixelFormat(before, pf24bit);
        DrawTextLayer(BackgroundBitmap, t, TextLayerX[t], TextLayerY[t], transparency);
        const bool wholePicture = area.Left <= 0 && area.Top <= 0 && area.Right >= BackgroundBitmap.Width() &&
                                  area.Bottom >= BackgroundBitmap.Height();
        // Skipped when the work area covers the whole picture, as there is then nothing outside it
        // to restore.
        if (!wholePicture) PixelLibrary().CopyOutsideRect(BackgroundBitmap, before, area);
        if (SelectionActive) RestoreOutsideMask(SelectionMask, before, BackgroundBitmap);
        BackgroundBitmap.Changed();
        SetLayerCacheState(false, 0, 0);
        return true;
    }
    const int32_t i = CurrentLayer;
    TBitmap loaded;
    LoadLayerBitmap(true, i, loaded);
    if (loaded.PixelFormat() != pf24bit) return false;
    // A layer picture is twice as wide as the layer: 800 pixels stand for a layer 400 wide.
    const int32_t lw = loaded.Width() / 2, lh = loaded.Height();
    TBitmap work;
    CopyBitmapInto(loaded, work);
    // Text positions are relative to the whole picture, so the layer's corner is taken off: text
    // at X = 120 on a layer at X = 100 is drawn at 20. The text may spill into the right half of
    // work, which does no harm because only left-half pixels are copied back.
    DrawTextLayer(work, t, TextLayerX[t] - LayerX[i], TextLayerY[t] - LayerY[i], transparency);
    TBitmap mask;
    if (SelectionActive) LoadSelectionPicture(SelectionPictureFile(), mask);
    // Only the colours change, inside the work area and (softly) inside the selection.
    const int32_t lx = LayerX[i], ly = LayerY[i];
    // The overlap of layer and work area, with bottom and right exclusive. Without an overlap the
    // loops do not run and the layer is saved with its old colours.
    const int32_t top = std::max(ly, area.Top), bottom = std::min(ly + lh, area.Bottom);
    const int32_t left = std::max(lx, area.Left), right = std::min(lx + lw, area.Right);
    for (int32_t y = top; y < bottom; ++y) {
        uint8_t* old = loaded.ScanLine(y - ly);
        const uint8_t* now = work.ScanLine(y - ly);
        const bool maskRow = SelectionActive && y >= 0 && y < mask.Height();
        for (int32_t x = left; x < right; ++x) {
            const size_t at = 3 * static_cast<size_t>(x - lx);
            if (!SelectionActive) {
                std::memcpy(old + at, now + at, 3);
                continue;
            }
            // Outside the selection picture nothing is selected.
            const int32_t m = maskRow && x >= 0 && x < mask.Width() ? mask.ScanLine(y)[x] : 255;
            // The mask weighs the old colour: 0 takes the new one, 255 keeps the old. With m = 51,
            // new 200 and old 100 the result is (204 * 200 + 51 * 100) / 255 = 180.
            for (int32_t c = 0; c < 3; ++c) old[at + c] = static_cast<uint8_t>(((255 - m) * now[at + c] + m * old[at + c]) / 255);
        }
    }
    SetLayerCacheState(false, i, i);
    SaveLayerBitmap(i, loaded);
    return true;
}
