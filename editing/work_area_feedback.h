// The feedback of the work-area and move-layer tools: the hover test that decides what a
// work-area drag will do and which cursor shows, the band and the texts while the work area
// is drawn, moved, stretched or scaled, and the frame of a layer resized by a handle. Plain
// values in picture coordinates; the canvas maps them to the view and draws them.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/geometry.h"

class TBitmap;

// The canvas cursor slots of the hover test.
inline constexpr int32_t kCursorHorzResize = 50;          // HORZRESIZE
inline constexpr int32_t kCursorVertResize = 51;          // VERTRESIZE
inline constexpr int32_t kCursorMyCrop = 53;              // MYCROP
inline constexpr int32_t kCursorMyMoveCrop = 54;          // MYMOVECROP
inline constexpr int32_t kCursorMyDiagonalResize1K = 58;  // MYDIAGONALRESIZE1K
inline constexpr int32_t kCursorMyDiagonalResize2K = 59;  // MYDIAGONALRESIZE2K

// What the last hover decided; a drag uses the values of the last hover.
struct TWorkAreaHover {
    uint8_t WorkAreaDragMode = 0;  // 0 new, 1-4 top, bottom, left, right, 9-12 corners, 13 move
    TPoint WorkAreaGrabbedCorner;
    float WorkAreaAspect = 1;
    float WorkAreaAspectInverse = 1;
    bool WorkAreaIsWide = true;
    int32_t Cursor = kCursorMyCrop;
};

// The hover test at picture point (x, y) over workArea (right and bottom exclusive) at the
// zoom; shiftOnly: Shift and no other modifier is held. An empty or inverted work area gives
// no hover mode (a new rectangle) and keeps the proportion values as they were.
void UpdateWorkAreaHover(TWorkAreaHover& hover, bool shiftOnly, int32_t x, int32_t y, const TRect& workArea,
                         double zoomFactor);
// The proportion values and the grabbed corner for a drag in mode over workArea, as the hover
// test that chose the mode left them.
TWorkAreaHover WorkAreaHoverForMode(uint8_t mode, const TRect& workArea);
// How near (in picture pixels) the pointer must come to an edge: round(7 / zoom) + 1.
int32_t HoverTolerance(double zoomFactor);

// The band of a work-area drag from d (the anchor the press chose) to g, in picture points:
// the current work area's outline (modes other than 0 and 13), the band's start and the
// points of its closed path, and for the corner modes the corner that keeps the proportion.
struct TWorkAreaBand {
    std::vector<TPoint> Outline;
    TPoint Start;
    std::vector<TPoint> Band;
    std::optional<TPoint> WorkAreaRatioCorner;
};
TWorkAreaBand WorkAreaDragBand(const TWorkAreaHover& hover, const TRect& workArea, TPoint d, TPoint g);
// The inverting pen's width: round(zoom) - 1 when zoomed in, else 0.
int32_t WorkAreaBandPenWidth(double zoomFactor);
// Draws the band (and the outline) on view with the inverting pen of that width, each as one
// path so that no corner is inverted twice; toScreenX/Y map picture to view coordinates.
// Drawing the same band again erases it.
void DrawWorkAreaBand(TBitmap& view, const TWorkAreaBand& band, const std::function<int32_t(float)>& toScreenX,
                      const std::function<int32_t(float)>& toScreenY, int32_t penWidth);

// The Tools window's texts during the drag; an unset text keeps what it shows.
struct TWorkAreaLabels {
    std::optional<std::string> Label_Left, Label_Right, Label_Top, Label_Bottom;
    std::optional<std::string> Label25;  // " Margins: L=.. R=.. T=.. B=.."
    std::optional<std::string> Label2;   // "Work Area = W x H"
};
// pictureWidth x pictureHeight: the picture's size (its last column is pictureWidth - 1).
TWorkAreaLabels WorkAreaDragLabels(uint8_t mode, const TRect& workArea, TPoint d, TPoint g, int32_t pictureWidth,
                                   int32_t pictureHeight);

// A layer's frame, right and bottom inclusive.
struct TResizeFrame {
    int32_t Width = 0, Height = 0;
    int32_t Left = 0, Right = 0, Top = 0, Bottom = 0;
    bool operator==(const TResizeFrame&) const = default;
};
// Moves the edges that handle (1 left, 2 right, 3 top, 4 bottom, 5 top-left, 6 top-right,
// 7 bottom-left, 8 bottom-right) grabs by the drag from d to (x, y); an edge never passes
// the opposite edge of the starting frame.
void UpdateResizeFrame(TResizeFrame& frame, const TResizeFrame& start, uint8_t layerHandleHit, TPoint d, int32_t x,
                       int32_t y);

// ---- the move-layer tool's ghost and frame in the view ----
// The view's conversions the ghost and the frame need (the canvas supplies its own).
struct TLayerViewMapping {
    std::function<int32_t(float x)> ImageToScreenXRound, ImageToScreenYRound;
    std::function<int32_t(int32_t layerLeft, float x)> ScreenToLayerXRound;
    std::function<int32_t(int32_t layerTop, float y)> ScreenToLayerYRound;
    int32_t HalfPixel = 0;  // HalfPixelOnScreenRound
};
// The resize frame's rectangle in the view, every corner moved by minus half a pixel.
TRect ResizeFrameViewRect(const TResizeFrame& frame, const TLayerViewMapping& view);
// Where the ghost of a layer (left, top, width x height in the picture) moved by offset
// shows when zoomed in: dest, the view rectangle of the moved layer (corners moved by minus
// half a pixel) cut to a view of viewWidth x viewHeight, right and bottom exclusive; source,
// the ghost's pixels under it. False when nothing of the layer is in the view.
bool LayerGhostRects(const TLayerViewMapping& view, int32_t left, int32_t top, int32_t width, int32_t height,
                     TPoint offset, int32_t viewWidth, int32_t viewHeight, TRect& dest, TRect& source);
// Copies ghost's source rectangle stretched (nearest neighbour) into view's dest rectangle
// by exclusive or (the source-invert copy), so drawing it a second time restores the view.
// Both 24-bit; rectangles right and bottom exclusive, cut to the pictures.
void XorStretchGhost(TBitmap& view, const TRect& dest, const TBitmap& ghost, const TRect& source);
