/*
 * Scales and turns the current object, one bitmap with its two halves side by side, and draws a
 * preview of the turn. RedefineCurrentObject loads, changes and saves the object, so a second call
 * starts from the first one's result; RenderRedefinePreview changes only its loaded copy.
 */
#include "editing/redefine_object.h"

#include <algorithm>
#include <cstring>

#include "editing/brush_masks.h"
#include "editing/editor_helpers.h"
#include "effects/mypix.h"
#include "platform/arith.h"
#include "platform/vcl_bitmap.h"

void RedefinedHalfSize(int32_t halfWidth, int32_t height, int32_t scale, int32_t& newWidth, int32_t& newHeight) {
    newWidth = std::max(1, Round(static_cast<long double>(halfWidth) * scale / 100));
    // The lower limit matters for thin objects: a 33 x 3 half at 10 % becomes 3 x 1, as 0.3 rounds
    // to 0.
    newHeight = std::max(1, Round(static_cast<long double>(height) * scale / 100));
}

bool RedefineCurrentObject(int32_t scale, int32_t angle) {
    if (scale == 100 && angle == 0) return false;
    if (scale < kMinRedefineScale || scale > kMaxRedefineScale) return false;
    TBitmap object;
    LoadObjectBitmap(&object);
    if (object.Width() < 2 || object.Height() < 1) return false;
    if (scale != 100) {
        int32_t width = 0, height = 0;
        RedefinedHalfSize(object.Width() / 2, object.Height(), scale, width, height);
        ApplyEffectToObjectHalves(object, width, height, static_cast<int32_t>(TObjectResize::Lanczos3), 1);
    }
    if (angle != 0) RotateObjectHalves(object, angle);
    SaveObjectBitmap(object);
    return true;
}

void RenderRedefinePreview(int32_t angle, int32_t panelWidth, int32_t panelHeight, TBitmap& preview) {
    preview.SetPixelFormat(pf24bit);
    preview.SetSize(std::max(0, panelWidth), std::max(0, panelHeight));
    // Painted before the checks below, so that without an object the panel is plain white.
    for (int32_t y = 0; y < preview.Height(); ++y) std::memset(preview.ScanLine(y), 255, 3 * static_cast<size_t>(preview.Width()));
    TBitmap object;
    LoadObjectBitmap(&object);
    if (object.Width() < 2 || object.Height() < 1 || panelWidth < 1 || panelHeight < 1) return;
    ResampleTo(object, 2 * panelWidth, panelHeight, rfNone);
    RotateObjectHalves(object, angle);
    // Measured again because the turn may change the size; a half 140 wide in a panel of 100
    // starts at -20 and stays centred.
    const int32_t half = object.Width() / 2;
    Tmypix().CompositeMaskedPair(preview, object, 0, (panelWidth - half) / 2, (panelHeight - object.Height()) / 2, 0,
                                 TBlendMode::Normal, true);
}
