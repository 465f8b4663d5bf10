#include "editing/document.h"

#include <algorithm>
#include <cstring>

#include "effects/mypix.h"
#include "platform/streams.h"

void TMaskArray::SetSize(int32_t width, int32_t height) {
    fWidth = std::max(0, width);
    fHeight = std::max(0, height);
    // Fresh cells, not zeros written over the old ones.
    decltype(fCells)().swap(fCells);
    decltype(fCells)(static_cast<size_t>(fWidth) * fHeight).swap(fCells);
}

void TMaskArray::Fill(uint8_t value) {
    // Clearing gives the memory back instead of writing zeros over it.
    if (value == 0) SetSize(fWidth, fHeight);
    else std::fill(fCells.begin(), fCells.end(), value);
}

namespace {
// Cells go between column order and row order in square tiles, so that both sides are read
// and written a cache line at a time.
constexpr int32_t kTile = 64;
template <typename Move>
void ForEachTile(int32_t w, int32_t h, Move move) {
    for (int32_t y0 = 0; y0 < h; y0 += kTile)
        for (int32_t x0 = 0; x0 < w; x0 += kTile) move(x0, y0, std::min(w, x0 + kTile), std::min(h, y0 + kTile));
}
}  // namespace

void TMaskArray::CopyToRows(int32_t left, int32_t top, int32_t w, int32_t h, uint8_t* rows) const {
    ForEachTile(w, h, [&](int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        for (int32_t x = x0; x < x1; ++x) {
            const uint8_t* column = fCells.data() + static_cast<size_t>(left + x) * fHeight + top;
            for (int32_t y = y0; y < y1; ++y) rows[static_cast<size_t>(y) * w + x] = column[y];
        }
    });
}

void TMaskArray::CopyFromRows(int32_t left, int32_t top, int32_t w, int32_t h, const uint8_t* rows) {
    ForEachTile(w, h, [&](int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        for (int32_t x = x0; x < x1; ++x) {
            uint8_t* column = fCells.data() + static_cast<size_t>(left + x) * fHeight + top;
            for (int32_t y = y0; y < y1; ++y) column[y] = rows[static_cast<size_t>(y) * w + x];
        }
    });
}

void TLayerMap::SetSize(int32_t width, int32_t height) {
    fWidth = std::max(0, width);
    fHeight = std::max(0, height);
    fCells.assign(static_cast<size_t>(fWidth) * fHeight, TLayerMapCell{});
}

bool PictureLoaded = false;
int32_t PictureWidth = 0;
int32_t PictureHeight = 0;
bool ProjectSaved = false;
int32_t WorkAreaLeft = 0, WorkAreaTop = 0, WorkAreaRight = 0, WorkAreaBottom = 0;
double ZoomFactor = 1.0;
uint8_t CurrentTool = 1;
bool CanvasMouseDown = false;
int32_t CurrentLayer = 0;
int32_t LayerCount = 0;
int32_t CurrentTextLayer = 0;
int32_t TextLayerCount = 0;
bool TextLayersPageShown = false;
std::vector<int32_t> CurrentGroup;
uint8_t ComposedValid = 0;
TBitmap BackgroundBitmap;
TBitmap ComposedBitmap;
TBitmap ViewBuffer;
uint8_t LayerResizePending = 0;
bool SelectionActive = false;
TMaskArray SelectionMask;
TLayerMap LayerMap;
int32_t TextAntialias = 1;
Tmypix* PixEngine = nullptr;

Tmypix& PixelLibrary() {
    static Tmypix fallback;
    return PixEngine ? *PixEngine : fallback;
}
std::unique_ptr<TMemoryStream> UndoBackgroundStream;
std::unique_ptr<TMemoryStream> UndoLayerStream;
uint8_t UndoDeferred = 0;
uint8_t UndoBackgroundTaken = 0;
std::atomic<bool> OriginalSaveBusy{false};

int32_t LayerX[kLayerSlots + 1];
int32_t LayerY[kLayerSlots + 1];
int32_t LayerWidth[kLayerSlots + 1];
int32_t LayerHeight[kLayerSlots + 1];
int32_t LayerTransparency[kLayerSlots + 1];
int32_t LayerBlendMode[kLayerSlots + 1];
bool LayerVisible[kLayerSlots + 1];
std::string LayerNames[kLayerSlots + 1];
std::string LayerFileNames[kLayerSlots + 1];

std::string TextLayerText[kTextLayerSlots + 1];
std::string TextLayerFontName[kTextLayerSlots + 1];
TFontStyles TextLayerFontStyle[kTextLayerSlots + 1];
int32_t TextLayerFontHeight[kTextLayerSlots + 1];
int32_t TextLayerFontWidth[kTextLayerSlots + 1];
uint32_t TextLayerColor[kTextLayerSlots + 1];
int32_t TextLayerX[kTextLayerSlots + 1];
int32_t TextLayerY[kTextLayerSlots + 1];
int32_t TextLayerTransparency[kTextLayerSlots + 1];
int32_t TextLayerAngle[kTextLayerSlots + 1];
int32_t TextLayerWaveAmplitude[kTextLayerSlots + 1];
int32_t TextLayerWavePeriod[kTextLayerSlots + 1];
bool TextLayerVisible[kTextLayerSlots + 1];
int32_t TextLayerWidth[kTextLayerSlots + 1];
int32_t TextLayerHeight[kTextLayerSlots + 1];

void ClearLayerTables() {
    for (int i = 1; i <= kLayerSlots; ++i) {
        LayerX[i] = LayerY[i] = LayerWidth[i] = LayerHeight[i] = LayerTransparency[i] = LayerBlendMode[i] = 0;
        LayerVisible[i] = false;
        LayerNames[i].clear();
        LayerFileNames[i].clear();
    }
}

namespace {
bool Inside(int32_t x, int32_t y, int32_t left, int32_t top, int32_t width, int32_t height) {
    // 64-bit so that a layer far off the picture cannot overflow its right edge.
    return width != 0 && height != 0 && x >= left && y >= top && int64_t{x} < int64_t{left} + width &&
           int64_t{y} < int64_t{top} + height;
}
}  // namespace

TLayerMapCell PickLayerAt(int32_t x, int32_t y) {
    for (int32_t t = std::min(TextLayerCount, kMaxTextLayers); t >= 1; --t)
        if (TextLayerVisible[t] && Inside(x, y, TextLayerX[t], TextLayerY[t], TextLayerWidth[t], TextLayerHeight[t]))
            return {static_cast<uint8_t>(t), 1};
    for (int32_t i = std::min(LayerCount, kMaxImageLayers); i >= 1; --i)
        if (LayerVisible[i] && Inside(x, y, LayerX[i], LayerY[i], LayerWidth[i], LayerHeight[i]))
            return {static_cast<uint8_t>(i), 0};
    return {};
}

namespace {
// The first index in [from, to) whose cell is not 0, or to. Eight cells are tested at a time.
int32_t FirstSet(const uint8_t* cells, int32_t from, int32_t to) {
    int32_t y = from;
    for (; y + 8 <= to; y += 8) {
        uint64_t word;
        std::memcpy(&word, cells + y, 8);
        if (word != 0) break;
    }
    while (y < to && cells[y] == 0) ++y;
    return y;
}
// The last index in [from, to) whose cell is not 0, or from - 1.
int32_t LastSet(const uint8_t* cells, int32_t from, int32_t to) {
    int32_t y = to;
    for (; y - 8 >= from; y -= 8) {
        uint64_t word;
        std::memcpy(&word, cells + y - 8, 8);
        if (word != 0) break;
    }
    while (y > from && cells[y - 1] == 0) --y;
    return y - 1;
}
}  // namespace

void GetMaskBounds(const TMaskArray& mask, int32_t& left, int32_t& top, int32_t& right, int32_t& bottom) {
    const int32_t w = mask.Width(), h = mask.Height();
    left = w - 1;
    top = h - 1;
    right = 0;
    bottom = 0;
    // The outer set columns first; between them only the cells above the top found so far
    // and below the bottom can still move the box, so a large selection is not read in full.
    int32_t first = 0;
    while (first < w && FirstSet(mask[first], 0, h) == h) ++first;
    if (first == w) return;
    int32_t last = w - 1;
    while (LastSet(mask[last], 0, h) < 0) --last;
    int32_t lo = h, hi = -1;
    for (int32_t x = first; x <= last; ++x) {
        const uint8_t* column = mask[x];
        const int32_t up = FirstSet(column, 0, lo);
        if (up < lo) lo = up;
        const int32_t down = LastSet(column, std::max(hi + 1, 0), h);
        if (down > hi) hi = down;
    }
    left = first;
    right = last;
    top = lo;
    bottom = hi;
}
