// The "Text Layer" commands that turn a text layer into pixels: converting it into an image
// layer of its own, and merging it into the current image layer or the background.
#pragma once

#include <cstdint>

class TBitmap;

// The text layer t drawn as the split form of an image layer: 2W x H, the left half solid in
// the layer's colour, the right half the text's coverage as grey (0 where the text is fully
// there, 255 where it is not). W and H hold the text, its wave and a margin of 4, turned by
// the layer's angle when it has one.
void BuildTextLayerPicture(int32_t t, TBitmap& picture);
// Step 3 of that picture: the text is drawn in colour on the left half and in black on the
// right; every left pixel whose right partner is not pure white takes colour exactly.
void SolidifyTextColour(TBitmap& picture, uint32_t colour);
// "Convert to Image Layer": the picture of text layer t becomes the current object and then
// a new image layer named after the text at the text's place; the text layer is hidden.
// False when t is no text layer or the layer could not be added.
bool ConvertTextLayerToImageLayer(int32_t t);
// "Merge with Current Image Layer": an undo step, then text layer t is drawn into the
// current image layer's colours (its transparency stays), or into the background while the
// background is current, inside the work area and the selection only. The text layer stays.
// False when nothing was written.
bool MergeTextLayerIntoCurrentLayer(int32_t t);
