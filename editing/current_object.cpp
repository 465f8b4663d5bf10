/*
 * Moves pixels between the picture and one stored object, which lives in a bitmap file rather than
 * in memory. Copying crops the composed picture to the source rectangle, sets the grey selection
 * mask beside the colours and saves the pair; importing a 32-bit picture ends in the same
 * double-width layout. Making a layer and exporting read that file back, so they work on whatever
 * was copied or imported last. Cutting does not write the object: it only changes the background
 * or the current layer, so the copy has to come first.
 */
#include "editing/current_object.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "editing/composition.h"
#include "editing/document.h"
#include "editing/editor_helpers.h"
#include "editing/image_layers.h"
#include "editing/layer_files.h"
#include "editing/selection.h"
#include "editing/undo_ring.h"
#include "effects/mypix.h"
#include "effects/pixel_access.h"
#include "io/editor/picture_loader.h"
#include "io/editor/picture_saver.h"
#include "shell/services/utility_routines.h"

const char kZeroDimensionText[] = "One dimension of the selection to be copied is zero";
const char kNoObjectText[] = "No Object is available in the clipboard";
const char kNot32BitPngText[] = "This file is not a 32 bit pixel format PNG : Object could not be imported ";

namespace {

// The error_code overload reports a missing or unreachable file as no object instead of throwing.
bool ObjectExists() {
    std::error_code ec;
    return std::filesystem::is_regular_file(ObjectBitmapFileName(), ec);
}

bool AnyLayer() { return LayerCount > 0 || TextLayerCount > 0; }

std::string UpperExt(const std::string& fileName) {
    std::string ext = ExtractFileExt(fileName);
    // toupper is undefined for negative values other than EOF, so the cast protects names with
    // bytes above 127 where char is signed.
    for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return ext;
}

}  // namespace

TObjectRect ObjectSourceRect() {
    TObjectRect r;
    if (SelectionActive) {
        // The result arrives in the shared MaskBounds variables, so this call must precede their
        // use below.
        ComputeMaskBounds(SelectionMask, true);
        // The bounds' right and bottom lie one past the last selected cell.
        r.Left = std::max(MaskBoundsMinX, WorkAreaLeft);
        r.Top = std::max(MaskBoundsMinY, WorkAreaTop);
        // Clipping can leave a zero or negative size when the selection lies outside the work
        // area, so a caller has to test for less than 1. Bounds 40..90 in a work area 0..60 give
        // Left 40 and Width 20.
        r.Width = std::min(MaskBoundsRight, WorkAreaRight) - r.Left;
        r.Height = std::min(MaskBoundsBottom, WorkAreaBottom) - r.Top;
    } else {
        r = {WorkAreaLeft, WorkAreaTop, WorkAreaRight - WorkAreaLeft, WorkAreaBottom - WorkAreaTop};
    }
    return r;
}

bool CopySelectionToObject(TBitmap& colour) {
    const TObjectRect r = ObjectSourceRect();
    if (r.Width < 1 || r.Height < 1) return false;
    Tmypix pix;
    TBitmap object;
    object.SetPixelFormat(pf24bit);
    object.SetSize(r.Width, r.Height);
    const TBitmap& source = ComposedPicture();
    pix.CopyRectClipped(source, object, TRect{0, 0, r.Width, r.Height}, TPoint{r.Left, r.Top});
    // Widening after the copy keeps the colours on the left and makes room for the mask: with a
    // Width of 10 it takes bytes 30 to 59 of each row.
    object.SetWidth(2 * r.Width);
    // Without a selection the mask half is black: the whole rectangle belongs to the object.
    for (int32_t y = 0; y < r.Height; ++y) std::fill_n(object.ScanLine(y) + 3 * r.Width, 3 * r.Width, uint8_t{0});
    if (SelectionActive) {
        TBitmap mask;
        LoadSelectionPicture(SelectionPictureFile(), mask);
        // The object has three bytes per pixel, so the 8-bit mask is expanded first. Copying from
        // the same corner as the colours puts each mask pixel exactly r.Width columns right of its
        // colour.
        pix.Gray8To24(mask);
        pix.CopyRectClipped(mask, object, TRect{r.Width, 0, 2 * r.Width, r.Height}, TPoint{r.Left, r.Top});
    }
    SaveObjectBitmap(object);
    // The file holds both halves; halving the width afterwards leaves the caller the colours
    // alone.
    LoadObjectBitmap(&colour);
    colour.SetWidth(colour.Width() / 2);
    return true;
}

void CutSelection() {
    // Taken before any pixel changes, or undo would bring back the cut picture.
    SaveUndoStep(CurrentLayer);
    const int32_t left = std::max(0, WorkAreaLeft), top = std::max(0, WorkAreaTop);
    if (LayerCount == 0 || CurrentLayer == 0) {
        const int32_t right = std::min(WorkAreaRight, BackgroundBitmap.Width());
        const int32_t bottom = std::min(WorkAreaBottom, BackgroundBitmap.Height());
        TBitmap before;
        if (SelectionActive) before.Assign(BackgroundBitmap);
        for (int32_t y = top; y < bottom; ++y) {
            uint8_t* row = BackgroundBitmap.ScanLine(y);
            for (int32_t x = left; x < right; ++x) {
                const bool selected =
                    !SelectionActive || (x < SelectionMask.Width() && y < SelectionMask.Height() && SelectionMask[x][y]);
                if (selected) std::fill_n(row + 3 * x, 3, uint8_t{255});
            }
        }
        if (SelectionActive) {
            // Soft edges cut partly: the whitened picture is mixed back with the old one.
            TBitmap mask;
            LoadSelectionPicture(SelectionPictureFile(), mask);
            BlendIntoSelection(before, BackgroundBitmap, mask);
        }
        return;
    }
    TBitmap layer;
    LoadLayerBitmap(false, CurrentLayer, layer);
    // The loop writes a fourth byte per pixel, which narrower rows do not have.
    if (layer.PixelFormat() != pf32bit) ConvertPixelFormat(layer, pf32bit);
    TBitmap mask;
    if (SelectionActive) LoadSelectionPicture(SelectionPictureFile(), mask);
    const int32_t lx = LayerX[CurrentLayer], ly = LayerY[CurrentLayer];
    const int32_t right = std::min({WorkAreaRight, lx + layer.Width()});
    const int32_t bottom = std::min({WorkAreaBottom, ly + layer.Height()});
    // Both loops count in picture coordinates and start no earlier than the layer's corner, so y -
    // ly and x - lx cannot go negative.
    for (int32_t y = std::max(top, ly); y < bottom; ++y) {
        uint8_t* row = layer.ScanLine(y - ly);
        for (int32_t x = std::max(left, lx); x < right; ++x) {
            uint8_t& transparency = row[4 * (x - lx) + 3];
            if (!SelectionActive) {
                transparency = 255;
            } else if (x < SelectionMask.Width() && y < SelectionMask.Height() && SelectionMask[x][y] &&
                       x < mask.Width() && y < mask.Height()) {
                // Mask 0 means fully selected, so 255 - mask is the transparency asked for. The
                // larger value wins, so a cut never makes a pixel more opaque: mask 55 gives 200,
                // which replaces a byte of 30 but leaves 230.
                transparency = std::max<uint8_t>(static_cast<uint8_t>(255 - mask.ScanLine(y)[x]), transparency);
            }
        }
    }
    SaveLayerBitmap(CurrentLayer, layer);
}

bool NewLayerFromObject(TObjectLayerSource source, const std::string& name) {
    bool added = false;
    TBitmap object;
    if (ObjectExists()) LoadObjectBitmap(&object);
    // Colours and mask need at least one column each. Without an object file the bitmap stays
    // empty and fails this test.
    if (object.Width() >= 2 && object.Height() >= 1) {
        // A text layer number outside the slots falls through to the plain "newlayer" case instead
        // of indexing the texts.
        if (source == TObjectLayerSource::TextLayer && CurrentTextLayer >= 1 && CurrentTextLayer <= kTextLayerSlots)
            added = AddImageLayer(object, -2, TextLayerText[CurrentTextLayer]);
        else if (source == TObjectLayerSource::FromFile && !name.empty())
            added = AddImageLayer(object, -1, name);
        else
            added = AddImageLayer(object, -1, "newlayer");
    }
    // Either way the move-layer tool is next, ready to place the layer.
    CurrentTool = kMoveLayerTool;
    return added;
}

bool ExportObjectAs32Bit(const std::string& fileName) {
    if (!ObjectExists()) return false;
    const std::string ext = UpperExt(fileName);
    if (ext != ".PNG" && ext != ".BMP") return false;
    TBitmap object;
    LoadObjectBitmap(&object);
    return SaveColorAndMaskAs32Bit(object, fileName).Ok();
}

bool ImportObjectFrom32Bit(const std::string& fileName, bool png) {
    TBitmap picture;
    if (png)
        LoadPngWithAlpha(picture, fileName);
    else
        LoadBitmapAs32Bit(picture, fileName);
    // Leaving before the save keeps the previous object intact when the file is unsuitable.
    if (picture.Width() == 0 || picture.PixelFormat() != pf32bit) return false;
    Tmypix().AppendAlphaAsRightHalf(picture);
    SaveObjectBitmap(picture);
    return true;
}
