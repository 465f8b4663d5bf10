/*
 * Keeps the selection in two forms: an 8-bit grey picture in a work file, where low values are
 * selected, and SelectionMask, a 0/1 array thresholded from such a picture. Shapes are merged into
 * the picture, which is saved and thresholded again; undo and redo exchange the work file with
 * numbered step files that SelectionUndoRing keeps count of. The blend functions use a separate
 * 8-bit mask to mix two images inside the work area or on the current layer. The ring, the step
 * files and the undo and redo buttons have to stay in step, so a step whose file could not be
 * written is taken back from the ring.
 */
#include "editing/selection.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "editing/undo_ring.h"
#include "effects/mypix.h"
#include "effects/pixel_access.h"
#include "imaging/parallel_rows.h"
#include "platform/arith.h"
#include "platform/replacing_file.h"
#include "platform/streams.h"
#include "shell/services/app_paths.h"

// The ring holds step numbers only; the pictures lie in the files named by SelectionUndoFile,
// numbered from 1.
TStepRing SelectionUndoRing(kSelectionUndoSteps);
std::vector<TOutlinePoint> SelectionOutline;
int32_t AntsPhase = 0;

void PaintAntsStep(TBitmap& view) {
    // The phase moves on even when the view's format is one that is not drawn on.
    AntsPhase = NextAntsPhase(AntsPhase);
    const int32_t bytes = view.PixelFormat() == pf32bit ? 4 : view.PixelFormat() == pf24bit ? 3 : 0;
    if (bytes == 0) return;
    for (const TOutlinePoint& p : SelectionOutline) {
        if (p.Y < 0 || p.Y >= view.Height() || p.X < 0 || p.X >= view.Width()) continue;
        uint8_t* pixel = view.ScanLine(p.Y) + static_cast<size_t>(p.X) * bytes;
        // The grey goes straight over the view's pixels, and the fourth byte of a 32-bit pixel is
        // left as it was.
        pixel[0] = pixel[1] = pixel[2] = AntsGrey(p.X, p.Y, AntsPhase);
    }
}

namespace {

// Rows of the picture become columns of the mask: done in square tiles, so that the rows
// read and the columns written by one tile both stay in the cache, and in bands of
// columns over the cores (each band writes columns of its own). Inside a tile, blocks of
// eight rows by eight columns are thresholded and turned over in 64-bit words.
constexpr int32_t kTile = 64;
static_assert(std::endian::native == std::endian::little, "byte j of a word is the byte at address j");

// Byte j of m[i] goes to byte i of m[j]: quarters, then halves of them, then single bytes
// change places across the diagonal.
void Transpose8x8(uint64_t (&m)[8]) {
    // t holds the bits in which the two quarters differ, so XORing it into both exchanges them
    // without a spare copy. Byte 7 of m[0] goes to byte 3 of m[4] here, to byte 1 of m[6] in the
    // second loop and to byte 0 of m[7] in the third.
    for (int i = 0; i < 4; ++i) {
        const uint64_t t = ((m[i] >> 32) ^ m[i + 4]) & 0x00000000FFFFFFFFull;
        m[i] ^= t << 32;
        m[i + 4] ^= t;
    }
    for (int i : {0, 1, 4, 5}) {
        const uint64_t t = ((m[i] >> 16) ^ m[i + 2]) & 0x0000FFFF0000FFFFull;
        m[i] ^= t << 16;
        m[i + 2] ^= t;
    }
    for (int i : {0, 2, 4, 6}) {
        const uint64_t t = ((m[i] >> 8) ^ m[i + 1]) & 0x00FF00FF00FF00FFull;
        m[i] ^= t << 8;
        m[i + 1] ^= t;
    }
}

// 1 in each byte of v below the threshold t (1..255), 0 elsewhere: v < t exactly when
// v + (256 - t) carries out of the byte, which is worked out from the low seven bits' sum
// and the two top bits.
uint64_t BytesBelow(uint64_t v, uint64_t complement) {
    constexpr uint64_t kLow = 0x7F7F7F7F7F7F7F7Full, kHigh = 0x8080808080808080ull;
    // The top bits are masked off before adding, so no sum can spill into the next byte. The top
    // bit of each sum is then the carry into bit 7.
    const uint64_t sum = (v & kLow) + (complement & kLow);
    // With t = 100 each byte of complement is 156. A value of 99 sums to 127 in the low bits and
    // does not carry, so it yields 1; a value of 100 sums to 128, carries through the set top bit
    // of 156 and yields 0.
    const uint64_t carry = ((v & complement) | ((v | complement) & sum)) & kHigh;
    return (~carry & kHigh) >> 7;
}

// The mask is stored column after column, with cell (x, y) at x * columnLength + y. The picture
// must be 8-bit, since its row bytes are compared directly without looking at the palette.
void ThresholdIntoColumns(const TBitmap& picture, TMaskArray& mask, int32_t w, int32_t h, int32_t threshold) {
    const int32_t tiles = (w + kTile - 1) / kTile;
    uint8_t* const cells = mask[0];
    const int64_t columnLength = mask.Height();
    // 256 - threshold has to fit in a byte, which rules out 0 and anything above 255. Those
    // thresholds go through the plain comparison in cellsOne.
    const bool words = threshold >= 1 && threshold <= 255;
    // The multiplication copies the byte 256 - threshold into all eight bytes of the word.
    const uint64_t complement = words ? 0x0101010101010101ull * static_cast<uint64_t>(256 - threshold) : 0;
    const auto cellsOne = [&](int32_t xa, int32_t xb, int32_t ya, int32_t yb) {
        for (int32_t y = ya; y < yb; ++y) {
            const uint8_t* row = picture.ScanLine(y);
            uint8_t* cell = cells + xa * columnLength + y;
            for (int32_t x = xa; x < xb; ++x, cell += columnLength) *cell = row[x] < threshold ? 1 : 0;
        }
    };
    // The bands are counted in whole tiles, so two bands never write the same column and need no
    // lock.
    parallel_rows::ForEachBand(0, tiles, static_cast<int64_t>(kTile) * h, true, [&](int64_t t0, int64_t t1) {
        for (int32_t x0 = static_cast<int32_t>(t0) * kTile; x0 < std::min<int64_t>(t1 * kTile, w); x0 += kTile) {
            const int32_t x1 = std::min(x0 + kTile, w);
            // With w = 150 the last tile spans columns 128 to 149; its whole blocks end at 144 and
            // cellsOne does the other six columns.
            const int32_t xw = words ? x0 + (x1 - x0) / 8 * 8 : x0;  // end of the whole blocks
            for (int32_t y0 = 0; y0 < h; y0 += kTile) {
                const int32_t y1 = std::min(y0 + kTile, h);
                // When no whole block fits across, yw stays at y0, so the first cellsOne call
                // below covers the entire tile and the second has no rows.
                const int32_t yw = xw > x0 ? y0 + (y1 - y0) / 8 * 8 : y0;
                for (int32_t y = y0; y < yw; y += 8) {
                    const uint8_t* rows[8];
                    for (int i = 0; i < 8; ++i) rows[i] = picture.ScanLine(y + i);
                    for (int32_t x = x0; x < xw; x += 8) {
                        uint64_t m[8];
                        for (int i = 0; i < 8; ++i) {
                            std::memcpy(&m[i], rows[i] + x, 8);
                            m[i] = BytesBelow(m[i], complement);
                        }
                        Transpose8x8(m);
                        // After the turn m[j] holds eight successive rows of column x + j, which
                        // are neighbours in the mask, so one copy stores them.
                        for (int j = 0; j < 8; ++j) std::memcpy(cells + (x + j) * columnLength + y, &m[j], 8);
                    }
                }
                // What the blocks leave: the rows below them, then the columns right of them.
                cellsOne(x0, x1, yw, y1);
                cellsOne(xw, x1, y0, yw);
            }
        }
    });
}

}  // namespace

// The mask takes the size of the document, not of the picture, and a picture of another size is
// read only where the two overlap.
void BuildSelectionMask(const TBitmap& picture, int32_t threshold, TMaskArray& mask) {
    if (mask.Width() != PictureWidth || mask.Height() != PictureHeight)
        mask.SetSize(PictureWidth, PictureHeight);
    const int32_t w = std::min(picture.Width(), PictureWidth);
    const int32_t h = std::min(picture.Height(), PictureHeight);
    // Cells the picture's rows do not reach are 0; an 8-bit picture sets all others itself.
    if (picture.PixelFormat() != pf8bit || w < mask.Width() || h < mask.Height()) mask.Fill(0);
    if (picture.PixelFormat() == pf8bit) {
        ThresholdIntoColumns(picture, mask, w, h, threshold);
        return;
    }
    // Any other picture is read by its grey level, one value per pixel, rather than by the
    // bytes of its rows.
    TBitmap colour;
    // The picture is const, so the conversion to 24 bits works on a copy.
    colour.Assign(picture);
    ConvertPixelFormat(colour, pf24bit);
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* row = colour.ScanLine(y);
        for (int32_t x = 0; x < w; ++x) {
            const uint8_t* p = row + 3 * static_cast<size_t>(x);
            // The weights add up to 1000 and the 500 rounds to nearest: red 200, green 100, blue
            // 50 give 124700 / 1000 = 124.
            const int32_t grey = (p[2] * 299 + p[1] * 587 + p[0] * 114 + 500) / 1000;
            mask[x][y] = grey < threshold ? 1 : 0;
        }
    }
}

void LoadSelectionMask(const TBitmap& picture, int32_t threshold) { BuildSelectionMask(picture, threshold, SelectionMask); }

// Merges a shape's value b into the selection value v, where 255 in b means the shape does not
// touch the pixel. Outside mode 2 the lower value wins, so adding a shape cannot weaken what is
// already selected. Mode 2 moves v towards 255 by the shape's strength: v = 100 with b = 51 gives
// 20 + 204 = 224, and b = 0 gives 255 whatever v was.
uint8_t CombineShapeValue(uint8_t v, uint8_t b, int32_t mode) {
    if (b == 255) return v;
    if (mode != 2) return std::min(v, b);
    return static_cast<uint8_t>(std::clamp(Round(static_cast<long double>(v) * b / 255) + 255 - b, 0, 255));
}

namespace {

bool MaskFits(const TBitmap& mask, const TBitmap& target) {
    return mask.PixelFormat() == pf8bit && mask.Width() == BackgroundBitmap.Width() &&
           mask.Height() == BackgroundBitmap.Height() && target.Width() >= mask.Width() &&
           target.Height() >= mask.Height();
}

// Over the work area of 24-bit pictures: target := Round((1 - m/255) * a + b * m / 255)
// with a, b the two pictures in the order the write asks.
bool WorkAreaBlend(const TBitmap& source, TBitmap& target, const TBitmap& mask, bool keepOutside) {
    // All sizes and formats are checked before the first write, so false means the target is
    // unchanged.
    if (!MaskFits(mask, target) || source.Width() < mask.Width() || source.Height() < mask.Height() ||
        source.PixelFormat() != pf24bit || target.PixelFormat() != pf24bit)
        return false;
    const int32_t left = std::max(0, WorkAreaLeft), top = std::max(0, WorkAreaTop);
    // Right and bottom are exclusive and cut to the mask, which MaskFits and the check above have
    // shown to lie within both pictures.
    const int32_t right = std::min(WorkAreaRight, mask.Width()), bottom = std::min(WorkAreaBottom, mask.Height());
    if (right <= left) return true;
    // Each pixel alone: rows go to the cores.
    parallel_rows::ForEachBand(top, bottom, static_cast<int64_t>(7) * (right - left), true, [&](int64_t y0, int64_t y1) {
        for (int32_t y = static_cast<int32_t>(y0); y < y1; ++y) {
            const uint8_t* m = mask.ScanLine(y);
            const uint8_t* s = source.ScanLine(y);
            uint8_t* t = target.ScanLine(y);
            // kept·(1 − m/255) + mixed·m/255 rounded: the numerator over 255 (odd) is never
            // halfway between two integers, so rounding up from .5 equals rounding half to even.
            for (int32_t x = left; x < right; ++x) {
                const uint32_t mv = m[x];
                for (int c = 0; c < 3; ++c) {
                    const int32_t i = 3 * x + c;
                    // The result lands in target either way; keepOutside only swaps the roles.
                    // Without it a mask of 255 takes the source, with it a mask of 0 does.
                    const uint32_t kept = keepOutside ? s[i] : t[i];
                    const uint32_t mixed = keepOutside ? t[i] : s[i];
                    // Kept 100 and mixed 200 under a mask of 128 give (12700 + 25600 + 127) / 255
                    // = 150. The sum is complete before t[i] is overwritten, which matters because
                    // target is also one of the inputs.
                    t[i] = static_cast<uint8_t>(((255 - mv) * kept + mixed * mv + 127) / 255);
                }
            }
        }
    });
    return true;
}

bool LayerBlend(const TBitmap& source, TBitmap& layer, const TBitmap& mask, bool keepOutside) {
    // The mask has the background's size while source and layer share the layer's size.
    // CurrentLayer is checked here because it indexes LayerX and LayerY below.
    if (mask.PixelFormat() != pf8bit || mask.Width() != BackgroundBitmap.Width() ||
        mask.Height() != BackgroundBitmap.Height() || layer.PixelFormat() != pf32bit ||
        source.PixelFormat() != pf32bit || source.Width() != layer.Width() || source.Height() != layer.Height() ||
        CurrentLayer < 1 || CurrentLayer > kLayerSlots)
        return false;
    const int64_t lx = LayerX[CurrentLayer], ly = LayerY[CurrentLayer];
    const int64_t y0 = std::max<int64_t>(0, ly), y1 = std::min<int64_t>(mask.Height() - 1, ly + layer.Height() - 1);
    // These bounds are inclusive picture coordinates, and subtracting lx leads to the layer's own
    // column. A layer 50 wide at x = -10 is handled for x = 0 to 39, starting at its column 10.
    const int64_t x0 = std::max<int64_t>(0, lx), x1 = std::min<int64_t>(mask.Width() - 1, lx + layer.Width() - 1);
    for (int64_t y = y0; y <= y1; ++y) {
        const uint8_t* m = mask.ScanLine(static_cast<int32_t>(y));
        const uint8_t* s = source.ScanLine(static_cast<int32_t>(y - ly));
        uint8_t* l = layer.ScanLine(static_cast<int32_t>(y - ly));
        for (int64_t x = x0; x <= x1; ++x) {
            const int32_t mv = m[x];
            for (int c = 0; c < 4; ++c) {
                const int64_t i = 4 * (x - lx) + c;
                // All four bytes are mixed, the fourth included. The division cuts off where
                // WorkAreaBlend rounds: 101 over 100 with a mask of 128 is 25628 / 255 and gives
                // 100.
                l[i] = static_cast<uint8_t>(keepOutside ? (s[i] * (255 - mv) + l[i] * mv) / 255
                                                        : (mv * s[i] + (255 - mv) * l[i]) / 255);
            }
        }
    }
    return true;
}

}  // namespace

// Puts the source into the target in proportion to the mask: 255 takes the source and 0 keeps the
// target.
bool BlendIntoSelection(const TBitmap& source, TBitmap& target, const TBitmap& mask) {
    return WorkAreaBlend(source, target, mask, false);
}
// Copies source pixels back wherever the mask cell is 0, without partial mixing. The pictures and
// the mask may differ in size, since only the part of the work area common to all of them is
// visited.
bool RestoreOutsideMask(const TMaskArray& mask, const TBitmap& source, TBitmap& target) {
    if (source.PixelFormat() != pf24bit || target.PixelFormat() != pf24bit) return false;
    const int32_t left = std::max(0, WorkAreaLeft), top = std::max(0, WorkAreaTop);
    const int32_t right = std::min({WorkAreaRight, mask.Width(), source.Width(), target.Width()});
    const int32_t bottom = std::min({WorkAreaBottom, mask.Height(), source.Height(), target.Height()});
    for (int32_t y = top; y < bottom; ++y) {
        const uint8_t* s = source.ScanLine(y);
        uint8_t* t = target.ScanLine(y);
        for (int32_t x = left; x < right; ++x)
            if (mask[x][y] == 0) std::memcpy(t + 3 * x, s + 3 * x, 3);
    }
    return true;
}
// The counterpart of BlendIntoSelection: the target already holds the changed pixels, and the
// source comes back where the mask is 0.
bool KeepOutsideSelection(const TBitmap& source, TBitmap& target, const TBitmap& mask) {
    return WorkAreaBlend(source, target, mask, true);
}
bool BlendIntoSelectionOnLayer(const TBitmap& source, TBitmap& layer, const TBitmap& mask) {
    return LayerBlend(source, layer, mask, false);
}
bool KeepOutsideSelectionOnLayer(const TBitmap& source, TBitmap& layer, const TBitmap& mask) {
    return LayerBlend(source, layer, mask, true);
}

namespace {

bool Exists(const std::string& path) {
    // With the error code a failed lookup counts as no file instead of throwing.
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

void SetGrayPaletteOf(TBitmap& picture) {
    TPaletteEntry grey[256];
    // Entry i is grey level i, so a pixel's byte is also its brightness, as the thresholding of
    // raw bytes expects.
    for (int i = 0; i < 256; ++i) grey[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i), 0};
    picture.SetPaletteEntries(0, 256, grey);
}

// Steps the ring no longer holds lose their files, so no later Undo or Redo reads them.
void DropUnheldSelectionSteps() {
    for (int32_t k = 1; k <= kSelectionUndoSteps; ++k)
        if (!SelectionUndoRing.Holds(k)) {
            std::error_code ec;
            std::filesystem::remove(SelectionUndoFile(k), ec);
        }
}

// Exchanges the current selection picture with step k, so the same function serves both undo and
// redo. A k of 0 means the ring had no step to give.
bool SwapSelectionStep(int32_t k) {
    if (k == 0 || !Exists(SelectionUndoFile(k))) return false;
    EnableSelection();
    // Both pictures are in memory before either file is written, because each is saved under the
    // other's name.
    TBitmap stepPicture, current;
    LoadSelectionPicture(SelectionUndoFile(k), stepPicture);
    if (Exists(SelectionPictureFile()))
        LoadSelectionPicture(SelectionPictureFile(), current);
    else
        NewSelectionPicture(current);
    LoadSelectionMask(stepPicture, kSelectionThreshold);
    current.SaveToFile(SelectionUndoFile(k));
    stepPicture.SaveToFile(SelectionPictureFile());
    return true;
}

}  // namespace

// An unreadable or missing file does not reach the caller as an error: the picture becomes a blank
// one of the background's size, all 255.
void LoadSelectionPicture(const std::string& file, TBitmap& picture) {
    try {
        picture.LoadFromFile(file);
        FitSelectionPicture(picture);
    } catch (const std::exception&) {
        NewSelectionPicture(picture);
    }
}

void LoadSelectionPicture(TStream& bytes, TBitmap& picture) {
    try {
        // Rewinding allows a stream that has just been written to be passed in as it is.
        bytes.SetPosition(0);
        picture.LoadFromStream(bytes);
        FitSelectionPicture(picture);
    } catch (const std::exception&) {
        NewSelectionPicture(picture);
    }
}

// WorkDir is joined without a separator, so it has to end with one.
std::string SelectionPictureFile() { return WorkDir + "maskobj.bmp"; }
std::string SelectionUndoFile(int32_t step) { return WorkDir + "$undumask" + std::to_string(step) + ".bmp"; }

void NewSelectionPicture(TBitmap& picture) {
    picture.SetPixelFormat(pf8bit);
    picture.SetSize(BackgroundBitmap.Width(), BackgroundBitmap.Height());
    SetGrayPaletteOf(picture);
    for (int32_t y = 0; y < picture.Height(); ++y) std::fill_n(picture.ScanLine(y), picture.Width(), uint8_t{255});
}

// Afterwards the picture is 8-bit with the grey palette and has the background's size. A larger
// one loses its right and bottom parts, and a smaller one is filled up there with 255.
void FitSelectionPicture(TBitmap& picture) {
    if (picture.PixelFormat() == pf8bit && picture.Width() == BackgroundBitmap.Width() &&
        picture.Height() == BackgroundBitmap.Height()) {
        // Already the size: only the palette and the rows' padding become those of a new
        // selection picture, without a copy of the rows.
        SetGrayPaletteOf(picture);
        const int32_t w = picture.Width();
        const int64_t padding = int64_t{picture.RowLength()} - w;
        for (int32_t y = 0; padding > 0 && y < picture.Height(); ++y)
            std::memset(picture.ScanLine(y) + w, 0, static_cast<size_t>(padding));
        return;
    }
    if (picture.PixelFormat() != pf8bit) {
        // Formats other than 8 and 24 bits go through 24 bits before they are turned to grey.
        if (picture.PixelFormat() != pf24bit) picture.SetPixelFormat(pf24bit);
        Tmypix pix;
        pix.ToGray8(picture);
    }
    TBitmap fitted;
    NewSelectionPicture(fitted);
    const int32_t w = std::min(picture.Width(), fitted.Width());
    for (int32_t y = 0; y < std::min(picture.Height(), fitted.Height()); ++y)
        std::copy_n(picture.ScanLine(y), w, fitted.ScanLine(y));
    picture.Assign(fitted);
}

TSelectionHooks SelectionHooks;

// Sets the flag and refreshes the controls; neither the mask nor the selection picture is touched.
void EnableSelection() {
    SelectionActive = true;
    UpdateSelectionControls();
}

void DisableSelection() {
    SelectionActive = false;
    UpdateSelectionControls();
}

void UpdateSelectionControls() {
    if (SelectionHooks.ShowSelectionActive) SelectionHooks.ShowSelectionActive(SelectionActive);
    // Mode 2 takes away from an existing selection, so once the selection is off the mode goes
    // back to 0. Each hook is tested first because it may be unset.
    if (!SelectionActive && SelectionHooks.SelectionMode && SelectionHooks.SetSelectionModeQuietly &&
        SelectionHooks.SelectionMode() == 2)
        SelectionHooks.SetSelectionModeQuietly(0);
    UpdateSelectionUndoButtons();
}

void UpdateSelectionUndoButtons() {
    const TStepRing& ring = SelectionUndoRing;
    const int32_t index = ring.Index();
    // Step numbers start at 1 and wrap. In a ring of five, index 0 undoes step 5 and redoes step
    // 1, and index 5 also redoes step 1. The file must exist as well, or SwapSelectionStep would
    // refuse the step.
    const bool undo = ring.CanUndo() && Exists(SelectionUndoFile(index == 0 ? ring.Size() : index));
    const bool redo = ring.CanRedo() && Exists(SelectionUndoFile(index % ring.Size() + 1));
    if (SelectionHooks.SetUndoSelectionEnabled) SelectionHooks.SetUndoSelectionEnabled(undo);
    if (SelectionHooks.SetRedoSelectionEnabled) SelectionHooks.SetRedoSelectionEnabled(redo);
}

void SaveSelectionUndoStep() {
    EnableSelection();
    if (Exists(SelectionPictureFile())) {
        // NewStep settles which steps the ring still holds, so it must run before the files of the
        // others are removed.
        const int32_t k = SelectionUndoRing.NewStep();
        DropUnheldSelectionSteps();
        // A step that could not be kept is not reachable by Undo.
        if (!CopyFileReplacing(SelectionPictureFile(), SelectionUndoFile(k))) SelectionUndoRing.DropNewest();
    }
    UpdateSelectionUndoButtons();
}

namespace {

// The undo file written; false, with the old file untouched, when that fails.
bool WriteUndoFile(const std::string& file, const uint8_t* bytes, int64_t count) {
    // This also runs as a thread's work, where an exception that got out would end the program.
    try {
        WriteFileReplacing(file, bytes, count);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

// Takes a new undo step at once and writes its file in the background. The ring is touched only on
// the calling thread; the writer thread just stores its outcome in fWritten. The stream's memory
// is used in place, not copied, so the caller must neither change nor free it before Finish has
// returned.
TSelectionUndoWriter::TSelectionUndoWriter(TMemoryStream* pictureBytes) {
    EnableSelection();
    const int32_t k = SelectionUndoRing.NewStep();
    DropUnheldSelectionSteps();
    if (pictureBytes == nullptr) return;
    const std::string file = SelectionUndoFile(k);
    const uint8_t* bytes = pictureBytes->Memory();
    const int64_t count = pictureBytes->Size();
    try {
        fThread = std::thread([this, file, bytes, count] { fWritten = WriteUndoFile(file, bytes, count); });
    } catch (const std::system_error&) {
        fWritten = WriteUndoFile(file, bytes, count);  // no thread to be had: written here
    }
}

TSelectionUndoWriter::~TSelectionUndoWriter() { Finish(); }

void TSelectionUndoWriter::Finish() {
    // Finish may be called early and runs again from the destructor; the flag keeps the second
    // call from dropping another step.
    if (fFinished) return;
    fFinished = true;
    // The join must come before fWritten is read, since the thread sets it.
    if (fThread.joinable()) fThread.join();
    if (!fWritten) SelectionUndoRing.DropNewest();
    UpdateSelectionUndoButtons();
}

bool UndoSelectionStep() {
    // Undo moves the ring's index at once, before it is known whether the step's file can be used,
    // hence the move back below.
    const int32_t k = SelectionUndoRing.Undo();
    const bool swapped = SwapSelectionStep(k);
    if (!swapped && k != 0) SelectionUndoRing.Redo();  // nothing to swap: the index stays
    UpdateSelectionUndoButtons();
    return swapped;
}

bool RedoSelectionStep() {
    const int32_t k = SelectionUndoRing.Redo();
    const bool swapped = SwapSelectionStep(k);
    // The reverse of the correction in UndoSelectionStep: the index returns to where it was when
    // the swap failed.
    if (!swapped && k != 0) SelectionUndoRing.Undo();
    UpdateSelectionUndoButtons();
    return swapped;
}

// Writes the set cells of SelectionMask into the selection picture: mode 0 starts from a blank
// one, mode 1 adds to the existing one and mode 2 takes away from it. Pixels whose cell is 0 keep
// their grey value, so soft edges elsewhere survive. No undo step is saved here.
void WriteSelectionPicture(int32_t mode) {
    const bool exists = Exists(SelectionPictureFile());
    // Without a picture there is nothing to take away from, and adding amounts to starting anew.
    if (mode == 2 && !exists) return;
    if (mode == 1 && !exists) mode = 0;
    TBitmap picture;
    if (mode == 0)
        NewSelectionPicture(picture);
    else
        LoadSelectionPicture(SelectionPictureFile(), picture);
    const int32_t w = std::min(picture.Width(), SelectionMask.Width());
    const int32_t h = std::min(picture.Height(), SelectionMask.Height());
    // The mask is read a band of rows at a time, turned into rows, so that neither side is
    // walked across its order.
    constexpr int32_t kBand = 64;
    std::vector<uint8_t> band(static_cast<size_t>(std::max(w, 0)) * kBand);
    const uint8_t value = mode == 2 ? 255 : 0;
    for (int32_t y0 = 0; y0 < h; y0 += kBand) {
        // The last band may be shorter: with h = 100 the second one has 36 rows.
        const int32_t rows = std::min(kBand, h - y0);
        SelectionMask.CopyToRows(0, y0, w, rows, band.data());
        for (int32_t y = 0; y < rows; ++y) {
            uint8_t* row = picture.ScanLine(y0 + y);
            const uint8_t* cells = band.data() + static_cast<size_t>(y) * w;
            for (int32_t x = 0; x < w; ++x)
                if (cells[x]) row[x] = value;
        }
    }
    picture.SaveToFile(SelectionPictureFile());
    // In mode 2 the mask held the pixels to remove, so it is rebuilt from what the picture still
    // contains.
    if (mode == 2) LoadSelectionMask(picture, kSelectionThreshold);
}

void CombineShapeIntoSelection(int32_t mode, TMemoryStream& shapeStream) {
    const bool exists = Exists(SelectionPictureFile());
    if (mode == 2 && !exists) return;
    if (mode == 1 && !exists) mode = 0;
    // The step is saved after the early return, so a call that does nothing leaves no undo step,
    // and before the work file is overwritten below.
    SaveSelectionUndoStep();
    TBitmap picture, shape;
    if (mode == 0)
        NewSelectionPicture(picture);
    else
        LoadSelectionPicture(SelectionPictureFile(), picture);
    shapeStream.SetPosition(0);
    shape.LoadFromStream(shapeStream);
    // The caller's stream is used up: it is empty from here on.
    shapeStream.Clear();
    if (shape.PixelFormat() != pf24bit) shape.SetPixelFormat(pf24bit);
    const int32_t w = std::min(picture.Width(), shape.Width());
    const int32_t h = std::min(picture.Height(), shape.Height());
    for (int32_t y = 0; y < h; ++y) {
        uint8_t* row = picture.ScanLine(y);
        const uint8_t* s = shape.ScanLine(y);
        // The shape is read from its red byte and inverted, so red 255 becomes 0, fully selected,
        // and red 0 becomes 255, untouched. Red 155 gives b = 100, which on a blank picture in
        // mode 0 is stored as 100.
        for (int32_t x = 0; x < w; ++x) row[x] = CombineShapeValue(row[x], static_cast<uint8_t>(255 - s[3 * x + 2]), mode);
    }
    picture.SaveToFile(SelectionPictureFile());
    // The mask is thresholded from the merged picture, so partly covered pixels count as selected
    // only below kSelectionThreshold.
    LoadSelectionMask(picture, kSelectionThreshold);
}
