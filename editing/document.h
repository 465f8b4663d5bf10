// The one document the editor holds at a time: the background, the image-layer and
// text-layer tables, the layer map, the work area and the undo counters. Every part of the
// editor reads and writes these directly; the writer threads of the undo ring touch only
// their own copies.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/big_block.h"
#include "platform/font_styles.h"
#include "platform/vcl_bitmap.h"

class TMemoryStream;
class Tmypix;

// Image layers are numbered 1..LayerCount above the background (layer 0), text layers
// 1..TextLayerCount above all image layers. The tables have 60 and 30 slots, of which at
// most 59 and 29 are used.
constexpr int kLayerSlots = 60;
constexpr int kTextLayerSlots = 30;
constexpr int kMaxImageLayers = 59;
constexpr int kMaxTextLayers = 29;
// A slot's layer number for a layer that has been deleted: never restored.
constexpr int kDeletedLayer = 61;
// A slot's layer number for a step of the text layers (their tables, no picture).
constexpr int kTextLayersStep = 62;

// A byte per cell, indexed [x][y], in one block (column x starts at x * Height()).
class TMaskArray {
public:
    TMaskArray() = default;
    TMaskArray(int32_t width, int32_t height) { SetSize(width, height); }
    void SetSize(int32_t width, int32_t height);
    int32_t Width() const { return fWidth; }
    int32_t Height() const { return fHeight; }
    uint8_t* operator[](int32_t x) { return fCells.data() + static_cast<size_t>(x) * fHeight; }
    const uint8_t* operator[](int32_t x) const { return fCells.data() + static_cast<size_t>(x) * fHeight; }
    void Fill(uint8_t value);
    // The cells of the w x h block at (left, top) as rows top to bottom, and back; the block
    // lies inside the mask.
    void CopyToRows(int32_t left, int32_t top, int32_t w, int32_t h, uint8_t* rows) const;
    void CopyFromRows(int32_t left, int32_t top, int32_t w, int32_t h, const uint8_t* rows);

private:
    int32_t fWidth = 0;
    int32_t fHeight = 0;
    // Zero without being written: a picture's mask costs no memory until a selection
    // touches it.
    std::vector<uint8_t, TZeroedAllocator<uint8_t>> fCells;
};
using tmaskarray = TMaskArray;

// A cell of the layer map: the layer number and 1 when it is a text layer; {0, 0} is the
// background.
struct TLayerMapCell {
    uint8_t Layer = 0;
    uint8_t IsText = 0;
    bool operator==(const TLayerMapCell&) const = default;
};

class TLayerMap {
public:
    void SetSize(int32_t width, int32_t height);
    int32_t Width() const { return fWidth; }
    int32_t Height() const { return fHeight; }
    TLayerMapCell& At(int32_t x, int32_t y) { return fCells[static_cast<size_t>(x) * fHeight + y]; }

private:
    int32_t fWidth = 0;
    int32_t fHeight = 0;
    std::vector<TLayerMapCell> fCells;
};

// ---- document globals ----
extern bool PictureLoaded;
extern int32_t PictureWidth;
extern int32_t PictureHeight;
extern bool ProjectSaved;
extern int32_t WorkAreaLeft, WorkAreaTop, WorkAreaRight, WorkAreaBottom;  // right, bottom exclusive
extern double ZoomFactor;
extern uint8_t CurrentTool;
extern bool CanvasMouseDown;
extern int32_t CurrentLayer;
extern int32_t LayerCount;
extern int32_t CurrentTextLayer;
extern int32_t TextLayerCount;
extern bool TextLayersPageShown;
extern std::vector<int32_t> CurrentGroup;
extern uint8_t ComposedValid;
extern TBitmap BackgroundBitmap;  // 24-bit
extern TBitmap ComposedBitmap;
extern TBitmap ViewBuffer;
extern uint8_t LayerResizePending;
extern bool SelectionActive;
extern TMaskArray SelectionMask;
extern TLayerMap LayerMap;
extern int32_t TextAntialias;
extern Tmypix* PixEngine;
// PixEngine, or an instance of this module's own while the main window has not made it
// (tools and tests that run without the window).
Tmypix& PixelLibrary();

// Snapshots taken during a canvas drag and written at mouse-up.
extern std::unique_ptr<TMemoryStream> UndoBackgroundStream;
extern std::unique_ptr<TMemoryStream> UndoLayerStream;
extern uint8_t UndoDeferred;
extern uint8_t UndoBackgroundTaken;
// Set while the picture as loaded is being written to WorkDir + "$initial.bmp".
extern std::atomic<bool> OriginalSaveBusy;

// ---- image-layer tables, slots 1..60 ----
extern int32_t LayerX[kLayerSlots + 1];
extern int32_t LayerY[kLayerSlots + 1];
extern int32_t LayerWidth[kLayerSlots + 1];
extern int32_t LayerHeight[kLayerSlots + 1];
extern int32_t LayerTransparency[kLayerSlots + 1];
extern int32_t LayerBlendMode[kLayerSlots + 1];
extern bool LayerVisible[kLayerSlots + 1];
// The name the user sees.
extern std::string LayerNames[kLayerSlots + 1];
// The base of the layer's work file, kept apart from the name the user sees so that no two
// layers and no layer and a work file of the editor share a file (names may differ only by
// case, or be "maskobj").
extern std::string LayerFileNames[kLayerSlots + 1];

// ---- text-layer tables, slots 1..30 ----
extern std::string TextLayerText[kTextLayerSlots + 1];
extern std::string TextLayerFontName[kTextLayerSlots + 1];
extern TFontStyles TextLayerFontStyle[kTextLayerSlots + 1];
extern int32_t TextLayerFontHeight[kTextLayerSlots + 1];
extern int32_t TextLayerFontWidth[kTextLayerSlots + 1];
extern uint32_t TextLayerColor[kTextLayerSlots + 1];
extern int32_t TextLayerX[kTextLayerSlots + 1];
extern int32_t TextLayerY[kTextLayerSlots + 1];
extern int32_t TextLayerTransparency[kTextLayerSlots + 1];
extern int32_t TextLayerAngle[kTextLayerSlots + 1];
extern int32_t TextLayerWaveAmplitude[kTextLayerSlots + 1];
extern int32_t TextLayerWavePeriod[kTextLayerSlots + 1];
extern bool TextLayerVisible[kTextLayerSlots + 1];
extern int32_t TextLayerWidth[kTextLayerSlots + 1];
extern int32_t TextLayerHeight[kTextLayerSlots + 1];

// Whether one more layer of each kind fits (59 image, 29 text layers at most).
inline bool CanAddImageLayer() { return LayerCount < kMaxImageLayers; }
inline bool CanAddTextLayer() { return TextLayerCount < kMaxTextLayers; }

// Clears the image-layer tables (slots 1..60) as at program start.
void ClearLayerTables();

// The topmost layer at picture point (x, y): text layers first, from the top down (visible,
// rendered, the point inside), then image layers from the top down; {0, 0} for the
// background.
TLayerMapCell PickLayerAt(int32_t x, int32_t y);
// Rebuilds LayerMap for a view of that size; toPicture maps a view pixel to picture
// coordinates, the picture's x by the view's x alone and its y by the view's y alone (as
// every zoom and scroll does), so each column and row is mapped once.
template <typename ToPicture>
void BuildLayerMap(int32_t viewWidth, int32_t viewHeight, ToPicture toPicture) {
    LayerMap.SetSize(viewWidth, viewHeight);
    std::vector<int32_t> rows(static_cast<size_t>(std::max(viewHeight, 0)));
    for (int32_t y = 0; y < viewHeight; ++y) rows[static_cast<size_t>(y)] = toPicture(0, y).second;
    for (int32_t x = 0; x < viewWidth; ++x) {
        const int32_t px = toPicture(x, 0).first;
        for (int32_t y = 0; y < viewHeight; ++y) LayerMap.At(x, y) = PickLayerAt(px, rows[static_cast<size_t>(y)]);
    }
}

// Smallest and largest x and y of the non-zero cells, inclusive; for a mask without any:
// left = width - 1, top = height - 1, right = 0, bottom = 0.
void GetMaskBounds(const TMaskArray& mask, int32_t& left, int32_t& top, int32_t& right, int32_t& bottom);
