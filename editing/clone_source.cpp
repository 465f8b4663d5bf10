/*
 * Keeps three forms of the clone source: fSource is the untinted 24-bit picture, fView is what the
 * window shows, and CloneSourceStream is the stored result. PrepareSource derives the other two
 * from fSource, and the methods that change the source end up calling it. The points and flags are
 * process-wide, so they are shared by every engine object.
 */
#include "editing/clone_source.h"

#include "editing/brush_masks.h"  // ResampleTo, TextureScaledSize
#include "editing/document.h"     // PixelLibrary
#include "effects/mypix.h"
#include "effects/pixel_access.h"
#include "io/editor/picture_loader.h"  // StoreBitmapInStream

TMemoryStream CloneSourceStream;
int32_t CloneSourceX = 0, CloneSourceY = 0;
int32_t CloneAnchorX = 0, CloneAnchorY = 0;
bool CloneAnchorPending = false;
bool CloneSourceInPicture = false;
int32_t CloneBlendMode = 0;
bool PickingSourcePoint = false;

int32_t CloneLuminosityMethod(int32_t blendMode) {
    switch (blendMode) {
        case 3: case 5: case 6: case 7: case 8: case 10: case 12: case 13: return 4;
        case 22: case 23: case 24: return 1;
        default: return 2;
    }
}

TCloneSourceEngine::TCloneSourceEngine() {
    fSource.SetPixelFormat(pf24bit);
    fView.SetPixelFormat(pf24bit);
}

void TCloneSourceEngine::PrepareSource(bool take, bool store, const TBitmap& currentPicture) {
    if (fSource.Width() == 0 || CloneSourceStream.Size() == 0 || take) {
        fSource.Assign(currentPicture);
        ConvertPixelFormat(fSource, pf24bit);
    }
    // The tint goes onto a copy, so choosing another colour mode starts again from the untinted
    // source instead of tinting twice. Without store the view changes but the stream keeps its
    // earlier content.
    if (ColorMode > 0) {
        TBitmap tinted;
        tinted.Assign(fSource);
        PixelLibrary().ApplyColorFilter(tinted, 0, 0, tinted.Width(), tinted.Height(), Color, 100, ColorMode,
                                        PreserveLuminosity, CloneLuminosityMethod(ColorMode));
        if (store) StoreBitmapInStream(tinted, CloneSourceStream);
        fView.Assign(tinted);
    } else {
        if (store) StoreBitmapInStream(fSource, CloneSourceStream);
        fView.Assign(fSource);
    }
}

// Starts from fSource each time, so moving the scale back and forth does not add up losses. The
// view shows the scaled picture without the tint, and the stream is left alone.
void TCloneSourceEngine::ScaleSource(bool final) {
    TBitmap copy;
    copy.Assign(fSource);
    int32_t w = 0, h = 0;
    TextureScaledSize(copy.Width(), copy.Height(), ScalePosition, w, h);
    if (final)
        ResampleTo(copy, w, h, rfLanczos3);
    else
        PixelLibrary().ResizeNearest24(copy, w, h);
    fView.Assign(copy);
}

void TCloneSourceEngine::ApplyScale(const TBitmap& currentPicture) {
    // This has to run before the scale returns to 100, since it reads ScalePosition. It leaves its
    // result in fView, which then becomes the new fSource; PrepareSource afterwards brings the
    // tint back.
    ScaleSource(true);
    ScalePosition = 100;
    fSource.Assign(fView);
    ConvertPixelFormat(fSource, pf24bit);
    PrepareSource(false, true, currentPicture);
}

void TCloneSourceEngine::TakeCurrentPicture(const TBitmap& currentPicture) {
    PrepareSource(true, true, currentPicture);
    CloneSourceX = CloneSourceY = CloneAnchorX = CloneAnchorY = 0;
    CloneAnchorPending = false;
    CloneSourceInPicture = false;
}

void TCloneSourceEngine::TakeFilePicture(const TBitmap& picture, const TBitmap& currentPicture) {
    fSource.Assign(picture);
    ConvertPixelFormat(fSource, pf24bit);
    PrepareSource(false, true, currentPicture);
    CloneSourceX = CloneSourceY = CloneAnchorX = CloneAnchorY = 0;
    CloneAnchorPending = false;
}

void TCloneSourceEngine::PickSourcePoint(int32_t x, int32_t y) {
    if (!PickingSourcePoint) return;
    // One pick per arming: later calls return above until the flag is set again. The anchor keeps
    // its old coordinates here, so ShowPoints reports the former target until a new one is set.
    PickingSourcePoint = false;
    CloneSourceInPicture = false;
    CloneAnchorPending = true;
    CloneSourceX = x;
    CloneSourceY = y;
}

std::string TCloneSourceEngine::ShowPoints() {
    return "Source (" + std::to_string(CloneSourceX) + "," + std::to_string(CloneSourceY) + ")" + "  Target (" +
           std::to_string(CloneAnchorX) + "," + std::to_string(CloneAnchorY) + ")";
}
