// The side panel's Object page shows the current object: its colour half fitted into the
// page's frame, and its mask half at the same size under it.
#pragma once

#include <cstdint>

#include "platform/colors.h"
#include "platform/vcl_bitmap.h"

// The picture of the Object page for an object bitmap (colours left, mask as grey right):
// the colour half shrunk to fit frameWidth x frameHeight less a margin of 2 on each side
// (never enlarged), then a gap of 4 rows of background, then the mask half scaled
// bilinearly to the colour half's size, into preview (24-bit; empty for an object without a
// colour half).
void CurrentObjectPreview(const TBitmap& object, int32_t frameWidth, int32_t frameHeight, TColor background,
                          TBitmap& preview);
