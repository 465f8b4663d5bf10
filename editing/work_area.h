// The work area's rectangles: where each "Work Area" command puts it in a picture of
// W x H, as plain rectangles (left and top inclusive, right and bottom exclusive). Nothing
// here is clipped to the picture except by ClipWorkArea, which every command ends with.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/geometry.h"

// The picture's width and height, so that a swapped pair does not compile.
struct TPictureSize {
    int32_t Width = 0;
    int32_t Height = 0;
};

enum class TWorkAreaSide { Left, Right, Top, Bottom };

// The rectangle clipped to the picture; none when nothing of it is left (it would be empty
// or inside out), so the work area stays as it was.
std::optional<TRect> ClipWorkArea(const TRect& area, TPictureSize picture);

// Same size, centred horizontally and/or vertically (halves cut toward zero).
TRect CenterWorkArea(const TRect& area, TPictureSize picture, bool horizontally, bool vertically);
// Same size, against one side of the picture.
TRect AlignWorkArea(const TRect& area, TPictureSize picture, TWorkAreaSide side);
// The asked size around the old centre.
TRect WorkAreaOfSize(const TRect& area, int32_t width, int32_t height);
// Every side moved out by dx and dy (in for negative amounts).
TRect GrowWorkArea(const TRect& area, int32_t dx, int32_t dy);
// A square of the shorter side: at the same corner when the area spans neither the whole
// width nor the whole height, else centred in the picture.
TRect SquareWorkArea(const TRect& area, TPictureSize picture);
// The proportions r (or 1 / r) in the area's own orientation: landscape areas keep their
// width, portrait and square ones their height, within the picture's bottom or right edge.
TRect WorkAreaOfRatio(const TRect& area, TPictureSize picture, float r);
// The proportions q = width / height at the same corner: wider ones keep the width.
TRect WorkAreaOfProportion(const TRect& area, double q);

// The part of a layer at layerPos of layerSize that cropping it to the work area keeps, in
// the layer's own pixels; none when the work area misses the layer.
std::optional<TRect> LayerCropRectangle(const TRect& workArea, TPoint layerPos, TPictureSize layerSize);

// Whether the work area is the whole picture.
bool WorkAreaIsWholePicture(const TRect& area, TPictureSize picture);
