// The clone brush's source: the current picture or a picture file, tinted by a colour mode,
// scaled, and kept in BMP form in CloneSourceStream, from which every clone stroke loads
// its source bitmap. The "Clone Source" window only gathers the choices and shows the
// prepared picture; the work is done here, without a window.
#pragma once

#include <cstdint>
#include <string>

#include "platform/colors.h"
#include "platform/streams.h"
#include "platform/vcl_bitmap.h"

// ---- process-wide values, kept when the window closes ----
// The prepared source as the clone brush reads it (BMP form).
extern TMemoryStream CloneSourceStream;
// The source point, in pixels of the source picture, and the anchor: the picture point
// where the first stroke after choosing the source began.
extern int32_t CloneSourceX, CloneSourceY;
extern int32_t CloneAnchorX, CloneAnchorY;
// The next clone stroke takes its press point as the anchor.
extern bool CloneAnchorPending;
// The source point was picked on the canvas: the brush cursor circles it there too.
extern bool CloneSourceInPicture;
// How the clone brush blends the source onto the target (0 Normal copies).
extern int32_t CloneBlendMode;
// The window's point picker is armed.
extern bool PickingSourcePoint;

// The luminosity method of the colour mode's tint: 4 (squared-luminance mix) for Multiply,
// Overlay, C.Overlay, Hue, Hue&Sat., SoftLight, Burn and Boost, 1 (YCbCr luma) for
// Colorize1-3, 2 (HLS lightness) for the others.
int32_t CloneLuminosityMethod(int32_t blendMode);

// The window's choices and the source picture it owns, and what its view shows.
class TCloneSourceEngine {
public:
    TCloneSourceEngine();

    // Refreshes the source, the stream and the view: the current picture becomes the source
    // when asked (take), when there is none yet or when the stream is empty; then the colour
    // mode tints a copy; with store the result goes into CloneSourceStream.
    void PrepareSource(bool take, bool store, const TBitmap& currentPicture);
    // Previews (nearest neighbour) or, when final, resamples (Lanczos3) a copy of the
    // source at the scale; the view shows it.
    void ScaleSource(bool final);
    // "Apply": the source resampled at the scale becomes the source, the scale returns to
    // 100 and the stream is prepared again; scales applied one after the other multiply.
    void ApplyScale(const TBitmap& currentPicture);
    // "Set the Current Project as Clone Source": the points start again at 0.
    void TakeCurrentPicture(const TBitmap& currentPicture);
    // A picture file chosen as source (already loaded); the points start again at 0.
    void TakeFilePicture(const TBitmap& picture, const TBitmap& currentPicture);
    // The release of a pick in the window's view at source pixel (x, y).
    void PickSourcePoint(int32_t x, int32_t y);

    // "Source (x,y)  Target (x,y)".
    static std::string ShowPoints();

    // The window's controls: ComboBox3's index (0 "No Color", i blend mode i), Shape_Color,
    // sCheckBox1 "Preserve Luminosity" and TrackBar1's position (5..300 percent).
    int32_t ColorMode = 0;
    TColor Color = clWhite;
    bool PreserveLuminosity = false;
    int32_t ScalePosition = 100;

    const TBitmap& CloneSourcePicture() const { return fSource; }
    // What the view shows.
    const TBitmap& ViewPicture() const { return fView; }

private:
    TBitmap fSource;
    TBitmap fView;
};
