// Laying a paint mode onto the working picture through a shape mask: a 24-bit picture of
// the working picture's size, black where the shape is absent and white where it covers,
// grey where anti-aliasing or the brush covers partly (only its red byte is read). With
// layer alpha editing the current image layer is made opaque under the shape as well.
#pragma once

#include <cstdint>

#include "editing/paint_modes.h"
#include "platform/geometry.h"

class TBitmap;

// The current image layer: its 32-bit picture (fourth byte 0 opaque, 255 never drawn) and
// its place on the picture. A null bitmap means that no image layer is current.
struct TShapeLayer {
    TBitmap* Bitmap = nullptr;
    TPoint Position;
};

enum class TShapeApplyResult : uint8_t {
    Applied = 0,
    // Texture mode without a texture: nothing was changed (the caller tells the user).
    NoTexture = 1,
};

// Applies paint through mask to picture inside box (left, top, right, bottom inclusive,
// clipped to both pictures). The layer is drawn onto the picture first; with onLayer its
// transparency becomes min(a, 255 - mask) where the selection allows, and the slider no
// longer weakens the paint. Pixels outside the work area (document WorkArea*) or, with an
// active selection, outside the selection keep their old value.
TShapeApplyResult ApplyShapeMaskTo(TBitmap& picture, const TBitmap& mask, const TRect& box, bool onLayer,
                                   const TPaintModeSettings& paint, const TShapeLayer& layer);

// ApplyShapeMaskTo on the document: BackgroundBitmap, with the current image layer
// (LayerCount > 0 and CurrentLayer > 0) loaded from its file and, with onLayer, saved back.
TShapeApplyResult ApplyShapeMask(const TBitmap& mask, const TRect& box, bool onLayer,
                                 const TPaintModeSettings& paint);
