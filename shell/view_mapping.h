// The canvas's view state and the conversions between view, picture and layer coordinates
// that every tool, overlay and redraw step uses. The layout pass of the canvas sets the
// state; the conversions only read it.
#pragma once

#include <cstdint>

#include "platform/colors.h"
#include "platform/geometry.h"
#include "shell/editor_state.h"  // ScrollX, ScrollY, RedrawSuppressed, the grid

class TBitmap;

// ---- view state ----
// Per axis: 0 the picture fits and sits at the picture offset, 1 it is scrolled and the
// scroll position is the picture coordinate at the view's left (top) edge.
extern uint8_t ViewModeX, ViewModeY;
extern int32_t PictureOffsetX, PictureOffsetY;
// The part of the view the picture covers, in view pixels, right and bottom inclusive.
extern TRect VisibleRect;
extern int32_t VisibleRectWidth, VisibleRectHeight;
// How many picture pixels the view shows on each axis.
extern int32_t VisiblePictureWidth, VisiblePictureHeight;
extern bool PictureCentered;  // Options_Layout/Picture_Centered
extern bool SmoothZoom;       // Options_Layout/Smoothed_Zoom
extern float MaxZoom;
constexpr float MinZoom = 0.05f;
// Grid, guides or the work-area frame were drawn by the last overlay.
extern bool OverlayActive;
extern TColor GuideColor;
// Size of the current text layer's box, measured when its frame is drawn.
extern int32_t TextFrameWidth, TextFrameHeight;

// ---- conversions ----
// Carried out in extended precision and stored in single precision; Round takes halves to
// the even neighbour.
float ScreenToImageX(float x);
float ScreenToImageY(float y);
float ImageToScreenX(float x);
float ImageToScreenY(float y);
int32_t ScreenToImageXRound(float x);
int32_t ScreenToImageYRound(float y);
int32_t ImageToScreenXRound(float x);
int32_t ImageToScreenYRound(float y);
// The layer routines take the layer's left (top) edge in picture pixels.
float ScreenToLayerX(int32_t layerLeft, float x);
float ScreenToLayerY(int32_t layerTop, float y);
int32_t ScreenToLayerXRound(int32_t layerLeft, float x);
int32_t ScreenToLayerYRound(int32_t layerTop, float y);
// Half a picture pixel in view pixels.
float HalfPixelOnScreen();
int32_t HalfPixelOnScreenRound();
int32_t OffsetViewX(int32_t x);
int32_t OffsetViewY(int32_t y);

// Enlargement by pixel replication: every view pixel of rect (inclusive, clipped to the
// destination) whose picture pixel lies inside the source takes that pixel's three bytes;
// the others keep what they hold. Both bitmaps are 24-bit.
void CopyZoomedRect(const TRect& rect, TBitmap& destination, const TBitmap& source);

// The direction of the step from point 2 to point 1, y growing downwards: 0 straight down,
// π/2 right, π up, 3π/2 left; 0 for coinciding points.
float AngleBetweenPoints(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
