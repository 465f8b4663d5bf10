// Scaling and turning the selection picture: the live preview on the ants (nearest
// neighbour) and the applied result (B-spline), and the "Adapt to Frame" percentages that
// stretch a selection picture to the picture's size.
#pragma once

#include <cstdint>

// The threshold of the transformed selection.
constexpr int32_t kTransformSelectionThreshold = 254;

// The selection picture scaled to width% x height% of its size toward the top-left corner,
// turned by rotation degrees about its centre (without growing, on white), cut or padded
// with white to the background's size. SelectionMask always shows the result; apply also
// stores it as the selection picture. A scale of 0 % gives an empty selection. False, with
// nothing changed, when there is no selection picture.
bool TransformSelection(int32_t widthPercent, int32_t heightPercent, int32_t rotation, bool apply);

// Adapt to Frame: the percentages that stretch a w x h selection picture to the background's
// size, and the slider maxima that make room for them.
struct TAdaptToFrame {
    int32_t WidthPercent = 100, HeightPercent = 100;
    int32_t WidthMax = 300, HeightMax = 300;
    bool operator==(const TAdaptToFrame&) const = default;
};
// False when w or h is not above 0 (nothing changes then).
bool AdaptToFrame(int32_t pictureWidth, int32_t pictureHeight, int32_t w, int32_t h, int32_t widthMax,
                  int32_t heightMax, TAdaptToFrame& result);

// SelectionMask made again from the stored selection picture, as it was before a preview.
void ReloadSelectionMask();
