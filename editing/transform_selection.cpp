/*
 * Each transform starts from the stored selection picture, so successive previews never build on
 * one another. The work is done in 24-bit, then the result goes back to grey, is fitted and
 * becomes the mask. Only applying overwrites the stored file, and later percentages then count
 * from that new picture.
 */
#include "editing/transform_selection.h"

#include <algorithm>
#include <numbers>

#include "editing/document.h"
#include "editing/selection.h"
#include "editing/selection_commands.h"
#include "effects/mypix.h"
#include "effects/pixel_access.h"
#include "imaging/imvora_proc.h"
#include "imaging/resample.h"
#include "platform/arith.h"

bool TransformSelection(int32_t widthPercent, int32_t heightPercent, int32_t rotation, bool apply) {
    if (!SelectionPictureExists()) return false;
    TBitmap picture;
    LoadSelectionPicture(SelectionPictureFile(), picture);
    Tmypix pix;
    pix.Gray8To24(picture);
    const int32_t w = picture.Width(), h = picture.Height();
    // Small percentages can also round to nothing: 1 % of 40 pixels is 0.4, which gives 0 and
    // takes the empty branch below.
    const int32_t nw = Round(static_cast<double>(w) * widthPercent / 100);
    const int32_t nh = Round(static_cast<double>(h) * heightPercent / 100);
    TBitmap result;
    if (nw <= 0 || nh <= 0) {
        // Nothing is left of a selection scaled to nothing.
        NewSelectionPicture(result);
    } else {
        if (nw != w || nh != h) {
            if (apply) {
                TImvoraProc proc;
                proc.SetAttachedBitmap(&picture);
                proc.Resample(nw, nh, rfBSpline);
                proc.SetAttachedBitmap(nullptr);
                if (picture.PixelFormat() != pf24bit) ConvertPixelFormat(picture, pf24bit);
            } else {
                pix.ResizeNearest24(picture, nw, nh);
            }
        }
        // Turning comes after scaling, so the centre is that of the scaled picture, in whole
        // pixels: a width of 5 gives 2.
        if (rotation != 0)
            pix.Rotate(picture, false, -rotation * std::numbers::pi / 180, picture.Width() / 2, picture.Height() / 2);
        // The red bytes carry the grey; FitSelectionPicture cuts or pads with white.
        pix.ToGray8(picture);
        FitSelectionPicture(picture);
        result.Assign(picture);
    }
    if (apply) result.SaveToFile(SelectionPictureFile());
    LoadSelectionMask(result, kTransformSelectionThreshold);
    return true;
}

bool AdaptToFrame(int32_t pictureWidth, int32_t pictureHeight, int32_t w, int32_t h, int32_t widthMax,
                  int32_t heightMax, TAdaptToFrame& result) {
    if (w <= 0 || h <= 0) return false;
    const double sx = static_cast<double>(pictureWidth) / w, sy = static_cast<double>(pictureHeight) / h;
    result.WidthPercent = Round(100 * sx);
    result.HeightPercent = Round(100 * sy);
    // The maxima only grow: a 200 x 300 selection on an 800 x 600 picture needs 400 % and 200 %,
    // so maxima of 300 become 400 and stay 300.
    result.WidthMax = std::max(widthMax, result.WidthPercent);
    result.HeightMax = std::max(heightMax, result.HeightPercent);
    return true;
}

void ReloadSelectionMask() {
    TBitmap picture;
    if (SelectionPictureExists())
        LoadSelectionPicture(SelectionPictureFile(), picture);
    else
        NewSelectionPicture(picture);
    LoadSelectionMask(picture, kTransformSelectionThreshold);
}
