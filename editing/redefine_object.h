// "Redefine object": the current object scaled in percent and turned by whole degrees, and the
// small preview of the turn. Both halves (colour and mask) always change alike.
#pragma once

#include <cstdint>

class TBitmap;

// The percent range of the scale; 0 % would make an object of no pixels.
constexpr int32_t kMinRedefineScale = 1;
constexpr int32_t kMaxRedefineScale = 300;

// The size of each scaled half: round(w × scale / 100) by round(h × scale / 100), at least 1.
void RedefinedHalfSize(int32_t halfWidth, int32_t height, int32_t scale, int32_t& newWidth, int32_t& newHeight);

// Scales (Lanczos3) and then turns the current object and stores it as the current object.
// False, with the object file untouched, at 100 % and 0 degrees, without an object, or for a
// scale outside kMinRedefineScale .. kMaxRedefineScale.
bool RedefineCurrentObject(int32_t scale, int32_t angle);

// The preview of a turn by angle: the current object squeezed (nearest neighbour) so that each
// half has the panel's size, turned, and drawn through its mask onto a white picture of the
// panel's size, centred.
void RenderRedefinePreview(int32_t angle, int32_t panelWidth, int32_t panelHeight, TBitmap& preview);
