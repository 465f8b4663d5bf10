// The selection's arithmetic: thresholding the selection picture ("maskobj.bmp", 8-bit grey,
// 0 = selected, 255 = not) into SelectionMask, merging a drawn shape into it, the masked
// writes that put a processed picture back through it, and the marching ants' colours.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "editing/document.h"
#include "editing/step_ring.h"

// Thresholds of LoadSelectionMask.
constexpr int32_t kSelectionThreshold = 252;
constexpr int32_t kSelectionUndoSteps = 10;
constexpr int32_t kAntsFirstTickMs = 50;
constexpr int32_t kAntsTickMs = 800;

// SelectionMask := 1 where the picture's byte is below threshold, over the part the picture
// and the background share; 0 elsewhere.
void LoadSelectionMask(const TBitmap& picture, int32_t threshold);
// The same into another mask, which takes the picture's size (PictureWidth x PictureHeight).
void BuildSelectionMask(const TBitmap& picture, int32_t threshold, TMaskArray& mask);
// One pixel of a drawn shape merged into the selection picture: v the selection value, b
// the inverted shape's coverage (0 = fully covered); mode 0/1 replace/add, 2 subtract.
uint8_t CombineShapeValue(uint8_t v, uint8_t b, int32_t mode);

// The masked writes; the mask picture must be the background's size (8-bit), or they
// write nothing and return false. Round is half to even.
bool BlendIntoSelection(const TBitmap& source, TBitmap& target, const TBitmap& mask);
bool KeepOutsideSelection(const TBitmap& source, TBitmap& target, const TBitmap& mask);
// On the current layer's 32-bit pictures placed at (LayerX, LayerY); the work area is not
// applied.
bool BlendIntoSelectionOnLayer(const TBitmap& source, TBitmap& layer, const TBitmap& mask);
bool KeepOutsideSelectionOnLayer(const TBitmap& source, TBitmap& layer, const TBitmap& mask);
// Over the work area of 24-bit pictures: every pixel whose mask cell is 0 takes the source
// pixel's three bytes unchanged (no blending). Only the part the mask and both pictures
// share is touched; false, and nothing written, when the pictures are not 24-bit.
bool RestoreOutsideMask(const TMaskArray& mask, const TBitmap& source, TBitmap& target);

// The marching ants: the grey of outline point (x, y) at phase p (6 white, 4 black).
inline uint8_t AntsGrey(int32_t x, int32_t y, int32_t phase) { return (x + y + phase) % 10 <= 5 ? 255 : 0; }
inline int32_t NextAntsPhase(int32_t phase) { return phase + 1 > 100 ? 0 : phase + 1; }

// The view-buffer points of the selection's border, rebuilt by the canvas view, and the
// ants' phase (0..100).
struct TOutlinePoint {
    int32_t X, Y;
};
extern std::vector<TOutlinePoint> SelectionOutline;
extern int32_t AntsPhase;
// One step of the ants: the phase moves on and every outline point is painted white or
// black into the view buffer (24- or 32-bit); points outside it are skipped.
void PaintAntsStep(TBitmap& view);

// The selection-undo ring: ten steps with the same index rules as the undo ring.
extern TStepRing SelectionUndoRing;

// The controls that show the selection's state, set by the main window; unset ones are
// skipped.
struct TSelectionHooks {
    // The commands that need a selection are enabled, and the "hide selection" button is up,
    // exactly when active.
    std::function<void(bool active)> ShowSelectionActive;
    // The selection mode box: its index (0 "=", 1 "+", 2 "-") and setting it without firing
    // its change handler.
    std::function<int32_t()> SelectionMode;
    std::function<void(int32_t mode)> SetSelectionModeQuietly;
    // Undo Selection and Redo Selection, item and button together.
    std::function<void(bool enabled)> SetUndoSelectionEnabled;
    std::function<void(bool enabled)> SetRedoSelectionEnabled;
};
extern TSelectionHooks SelectionHooks;

// SelectionActive := true / false, then UpdateSelectionControls.
void EnableSelection();
void DisableSelection();
// The controls follow SelectionActive; an inactive selection cannot stay in subtract mode
// (it goes back to replace); then UpdateSelectionUndoButtons.
void UpdateSelectionControls();
// Undo Selection is enabled when the step it would restore is held and its file exists,
// Redo Selection likewise for the step after the index.
void UpdateSelectionUndoButtons();

// ---- the selection picture and its undo files ----
class TMemoryStream;
class TStream;
std::string SelectionPictureFile();            // WorkDir + "maskobj.bmp"
std::string SelectionUndoFile(int32_t step);   // WorkDir + "$undumask" + step + ".bmp"
// An 8-bit grey picture of the background's size, all 255 (nothing selected).
void NewSelectionPicture(TBitmap& picture);
// Makes picture 8-bit grey of the background's size: cut, or extended with 255.
void FitSelectionPicture(TBitmap& picture);
// Loads a selection picture at the background's size; an unreadable file gives an empty one.
void LoadSelectionPicture(const std::string& file, TBitmap& picture);
// The same from a file's bytes already in memory (read from their start).
void LoadSelectionPicture(TStream& bytes, TBitmap& picture);
// Records the selection picture before an operation replaces it; activates the selection.
void SaveSelectionUndoStep();
// SaveSelectionUndoStep for a command that has read the selection picture's file into
// memory itself (nullptr: it exists but could not be read): the step's file is written from
// those bytes on a thread of its own while the command goes on. Finish, or the end of the
// writer, waits for that thread; the bytes must stay unchanged until then. As with
// SaveSelectionUndoStep, a step whose file could not be written is not kept.
class TSelectionUndoWriter {
public:
    explicit TSelectionUndoWriter(TMemoryStream* pictureBytes);
    ~TSelectionUndoWriter();
    TSelectionUndoWriter(const TSelectionUndoWriter&) = delete;
    TSelectionUndoWriter& operator=(const TSelectionUndoWriter&) = delete;
    void Finish();

private:
    std::thread fThread;
    bool fWritten = false;  // set by the thread, read after it has been joined
    bool fFinished = false;
};
// Undo and Redo swap the selection picture with the step's file; false when there was none.
// Each ends by updating the undo controls.
bool UndoSelectionStep();
bool RedoSelectionStep();
// SelectionMask into the selection picture with mode 0 (replace), 1 (add), 2 (subtract).
void WriteSelectionPicture(int32_t mode);
// The drawn shape of shapeStream (24-bit, white on black) into the selection picture; the
// stream is emptied.
void CombineShapeIntoSelection(int32_t mode, TMemoryStream& shapeStream);
